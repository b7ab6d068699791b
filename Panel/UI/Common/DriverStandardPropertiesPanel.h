#pragma once
// The driver's standard properties ("ControlPanel.Panel.DriverStandardProperties").
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LDriverStandardPropertiesPanel : public LPanel {
public:
    LDriverStandardPropertiesPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LDriverStandardPropertiesPanel() override;
};

} // namespace QS
