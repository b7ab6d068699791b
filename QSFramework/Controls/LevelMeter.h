#pragma once
// A level meter: it draws nothing of its own but sizes and moves the children its skin
// gives it, over its own looks.
// - "activeOverlay" (a panel): the bar, n pixels long on the meter's axis: width x level
//   across, height x (1 - level) for a meter taller than wide, so a vertical skin puts
//   its lit colours in the meter's looks and the overlay covers the unlit top. Hidden
//   below one pixel.
// - "peakLo" and "peakHi" (a pair; "peakLo" a panel): the marker is "peakLo", moved to
//   an offset of (peakHi - peakLo) x peak on the meter's axis; "peakHi" only marks that
//   distance and stays hidden. A peak of 0 hides the marker.
// - "clipButton" (any control, value 1 = lit): lit by a clip value that differs from
//   the last one, put out by an equal one unless latched; a latched light stays lit
//   until the user clicks it, which sends NID_CLIPLIGHT_UNLATCHED once.
//
//   meterRCPtr->SetLevelsAndClip(0.5, 0.8, overloads);   // owner's count of overloads
//   meterRCPtr->SetLevels(0.4, 0.75);                     // the same clip value again
//
// The meter keeps no time: the owner feeds it as often as it likes, and any peak hold or
// decay is the owner's. A plain SetValue shows that level without a peak. Neither the
// meter nor its children ever take the focus.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LPanel;

class LLevelMeter : public LControl {
public:
    LLevelMeter(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LLevelMeter() override;

    // Its own handlers first, then the control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the control's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The control's, then its own handler made. The control's result.
    Result Initialize() override;
    // After every skin applied: the children bound, the axis from the aspect, the
    // children hidden and unfocusable, the value shown. 0.
    int32_t OnInitialized() override;
    // A plain SetValue: the level with no peak and the clip value unchanged.
    void OnValueChanged() override;

    // SetLevelsAndClip with the stored clip value: never lights the clip light.
    virtual Result SetLevels(double level, double peak);
    // The clip light, the value (NID_VALUE_CHANGE as usual), the bar and the peak marker.
    // Level and peak are taken as given, unclamped. 0.
    virtual Result SetLevelsAndClip(double level, double peak, int32_t clipValue);
    // Puts the light out and, when the setting changes, starts or stops listening for
    // the click that unlatches it. QS_E_FAIL without a clip button. 0.
    virtual Result SetClipLatched(bool latched);
    virtual bool IsClipLit() const;
    virtual int32_t GetClipValue() const { return mClipValue; }
    // Stored for the next comparison; the light stays as it is.
    virtual void SetClipValue(int32_t clipValue) { mClipValue = clipValue; }

    bool IsClipLatched() const { return mClipLatched; }
    // 0 for a horizontal meter, 1 for a vertical one; decided when it was initialised.
    int32_t GetAxis() const { return mVertical; }

    // A click on the latched light: puts it out and tells the owner. 1.
    NHRESULT OnClipButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);

private:
    // The child's layout size on the meter's axis becomes `pixels`; 0 or less hides it.
    void SizeOverlay(int32_t pixels);
    void PlacePeakMarker(double peak);

    RCPtr<LNotificationHandler<LLevelMeter>> mNotificationHandler;
    int32_t mClipValue = 0;
    bool mClipLatched = false;
    DoublePoint mPeakLoPosition{0.0, 0.0};
    DoublePoint mPeakHiPosition{0.0, 0.0};
    RCPtr<LPanel> mPeakMarkerRCPtr;
    RCPtr<LPanel> mActiveOverlayRCPtr;
    RCPtr<LControl> mClipButtonRCPtr;
    bool mUpdating = false;
    int32_t mVertical = 0;
};

} // namespace QS
