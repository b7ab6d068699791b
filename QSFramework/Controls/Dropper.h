#pragma once
// A control that takes the controls dragged onto it.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LDropper : public LControl {
public:
    LDropper(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LDropper() override;
};

} // namespace QS
