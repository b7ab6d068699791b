#pragma once
// A dialog of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Dialog.h"

namespace QS {

class LAddEditCreateParamEntryDlg : public LDialog {
public:
    LAddEditCreateParamEntryDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAddEditCreateParamEntryDlg() override;
};

} // namespace QS
