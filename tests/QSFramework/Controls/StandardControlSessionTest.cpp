// A scripted session over the standard-control test skin's "session" under the kit's
// window, at 96 and at 144 DPI (the same script, its points scaled): hovers, clicks on
// a push, a toggle and two radio buttons, a held auto-repeat button taken off and back
// onto it, a thumb drag, paging in a channel, the wheel (plain, Shift, Alt) bubbling up
// from the content, and Tab across the nested panels. After each stage what every
// control heard is checked against the table (written from the controls' rules; where
// a value depends on the pixel geometry the 144-DPI row says so), and after the session
// the window painted offscreen is compared with its golden at each DPI.
//
// Where things lie at 96 DPI (window coordinates; the session fills the window):
// buttons 48 x 24 at y 8: "push" x 8, "toggle" 64, "repeat" 120, "radioA" 176,
// "radioB" 232; the view at (8, 40) 200 x 150 with its client area 184 x 134, the
// vertical bar at x 192 (channel y 56..158) and the horizontal one at y 174 (channel
// x 24..176); "outer" at (224, 40) holding "o1" at (232, 48), "inner" at (232, 80)
// with "i1" (240, 88), "i2" (296, 88) and the label "caption", and "o2" at (232, 200).
// The view's extent follows its 400 x 300 content (600 x 450 at 144 DPI), so the
// ranges are 216 x 166 (324 x 249) and the pages 184 / 216 and 134 / 166 of a range,
// a tenth of that a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/Scrollbar.h"
#include "tests/QSFramework/Controls/StandardControlPictures.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace StandardControlSessionTests {

using namespace TestSupport::Input;
using StandardControlPictures::AddScrolledView;
using StandardControlPictures::Map;
using StandardControlPictures::MatchesMap;
using StandardControlPictures::ViewState;
using TestSupport::InputEvent;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;

using TestSupport::Utf8;

// What is recorded, and how a heard notification is written: a value change with the
// new value ("VALUE 0.500000"), the rest by a short name.
const std::map<std::string, std::string> kShortNames = {
    {"NID_LEFT_CLICK", "CLICK"},
    {"NID_VALUE_CHANGE", "VALUE"},
    {"NID_BUTTON_AUTOREPEAT", "REPEAT"},
    {"NID_HOVER_CONDITION_CHANGE", "HOVER"},
    {"NID_HAS_FOCUS_CONDITION_CHANGE", "FOCUS"},
    {"NID_SCROLL_OFFSET_CHANGE", "SCROLL"},
    {"NID_CLIENT_EXTENT_CHANGE", "EXTENT"},
};

const char* const kButtons[] = {"push",         "toggle",       "repeat",   "radioA",         "radioB",
                                "view/content/c1", "view/content/c2", "outer/o1", "outer/inner/i1", "outer/inner/i2",
                                "outer/o2"};

// What the recorder heard, in order; sorted when `asSet`.
std::string Heard(const NotificationRecorder& recorder, bool asSet)
{
    std::vector<std::string> heard;
    for (const NotificationRecorder::Entry& entry : recorder.Entries()) {
        std::string text = kShortNames.at(entry.id);
        const std::string valuePrefix = "ValueParam = ";
        if (entry.payload.rfind(valuePrefix, 0) == 0)
            text += " " + entry.payload.substr(valuePrefix.size());
        heard.push_back(text);
    }
    if (asSet)
        std::sort(heard.begin(), heard.end());
    std::string text;
    for (const std::string& entry : heard)
        text += (text.empty() ? "" : ", ") + entry;
    return text;
}

// One stage of the session: its events at 96 DPI, what each control heard (controls not
// named heard nothing), where 144 DPI differs what it heard there, and the view's offset
// afterwards at each DPI.
struct Stage {
    const char* name;
    std::vector<InputEvent> script;
    std::map<std::string, std::string> heard;
    std::map<std::string, std::string> heardAt144;
    IntPoint offset96;
    IntPoint offset144;
};

// Idle passes of 70 ms with the pointer held still at (x, y). The window runs its idle
// notification once after each message, as the OS loop does, so every pass follows a
// move to where the pointer already is.
std::vector<InputEvent> HeldAt(int32_t x, int32_t y, int count)
{
    std::vector<InputEvent> script;
    for (int i = 0; i < count; ++i) {
        script.push_back(Move(x, y));
        script.push_back(Idle(70));
    }
    return script;
}

std::vector<InputEvent> Joined(std::initializer_list<std::vector<InputEvent>> parts)
{
    std::vector<InputEvent> script;
    for (const std::vector<InputEvent>& part : parts)
        script.insert(script.end(), part.begin(), part.end());
    return script;
}

std::vector<Stage> SessionStages()
{
    // Idle passes 70 ms apart keep every deadline (0.3 s and 0.1 s of the repeat, 0.4 s
    // of paging) off a pass, so no rounding of the clock decides a row.
    return {
        {"hovers",
         {Move(32, 20), Move(88, 20), Move(100, 300)},
         {{"push", "HOVER, HOVER"}, {"toggle", "HOVER, HOVER"}},
         {},
         {0, 0},
         {0, 0}},
        // A press takes the focus; the toggle goes on; a radio button going on turns its
        // radio sibling off before its own change goes out, then its click.
        {"clicks",
         {Move(32, 20), Press(1, 32, 20), Release(1, 32, 20), Move(88, 20), Press(1, 88, 20), Release(1, 88, 20),
          Move(200, 20), Press(1, 200, 20), Release(1, 200, 20), Move(256, 20), Press(1, 256, 20),
          Release(1, 256, 20)},
         // "push" holds the focus from the start (see below), so its click only keeps it.
         {{"push", "HOVER, CLICK, HOVER, FOCUS"},
          {"toggle", "HOVER, FOCUS, VALUE 1.000000, CLICK, HOVER, FOCUS"},
          {"radioA", "HOVER, FOCUS, VALUE 1.000000, CLICK, HOVER, FOCUS, VALUE 0.000000"},
          {"radioB", "HOVER, FOCUS, VALUE 1.000000, CLICK"}},
         {},
         {0, 0},
         {0, 0}},
        // Held: a repeat at the press, at 0.35 s (the first idle pass past 0.3 s) and at
        // 0.49 s; off the button from 0.49 s to 0.70 s the clock stands, so back on it
        // the next comes 0.1 s later, at 0.84 s, not at once; none after the release,
        // which is a click.
        {"held auto-repeat",
         Joined({{Move(144, 20), Press(1, 144, 20)}, HeldAt(144, 20, 7), HeldAt(144, 36, 3), HeldAt(144, 20, 2),
                 {Release(1, 144, 20)}, HeldAt(144, 20, 4)}),
         {{"radioB", "HOVER, FOCUS"}, {"repeat", "HOVER, FOCUS, REPEAT, REPEAT, REPEAT, HOVER, HOVER, REPEAT, CLICK"}},
         {},
         {0, 0},
         {0, 0}},
        // The press on the thumb, which the bar keeps from the focus, hands the focus up
        // to the view, which takes it (nothing inside it is focusable).
        // The vertical thumb (46 long in a channel of 102; 68 in 153 at 144 DPI) grabbed
        // 4 (6) pixels below its top and dragged 2 (3), then 28 (42) pixels down: each
        // move sets the bar's value once and scrolls the view once. The view's own
        // setting of the thumb to the new offset is held back during the drag and
        // applied at the release, where it differs (123 / 249 against 42 / 85 at 144 DPI).
        {"thumb drag",
         {Move(200, 60), Press(1, 200, 60), Move(200, 62), Move(200, 88), Release(1, 200, 88)},
         {{"repeat", "HOVER, FOCUS"}, {"view/vBar", "VALUE 0.035714, VALUE 0.500000"}, {"view", "FOCUS, SCROLL, SCROLL"}},
         {{"view/vBar", "VALUE 0.035294, VALUE 0.493976, VALUE 0.494118"}},
         {0, 83},
         {0, 123}},
        // Held in the horizontal channel after the thumb: a page at once (184 / 216), one
        // more at 0.42 s (clamped at 1); then the thumb lies under the pointer and the
        // paging stops. The thumb following the offset sets the value to 184 / 216, which
        // the bar reports too.
        {"channel paging",
         Joined({{Move(170, 182), Press(1, 170, 182)}, HeldAt(170, 182, 9), {Release(1, 170, 182)}}),
         {{"view/hBar", "VALUE 0.851852, VALUE 0.851852, VALUE 1.000000"}, {"view", "SCROLL, SCROLL"}},
         {},
         {216, 83},
         {324, 123}},
        // Over the content, which has no bars of its own, the wheel goes up to the view:
        // a notch up moves the vertical bar a step (66.9 / 83 of a tenth), Shift a page
        // down to the end, Alt the horizontal bar a step back. Each bar then follows the
        // rounded offset.
        {"wheel",
         {Move(100, 100), Wheel(1, 100, 100), Wheel(0, 100, 100, kShift), Wheel(1, 100, 100, kAlt)},
         {{"view/vBar", "VALUE 0.419277, VALUE 0.421687, VALUE 1.000000"},
          {"view/hBar", "VALUE 0.914815, VALUE 0.916667"},
          {"view", "SCROLL, SCROLL, SCROLL"}},
         {{"view/vBar", "VALUE 0.413253, VALUE 0.413655, VALUE 1.000000"}, {"view/hBar", "VALUE 0.913580, VALUE 0.914815"}},
         {198, 166},
         {296, 249}},
        // A click on "o1", then Tab: into "inner" ("i1", "i2"; the label takes no focus),
        // out of it to "o2", out of "outer", which does not wrap, to the session, the
        // window's top control, which does: "push". Shift+Tab goes back to "o2".
        {"tab across nested panels",
         {Move(256, 60), Press(1, 256, 60), Release(1, 256, 60), Character(9), Character(9), Character(9), Character(9),
          Character(9, kShift), Move(100, 300)},
         {{"view", "FOCUS"},
          {"outer/inner/i1", "FOCUS, FOCUS"},
          {"outer/inner/i2", "FOCUS, FOCUS"},
          {"outer/o2", "FOCUS, FOCUS, FOCUS"},
          {"push", "FOCUS, FOCUS"},
          {"outer/o1", "HOVER, FOCUS, CLICK, FOCUS, HOVER"}},
         {},
         {198, 166},
         {296, 249}},
    };
}

// The session's window after the script: "toggle" and "radioB" on, "o2" focused, the
// view at the last offset with its thumbs where that puts them.
Map SessionMap(double s, const ViewState& view)
{
    auto px = [s](int32_t length) { return static_cast<int32_t>(length * s); };
    auto rect = [&px](int32_t x, int32_t y, int32_t width, int32_t height) {
        return IntRect{px(x), px(y), px(width), px(height)};
    };
    Map map(px(480), px(320), s);
    map.Look(rect(0, 0, 480, 320), 6);
    map.Button(rect(8, 8, 48, 24), 1, 0);
    map.Button(rect(64, 8, 48, 24), 1, 7);
    map.Button(rect(120, 8, 48, 24), 1, 0);
    map.Button(rect(176, 8, 48, 24), 1, 0);
    map.Button(rect(232, 8, 48, 24), 1, 7);
    map.Button(rect(296, 8, 176, 24), 3, 0);
    AddScrolledView(map, {px(8), px(40)}, view);
    map.Look(rect(224, 40, 248, 200), 4);
    map.Button(rect(232, 48, 48, 24), 2, 0);
    map.Look(rect(232, 80, 232, 112), 5);
    map.Button(rect(240, 88, 48, 24), 2, 0);
    map.Button(rect(296, 88, 48, 24), 2, 0);
    map.Button(rect(240, 120, 120, 24), 3, 0);
    map.Button(rect(232, 200, 48, 24), 2, 3);
    return map;
}

struct SessionRun {
    uint32_t dpi;
    double scale;
    const char* golden;
    // The view at the end: offset, then the thumbs. Horizontal: 70 long, 82 x 198 / 216
    // = 75.2 along (105 at 123 x 296 / 324 = 112.4); vertical: 46 long at the end of
    // its travel, 56 (68 at 85).
    ViewState view;
};

class StandardControlSession : public ::testing::TestWithParam<SessionRun> {};

TEST_P(StandardControlSession, ProducesItsNotificationsAndEndsInItsPicture)
{
    const SessionRun& run = GetParam();
    const bool at144 = run.dpi == 144;
    auto px = [&run](int32_t length) { return static_cast<int32_t>(length * run.scale); };
    StandardControlScene::Options options;
    options.frameBuffer = true;
    options.dpi = run.dpi;
    options.clientSize = {px(480), px(320)};
    StandardControlScene scene(options);
    // The session is the window's top control, as a program's window is made from one
    // descriptor: Tab wraps there.
    ASSERT_EQ(scene.Window().rootRCPtr->CreateRootControl(WString(QSW("session"))), QS_S_OK);
    scene.Settle();
    const RCPtr<LControl> sessionRCPtr = scene.Root();
    ASSERT_TRUE(sessionRCPtr);
    // The window's top control hands the focus to its first tab stop.
    EXPECT_EQ(scene.Window().rootRCPtr->GetFocusControl(), scene.FindControl(sessionRCPtr, "push"));
    // The owner makes "repeat" repeat while held, as the scroll bar does its step buttons.
    const RCPtr<LButton> repeatRCPtr = scene.Find<LButton>(sessionRCPtr, "repeat");
    ASSERT_TRUE(repeatRCPtr);
    repeatRCPtr->mAutoRepeat = true;
    const RCPtr<LScrollView> viewRCPtr = scene.Find<LScrollView>(sessionRCPtr, "view");
    ASSERT_TRUE(viewRCPtr);
    EXPECT_EQ(viewRCPtr->GetClientExtent().x, px(400));
    EXPECT_EQ(viewRCPtr->GetClientExtent().y, px(300));

    std::map<std::string, TestSupport::NotificationRecorderRCPtr> recorders;
    auto listen = [&](const std::string& path, std::initializer_list<const WChar*> ids) {
        const RCPtr<LControl> controlRCPtr = scene.FindControl(sessionRCPtr, path);
        ASSERT_TRUE(controlRCPtr) << path;
        auto recorderRCPtr = NotificationRecorder::Create();
        ASSERT_TRUE(recorderRCPtr->Listen(controlRCPtr, ids)) << path;
        recorders[path] = recorderRCPtr;
    };
    for (const char* path : kButtons)
        listen(path, {QSW("NID_LEFT_CLICK"), QSW("NID_VALUE_CHANGE"), QSW("NID_BUTTON_AUTOREPEAT"),
                      QSW("NID_HOVER_CONDITION_CHANGE"), QSW("NID_HAS_FOCUS_CONDITION_CHANGE")});
    listen("view", {QSW("NID_SCROLL_OFFSET_CHANGE"), QSW("NID_CLIENT_EXTENT_CHANGE"), QSW("NID_HAS_FOCUS_CONDITION_CHANGE")});
    listen("view/vBar", {QSW("NID_VALUE_CHANGE")});
    listen("view/hBar", {QSW("NID_VALUE_CHANGE")});

    for (const Stage& stage : SessionStages()) {
        SCOPED_TRACE(stage.name);
        std::vector<InputEvent> script;
        for (InputEvent event : stage.script) {
            event.point = {px(event.point.x), px(event.point.y)};
            script.push_back(event);
        }
        scene.Play(script);
        for (const auto& [path, recorderRCPtr] : recorders) {
            std::string expected;
            if (const auto found = stage.heard.find(path); found != stage.heard.end())
                expected = found->second;
            if (const auto found = stage.heardAt144.find(path); at144 && found != stage.heardAt144.end())
                expected = found->second;
            // A bar reports its change to the view and, from inside that, the view's setting
            // of the thumb to the rounded offset; which of the two a later listener hears
            // first follows the order of the registrations, which the view renews as it
            // goes. So a bar's values are compared as a set, written in value order.
            EXPECT_EQ(Heard(*recorderRCPtr, path.find("Bar") != std::string::npos), expected) << path;
            recorderRCPtr->Clear();
        }
        const IntPoint offset = at144 ? stage.offset144 : stage.offset96;
        EXPECT_EQ(viewRCPtr->GetScrollOffset().x, offset.x);
        EXPECT_EQ(viewRCPtr->GetScrollOffset().y, offset.y);
    }
    const RCPtr<LControl>& focusRCPtr = scene.Window().rootRCPtr->GetFocusControl();
    EXPECT_EQ(focusRCPtr ? Utf8(focusRCPtr->GetName()) : "none", "o2");

    EXPECT_TRUE(MatchesMap(scene.PaintWindow(), SessionMap(run.scale, run.view), run.golden, false));
    for (auto& [path, recorderRCPtr] : recorders)
        recorderRCPtr->StopListening();
}

INSTANTIATE_TEST_SUITE_P(Dpis, StandardControlSession,
                         ::testing::Values(SessionRun{96, 1.0, "Controls/session-96", {{198, 166}, 70, 75, 46, 56}},
                                           SessionRun{144, 1.5, "Controls/session-144", {{296, 249}, 105, 112, 68, 85}}),
                         [](const ::testing::TestParamInfo<SessionRun>& info) {
                             return "At" + std::to_string(info.param.dpi);
                         });

} // namespace StandardControlSessionTests
} // namespace QS
