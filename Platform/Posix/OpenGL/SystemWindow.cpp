// System windows: top-level X windows on the process's display.
#include "Platform/Posix/OpenGL/SystemWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <memory>

#include "Platform/Posix/OpenGL/NativeDisplay.h"
#include "Platform/Windowing.h"

namespace Platform {
namespace {

// How long a new window may take to be mapped and exposed; a display that takes
// longer is taken as gone.
constexpr auto kMapWait = std::chrono::seconds(5);

bool WaitForExpose(Display* display, Window window)
{
    const auto deadline = std::chrono::steady_clock::now() + kMapWait;
    XEvent event;
    for (;;) {
        if (XCheckTypedWindowEvent(display, window, Expose, &event))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, static_cast<int>(std::min<int64_t>(left.count(), 50)));
    }
}

} // namespace

WindowHandle CreateSystemWindow(int32_t width, int32_t height)
{
    const OpenGL::NativeDisplay& native = OpenGL::GetNativeDisplay();
    Display* display = native.x;
    if (display == nullptr || width <= 0 || height <= 0)
        return nullptr;
    XSetWindowAttributes attributes{};
    // No background: the server must not clear over what OpenGL drew.
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    const Window id = XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWBackPixmap | CWEventMask, &attributes);
    if (id == 0)
        return nullptr;
    auto window = std::make_unique<WindowObject>();
    window->width = width;
    window->height = height;
    window->native = std::make_unique<OpenGL::XWindowPart>(display, id);
    XMapWindow(display, id);
    XFlush(display);
    if (!WaitForExpose(display, id))
        return nullptr;
    return window.release();
}

namespace OpenGL {

XWindowPart::~XWindowPart()
{
    XDestroyWindow(display_, window_);
    XSync(display_, False);
}

void XWindowPart::ReadPixels(int32_t width, int32_t height, std::vector<uint32_t>& pixels)
{
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
    if (width <= 0 || height <= 0)
        return;
    // What was drawn must have reached the server before it is read.
    XSync(display_, False);
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return;
    // The screen's visual is 24-bit TrueColor, red in the high byte.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                0xFF000000u | static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu);
    }
    XDestroyImage(image);
}

void XWindowPart::Resize(int32_t width, int32_t height)
{
    if (width > 0 && height > 0) {
        XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display_, False);
    }
}

} // namespace OpenGL
} // namespace Platform
