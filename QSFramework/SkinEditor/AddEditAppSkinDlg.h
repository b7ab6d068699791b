#pragma once
// The skin editor's modal dialog for an application skin's name: the base name and the
// suffixes, typed as one text with "." between them. It changes no descriptor; the
// caller reads the name back after OK, which is refused while the base name is empty.
//
//   dialogRCPtr->SetupSkin(skinNames, selectedIndex);   // -1 when adding
//   if (dialogRCPtr->RunModal() == LDialog::kResultOK && dialogRCPtr->GetSkinName(name) == QS_S_OK) ...
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Utilities/Storage/Array.h"

namespace QS {

class LAddEditAppSkinDlg : public LDialog {
public:
    LAddEditAppSkinDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAddEditAppSkinDlg() override;

    // Keeps a copy of the names; for an index among them, the edit title and that
    // skin's name in the boxes. QS_E_FAIL for a negative index (adding) and for one past
    // the names.
    Result SetupSkin(const Array<AppSkinName>& skinNames, int32_t index);
    // The boxes' name. QS_E_FAIL, the output untouched, for an empty base name or
    // without the boxes.
    Result GetSkinName(AppSkinName& skinName) const;

    // "en..large" gives "en", "", "large"; a trailing "." adds nothing.
    static void SplitSuffixes(const WString& text, Array<WString>& suffixes);
    // The suffixes with "." between them.
    static WString JoinSuffixes(const Array<WString>& suffixes);
};

} // namespace QS
