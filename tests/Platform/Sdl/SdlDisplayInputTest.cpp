// The whole path on a bare X server: XTest's input and the window manager's close
// request reaching a window as its messages at the right client points, and the OpenGL
// facility drawing on an SDL window.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/OpenGL.h"
#include "Platform/OpenGLContext.h"
#include "Platform/Posix/Graphics/WindowObject.h"
#include "Platform/Windowing.h"
#include "tests/Platform/Sdl/SdlTestFixture.h"

// Xlib's macros last, so they cannot reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace SdlDisplayInputTests {

using Platform::WindowHandle;
using Platform::WindowMessage;

constexpr Platform::WindowRect kRect = {50, 40, 200, 150};

// Another client of the test's server: the hand that types and clicks.
class SdlDisplayTest : public SdlTest::SdlFixture {
protected:
    void SetUp() override
    {
        SdlFixture::SetUp();
        mHand = XOpenDisplay(std::getenv("DISPLAY"));
        ASSERT_NE(mHand, nullptr);
        mWindow = MakeWindow(kRect);
        ASSERT_NE(mWindow, nullptr);
        System().ShowWindow(mWindow, Platform::kShowNormal);
        // The server's first answers (exposure, focus) come before the input.
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        handler.messages.clear();
    }

    void TearDown() override
    {
        if (mHand != nullptr)
            XCloseDisplay(mHand);
        SdlFixture::TearDown();
    }

    void MovePointer(int32_t screenX, int32_t screenY)
    {
        XTestFakeMotionEvent(mHand, DefaultScreen(mHand), screenX, screenY, 0);
        XFlush(mHand);
    }

    void Click(unsigned button)
    {
        XTestFakeButtonEvent(mHand, button, True, 0);
        XTestFakeButtonEvent(mHand, button, False, 0);
        XFlush(mHand);
    }

    void Type(KeySym key, bool down)
    {
        XTestFakeKeyEvent(mHand, XKeysymToKeycode(mHand, key), down ? True : False, 0);
        XFlush(mHand);
    }

    bool WaitFor(uint32_t message, size_t count = 1)
    {
        return PumpUntil([&] { return handler.Of(message).size() >= count; });
    }

    unsigned long XWindowOf(WindowHandle window) const { return *window->native->X11WindowIdRef(); }

    Display* mHand = nullptr;
    WindowHandle mWindow = nullptr;
};

TEST_F(SdlDisplayTest, PointerAndButtonsArriveAtClientPoints)
{
    MovePointer(kRect.x + 20, kRect.y + 30);
    ASSERT_TRUE(WaitFor(Platform::kMessageMouseMove));
    const WindowMessage move = handler.Of(Platform::kMessageMouseMove).back();
    EXPECT_EQ(Platform::PointParamX(move.lParam), 20);
    EXPECT_EQ(Platform::PointParamY(move.lParam), 30);
    Click(1);
    ASSERT_TRUE(WaitFor(Platform::kMessageLeftButtonUp));
    const auto downs = handler.Of(Platform::kMessageLeftButtonDown);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].wParam, Platform::kMouseFlagLeft);
    EXPECT_EQ(Platform::PointParamX(downs[0].lParam), 20);
    EXPECT_EQ(Platform::PointParamY(downs[0].lParam), 30);
    EXPECT_EQ(handler.Of(Platform::kMessageLeftButtonUp).front().wParam, 0u);
    // A second click at once is a double click.
    Click(1);
    ASSERT_TRUE(WaitFor(Platform::kMessageLeftButtonDoubleClick));
}

TEST_F(SdlDisplayTest, WheelStepsArriveAtTheScreenPoint)
{
    MovePointer(kRect.x + 5, kRect.y + 6);
    Click(4); // away from the user
    Click(5);
    ASSERT_TRUE(WaitFor(Platform::kMessageMouseWheel, 2));
    const auto wheels = handler.Of(Platform::kMessageMouseWheel);
    EXPECT_EQ(static_cast<int16_t>(wheels[0].wParam >> 16), 120);
    EXPECT_EQ(static_cast<int16_t>(wheels[1].wParam >> 16), -120);
    EXPECT_EQ(Platform::PointParamX(wheels[0].lParam), kRect.x + 5);
    EXPECT_EQ(Platform::PointParamY(wheels[0].lParam), kRect.y + 6);
}

TEST_F(SdlDisplayTest, KeysAndTextArrive)
{
    MovePointer(kRect.x + 5, kRect.y + 6);
    Type(XK_a, true);
    Type(XK_a, false);
    Type(XK_Return, true);
    Type(XK_Return, false);
    ASSERT_TRUE(WaitFor(Platform::kMessageKeyUp, 2));
    ASSERT_TRUE(WaitFor(Platform::kMessageChar, 2));
    const auto downs = handler.Of(Platform::kMessageKeyDown);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].wParam, 0x41u);
    EXPECT_EQ(downs[1].wParam, 0x0Du);
    const auto characters = handler.Of(Platform::kMessageChar);
    EXPECT_EQ(characters[0].wParam, static_cast<uint64_t>(u'a'));
    EXPECT_EQ(characters[1].wParam, static_cast<uint64_t>(u'\r'));
    // Shift held: the key state and the letter say so.
    Type(XK_Shift_L, true);
    Type(XK_b, true);
    ASSERT_TRUE(WaitFor(Platform::kMessageChar, 3));
    bool down = false;
    bool toggled = false;
    System().GetKeyState(Platform::kVirtualKeyLeftShift, down, toggled);
    EXPECT_TRUE(down);
    System().GetKeyState(Platform::kVirtualKeyRightShift, down, toggled);
    EXPECT_FALSE(down);
    Type(XK_b, false);
    Type(XK_Shift_L, false);
    ASSERT_TRUE(WaitFor(Platform::kMessageKeyUp, 4));
    EXPECT_EQ(handler.Of(Platform::kMessageChar)[2].wParam, static_cast<uint64_t>(u'B'));
    // Alt+F4 reaches the program as system keys (there is no window manager to take it).
    Type(XK_Alt_L, true);
    Type(XK_F4, true);
    Type(XK_F4, false);
    Type(XK_Alt_L, false);
    ASSERT_TRUE(WaitFor(Platform::kMessageSysKeyUp, 2));
    const auto systemDowns = handler.Of(Platform::kMessageSysKeyDown);
    ASSERT_EQ(systemDowns.size(), 2u);
    EXPECT_EQ(systemDowns[1].wParam, 0x73u);
    EXPECT_NE(Platform::KeyMessageFlags(systemDowns[1].lParam) & Platform::kKeyFlagAltDown, 0u);
}

TEST_F(SdlDisplayTest, CloseRequestIsTheCloseCommand)
{
    const Atom protocols = XInternAtom(mHand, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(mHand, "WM_DELETE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = XWindowOf(mWindow);
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(mHand, XWindowOf(mWindow), False, NoEventMask, &event);
    XFlush(mHand);
    ASSERT_TRUE(WaitFor(Platform::kMessageSysCommand));
    EXPECT_EQ(handler.Of(Platform::kMessageSysCommand).front().wParam, Platform::kSysCommandClose);
    // The request only asks: the window is still there.
    EXPECT_TRUE(System().IsWindow(mWindow));
}

TEST_F(SdlDisplayTest, ClassHintIsTheGivenClassName)
{
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(mHand, XWindowOf(mWindow), &hint), 0);
    EXPECT_STREQ(hint.res_class, "SdlTestClass");
    XFree(hint.res_name);
    XFree(hint.res_class);
}

TEST_F(SdlDisplayTest, CaptureTakenFromAnotherWindowTellsTheLoser)
{
    SdlTest::RecordingHandler other;
    const WindowHandle second = MakeWindow({300, 300, 80, 60}, Platform::kStyleOverlappedWindow, nullptr, &other);
    ASSERT_NE(second, nullptr);
    System().ShowWindow(second, Platform::kShowNoActivate);
    EXPECT_EQ(System().SetCapture(mWindow), nullptr);
    EXPECT_EQ(System().SetCapture(second), mWindow);
    const auto changes = handler.Of(Platform::kMessageCaptureChanged);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].lParam, static_cast<int64_t>(reinterpret_cast<intptr_t>(second)));
    EXPECT_EQ(System().WindowFromPoint(310, 310), second);
    EXPECT_EQ(System().WindowFromPoint(kRect.x + 1, kRect.y + 1), mWindow);
    EXPECT_EQ(System().WindowFromPoint(5, 5), nullptr);
    // Input goes to the holder, in its own client coordinates.
    // The server may report where the pointer was first; the move that counts is the
    // last one to arrive.
    MovePointer(kRect.x + 20, kRect.y + 30);
    const auto arrived = [&] {
        const auto moves = other.Of(Platform::kMessageMouseMove);
        return !moves.empty() && Platform::PointParamX(moves.back().lParam) == kRect.x + 20 - 300 &&
               Platform::PointParamY(moves.back().lParam) == kRect.y + 30 - 300;
    };
    EXPECT_TRUE(PumpUntil(arrived));
    EXPECT_TRUE(System().ReleaseCapture());
    EXPECT_EQ(other.Of(Platform::kMessageCaptureChanged).size(), 1u);
    EXPECT_EQ(System().GetCapture(), nullptr);
    // Before its handler goes.
    System().DestroyTopLevelWindow(second);
}

// The window in front holds the mouse while the pointer is over it and lets go at the
// first move over another window, as the window layer does. Round after round, while a
// window comes and goes and takes the keyboard (and with it SDL's grab), the pointer
// leaves it for another window and clicks there before the program has looked at any of
// it: the press waits in the queue behind the move that lets the capture go, and reaches
// the window under the pointer, not the old holder nor the window that had the grab. No
// grab is left behind.
TEST_F(SdlDisplayTest, AClickQueuedBehindTheMoveThatLetTheCaptureGoReachesTheWindowUnderIt)
{
    handler.onMessage = [&](const WindowMessage& message) -> int64_t {
        if (message.message != Platform::kMessageMouseMove || System().GetCapture() != mWindow)
            return 0;
        const int32_t x = Platform::PointParamX(message.lParam);
        const int32_t y = Platform::PointParamY(message.lParam);
        if (x < 0 || y < 0 || x >= kRect.width || y >= kRect.height)
            System().ReleaseCapture();
        return 0;
    };
    SdlTest::RecordingHandler other;
    SdlTest::RecordingHandler passingHandler;
    const Platform::WindowRect otherRect{320, 300, 120, 90};
    const WindowHandle second = MakeWindow(otherRect, Platform::kStyleOverlappedWindow, nullptr, &other);
    ASSERT_NE(second, nullptr);
    WindowHandle passing = nullptr;
    // The windows go before their handlers, also when a check ends the test early.
    struct Ending {
        std::function<void()> run;
        ~Ending() { run(); }
    } ending{[&] {
        handler.onMessage = nullptr;
        for (const WindowHandle window : {passing, second}) {
            if (window != nullptr && System().IsWindow(window))
                System().DestroyTopLevelWindow(window);
        }
    }};
    System().ShowWindow(second, Platform::kShowNoActivate);
    // A whole click first: a release an earlier window did not live to hear would leave
    // SDL taking the button for held, and it would drop the first press.
    MovePointer(kRect.x + 10, kRect.y + 10);
    Click(1);
    ASSERT_TRUE(PumpUntil([&] { return !handler.Of(Platform::kMessageLeftButtonUp).empty(); }));

    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        passing = MakeWindow({560, 40 + 10 * round, 100, 80}, Platform::kStyleOverlappedWindow, nullptr, &passingHandler);
        ASSERT_NE(passing, nullptr);
        System().ShowWindow(passing, Platform::kShowNormal);
        MovePointer(kRect.x + 20 + round, kRect.y + 20);
        ASSERT_TRUE(PumpUntil([&] {
            const auto moves = handler.Of(Platform::kMessageMouseMove);
            return !moves.empty() && Platform::PointParamX(moves.back().lParam) == 20 + round;
        }));
        handler.messages.clear();
        other.messages.clear();
        passingHandler.messages.clear();
        System().SetCapture(mWindow);

        MovePointer(otherRect.x + 40, otherRect.y + 30);
        Click(1);
        XSync(mHand, False);
        // A click soon after the last at the same place is a double click's second press.
        const auto presses = [](const SdlTest::RecordingHandler& to) {
            std::vector<WindowMessage> found = to.Of(Platform::kMessageLeftButtonDown);
            for (const WindowMessage& message : to.Of(Platform::kMessageLeftButtonDoubleClick))
                found.push_back(message);
            return found;
        };
        ASSERT_TRUE(PumpUntil([&] { return !other.Of(Platform::kMessageLeftButtonUp).empty(); }))
            << "the click went to " << presses(handler).size() << " press(es) of the old holder and "
            << presses(passingHandler).size() << " of the passing window";
        const auto downs = presses(other);
        ASSERT_EQ(downs.size(), 1u);
        int32_t originX = 0;
        int32_t originY = 0;
        System().ClientToScreen(second, originX, originY);
        EXPECT_EQ(Platform::PointParamX(downs[0].lParam), otherRect.x + 40 - originX);
        EXPECT_EQ(Platform::PointParamY(downs[0].lParam), otherRect.y + 30 - originY);
        EXPECT_TRUE(presses(handler).empty());
        EXPECT_TRUE(presses(passingHandler).empty());
        EXPECT_EQ(System().GetCapture(), nullptr);
        System().DestroyTopLevelWindow(passing);
    }
    // Nobody holds the pointer: another client can take it.
    ASSERT_EQ(XGrabPointer(mHand, DefaultRootWindow(mHand), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              GrabSuccess);
    XUngrabPointer(mHand, CurrentTime);
    XSync(mHand, False);
}

TEST_F(SdlDisplayTest, OutsideResizeIsOfferedForFittingThenTold)
{
    // The handler fits every proposed size to a width of 180.
    handler.onMessage = [](const WindowMessage& message) -> int64_t {
        if (message.message == Platform::kMessageSizing) {
            Platform::EdgeRect* rect = Platform::EdgeRectParam(message.lParam);
            rect->right = rect->left + 180;
        }
        return 0;
    };
    XResizeWindow(mHand, XWindowOf(mWindow), 260, 170);
    XFlush(mHand);
    ASSERT_TRUE(PumpUntil([&] {
        const auto sizes = handler.Of(Platform::kMessageSize);
        return !sizes.empty() && Platform::PointParamX(sizes.back().lParam) == 180;
    }));
    const auto sizings = handler.Of(Platform::kMessageSizing);
    ASSERT_FALSE(sizings.empty());
    EXPECT_EQ(Platform::PointParamY(handler.Of(Platform::kMessageSize).back().lParam), 170);
    EXPECT_EQ(System().GetClientRect(mWindow), (Platform::WindowRect{0, 0, 180, 170}));
    int32_t width = 0;
    int32_t height = 0;
    Platform::GetClientSize(mWindow, &width, &height);
    EXPECT_EQ(width, 180);
    EXPECT_EQ(height, 170);
}

TEST_F(SdlDisplayTest, ExposureAndInvalidationPaint)
{
    // The first exposure made all of it invalid; nobody here validates while painting.
    EXPECT_EQ(System().GetUpdateRect(mWindow), (Platform::WindowRect{0, 0, kRect.width, kRect.height}));
    System().ValidateWindow(mWindow);
    handler.messages.clear();
    System().InvalidateRect(mWindow, {10, 10, 20, 20});
    System().InvalidateRect(mWindow, {100, 5, 500, 10});
    EXPECT_EQ(System().GetUpdateRect(mWindow), (Platform::WindowRect{10, 5, 190, 25}));
    ASSERT_TRUE(WaitFor(Platform::kMessagePaint));
    System().ValidateWindow(mWindow);
    EXPECT_EQ(System().GetUpdateRect(mWindow), (Platform::WindowRect{}));
    // Another window laid over ours and taken away exposes it again.
    const unsigned long cover = XCreateSimpleWindow(mHand, DefaultRootWindow(mHand), kRect.x, kRect.y, 50, 50, 0, 0, 0);
    XMapWindow(mHand, cover);
    XFlush(mHand);
    XDestroyWindow(mHand, cover);
    XFlush(mHand);
    ASSERT_TRUE(WaitFor(Platform::kMessagePaint, 2));
}

TEST_F(SdlDisplayTest, OwnedWindowGoesFirstAndHandsTheKeyboardBack)
{
    SdlTest::RecordingHandler dialogHandler;
    const WindowHandle dialog =
        MakeWindow({80, 80, 120, 90}, Platform::kStyleCaption | Platform::kStyleSystemMenu, mWindow, &dialogHandler);
    ASSERT_NE(dialog, nullptr);
    System().ShowWindow(dialog, Platform::kShowNormal);
    EXPECT_EQ(System().GetActiveWindow(), dialog);
    EXPECT_EQ(System().GetLastActivePopup(mWindow), dialog);
    ASSERT_EQ(handler.Of(Platform::kMessageActivate).size(), 1u);
    EXPECT_EQ(handler.Of(Platform::kMessageActivate).back().wParam, 0u);
    EXPECT_EQ(handler.Of(Platform::kMessageKillFocus).size(), 1u);
    handler.messages.clear();
    // The owner's end takes the dialog first.
    System().DestroyTopLevelWindow(mWindow);
    EXPECT_FALSE(System().IsWindow(dialog));
    ASSERT_FALSE(dialogHandler.messages.empty());
    EXPECT_EQ(dialogHandler.messages.back().message, Platform::kMessageDestroy);
    EXPECT_EQ(handler.messages.back().message, Platform::kMessageDestroy);
    EXPECT_EQ(System().GetActiveWindow(), nullptr);
}

TEST_F(SdlDisplayTest, DialogsEndGivesTheOwnerActivationAndKeyboard)
{
    SdlTest::RecordingHandler dialogHandler;
    const WindowHandle dialog =
        MakeWindow({80, 80, 120, 90}, Platform::kStyleCaption | Platform::kStyleSystemMenu, mWindow, &dialogHandler);
    ASSERT_NE(dialog, nullptr);
    System().ShowWindow(dialog, Platform::kShowNormal);
    handler.messages.clear();
    System().DestroyTopLevelWindow(dialog);
    EXPECT_EQ(System().GetActiveWindow(), mWindow);
    EXPECT_EQ(System().GetFocus(), mWindow);
    ASSERT_EQ(handler.Of(Platform::kMessageActivate).size(), 1u);
    EXPECT_EQ(handler.Of(Platform::kMessageActivate).front().wParam, 1u);
    EXPECT_EQ(handler.Of(Platform::kMessageSetFocus).size(), 1u);
    // The keyboard follows (no window manager hands it over).
    XSync(mHand, False);
    ASSERT_TRUE(PumpUntil([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(mHand, &focus, &revert);
        return focus == XWindowOf(mWindow);
    }));
}

TEST_F(SdlDisplayTest, ScreensComeFromTheDisplay)
{
    const std::vector<Platform::ScreenInfo> screens = System().GetScreens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(screens[0].primary);
    EXPECT_EQ(screens[0].bounds, (Platform::WindowRect{0, 0, 800, 600}));
    EXPECT_GT(screens[0].dotsPerInch, 0);
    EXPECT_EQ(System().GetScreenOf(mWindow).bounds, screens[0].bounds);
    EXPECT_EQ(System().GetForegroundWindow(), mWindow);
}

TEST_F(SdlDisplayTest, OpenGLDrawsOnTheWindow)
{
    using namespace Platform::OpenGL;
    IContextFacility& gl = Contexts();
    const Device device = gl.GetWindowDevice(mWindow);
    ASSERT_NE(device, nullptr);
    const PixelFormatRequest request{kDrawToWindow | kSupportOpenGL | kDoubleBuffer, kPixelTypeRgba, 32};
    const int32_t index = gl.ChoosePixelFormat(device, request);
    ASSERT_GT(index, 0);
    ASSERT_TRUE(gl.SetPixelFormat(device, index));
    const Context context = gl.CreateContext(device);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(gl.MakeCurrent(device, context));
    glViewport(0, 0, kRect.width, kRect.height);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(gl.SwapBuffers(device));
    glFinish();
    const std::vector<uint32_t>& pixels = Platform::GetWindowPixels(mWindow);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kRect.width * kRect.height));
    EXPECT_EQ(pixels[0], 0xFF00FF00u);
    EXPECT_EQ(pixels[static_cast<size_t>(kRect.width * kRect.height - 1)], 0xFF00FF00u);
    gl.MakeCurrent(nullptr, nullptr);
    gl.DeleteContext(context);
    // The window's end takes the GL surface with it, before the X window goes.
    System().DestroyTopLevelWindow(mWindow);
}

} // namespace SdlDisplayInputTests
