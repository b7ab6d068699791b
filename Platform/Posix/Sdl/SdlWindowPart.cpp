#include "Platform/Posix/Sdl/SdlWindowPart.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <atomic>

#include "Platform/Posix/OpenGL/NativeDisplay.h"

namespace Platform::Sdl {

namespace {

int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

// The handler ours was put in front of: SDL's, which ends in Xlib's own, which ends the
// program.
std::atomic<XErrorHandler> gPreviousErrorHandler{nullptr};

// The requests that answer another client through its window: the property that carries
// what it asked for and the event that tells it so.
bool AddressesAnotherClientsWindow(unsigned char requestCode)
{
    switch (requestCode) {
    case X_ChangeProperty:
    case X_DeleteProperty:
    case X_GetProperty:
    case X_SendEvent:
    case X_ChangeWindowAttributes:
        return true;
    default:
        return false;
    }
}

int OnXError(Display* display, XErrorEvent* error)
{
    // A program that asked for the clipboard and closed its window before the answer came
    // leaves the answer nowhere to go: that transfer has failed, and nothing else has.
    if (error->error_code == BadWindow && AddressesAnotherClientsWindow(error->request_code))
        return 0;
    const XErrorHandler previous = gPreviousErrorHandler.load();
    return previous != nullptr ? previous(display, error) : 0;
}

bool IsXrgb(const SDL_Surface* surface)
{
    const SDL_PixelFormat* format = surface->format;
    return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000u && format->Gmask == 0x0000FF00u &&
           format->Bmask == 0x000000FFu;
}

} // namespace

SdlWindowPart::SdlWindowPart(SDL_Window* window, _XDisplay* display, unsigned long xWindow)
    : mWindow(window), mDisplay(display), mXWindow(xWindow)
{
}

std::unique_ptr<SdlWindowPart> SdlWindowPart::ForWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        return std::make_unique<SdlWindowPart>(window, info.info.x11.display, info.info.x11.window);
    return std::make_unique<SdlWindowPart>(window, nullptr, 0);
}

void SdlWindowPart::InitThreads()
{
    XInitThreads();
}

void SdlWindowPart::InstallErrorHandler()
{
    // Installed again after SDL restarted (it puts back the handler it found when it
    // stops): ours never becomes its own predecessor.
    const XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError)
        gPreviousErrorHandler.store(previous);
}

int SdlWindowPart::ConnectionFd(_XDisplay* display)
{
    return display != nullptr ? ConnectionNumber(display) : -1;
}

bool SdlWindowPart::HasQueuedEvents(_XDisplay* display)
{
    return display != nullptr && XEventsQueued(display, QueuedAlready) > 0;
}

bool SdlWindowPart::HasWindowManager(_XDisplay* display)
{
    if (display == nullptr)
        return false;
    // Such a window manager names its check window on the root, and the check window
    // names itself; a manager that has ended leaves the root's name behind, pointing at a
    // window that is gone. Without one, nobody frames, maximises or iconifies windows.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    // A window that is gone fails the request alone (our error handler lets it).
    const auto named = [&](Window on) {
        const std::vector<unsigned long> found = ReadLongProperty(display, on, check, XA_WINDOW, 1);
        return found.size() == 1 ? static_cast<Window>(found[0]) : Window(None);
    };
    const Window checkWindow = named(DefaultRootWindow(display));
    return checkWindow != None && named(checkWindow) == checkWindow;
}

std::vector<unsigned long> SdlWindowPart::ReadLongProperty(_XDisplay* display, unsigned long window,
                                                           unsigned long property, unsigned long type, long most)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // Xlib hands 32-bit items back as longs.
    if (XGetWindowProperty(display, window, property, 0, most, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        actual == type && format == 32 && data != nullptr) {
        const auto* first = reinterpret_cast<const unsigned long*>(data);
        items.assign(first, first + count);
    }
    if (data != nullptr)
        XFree(data);
    return items;
}

SdlWindowPart::~SdlWindowPart()
{
    Detach();
}

void SdlWindowPart::Detach()
{
    if (mStaging != nullptr)
        SDL_FreeSurface(mStaging);
    mStaging = nullptr;
    mTarget = nullptr;
    mWindow = nullptr;
    mXWindow = 0;
}

uint32_t* SdlWindowPart::BeginPixelCopy(int32_t width, int32_t height, int32_t& rowWords)
{
    if (mWindow == nullptr)
        return nullptr;
    // SDL remakes the surface after a resize and hands back the same one otherwise.
    SDL_Surface* surface = SDL_GetWindowSurface(mWindow);
    if (surface == nullptr || surface->w < width || surface->h < height)
        return nullptr;
    if (IsXrgb(surface)) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return nullptr;
        mTarget = surface;
        rowWords = surface->pitch / 4;
        return static_cast<uint32_t*>(surface->pixels);
    }
    if (mStaging == nullptr || mStaging->w != surface->w || mStaging->h != surface->h) {
        if (mStaging != nullptr)
            SDL_FreeSurface(mStaging);
        mStaging = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
        if (mStaging == nullptr)
            return nullptr;
    }
    mTarget = mStaging;
    rowWords = mStaging->pitch / 4;
    return static_cast<uint32_t*>(mStaging->pixels);
}

void SdlWindowPart::EndPixelCopy(const WindowRect& changed)
{
    if (mWindow == nullptr || mTarget == nullptr)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(mWindow);
    SDL_Rect rect{changed.x, changed.y, changed.width, changed.height};
    if (mTarget == mStaging) {
        if (surface != nullptr)
            SDL_BlitSurface(mStaging, &rect, surface, &rect);
    } else if (SDL_MUSTLOCK(mTarget)) {
        SDL_UnlockSurface(mTarget);
    }
    mTarget = nullptr;
    if (rect.w > 0 && rect.h > 0)
        SDL_UpdateWindowSurfaceRects(mWindow, &rect, 1);
}

void SdlWindowPart::ReadPixels(int32_t width, int32_t height, std::vector<uint32_t>& pixels)
{
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
    if (mDisplay == nullptr || mXWindow == 0 || width <= 0 || height <= 0)
        return;
    // What was drawn must have reached the server first, over either connection: our
    // pixel copies through SDL's, OpenGL's frames through the GL display's.
    if (_XDisplay* gl = OpenGL::GetNativeDisplay().x; gl != nullptr)
        XSync(gl, False);
    XSync(mDisplay, False);
    // A window partly off the screen cannot be read; that must not end the program the
    // way SDL's error handler would.
    const XErrorHandler previous = XSetErrorHandler(IgnoreError);
    XImage* image = XGetImage(mDisplay, mXWindow, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    XSync(mDisplay, False);
    XSetErrorHandler(previous);
    if (image == nullptr)
        return;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                0xFF000000u | static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu);
    }
    XDestroyImage(image);
}

} // namespace Platform::Sdl
