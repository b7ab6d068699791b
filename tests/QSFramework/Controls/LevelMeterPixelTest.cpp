// Level meters and a progress bar of LevelMeterFixture.h painted offscreen at 96 and 144
// DPI. The meters: one across (200 x 20 at (10, 10)) at level 0.6 with its peak at 0.8
// and a latched clip light lit, and one up and down (20 x 80 at (10, 40)) at level 0.5
// with its peak at 0.5 and its light lit: the bar green on slate across, the unlit top
// slate over green up and down, the blue peak markers, the yellow lights. The progress
// bar: a quarter done, "25" and two minutes and five seconds left in the framework's
// own words.
#include <gtest/gtest.h>

#include <cstdint>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/LevelMeter.h"
#include "QSFramework/Controls/ProgressBar.h"
#include "tests/QSFramework/Controls/LevelMeterFixture.h"
#include "tests/Support/ControlPictures.h"

namespace QS {
namespace LevelMeterPixelTests {

using namespace LevelMeterFixture;
using TestSupport::DpiPicture;
using TestSupport::StandardControlScene;
using TestSupport::StandardLookColor;

RCPtr<LControl> MakeIn(StandardControlScene& scene, const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    RCPtr<LControl> controlRCPtr;
    scene.Factory()->CreateChildControl(controlRCPtr, descriptorRCPtr, scene.Root());
    scene.Settle();
    return controlRCPtr;
}

// The colour at (dx, dy) of the control at 96 DPI, scaled to the picture's resolution.
uint32_t ColorAt(const TestSupport::Image& shown, const LControl& control, double dx, double dy, double scale)
{
    const DoublePoint origin = control.GetRootPosition();
    return shown.At(static_cast<int32_t>(origin.x + dx * scale), static_cast<int32_t>(origin.y + dy * scale));
}

class LevelMeterPixelTest : public testing::TestWithParam<DpiPicture> {
protected:
    LevelMeterPixelTest() : mScene(TestSupport::PictureSceneOptions(GetParam().dpi, 240, 130)) {}
    StandardControlScene mScene;
};

TEST_P(LevelMeterPixelTest, BarsPeaksAndClipLights)
{
    const DpiPicture& picture = GetParam();
    const double scale = picture.dpi / 96.0;
    MeterSpec across;
    across.name = QSW("across");
    across.x = 10;
    across.y = 10;
    MeterSpec upright;
    upright.name = QSW("upright");
    upright.x = 10;
    upright.y = 40;
    upright.width = 20;
    upright.height = 80;
    const RCPtr<LLevelMeter> acrossRCPtr = RCPtr<LLevelMeter>::Downcast(MakeIn(mScene, BuildMeter(across)));
    const RCPtr<LLevelMeter> uprightRCPtr = RCPtr<LLevelMeter>::Downcast(MakeIn(mScene, BuildMeter(upright)));
    ASSERT_TRUE(acrossRCPtr && uprightRCPtr);
    ASSERT_EQ(acrossRCPtr->SetClipLatched(true), QS_S_OK);
    acrossRCPtr->SetLevelsAndClip(0.6, 0.8, 1);
    // An equal clip value: latched, the light stays lit.
    acrossRCPtr->SetLevelsAndClip(0.6, 0.8, 1);
    uprightRCPtr->SetLevelsAndClip(0.5, 0.5, 1);
    mScene.Settle();

    // The states the picture must show, in pixels at 96 DPI: the bar 120 long, the
    // marker at 144 across; the cover 40 high and the marker 38 up from its place at
    // the bottom (76).
    const auto child = [this](const RCPtr<LLevelMeter>& meterRCPtr, const char* name) {
        return mScene.FindControl(meterRCPtr, name);
    };
    ASSERT_TRUE(acrossRCPtr->IsClipLit() && uprightRCPtr->IsClipLit());
    EXPECT_EQ(child(acrossRCPtr, "activeOverlay")->GetRect().width, 120 * scale);
    EXPECT_EQ(child(acrossRCPtr, "peakLo")->GetRect().x, 144 * scale);
    EXPECT_EQ(child(uprightRCPtr, "activeOverlay")->GetRect().height, 40 * scale);
    EXPECT_EQ(child(uprightRCPtr, "peakLo")->GetRect().y, 38 * scale);
    for (const RCPtr<LLevelMeter>& meterRCPtr : {acrossRCPtr, uprightRCPtr}) {
        EXPECT_TRUE(child(meterRCPtr, "peakLo")->IsVisible(true));
        EXPECT_FALSE(child(meterRCPtr, "peakHi")->IsVisible(true));
    }

    const TestSupport::Image shown = mScene.PaintWindow();
    // Across: the bar (look 7), the meter past it (look 13), the marker (look 2), the
    // lit clip light (look 10).
    EXPECT_EQ(ColorAt(shown, *acrossRCPtr, 60, 15, scale), StandardLookColor(7));
    EXPECT_EQ(ColorAt(shown, *acrossRCPtr, 170, 15, scale), StandardLookColor(13));
    EXPECT_EQ(ColorAt(shown, *acrossRCPtr, 146, 15, scale), StandardLookColor(2));
    EXPECT_EQ(ColorAt(shown, *acrossRCPtr, 196, 4, scale), StandardLookColor(10));
    // Up and down: the unlit cover (look 13), the lit meter below it (look 8), the
    // marker (look 2), the light (look 10).
    EXPECT_EQ(ColorAt(shown, *uprightRCPtr, 15, 12, scale), StandardLookColor(13));
    EXPECT_EQ(ColorAt(shown, *uprightRCPtr, 10, 60, scale), StandardLookColor(8));
    EXPECT_EQ(ColorAt(shown, *uprightRCPtr, 10, 40, scale), StandardLookColor(2));
    EXPECT_EQ(ColorAt(shown, *uprightRCPtr, 4, 4, scale), StandardLookColor(10));
    EXPECT_TRUE(TestSupport::MatchesControlGolden(shown, picture.golden));
}

const DpiPicture kMeterPictures[] = {
    {"level-meter-96", 96},
    {"level-meter-144", 144},
};

INSTANTIATE_TEST_SUITE_P(Pictures, LevelMeterPixelTest, testing::ValuesIn(kMeterPictures),
                         TestSupport::GoldenTestName());

class ProgressBarPixelTest : public testing::TestWithParam<DpiPicture> {
protected:
    ProgressBarPixelTest() : mScene(TestSupport::PictureSceneOptions(GetParam().dpi, 200, 60)) {}
    StandardControlScene mScene;
};

TEST_P(ProgressBarPixelTest, AQuarterDone)
{
    const DpiPicture& picture = GetParam();
    const double scale = picture.dpi / 96.0;
    const RCPtr<LProgressBar> barRCPtr =
        RCPtr<LProgressBar>::Downcast(MakeIn(mScene, BuildProgressBar(ProgressSpec())));
    ASSERT_TRUE(barRCPtr);
    barRCPtr->SetValue(0.25);
    barRCPtr->SetTimeRemaining(125);
    mScene.Settle();

    const RCPtr<LControl> overlayRCPtr = mScene.FindControl(barRCPtr, "activeOverlay");
    const RCPtr<LControl> percentRCPtr = mScene.FindControl(barRCPtr, "percentCompleteLabel");
    const RCPtr<LControl> timeRCPtr = mScene.FindControl(barRCPtr, "timeRemainingLabel");
    ASSERT_TRUE(overlayRCPtr && percentRCPtr && timeRCPtr);
    EXPECT_EQ(overlayRCPtr->GetRect().width, 50 * scale);
    EXPECT_EQ(percentRCPtr->GetLabelText(), WString(QSW("25")));
    EXPECT_EQ(timeRCPtr->GetLabelText(), WString(QSW("2 Minutes 5 Seconds Remaining")));
    EXPECT_TRUE(timeRCPtr->IsVisible(true));

    ASSERT_TRUE(percentRCPtr->GetFont());
    ASSERT_TRUE(TestSupport::FontMeasuresAsLaidOut(mScene, *percentRCPtr->GetFont()));

    const TestSupport::Image shown = mScene.PaintWindow();
    // The overlay (look 7) and the bar past it (look 13) on the top row; the labels'
    // corners clear of their texts (looks 0 and 1).
    EXPECT_EQ(ColorAt(shown, *barRCPtr, 25, 10, scale), StandardLookColor(7));
    EXPECT_EQ(ColorAt(shown, *barRCPtr, 150, 10, scale), StandardLookColor(13));
    EXPECT_EQ(ColorAt(shown, *barRCPtr, 2, 22, scale), StandardLookColor(0));
    EXPECT_EQ(ColorAt(shown, *barRCPtr, 2, 42, scale), StandardLookColor(1));
    EXPECT_TRUE(TestSupport::MatchesControlGolden(shown, picture.golden));
}

const DpiPicture kBarPictures[] = {
    {"progress-bar-96", 96},
    {"progress-bar-144", 144},
};

INSTANTIATE_TEST_SUITE_P(Pictures, ProgressBarPixelTest, testing::ValuesIn(kBarPictures),
                         TestSupport::GoldenTestName());

} // namespace LevelMeterPixelTests
} // namespace QS
