#pragma once
// A rotary knob. It has no children and draws nothing of its own: the skin gives it a
// strip of looks, one per rotation frame, and the knob shows the frame that matches its
// value. After the frames, an empty look entry, then optionally a focused and a disabled
// look whose images replace every frame's while the knob has the focus or is disabled.
//
// The user turns it by dragging: linearly (right or up increases; Ctrl held gives a
// fine mode), or radially between a start and an end angle, clockwise from 12 o'clock,
// when the skin gives either angle:
//
//   "RADIAL_GESTURE_START_ANGLE" 225, "RADIAL_GESTURE_END_ANGLE" 135  // a 270-degree arc
//   "LINEAR_GESTURE_FULL_RANGE" 200       // pixels of travel for the whole range
//   "FINE_ADJUST_MULTIPLIER" 0.1          // Ctrl's share of the travel (0 means 0.25)
//
// and with the arrow keys and the wheel, one unit of the range (0 to 127 unless the
// owner sets another) per step. Owners hear what a slider's owners hear:
// "NID_VALUE_CHANGE", "NID_VALUE_CHANGE_CAPTURE" (true, then false) around a drag and
// "NID_VALUE_CHANGE_KEY_DOWN" / "_KEY_UP" around a held arrow key. A value the program
// sets during a drag waits for the drag's end.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LBitmap;

class LKnob : public LControl {
public:
    LKnob(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LKnob() override;

    // Public settings that owners write after creation.
    // A value set during a drag replaces the dragged one when the drag ends.
    bool mApplyPendingOnRelease = true;
    // One more "NID_VALUE_CHANGE" with the final value when a drag ends.
    bool mNotifyOnRelease = false;

    // During a drag the value is kept pending and the current one answered; otherwise
    // the control's SetValue.
    double SetValue(double value) override;
    // Shows the frame for the value.
    void OnValueChanged() override;
    // Drag start and end, the key release on focus loss, the focused and disabled
    // images.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // The gestures, while the left button drags.
    void OnMouseMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override;
    // One unit of the range per notch, up (right) adding; 0.
    Result OnMouseWheelVertical(const RCPtr<LMouseWheelParam>& wheelRCPtr) override;
    Result OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>& wheelRCPtr) override;
    // The arrow keys; 0 for an arrow key, 1 for any other.
    Result HandleKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // The control's, then the create parameters and the range 0 to 127. The control's
    // failure unchanged.
    Result Initialize() override;
    // The frames and the extra looks counted, the linear travel and the centre worked
    // out; 0.
    int32_t OnInitialized() override;

    // Read-only views for owners and tests.
    bool IsRadial() const { return mRadialGesture != 0; }
    int32_t GetLinearFullRange() const { return mLinearFullRange; }
    double GetStartAngle() const { return mStartAngle; }
    double GetEndAngle() const { return mEndAngle; }
    double GetFineAdjustMultiplier() const { return mFineAdjustMultiplier; }
    int32_t GetFrameCount() const { return mFrameCount; }
    int32_t GetFocusLook() const { return mFocusLook; }
    int32_t GetDisabledLook() const { return mDisabledLook; }
    IntPoint GetCentre() const { return mCentre; }
    double GetPendingValue() const { return mPendingValue; }
    bool IsKeyHeld() const { return mKeyHeld; }
    // The frame that shows a value; -1 without frames.
    int32_t FrameForValue(double value) const;

protected:
    void LinearGesture(const IntPoint& point);
    void RadialGesture(const IntPoint& point);
    // Adds a step in range units through SetValue.
    void StepInRange(double delta);
    // The image of a look's client part; null when it has none.
    RCPtr<LBitmap> LookBitmap(int32_t lookIndex) const;
    // The look whose image the frames show in a condition mask: the disabled look while
    // disabled, else the focused look while focused; -1 for the frames' own images.
    int32_t StateLook(uint32_t conditions) const;
    // Puts the look's image into every frame, last first; a look of -1 takes the images
    // out again.
    void PutIntoFrames(int32_t lookIndex);
    void SendNotification(const WChar* id, const RCPtr<LRefCountedObject>& payloadRCPtr);
    bool IsFineMode() const;

    int32_t mRadialGesture = 0;
    int32_t mLinearFullRange = 0;
    double mStartAngle = 0.0;
    double mEndAngle = 0.0;
    double mFineAdjustMultiplier = 0.0;
    int32_t mFrameCount = 0;
    IntPoint mLastPoint{0, 0};
    IntPoint mPreviousPoint{0, 0};
    IntPoint mCentre{0, 0};
    double mPendingValue = -1.0;
    int32_t mFocusLook = -1;
    int32_t mDisabledLook = -1;
    bool mKeyHeld = false;
};

} // namespace QS
