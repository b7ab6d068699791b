#pragma once
// Another program on the test's X server: it finds a program's windows, reads what the
// server shows of them, moves them as a window manager would, and plays real input
// through the XTest extension, so what the program under test receives went the whole
// way through the server.
//
//   XClient x;                                  // $DISPLAY
//   const XWindow main = x.FindWindow("VoskKoldivantMainWindowClass", "", 10'000);
//   x.Click(main, 40, 30, 1);                   // left button at client point (40, 30)
//   TestSupport::Image shot = x.Screenshot(main);
//
// Every wait has a bound and ends early on the event it waits for.
//
// Threading: the test's thread only.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/Support/ImageCompare.h"

// Xlib's own types, without its header: its macros would clash with the platform's names.
struct _XDisplay;

namespace TestSupport {

// A window of the X server (Xlib's Window).
using XWindow = unsigned long;

class XClient {
public:
    // Opens $DISPLAY, or the display of that name; Connected() says whether it could.
    XClient();
    explicit XClient(const std::string& displayName);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Connected() const { return mDisplay != nullptr; }
    _XDisplay* GetDisplay() const { return mDisplay; }

    // The first mapped window other than `except` whose class hint's class is `className`
    // and, when `title` is not empty, whose name is `title`, searched from the top of the
    // stacking order down; 0 when none appeared within the time.
    XWindow FindWindow(std::string_view className, std::string_view title, int timeoutMs, XWindow except = 0);
    // Whether the window is gone (or unmapped) within the time.
    bool WaitWindowGone(XWindow window, int timeoutMs);

    // The window's client area in root coordinates, read back from the server.
    struct Rect {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };
    Rect GetRect(XWindow window);
    // Moves the window to the root point, as a window manager would, and waits until the
    // server has done it.
    void MoveWindow(XWindow window, int32_t x, int32_t y);
    // The whole screen, for a screenshot of everything shown.
    XWindow Root() const;

    // What the server shows of the window's client area, 0xFFRRGGBB pixels.
    Image Screenshot(XWindow window);
    // Takes screenshots until `check` accepts one or the time is up; the last one.
    template <class Check>
    Image ScreenshotWhen(XWindow window, int timeoutMs, Check check);

    // Draws one colour (0xRRGGBB) over the whole client area, as any client may: the
    // program is not told, so only a repaint of its own brings its pixels back.
    void PaintOver(XWindow window, uint32_t color);

    // Gives the window the keyboard, as a window manager gives it to a window it shows.
    void Focus(XWindow window);

    // Waits until no client holds the pointer (at most `timeoutMs`); whether it is free.
    // A program's window in front holds it while the pointer is over it, and lets go only
    // once it has heard that it lost the focus: until then the server hands every move
    // and click to that window, wherever the pointer is.
    bool WaitPointerFree(int timeoutMs);

    // Input through XTest, at client points of the window.
    void MovePointer(XWindow window, int32_t x, int32_t y);
    void Click(XWindow window, int32_t x, int32_t y, uint32_t button);
    // A button held down, and let go, at client points: holds and drags.
    void Press(XWindow window, int32_t x, int32_t y, uint32_t button);
    void Release(XWindow window, int32_t x, int32_t y, uint32_t button);
    // Steps of the wheel: positive away from the user (buttons 4 and 5), or to the right
    // when horizontal (buttons 7 and 6).
    void Wheel(XWindow window, int32_t x, int32_t y, int32_t steps, bool horizontal = false);
    // One key by its keysym name ("F2", "a", "Return"), pressed and released while the
    // modifiers named by their keysyms ("Control_L", "Alt_L", "Shift_L") are held.
    void Key(std::string_view keysym, std::initializer_list<std::string_view> modifiers = {});
    // Lower-case letters, digits and spaces, key by key.
    void Type(std::string_view text);
    // The close request a window manager sends (WM_DELETE_WINDOW).
    void RequestClose(XWindow window);

    // Takes the CLIPBOARD selection with this UTF-8 text, as a program that copied it;
    // whether the server made us its owner. The text goes out only while this client
    // handles its events: in every wait above, and in ServeEvents.
    bool OwnClipboard(std::string_view utf8);
    // Answers what the server has for us now (requests for the clipboard's text or a
    // drag's files).
    void ServeEvents();

    // Drags files over a window as a file manager does, in the X drag-and-drop protocol:
    // BeginDrag takes the drag's selection with this text/uri-list, which goes out when
    // the target asks for it (in every wait); the other calls send the protocol's
    // messages, points in the target's client coordinates.
    bool BeginDrag(std::string_view uriList);
    void DragEnter(XWindow target);
    void DragPosition(XWindow target, int32_t x, int32_t y);
    void DragLeave(XWindow target);
    void DragDrop(XWindow target);
    // The target's next answer to a position (XdndStatus) or to the drop (XdndFinished):
    // 1 when it takes the files, 0 when it refuses them, -1 when none came in time.
    enum class DragAnswer { ToPosition, ToDrop };
    int NextDragAnswer(DragAnswer kind, int timeoutMs);

private:
    void Sync();
    // Waits at most `timeoutMs` for the server to have something to say; whether it had.
    bool WaitForEvent(int timeoutMs);
    void DrainEvents();
    XWindow Search(XWindow window, std::string_view className, std::string_view title, XWindow except);
    // Answers one request for the selection: the text as UTF8_STRING, the list of
    // targets, or a refusal of any other target.
    void AnswerSelectionRequest(const void* requestEvent);
    // Sends a message of the drag-and-drop protocol from the drag's window; `data` after
    // the source's window.
    void SendDragMessage(XWindow target, const char* type, const long (&data)[4]);
    // Keeps an answer of the target of a drag.
    void KeepDragAnswer(const void* clientMessageEvent);

    _XDisplay* mDisplay = nullptr;
    // The unmapped window that owns the clipboard once OwnClipboard took it; 0 before.
    XWindow mClipboardOwner = 0;
    std::string mClipboardText;
    // The unmapped window that drags once BeginDrag made it; 0 before. The accept bits
    // of the target's answers not taken yet, by kind.
    XWindow mDragSource = 0;
    std::string mDragList;
    std::vector<int> mDragAnswers[2];
};

template <class Check>
Image XClient::ScreenshotWhen(XWindow window, int timeoutMs, Check check)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Image shot = Screenshot(window);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (check(shot) || left.count() <= 0)
            return shot;
        // The program repaints on its own schedule; an exposure or the next look.
        WaitForEvent(static_cast<int>(std::min<int64_t>(left.count(), 20)));
        DrainEvents();
    }
}

} // namespace TestSupport
