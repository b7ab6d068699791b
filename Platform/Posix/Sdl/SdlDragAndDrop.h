#pragma once
// Files dragged from another program over our windows, spoken in the X drag-and-drop
// protocol on SDL's own connection. SDL would offer the files only once they were
// dropped; here the list is asked of the source once a drag, at its first position over
// the window, so the window has the files from the drag's entry on, its controls decide
// on them while the drag hovers, and the source is told at every move whether the window
// under the pointer takes them. The drop hands over the same list.
//
// The protocol's messages and the answer to the data request are taken off the
// connection as Xlib reads them, before SDL sees them (SDL would answer them too). What
// the window answers comes back through the queue: each message to it is posted with a
// reply that goes to the source once it was handled. Another program's list is taken
// with bounds: a source that does not hand it over in time, or hands over more than a
// list of files needs, is refused, and the drag goes on without the window hearing it.
//
//   SdlDragAndDrop drags(findWindow, post);
//   drags.Start(display);             // after SDL's start, before its connection closes
//   drags.SetAware(xWindow, true);    // the window takes drops
//   drags.Pump();                     // after every SDL_PumpEvents, and when
//                                     // MillisecondsUntilDue says
//   drags.Stop();                     // before SDL's connection closes
//
// Threading: the user-interface thread, the one that reads SDL's connection.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/WindowSystem.h"

struct _XDisplay;

namespace Platform::Sdl {

// The local files a text/uri-list names, in order: file URIs with no host or this
// machine's (`hostName`), escapes decoded. Comments, other schemes and other hosts' files
// are left out.
std::vector<std::string> LocalPathsOfUriList(std::string_view list, std::string_view hostName);

class SdlDragAndDrop {
public:
    // The window with this X id if it takes drops, else null.
    using FindWindow = std::function<WindowHandle(unsigned long xWindow)>;
    using Post = std::function<void(WindowMessage)>;

    SdlDragAndDrop(FindWindow findWindow, Post post);
    ~SdlDragAndDrop();
    SdlDragAndDrop(const SdlDragAndDrop&) = delete;
    SdlDragAndDrop& operator=(const SdlDragAndDrop&) = delete;

    // False when there is no connection, or another one is served already.
    bool Start(_XDisplay* display);
    void Stop();
    bool Started() const { return mDisplay != nullptr; }

    // Tells sources whether the window takes drops; a window that stops taking them ends
    // its drag without another word to it.
    void SetAware(unsigned long xWindow, bool aware);
    // Carries out what arrived, and ends a wait for a list that has lasted too long.
    void Pump();
    // How long until Pump has a wait to end; UINT32_MAX when nothing waits.
    uint32_t MillisecondsUntilDue() const;

    // How long a source has to hand over its list, and the longest list taken (bytes).
    static constexpr std::chrono::milliseconds kListWait{2000};
    static constexpr long kLongestList = 1 << 20;

private:
    enum class List { NotAsked, Asked, Have, Refused };
    struct Session {
        unsigned long source = 0;
        unsigned long target = 0;
        WindowHandle window = nullptr;
        int32_t version = 0;
        // The source offers a text/uri-list.
        bool files = false;
        List list = List::NotAsked;
        std::vector<std::u16string> paths;
        std::chrono::steady_clock::time_point listDeadline;
        // A position waits for the list before it is answered.
        bool positionWaiting = false;
        // The window has heard the enter.
        bool entered = false;
        bool dropping = false;
        int32_t x = 0, y = 0;
        // Tells a late answer from the session it was for.
        uint64_t serial = 0;
    };

    void OnClientMessage(const void* event);
    void OnSelectionNotify(const void* event);
    void Enter(unsigned long target, const long* data);
    void Position(unsigned long target, const long* data);
    void Leave(unsigned long target, const long* data);
    void Drop(unsigned long target, const long* data);
    // The list came (or will not): the waiting position is answered, a waiting drop made.
    void ListSettled(std::vector<std::u16string> paths);
    void AnswerPosition();
    void DeliverDrop();
    std::vector<std::u16string> ReadList(unsigned long requestor, unsigned long property);
    // Ends the session, telling its window when it heard the enter.
    void EndSession(bool tellWindow);
    void PostToWindow(uint32_t message, std::vector<uint8_t> payload, std::function<void(int64_t)> onHandled);
    void SendStatus(unsigned long source, unsigned long target, bool accept);
    void SendFinished(unsigned long source, unsigned long target, int32_t version, bool accepted);
    void SendToSource(unsigned long source, unsigned long type, const std::array<long, 5>& data);
    bool OffersFiles(unsigned long source, const long* data);

    FindWindow mFindWindow;
    Post mPost;
    _XDisplay* mDisplay = nullptr;
    Session mSession;
    bool mActive = false;
    uint64_t mNextSerial = 1;
    std::string mHostName;
};

} // namespace Platform::Sdl
