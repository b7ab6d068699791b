// What input changes on the screen: one script of clicks, a drag, Tab and Ctrl+Tab, a
// window hot key, the wheel and a right click with its context menu is played into the
// test skin's main control under a fake window, in stages. After each stage the
// notifications each control heard are checked against a table, and the window painted
// offscreen (frame-buffer renderer, 320 x 200 at 96 DPI) is compared with the golden of
// its state: pressed (the knob dragged and held), focused (the panel holding the focus)
// and scrolled (the main control's content moved by the wheel).
//
// The states show through the controls, as a skin would bind them: the knob moves inside
// its parent when dragged; the panel's look has weight 0 while the panel has or contains
// the focus, so neither it nor its LED, which draws under that look, shows; the main control scrolls its content 10 pixels per
// notch of the wheel. (Weights between 0 and 1 are not used: the frame-buffer renderer
// draws images without the state's alpha.) The goldens are painted from the
// hand-written maps below, pixel by pixel, never through the renderer under test;
// KOLDIVANT_UPDATE_GOLDENS=1 writes them from the maps again. Tolerance: one colour
// step, for the drawing library's rounding of blends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/Gdi/GDIRenderContextInfo.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "tests/QSFramework/ControlBase/TestSkinWindowFixture.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/RootWindowSink.h"
#include "tests/Support/TestSkin.h"

namespace QS {
namespace InputPixelTests {

using namespace TestSupport::Input;
using TestSupport::Image;
using TestSupport::InputEvent;

// The test skin's classes with looks bound to conditions, by the control's name.
class LConditionLookControl : public TestSupport::LTestSkinControl {
public:
    LConditionLookControl(const RCPtr<LControl>& parentRCPtr, const WString& name)
        : LTestSkinControl(parentRCPtr, name)
    {
    }

    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override
    {
        const uint32_t gained = conditionsRCPtr->GetCurrentMask() & ~conditionsRCPtr->GetPreviousMask();
        // Moved inside the parent on both axes; the press resets the mode first.
        if (GetName() == QSW("knob") && (gained & kConditionLeftPressed) != 0)
            SetDragMode(2, 3);
        // The focused panel steps aside: its one look, with the children drawn under it,
        // has weight 0.
        if (GetName() == QSW("panel"))
            SetLookWeight(0, HasOrContainsFocus() ? 0.0f : 1.0f, false);
    }
    Result OnMouseWheelVertical(const RCPtr<LMouseWheelParam>& wheelRCPtr) override
    {
        if (GetName() != QSW("main"))
            return 1;
        const DoublePoint offset = GetScrollOffset();
        SetScrollOffset({offset.x, offset.y + (wheelRCPtr->GetDirection() == 0 ? 10.0 : -10.0)});
        return QS_S_OK;
    }
};

void RegisterConditionLookClasses(LControlFactory& factory)
{
    for (const WChar* className : {QSW("TestSkin.Main"), QSW("TestSkin.Label"), QSW("TestSkin.Knob"),
                                   QSW("TestSkin.Meter"), QSW("TestSkin.Panel"), QSW("TestSkin.Led")})
        factory.RegisterControlClass(WString(className), &LControl::Create<LConditionLookControl>);
}

// One rectangle of a map: a colour, or the knob's 2 x 2 tile repeated from the
// rectangle's corner, at a weight that scales its alpha. Straight-alpha colours, laid
// over what the map painted before.
struct MapPaint {
    IntRect rect;
    uint32_t argb = 0;
    bool knobTile = false;
    double weight = 1.0;
};

constexpr uint32_t kKnobTile[4] = {0xFF404040, 0xFF808080, 0xFFC0C0C0, 0xFFFFFFFF};
// The panel part: one colour at four alphas, by quarter; the fourth is clear.
constexpr uint32_t kPanelOpaque = 0xFF203040;
constexpr uint32_t kPanelHalf = 0x80203040;
constexpr uint32_t kPanelQuarter = 0x40203040;
constexpr uint32_t kLed = 0xFF30D040;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 200;

// The main control's own look, which scrolling does not move.
std::vector<MapPaint> MainLook()
{
    return {{{0, 0, 160, 100}, kPanelOpaque}, {{160, 0, 160, 100}, kPanelHalf}, {{0, 100, 160, 100}, kPanelQuarter}};
}

// The knob (48 x 48) with its top-left corner at (x, y).
MapPaint Knob(int32_t x, int32_t y, double weight)
{
    return {{x, y, 48, 48}, 0, true, weight};
}

// The panel (36 x 26: quarters of 18 x 13) at (x, y), and its LED's 2 x 2 part 16, 11
// pixels in, drawn under the panel's look and so at its weight.
std::vector<MapPaint> Panel(int32_t x, int32_t y, double weight)
{
    return {{{x, y, 18, 13}, kPanelOpaque, false, weight},
            {{x + 18, y, 18, 13}, kPanelHalf, false, weight},
            {{x, y + 13, 18, 13}, kPanelQuarter, false, weight},
            {{x + 16, y + 11, 2, 2}, kLed, false, weight}};
}

std::vector<MapPaint> Map(const MapPaint& knob, const std::vector<MapPaint>& panel)
{
    std::vector<MapPaint> map = MainLook();
    map.push_back(knob);
    map.insert(map.end(), panel.begin(), panel.end());
    return map;
}

// Source over destination, both straight alpha, the source's alpha scaled by a weight.
Image Painted(const std::vector<MapPaint>& map)
{
    Image image{kWidth, kHeight, std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight, 0)};
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t& pixel = image.pixels[static_cast<size_t>(y) * kWidth + x];
            for (const MapPaint& paint : map) {
                const IntRect& r = paint.rect;
                if (x < r.x || x >= r.x + r.width || y < r.y || y >= r.y + r.height)
                    continue;
                const uint32_t color = paint.knobTile ? kKnobTile[((y - r.y) % 2) * 2 + (x - r.x) % 2] : paint.argb;
                pixel = TestSupport::BlendOver(pixel, color, paint.weight);
            }
        }
    }
    return image;
}

const char* const kControls[] = {"main", "knob", "meter", "footer", "panel", "led"};
const WChar* const kWatched[] = {QSW("NID_LEFT_CLICK"), QSW("NID_RIGHT_CLICK"), QSW("NID_MOUSE_DOWN"),
                                 QSW("NID_MOUSE_UP"), QSW("NID_HAS_FOCUS_CONDITION_CHANGE"),
                                 QSW("NID_SCROLL_OFFSET_CHANGE")};

// One stage of the script: its events, what each control heard (ids without "NID_";
// controls not named heard nothing; "window" is the root window) and the golden to match
// afterwards, if any.
struct Stage {
    const char* name;
    std::vector<InputEvent> script;
    std::map<std::string, std::string> heard;
    const char* golden;
    std::vector<MapPaint> map;
};

class InputPixelTest : public SkinModelTesting::TestSkinWindowTest {
protected:
    void RegisterClassesFirst(LControlFactory& factory) override { RegisterConditionLookClasses(factory); }
    void ReleaseTestObjects() override
    {
        for (auto& [name, recorderRCPtr] : mRecorders)
            recorderRCPtr->StopListening();
        mRecorders.clear();
        mMainRCPtr = nullptr;
        // The renderer's bitmap cache holds colorized copies of the skin's parts.
        mContext = nullptr;
        mRenderer = nullptr;
    }

    RCPtr<LControl> Find(const std::string& name) const { return FindInMain(mMainRCPtr, name); }

    void Listen()
    {
        for (const char* name : kControls) {
            auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
            for (const WChar* id : kWatched)
                ASSERT_TRUE(recorderRCPtr->Listen(Find(name), {id}));
            mRecorders[name] = recorderRCPtr;
        }
        auto windowRecorderRCPtr = TestSupport::NotificationRecorder::Create();
        ASSERT_TRUE(windowRecorderRCPtr->Listen(mWindow->rootRCPtr, {QSW("NID_TEST_SAVE")}));
        mRecorders["window"] = windowRecorderRCPtr;
    }

    // What a recorder heard since the last call, ids without "NID_", mouse notifications
    // with their point.
    std::string TakeHeard(const std::string& name)
    {
        const std::string text = HeardText(*mRecorders.at(name));
        mRecorders.at(name)->Clear();
        return text;
    }

    // The frame as the window layer paints it after input: the dirty region taken, its
    // rectangles cleared, and painted over the last frame. What was not invalidated keeps
    // the last frame's pixels, so a change that forgets to invalidate shows.
    Image PaintFrame()
    {
        LRegion dirty;
        mWindow->rootRCPtr->TakeDirtyRegion(dirty);
        mRenderer->RenderStart(mContext);
        for (const RegionRect& rect : dirty)
            mRenderer->FillRect({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}, Color(0, 0, 0, 0),
                                false);
        mWindow->rootRCPtr->Paint(dirty);
        EXPECT_TRUE(mContext->GetStateStack().empty());
        mRenderer->RenderFinish(mContext);
        const auto& gdi = dynamic_cast<const LGDIRenderContextInfo&>(*mContext);
        return TestSupport::ImageFromBitmap(gdi.GetDrawingSurface()->GetBitmap());
    }

    RCPtr<LControl> mMainRCPtr;
    std::map<std::string, TestSupport::NotificationRecorderRCPtr> mRecorders;
    RCPtr<LRenderer> mRenderer = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
    ConstRCPtr<LRenderContextInfo> mContext;
};

TEST_F(InputPixelTest, AScriptReachesItsControlsAndTheWindowShowsEachState)
{
    OpenWindowAt(96, mRenderer).services.clientSize = {kWidth, kHeight};
    mMainRCPtr = CreateRoot(QSW("main"));
    ASSERT_TRUE(mMainRCPtr);
    ASSERT_EQ(mRenderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, nullptr, true, mContext), QS_S_OK);
    // The panel's context menu, from its string table.
    RCPtrArray<LMenuDescriptor> menus;
    Find("panel")->CreateMenuDescriptorsFromStrings(menus);
    ASSERT_EQ(menus.GetCount(), 1u);
    Find("panel")->SetContextMenuDescriptor(menus[0]);
    Listen();

    // The first frame: the skin as it was made, the meter focused.
    EXPECT_TRUE(TestSupport::MatchesMapGolden(PaintFrame(), Painted(Map(Knob(4, 36, 1.0), Panel(8, 100, 1.0))), "Input/start"));

    const Stage kStages[] = {
        {"a click on the knob",
         {Move(28, 60), Press(1, 28, 60), Release(1, 28, 60)},
         {{"knob", "MOUSE_DOWN point(24, 24), MOUSE_UP point(24, 24), LEFT_CLICK point(24, 24)"}},
         nullptr,
         {}},
        {"the knob dragged by (20, 10) and held",
         {Press(1, 28, 60).After(500), Move(38, 65).After(20), Move(48, 70).After(20)},
         {{"knob", "MOUSE_DOWN point(24, 24)"}},
         "Input/pressed",
         Map(Knob(24, 46, 1.0), Panel(8, 100, 1.0))},
        {"released where it lies: a drag with a mode is no click",
         {Release(1, 48, 70).After(20)},
         {{"knob", "MOUSE_UP point(24, 24)"}},
         nullptr,
         {}},
        {"Ctrl+Tab at the top keeps the meter, Tab gives the panel's LED the focus",
         {Character(9, kCtrl), Character(9)},
         {{"meter", "HAS_FOCUS_CONDITION_CHANGE, HAS_FOCUS_CONDITION_CHANGE, HAS_FOCUS_CONDITION_CHANGE"},
          {"led", "HAS_FOCUS_CONDITION_CHANGE"}},
         "Input/focused",
         Map(Knob(24, 46, 1.0), Panel(8, 100, 0.0))},
        {"the window's hot key, delivered on idle",
         {KeyDown(0x53, kCtrl), Idle(16)},
         {{"window", "TEST_SAVE"}},
         nullptr,
         {}},
        {"Ctrl+Tab leaves the panel for the footer; a wheel notch down scrolls the main control",
         {Character(9, kCtrl), Move(100, 20), Wheel(0, 100, 20)},
         {{"led", "HAS_FOCUS_CONDITION_CHANGE"},
          {"footer", "HAS_FOCUS_CONDITION_CHANGE"},
          {"main", "SCROLL_OFFSET_CHANGE"}},
         "Input/scrolled",
         Map(Knob(24, 36, 1.0), Panel(8, 90, 1.0))},
        {"a right click on the panel opens its context menu",
         {Move(12, 94), Press(4, 12, 94), Release(4, 12, 94)},
         // The press gives the panel's LED the focus; the popup takes it when it shows.
         {{"panel", "MOUSE_DOWN point(4, 4), MOUSE_UP point(4, 4), RIGHT_CLICK point(4, 4)"},
          {"footer", "HAS_FOCUS_CONDITION_CHANGE"},
          {"led", "HAS_FOCUS_CONDITION_CHANGE, HAS_FOCUS_CONDITION_CHANGE"}},
         nullptr,
         {}},
    };
    TestSupport::InputInjector injector(mWindow->services, mAppRCPtr->KeyState(), mAppRCPtr->Clocks());
    TestSupport::RootWindowSink sink(mWindow->rootRCPtr);
    for (const Stage& stage : kStages) {
        SCOPED_TRACE(stage.name);
        injector.Play(stage.script, sink);
        for (const auto& [name, recorderRCPtr] : mRecorders) {
            const auto expected = stage.heard.find(name);
            EXPECT_EQ(TakeHeard(name), expected == stage.heard.end() ? "" : expected->second) << name;
        }
        if (stage.golden != nullptr) {
            EXPECT_TRUE(TestSupport::MatchesMapGolden(PaintFrame(), Painted(stage.map), stage.golden));
        }
    }
    const RCPtr<LControl>& popupRCPtr = Find("panel")->GetChild(QSW("contextMenu"));
    ASSERT_TRUE(popupRCPtr);
    EXPECT_TRUE(popupRCPtr->IsVisible(true));
}

} // namespace InputPixelTests
} // namespace QS
