#pragma once
// The rules of the application base that need no application object: the styles of
// top-level windows from their layout, the system cursors by name, and how a window
// rectangle is fitted into a screen area. LApplicationBase applies them; they live
// apart so that they are compiled once and tested on their own.
//
//   uint32_t style = QS::GetMainWindowStyle(*layoutRCPtr);   // 0x00CA0000 for a fixed-size window
//   uint32_t cursor = QS::GetSystemCursorId(QSW("UI_CURSOR_HAND"));   // 32649
//
// Rectangles here are Platform::WindowRect (x, y, width, height) in screen coordinates.
//
// Threading: none of their own; pure functions.
#include <cstdint>
#include <vector>

#include "Platform/WindowSystem.h"
#include "QSFramework/ObjectBase/WideChar.h"

namespace QS {

class LLayoutDescriptor;

// The main window's three styles.
inline constexpr uint32_t kMainWindowStyleFixed = 0x00CA0000;       // caption, system menu, minimize box
inline constexpr uint32_t kMainWindowStyleResizable = 0x00CF0000;   // also sizing border and maximize box
inline constexpr uint32_t kMainWindowStyleNoMaximize = 0x00CE0000;  // sizing border, no maximize box
// Every other top-level window: a popup with a caption.
inline constexpr uint32_t kRootWindowStyleBase = 0x80C00000;
// The icon resource of the program's windows.
inline constexpr uint32_t kApplicationIconId = 128;
// The class name the application base asks for dialog windows; the OS window gives them
// a class of its own.
inline constexpr const WChar* kFrameworkWindowClassName = QSW("QSFrameworkWindow");

// Flags of LFrameworkApp::CreateRootWindow's descriptor form.
inline constexpr uint32_t kRootWindowTopLevel = 0x1;
inline constexpr uint32_t kRootWindowSystemMenu = 0x2;
inline constexpr uint32_t kRootWindowMinimizeBox = 0x4;
inline constexpr uint32_t kRootWindowMaximizeBox = 0x8;

// The main window's style for its root control's layout: fixed when the minimum is set
// and equals the maximum (or every limit follows the children), resizable with a
// maximize box when no maximum is set, else resizable without one. Null counts as a
// layout with every record empty.
uint32_t GetMainWindowStyle(const LLayoutDescriptor* layout);
// Whether a top-level window of this layout gets a sizing border (not for the fixed
// style above). Null counts as empty records: a border.
bool HasSizingBorder(const LLayoutDescriptor* layout);
// Whether a limit record of either axis follows the children or a named control.
bool HasLimitFollowingControls(const LLayoutDescriptor* layout);
// A dialog or top-level root window's style and extended style.
uint32_t GetRootWindowStyle(bool sizingBorder, bool systemMenu, bool minimizeBox, bool maximizeBox);
uint32_t GetRootWindowExStyle(bool topLevel);

// The system cursor id of a framework cursor name (exact text); the arrow for any other
// name, an empty one or null.
uint32_t GetSystemCursorId(const WChar* name);

// A restored window wider (taller) than the area ends at the area's right (bottom) edge,
// its left (top) edge kept.
Platform::WindowRect CutToArea(Platform::WindowRect rect, const Platform::WindowRect& area);
// A window moved onto an area without changing its size; when it is larger than the
// area its left and top edges land on the area's.
Platform::WindowRect MoveIntoArea(Platform::WindowRect rect, const Platform::WindowRect& area);
// The bounding rectangle of every screen; empty at 0, 0 without screens.
Platform::WindowRect GetVirtualScreen(const std::vector<Platform::ScreenInfo>& screens);

} // namespace QS
