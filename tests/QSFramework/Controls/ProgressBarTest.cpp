// The progress bar, made in code on the standard-control scene (LevelMeterFixture.h):
// the overlay's width and the percentage for a value, the time left worded from the
// application's string table (the fixture's short test words), and the estimate timed
// by the application's clocks, which only the test advances.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/ProgressBar.h"
#include "tests/QSFramework/Controls/LevelMeterFixture.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace ProgressBarTests {

using namespace LevelMeterFixture;
using TestSupport::StandardControlScene;

using TestSupport::Utf8;

class ProgressBarTest : public testing::Test {
protected:
    ProgressBarTest() { mScene.App().SetStringTable(TimeWords()); }

    RCPtr<LProgressBar> Make(const ProgressSpec& spec = ProgressSpec())
    {
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr, BuildProgressBar(spec), mScene.Root());
        mScene.Settle();
        mBarRCPtr = RCPtr<LProgressBar>::Downcast(controlRCPtr);
        return mBarRCPtr;
    }
    RCPtr<LControl> Child(const char* name) { return mScene.FindControl(mBarRCPtr, name); }
    std::string TimeText() { return Utf8(Child("timeRemainingLabel")->GetLabelText()); }
    std::string PercentText() { return Utf8(Child("percentCompleteLabel")->GetLabelText()); }
    void Advance(uint32_t milliseconds) { mScene.App().Clocks().Advance(milliseconds); }

    StandardControlScene mScene;
    RCPtr<LProgressBar> mBarRCPtr;
};

TEST_F(ProgressBarTest, StartsEmptyOverARangeOfAHundred)
{
    ASSERT_TRUE(Make());
    EXPECT_EQ(mBarRCPtr->GetValue(), 0.0);
    EXPECT_EQ(mBarRCPtr->GetMinValue(), 0.0);
    EXPECT_EQ(mBarRCPtr->GetMaxValue(), 100.0);
    EXPECT_EQ(mBarRCPtr->GetTaper(), 0);
    EXPECT_FALSE(mBarRCPtr->IsFocusable());
    EXPECT_FALSE(Child("activeOverlay")->IsVisible(true));
    EXPECT_FALSE(Child("timeRemainingLabel")->IsVisible(true)) << "no estimate yet";
    EXPECT_EQ(PercentText(), "0");
    EXPECT_FALSE(mBarRCPtr->IsTiming());
}

// The bar's tab stop of 0 would make another control focusable, also when a skin change
// applies its descriptor again.
TEST_F(ProgressBarTest, NeverTakesTheFocus)
{
    ASSERT_TRUE(Make());
    ASSERT_GE(mBarRCPtr->GetDescriptor()->GetLayout()->tabStop, 0);
    mScene.AsMadeAndWithItsSkinAgain(RCPtr<LControl>(mBarRCPtr.Get()), [&] {
        EXPECT_FALSE(mBarRCPtr->IsFocusable());
        EXPECT_FALSE(mScene.TakesTheFocus(*mBarRCPtr));
    });
}

// The overlay is width x value, in whole pixels, and gone under one; the percentage is
// the value in the range without decimals or a sign.
TEST_F(ProgressBarTest, ShowsTheShareDone)
{
    struct Case {
        const char* name;
        double value;
        double width; // -1: hidden
        const char* percent;
    };
    const Case cases[] = {
        {"a quarter", 0.25, 50, "25"},
        {"nothing", 0.0, -1, "0"},
        {"under a pixel", 0.002, -1, "0"},
        {"three quarters of a pixel", 0.00375, 1, "0"},
        {"two thirds", 2.0 / 3.0, 133, "67"},
        {"all", 1.0, 200, "100"},
    };
    ASSERT_TRUE(Make());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mBarRCPtr->SetValue(c.value);
        mScene.Settle();
        const RCPtr<LControl> overlayRCPtr = Child("activeOverlay");
        EXPECT_EQ(overlayRCPtr->IsVisible(true) ? overlayRCPtr->GetRect().width : -1, c.width);
        EXPECT_EQ(overlayRCPtr->GetRect().height, 20) << "only the width follows";
        EXPECT_EQ(PercentText(), c.percent);
    }
    // In range units the value is a percentage.
    mBarRCPtr->SetValueInRange(25);
    mScene.Settle();
    EXPECT_EQ(mBarRCPtr->GetValue(), 0.25);
    EXPECT_EQ(Child("activeOverlay")->GetRect().width, 50);
}

TEST_F(ProgressBarTest, WordsTheTimeLeft)
{
    struct Case {
        int32_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {3725, "1 hr 2 mins 5 secs left"},
        {3600, "1 hr 0 mins 0 secs left"},
        {7260, "2 hrs 1 min 0 secs left"},
        {61, "1 min 1 sec left"},
        {59, "59 secs left"},
        {1, "1 sec left"},
        {0, "0 secs left"},
        {-5, "0 secs left"},
    };
    ASSERT_TRUE(Make());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        mBarRCPtr->SetTimeRemaining(c.seconds);
        EXPECT_TRUE(Child("timeRemainingLabel")->IsVisible(true));
        EXPECT_EQ(TimeText(), c.text);
    }
}

// The rate runs from where timing began; the reference point moves on only after more
// than a second, and a value that does not pass it leaves the estimate as it was.
TEST_F(ProgressBarTest, EstimatesFromTheStartAndStopsAtTheEnd)
{
    ASSERT_TRUE(Make());
    mBarRCPtr->SetTimingEnabled(true);
    EXPECT_TRUE(mBarRCPtr->IsTiming());

    struct Step {
        const char* what;
        uint32_t advance;
        double value;
        const char* text;
        bool timing;
    };
    const Step steps[] = {
        // A quarter a second: three seconds to go. Exactly a second since the mark (the
        // start) leaves it where it is.
        {"a quarter after 1 s", 1000, 0.25, "3 secs left", true},
        // More than a second: the mark moves to (2 s, 0.5).
        {"half after 2 s", 1000, 0.5, "2 secs left", true},
        {"back to 0.4, below the mark", 500, 0.4, "2 secs left", true},
        // Within a second of the mark it stays; the rate still runs from the start:
        // 0.7 over 2.75 s, 1.18 s to go.
        {"0.7 after 2.75 s", 250, 0.7, "1 sec left", true},
        // Above the kept mark of 0.5: 0.55 over 3 s, 2.45 s to go.
        {"0.55 after 3 s", 250, 0.55, "2 secs left", true},
        // 0.75 over 4 s: 1.33 s to go; the mark moves to (4 s, 0.75).
        {"three quarters after 4 s", 1000, 0.75, "1 sec left", true},
        {"0.74, below the mark", 100, 0.74, "1 sec left", true},
        {"done after 5 s", 900, 1.0, "0 secs left", false},
        // Stopped: the text stays.
        {"started over", 1000, 0.1, "0 secs left", false},
        {"and on", 1000, 0.2, "0 secs left", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Advance(step.advance);
        mBarRCPtr->SetValue(step.value);
        EXPECT_EQ(TimeText(), step.text);
        EXPECT_EQ(mBarRCPtr->IsTiming(), step.timing);
    }
}

TEST_F(ProgressBarTest, NoTimePassedOrNoGrowthLeavesTheEstimate)
{
    ASSERT_TRUE(Make());
    mBarRCPtr->SetValue(0.2);
    mBarRCPtr->SetTimingEnabled(true);
    // Grown, but in no time at all: no rate to divide by.
    mBarRCPtr->SetValue(0.3);
    EXPECT_FALSE(Child("timeRemainingLabel")->IsVisible(true));
    // Time passed, but the value fell back below the start.
    Advance(2000);
    mBarRCPtr->SetValue(0.1);
    EXPECT_FALSE(Child("timeRemainingLabel")->IsVisible(true));
    // Turning it on again while it runs keeps the start.
    mBarRCPtr->SetTimingEnabled(true);
    Advance(2000);
    mBarRCPtr->SetValue(0.6);
    // 0.4 over 4 s since the start at 0.2: 4 s to go.
    EXPECT_EQ(TimeText(), "4 secs left");
    mBarRCPtr->SetTimingEnabled(false);
    Advance(1000);
    mBarRCPtr->SetValue(0.7);
    EXPECT_EQ(TimeText(), "4 secs left");
}

// A rate so slow that the seconds left pass the 32-bit range shows the largest count.
TEST_F(ProgressBarTest, ACrawlingRateSaturatesTheSeconds)
{
    ASSERT_TRUE(Make());
    mBarRCPtr->SetTimingEnabled(true);
    Advance(1000);
    mBarRCPtr->SetValue(1e-12);
    // 2147483647 s: 596523 hours, 14 minutes and 7 seconds.
    EXPECT_EQ(TimeText(), "596523 hrs 14 mins 7 secs left");
}

TEST_F(ProgressBarTest, ABarWithoutItsChildrenShowsNothing)
{
    ProgressSpec spec;
    spec.overlay = false;
    spec.percentLabel = false;
    spec.timeLabel = false;
    ASSERT_TRUE(Make(spec));
    mBarRCPtr->SetTimingEnabled(true);
    Advance(1000);
    EXPECT_EQ(mBarRCPtr->SetValue(0.5), 0.5);
    mBarRCPtr->SetTimeRemaining(30);
    Advance(1000);
    mBarRCPtr->SetValue(1.0);
    EXPECT_FALSE(mBarRCPtr->IsTiming());
}

TEST_F(ProgressBarTest, TheWordsComeFromTheApplicationsTable)
{
    mScene.App().SetStringTable(nullptr);
    ASSERT_TRUE(Make());
    mBarRCPtr->SetTimeRemaining(3725);
    EXPECT_EQ(TimeText(), "1 Hour 2 Minutes 5 Seconds Remaining") << "the framework's own English words";
}

} // namespace ProgressBarTests
} // namespace QS
