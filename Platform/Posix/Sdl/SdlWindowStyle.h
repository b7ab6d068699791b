#pragma once
// What a framed window's style asks of the window manager. SDL tells the manager only
// whether a window is resizable and bordered, which managers turn into every box or
// none; the Motif hints on the window's own X handle name each function (move, resize,
// minimise, maximise, close) and each part of the frame (title, sizing border, menu,
// minimise and maximise boxes) on its own, so that a sizing border without a maximise
// box, a maximise box without a sizing border, or one box without the other, is shown as
// the style says. A manager that follows the hints also leaves out of the window's
// allowed actions what it may not do.
//
//   ApplyWindowStyle(display, xWindow, kStyleOverlappedWindow & ~kStyleMaximizeBox);
//
// Threading: the user-interface thread (SDL's X connection).
#include <cstdint>

struct _XDisplay;

namespace Platform::Sdl {

// Whether SDL is to make the window resizable. SDL pins the size hints of a window it
// makes fixed to the window's size, and managers show no maximise box on a window that
// cannot change size: a maximise box without a sizing border needs a resizable window,
// whose resizing by the user the Motif hints then take away.
bool ResizableForStyle(uint32_t style);

// Puts the hints of the style on the window, before it is mapped or whenever its style
// changes (managers read the property again when it changes); a window without a caption
// keeps what SDL set. Nothing happens without a display or window.
void ApplyWindowStyle(_XDisplay* display, unsigned long xWindow, uint32_t style);

} // namespace Platform::Sdl
