#pragma once
// The root control of the panel's main window ("ControlPanel.MainControl").
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LMainControl : public LControl {
public:
    LMainControl(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LMainControl() override;
};

} // namespace QS
