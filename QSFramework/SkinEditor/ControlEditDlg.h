#pragma once
// A dialog of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Dialog.h"

namespace QS {

class LControlEditDlg : public LDialog {
public:
    LControlEditDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LControlEditDlg() override;
};

} // namespace QS
