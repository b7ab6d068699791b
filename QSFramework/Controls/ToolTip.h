#pragma once
// The small control that shows a control's tooltip text next to the mouse. The control
// base makes one on demand as the child "toolTip" of the hovered control, gives it the
// text (SetText) and calls Show; it appears after a short wait, stays a few seconds and
// then takes itself away, so each showing uses a new tooltip control. A tooltip that
// follows closely on another one (the application keeps when the last one went) shows
// at once.
//
//   toolTipRCPtr->SetText(text);
//   toolTipRCPtr->Show();   // visible from the first idle pass more than 500 ms on
//   toolTipRCPtr->Hide();   // hidden now, gone from its parent at the parent's next idle pass
//
// All timing is on the application's 32-bit millisecond clock, compared by unsigned
// difference, so it holds across the clock's wrap.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LToolTip : public LControl {
public:
    // States: hidden, waiting to appear, shown.
    static constexpr int32_t kHidden = 0;
    static constexpr int32_t kWaiting = 1;
    static constexpr int32_t kShown = 2;
    // Milliseconds that must be exceeded before the tooltip appears, and before a shown
    // tooltip goes away by itself.
    static constexpr uint32_t kShowDelay = 500;
    static constexpr uint32_t kShowDuration = 5000;
    // A tooltip shown less than this many milliseconds after a shown one went away
    // appears at once: the user is moving along a row of controls.
    static constexpr uint32_t kFollowOnInterval = 50;
    // Pixels between the pointer's hot spot and the tooltip's top, clear of the
    // pointer's own picture.
    static constexpr int32_t kBelowPointer = 20;
    // Pixels by which the tooltip stays narrower than its window.
    static constexpr int32_t kWindowMargin = 8;

    LToolTip(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LToolTip() override;

    // Limits the width to the window, then waits (or shows at once after a recent
    // hide). 0.
    Result Show();
    // Hides the tooltip; one that was on screen notes the time with the application. Its
    // parent destroys it at the parent's next idle pass. 0.
    Result Hide();
    // The pointer's x and 20 pixels below it, moved back inside the window's right and
    // bottom edges and never before 0; nothing without a parent or a root window.
    void PlaceNearMouse();
    int32_t GetState() const { return mState; }
    // The millisecond clock when the current state began.
    uint32_t GetStateTime() const { return mStateTime; }

    // Hit wherever it lies, so the control under it never flickers into hover.
    bool IsTransparentAtPoint(const IntPoint&) override { return false; }
    void OnIdle() override;
    // The base's parameters do not apply to a tooltip. 0.
    Result ReadCreateParams() override;
    // Made hidden (Show decides when it appears) and never focusable, after every skin
    // applied. 0.
    int32_t OnInitialized() override;

private:
    // Where the parent's offset 0 of a "parent" position lies in window coordinates:
    // its outer corner, moved by its own scrolling.
    IntPoint GetParentOrigin() const;
    void LimitWidth(int32_t windowWidth);

    int32_t mState = kHidden;
    uint32_t mStateTime = 0;
    // The parent queues a child only once.
    bool mDestroyScheduled = false;
};

} // namespace QS
