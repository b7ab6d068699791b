#pragma once
// The buffer-size panel ("ControlPanel.Panel.BufferSize").
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LBufferSizePanel : public LPanel {
public:
    LBufferSizePanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LBufferSizePanel() override;
};

} // namespace QS
