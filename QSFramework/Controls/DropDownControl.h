#pragma once
// The base of the controls that open a part of their own under or above themselves:
// combo boxes, the combo view and the combo slider.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LDropDownControl : public LControl {
public:
    LDropDownControl(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LDropDownControl() override;
};

} // namespace QS
