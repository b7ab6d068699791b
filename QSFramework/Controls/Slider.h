#pragma once
// A slider: a thumb that travels along a straight track between a minimum and a maximum.
// The skin places two marker buttons, "thumbStart" and "thumbEnd"; the track runs from
// the one's top-left corner to the other's, in any direction. The slider hides the
// markers and makes the moving thumb ("thumb") itself, as a copy of "thumbStart".
//
//   sliderRCPtr->SetValueRange(0.0, sizes - 1.0, 0);  // keys and the wheel step by 1
//   sliderRCPtr->mClickStep = 1.0 / sizes;            // a press on the track
//   sliderRCPtr->mSquareLaw = true;
//   sliderRCPtr->UpdateThumbFromValue();
//
// Owners hear "NID_VALUE_CHANGE" on every change, "NID_VALUE_CHANGE_CAPTURE" (true, then
// false) around a drag of the thumb, and "NID_VALUE_CHANGE_KEY_DOWN" / "_KEY_UP" around
// an arrow key held on the thumb. A value the program sets during a drag waits for the
// drag's end. A skin without both markers, or whose "thumbStart" is no button, gives a
// slider without a thumb: it keeps its value and range and ignores the mouse on its
// track.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LSlider : public LPanel {
public:
    LSlider(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LSlider() override;

    // Public settings that owners write after creation.
    // The largest change of the value per step on the track.
    double mClickStep = 0.1;
    // A value set during a drag replaces the dragged one when the drag ends.
    bool mApplyPendingOnRelease = true;
    // One more "NID_VALUE_CHANGE" with the final value when a drag ends.
    bool mNotifyOnRelease = false;
    // The value is the square of the thumb's fraction of the track.
    bool mSquareLaw = false; // call UpdateThumbFromValue after changing it

    // The control's SetValue, then the thumb placed; the value now held.
    virtual double SetValueAndUpdateThumb(double value);
    // The value of the thumb's position, applied.
    virtual void UpdateValueFromThumb();
    // Places the thumb for the value; nothing while it is dragged.
    virtual void UpdateThumbFromValue();
    // The thumb position on the track nearest to a pointer position (slider
    // coordinates) held at the grab offset; kept inside the markers' box.
    virtual IntPoint ConstrainToTrack(int32_t x, int32_t y);
    // The value of a thumb position: its distance from "thumbStart" over the track's
    // length (squared under the square law), unclamped; 0 on a track of no length.
    virtual double PositionToValue(int32_t x, int32_t y);
    virtual double GetNormalizedValue();
    // One step of at most mClickStep that takes the thumb's hot spot toward the point
    // (slider coordinates), never past it.
    void StepTowardPoint(const IntPoint& point);

    // Read-only views for owners and tests.
    const RCPtr<LControl>& GetThumb() const; // null without a thumb
    bool IsDragging() const;
    double GetPendingValue() const; // -1.0 for none
    IntPoint GetHotSpot() const;
    bool IsTrackHeld() const { return mTrackHeld; }
    bool IsKeyHeld() const { return mKeyHeld; }

    // Its own handlers first, then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Outside a drag, SetValueAndUpdateThumb; during one, the value is kept pending.
    // GetNormalizedValue afterwards.
    double SetValue(double value) override;
    // Every change of the rectangle places the thumb again.
    Result EndUpdateScrollCache() override;
    // So does a move of a marker: one placed from another control can settle after the
    // slider's own rectangle did.
    void OnChildRectChanged(const RCPtr<LControl>& childRCPtr) override;
    // The track hold, the key release on focus loss, and the looks: 0 enabled, 1 the
    // focus inside, 2 disabled.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // One unit of the range per notch, up (right) adding; 0.
    Result OnMouseWheelVertical(const RCPtr<LMouseWheelParam>& wheelRCPtr) override;
    Result OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>& wheelRCPtr) override;
    // A press on the track released without moving: one step toward it.
    void HandleLeftClick(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
    // The arrow keys that the thumb leaves unhandled; any other key, and an arrow held
    // with a modifier, goes on to the panel's handling.
    Result ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // The repeated steps of a press held on the track.
    void OnIdle() override;
    // The markers bound and the thumb made from "thumbStart"; the range 0 to 127.
    // QS_E_FAIL when the panel's own initialisation fails.
    Result Initialize() override;
    // The markers hidden and the hot spot taken from "thumbStart"; 0.
    int32_t OnInitialized() override;
    // The thumb, left over when a new skin is applied, is rebuilt from the new
    // "thumbStart"; any other child offered without a descriptor: QS_E_FAIL.
    Result CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                              const RCPtr<LControlDescriptor>& descriptorRCPtr) override;

protected:
    // The thumb's handlers.
    NHRESULT OnThumbLeftDragChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnThumbMouseMove(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);

    // Both markers present and "thumbStart" a button.
    bool HasMarkers() const;
    // Markers and a thumb: what every placement and projection reads.
    bool HasTrack() const { return mThumbRCPtr && HasMarkers(); }
    // The markers' positions, rounded.
    IntPoint StartPoint() const;
    IntPoint EndPoint() const;
    IntPoint ThumbPoint() const;
    // Writes the thumb's position through its placements.
    void PlaceThumb(const IntPoint& point);
    // Outside a drag the thumb sits where the value puts it; during one, where the
    // pointer put it, projected onto the markers' track as it is now.
    void KeepThumbOnTrack();
    // The thumb's descriptor: a copy of "thumbStart"'s under the name "thumb", placed
    // only by its absolute offsets. Null when "thumbStart" has no descriptor or layout.
    RCPtr<LControlDescriptor> MakeThumbDescriptor() const;
    // Makes, shows and hears the thumb when the markers allow one.
    void CreateThumb();
    // Lets go of the thumb and its handlers.
    void DropThumb();
    // Adds a step in range units through SetValue.
    void StepInRange(double delta);
    void SendNotification(const WChar* id, const RCPtr<LRefCountedObject>& payloadRCPtr);
    void SelectStateLook();

    RCPtr<LNotificationHandler<LSlider>> mSliderHandlerRCPtr;
    RCPtr<LControl> mThumbRCPtr;
    RCPtr<LControl> mThumbStartRCPtr;
    RCPtr<LControl> mThumbEndRCPtr;
    bool mDragging = false;
    // The press point inside the thumb when its drag began.
    IntPoint mGrabOffset{0, 0};
    bool mTrackHeld = false;
    // Whether the present press on the track has moved; such a press does not click.
    bool mTrackPressMoved = false;
    bool mHoldsIdleClient = false;
    double mRepeatLastTime = 0.0;
    double mRepeatCountdown = 0.0;
    double mPendingValue = -1.0;
    bool mKeyHeld = false;
    // The point of the thumb, from its top-left corner, that a track press aims at.
    IntPoint mHotSpot{0, 0};
};

} // namespace QS
