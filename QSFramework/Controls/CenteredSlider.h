#pragma once
// A slider whose travel is measured from its centre.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Slider.h"

namespace QS {

class LCenteredSlider : public LSlider {
public:
    LCenteredSlider(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LCenteredSlider() override;
};

} // namespace QS
