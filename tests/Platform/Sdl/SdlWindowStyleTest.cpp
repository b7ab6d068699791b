// Window styles under a window manager that follows the Motif hints (jwm, started once
// for the group on the binary's X server and stopped after it, so the other groups keep
// their bare server): the hints read back from each window, the actions the manager
// allows it, what the manager does when a pager or taskbar asks it to resize or
// maximise the window, and what the user's drag of its frame does.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Posix/Graphics/WindowObject.h"
#include "tests/Platform/Sdl/SdlTestFixture.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/SpawnedProgram.h"

// Xlib's macros last, so they cannot reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace SdlWindowStyleTests {

using Platform::WindowHandle;
using Platform::WindowRect;

std::string FindOnPath(std::string_view program)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string candidate = std::string(rest.substr(0, colon)) + "/" + std::string(program);
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return {};
}

std::vector<unsigned long> ReadWords(Display* display, Window window, const char* name, Atom wantedType)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> words;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, wantedType, &type,
                           &format, &count, &after, &data) == Success &&
        format == 32 && data != nullptr) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        words.assign(items, items + count);
    }
    if (data != nullptr)
        XFree(data);
    return words;
}

std::set<std::string> AtomNames(Display* display, const std::vector<unsigned long>& atoms)
{
    std::set<std::string> names;
    for (unsigned long atom : atoms) {
        if (char* name = XGetAtomName(display, atom)) {
            names.insert(name);
            XFree(name);
        }
    }
    return names;
}

// The manager on the test's display, with a configuration of nothing but its frames (no
// tray that would take a part of the work area). Stopping it takes away what it left on
// the root window, so the server is bare again for the tests that follow.
class WindowManager {
public:
    static WindowManager* Ensure(Display* display, std::string& why)
    {
        if (sRunning && sRunning->Alive())
            return sRunning.get();
        sRunning.reset();
        const std::string program = FindOnPath("jwm");
        if (program.empty()) {
            why = "no window manager to test window styles under (jwm, which tools/run installs)";
            return nullptr;
        }
        sRunning = std::make_unique<WindowManager>(display, program);
        if (!sRunning->WaitReady()) {
            sRunning.reset();
            why = "the window manager did not start on the test's display";
            return nullptr;
        }
        return sRunning.get();
    }
    static void StopRunning() { sRunning.reset(); }

    WindowManager(Display* display, const std::string& program) : mDisplay(display)
    {
        int count = 0;
        Atom* before = XListProperties(display, DefaultRootWindow(display), &count);
        mRootBefore.insert(before, before + count);
        if (before != nullptr)
            XFree(before);
        mConfig = testing::TempDir() + "window-styles-" + std::to_string(::getpid()) + ".jwmrc";
        std::ofstream(mConfig) << "<?xml version=\"1.0\"?>\n<JWM></JWM>\n";
        mProgram = std::make_unique<TestSupport::SpawnedProgram>(std::vector<std::string>{program, "-f", mConfig});
    }

    // Ends the manager the way a crash or a logout ends it: what it put on the root stays,
    // naming a check window that is gone, until the manager is started again.
    void EndProcess()
    {
        mProgram->Signal(SIGTERM);
        mProgram->WaitExit(5'000);
    }

    ~WindowManager()
    {
        mProgram.reset();
        // Whatever it put on the root window goes with it.
        int count = 0;
        Atom* now = XListProperties(mDisplay, DefaultRootWindow(mDisplay), &count);
        for (int i = 0; i < count; ++i) {
            if (mRootBefore.count(now[i]) == 0)
                XDeleteProperty(mDisplay, DefaultRootWindow(mDisplay), now[i]);
        }
        if (now != nullptr)
            XFree(now);
        XSync(mDisplay, False);
        ::unlink(mConfig.c_str());
    }

private:
    bool Alive() { return mProgram->Started() && mProgram->WaitExit(0) == -1; }

    // Its check window on the root names itself once it manages the screen.
    bool WaitReady()
    {
        for (int tries = 0; tries < 500 && Alive(); ++tries) {
            const std::vector<unsigned long> root =
                ReadWords(mDisplay, DefaultRootWindow(mDisplay), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
            if (root.size() == 1 && ReadWords(mDisplay, root[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == root)
                return true;
            ::usleep(10'000);
        }
        return false;
    }

    static inline std::unique_ptr<WindowManager> sRunning;
    Display* mDisplay;
    std::set<Atom> mRootBefore;
    std::string mConfig;
    std::unique_ptr<TestSupport::SpawnedProgram> mProgram;
};

class SdlWindowStyleTest : public SdlTest::SdlFixture {
protected:
    static void TearDownTestSuite()
    {
        WindowManager::StopRunning();
        if (sDisplay != nullptr)
            XCloseDisplay(sDisplay);
        sDisplay = nullptr;
    }

    void SetUp() override
    {
        SdlFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (sDisplay == nullptr)
            sDisplay = XOpenDisplay(std::getenv("DISPLAY"));
        ASSERT_NE(sDisplay, nullptr);
        std::string why;
        mManager = WindowManager::Ensure(sDisplay, why);
        if (mManager == nullptr)
            QS_SKIP_OR_FAIL_IN_CI(why);
    }

    static Display* X() { return sDisplay; }
    static Window XWindowOf(WindowHandle window) { return *window->native->X11WindowIdRef(); }

    // Shows the window and waits until the manager has framed it and said what it may do.
    std::set<std::string> ShowManaged(WindowHandle window)
    {
        System().ShowWindow(window, Platform::kShowNormal);
        std::set<std::string> allowed;
        PumpUntil([&] {
            allowed = AtomNames(X(), ReadWords(X(), XWindowOf(window), "_NET_WM_ALLOWED_ACTIONS", XA_ATOM));
            return !allowed.empty() && !ReadWords(X(), XWindowOf(window), "_NET_FRAME_EXTENTS", XA_CARDINAL).empty();
        });
        return allowed;
    }

    // A state change asked of the manager, as a taskbar asks it (1 adds the states, 0
    // takes them away).
    void AskState(WindowHandle window, long action, const char* first, const char* second = nullptr)
    {
        constexpr long kFromPager = 2;
        AskManager(window, "_NET_WM_STATE",
                   {action, static_cast<long>(XInternAtom(X(), first, False)),
                    second != nullptr ? static_cast<long>(XInternAtom(X(), second, False)) : 0L, kFromPager});
    }

    std::set<std::string> States(WindowHandle window)
    {
        return AtomNames(X(), ReadWords(X(), XWindowOf(window), "_NET_WM_STATE", XA_ATOM));
    }

    // A new client size asked of the manager, as a pager asks it.
    void AskSize(WindowHandle window, int width, int height)
    {
        constexpr long kWidthAndHeight = (1 << 10) | (1 << 11);
        constexpr long kFromPager = 2 << 12;
        AskManager(window, "_NET_MOVERESIZE_WINDOW", {kWidthAndHeight | kFromPager, 0, 0, width, height});
    }

    void AskManager(WindowHandle window, const char* request, std::initializer_list<long> data)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = XWindowOf(window);
        event.xclient.message_type = XInternAtom(X(), request, False);
        event.xclient.format = 32;
        int at = 0;
        for (long word : data)
            event.xclient.data.l[at++] = word;
        XSendEvent(X(), DefaultRootWindow(X()), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(X());
    }

    // Waits until the manager has handled everything asked of it before: a state change
    // it always makes, asked after the rest, has happened once the rest has.
    void WaitManagerCaughtUp(WindowHandle window)
    {
        const bool above = States(window).count("_NET_WM_STATE_ABOVE") == 1;
        AskState(window, above ? 0 : 1, "_NET_WM_STATE_ABOVE");
        EXPECT_TRUE(PumpUntil([&] { return (States(window).count("_NET_WM_STATE_ABOVE") == 1) != above; }))
            << "the manager did not answer";
    }

    WindowManager* mManager = nullptr;

private:
    static inline Display* sDisplay = nullptr;
};

// The five words of the Motif hints: flags (1 functions, 2 decorations), functions (2
// resize, 4 move, 8 minimise, 16 maximise, 32 close), decorations (2 border, 4 sizing
// border, 8 title, 16 menu, 32 minimise box, 64 maximise box), input mode, status.
struct StyleCase {
    std::string_view name;
    uint32_t style;
    std::array<unsigned long, 5> hints;
    bool resize, minimize, maximize, close;
};
const StyleCase kStyles[] = {
    {"fixed main window: caption, system menu, minimise box", 0x00CA0000, {3, 4 | 8 | 32, 2 | 8 | 16 | 32, 0, 0},
     false, true, false, true},
    {"overlapped main window: every box and the sizing border", 0x00CF0000,
     {3, 2 | 4 | 8 | 16 | 32, 2 | 4 | 8 | 16 | 32 | 64, 0, 0}, true, true, true, true},
    {"sizing border without a maximise box", 0x00CE0000, {3, 2 | 4 | 8 | 32, 2 | 4 | 8 | 16 | 32, 0, 0}, true, true,
     false, true},
    {"maximise box on its own, sizable", 0x80CD0000, {3, 2 | 4 | 16 | 32, 2 | 4 | 8 | 16 | 64, 0, 0}, true, false,
     true, true},
    {"minimise box on its own, fixed size", 0x80CA0000, {3, 4 | 8 | 32, 2 | 8 | 16 | 32, 0, 0}, false, true, false,
     true},
    {"maximise box without a sizing border", 0x80C90000, {3, 4 | 16 | 32, 2 | 8 | 16 | 64, 0, 0}, false, false, true,
     true},
    {"both boxes without a sizing border", 0x00CB0000, {3, 4 | 8 | 16 | 32, 2 | 8 | 16 | 32 | 64, 0, 0}, false,
     true, true, true},
    {"dialog with a system menu: the close box alone", 0x80C80000, {3, 4 | 32, 2 | 8 | 16, 0, 0}, false, false,
     false, true},
    {"dialog without a system menu: a caption and nothing else", 0x80C00000, {3, 4, 2 | 8, 0, 0}, false, false,
     false, false},
};

TEST_F(SdlWindowStyleTest, EachStyleGivesItsHintsAndTheManagerAllowsWhatItSays)
{
    for (const StyleCase& c : kStyles) {
        SCOPED_TRACE(c.name);
        const WindowHandle window = MakeWindow({60, 60, 240, 140}, c.style);
        ASSERT_NE(window, nullptr);
        const std::set<std::string> allowed = ShowManaged(window);
        ASSERT_FALSE(allowed.empty()) << "the manager did not take the window";
        const std::vector<unsigned long> hints = ReadWords(X(), XWindowOf(window), "_MOTIF_WM_HINTS", AnyPropertyType);
        EXPECT_EQ(hints, std::vector<unsigned long>(c.hints.begin(), c.hints.end()));
        EXPECT_EQ(allowed.count("_NET_WM_ACTION_MOVE"), 1u);
        EXPECT_EQ(allowed.count("_NET_WM_ACTION_RESIZE"), c.resize ? 1u : 0u);
        EXPECT_EQ(allowed.count("_NET_WM_ACTION_MINIMIZE"), c.minimize ? 1u : 0u);
        EXPECT_EQ(allowed.count("_NET_WM_ACTION_MAXIMIZE_HORZ"), c.maximize ? 1u : 0u);
        EXPECT_EQ(allowed.count("_NET_WM_ACTION_MAXIMIZE_VERT"), c.maximize ? 1u : 0u);
        EXPECT_EQ(allowed.count("_NET_WM_ACTION_CLOSE"), c.close ? 1u : 0u);
        System().DestroyTopLevelWindow(window);
    }
}

// What the manager does for a window when a pager or taskbar asks it to resize or
// maximise the window.
struct RequestCase {
    std::string_view name;
    uint32_t style;
    bool resizes, maximizes;
};
const RequestCase kRequests[] = {
    {"overlapped main window", 0x00CF0000, true, true},
    {"sizing border without a maximise box", 0x00CE0000, true, false},
    {"maximise box on its own, sizable", 0x80CD0000, true, true},
    {"fixed main window", 0x00CA0000, false, false},
    // A pager's request is another program's, which the Windows system follows too for a
    // window without a sizing border (only the user's sizing is taken away, below).
    {"maximise box without a sizing border", 0x80C90000, true, true},
};

TEST_F(SdlWindowStyleTest, ManagerResizesAndMaximisesOnlyWhatTheStyleAllows)
{
    for (const RequestCase& c : kRequests) {
        SCOPED_TRACE(c.name);
        const WindowHandle window = MakeWindow({60, 60, 240, 140}, c.style);
        ASSERT_NE(window, nullptr);
        ASSERT_FALSE(ShowManaged(window).empty()) << "the manager did not take the window";
        const WindowRect before = System().GetClientRect(window);
        const std::vector<unsigned long> hints = ReadWords(X(), XWindowOf(window), "_MOTIF_WM_HINTS", AnyPropertyType);

        AskSize(window, before.width + 50, before.height + 40);
        WaitManagerCaughtUp(window);
        if (c.resizes)
            PumpUntil([&] { return System().GetClientRect(window).width != before.width; });
        const WindowRect asked = System().GetClientRect(window);
        if (c.resizes) {
            EXPECT_EQ(asked, (WindowRect{0, 0, before.width + 50, before.height + 40}));
        } else {
            // The server's word, which the window system may not have heard yet.
            XWindowAttributes attributes{};
            ASSERT_NE(XGetWindowAttributes(X(), XWindowOf(window), &attributes), 0);
            EXPECT_EQ(attributes.width, before.width);
            EXPECT_EQ(attributes.height, before.height);
            EXPECT_EQ(asked, before);
        }

        AskState(window, 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        WaitManagerCaughtUp(window);
        if (c.maximizes)
            PumpUntil([&] { return System().IsMaximized(window); });
        EXPECT_EQ(States(window).count("_NET_WM_STATE_MAXIMIZED_VERT"), c.maximizes ? 1u : 0u);
        EXPECT_EQ(System().IsMaximized(window), c.maximizes);
        if (!c.maximizes) {
            EXPECT_EQ(System().GetClientRect(window), asked);
        }
        // Nothing on the way (SDL's own handling of size and state) has put other hints
        // in place of the style's.
        EXPECT_EQ(ReadWords(X(), XWindowOf(window), "_MOTIF_WM_HINTS", AnyPropertyType), hints);

        System().DestroyTopLevelWindow(window);
    }
}

// The user's drag of the frame's bottom-right corner, played through the server.
struct EdgeDragCase {
    std::string_view name;
    uint32_t style;
    bool resizes;
};
const EdgeDragCase kEdgeDrags[] = {
    {"overlapped main window", 0x00CF0000, true},
    {"maximise box without a sizing border", 0x80C90000, false},
    {"fixed main window", 0x00CA0000, false},
};

TEST_F(SdlWindowStyleTest, OnlyAWindowWithASizingBorderIsResizedByDraggingItsFrame)
{
    for (const EdgeDragCase& c : kEdgeDrags) {
        SCOPED_TRACE(c.name);
        const WindowHandle window = MakeWindow({60, 60, 240, 140}, c.style);
        ASSERT_NE(window, nullptr);
        ASSERT_FALSE(ShowManaged(window).empty()) << "the manager did not take the window";
        const WindowRect before = System().GetClientRect(window);
        // Left, right, top, bottom.
        const std::vector<unsigned long> frame =
            ReadWords(X(), XWindowOf(window), "_NET_FRAME_EXTENTS", XA_CARDINAL);
        ASSERT_EQ(frame.size(), 4u);
        int32_t x = before.width;
        int32_t y = before.height;
        System().ClientToScreen(window, x, y);
        x += static_cast<int32_t>(frame[1]) / 2;
        y += static_cast<int32_t>(frame[3]) / 2;
        XTestFakeMotionEvent(X(), DefaultScreen(X()), x, y, 0);
        XTestFakeButtonEvent(X(), 1, True, 0);
        XSync(X(), False);
        // The manager reads where the drag starts when it takes the press.
        WaitManagerCaughtUp(window);
        XTestFakeMotionEvent(X(), DefaultScreen(X()), x + 50, y + 40, 0);
        XTestFakeButtonEvent(X(), 1, False, 0);
        XSync(X(), False);
        WaitManagerCaughtUp(window);
        if (c.resizes)
            PumpUntil([&] { return System().GetClientRect(window).width != before.width; });
        XWindowAttributes attributes{};
        ASSERT_NE(XGetWindowAttributes(X(), XWindowOf(window), &attributes), 0);
        if (c.resizes) {
            EXPECT_EQ(attributes.width, before.width + 50);
            EXPECT_EQ(attributes.height, before.height + 40);
        } else {
            EXPECT_EQ(attributes.width, before.width);
            EXPECT_EQ(attributes.height, before.height);
            EXPECT_EQ(System().GetClientRect(window), before);
        }
        System().DestroyTopLevelWindow(window);
    }
}

// The window layer keeps a window of a fixed layout at its size while the user sizes it,
// as it is told through the sizing message; a window without a sizing border is not
// sized by the user, and its maximising is not taken back.
TEST_F(SdlWindowStyleTest, AMaximiseBoxWithoutASizingBorderMaximisesAWindowOfAFixedSize)
{
    const WindowRect fixed{60, 60, 240, 140};
    const WindowHandle window = MakeWindow(fixed, 0x80C90000);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(ShowManaged(window).empty()) << "the manager did not take the window";
    const WindowRect before = System().GetClientRect(window);
    handler.onMessage = [&](const Platform::WindowMessage& message) -> int64_t {
        if (message.message == Platform::kMessageSizing) {
            Platform::EdgeRect* proposed = Platform::EdgeRectParam(message.lParam);
            proposed->right = proposed->left + fixed.width;
            proposed->bottom = proposed->top + fixed.height;
        }
        return 0;
    };

    AskState(window, 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    WaitManagerCaughtUp(window);
    EXPECT_TRUE(PumpUntil([&] {
        return System().IsMaximized(window) && System().GetClientRect(window).width > before.width;
    }));
    const WindowRect maximised = System().GetClientRect(window);
    EXPECT_GT(maximised.height, before.height);
    EXPECT_EQ(States(window).count("_NET_WM_STATE_MAXIMIZED_VERT"), 1u);

    AskState(window, 0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    WaitManagerCaughtUp(window);
    EXPECT_TRUE(PumpUntil([&] { return !System().IsMaximized(window) && System().GetClientRect(window) == before; }));
    EXPECT_TRUE(handler.Of(Platform::kMessageSizing).empty());
    const std::vector<Platform::WindowMessage> sizes = handler.Of(Platform::kMessageSize);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(Platform::PointParamX(sizes.back().lParam), before.width);
}

TEST_F(SdlWindowStyleTest, ManagerThatHasEndedLeavesMinimisingToTheWindowSystem)
{
    mManager->EndProcess();
    ASSERT_EQ(ReadWords(X(), DefaultRootWindow(X()), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).size(), 1u);
    const WindowHandle window = MakeWindow({60, 60, 240, 140});
    ASSERT_NE(window, nullptr);
    System().ShowWindow(window, Platform::kShowNormal);
    System().ShowWindow(window, Platform::kShowMinimize);
    // Nobody keeps an icon: the window leaves the screen rather than waiting for a
    // manager to answer.
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(X(), XWindowOf(window), &attributes), 0);
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    EXPECT_TRUE(System().IsMinimized(window));
}

} // namespace SdlWindowStyleTests
