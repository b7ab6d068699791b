// The message box the window system draws itself, on the binary's bare X server and
// under a window manager: found by its class and caption, showing the picture its
// layout draws, taking the keyboard, and answered through real input: Return, Space,
// Escape, Tab and Shift+Tab, a click on a button, and the window manager's close.
// Through the window system it stands over its owner.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/Posix/Graphics/WindowObject.h"
#include "Platform/Posix/Sdl/X11MessageBox.h"
#include "tests/Platform/Sdl/SdlTestFixture.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/WindowSystem/XClient.h"

// Xlib's macros last, so they cannot reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace X11MessageBoxTests {

using Platform::Sdl::MessageBoxContent;
using Platform::Sdl::MessageBoxPicture;
using TestSupport::DeadlineMs;
using TestSupport::XClient;
using TestSupport::XWindow;

constexpr const char* kClass = "MessageBoxTest";
constexpr uint32_t kQuestion = 0x20;
constexpr uint32_t kInformation = 0x40;
const std::u16string kLongText =
    u"This control panel must exit because the Driver Interface process was not found. If this error persists, "
    u"you may need to reinstall the driver package.";

// The box shown on a thread of its own, as the user-interface thread shows it, until it
// is answered; a box the test left open is closed as a window manager would close it.
class RunningBox {
public:
    explicit RunningBox(MessageBoxContent content) : mContent(std::move(content))
    {
        mThread = std::thread([this] {
            const std::optional<int32_t> answer = Platform::Sdl::RunX11MessageBox(nullptr, 0, kClass, mContent);
            std::lock_guard<std::mutex> lock(mLock);
            mAnswer = answer;
            mDone = true;
            mChanged.notify_all();
        });
    }
    ~RunningBox()
    {
        if (!Finished(0)) {
            XClient closer;
            if (const XWindow window = closer.FindWindow(kClass, "", DeadlineMs(5'000)))
                closer.RequestClose(window);
        }
        mThread.join();
    }
    RunningBox(const RunningBox&) = delete;
    RunningBox& operator=(const RunningBox&) = delete;

    // Whether the box ended within the time; its answer, nothing when it could not show.
    bool Finished(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mDone; });
    }
    std::optional<int32_t> Answer()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mAnswer;
    }

private:
    MessageBoxContent mContent;
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mDone = false;
    std::optional<int32_t> mAnswer;
    std::thread mThread;
};

// Where pictures for people to look at go: beside the pictures of failed comparisons.
std::string PicturePath(const std::string& name)
{
    std::error_code ignored;
    std::filesystem::create_directories(TestSupport::TestImageDirectory(), ignored);
    return (std::filesystem::path(TestSupport::TestImageDirectory()) / name).string();
}

TestSupport::Image ImageOf(const MessageBoxPicture& picture)
{
    return picture.image ? TestSupport::ImageFromBitmap(*picture.image) : TestSupport::Image{};
}

// Every pixel as drawn: the window shows the layout's own picture.
bool ShowsExactly(const TestSupport::Image& shot, const TestSupport::Image& expected)
{
    return shot.width == expected.width && shot.height == expected.height && shot.pixels == expected.pixels;
}

// Waits until the window has the keyboard; whether it came within the time.
bool WaitFocus(XClient& x, XWindow window, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x.GetDisplay(), &focus, &revert);
        if (focus == window)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The focus moves without an event to us: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string PropertyText(Display* display, Window window, const char* property, const char* type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1024, False,
                           XInternAtom(display, type, False), &actual, &format, &count, &after, &data) == Success &&
        format == 8 && data != nullptr)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return text;
}

std::vector<unsigned long> PropertyWords(Display* display, Window window, const char* property, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> words;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        format == 32 && data != nullptr)
        words.assign(reinterpret_cast<const unsigned long*>(data),
                     reinterpret_cast<const unsigned long*>(data) + count);
    if (data != nullptr)
        XFree(data);
    return words;
}

// What the user does to the box, and the answer it must give.
struct Case {
    std::string_view name;
    uint32_t style;
    std::function<void(XClient&, XWindow, const MessageBoxPicture&)> act;
    int32_t answer;
};

void ClickButton(XClient& x, XWindow window, const MessageBoxPicture& picture, size_t index)
{
    const Platform::WindowRect& place = picture.buttons.at(index);
    // Entering, then moving inside, as a hand does; the press and release together.
    x.MovePointer(window, place.x + 2, place.y + 2);
    x.Click(window, place.x + place.width / 2, place.y + place.height / 2, 1);
}

const Case kCases[] = {
    {"Return takes OK", Platform::kBoxOk | Platform::kBoxIconError,
     [](XClient& x, XWindow, const MessageBoxPicture&) { x.Key("Return"); },
     Platform::kBoxAnswerOk},
    {"Escape takes No", Platform::kBoxYesNo | kQuestion,
     [](XClient& x, XWindow, const MessageBoxPicture&) { x.Key("Escape"); },
     Platform::kBoxAnswerNo},
    {"Tab then Return takes No", Platform::kBoxYesNo | Platform::kBoxIconWarning,
     [](XClient& x, XWindow, const MessageBoxPicture&) {
         x.Key("Tab");
         x.Key("Return");
     },
     Platform::kBoxAnswerNo},
    {"Shift+Tab wraps to Cancel, Space takes it", Platform::kBoxYesNoCancel | kInformation,
     [](XClient& x, XWindow, const MessageBoxPicture&) {
         x.Key("Tab", {"Shift_L"});
         x.Key("space");
     },
     Platform::kBoxAnswerCancel},
    {"a click takes No", Platform::kBoxYesNoCancel,
     [](XClient& x, XWindow window, const MessageBoxPicture& picture) { ClickButton(x, window, picture, 1); },
     Platform::kBoxAnswerNo},
    {"a press moved off its button takes nothing; a click on Cancel does", Platform::kBoxOkCancel,
     [](XClient& x, XWindow window, const MessageBoxPicture& picture) {
         const Platform::WindowRect& ok = picture.buttons.at(0);
         x.Press(window, ok.x + ok.width / 2, ok.y + ok.height / 2, 1);
         x.Release(window, ok.x + ok.width / 2, ok.y - 20, 1);
         ClickButton(x, window, picture, 1);
     },
     Platform::kBoxAnswerCancel},
    {"the close request takes Cancel", Platform::kBoxOkCancel | Platform::kBoxIconError,
     [](XClient& x, XWindow window, const MessageBoxPicture&) { x.RequestClose(window); }, Platform::kBoxAnswerCancel},
};

// Shows the case's box, checks what it shows, acts and checks the answer.
void RunCase(const Case& c, const std::string& pictureStem)
{
    SCOPED_TRACE(std::string(c.name));
    XClient x;
    ASSERT_TRUE(x.Connected());
    const std::u16string caption(c.name.begin(), c.name.end());
    const MessageBoxContent content = MessageBoxContent::ForStyle(caption, kLongText, c.style);
    const MessageBoxPicture picture = Platform::Sdl::DrawMessageBox(content);
    ASSERT_TRUE(picture.image) << "no font for the box";
    const TestSupport::Image expected = ImageOf(picture);

    RunningBox box(content);
    const XWindow window = x.FindWindow(kClass, std::string(c.name), DeadlineMs(10'000));
    ASSERT_NE(window, 0u) << "no box came";
    const TestSupport::Image shot = x.ScreenshotWhen(
        window, DeadlineMs(5'000), [&](const TestSupport::Image& image) { return ShowsExactly(image, expected); });
    EXPECT_TRUE(TestSupport::ImagesMatch(shot, expected, TestSupport::CompareOptions().Name(pictureStem)));
    EXPECT_EQ(PropertyText(x.GetDisplay(), window, "_NET_WM_NAME", "UTF8_STRING"), std::string(c.name));
    ASSERT_TRUE(WaitFocus(x, window, DeadlineMs(5'000))) << "the box never took the keyboard";

    c.act(x, window, picture);
    ASSERT_TRUE(box.Finished(DeadlineMs(10'000))) << "the box was not answered";
    EXPECT_EQ(box.Answer(), c.answer);
    EXPECT_TRUE(x.WaitWindowGone(window, DeadlineMs(5'000)));
}

TEST(X11MessageBox, ShowsItsPictureAndTakesTheAnswerFromTheUser)
{
    for (const Case& c : kCases)
        RunCase(c, "X11MessageBox-bare");
    // One picture for people to look at.
    const MessageBoxPicture picture = Platform::Sdl::DrawMessageBox(
        MessageBoxContent::ForStyle(u"Error", kLongText, Platform::kBoxOk | Platform::kBoxIconError));
    ASSERT_TRUE(picture.image);
    EXPECT_TRUE(TestSupport::WritePng(ImageOf(picture), PicturePath("X11MessageBox-error.png")));
}

TEST(X11MessageBox, ACaptionBeyondLatin1NamesTheWindowInUtf8)
{
    XClient x;
    ASSERT_TRUE(x.Connected());
    RunningBox box(MessageBoxContent::ForStyle(u"Gerät – 錯誤", u"Text.", Platform::kBoxOk));
    const XWindow window = x.FindWindow(kClass, "", DeadlineMs(10'000));
    ASSERT_NE(window, 0u);
    EXPECT_EQ(PropertyText(x.GetDisplay(), window, "_NET_WM_NAME", "UTF8_STRING"),
              "Ger\xC3\xA4t \xE2\x80\x93 \xE9\x8C\xAF\xE8\xAA\xA4");
    x.RequestClose(window);
    ASSERT_TRUE(box.Finished(DeadlineMs(10'000)));
    EXPECT_EQ(box.Answer(), Platform::kBoxAnswerOk);
}

TEST(X11MessageBox, WrapsTextToParagraphsAndKeepsEveryLine)
{
    // A word wider than the line is broken inside; line feeds start paragraphs; the box
    // grows with the lines, and a short text keeps the box at its least width.
    const auto height = [](const std::u16string& text) {
        const MessageBoxPicture picture = Platform::Sdl::DrawMessageBox(MessageBoxContent::ForStyle(u"", text, 0));
        return picture.image ? picture.image->Height() : 0;
    };
    const auto width = [](const std::u16string& text) {
        const MessageBoxPicture picture = Platform::Sdl::DrawMessageBox(MessageBoxContent::ForStyle(u"", text, 0));
        return picture.image ? picture.image->Width() : 0;
    };
    const int32_t one = height(u"One line.");
    ASSERT_GT(one, 0);
    EXPECT_GT(height(u"One line.\nTwo lines."), one);
    EXPECT_EQ(height(u"One line.\r\nTwo lines."), height(u"One line.\nTwo lines."));
    EXPECT_GT(height(kLongText), one) << "a long message is wrapped";
    EXPECT_LE(width(kLongText), 16 + 380 + 16 + 1) << "to the wrap width";
    EXPECT_GT(height(std::u16string(200, u'W')), one) << "a word wider than the line is broken";
    EXPECT_LE(width(std::u16string(200, u'W')), 16 + 380 + 16 + 1);
    EXPECT_EQ(width(u"Hi."), width(u"Hello."));
    // A pair is never split, however narrow the room.
    std::u16string pairs;
    for (int i = 0; i < 120; ++i)
        pairs += u"\U0001F600";
    EXPECT_GT(height(pairs), one);
}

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

// A window manager on the binary's display for one group, stopped after it with what it
// put on the root window, so the other groups keep their bare server.
class ManagedDisplay {
public:
    ManagedDisplay(XClient& x, const std::string& program) : mX(x)
    {
        int count = 0;
        Atom* before = XListProperties(x.GetDisplay(), x.Root(), &count);
        mRootBefore.assign(before, before + count);
        if (before != nullptr)
            XFree(before);
        mConfig = testing::TempDir() + "message-box-" + std::to_string(::getpid()) + ".jwmrc";
        std::ofstream(mConfig) << "<?xml version=\"1.0\"?>\n<JWM></JWM>\n";
        mManager = std::make_unique<TestSupport::SpawnedProgram>(std::vector<std::string>{program, "-f", mConfig});
    }
    ~ManagedDisplay()
    {
        mManager.reset();
        int count = 0;
        Atom* now = XListProperties(mX.GetDisplay(), mX.Root(), &count);
        for (int i = 0; i < count; ++i) {
            if (std::find(mRootBefore.begin(), mRootBefore.end(), now[i]) == mRootBefore.end())
                XDeleteProperty(mX.GetDisplay(), mX.Root(), now[i]);
        }
        if (now != nullptr)
            XFree(now);
        XSync(mX.GetDisplay(), False);
        ::unlink(mConfig.c_str());
    }

    // Whether the manager names its check window on the root within the time.
    bool WaitReady(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (mManager->Started() && mManager->WaitExit(0) == -1) {
            const std::vector<unsigned long> root =
                PropertyWords(mX.GetDisplay(), mX.Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
            if (root.size() == 1 &&
                PropertyWords(mX.GetDisplay(), root[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == root)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Asks the manager to close the window, as a taskbar does; the manager sends the
    // close request.
    void AskToClose(XWindow window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(mX.GetDisplay(), "_NET_CLOSE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2; // from a pager or taskbar
        XSendEvent(mX.GetDisplay(), mX.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(mX.GetDisplay(), False);
    }

private:
    XClient& mX;
    std::vector<Atom> mRootBefore;
    std::string mConfig;
    std::unique_ptr<TestSupport::SpawnedProgram> mManager;
};

TEST(X11MessageBox, UnderAWindowManagerIsFramedFocusedAndClosedByIt)
{
    XClient x;
    ASSERT_TRUE(x.Connected());
    const std::string jwm = FindOnPath("jwm");
    if (jwm.empty())
        QS_SKIP_OR_FAIL_IN_CI("no window manager to show the box under (jwm, which tools/run installs)");
    ManagedDisplay managed(x, jwm);
    ASSERT_TRUE(managed.WaitReady(DeadlineMs(10'000))) << "the window manager did not start";

    for (const Case& c : kCases)
        RunCase(c, "X11MessageBox-managed");

    // The manager's own close, asked for as a taskbar asks.
    const MessageBoxContent content = MessageBoxContent::ForStyle(u"Closed by the manager", kLongText,
                                                                  Platform::kBoxYesNo | kQuestion);
    RunningBox box(content);
    const XWindow window = x.FindWindow(kClass, "Closed by the manager", DeadlineMs(10'000));
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(PropertyWords(x.GetDisplay(), window, "_NET_WM_WINDOW_TYPE", XA_ATOM).empty());
    const TestSupport::Image screen = x.ScreenshotWhen(x.Root(), DeadlineMs(5'000), [&](const TestSupport::Image&) {
        return !PropertyWords(x.GetDisplay(), window, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty();
    });
    EXPECT_FALSE(PropertyWords(x.GetDisplay(), window, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty()) << "not framed";
    EXPECT_TRUE(TestSupport::WritePng(screen, PicturePath("X11MessageBox-managed-screen.png")));
    managed.AskToClose(window);
    ASSERT_TRUE(box.Finished(DeadlineMs(10'000)));
    EXPECT_EQ(box.Answer(), Platform::kBoxAnswerNo);
}

// Through the window system: the box stands over the middle of its owner, for it, with
// the system's class hint.
class WindowSystemBox : public SdlTest::SdlFixture {};

TEST_F(WindowSystemBox, StandsOverItsOwnerAndAnswers)
{
    const Platform::WindowHandle owner = MakeWindow({60, 50, 400, 300});
    ASSERT_NE(owner, nullptr);
    System().ShowWindow(owner, Platform::kShowNormal);
    ASSERT_TRUE(PumpUntil([&] { return System().IsVisible(owner); }));
    const XWindow ownerX = *owner->native->X11WindowIdRef();

    std::atomic<bool> placed{false};
    std::atomic<bool> transient{false};
    std::thread hand([&] {
        XClient x;
        const XWindow window = x.FindWindow("SdlTestClass", "Owned", DeadlineMs(10'000));
        if (window == 0)
            return;
        const XClient::Rect box = x.GetRect(window);
        const XClient::Rect over = x.GetRect(ownerX);
        placed = std::abs((box.x + box.width / 2) - (over.x + over.width / 2)) <= 1 &&
                 std::abs((box.y + box.height / 2) - (over.y + over.height / 2)) <= 1;
        Window forWindow = 0;
        transient = XGetTransientForHint(x.GetDisplay(), window, &forWindow) && forWindow == ownerX;
        if (WaitFocus(x, window, DeadlineMs(5'000)))
            x.Key("Return");
        else
            x.RequestClose(window);
    });
    const int32_t answer = System().MessageBox(owner, kLongText, u"Owned", Platform::kBoxOkCancel);
    hand.join();
    EXPECT_EQ(answer, Platform::kBoxAnswerOk);
    EXPECT_TRUE(placed) << "the box stands over the middle of its owner";
    EXPECT_TRUE(transient) << "the box is its owner's";
}

} // namespace X11MessageBoxTests
