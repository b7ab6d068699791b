#pragma once
// A scroll bar: a channel with a thumb and two step buttons, for a scroll view.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LScrollbar : public LControl {
public:
    LScrollbar(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LScrollbar() override;
};

} // namespace QS
