#pragma once
// The OS window's services on plain state: a root window under test reaches "its
// window" through this. The test sets the state the window would report (client size
// and screen origin, DPI, activation, focus, modal flag, cursor position, held
// buttons, current cursor) and reads back what the code under test asked of the
// window (titles, invalidations, window rectangles, cursor changes, focus requests,
// modal ends, caret calls).
//
//   FakeWindowServices window;
//   window.clientSize = {800, 600};
//   RCPtr<LRootWindow> rootRCPtr(new LRootWindow(rendererRCPtr, &window));
//   ...
//   EXPECT_EQ(window.invalidations, (std::vector<IntRect>{{0, 0, 800, 600}}));
//
// The services must outlive every root window made with them.
//
// Threading: the test's thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace TestSupport {

class FakeWindowServices : public QS::IWindowOSServices {
public:
    struct CaretCall {
        bool visible = false;
        const void* caret = nullptr;
        bool operator==(const CaretCall&) const = default;
    };

    // What the window reports. Without a window, the operations that need one fail.
    bool hasWindow = true;
    QS::IntPoint clientSize{640, 480};
    QS::IntPoint screenOrigin{0, 0}; // where the client area's (0, 0) lies on the screen
    uint32_t dpiX = 96;
    uint32_t dpiY = 96;
    bool active = true;
    bool focused = true;
    bool modal = false;
    bool visible = true;
    bool topMost = false;
    QS::IntPoint cursorPosition{0, 0}; // client coordinates
    uint32_t mouseButtons = 0;         // 1 left, 2 middle, 4 right
    QS::CursorHandle cursor = nullptr;
    Platform::WindowHandle windowHandle = nullptr;
    Platform::WindowHandle parentWindowHandle = nullptr;
    // Runs inside RunModalLoop, standing for the messages a modal loop would pump; the
    // injector's ServeModalLoop makes it play the running script into the window.
    std::function<void()> modalLoopBody;

    // What the window was asked.
    std::vector<QS::WString> titles;
    int32_t invalidateAllCount = 0;
    std::vector<QS::IntRect> invalidations;
    std::vector<QS::IntRect> windowRects;
    std::vector<QS::CursorHandle> cursorChanges; // only calls that changed the cursor
    int32_t focusRequests = 0;
    int32_t redrawCount = 0;
    int32_t bringToTopCount = 0;
    std::vector<int32_t> modalEnds;
    std::vector<CaretCall> caretCalls;

    QS::Result SetTitle(const QS::WChar* text) override;
    QS::Result InvalidateAll() override;
    QS::Result InvalidateRect(const QS::IntRect& rect) override;
    QS::Result GetClientRect(QS::IntRect& rect) override;
    QS::IntPoint& ScreenToClient(QS::IntPoint& out, const QS::IntPoint& point) override;
    QS::IntPoint& ClientToScreen(QS::IntPoint& out, const QS::IntPoint& point) override;
    // Places the client area: the screen origin and client size follow.
    QS::Result SetWindowRect(const QS::IntRect& rect) override;
    bool ShowWindow(int32_t command) override;
    QS::Result RedrawNow() override;
    QS::Result BringToTop() override;
    QS::Result SetTopMost(bool topMost) override;
    // Records the result; a modal window's loop ends, a modeless one counts as closed.
    int32_t EndModal(int32_t result) override;
    // Sets the modal flag and runs the loop body; the result the body's EndModal gave,
    // else -1 as for a loop that met the quit message.
    int32_t RunModalLoop() override;
    bool IsModal() override { return modal; }
    bool IsActive() override { return active; }
    bool HasFocus() override { return focused; }
    QS::Result SetFocus() override;
    QS::CursorHandle SetCursor(QS::CursorHandle newCursor) override;
    QS::IntPoint& GetCursorPos(QS::IntPoint& out) override;
    uint32_t GetMouseButtons() override { return mouseButtons; }
    Platform::WindowHandle GetWindowHandle() override { return windowHandle; }
    Platform::WindowHandle GetParentWindowHandle() override { return parentWindowHandle; }
    void ShowCaret(bool caretVisible, const void* caret) override;
    QS::Result GetDpi(uint32_t& x, uint32_t& y) override;
};

} // namespace TestSupport
