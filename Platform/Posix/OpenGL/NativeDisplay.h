#pragma once
// The process's one display for OpenGL, opened at first use and kept to the end: the X
// display named by $DISPLAY when it can be opened, otherwise EGL with no display server
// at all (surfaceless). Either way drawing goes through EGL with compatibility
// contexts, so one code path serves a desktop and a headless test run.
//
// The pixel formats are the display's configurations that every device of the process
// can take (8 bits for red, green and blue, OpenGL, offscreen buffers, and on X the
// screen's own visual for windows), so that a format number means the same thing on
// every device.
#ifndef EGL_NO_X11
#define EGL_NO_X11 1 // keeps Xlib's macros out of every file that includes this
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstdint>
#include <vector>

struct _XDisplay;

namespace Platform::OpenGL {

struct NativeDisplay {
    // Null when drawing is surfaceless.
    _XDisplay* x = nullptr;
    EGLDisplay egl = EGL_NO_DISPLAY;
    // Format n is formats[n - 1].
    std::vector<EGLConfig> formats;
    // Contexts made without a configuration can be current on any surface.
    bool configless = false;
    // Every context shares lists and textures with this one, which is never current.
    EGLContext shareRoot = EGL_NO_CONTEXT;
    // Why the display could not be opened, when it could not.
    uint32_t failure = 0;
};

// Opens the display on first use (thread-safe); egl is EGL_NO_DISPLAY on failure.
const NativeDisplay& GetNativeDisplay();

// The attributes of a compatibility-profile context (fixed function, display lists).
const EGLint* CompatibilityContextAttributes();

} // namespace Platform::OpenGL
