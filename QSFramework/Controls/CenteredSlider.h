#pragma once
// A slider for bipolar values (balance, pan) that shows a fill between the middle of
// its track and the thumb. The skin gives it up to two children, "lowRangeBounds" and
// "highRangeBounds", each holding a "fill"; the control moves them on the track's axis
// so that they follow the thumb's centre, and the skin's placements decide which side
// of the thumb each covers and how it is clipped. The bounds and their fills never take
// the pointer: presses pass through them to the track and the thumb.
//
// Value, range, dragging, keys, wheel and notifications are the slider's. A skin without
// "thumbStart" leaves the control without a thumb, which its initialisation reports as a
// Runtime Error.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Slider.h"

namespace QS {

class LCenteredSlider : public LSlider {
public:
    LCenteredSlider(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LCenteredSlider() override;

    // Moves each bounds child present to the thumb's centre on the track's axis: x on a
    // horizontal track, y on a vertical one, both when the markers coincide, neither on
    // an oblique one. Runtime Error ("Null Pointer") without a thumb.
    virtual void SetBoundsPosFromThumbPos();

    // The slider's, then the bounds follow the thumb.
    double SetValueAndUpdateThumb(double value) override;
    // The slider's placing of the thumb, then the bounds follow it: also after a change
    // of the rectangle or the markers, which places the thumb without a value change.
    void UpdateThumbFromValue() override;
    // Its own handlers first, then the slider's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the slider's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The slider's, the bounds bound and taken out of hit testing, the thumb's moves
    // heard, the bounds placed. QS_E_FAIL when the slider's initialisation fails; Runtime
    // Error when there is no thumb.
    Result Initialize() override;
    // A new skin may bring new bounds children or a new thumb.
    int32_t OnInitialized() override;

    const RCPtr<LControl>& GetLowRangeBounds() const { return mLowRangeBoundsRCPtr; }
    const RCPtr<LControl>& GetHighRangeBounds() const { return mHighRangeBoundsRCPtr; }

protected:
    // Runs before the slider's own handler of the same move, and lets it run.
    NHRESULT OnThumbMouseMoveBounds(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr);
    // Binds the bounds children and takes them and their fills out of hit testing.
    void BindBounds();
    // Hears the moves of the slider's present thumb.
    void HearThumb();

    RCPtr<LNotificationHandler<LCenteredSlider>> mCenteredHandlerRCPtr;
    RCPtr<LControl> mLowRangeBoundsRCPtr;
    RCPtr<LControl> mHighRangeBoundsRCPtr;
    // The thumb whose moves the handler above hears; a rebuilt thumb is heard anew.
    RCPtr<LControl> mHeardThumbRCPtr;
};

} // namespace QS
