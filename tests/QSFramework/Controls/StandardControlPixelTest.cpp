// The standard controls painted by their window on the frame-buffer renderer at 96 and
// 144 DPI, against goldens painted from the hand-written maps below: buttons off,
// hovered, pressed (by the mouse and by Enter), on and focused, and a scroll view with
// both bars at a scrolled offset. Each look is a flat colour of StandardLookColor, so
// every rectangle of a map is a control in the look its rules choose; the numbers of the
// bars (thumb lengths and positions) are worked out here by hand from the extent, the
// client size and the offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Controls/ScrollView.h"
#include "tests/QSFramework/Controls/StandardControlPictures.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace StandardControlPixelTests {

using namespace TestSupport::Input;
using StandardControlPictures::AddScrolledView;
using StandardControlPictures::Map;
using StandardControlPictures::MatchesMap;
using TestSupport::InputEvent;
using TestSupport::StandardControlScene;

struct Dpi {
    uint32_t dpi;
    double scale;
    const char* suffix;
};

const Dpi kDpis[] = {{96, 1.0, "96"}, {144, 1.5, "144"}};

// A 96-DPI length in device pixels (the skin's sizes are even, so 144 DPI gives whole
// pixels).
int32_t Px(int32_t length, double scale)
{
    return static_cast<int32_t>(length * scale);
}

IntRect Rect(int32_t x, int32_t y, int32_t width, int32_t height, double scale)
{
    return {Px(x, scale), Px(y, scale), Px(width, scale), Px(height, scale)};
}

// The "buttons" panel's buttons (96 DPI, in the panel), with their caption lengths.
struct ButtonSpot {
    const char* name;
    IntRect rect;
    int32_t captionCharacters;
};

const ButtonSpot kButtonSpots[] = {
    {"push", {8, 8, 48, 24}, 1},        {"toggle", {64, 8, 48, 24}, 1},     {"radioA", {120, 8, 48, 24}, 1},
    {"radioB", {176, 8, 48, 24}, 1},    {"plain", {232, 8, 48, 24}, 1},     {"repeat", {8, 40, 48, 24}, 1},
    {"passive", {64, 40, 48, 24}, 1},   {"paramUpper", {8, 88, 40, 24}, 1}, {"paramBlank", {56, 88, 40, 24}, 1},
    {"paramFalse", {104, 88, 40, 24}, 1}, {"paramYes", {152, 88, 40, 24}, 1},
};

// The panel (look 6) with every button in its look: the ones named in `looks`, the rest
// off (look 0). "clipped" has a caption far wider than itself; "group" (look 6) holds
// "radioC".
Map ButtonsMap(double scale, const std::vector<std::pair<std::string, uint32_t>>& looks)
{
    Map map(Px(320, scale), Px(120, scale), scale);
    map.Look(Rect(0, 0, 320, 120, scale), 6);
    auto lookOf = [&looks](const std::string& name) {
        for (const auto& [named, look] : looks)
            if (named == name)
                return look;
        return 0u;
    };
    for (const ButtonSpot& spot : kButtonSpots) {
        const IntRect rect = Rect(spot.rect.x, spot.rect.y, spot.rect.width, spot.rect.height, scale);
        map.Button(rect, spot.captionCharacters, lookOf(spot.name));
    }
    const IntRect clipped = Rect(120, 40, 40, 24, scale);
    map.Look(clipped, lookOf("clipped"));
    map.Caption(clipped, 100);
    map.Look(Rect(168, 40, 64, 40, scale), 6);
    map.Button(Rect(176, 48, 48, 24, scale), 1, lookOf("radioC"));
    return map;
}

// A 96-DPI script point in device pixels.
InputEvent At(InputEvent event, double scale)
{
    event.point = {Px(event.point.x, scale), Px(event.point.y, scale)};
    return event;
}

TEST(StandardControlPixelTest, ButtonsShowTheirLooksForOffHoverPressedAndFocused)
{
    // Centres of "toggle", "radioA" and "plain" (96 DPI).
    const IntPoint toggle{88, 20}, radioA{144, 20}, plain{256, 20};
    struct Stage {
        const char* name;
        std::vector<InputEvent> script;
        std::vector<std::pair<std::string, uint32_t>> looks;
    };
    const Stage kStages[] = {
        // The toggle clicked is on; the press on radioA takes the focus and holds it:
        // pressed, hovered and focused.
        {"pressed",
         {Move(toggle.x, toggle.y), Press(1, toggle.x, toggle.y), Release(1, toggle.x, toggle.y),
          Move(radioA.x, radioA.y), Press(1, radioA.x, radioA.y)},
         {{"toggle", 7}, {"radioA", 5}}},
        // Released in place: radioA clicked on, focused, and no longer hovered once the
        // pointer is on "plain".
        {"hover",
         {Release(1, radioA.x, radioA.y), Move(plain.x, plain.y)},
         {{"toggle", 7}, {"radioA", 10}, {"plain", 1}}},
        // Tab gives radioB the focus.
        {"focused", {Character(9)}, {{"toggle", 7}, {"radioA", 7}, {"radioB", 3}, {"plain", 1}}},
        // Enter plays a click: the pressed look of an off button for 0.15 s, not its
        // focused one.
        {"enter", {KeyDown(0x0D), KeyUp(0x0D), Idle(100)}, {{"toggle", 7}, {"radioA", 7}, {"radioB", 2}, {"plain", 1}}},
        // Then the click, on the idle pass after the next message: radioB on and
        // focused, radioA off.
        {"clicked", {Move(plain.x, plain.y), Idle(60)}, {{"toggle", 7}, {"radioB", 10}, {"plain", 1}}},
    };
    for (const Dpi& dpi : kDpis) {
        SCOPED_TRACE(dpi.suffix);
        StandardControlScene::Options options;
        options.frameBuffer = true;
        options.dpi = dpi.dpi;
        options.clientSize = {Px(320, dpi.scale), Px(120, dpi.scale)};
        StandardControlScene scene(options);
        ASSERT_TRUE(scene.Create(QSW("buttons")));
        EXPECT_TRUE(MatchesMap(scene.PaintWindow(), ButtonsMap(dpi.scale, {}),
                               std::string("Controls/buttons-off-") + dpi.suffix));
        for (const Stage& stage : kStages) {
            SCOPED_TRACE(stage.name);
            std::vector<InputEvent> script;
            for (const InputEvent& event : stage.script)
                script.push_back(At(event, dpi.scale));
            scene.Play(script);
            EXPECT_TRUE(MatchesMap(scene.PaintWindow(), ButtonsMap(dpi.scale, stage.looks),
                                   std::string("Controls/buttons-") + stage.name + "-" + dpi.suffix));
        }
    }
}

// The view (200 x 150 at 96 DPI) with its extent following its 400 x 300 content, set
// to an offset by the program. The bars are 16 (24) thick, so the client area is
// 184 x 134 (276 x 201) and the ranges are 216 x 166 (324 x 249). Each channel is its
// bar less 16 (24) at both ends; a thumb is max(its width, channel x client / extent)
// long, rounded, and lies (channel - thumb) x offset / range along it, rounded.
TEST(StandardControlPixelTest, AScrolledViewShowsItsContentAndBothBars)
{
    struct Case {
        Dpi dpi;
        DoublePoint offset;
        int32_t hThumb, hThumbAt;  // along the channel
        int32_t vThumb, vThumbAt;
    };
    const Case kCases[] = {
        // 152 x 184 / 400 = 69.92 -> 70 at 82 x 180 / 216 = 68.3 -> 68;
        // 102 x 134 / 300 = 45.56 -> 46 at 56 x 150 / 166 = 50.6 -> 51.
        {kDpis[0], {180, 150}, 70, 68, 46, 51},
        // 228 x 276 / 600 = 104.88 -> 105 at 123 x 264 / 324 = 100.2 -> 100;
        // 153 x 201 / 450 = 68.34 -> 68 at 85 x 225 / 249 = 76.8 -> 77.
        {kDpis[1], {264, 225}, 105, 100, 68, 77},
    };
    for (const Case& c : kCases) {
        const double s = c.dpi.scale;
        SCOPED_TRACE(c.dpi.suffix);
        StandardControlScene::Options options;
        options.frameBuffer = true;
        options.dpi = c.dpi.dpi;
        options.clientSize = {Px(200, s), Px(150, s)};
        StandardControlScene scene(options);
        const RCPtr<LScrollView> viewRCPtr = RCPtr<LScrollView>::Downcast(scene.Create(QSW("view")));
        ASSERT_TRUE(viewRCPtr);
        ASSERT_EQ(viewRCPtr->SetAutoClientExtent(3, 0, 0), QS_S_OK);
        scene.Settle();
        viewRCPtr->SetScrollOffset(c.offset);
        ASSERT_EQ(viewRCPtr->GetScrollOffset().x, c.offset.x);
        ASSERT_EQ(viewRCPtr->GetScrollOffset().y, c.offset.y);

        Map map(Px(200, s), Px(150, s), s);
        AddScrolledView(map, {0, 0},
                        {{static_cast<int32_t>(c.offset.x), static_cast<int32_t>(c.offset.y)}, c.hThumb, c.hThumbAt,
                         c.vThumb, c.vThumbAt});
        // The captions of "c1" and "c2" lie out of sight or under the clip.
        EXPECT_TRUE(MatchesMap(scene.PaintWindow(), map, std::string("Controls/view-scrolled-") + c.dpi.suffix, false));
    }
}

} // namespace StandardControlPixelTests
} // namespace QS
