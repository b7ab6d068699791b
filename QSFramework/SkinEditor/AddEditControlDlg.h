#pragma once
// A dialog of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Dialog.h"

namespace QS {

class LAddEditControlDlg : public LDialog {
public:
    LAddEditControlDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAddEditControlDlg() override;
};

} // namespace QS
