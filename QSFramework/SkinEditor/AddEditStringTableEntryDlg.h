#pragma once
// A dialog of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Dialog.h"

namespace QS {

class LAddEditStringTableEntryDlg : public LDialog {
public:
    LAddEditStringTableEntryDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAddEditStringTableEntryDlg() override;
};

} // namespace QS
