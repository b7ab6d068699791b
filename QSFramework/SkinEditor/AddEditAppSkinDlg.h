#pragma once
// A dialog of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Dialog.h"

namespace QS {

class LAddEditAppSkinDlg : public LDialog {
public:
    LAddEditAppSkinDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAddEditAppSkinDlg() override;
};

} // namespace QS
