// Four 5-frame knobs of KnobFixture.h painted offscreen at 96 and 144 DPI: at the
// values 0, 0.5 and 1 they show frames 0 (blue), 2 (purple) and 4 (red); the fourth,
// at 0.25 and holding the focus, shows the focused image (amber) in place of its frame.
#include <gtest/gtest.h>

#include <cstdint>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/Knob.h"
#include "tests/QSFramework/Controls/KnobFixture.h"
#include "tests/Support/ControlPictures.h"

namespace QS {
namespace KnobPixelTests {

using namespace KnobFixture;
using TestSupport::DpiPicture;

constexpr uint32_t kFrames = 5;

class KnobPixelTest : public testing::TestWithParam<DpiPicture> {
protected:
    KnobPixelTest() : mScene(TestSupport::PictureSceneOptions(GetParam().dpi, 210, 60))
    {
        const WChar* const names[] = {QSW("knob0"), QSW("knob1"), QSW("knob2"), QSW("knob3")};
        for (uint32_t i = 0; i < 4; ++i) {
            KnobSpec spec;
            spec.frames = kFrames;
            spec.name = names[i];
            spec.x = 10 + 50.0 * i;
            spec.y = 10;
            RCPtr<LControl> controlRCPtr;
            mScene.Factory()->CreateChildControl(controlRCPtr, BuildKnob(spec), mScene.Root());
            mKnobs[i] = RCPtr<LKnob>::Downcast(controlRCPtr);
        }
        mScene.Settle();
    }

    TestSupport::StandardControlScene mScene;
    RCPtr<LKnob> mKnobs[4];
};

TEST_P(KnobPixelTest, FramesForThreeValuesAndAFocusedKnob)
{
    const DpiPicture& picture = GetParam();
    const double scale = picture.dpi / 96.0;
    for (const RCPtr<LKnob>& knobRCPtr : mKnobs)
        ASSERT_TRUE(knobRCPtr);
    const double values[] = {0.0, 0.5, 1.0, 0.25};
    for (uint32_t i = 0; i < 4; ++i)
        mKnobs[i]->SetValue(values[i]);
    ASSERT_GE(mKnobs[3]->SetFocus(true), 0);
    mScene.Settle();

    // The states the picture must show, read first.
    EXPECT_EQ(mKnobs[0]->GetCurrentLookIndex(), 0);
    EXPECT_EQ(mKnobs[1]->GetCurrentLookIndex(), 2);
    EXPECT_EQ(mKnobs[2]->GetCurrentLookIndex(), 4);
    EXPECT_EQ(mKnobs[3]->GetCurrentLookIndex(), 1);
    EXPECT_TRUE(mKnobs[3]->GetConditionFlags().hasFocus);

    const TestSupport::Image shown = mScene.PaintWindow();
    auto colorAt = [&shown, scale](const LControl& control, double dx, double dy) {
        const DoublePoint origin = control.GetRootPosition();
        return shown.At(static_cast<int32_t>(origin.x + dx * scale), static_cast<int32_t>(origin.y + dy * scale));
    };
    const uint32_t expected[] = {FrameColor(0, kFrames), FrameColor(2, kFrames), FrameColor(4, kFrames), kFocusColor};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The middle and two corners just inside: the image covers the whole knob.
        EXPECT_EQ(colorAt(*mKnobs[i], 20, 20), expected[i]);
        EXPECT_EQ(colorAt(*mKnobs[i], 1, 1), expected[i]);
        EXPECT_EQ(colorAt(*mKnobs[i], 38, 38), expected[i]);
    }
    EXPECT_TRUE(TestSupport::MatchesControlGolden(shown, picture.golden));
}

const DpiPicture kPictures[] = {
    {"knob-frames-96", 96},
    {"knob-frames-144", 144},
};

INSTANTIATE_TEST_SUITE_P(Pictures, KnobPixelTest, testing::ValuesIn(kPictures), TestSupport::GoldenTestName());

} // namespace KnobPixelTests
} // namespace QS
