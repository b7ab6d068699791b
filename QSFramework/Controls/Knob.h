#pragma once
// A rotary control.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LKnob : public LControl {
public:
    LKnob(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LKnob() override;
};

} // namespace QS
