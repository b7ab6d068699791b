#pragma once
// A progress bar: the overlay panel "activeOverlay" as wide as the share done, the label
// "percentCompleteLabel" with that share as a whole percentage, and, once an estimate
// runs, the label "timeRemainingLabel" with the time left in words of the application's
// string table ("1 Hour 2 Minutes 5 Seconds Remaining").
//
//   barRCPtr->SetTimingEnabled(true);   // the estimate starts from here
//   barRCPtr->SetValue(0.25);           // or SetValueInRange(25): the range is 0 to 100
//
// The estimate takes the rate from where timing began; it is worked out again on each
// value that grew, and stops once the value reaches the end. A bar whose skin lacks a
// child shows what it has.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LLabel;
class LPanel;

class LProgressBar : public LControl {
public:
    LProgressBar(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LProgressBar() override;

    // The control's, then the children, the words, the value 0 and the range 0 to 100.
    // The control's result.
    Result Initialize() override;
    // Never focusable; the display shown once. 0.
    int32_t OnInitialized() override;
    // The overlay, the percentage and, while timing, the estimate.
    void OnValueChanged() override;

    // Shows the time-remaining label with the seconds in words.
    virtual void SetTimeRemaining(int32_t seconds);
    // Turning it on starts the estimate at the clock's now and the current value.
    virtual void SetTimingEnabled(bool enabled);

    bool IsTiming() const { return mTiming; }

private:
    void UpdateDisplay();
    WString FormatTimeRemaining(int32_t seconds) const;

    RCPtr<LPanel> mOverlayRCPtr;
    RCPtr<LLabel> mTimeRemainingLabelRCPtr;
    RCPtr<LLabel> mPercentLabelRCPtr;
    WString mHourWord;
    WString mHoursWord;
    WString mMinuteWord;
    WString mMinutesWord;
    WString mSecondWord;
    WString mSecondsWord;
    WString mRemainingWord;
    double mStartTime = 0.0;
    double mStartValue = 0.0;
    double mMarkTime = 0.0;
    double mMarkValue = 0.0;
    bool mTiming = false;
};

} // namespace QS
