// Sliders and a tool tip painted by their window on the frame-buffer renderer at 96 and
// 144 DPI, against goldens painted from hand-written maps (StandardControlPictures.h):
// the thumb at 0, 0.5 and 1 on the skin's horizontal and oblique tracks, and a tool tip
// shown near the window's bottom-right corner, moved back inside both edges. The thumb's
// positions are worked out here from the markers' places in the skin and the rounding
// of value to thumb; the tool tip's from the pointer and the window's size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Controls/ToolTip.h"
#include "tests/QSFramework/Controls/StandardControlPictures.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace SliderAndToolTipPixelTests {

using namespace TestSupport::Input;
using StandardControlPictures::Map;
using StandardControlPictures::MatchesMap;
using TestSupport::StandardControlScene;

struct Dpi {
    uint32_t dpi;
    double scale;
    const char* suffix;
};

const Dpi kDpis[] = {{96, 1.0, "96"}, {144, 1.5, "144"}};

// The looks the pictures show: the slider's own look 0 (enabled, the focus elsewhere)
// and the thumb's off look, a button's look 0.
constexpr uint32_t kSliderLook = 10;
constexpr uint32_t kThumbLook = 0;
// The tool tip's one look.
constexpr uint32_t kToolTipLook = 10;

// "slider" (212 x 24): 12 x 12 markers at (0, 6) and, anchored at its right edge,
// (200, 6); at 144 DPI 318 x 36 with 18 x 18 markers at (0, 9) and (318 - 18, 9).
// "sliderOblique" (90 x 110): "thumbStart" at x 13 with anchor 0.25, so at
// 13 - 0.25 x 12 = 10 (19.5 - 4.5 = 15 at 144 DPI), y 10 (15); "thumbEnd" at (70, 90)
// ((105, 135)). The thumb lies at S + round((E - S) x value) on each axis.
struct Track {
    const WChar* descriptor;
    const char* name;
    IntPoint size;   // the slider, device pixels
    int32_t thumb;   // its side, device pixels
    IntPoint thumbAt[3]; // at the values 0, 0.5 and 1
};

const double kValues[3] = {0.0, 0.5, 1.0};
const char* const kValueNames[3] = {"0", "half", "1"};

TEST(SliderPixelTest, TheThumbLiesOnTheTrackAtItsValue)
{
    const Track kTracks[2][2] = {
        {
            {QSW("slider"), "horizontal", {212, 24}, 12, {{0, 6}, {100, 6}, {200, 6}}},
            // 300 x 0.5 = 150.
            {QSW("slider"), "horizontal", {318, 36}, 18, {{0, 9}, {150, 9}, {300, 9}}},
        },
        {
            // (60, 80) x 0.5 = (30, 40) from (10, 10).
            {QSW("sliderOblique"), "oblique", {90, 110}, 12, {{10, 10}, {40, 50}, {70, 90}}},
            // (90, 120) x 0.5 = (45, 60) from (15, 15).
            {QSW("sliderOblique"), "oblique", {135, 165}, 18, {{15, 15}, {60, 75}, {105, 135}}},
        },
    };
    for (const auto& perDpi : kTracks) {
        for (size_t d = 0; d < std::size(kDpis); ++d) {
            const Dpi& dpi = kDpis[d];
            const Track& track = perDpi[d];
            SCOPED_TRACE(std::string(track.name) + " at " + dpi.suffix);
            StandardControlScene::Options options;
            options.frameBuffer = true;
            options.dpi = dpi.dpi;
            options.clientSize = track.size;
            StandardControlScene scene(options);
            const RCPtr<LSlider> sliderRCPtr = RCPtr<LSlider>::Downcast(scene.Create(track.descriptor));
            ASSERT_TRUE(sliderRCPtr);
            ASSERT_TRUE(sliderRCPtr->GetThumb());
            for (size_t v = 0; v < std::size(kValues); ++v) {
                SCOPED_TRACE(kValueNames[v]);
                sliderRCPtr->SetValue(kValues[v]);
                Map map(track.size.x, track.size.y, dpi.scale);
                map.Look({0, 0, track.size.x, track.size.y}, kSliderLook);
                map.Look({track.thumbAt[v].x, track.thumbAt[v].y, track.thumb, track.thumb}, kThumbLook);
                EXPECT_TRUE(MatchesMap(scene.PaintWindow(), map,
                                       std::string("Controls/slider-") + track.name + "-" + kValueNames[v] + "-" +
                                           dpi.suffix));
            }
        }
    }
}

// A tool tip of the skin made under the window's (transparent) root control, shown with
// the pointer near the bottom-right corner: after the wait it appears at the pointer's
// x and y + 20, moved back inside the right and the bottom edge, so it ends at both.
// The skin sizes a tip by its text, whose measure depends on which measurer the process
// gave the font first; so the tip is given a size of its own (120 x 24 at 96 DPI) that a
// short text fits whatever the measure, and the picture is the same in any test order.
TEST(ToolTipPixelTest, ATipNearTheBottomRightCornerEndsAtBothEdges)
{
    for (const Dpi& dpi : kDpis) {
        SCOPED_TRACE(dpi.suffix);
        const IntPoint window{static_cast<int32_t>(200 * dpi.scale), static_cast<int32_t>(120 * dpi.scale)};
        StandardControlScene::Options options;
        options.frameBuffer = true;
        options.dpi = dpi.dpi;
        options.clientSize = window;
        StandardControlScene scene(options);
        const IntPoint pointer{window.x - 20, window.y - 10};
        scene.Play({Move(pointer.x, pointer.y)});
        RCPtr<LControl> tipControlRCPtr;
        scene.Factory()->CreateChildControl(tipControlRCPtr,
                                            scene.Factory()->FindControlDescriptor(WString(QSW("toolTip")), nullptr),
                                            scene.Root());
        const RCPtr<LToolTip> tipRCPtr = RCPtr<LToolTip>::Downcast(tipControlRCPtr);
        ASSERT_TRUE(tipRCPtr);
        const IntPoint size{static_cast<int32_t>(120 * dpi.scale), static_cast<int32_t>(24 * dpi.scale)};
        LControl::PositionRecord xPosition, yPosition;
        LControl::SizeRecord xSize, ySize;
        ASSERT_EQ(tipRCPtr->GetPlacement(0, xPosition, xSize), QS_S_OK);
        ASSERT_EQ(tipRCPtr->GetPlacement(1, yPosition, ySize), QS_S_OK);
        xSize.reference = SizeReference::Self;
        xSize.absOffset = size.x;
        ySize.reference = SizeReference::Self;
        ySize.absOffset = size.y;
        tipRCPtr->SetPlacements(xPosition, xSize, yPosition, ySize);
        tipRCPtr->SetText(WString(QSW("Tip")));
        tipRCPtr->Show();
        // One idle pass after the wait (only the first of idle steps in a row delivers
        // NID_IDLE, as after a tick of the window's timer).
        scene.Play({Idle(600)});
        ASSERT_EQ(tipRCPtr->GetState(), LToolTip::kShown);

        const DoubleRect& rect = tipRCPtr->GetRect();
        ASSERT_EQ(rect.width, size.x);
        ASSERT_EQ(rect.height, size.y);
        // 180 + 120 passes 200 and 110 + 20 + 24 passes 120 (x 1.5 at 144 DPI): the tip
        // ends at the right and the bottom edge.
        const IntRect tip{window.x - size.x, window.y - size.y, size.x, size.y};
        EXPECT_EQ(rect.x, tip.x);
        EXPECT_EQ(rect.y, tip.y);

        Map map(window.x, window.y, dpi.scale);
        map.Look(tip, kToolTipLook);
        const int32_t insetX = static_cast<int32_t>(4 * dpi.scale);
        const int32_t insetY = static_cast<int32_t>(2 * dpi.scale);
        // "Tip" at the top left of the text area, inset 4 across and 2 down: one line of
        // the kit's font (16 high at 96 DPI) from there, any of it ink.
        map.Caption({tip.x + insetX, tip.y + insetY, tip.width - 2 * insetX, static_cast<int32_t>(16 * dpi.scale)}, 100);
        EXPECT_TRUE(MatchesMap(scene.PaintWindow(), map, std::string("Controls/tooltip-corner-") + dpi.suffix));
        tipRCPtr->Hide();
        scene.Play({Move(pointer.x, pointer.y), Idle(16)});
    }
}

} // namespace SliderAndToolTipPixelTests
} // namespace QS
