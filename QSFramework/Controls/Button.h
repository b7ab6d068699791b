#pragma once
// The skinned push, toggle and radio button.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LButton : public LControl {
public:
    LButton(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LButton() override;
};

} // namespace QS
