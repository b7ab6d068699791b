#pragma once
// A level meter: an overlay bar and a peak marker over the meter's looks.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LLevelMeter : public LControl {
public:
    LLevelMeter(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LLevelMeter() override;
};

} // namespace QS
