/*
 * Turns the control's value, a share from 0 to 1, into an overlay width, a percentage text and an
 * estimate of the seconds left. Initialize looks up the optional children and the words before it
 * sets the first value, because a value change runs OnValueChanged and so UpdateDisplay, which
 * uses them. While timing is on, UpdateDisplay measures progress against the start stored by
 * SetTimingEnabled and hands the result to SetTimeRemaining, which formats it into the label.
 */
#include "QSFramework/Controls/ProgressBar.h"

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/Panel.h"

namespace QS {

namespace {

// The estimate's reference point moves on only after this long, so that the rate is
// taken over a stretch long enough to mean something.
constexpr double kMarkInterval = 1.0;

void AppendWord(WString& text, const WString& word)
{
    if (!text.IsEmpty())
        text.AppendChar(QSW(' '));
    text.Append(word);
}

// The singular goes with exactly 1, so a count of 0 takes the plural.
void AppendCount(WString& text, int32_t count, const WString& singular, const WString& plural)
{
    AppendWord(text, WString(count, -1));
    AppendWord(text, count == 1 ? singular : plural);
}

} // namespace

LProgressBar::LProgressBar(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LProgressBar::~LProgressBar() = default;

Result LProgressBar::Initialize()
{
    const Result result = LControl::Initialize();
    mOverlayRCPtr = RCPtr<LPanel>::Downcast(GetChild(QSW("activeOverlay")));
    mTimeRemainingLabelRCPtr = RCPtr<LLabel>::Downcast(GetChild(QSW("timeRemainingLabel")));
    if (mTimeRemainingLabelRCPtr)
        mTimeRemainingLabelRCPtr->SetVisible(false);
    mPercentLabelRCPtr = RCPtr<LLabel>::Downcast(GetChild(QSW("percentCompleteLabel")));

    if (LFrameworkApp* app = LFrameworkApp::GetInstance()) {
        const ConstRCPtr<LStringTable> tableRCPtr = app->GetStringTable();
        // Each key is paired with a reference to its field, so the loop below fills the members
        // directly.
        const struct {
            const WChar* key;
            WString& word;
        } words[] = {
            {QSW("HOURS_SINGULAR"), mHourWord},     {QSW("HOURS_PLURAL"), mHoursWord},
            {QSW("MINUTES_SINGULAR"), mMinuteWord}, {QSW("MINUTES_PLURAL"), mMinutesWord},
            {QSW("SECONDS_SINGULAR"), mSecondWord}, {QSW("SECONDS_PLURAL"), mSecondsWord},
            {QSW("REMAINING"), mRemainingWord},
        };
        for (const auto& entry : words) {
            // Without a table, or with a key it lacks, the word is left empty.
            if (!tableRCPtr || !tableRCPtr->GetString(entry.key, entry.word))
                entry.word = WString();
        }
    }

    SetValue(0.0);
    SetValueRange(0.0, 100.0, 0);
    return result;
}

int32_t LProgressBar::OnInitialized()
{
    SetFocusable(true);
    UpdateDisplay();
    return 0;
}

void LProgressBar::OnValueChanged()
{
    UpdateDisplay();
}

void LProgressBar::UpdateDisplay()
{
    // Keeps the bar alive to the end, whatever the calls on its children set off.
    RCPtr<LControl> holdRCPtr(this);
    const double value = GetValue();
    const double percent = value * 100.0;

    if (mOverlayRCPtr) {
        // At a width of 200 and a value of 0.25 the overlay gets 50 pixels; below one pixel it is
        // hidden instead of sized.
        const int32_t width = RoundHalfAway<int32_t>(GetRect().width * percent / 100.0);
        if (width < 1) {
            mOverlayRCPtr->SetVisible(false);
        } else {
            mOverlayRCPtr->SetVisible(true);
            PositionRecord position;
            SizeRecord size;
            if (mOverlayRCPtr->GetPlacement(0, position, size) == QS_S_OK) {
                size.reference = SizeReference::Self;
                size.absOffset = width;
                mOverlayRCPtr->SetPlacement(0, position, size);
            }
        }
    }
    if (mPercentLabelRCPtr)
        mPercentLabelRCPtr->SetText(WString(percent, 0));

    if (!mTiming)
        return;
    const double now = AppElapsedSeconds();
    // The mark begins at the start and moves only forward, so passing this test puts both value
    // and clock past the start as well: the rate is above zero and nothing is divided by zero.
    if (value - mMarkValue > 0.0 && now - mMarkTime > 0.0) {
        if (now - mMarkTime > kMarkInterval) {
            mMarkTime = now;
            mMarkValue = value;
        }
        // From 0 to 0.25 in 10 seconds the rate is 0.025 a second, so the remaining 0.75 takes 30
        // seconds.
        const double rate = (value - mStartValue) / (now - mStartTime);
        // A crawling rate puts the estimate past any count of seconds; it saturates
        // rather than wrapping into nonsense.
        SetTimeRemaining(RoundHalfAway<int32_t>((1.0 - value) / rate));
    }
    // Comes after the estimate, so that reaching the end can still write 0 seconds.
    if (value >= 1.0)
        mTiming = false;
}

// --- Time remaining ---------------------------------------------------------------------------

WString LProgressBar::FormatTimeRemaining(int32_t seconds) const
{
    WString text;
    // A negative count reads as nothing left.
    const int32_t total = seconds > 0 ? seconds : 0;
    // 3725 seconds split into 1 hour, 2 minutes and 5 seconds.
    const int32_t hours = total / 3600;
    const int32_t minutes = total % 3600 / 60;
    if (hours > 0) {
        AppendCount(text, hours, mHourWord, mHoursWord);
        // An hour count keeps its minutes even at 0: 3605 seconds read as 1 hour, 0 minutes, 5
        // seconds.
        if (minutes == 0)
            AppendCount(text, 0, mMinuteWord, mMinutesWord);
    }
    if (minutes > 0)
        AppendCount(text, minutes, mMinuteWord, mMinutesWord);
    AppendCount(text, total % 60, mSecondWord, mSecondsWord);
    AppendWord(text, mRemainingWord);
    return text;
}

void LProgressBar::SetTimeRemaining(int32_t seconds)
{
    if (!mTimeRemainingLabelRCPtr)
        return;
    RCPtr<LControl> holdRCPtr(this);
    mTimeRemainingLabelRCPtr->SetVisible(true);
    mTimeRemainingLabelRCPtr->SetText(FormatTimeRemaining(seconds));
}

void LProgressBar::SetTimingEnabled(bool enabled)
{
    // Turning timing on while it already runs keeps the old start, so the rate is not taken anew.
    if (enabled && !mTiming) {
        mStartTime = mMarkTime = AppElapsedSeconds();
        mStartValue = mMarkValue = GetValue();
    }
    mTiming = enabled;
}

} // namespace QS
