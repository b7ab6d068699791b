#pragma once
// A status line a skin may give the panel's main control as "viewStatus". The panel
// tells it the link's status and the device's name; it shows neither.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LStatusView : public LControl {
public:
    using LControl::LControl;

    void SetStatus(int32_t) {}
    void SetStatusText(const WString&) {}
};

} // namespace QS
