#pragma once
// A dialog of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Dialog.h"

namespace QS {

class LRenameSkinDlg : public LDialog {
public:
    LRenameSkinDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LRenameSkinDlg() override;
};

} // namespace QS
