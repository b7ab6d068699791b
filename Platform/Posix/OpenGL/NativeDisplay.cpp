// Opening the display: X when $DISPLAY names one that opens, surfaceless EGL otherwise.
#include "Platform/Posix/OpenGL/NativeDisplay.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Platform/Posix/OpenGL/ContextErrors.h"

namespace Platform::OpenGL {
namespace {

// Finds a whole word in a space-separated list. A plain substring search would also accept a
// longer extension name that merely contains the token. A null list, which eglQueryString gives on
// failure, holds nothing.
bool HasToken(const char* list, const char* token)
{
    if (list == nullptr)
        return false;
    const size_t length = std::strlen(token);
    // A rejected hit does not end the search: in "ab_c ab" the token "ab" is first found before
    // "_c" and refused, then found again at the end and accepted.
    for (const char* at = std::strstr(list, token); at != nullptr; at = std::strstr(at + 1, token)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

// A failed query yields 0, which the colour size and bit mask tests in ListFormats turn down.
EGLint Attribute(EGLDisplay display, EGLConfig config, EGLint name)
{
    EGLint value = 0;
    eglGetConfigAttrib(display, config, name, &value);
    return value;
}

void ListFormats(NativeDisplay& display)
{
    EGLint count = 0;
    // With no array to fill, EGL only reports how many configurations there are.
    if (eglGetConfigs(display.egl, nullptr, 0, &count) != EGL_TRUE || count <= 0)
        return;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    // The second call may write fewer entries than asked for, so the list is cut to the count it
    // returns.
    eglGetConfigs(display.egl, configs.data(), count, &count);
    configs.resize(static_cast<size_t>(count));
    EGLint surfaces = EGL_PBUFFER_BIT;
    EGLint visual = 0;
    if (display.x != nullptr) {
        surfaces |= EGL_WINDOW_BIT;
        visual = static_cast<EGLint>(XVisualIDFromVisual(DefaultVisual(display.x, DefaultScreen(display.x))));
    }
    for (EGLConfig config : configs) {
        const EGLDisplay egl = display.egl;
        if (Attribute(egl, config, EGL_RED_SIZE) != 8 || Attribute(egl, config, EGL_GREEN_SIZE) != 8 ||
            Attribute(egl, config, EGL_BLUE_SIZE) != 8 || Attribute(egl, config, EGL_COLOR_BUFFER_TYPE) != EGL_RGB_BUFFER)
            continue;
        // Comparing with the whole mask demands every surface kind: on X a configuration with
        // window support but no offscreen buffers is left out.
        if ((Attribute(egl, config, EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT) == 0 ||
            (Attribute(egl, config, EGL_SURFACE_TYPE) & surfaces) != surfaces)
            continue;
        // Multisampled buffers would need a resolve before every read back.
        if (Attribute(egl, config, EGL_SAMPLES) != 0)
            continue;
        // A system window is made with the screen's visual before its format is known.
        if (display.x != nullptr && Attribute(egl, config, EGL_NATIVE_VISUAL_ID) != visual)
            continue;
        // The position here fixes the format's number: the first one kept is format 1. Device
        // objects store these numbers, so the order must not change later.
        display.formats.push_back(config);
    }
}

// Each step needs the one before it. A false return can leave the display partly filled in, which
// GetNativeDisplay then tidies up.
bool Initialise(NativeDisplay& display)
{
    const char* name = std::getenv("DISPLAY");
    if (name != nullptr && name[0] != '\0') {
        // Windows are drawn from their own threads, all over this one connection.
        XInitThreads();
        display.x = XOpenDisplay(name);
    }
    if (display.x != nullptr) {
        display.egl = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, display.x, nullptr);
    } else {
        display.egl = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display.egl == EGL_NO_DISPLAY || eglInitialize(display.egl, nullptr, nullptr) != EGL_TRUE)
        return false;
    // EGL starts out with OpenGL ES bound, so desktop OpenGL has to be chosen before any context
    // is created.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE)
        return false;
    display.configless = HasToken(eglQueryString(display.egl, EGL_EXTENSIONS), "EGL_KHR_no_config_context");
    ListFormats(display);
    // Also guards the front() call below.
    if (display.formats.empty())
        return false;
    const EGLConfig rootConfig = display.configless ? EGL_NO_CONFIG_KHR : display.formats.front();
    display.shareRoot = eglCreateContext(display.egl, rootConfig, EGL_NO_CONTEXT, CompatibilityContextAttributes());
    return display.shareRoot != EGL_NO_CONTEXT;
}

} // namespace

const EGLint* CompatibilityContextAttributes()
{
    // Static, because callers receive a pointer to it; EGL_NONE ends the list.
    static const EGLint kAttributes[] = {
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    return kAttributes;
}

// Threads arriving during the first call wait until it finishes; afterwards the display is only
// read, so no lock is needed. A failure is kept too, and opening is not tried again.
const NativeDisplay& GetNativeDisplay()
{
    static NativeDisplay display;
    static std::once_flag once;
    std::call_once(once, [] {
        if (Initialise(display))
            return;
        const EGLint error = eglGetError();
        display.failure = error != EGL_SUCCESS ? static_cast<uint32_t>(error) : kErrorNoDisplay;
        // Opening may fail after egl was set, for instance when no format qualifies. Callers judge
        // success by egl alone, so it must go back to EGL_NO_DISPLAY.
        display.egl = EGL_NO_DISPLAY;
        display.formats.clear();
    });
    return display;
}

} // namespace Platform::OpenGL
