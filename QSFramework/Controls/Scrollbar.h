#pragma once
// The skinned scroll bar: a channel with a draggable thumb and optional step buttons.
// Its value is a position from 0 to 1; its range only maps that position into the
// owner's units. A scroll view writes the steps and the thumb fraction directly and
// then calls UpdateThumbSize.
//
// The skin gives the parts by name: "channel" (where the thumb travels), "thumb" (a
// button inside the channel), and the optional step buttons "dec" and "inc". A bar
// whose skin lacks the channel or the thumb still keeps its value and range and
// answers the keys; it just has nothing to lay out or drag.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LButton;

class LScrollbar : public LControl {
public:
    LScrollbar(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LScrollbar() override;

    // Its own handlers first; an answer other than NH_FORWARD_TO_BASE ends the delivery.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the control's entry and registration.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // While the thumb is dragged the value is held back until the drag ends (the last
    // one wins) and the current value is answered; otherwise clamped, stored and shown.
    double SetValue(double value) override;
    // The value keeps its place in range units (clamped into the new range). A bad
    // taper or a logarithmic range with a bound not above 0 keeps the old range and
    // answers QS_E_INVALIDARG.
    Result SetValueRange(double minValue, double maxValue, int32_t taper) override;
    // Lays the channel out after every change of the bar's rectangle.
    Result EndUpdateScrollCache() override;
    // Repeats the channel paging while the pointer stays on the pressed side.
    void OnIdle() override;
    Result Initialize() override;
    // Takes the bar and its parts out of the focus, and the thumb's minimum length
    // from the thumb's thickness.
    int32_t OnInitialized() override;

    // The thumb's length from the channel and the fraction, then PositionThumb.
    void UpdateThumbSize();
    // The thumb placed for the value; nothing while it is dragged.
    void PositionThumb();

    // 1 vertical, 0 horizontal.
    int32_t GetOrientation() const { return mOrientation; }
    bool IsDragging() const { return mDragging; }
    // 0 not paging, 1 before the thumb, 2 after it.
    int32_t GetPagingSide() const { return mPagingSide; }
    double GetThumbLength() const { return mThumbLength; }
    double GetMinThumbLength() const { return mMinThumbLength; }

    // Step of the step buttons, the arrow keys and a view's wheel, in value units.
    double mSmallStep = 0.02;
    // Step of channel presses and the page keys.
    double mLargeStep = 0.2;
    // The thumb's length as a fraction of the channel's.
    double mThumbFraction = 0.1;
    // Channel paging: from the first page to the first repeat, and between repeats
    // (seconds of the application clock).
    double mPageRepeatDelay = 0.4;
    double mPageRepeatInterval = 0.2;

protected:
    // Handlers, each for the part the bar registered it on.
    NHRESULT OnChannelLeftDragChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnChannelHoverChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnThumbMouseMove(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnThumbLeftDragChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnStepButtonAutoRepeat(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr);
    // The arrow, page, Home and End keys, without modifiers.
    NHRESULT OnSiblingKeyNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr);

    // Clamp, store through the control, place the thumb; the stored value.
    double ApplyValue(double value);
    // 1 when the point (channel client coordinates) lies before the thumb, 2 after it,
    // else 0.
    int32_t HitTestChannel(const IntPoint& point) const;
    // The channel is hovered and the pointer is still on the side being paged.
    bool IsPointerOnPagingSide() const;
    // The pressed side drawn with the channel's second look; the first look elsewhere.
    void UpdateChannelPressedLook();
    // The channel's first look alone, drawing everywhere.
    void ResetChannelLook();
    // One page towards the pressed side.
    void PageStep();
    // The channel child, or the shared null pointer.
    const RCPtr<LControl>& GetChannel() const;

    RCPtr<LNotificationHandler<LScrollbar>> mScrollbarHandlerRCPtr;
    int32_t mOrientation = 1;
    RCPtr<LButton> mThumbRCPtr;
    double mMinThumbLength = 10.0;
    double mThumbLength = 0.0;
    // The thumb's travel along the axis, in the channel's client coordinates.
    double mChannelStart = 0.0;
    double mChannelEnd = 0.0;
    // The channel's client origin along the axis, in the bar's client coordinates.
    double mChannelOrigin = 0.0;
    bool mDragging = false;
    // Where in the thumb the pointer took hold of it.
    IntPoint mGrabOffset{0, 0};
    int32_t mPagingSide = 0;
    double mPageLastTick = 0.0;
    double mPageRemaining = 0.0;
    // A value set during a drag, for its end; -1 for none.
    double mDeferredValue = -1.0;
};

} // namespace QS
