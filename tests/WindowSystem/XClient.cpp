// Finding, reading, moving and driving windows from another client of the X server.
#include "tests/WindowSystem/XClient.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <cctype>
#include <thread>

namespace TestSupport {
namespace {

using Clock = std::chrono::steady_clock;

// Casting to whole milliseconds cuts fractions, so 0.9 ms left counts as 0. The result is never
// negative, which matters because poll() takes a negative timeout as "wait forever".
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The server's answer to a request of ours that fails (a window that went away while we
// looked at it) must not end the test program.
int IgnoreErrors(::Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

XClient::XClient() : XClient(std::string()) {}

// Leaves mDisplay null when the display can't be opened or lacks XTest. The other methods pass
// mDisplay to Xlib unchecked, so a caller must see Connected() return true before using them. The
// error handler set here is Xlib's single one for the whole process, not one per connection.
XClient::XClient(const std::string& displayName)
{
    mDisplay = ::XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (mDisplay == nullptr)
        return;
    ::XSetErrorHandler(&IgnoreErrors);
    // Windows appearing, going and moving anywhere wake our waits.
    ::XSelectInput(mDisplay, DefaultRootWindow(mDisplay), SubstructureNotifyMask);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Without XTest no input can be played, so the connection is given up and counts as not
    // connected.
    if (!::XTestQueryExtension(mDisplay, &eventBase, &errorBase, &major, &minor)) {
        ::XCloseDisplay(mDisplay);
        mDisplay = nullptr;
    }
}

XClient::~XClient()
{
    if (mDisplay == nullptr)
        return;
    // Both helper windows are made on first use, so 0 means there is nothing to destroy.
    if (mClipboardOwner != 0)
        ::XDestroyWindow(mDisplay, mClipboardOwner);
    if (mDragSource != 0)
        ::XDestroyWindow(mDisplay, mDragSource);
    ::XCloseDisplay(mDisplay);
}

// Flushes the requests and waits until the server has processed them, so that effects are in place
// when the caller goes on. False keeps the events that arrive meanwhile in the queue; True would
// throw away selection requests and drag answers that DrainEvents has yet to handle.
void XClient::Sync()
{
    ::XSync(mDisplay, False);
}

bool XClient::WaitPointerFree(int timeoutMs)
{
    // A grab of our own is refused while another client holds one; taken, it is let go
    // at once.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The grab is tried before the clock is checked, so a timeout of 0 still makes one attempt.
    for (;;) {
        if (::XGrabPointer(mDisplay, DefaultRootWindow(mDisplay), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime) == GrabSuccess) {
            ::XUngrabPointer(mDisplay, CurrentTime);
            Sync();
            return true;
        }
        if (MillisecondsLeft(deadline) == 0)
            return false;
        // The server sends other clients no event when a grab ends, so this wait has to ask again
        // at short intervals.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool XClient::WaitForEvent(int timeoutMs)
{
    // Events that Xlib has already read off the connection sit in its own queue, where poll()
    // can't see them; without this check the wait could sleep although an event is there. XPending
    // also flushes our buffered requests, so the server gets them before we sleep.
    if (::XPending(mDisplay) > 0)
        return true;
    pollfd readable{ConnectionNumber(mDisplay), POLLIN, 0};
    return ::poll(&readable, 1, timeoutMs) > 0;
}

// Empties the queue without blocking. Selection requests are answered and drag answers kept;
// anything else, such as the root window's notifications, is dropped, having done its work by
// waking a wait.
void XClient::DrainEvents()
{
    while (::XPending(mDisplay) > 0) {
        XEvent event;
        ::XNextEvent(mDisplay, &event);
        if (event.type == SelectionRequest)
            AnswerSelectionRequest(&event);
        else if (event.type == ClientMessage && event.xclient.window == mDragSource && mDragSource != 0)
            KeepDragAnswer(&event);
    }
}

void XClient::ServeEvents()
{
    // Answers first, then waits for the server, so the replies have been processed on return.
    // Requests that come in during the Sync stay queued for the next drain.
    DrainEvents();
    Sync();
}

// The owning window is made once and reused, so a second call only replaces the text and claims
// the selection again. Asking the server for the owner afterwards is what tells whether the claim
// held.
bool XClient::OwnClipboard(std::string_view utf8)
{
    if (mClipboardOwner == 0)
        mClipboardOwner = ::XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1, 1, 0, 0, 0);
    mClipboardText.assign(utf8);
    const Atom clipboard = ::XInternAtom(mDisplay, "CLIPBOARD", False);
    ::XSetSelectionOwner(mDisplay, clipboard, mClipboardOwner, CurrentTime);
    Sync();
    return ::XGetSelectionOwner(mDisplay, clipboard) == mClipboardOwner;
}

// The data is written to the requestor's property first and SelectionNotify sent after, because
// the requestor reads the property once it is notified. The owner window named in the request
// tells a drag's request from a clipboard one.
void XClient::AnswerSelectionRequest(const void* requestEvent)
{
    const XSelectionRequestEvent& request = static_cast<const XEvent*>(requestEvent)->xselectionrequest;
    const Atom utf8String = ::XInternAtom(mDisplay, "UTF8_STRING", False);
    const Atom targets = ::XInternAtom(mDisplay, "TARGETS", False);
    // An old requestor names no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None in the reply means refusal. It stays so unless a branch below has written the data, so
    // an unknown target still gets an answer and its requestor isn't left waiting.
    reply.xselection.property = None;
    if (request.owner == mDragSource && mDragSource != 0) {
        if (request.target == ::XInternAtom(mDisplay, "text/uri-list", False)) {
            ::XChangeProperty(mDisplay, request.requestor, property, request.target, 8, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(mDragList.data()),
                              static_cast<int>(mDragList.size()));
            reply.xselection.property = property;
        }
    } else if (request.owner == mClipboardOwner && mClipboardOwner != 0) {
        if (request.target == utf8String) {
            ::XChangeProperty(mDisplay, request.requestor, property, request.target, 8, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(mClipboardText.data()),
                              static_cast<int>(mClipboardText.size()));
            reply.xselection.property = property;
        } else if (request.target == targets) {
            // Xlib takes format 32 data as an array of longs, even where a long has 64 bits. Atom
            // is an unsigned long, so the array fits as it is, and the length counts items, not
            // bytes.
            const Atom offered[] = {targets, utf8String};
            ::XChangeProperty(mDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(offered), 2);
            reply.xselection.property = property;
        }
    }
    ::XSendEvent(mDisplay, request.requestor, False, NoEventMask, &reply);
    ::XFlush(mDisplay);
}

bool XClient::BeginDrag(std::string_view uriList)
{
    if (mDragSource == 0)
        mDragSource = ::XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1, 1, 0, 0, 0);
    mDragList.assign(uriList);
    // Answers kept from an earlier drag would otherwise be returned by NextDragAnswer as if they
    // belonged to this one.
    for (std::vector<int>& answers : mDragAnswers)
        answers.clear();
    const Atom selection = ::XInternAtom(mDisplay, "XdndSelection", False);
    ::XSetSelectionOwner(mDisplay, selection, mDragSource, CurrentTime);
    Sync();
    return ::XGetSelectionOwner(mDisplay, selection) == mDragSource;
}

// The protocol wants the source window in l[0], so data[0] to data[3] land in l[1] to l[4].
// BeginDrag must have run before: mDragSource is 0 until then, and the target would have no window
// to answer to.
void XClient::SendDragMessage(XWindow target, const char* type, const long (&data)[4])
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = ::XInternAtom(mDisplay, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(mDragSource);
    for (int i = 0; i < 4; ++i)
        event.xclient.data.l[i + 1] = data[i];
    ::XSendEvent(mDisplay, target, False, NoEventMask, &event);
    Sync();
}

void XClient::DragEnter(XWindow target)
{
    // Version 5, the file list the only type.
    SendDragMessage(target, "XdndEnter",
                    {5L << 24, static_cast<long>(::XInternAtom(mDisplay, "text/uri-list", False)), 0, 0});
}

// The protocol carries root coordinates, x in the high 16 bits and y in the low 16. With the
// client area at (100, 50), the point (40, 30) becomes (140, 80), packed as 140 * 65536 + 80 =
// 9175120. Both root values must lie within 0 to 65535, or they spill into each other.
void XClient::DragPosition(XWindow target, int32_t x, int32_t y)
{
    const Rect client = GetRect(target);
    const long rootX = client.x + x;
    const long rootY = client.y + y;
    SendDragMessage(target, "XdndPosition",
                    {0, (rootX << 16) | rootY, CurrentTime,
                     static_cast<long>(::XInternAtom(mDisplay, "XdndActionCopy", False))});
}

void XClient::DragLeave(XWindow target)
{
    SendDragMessage(target, "XdndLeave", {0, 0, 0, 0});
}

// The target asks for the file list with a selection request that is answered in DrainEvents, so
// follow this with NextDragAnswer or another wait that handles events.
void XClient::DragDrop(XWindow target)
{
    SendDragMessage(target, "XdndDrop", {0, CurrentTime, 0, 0});
}

// Bit 0 of l[1] is the accept flag in both messages; the other bits are masked off, so what is
// kept is 0 or 1. Other message types are ignored.
void XClient::KeepDragAnswer(const void* clientMessageEvent)
{
    const XClientMessageEvent& message = static_cast<const XEvent*>(clientMessageEvent)->xclient;
    if (message.message_type == ::XInternAtom(mDisplay, "XdndStatus", False))
        mDragAnswers[static_cast<int>(DragAnswer::ToPosition)].push_back(static_cast<int>(message.data.l[1] & 1));
    else if (message.message_type == ::XInternAtom(mDisplay, "XdndFinished", False))
        mDragAnswers[static_cast<int>(DragAnswer::ToDrop)].push_back(static_cast<int>(message.data.l[1] & 1));
}

// Answers come out oldest first, one per call, and an answer that arrived before the call is
// returned at once. Draining here also serves the target's request for the file list, without
// which it could not finish a drop.
int XClient::NextDragAnswer(DragAnswer kind, int timeoutMs)
{
    std::vector<int>& answers = mDragAnswers[static_cast<int>(kind)];
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DrainEvents();
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || !WaitForEvent(left))
            return -1;
    }
}

// Goes depth first and tests a window before its children, so a matching parent wins over a match
// inside it. An excluded or unviewable window cuts off its whole subtree. A window that vanishes
// midway makes its queries fail, which counts as no match.
XWindow XClient::Search(XWindow window, std::string_view className, std::string_view title, XWindow except)
{
    if (window == except)
        return 0;
    XWindowAttributes attributes;
    if (window != DefaultRootWindow(mDisplay) &&
        (!::XGetWindowAttributes(mDisplay, window, &attributes) || attributes.map_state != IsViewable))
        return 0;
    XClassHint hint{nullptr, nullptr};
    if (::XGetClassHint(mDisplay, window, &hint)) {
        // The comparison must come before the frees below, since res_class points into memory they
        // release.
        bool match = hint.res_class != nullptr && className == hint.res_class;
        ::XFree(hint.res_name);
        ::XFree(hint.res_class);
        if (match && !title.empty()) {
            char* name = nullptr;
            match = ::XFetchName(mDisplay, window, &name) && name != nullptr && title == name;
            if (name != nullptr)
                ::XFree(name);
        }
        if (match)
            return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!::XQueryTree(mDisplay, window, &root, &parent, &children, &count))
        return 0;
    // XQueryTree lists children from bottom to top, hence the backward loop: with three children
    // it visits 2, 1, 0, and with none it doesn't run.
    XWindow found = 0;
    // Top of the stacking order first: the window shown over the others.
    for (unsigned int i = count; i-- > 0 && found == 0;)
        found = Search(children[i], className, title, except);
    if (children != nullptr)
        ::XFree(children);
    return found;
}

// Draining before the search means that an event arriving during it stays queued and ends the wait
// at once, so a window mapped just after being passed over gets another look. A timeout of 0
// searches once.
XWindow XClient::FindWindow(std::string_view className, std::string_view title, int timeoutMs, XWindow except)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DrainEvents();
        if (const XWindow found = Search(DefaultRootWindow(mDisplay), className, title, except))
            return found;
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || !WaitForEvent(left))
            return 0;
    }
}

bool XClient::WaitWindowGone(XWindow window, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DrainEvents();
        XWindowAttributes attributes;
        // A destroyed window makes the query fail, its error swallowed by IgnoreErrors. A window
        // that is mapped under an unmapped parent isn't viewable either and counts as gone.
        if (!::XGetWindowAttributes(mDisplay, window, &attributes) || attributes.map_state != IsViewable)
            return true;
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || !WaitForEvent(left))
            return false;
    }
}

// The position in the attributes is relative to the parent, so the origin is translated to root
// coordinates instead. A window that can't be queried gives a rectangle of zeros.
XClient::Rect XClient::GetRect(XWindow window)
{
    XWindowAttributes attributes;
    if (!::XGetWindowAttributes(mDisplay, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    ::XTranslateCoordinates(mDisplay, window, DefaultRootWindow(mDisplay), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

void XClient::MoveWindow(XWindow window, int32_t x, int32_t y)
{
    ::XMoveWindow(mDisplay, window, x, y);
    Sync();
}

XWindow XClient::Root() const
{
    return DefaultRootWindow(mDisplay);
}

// Returns an empty image when the window isn't viewable or the server gives no picture, so a
// caller should check the size before reading pixels.
Image XClient::Screenshot(XWindow window)
{
    Image image;
    XWindowAttributes attributes;
    if (!::XGetWindowAttributes(mDisplay, window, &attributes) || attributes.map_state != IsViewable)
        return image;
    XImage* shot = ::XGetImage(mDisplay, window, 0, 0, static_cast<unsigned>(attributes.width),
                               static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            // Pixel 0x336699 splits into 0x33, 0x66 and 0x99 and is stored as 0xFF336699. The top
            // byte is set because the masks leave no alpha. Rows follow one another without
            // padding, so a pixel's index is y * width + x.
            const unsigned long pixel = XGetPixel(shot, x, y);
            // The server's 24-bit visual: red, green and blue masks in the usual places.
            const uint32_t red = static_cast<uint32_t>((pixel & shot->red_mask) >> 16) & 0xFF;
            const uint32_t green = static_cast<uint32_t>((pixel & shot->green_mask) >> 8) & 0xFF;
            const uint32_t blue = static_cast<uint32_t>(pixel & shot->blue_mask) & 0xFF;
            image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] =
                0xFF000000u | (red << 16) | (green << 8) | blue;
        }
    }
    // Frees the picture's pixel data along with the XImage.
    XDestroyImage(shot);
    return image;
}

void XClient::PaintOver(XWindow window, uint32_t color)
{
    XWindowAttributes attributes;
    if (!::XGetWindowAttributes(mDisplay, window, &attributes))
        return;
    GC gc = ::XCreateGC(mDisplay, window, 0, nullptr);
    // The server's 24-bit visual: the pixel is the colour.
    ::XSetForeground(mDisplay, gc, color);
    ::XFillRectangle(mDisplay, window, gc, 0, 0, static_cast<unsigned>(attributes.width),
                     static_cast<unsigned>(attributes.height));
    ::XFreeGC(mDisplay, gc);
    Sync();
}

// If the focused window later stops being viewable, the focus falls back to whichever window is
// under the pointer.
void XClient::Focus(XWindow window)
{
    ::XSetInputFocus(mDisplay, window, RevertToPointerRoot, CurrentTime);
    Sync();
}

// XTest moves the pointer in root coordinates, so the window's current origin is added. The last
// argument of the XTest calls is a delay in milliseconds; CurrentTime is 0 and so means at once.
void XClient::MovePointer(XWindow window, int32_t x, int32_t y)
{
    const Rect rect = GetRect(window);
    ::XTestFakeMotionEvent(mDisplay, DefaultScreen(mDisplay), rect.x + x, rect.y + y, CurrentTime);
    Sync();
}

void XClient::Click(XWindow window, int32_t x, int32_t y, uint32_t button)
{
    MovePointer(window, x, y);
    ::XTestFakeButtonEvent(mDisplay, button, True, CurrentTime);
    ::XTestFakeButtonEvent(mDisplay, button, False, CurrentTime);
    Sync();
}

// The button stays down after this returns, so each Press needs a Release with the same button.
// MovePointer calls in between make a drag.
void XClient::Press(XWindow window, int32_t x, int32_t y, uint32_t button)
{
    MovePointer(window, x, y);
    ::XTestFakeButtonEvent(mDisplay, button, True, CurrentTime);
    Sync();
}

void XClient::Release(XWindow window, int32_t x, int32_t y, uint32_t button)
{
    MovePointer(window, x, y);
    ::XTestFakeButtonEvent(mDisplay, button, False, CurrentTime);
    Sync();
}

void XClient::Wheel(XWindow window, int32_t x, int32_t y, int32_t steps, bool horizontal)
{
    MovePointer(window, x, y);
    // X reports a wheel step as a press and release of a button, so -3 vertical steps are three
    // clicks of button 5. With 0 steps the pointer still moves but nothing is clicked.
    const unsigned int button = horizontal ? (steps > 0 ? 7u : 6u) : (steps > 0 ? 4u : 5u);
    for (int32_t i = 0; i < (steps > 0 ? steps : -steps); ++i) {
        ::XTestFakeButtonEvent(mDisplay, button, True, CurrentTime);
        ::XTestFakeButtonEvent(mDisplay, button, False, CurrentTime);
    }
    Sync();
}

void XClient::Key(std::string_view keysym, std::initializer_list<std::string_view> modifiers)
{
    // A keycode names a physical key and carries no shift state, so a shifted symbol needs
    // "Shift_L" among the modifiers. The copy into a std::string gives Xlib the terminating zero
    // that a string_view may lack.
    auto code = [this](std::string_view name) {
        return ::XKeysymToKeycode(mDisplay, ::XStringToKeysym(std::string(name).c_str()));
    };
    for (std::string_view modifier : modifiers)
        ::XTestFakeKeyEvent(mDisplay, code(modifier), True, CurrentTime);
    ::XTestFakeKeyEvent(mDisplay, code(keysym), True, CurrentTime);
    ::XTestFakeKeyEvent(mDisplay, code(keysym), False, CurrentTime);
    // Modifiers go up in the reverse of the order they went down, as nested holds do; one left
    // down would alter the keys that follow.
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
        ::XTestFakeKeyEvent(mDisplay, code(*it), False, CurrentTime);
    Sync();
}

void XClient::Type(std::string_view text)
{
    // Letters and digits are their own keysym names, but a space is called "space". Punctuation
    // has names of its own too, so it needs Key with that name.
    for (const char c : text)
        Key(c == ' ' ? std::string_view("space") : std::string_view(&c, 1));
}

// This only asks: the program decides whether and when to close. Sync covers the server's
// delivery, not the program's reaction, so use WaitWindowGone to see the result.
void XClient::RequestClose(XWindow window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = ::XInternAtom(mDisplay, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(::XInternAtom(mDisplay, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    ::XSendEvent(mDisplay, window, False, NoEventMask, &event);
    Sync();
}

} // namespace TestSupport
