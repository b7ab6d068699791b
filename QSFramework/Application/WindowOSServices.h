#pragma once
// What the platform-independent root window and the rest of the framework need of the
// operating-system window that shows a tree of controls: its title, invalidation,
// rectangles and coordinates, showing, activation, focus, cursor, mouse state, the
// modal loop, its handle and the display's DPI. The OS window implements it; the root
// window keeps the pointer it was made with, and other code reaches the window through
// the root window.
//
//   IWindowOSServices* services = rootWindowRCPtr->GetWindowServices();
//   IntRect client;
//   if (services != nullptr && services->GetClientRect(client) == QS_S_OK) ...
//
// Rectangles are x, y, width, height and points x, y, all 32-bit. Operations that need a
// window answer QS_E_FAIL without one (SetTitle, BringToTop, SetTopMost, SetFocus,
// RedrawNow when the redraw fails); the others answer regardless.
//
// Threading: the user-interface thread that owns the window.
#include <cstdint>

#include "Platform/Windowing.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/ObjectBase/WideChar.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace Platform {
// An OS mouse cursor; the window layer makes them by name, code only passes them on.
struct CursorObject;
using CursorHandle = CursorObject*;
} // namespace Platform

namespace QS {

using CursorHandle = Platform::CursorHandle;

class IWindowOSServices {
public:
    // Sets the window's title, and its parent frame's when that frame is the main one.
    virtual Result SetTitle(const WChar* text) = 0;
    virtual Result InvalidateAll() = 0;
    virtual Result InvalidateRect(const IntRect& rect) = 0;
    // The client area at (0, 0) with its size; the output is left alone when the
    // window reports an inverted rectangle.
    virtual Result GetClientRect(IntRect& rect) = 0;
    virtual IntPoint& ScreenToClient(IntPoint& out, const IntPoint& point) = 0;
    virtual IntPoint& ClientToScreen(IntPoint& out, const IntPoint& point) = 0;
    // Places the client area at this rectangle in screen coordinates.
    virtual Result SetWindowRect(const IntRect& rect) = 0;
    // Shows or hides the window with a show command; whether it was visible before.
    virtual bool ShowWindow(int32_t command) = 0;
    virtual Result RedrawNow() = 0;
    virtual Result BringToTop() = 0;
    virtual Result SetTopMost(bool topMost) = 0;
    // Ends the window's modal loop with the result; a modeless window is destroyed.
    virtual int32_t EndModal(int32_t result) = 0;
    // Runs the window modally; the result EndModal gave, or -1 when the application
    // was asked to quit meanwhile.
    virtual int32_t RunModalLoop() = 0;
    virtual bool IsModal() = 0;
    virtual bool IsActive() = 0;
    virtual bool HasFocus() = 0;
    virtual Result SetFocus() = 0;
    // Shows the cursor over the window; the one shown before.
    virtual CursorHandle SetCursor(CursorHandle cursor) = 0;
    // The mouse position in client coordinates; while the window holds the capture,
    // the position of the last mouse message.
    virtual IntPoint& GetCursorPos(IntPoint& out) = 0;
    // Held buttons: 1 left, 2 middle, 4 right.
    virtual uint32_t GetMouseButtons() = 0;
    virtual Platform::WindowHandle GetWindowHandle() = 0;
    virtual Platform::WindowHandle GetParentWindowHandle() = 0;
    // The text caret of an edit control; windows that draw no system caret ignore it.
    virtual void ShowCaret(bool visible, const void* caret) = 0;
    // The effective DPI of the monitor that holds the window.
    virtual Result GetDpi(uint32_t& dpiX, uint32_t& dpiY) = 0;

protected:
    ~IWindowOSServices() = default;
};

} // namespace QS
