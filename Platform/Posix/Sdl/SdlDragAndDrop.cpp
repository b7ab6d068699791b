#include "Platform/Posix/Sdl/SdlDragAndDrop.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "Platform/Posix/Graphics/Utf16.h"
#include "Platform/Posix/Sdl/SdlWindowPart.h"

// Xlib's macros last, so they cannot reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace Platform::Sdl {

namespace {

// The protocol version we speak: the source takes the lower of its own and ours.
constexpr long kVersion = 5;

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// What Xlib's reading hands over: the hook has no argument of its own, so the one served
// connection, its atoms and what was taken off it live here. The lock is only ever taken
// inside Xlib's own (while it reads) or with no Xlib call under it.
struct Taken {
    std::mutex lock;
    Display* display = nullptr;
    WireToEvent previousClientMessage = nullptr;
    WireToEvent previousSelectionNotify = nullptr;
    Atom enter = None, position = None, leave = None, drop = None, selection = None;
    std::vector<XEvent> events;
};
Taken gTaken;

Bool TakeDragEvents(Display* display, XEvent* out, xEvent* wire)
{
    const int type = wire->u.u.type & 0x7F;
    std::lock_guard<std::mutex> guard(gTaken.lock);
    const WireToEvent previous =
        type == ClientMessage ? gTaken.previousClientMessage : gTaken.previousSelectionNotify;
    if (previous == nullptr || !previous(display, out, wire))
        return False;
    if (display != gTaken.display)
        return True;
    bool ours = false;
    if (type == ClientMessage) {
        const Atom kind = out->xclient.message_type;
        ours = out->xclient.format == 32 &&
               (kind == gTaken.enter || kind == gTaken.position || kind == gTaken.leave || kind == gTaken.drop);
    } else {
        ours = out->xselection.selection == gTaken.selection;
    }
    if (!ours)
        return True;
    gTaken.events.push_back(*out);
    // Not queued: SDL never sees it.
    return False;
}

struct Atoms {
    Atom aware = None, enter = None, position = None, status = None, leave = None, drop = None, finished = None;
    Atom selection = None, typeList = None, actionCopy = None, uriList = None, property = None, incr = None;
};
Atoms gAtoms;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
    if (text.size() < start.size())
        return false;
    for (size_t i = 0; i < start.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != start[i])
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> LocalPathsOfUriList(std::string_view list, std::string_view hostName)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view line = list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#' || !StartsWithNoCase(line, "file:"))
            continue;
        std::string_view rest = line.substr(5);
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            const size_t slash = rest.find('/');
            if (slash == std::string_view::npos)
                continue;
            const std::string_view host = rest.substr(0, slash);
            // Another machine's file is not ours to open.
            if (!host.empty() && host != "localhost" && host != hostName)
                continue;
            rest.remove_prefix(slash);
        } else if (!rest.starts_with("/")) {
            continue;
        }
        std::string path;
        bool named = true;
        for (size_t i = 0; i < rest.size(); ++i) {
            const int high = rest[i] == '%' && i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
            const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
            if (low < 0) {
                if (rest[i] == '\0')
                    named = false;
                path += rest[i];
                continue;
            }
            const char decoded = static_cast<char>(high * 16 + low);
            // No file's name holds a NUL: such a line names nothing.
            if (decoded == '\0')
                named = false;
            path += decoded;
            i += 2;
        }
        if (named)
            paths.push_back(std::move(path));
    }
    return paths;
}

SdlDragAndDrop::SdlDragAndDrop(FindWindow findWindow, Post post)
    : mFindWindow(std::move(findWindow)), mPost(std::move(post))
{
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) == 0)
        mHostName = name;
}

SdlDragAndDrop::~SdlDragAndDrop()
{
    Stop();
}

bool SdlDragAndDrop::Start(_XDisplay* display)
{
    if (display == nullptr || mDisplay != nullptr)
        return false;
    {
        std::lock_guard<std::mutex> guard(gTaken.lock);
        if (gTaken.display != nullptr)
            return false;
    }
    const auto intern = [display](const char* name) { return XInternAtom(display, name, False); };
    gAtoms.aware = intern("XdndAware");
    gAtoms.enter = intern("XdndEnter");
    gAtoms.position = intern("XdndPosition");
    gAtoms.status = intern("XdndStatus");
    gAtoms.leave = intern("XdndLeave");
    gAtoms.drop = intern("XdndDrop");
    gAtoms.finished = intern("XdndFinished");
    gAtoms.selection = intern("XdndSelection");
    gAtoms.typeList = intern("XdndTypeList");
    gAtoms.actionCopy = intern("XdndActionCopy");
    gAtoms.uriList = intern("text/uri-list");
    gAtoms.property = intern("KOLDIVANT_DROPPED_FILES");
    gAtoms.incr = intern("INCR");
    {
        std::lock_guard<std::mutex> guard(gTaken.lock);
        gTaken.display = display;
        gTaken.enter = gAtoms.enter;
        gTaken.position = gAtoms.position;
        gTaken.leave = gAtoms.leave;
        gTaken.drop = gAtoms.drop;
        gTaken.selection = gAtoms.selection;
        gTaken.events.clear();
    }
    // Setting a converter takes Xlib's lock, which the hook runs under: ours is not held.
    const WireToEvent previousClient = XESetWireToEvent(display, ClientMessage, TakeDragEvents);
    const WireToEvent previousSelection = XESetWireToEvent(display, SelectionNotify, TakeDragEvents);
    {
        std::lock_guard<std::mutex> guard(gTaken.lock);
        gTaken.previousClientMessage = previousClient;
        gTaken.previousSelectionNotify = previousSelection;
    }
    mDisplay = display;
    return true;
}

void SdlDragAndDrop::Stop()
{
    if (mDisplay == nullptr)
        return;
    WireToEvent previousClient = nullptr;
    WireToEvent previousSelection = nullptr;
    {
        std::lock_guard<std::mutex> guard(gTaken.lock);
        previousClient = gTaken.previousClientMessage;
        previousSelection = gTaken.previousSelectionNotify;
    }
    XESetWireToEvent(mDisplay, ClientMessage, previousClient);
    XESetWireToEvent(mDisplay, SelectionNotify, previousSelection);
    {
        std::lock_guard<std::mutex> guard(gTaken.lock);
        gTaken.display = nullptr;
        gTaken.previousClientMessage = nullptr;
        gTaken.previousSelectionNotify = nullptr;
        gTaken.events.clear();
    }
    mActive = false;
    mDisplay = nullptr;
}

void SdlDragAndDrop::SetAware(unsigned long xWindow, bool aware)
{
    if (mDisplay == nullptr || xWindow == 0)
        return;
    if (aware) {
        const Atom version = kVersion;
        XChangeProperty(mDisplay, xWindow, gAtoms.aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    } else {
        XDeleteProperty(mDisplay, xWindow, gAtoms.aware);
        if (mActive && mSession.target == xWindow)
            mActive = false;
    }
    XFlush(mDisplay);
}

void SdlDragAndDrop::Pump()
{
    if (mDisplay == nullptr)
        return;
    // Reading a property may take more off the connection: go on until nothing is left.
    for (;;) {
        std::vector<XEvent> events;
        {
            std::lock_guard<std::mutex> guard(gTaken.lock);
            events.swap(gTaken.events);
        }
        if (events.empty())
            break;
        for (const XEvent& event : events) {
            if (event.type == ClientMessage)
                OnClientMessage(&event);
            else
                OnSelectionNotify(&event);
        }
    }
    // A source that does not hand its list over is refused, as one without files; its
    // late answer is let go when it comes.
    if (mActive && mSession.list == List::Asked && std::chrono::steady_clock::now() >= mSession.listDeadline)
        ListSettled({});
}

uint32_t SdlDragAndDrop::MillisecondsUntilDue() const
{
    if (mDisplay == nullptr || !mActive || mSession.list != List::Asked)
        return UINT32_MAX;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(mSession.listDeadline -
                                                                   std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0;
}

void SdlDragAndDrop::OnClientMessage(const void* raw)
{
    const XClientMessageEvent& event = static_cast<const XEvent*>(raw)->xclient;
    const long* data = event.data.l;
    if (event.message_type == gAtoms.enter)
        Enter(event.window, data);
    else if (event.message_type == gAtoms.position)
        Position(event.window, data);
    else if (event.message_type == gAtoms.leave)
        Leave(event.window, data);
    else if (event.message_type == gAtoms.drop)
        Drop(event.window, data);
}

bool SdlDragAndDrop::OffersFiles(unsigned long source, const long* data)
{
    // Up to three types travel in the message; more are listed on the source's window.
    if ((data[1] & 1) == 0)
        return std::find(data + 2, data + 5, static_cast<long>(gAtoms.uriList)) != data + 5;
    const std::vector<unsigned long> types =
        SdlWindowPart::ReadLongProperty(mDisplay, source, gAtoms.typeList, XA_ATOM, 4096);
    return std::find(types.begin(), types.end(), gAtoms.uriList) != types.end();
}

void SdlDragAndDrop::Enter(unsigned long target, const long* data)
{
    // One pointer drags one thing: whatever was under way before has ended.
    if (mActive)
        EndSession(true);
    const int32_t version = static_cast<int32_t>((static_cast<unsigned long>(data[1]) >> 24) & 0xFF);
    const WindowHandle window = mFindWindow(target);
    // A source must speak no newer version than the one we announce.
    if (window == nullptr || version > kVersion)
        return;
    mSession = {};
    mSession.source = static_cast<unsigned long>(data[0]);
    mSession.target = target;
    mSession.window = window;
    mSession.version = version;
    mSession.files = OffersFiles(mSession.source, data);
    mSession.serial = mNextSerial++;
    mActive = true;
}

void SdlDragAndDrop::Position(unsigned long target, const long* data)
{
    const unsigned long source = static_cast<unsigned long>(data[0]);
    if (!mActive || mSession.source != source || mSession.target != target || !mSession.files ||
        mSession.dropping || mSession.list == List::Refused) {
        SendStatus(source, target, false);
        return;
    }
    const unsigned long point = static_cast<unsigned long>(data[2]);
    mSession.x = static_cast<int16_t>((point >> 16) & 0xFFFF);
    mSession.y = static_cast<int16_t>(point & 0xFFFF);
    if (mSession.list == List::Have) {
        AnswerPosition();
        return;
    }
    // The source waits for the answer to this position; a later one only moves the
    // point it will be answered at.
    mSession.positionWaiting = true;
    if (mSession.list == List::Asked)
        return;
    // The list is asked for once a drag, at its first position: from then on the
    // window's controls decide with the files in hand. The source checks the time of the
    // request against its drag's.
    const Time time = mSession.version >= 1 ? static_cast<Time>(data[3]) : CurrentTime;
    mSession.list = List::Asked;
    mSession.listDeadline = std::chrono::steady_clock::now() + kListWait;
    XDeleteProperty(mDisplay, target, gAtoms.property);
    XConvertSelection(mDisplay, gAtoms.selection, gAtoms.uriList, gAtoms.property, target, time);
    XFlush(mDisplay);
}

void SdlDragAndDrop::AnswerPosition()
{
    // The window hears the enter, with the files, where the pointer first is.
    if (!mSession.entered) {
        mSession.entered = true;
        PostToWindow(kMessageDragEnter, EncodeDroppedFiles(mSession.paths), nullptr);
    }
    const uint64_t serial = mSession.serial;
    const unsigned long source = mSession.source;
    const unsigned long target = mSession.target;
    PostToWindow(kMessageDragOver, {}, [this, serial, source, target](int64_t effect) {
        // An answer for a drag that has ended (left, dropped, replaced) has nobody to go to.
        if (mDisplay != nullptr && mActive && mSession.serial == serial && !mSession.dropping)
            SendStatus(source, target, effect == 1);
    });
}

void SdlDragAndDrop::Leave(unsigned long target, const long* data)
{
    if (mActive && mSession.source == static_cast<unsigned long>(data[0]) && mSession.target == target)
        EndSession(true);
}

void SdlDragAndDrop::Drop(unsigned long target, const long* data)
{
    const unsigned long source = static_cast<unsigned long>(data[0]);
    if (!mActive || mSession.source != source || mSession.target != target) {
        SendFinished(source, target, kVersion, false);
        return;
    }
    // Without a position first no list was asked for: nothing to drop.
    const bool listed = mSession.list == List::Have || mSession.list == List::Asked;
    if (!mSession.files || !listed || mSession.dropping) {
        const int32_t version = mSession.version;
        EndSession(true);
        SendFinished(source, target, version, false);
        return;
    }
    mSession.dropping = true;
    // A drop before the list came waits for it.
    if (mSession.list == List::Have)
        DeliverDrop();
}

void SdlDragAndDrop::DeliverDrop()
{
    const unsigned long source = mSession.source;
    const unsigned long target = mSession.target;
    const int32_t version = mSession.version;
    PostToWindow(kMessageDragDrop, EncodeDroppedFiles(mSession.paths),
                 [this, source, target, version](int64_t effect) {
                     if (mDisplay != nullptr)
                         SendFinished(source, target, version, effect == 1);
                 });
    EndSession(false);
}

void SdlDragAndDrop::OnSelectionNotify(const void* raw)
{
    const XSelectionEvent& event = static_cast<const XEvent*>(raw)->xselection;
    const bool awaited = mActive && mSession.list == List::Asked && event.requestor == mSession.target &&
                         event.target == gAtoms.uriList;
    if (!awaited) {
        // A late answer leaves nothing behind on our window.
        if (event.property == gAtoms.property)
            XDeleteProperty(mDisplay, event.requestor, event.property);
        return;
    }
    std::vector<std::u16string> paths;
    if (event.property != None) {
        paths = ReadList(event.requestor, event.property);
        XDeleteProperty(mDisplay, event.requestor, event.property);
    }
    ListSettled(std::move(paths));
}

std::vector<std::u16string> SdlDragAndDrop::ReadList(unsigned long requestor, unsigned long property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* bytes = nullptr;
    // One read of at most the longest list: what is longer is not a list of files to
    // take whole. A list sent in parts (INCR) is not taken either: it would need the
    // property's changes followed, and no file manager sends one for a drag.
    const bool whole = XGetWindowProperty(mDisplay, requestor, property, 0, kLongestList / 4, False,
                                          AnyPropertyType, &type, &format, &count, &after, &bytes) == Success &&
                       type != gAtoms.incr && format == 8 && bytes != nullptr && after == 0;
    std::string list;
    if (whole)
        list.assign(reinterpret_cast<const char*>(bytes), count);
    if (bytes != nullptr)
        XFree(bytes);
    std::vector<std::u16string> paths;
    for (const std::string& path : LocalPathsOfUriList(list, mHostName))
        paths.push_back(Imaging::Utf8ToUtf16(path));
    return paths;
}

void SdlDragAndDrop::ListSettled(std::vector<std::u16string> paths)
{
    if (paths.empty()) {
        // No file of ours to hand over: refused, as a drag of something else is, and the
        // window never hears of it.
        mSession.list = List::Refused;
        if (mSession.dropping) {
            EndSession(false);
            SendFinished(mSession.source, mSession.target, mSession.version, false);
        } else if (mSession.positionWaiting) {
            mSession.positionWaiting = false;
            SendStatus(mSession.source, mSession.target, false);
        }
        return;
    }
    mSession.list = List::Have;
    mSession.paths = std::move(paths);
    if (mSession.positionWaiting) {
        mSession.positionWaiting = false;
        AnswerPosition();
    }
    if (mSession.dropping)
        DeliverDrop();
}

void SdlDragAndDrop::EndSession(bool tellWindow)
{
    if (tellWindow && mSession.entered)
        PostToWindow(kMessageDragLeave, {}, nullptr);
    mActive = false;
    // An ended drag keeps no list.
    mSession.paths = {};
}

void SdlDragAndDrop::PostToWindow(uint32_t message, std::vector<uint8_t> payload,
                                  std::function<void(int64_t)> onHandled)
{
    WindowMessage posted;
    posted.window = mSession.window;
    posted.message = message;
    // The source holds the pointer's buttons; no key state travels with the protocol.
    posted.wParam = 0;
    posted.lParam = MakePointParam(mSession.x, mSession.y);
    posted.payload = std::move(payload);
    posted.onHandled = std::move(onHandled);
    mPost(std::move(posted));
}

void SdlDragAndDrop::SendStatus(unsigned long source, unsigned long target, bool accept)
{
    // Bit 1: positions keep coming on every move; the empty rectangle says the same to
    // sources that look only at it. Each control decides for itself.
    SendToSource(source, gAtoms.status,
                 {static_cast<long>(target), (accept ? 1 : 0) | 2, 0, 0,
                  accept ? static_cast<long>(gAtoms.actionCopy) : static_cast<long>(None)});
}

void SdlDragAndDrop::SendFinished(unsigned long source, unsigned long target, int32_t version, bool accepted)
{
    // Sources before version 5 read only the target.
    const bool answer = version >= 5;
    SendToSource(source, gAtoms.finished,
                 {static_cast<long>(target), answer && accepted ? 1 : 0,
                  answer && accepted ? static_cast<long>(gAtoms.actionCopy) : static_cast<long>(None), 0, 0});
}

void SdlDragAndDrop::SendToSource(unsigned long source, unsigned long type, const std::array<long, 5>& data)
{
    XEvent event{};
    XClientMessageEvent& message = event.xclient;
    message.type = ClientMessage;
    message.display = mDisplay;
    message.window = source;
    message.message_type = type;
    message.format = 32;
    std::copy(data.begin(), data.end(), message.data.l);
    XSendEvent(mDisplay, source, False, NoEventMask, &event);
    XFlush(mDisplay);
}

} // namespace Platform::Sdl
