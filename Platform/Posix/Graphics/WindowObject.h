#pragma once
// What a window handle points at, for the platform code that adds kinds of windows or
// keeps things with a window. An in-memory window is just the client pixels and the
// copy record; a system window adds its native part, through which the shared calls
// reach the display; the OpenGL facility keeps a window's surface here so that it lives
// as long as the window.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Windowing.h"

namespace Platform {

// The display's side of a system window.
class NativeWindowPart {
public:
    virtual ~NativeWindowPart() = default;
    // Reads what the screen shows in the client area into `pixels` (opaque 0xFFRRGGBB,
    // rows `width` words apart).
    virtual void ReadPixels(int32_t width, int32_t height, std::vector<uint32_t>& pixels) = 0;
    virtual void Resize(int32_t width, int32_t height) = 0;
    // The X window a GL surface is made on, where EGL takes a pointer to it; null when
    // the window is not an X window.
    virtual const unsigned long* X11WindowIdRef() const { return nullptr; }
    // Where pixel copies go to show on the display: 0xAARRGGBB words (alpha ignored) of
    // at least width x height, rows `rowWords` apart; null when copies do not show.
    // Every non-null answer is followed by EndPixelCopy with the client rectangle that
    // changed (possibly empty).
    virtual uint32_t* BeginPixelCopy(int32_t /*width*/, int32_t /*height*/, int32_t& /*rowWords*/) { return nullptr; }
    virtual void EndPixelCopy(const WindowRect& /*changed*/) {}
};

// Something kept with a window and released before it (before its native part).
class WindowAttachment {
public:
    virtual ~WindowAttachment() = default;
};

struct WindowObject {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    std::vector<WindowRect> copies;
    // Declared before the attachment so that the attachment (a surface on the native
    // window) goes first.
    std::unique_ptr<NativeWindowPart> native;
    std::unique_ptr<WindowAttachment> glSurface;
};

} // namespace Platform
