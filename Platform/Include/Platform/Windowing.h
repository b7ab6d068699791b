#pragma once
// Windows and what is drawn on them. For now the least the drawing code needs: a
// top-level window with a client area of pixels that a renderer's frame is copied
// into, the screen's resolution, and the drawing target handle a render context keeps.
// The in-memory window keeps its client pixels and records every copy for tests and
// tools to look at; a system window is a real one on the display, whose pixels are
// what the screen shows.
//
// Threading: a window is used by the thread that owns it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

struct WindowObject;
using WindowHandle = WindowObject*;

struct DrawTargetObject;
using DrawTarget = DrawTargetObject*;

struct WindowRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const WindowRect&) const = default;
};

// A window whose client area is width x height opaque pixels (0xAARRGGBB words, alpha
// 0xFF), white at first. Null when the size is not positive.
WindowHandle CreateMemoryWindow(int32_t width, int32_t height);
// A real top-level window on the display named by $DISPLAY, mapped and ready to draw
// on, its client area width x height; null when there is no display or the size is not
// positive. It comes with the OpenGL platform library (PlatformOpenGL), which keeps the
// process's one connection to the display.
WindowHandle CreateSystemWindow(int32_t width, int32_t height);
void DestroyWindow(WindowHandle window);

// The client area's size; (0, 0) for a null window.
void GetClientSize(WindowHandle window, int32_t* width, int32_t* height);
// Sets the client area's size (the pixels are kept where they still fit, the rest white).
void SetClientSize(WindowHandle window, int32_t width, int32_t height);

// Copies the rectangle `source` of straight ARGB pixels (`stride` bytes a row) into the
// client area with its top-left at (x, y), clipped to the client area; each pixel is put
// over white, as a window shows no transparency. The copy is recorded.
void CopyPixelsToWindow(WindowHandle window, const uint32_t* pixels, int32_t stride, const WindowRect& source,
                        int32_t x, int32_t y);

// The client pixels, rows `width` words apart; for a system window, read from the
// screen at each call.
const std::vector<uint32_t>& GetWindowPixels(WindowHandle window);
// Every copy since the window was made or the record cleared: the destination
// rectangle of each, before clipping, in order.
const std::vector<WindowRect>& GetWindowCopies(WindowHandle window);
void ClearWindowCopies(WindowHandle window);

// Dots per inch of the screen, 96 unless set (tests set it).
int32_t GetScreenResolution();
void SetScreenResolution(int32_t dotsPerInch);

// Tells the user of a failure: an error box with the caption and text over `owner`
// (null for none), shown by the window system in force until dismissed: on a display,
// its box; without one, a line on the debug output. While a recorder is installed, the
// caption and text go to it and nothing is shown.
void ShowMessageBox(WindowHandle owner, const std::u16string& caption, const std::u16string& text);
// Installs the recorder that takes the place of the box (tests); an empty function
// removes it.
using MessageBoxRecorder = std::function<void(const std::u16string& caption, const std::u16string& text)>;
void SetMessageBoxRecorder(MessageBoxRecorder recorder);

} // namespace Platform
