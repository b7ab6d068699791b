#pragma once
// The small control that shows a control's tooltip text next to the mouse. The control
// base makes one on demand as the child "toolTip" of the hovered control, gives it the
// text (SetText) and calls Show; it appears after a short wait, stays a few seconds and
// then takes itself away, so each showing uses a new tooltip control.
//
//   toolTipRCPtr->SetText(text);
//   toolTipRCPtr->Show();   // visible from the first idle pass 500 ms on
//   toolTipRCPtr->Hide();   // hidden now, gone from its parent at the parent's next idle pass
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
    // Milliseconds of the application clock before the tooltip appears, and before a
    // shown tooltip goes away by itself.
    static constexpr uint32_t kShowDelay = 500;
    static constexpr uint32_t kShowDuration = 5000;

    LToolTip(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LToolTip() override;

    // Starts the wait before the tooltip appears. 0.
    Result Show();
    // Hides the tooltip and has its parent destroy it at the parent's next idle pass. 0.
    Result Hide();
    // Below the mouse, moved back inside the root window; nothing without a parent or a
    // root window.
    void PlaceNearMouse();
    int32_t GetState() const { return mState; }

    // Hit wherever it lies, so the control under it never flickers into hover.
    bool IsTransparentAtPoint(const IntPoint&) override { return false; }
    void OnIdle() override;
    // A tooltip never takes the focus; the base's parameters do not apply to it.
    Result ReadCreateParams() override;
    // Made hidden: Show decides when it appears.
    int32_t OnInitialized() override;

private:
    int32_t mState = kHidden;
    // Application millisecond clock when the current state began.
    uint32_t mStateTime = 0;
    bool mDetached = false;
};

} // namespace QS
