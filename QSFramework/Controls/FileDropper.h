#pragma once
// A control that takes the files dragged onto it.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LFileDropper : public LControl {
public:
    LFileDropper(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LFileDropper() override;
};

} // namespace QS
