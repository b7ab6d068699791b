#pragma once
// The skinned scroll bar: a channel with a draggable thumb and optional step buttons.
// Its value is a position from 0 to 1; its range only maps that position into the
// owner's units. A scroll view writes the steps and the thumb fraction directly and
// then calls UpdateThumbSize.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LButton;

class LScrollbar : public LControl {
public:
    LScrollbar(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LScrollbar() override;

    // The thumb's length from the channel and the fraction, then PositionThumb.
    void UpdateThumbSize();
    // The thumb placed for the value; nothing while it is dragged.
    void PositionThumb();

    // Step of the step buttons, the arrow keys and a view's wheel, in value units.
    double mSmallStep = 0.02;
    // Step of channel presses and the page keys.
    double mLargeStep = 0.2;
    // The thumb's length as a fraction of the channel's.
    double mThumbFraction = 0.1;
};

} // namespace QS
