#pragma once
// The native part of an SDL window: pixel copies go to the window's SDL surface and are
// shown at once; reading back asks the X server for what the window shows; the OpenGL
// facility makes its surface on the window's X id. The SDL window belongs to the window
// system, which detaches the part before it destroys the window; a detached part shows
// nothing and reads back black.
//
// Threading: the user-interface thread.
#include <SDL2/SDL_surface.h>
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Posix/Graphics/WindowObject.h"

struct _XDisplay;

namespace Platform::Sdl {

class SdlWindowPart final : public NativeWindowPart {
public:
    SdlWindowPart(SDL_Window* window, _XDisplay* display, unsigned long xWindow);
    ~SdlWindowPart() override;

    void ReadPixels(int32_t width, int32_t height, std::vector<uint32_t>& pixels) override;
    // The window system sizes the SDL window; the part follows.
    void Resize(int32_t /*width*/, int32_t /*height*/) override {}
    const unsigned long* X11WindowIdRef() const override { return mXWindow != 0 ? &mXWindow : nullptr; }
    uint32_t* BeginPixelCopy(int32_t width, int32_t height, int32_t& rowWords) override;
    void EndPixelCopy(const WindowRect& changed) override;

    void Detach();
    _XDisplay* Display() const { return mDisplay; }

    // The part of an SDL window on X11 (its display and window through SDL's window
    // information).
    static std::unique_ptr<SdlWindowPart> ForWindow(SDL_Window* window);
    // Whether a window manager that follows the desktop conventions runs on the display.
    static bool HasWindowManager(_XDisplay* display);
    // Makes Xlib thread-safe, before the first connection opens.
    static void InitThreads();
    // Puts our X error handler in front of the one in place (SDL's, once SDL has
    // started), for the program's life: an error of an answer to a client whose window
    // has gone fails that answer alone; every other error goes on to the handler before.
    static void InstallErrorHandler();
    // The connection's socket, and whether Xlib has read events that nobody took yet.
    static int ConnectionFd(_XDisplay* display);
    static bool HasQueuedEvents(_XDisplay* display);
    // A window's property of 32-bit items of `type`, at most `most` of them; empty when
    // the window or the property is missing or of another type.
    static std::vector<unsigned long> ReadLongProperty(_XDisplay* display, unsigned long window,
                                                       unsigned long property, unsigned long type, long most);

private:
    SDL_Window* mWindow = nullptr;
    _XDisplay* mDisplay = nullptr;
    unsigned long mXWindow = 0;
    // The surface being written, and the staging one when the window's format is not
    // 32-bit xRGB.
    SDL_Surface* mTarget = nullptr;
    SDL_Surface* mStaging = nullptr;
};

} // namespace Platform::Sdl
