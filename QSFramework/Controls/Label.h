#pragma once
// A line of text drawn with the control's looks.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LLabel : public LControl {
public:
    LLabel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LLabel() override;
};

} // namespace QS
