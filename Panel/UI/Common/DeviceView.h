#pragma once
// The device page of the panel ("ControlPanel.View.Device").
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LDeviceView : public LPanel {
public:
    LDeviceView(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LDeviceView() override;
};

} // namespace QS
