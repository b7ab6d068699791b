#pragma once
// The sample-rate panel ("ControlPanel.Panel.SampleRate").
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LSampleRatePanel : public LPanel {
public:
    LSampleRatePanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LSampleRatePanel() override;
};

} // namespace QS
