#pragma once
// A slider: a thumb that travels along a channel between a minimum and a maximum.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LSlider : public LPanel {
public:
    LSlider(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LSlider() override;
};

} // namespace QS
