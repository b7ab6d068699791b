// The level meter, made in code on the standard-control scene (LevelMeterFixture.h): its
// axis from its aspect, the bar's length and the peak marker's offset on that axis, the
// clip light lit, put out and latched until a click, and the children it keeps from the
// focus. Clicks go through the kit's injector.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/LevelMeter.h"
#include "QSFramework/Controls/Panel.h"
#include "tests/QSFramework/Controls/LevelMeterFixture.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace LevelMeterTests {

using namespace LevelMeterFixture;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

class LevelMeterTest : public testing::Test {
protected:
    RCPtr<LLevelMeter> Make(const MeterSpec& spec)
    {
        if (mMeterRCPtr)
            mMeterRCPtr->Destroy();
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr, BuildMeter(spec), mScene.Root());
        mScene.Settle();
        mMeterRCPtr = RCPtr<LLevelMeter>::Downcast(controlRCPtr);
        return mMeterRCPtr;
    }
    RCPtr<LControl> Child(const char* name) { return mScene.FindControl(mMeterRCPtr, name); }
    // The child's length on the meter's axis, or -1 while it is hidden.
    double ShownLength(const char* name)
    {
        const RCPtr<LControl> childRCPtr = Child(name);
        if (!childRCPtr->IsVisible(true))
            return -1;
        return mMeterRCPtr->GetAxis() == 1 ? childRCPtr->GetRect().height : childRCPtr->GetRect().width;
    }
    void ClickClipLight()
    {
        const RCPtr<LControl> clipRCPtr = Child("clipButton");
        const DoublePoint origin = clipRCPtr->GetRootPosition();
        const int32_t x = static_cast<int32_t>(origin.x + clipRCPtr->GetRect().width / 2);
        const int32_t y = static_cast<int32_t>(origin.y + clipRCPtr->GetRect().height / 2);
        mScene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Release(1, x, y)});
    }

    StandardControlScene mScene;
    RCPtr<LLevelMeter> mMeterRCPtr;
};

TEST_F(LevelMeterTest, TakesItsAxisFromItsAspect)
{
    struct Case {
        const char* name;
        double width, height;
        int32_t axis;
    };
    const Case cases[] = {
        {"wider than tall", 200, 20, 0},
        {"taller than wide", 20, 100, 1},
        {"square", 50, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        ASSERT_TRUE(Make(spec));
        EXPECT_EQ(mMeterRCPtr->GetAxis(), c.axis);
    }
}

// Across, the bar is width x level; up and down it is height x (1 - level), the unlit
// part the overlay covers. Under one pixel it goes; a part of a pixel rounds to the nearest.
TEST_F(LevelMeterTest, SizesTheBarOnItsAxis)
{
    struct Case {
        const char* name;
        double width, height, level;
        double length; // -1: hidden
    };
    const Case cases[] = {
        {"across, half", 200, 20, 0.5, 100},
        {"across, 0.4 pixels", 200, 20, 0.002, -1},
        {"across, three quarters of a pixel", 200, 20, 0.00375, 1},
        {"across, empty", 200, 20, 0.0, -1},
        {"across, full", 200, 20, 1.0, 200},
        {"across, past full, unclamped", 200, 20, 1.5, 300},
        {"up, a quarter", 20, 100, 0.25, 75},
        {"up, empty", 20, 100, 0.0, 100},
        {"up, 0.4 pixels short of full", 20, 100, 0.996, -1},
        {"up, full", 20, 100, 1.0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        ASSERT_TRUE(Make(spec));
        EXPECT_EQ(mMeterRCPtr->SetLevelsAndClip(c.level, 0.0, 0), QS_S_OK);
        mScene.Settle();
        EXPECT_EQ(ShownLength("activeOverlay"), c.length);
        // The other axis keeps the skin's size.
        const DoubleRect& overlay = Child("activeOverlay")->GetRect();
        EXPECT_EQ(mMeterRCPtr->GetAxis() == 1 ? overlay.width : overlay.height, c.width < c.height ? c.width : c.height);
        EXPECT_EQ(mMeterRCPtr->GetValue(), c.level > 1.0 ? 1.0 : c.level);
    }
}

// The marker's offset is (peakHi - peakLo) x peak on the meter's axis, the offset of its
// position record: across from the client's left edge; up and down, with "peakLo"
// anchored to the bottom, negative, counting up from there.
TEST_F(LevelMeterTest, PlacesThePeakMarkerOnItsAxis)
{
    struct Case {
        const char* name;
        double width, height, peak;
        bool shown;
        double offset;
        double edge; // the marker's x across, y up and down
    };
    const Case cases[] = {
        {"across, half", 200, 20, 0.5, true, 90, 90},
        {"across, full", 200, 20, 1.0, true, 180, 180},
        {"across, zero", 200, 20, 0.0, false, 0, 0},
        {"across, under half a pixel", 200, 20, 0.002, false, 0, 0},
        {"up, half", 20, 100, 0.5, true, -48, 100 - 48 - kPeakThickness},
        {"up, full", 20, 100, 1.0, true, -96, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        ASSERT_TRUE(Make(spec));
        mMeterRCPtr->SetLevels(0.5, c.peak);
        mScene.Settle();
        const RCPtr<LControl> markerRCPtr = Child("peakLo");
        ASSERT_TRUE(markerRCPtr);
        EXPECT_EQ(markerRCPtr->IsVisible(true), c.shown);
        EXPECT_FALSE(Child("peakHi")->IsVisible(true)) << "the far end only marks a distance";
        if (!c.shown)
            continue;
        const uint32_t axis = static_cast<uint32_t>(mMeterRCPtr->GetAxis());
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        ASSERT_EQ(markerRCPtr->GetPlacement(axis, position, size), QS_S_OK);
        EXPECT_EQ(position.absOffset, c.offset);
        EXPECT_EQ(axis == 1 ? markerRCPtr->GetRect().y : markerRCPtr->GetRect().x, c.edge);
    }
}

TEST_F(LevelMeterTest, IgnoresThePeakWithoutBothEnds)
{
    struct Case {
        const char* name;
        bool peakLo, peakHi;
    };
    for (const Case& c : {Case{"no far end", true, false}, Case{"no near end", false, true}, Case{"none", false, false}}) {
        SCOPED_TRACE(c.name);
        MeterSpec spec;
        spec.peakLo = c.peakLo;
        spec.peakHi = c.peakHi;
        ASSERT_TRUE(Make(spec));
        EXPECT_EQ(mMeterRCPtr->SetLevels(0.5, 0.5), QS_S_OK);
        mScene.Settle();
        EXPECT_EQ(ShownLength("activeOverlay"), 100);
        if (c.peakLo) {
            EXPECT_FALSE(Child("peakLo")->IsVisible(true));
        }
    }
}

// A skin without the bar still moves the peak and the light, and a meter of no size
// divides by nothing.
TEST_F(LevelMeterTest, SkipsAMissingBar)
{
    MeterSpec spec;
    spec.overlay = false;
    ASSERT_TRUE(Make(spec));
    EXPECT_EQ(mMeterRCPtr->SetLevelsAndClip(0.5, 0.5, 1), QS_S_OK);
    mScene.Settle();
    EXPECT_TRUE(Child("peakLo")->IsVisible(true));
    EXPECT_TRUE(mMeterRCPtr->IsClipLit());
    EXPECT_EQ(mMeterRCPtr->GetValue(), 0.5);

    spec.overlay = true;
    spec.width = 0;
    spec.height = 0;
    ASSERT_TRUE(Make(spec));
    EXPECT_EQ(mMeterRCPtr->SetLevelsAndClip(0.5, 0.5, 0), QS_S_OK);
    mScene.Settle();
    EXPECT_EQ(mMeterRCPtr->GetValue(), 0.5);
    EXPECT_FALSE(Child("activeOverlay")->GetLayout()->visible) << "no pixel of bar";
}

// A clip value that differs from the last one lights the light; an equal one puts it
// out, unless it is latched: then only a click does, telling the owner once.
TEST_F(LevelMeterTest, LightsAndLatchesTheClipLight)
{
    struct Step {
        const char* what;
        int32_t clip; // fed through SetLevelsAndClip; -1: fed through SetLevels
        bool lit;
    };
    struct Case {
        const char* name;
        bool latched;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"unlatched", false, {{"0", 0, false}, {"1", 1, true}, {"1 again", 1, false}}},
        {"latched", true, {{"0", 0, false}, {"1", 1, true}, {"1 again", 1, true}, {"levels", -1, true}}},
        {"back to an earlier value", false, {{"5", 5, true}, {"0", 0, true}, {"0 again", 0, false}}},
        {"levels alone", false, {{"levels", -1, false}, {"levels", -1, false}}},
        {"levels put it out", false, {{"1", 1, true}, {"levels", -1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Make(MeterSpec()));
        ASSERT_EQ(mMeterRCPtr->SetClipLatched(c.latched), QS_S_OK);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.what);
            if (step.clip < 0)
                mMeterRCPtr->SetLevels(0.3, 0.2);
            else
                mMeterRCPtr->SetLevelsAndClip(0.3, 0.2, step.clip);
            EXPECT_EQ(mMeterRCPtr->IsClipLit(), step.lit);
            EXPECT_EQ(Child("clipButton")->GetValue(), step.lit ? 1.0 : 0.0);
        }
    }
}

// Also when skin changes latched have taken the light away and brought a new one.
TEST_F(LevelMeterTest, AClickUnlatchesALitLightOnce)
{
    MeterSpec withoutLight;
    withoutLight.clipButton = false;
    for (const bool reskinned : {false, true}) {
        SCOPED_TRACE(reskinned ? "a light the skin made anew" : "the light made with the meter");
        ASSERT_TRUE(Make(MeterSpec()));
        const auto recorderRCPtr = NotificationRecorder::Create();
        ASSERT_TRUE(recorderRCPtr->Listen(mMeterRCPtr, {QSW("NID_CLIPLIGHT_UNLATCHED")}));
        ASSERT_EQ(mMeterRCPtr->SetClipLatched(true), QS_S_OK);
        if (reskinned) {
            const RCPtr<LControl> oldLightRCPtr = Child("clipButton");
            ASSERT_EQ(mMeterRCPtr->ApplyDescriptor(BuildMeter(withoutLight)), QS_S_OK);
            ASSERT_EQ(mMeterRCPtr->ApplyDescriptor(BuildMeter(MeterSpec())), QS_S_OK);
            mScene.Settle();
            ASSERT_TRUE(Child("clipButton"));
            ASSERT_NE(Child("clipButton").Get(), oldLightRCPtr.Get());
        }
        mMeterRCPtr->SetLevelsAndClip(0.5, 0.0, 1);
        mMeterRCPtr->SetLevelsAndClip(0.5, 0.0, 1);
        ASSERT_TRUE(mMeterRCPtr->IsClipLit());

        ClickClipLight();
        EXPECT_FALSE(mMeterRCPtr->IsClipLit());
        EXPECT_EQ(recorderRCPtr->Entries(),
                  (std::vector<NotificationRecorder::Entry>{{"NID_CLIPLIGHT_UNLATCHED", mMeterRCPtr.Get(), ""}}));
        // Out already: a second click tells nothing.
        ClickClipLight();
        EXPECT_EQ(recorderRCPtr->Entries().size(), 1u);
        // Still latched: a new clip lights it and it stays lit.
        mMeterRCPtr->SetLevelsAndClip(0.5, 0.0, 2);
        mMeterRCPtr->SetLevelsAndClip(0.5, 0.0, 2);
        EXPECT_TRUE(mMeterRCPtr->IsClipLit());
        EXPECT_TRUE(mMeterRCPtr->IsClipLatched());
    }
}

TEST_F(LevelMeterTest, SwitchingTheLatchPutsTheLightOutAndUnlatchingStopsListening)
{
    ASSERT_TRUE(Make(MeterSpec()));
    const auto recorderRCPtr = NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(mMeterRCPtr, {QSW("NID_CLIPLIGHT_UNLATCHED")}));
    ASSERT_EQ(mMeterRCPtr->SetClipLatched(true), QS_S_OK);
    mMeterRCPtr->SetLevelsAndClip(0.5, 0.0, 1);
    // Latching again is no change, but the light goes out all the same.
    EXPECT_EQ(mMeterRCPtr->SetClipLatched(true), QS_S_OK);
    EXPECT_FALSE(mMeterRCPtr->IsClipLit());
    mMeterRCPtr->SetLevelsAndClip(0.5, 0.0, 2);
    EXPECT_EQ(mMeterRCPtr->SetClipLatched(false), QS_S_OK);
    EXPECT_FALSE(mMeterRCPtr->IsClipLit());
    EXPECT_FALSE(mMeterRCPtr->IsClipLatched());

    // Lit while unlatched: a click is the button's own business.
    mMeterRCPtr->SetLevelsAndClip(0.5, 0.0, 3);
    ClickClipLight();
    EXPECT_TRUE(mMeterRCPtr->IsClipLit());
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
}

TEST_F(LevelMeterTest, RefusesTheLatchWithoutAClipLight)
{
    MeterSpec spec;
    spec.clipButton = false;
    ASSERT_TRUE(Make(spec));
    EXPECT_EQ(mMeterRCPtr->SetClipLatched(true), QS_E_FAIL);
    EXPECT_FALSE(mMeterRCPtr->IsClipLatched());
    EXPECT_FALSE(mMeterRCPtr->IsClipLit());
    // The clip value is still kept for the next comparison.
    EXPECT_EQ(mMeterRCPtr->SetLevelsAndClip(0.5, 0.5, 7), QS_S_OK);
    EXPECT_EQ(mMeterRCPtr->GetClipValue(), 7);
}

TEST_F(LevelMeterTest, StoringAClipValueLeavesTheLight)
{
    ASSERT_TRUE(Make(MeterSpec()));
    mMeterRCPtr->SetClipValue(4);
    EXPECT_FALSE(mMeterRCPtr->IsClipLit());
    EXPECT_EQ(mMeterRCPtr->GetClipValue(), 4);
    // Equal to the stored one: no new clip.
    mMeterRCPtr->SetLevelsAndClip(0.5, 0.0, 4);
    EXPECT_FALSE(mMeterRCPtr->IsClipLit());
}

// A plain SetValue shows that level, takes the peak away and lets an unlatched light
// go out; the meter's own feeding tells listeners of the value once, as any value.
TEST_F(LevelMeterTest, APlainValueShowsTheLevelWithoutAPeak)
{
    ASSERT_TRUE(Make(MeterSpec()));
    const auto recorderRCPtr = NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(mMeterRCPtr, {QSW("NID_VALUE_CHANGE")}));
    mMeterRCPtr->SetLevelsAndClip(0.5, 0.5, 1);
    mScene.Settle();
    ASSERT_TRUE(Child("peakLo")->IsVisible(true));
    ASSERT_TRUE(mMeterRCPtr->IsClipLit());
    EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{"NID_VALUE_CHANGE"});

    mMeterRCPtr->SetValue(0.25);
    mScene.Settle();
    EXPECT_EQ(ShownLength("activeOverlay"), 50);
    EXPECT_FALSE(Child("peakLo")->IsVisible(true));
    EXPECT_FALSE(mMeterRCPtr->IsClipLit());
    EXPECT_EQ(mMeterRCPtr->GetClipValue(), 1);
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_VALUE_CHANGE", "NID_VALUE_CHANGE"}));
}

// Every child has a parameter table and a tab stop (LevelMeterFixture.h), so the skin
// alone would let each take the focus: as made, when a skin change applies the same
// skin again, and when it brings parts the meter had none of.
TEST_F(LevelMeterTest, NeitherTheMeterNorItsChildrenTakeTheFocus)
{
    MeterSpec bare;
    bare.overlay = bare.peakLo = bare.peakHi = bare.clipButton = false;
    struct Row {
        const char* name;
        MeterSpec made;
        bool reapplied;
    };
    const Row kRows[] = {
        {"as made", MeterSpec(), false},
        {"the same skin again", MeterSpec(), true},
        {"a skin that brings the parts", bare, true},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Make(row.made));
        if (row.reapplied) {
            ASSERT_EQ(mMeterRCPtr->ApplyDescriptor(BuildMeter(MeterSpec())), QS_S_OK);
            mScene.Settle();
        }
        EXPECT_FALSE(mMeterRCPtr->IsFocusable());
        for (const char* name : {"activeOverlay", "peakLo", "peakHi", "clipButton"}) {
            ASSERT_TRUE(Child(name)) << name;
            EXPECT_FALSE(Child(name)->IsFocusable()) << name;
        }
        EXPECT_TRUE(RCPtr<LPanel>::Downcast(Child("activeOverlay"))->UsesParentToolTip());
        EXPECT_TRUE(RCPtr<LPanel>::Downcast(Child("peakLo"))->UsesParentToolTip());

        ASSERT_EQ(mMeterRCPtr->SetClipLatched(true), QS_S_OK);
        mMeterRCPtr->SetLevelsAndClip(0.5, 0.0, 1);
        ClickClipLight();
        EXPECT_FALSE(Child("clipButton")->GetConditionFlags().hasFocus);
        EXPECT_FALSE(mMeterRCPtr->GetConditionFlags().containsFocus);
    }
}

} // namespace LevelMeterTests
} // namespace QS
