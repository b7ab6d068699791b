// Files dragged over a window by another program in the X drag-and-drop protocol: the
// window hears the drag as it enters, with the files, moves, leaves and drops, and the
// source hears the window's answer at every move. A source whose list is not one of our
// files, too long, or never handed over is refused without the window hearing of it. The
// source is the test's own client of the server, speaking the protocol in plain Xlib.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Posix/Graphics/WindowObject.h"
#include "Platform/Posix/Sdl/SdlDragAndDrop.h"
#include "tests/Platform/Sdl/SdlTestFixture.h"

// Xlib's macros last, so they cannot reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace SdlDragAndDropTests {

using Platform::WindowHandle;
using Platform::WindowMessage;

struct UriCase {
    const char* name;
    std::string list;
    std::vector<std::string> paths;
};

TEST(SdlUriList, NamesTheLocalFilesItLists)
{
    const UriCase cases[] = {
        {"escapes decoded, lines ended by CR LF", "file:///tmp/a%20b.wav\r\nfile:///tmp/%C3%BC.txt\r\n",
         {"/tmp/a b.wav", "/tmp/\xC3\xBC.txt"}},
        {"comments and empty lines skipped", "# from a file manager\r\n\r\nfile:///x\r\n", {"/x"}},
        {"bare LF, a last line without its end", "file:///a\nfile:///b", {"/a", "/b"}},
        {"this machine by name or as localhost, no other",
         "file://localhost/a\r\nfile://thishost/b\r\nfile://elsewhere/c\r\n",
         {"/a", "/b"}},
        {"other schemes left out, the scheme's case ignored", "http://example.com/x\r\nFILE:///y\r\n", {"/y"}},
        {"a broken escape is taken as it stands", "file:///100%25%zz%4", {"/100%%zz%4"}},
        {"an escaped NUL names no file", "file:///a%00b\r\nfile:///c", {"/c"}},
        {"nor does a NUL as it stands", std::string("file:///a\0b\nfile:///c", 21), {"/c"}},
        {"no path: nothing", "file:relative\r\nfile://hostonly\r\nfile:", {}},
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::Sdl::LocalPathsOfUriList(c.list, "thishost"), c.paths);
    }
}

// Another program's window that drags: it owns the drag's selection, hands over
// `offered` as text/uri-list when asked, and keeps what the target answers.
class DragSource {
public:
    explicit DragSource(Display* display) : mDisplay(display)
    {
        mWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        enter = Intern("XdndEnter");
        position = Intern("XdndPosition");
        status = Intern("XdndStatus");
        leave = Intern("XdndLeave");
        drop = Intern("XdndDrop");
        finished = Intern("XdndFinished");
        selection = Intern("XdndSelection");
        actionCopy = Intern("XdndActionCopy");
        uriList = Intern("text/uri-list");
        plainText = Intern("text/plain");
        XSetSelectionOwner(display, selection, mWindow, CurrentTime);
        XSync(display, False);
    }
    ~DragSource() { XDestroyWindow(mDisplay, mWindow); }

    void Enter(Window target, Atom firstType, Atom secondType)
    {
        Send(target, enter, {static_cast<long>(mWindow), 5L << 24, static_cast<long>(firstType),
                             static_cast<long>(secondType), 0});
    }
    void Position(Window target, int x, int y)
    {
        Send(target, position,
             {static_cast<long>(mWindow), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
              static_cast<long>(actionCopy)});
    }
    void Leave(Window target) { Send(target, leave, {static_cast<long>(mWindow), 0, 0, 0, 0}); }
    void Drop(Window target) { Send(target, drop, {static_cast<long>(mWindow), 0, CurrentTime, 0, 0}); }

    // Answers what waits; the answers of `kind` that came, in order. While the source
    // does not hand its list over, the requests for it are held, and answered late once
    // it does.
    std::vector<XClientMessageEvent> Serve(Atom kind)
    {
        if (handsOver) {
            for (const XSelectionRequestEvent& request : mHeld)
                Hand(request);
            mHeld.clear();
        }
        while (XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (event.type == ClientMessage && event.xclient.window == mWindow) {
                mAnswers.push_back(event.xclient);
            } else if (event.type == SelectionRequest && event.xselectionrequest.owner == mWindow) {
                ++requests;
                if (handsOver)
                    Hand(event.xselectionrequest);
                else
                    mHeld.push_back(event.xselectionrequest);
            }
        }
        std::vector<XClientMessageEvent> found;
        for (const XClientMessageEvent& answer : mAnswers) {
            if (answer.message_type == kind)
                found.push_back(answer);
        }
        return found;
    }

    std::string offered;
    bool handsOver = true;
    int requests = 0;
    Atom enter, position, status, leave, drop, finished, selection, actionCopy, uriList, plainText;

private:
    Atom Intern(const char* name) { return XInternAtom(mDisplay, name, False); }

    void Send(Window target, Atom kind, std::vector<long> data)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = kind;
        event.xclient.format = 32;
        for (size_t i = 0; i < 5; ++i)
            event.xclient.data.l[i] = data[i];
        XSendEvent(mDisplay, target, False, NoEventMask, &event);
        XFlush(mDisplay);
    }

    void Hand(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == uriList) {
            XChangeProperty(mDisplay, request.requestor, request.property, uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(mDisplay, request.requestor, False, NoEventMask, &reply);
        XFlush(mDisplay);
    }

    Display* mDisplay;
    Window mWindow = None;
    std::vector<XClientMessageEvent> mAnswers;
    std::vector<XSelectionRequestEvent> mHeld;
};

class SdlDragAndDropTest : public SdlTest::SdlFixture {
protected:
    void SetUp() override
    {
        SdlFixture::SetUp();
        mOther = XOpenDisplay(std::getenv("DISPLAY"));
        ASSERT_NE(mOther, nullptr);
        mSource.emplace(mOther);
        mWindow = MakeWindow({50, 40, 200, 150});
        ASSERT_NE(mWindow, nullptr);
        System().AcceptDrops(mWindow, true);
        mTarget = *mWindow->native->X11WindowIdRef();
        int32_t x = 0;
        int32_t y = 0;
        System().ClientToScreen(mWindow, x, y);
        mLeftX = x + 20;
        mRightX = x + 150;
        mY = y + 50;
        // The left of the window refuses the files, the right takes them.
        handler.onMessage = [this](const WindowMessage& message) -> int64_t {
            if (message.message == Platform::kMessageDragOver)
                return Platform::PointParamX(message.lParam) >= mRightX ? 1 : 0;
            if (message.message == Platform::kMessageDragDrop)
                return 1;
            return 0;
        };
    }

    void TearDown() override
    {
        mSource.reset();
        if (mOther != nullptr)
            XCloseDisplay(mOther);
        SdlFixture::TearDown();
    }

    // The source's answers of `kind` once there are `count` of them.
    std::vector<XClientMessageEvent> AnswersOnce(Atom kind, size_t count,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::vector<XClientMessageEvent> answers;
        PumpUntil(
            [&] {
                answers = mSource->Serve(kind);
                return answers.size() >= count;
            },
            limit);
        return answers;
    }

    // The protocol version the window announces to sources, None while it announces
    // none. Our connection's requests reach the server in their own time: read until the
    // answer is `wanted` or the deadline passes.
    Atom AnnouncedVersion(Atom wanted)
    {
        Atom announced = None;
        PumpUntil([&] {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            announced = None;
            if (XGetWindowProperty(mOther, mTarget, XInternAtom(mOther, "XdndAware", False), 0, 1, False, XA_ATOM,
                                   &type, &format, &count, &after, &data) == Success &&
                type == XA_ATOM && count == 1)
                announced = *reinterpret_cast<const Atom*>(data);
            if (data != nullptr)
                XFree(data);
            return announced == wanted;
        });
        return announced;
    }

    // The length of the window's property, -1 when it has none.
    long PropertyLength(Window window, const char* name)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(mOther, window, XInternAtom(mOther, name, False), 0, 0, False, AnyPropertyType, &type,
                           &format, &count, &after, &data);
        if (data != nullptr)
            XFree(data);
        return type == None ? -1 : static_cast<long>(after);
    }

    // The drag messages the window heard, by number.
    std::vector<uint32_t> DragMessages() const
    {
        std::vector<uint32_t> heard;
        for (const WindowMessage& message : handler.messages) {
            if (message.message >= Platform::kMessageDragEnter && message.message <= Platform::kMessageDragDrop)
                heard.push_back(message.message);
        }
        return heard;
    }

    Display* mOther = nullptr;
    std::optional<DragSource> mSource;
    WindowHandle mWindow = nullptr;
    Window mTarget = None;
    int32_t mLeftX = 0, mRightX = 0, mY = 0;
};

TEST_F(SdlDragAndDropTest, TheSourceSeesARefusalWhileItHoversThenTheDropReachesTheControlThatTakesIt)
{
    EXPECT_EQ(AnnouncedVersion(5), 5u);

    mSource->offered = "file:///tmp/take%20one.wav\r\nfile:///tmp/%C3%BC.txt\r\n";
    mSource->Enter(mTarget, mSource->uriList, mSource->plainText);
    mSource->Position(mTarget, mLeftX, mY);
    std::vector<XClientMessageEvent> statuses = AnswersOnce(mSource->status, 1);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(static_cast<Window>(statuses[0].data.l[0]), mTarget);
    EXPECT_EQ(statuses[0].data.l[1] & 1, 0) << "refused over the left";
    // An empty rectangle: a position comes on every move.
    EXPECT_EQ(statuses[0].data.l[2], 0);
    EXPECT_EQ(statuses[0].data.l[3], 0);

    mSource->Position(mTarget, mRightX, mY);
    statuses = AnswersOnce(mSource->status, 2);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[1].data.l[1] & 1, 1) << "taken over the right";
    EXPECT_EQ(static_cast<Atom>(statuses[1].data.l[4]), mSource->actionCopy);

    mSource->Drop(mTarget);
    const std::vector<XClientMessageEvent> finished = AnswersOnce(mSource->finished, 1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].data.l[1] & 1, 1);
    EXPECT_EQ(static_cast<Atom>(finished[0].data.l[2]), mSource->actionCopy);

    const std::vector<uint32_t> heard = {Platform::kMessageDragEnter, Platform::kMessageDragOver,
                                         Platform::kMessageDragOver, Platform::kMessageDragDrop};
    EXPECT_EQ(DragMessages(), heard);
    // The window has the files from the drag's entry, where the pointer first was.
    const std::vector<std::u16string> paths = {u"/tmp/take one.wav", u"/tmp/\u00FC.txt"};
    const std::vector<WindowMessage> enters = handler.Of(Platform::kMessageDragEnter);
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(Platform::DecodeDroppedFiles(enters[0].payload), paths);
    EXPECT_EQ(Platform::PointParamX(enters[0].lParam), mLeftX);
    const std::vector<WindowMessage> drops = handler.Of(Platform::kMessageDragDrop);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(Platform::PointParamX(drops[0].lParam), mRightX);
    EXPECT_EQ(Platform::PointParamY(drops[0].lParam), mY);
    EXPECT_EQ(Platform::DecodeDroppedFiles(drops[0].payload), paths);
}

TEST_F(SdlDragAndDropTest, TheListIsAskedForOnceADragAndADropBeforeItCameWaitsForIt)
{
    mSource->offered = "file:///tmp/early.wav\r\n";
    mSource->Enter(mTarget, mSource->uriList, None);
    // Moves and the drop come before the source has handed anything over.
    mSource->Position(mTarget, mLeftX, mY);
    mSource->Position(mTarget, mRightX, mY);
    mSource->Drop(mTarget);
    const std::vector<XClientMessageEvent> finished = AnswersOnce(mSource->finished, 1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].data.l[1] & 1, 1);
    EXPECT_EQ(mSource->requests, 1);

    // The window heard the drag at the last point the source named, then the drop.
    const std::vector<uint32_t> heard = {Platform::kMessageDragEnter, Platform::kMessageDragOver,
                                         Platform::kMessageDragDrop};
    EXPECT_EQ(DragMessages(), heard);
    const std::vector<std::u16string> paths = {u"/tmp/early.wav"};
    for (const WindowMessage& message : handler.messages) {
        if (message.message == Platform::kMessageDragEnter || message.message == Platform::kMessageDragDrop) {
            EXPECT_EQ(Platform::DecodeDroppedFiles(message.payload), paths);
            EXPECT_EQ(Platform::PointParamX(message.lParam), mRightX);
        }
    }
}

// A source whose list names no file of ours, names more than the longest list taken, or
// never comes, is refused as a drag of text is, and the window hears nothing of it.
struct RefusedListCase {
    const char* name;
    std::string offered;
    bool handsOver;
};

std::string ListLongerThanTheLongestTaken()
{
    const std::string line = "file:///tmp/one-of-many-files.wav\r\n";
    std::string list;
    while (list.size() <= static_cast<size_t>(Platform::Sdl::SdlDragAndDrop::kLongestList))
        list += line;
    return list;
}

TEST_F(SdlDragAndDropTest, ASourceWhoseListIsNoneOfOurFilesTooLongOrNeverHandedOverIsRefusedUntold)
{
    const RefusedListCase cases[] = {
        {"no file of this machine", "http://example.com/a.wav\r\nfile://elsewhere/b.wav\r\n", true},
        {"a list longer than the longest taken", ListLongerThanTheLongestTaken(), true},
        {"a source that never hands its list over", "file:///tmp/a.wav\r\n", false},
    };
    for (const RefusedListCase& c : cases) {
        SCOPED_TRACE(c.name);
        handler.messages.clear();
        mSource.emplace(mOther);
        mSource->offered = c.offered;
        mSource->handsOver = c.handsOver;
        mSource->Enter(mTarget, mSource->uriList, None);
        mSource->Position(mTarget, mRightX, mY);
        // Refused at the first position, once the list came or the wait for it ended.
        std::vector<XClientMessageEvent> statuses =
            AnswersOnce(mSource->status, 1, Platform::Sdl::SdlDragAndDrop::kListWait + std::chrono::seconds(5));
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].data.l[1] & 1, 0);
        mSource->Position(mTarget, mRightX, mY + 1);
        statuses = AnswersOnce(mSource->status, 2);
        ASSERT_EQ(statuses.size(), 2u);
        EXPECT_EQ(statuses[1].data.l[1] & 1, 0);
        mSource->Drop(mTarget);
        const std::vector<XClientMessageEvent> finished = AnswersOnce(mSource->finished, 1);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].data.l[1] & 1, 0);
        EXPECT_EQ(DragMessages(), std::vector<uint32_t>{});
        EXPECT_EQ(mSource->requests, 1) << "the list is asked for once a drag";
    }

    // The silent source's late answer is let go, leaving nothing on the window, and its
    // next drag is heard whole.
    mSource->handsOver = true;
    mSource->Serve(None);
    XSync(mOther, False);
    EXPECT_TRUE(PumpUntil([&] { return PropertyLength(mTarget, "KOLDIVANT_DROPPED_FILES") < 0; }));
    mSource->offered = "file:///tmp/late.wav";
    mSource->Enter(mTarget, mSource->uriList, None);
    mSource->Position(mTarget, mRightX, mY);
    std::vector<XClientMessageEvent> statuses = AnswersOnce(mSource->status, 3);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[2].data.l[1] & 1, 1);
    const std::vector<WindowMessage> enters = handler.Of(Platform::kMessageDragEnter);
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(Platform::DecodeDroppedFiles(enters[0].payload), std::vector<std::u16string>{u"/tmp/late.wav"});
    mSource->Leave(mTarget);
    EXPECT_TRUE(PumpUntil([&] { return !handler.Of(Platform::kMessageDragLeave).empty(); }));
}

TEST_F(SdlDragAndDropTest, TextIsRefusedUntoldAndAFileDragThatLeavesEndsAsALeave)
{
    // No file list offered: the source is refused and the window hears nothing.
    mSource->Enter(mTarget, mSource->plainText, None);
    mSource->Position(mTarget, mRightX, mY);
    std::vector<XClientMessageEvent> statuses = AnswersOnce(mSource->status, 1);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].data.l[1] & 1, 0);
    mSource->Leave(mTarget);

    mSource->offered = "file:///tmp/a.wav\r\n";
    mSource->Enter(mTarget, mSource->uriList, None);
    mSource->Position(mTarget, mRightX, mY);
    statuses = AnswersOnce(mSource->status, 2);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[1].data.l[1] & 1, 1);
    mSource->Leave(mTarget);
    ASSERT_TRUE(PumpUntil([&] { return !handler.Of(Platform::kMessageDragLeave).empty(); }));
    const std::vector<uint32_t> heard = {Platform::kMessageDragEnter, Platform::kMessageDragOver,
                                         Platform::kMessageDragLeave};
    EXPECT_EQ(DragMessages(), heard);

    // A window that stops taking drops says so to sources.
    System().AcceptDrops(mWindow, false);
    EXPECT_EQ(AnnouncedVersion(None), static_cast<Atom>(None));
}

} // namespace SdlDragAndDropTests
