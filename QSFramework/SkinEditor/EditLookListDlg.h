#pragma once
// A dialog of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Dialog.h"

namespace QS {

class LEditLookListDlg : public LDialog {
public:
    LEditLookListDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LEditLookListDlg() override;
};

} // namespace QS
