// Failure numbers and their descriptions.
#include "Platform/Posix/OpenGL/ContextErrors.h"

#include <EGL/egl.h>

#include <cstdio>

namespace Platform::OpenGL {
namespace {

// Successful calls do not reset this, so the number means something only right after a call that
// reported failure, and only on the thread that made that call.
thread_local uint32_t tLastError = kErrorNone;

struct Description {
    uint32_t error;
    const char* text;
};

// The facility's numbers run from 0 to 8 and EGL's codes start at 0x3000, so both fit in one table
// without clashing. A number added to the facility needs a row here, or it is described as
// unknown.
const Description kDescriptions[] = {
    {kErrorNone, "No error."},
    {kErrorInvalidHandle, "The device or context is not valid."},
    {kErrorInvalidPixelFormat, "The pixel format is not one the device offers."},
    {kErrorNoPixelFormat, "The device has no pixel format set."},
    {kErrorPixelFormatAlreadySet, "The device already has another pixel format."},
    {kErrorNoDisplay, "No display is available for OpenGL."},
    {kErrorInvalidAttribute, "The attribute list holds a name or value that is not understood."},
    {kErrorNotCurrent, "The device is not current on this thread."},
    {kErrorNoMatchingFormat, "No pixel format meets the request."},
    {EGL_SUCCESS, "EGL_SUCCESS: no error."},
    {EGL_NOT_INITIALIZED, "EGL_NOT_INITIALIZED: the display is not initialised."},
    {EGL_BAD_ACCESS, "EGL_BAD_ACCESS: the resource is in use elsewhere."},
    {EGL_BAD_ALLOC, "EGL_BAD_ALLOC: resources could not be allocated."},
    {EGL_BAD_ATTRIBUTE, "EGL_BAD_ATTRIBUTE: an attribute or its value is not recognised."},
    {EGL_BAD_CONFIG, "EGL_BAD_CONFIG: the configuration is not valid."},
    {EGL_BAD_CONTEXT, "EGL_BAD_CONTEXT: the context is not valid."},
    {EGL_BAD_CURRENT_SURFACE, "EGL_BAD_CURRENT_SURFACE: the current surface is no longer valid."},
    {EGL_BAD_DISPLAY, "EGL_BAD_DISPLAY: the display is not valid."},
    {EGL_BAD_MATCH, "EGL_BAD_MATCH: the arguments do not match one another."},
    {EGL_BAD_NATIVE_PIXMAP, "EGL_BAD_NATIVE_PIXMAP: the native pixmap is not valid."},
    {EGL_BAD_NATIVE_WINDOW, "EGL_BAD_NATIVE_WINDOW: the native window is not valid."},
    {EGL_BAD_PARAMETER, "EGL_BAD_PARAMETER: an argument is not valid."},
    {EGL_BAD_SURFACE, "EGL_BAD_SURFACE: the surface is not valid."},
    {EGL_CONTEXT_LOST, "EGL_CONTEXT_LOST: the context was lost and must be made again."},
};

// Turns each byte into one UTF-16 unit, which is right only for ASCII, so the texts passed in must
// stay ASCII.
std::u16string Widen(const char* text)
{
    std::u16string wide;
    for (const char* at = text; *at != '\0'; ++at)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*at)));
    return wide;
}

} // namespace

void SetLastContextError(uint32_t error)
{
    tLastError = error;
}

uint32_t LastContextError()
{
    return tLastError;
}

// eglGetError reports on the latest EGL call of this thread and resets it, so call this straight
// after the call that failed, with no other EGL call in between.
void SetLastContextErrorFromEgl()
{
    const EGLint error = eglGetError();
    // EGL_SUCCESS is not zero. Stored as it is, it would give a failed call the text "no error".
    tLastError = error != EGL_SUCCESS ? static_cast<uint32_t>(error) : kErrorNoDisplay;
}

std::u16string DescribeContextError(uint32_t error)
{
    for (const Description& description : kDescriptions) {
        if (description.error == error)
            return Widen(description.text);
    }
    // The longest result, for 4294967295, takes 26 bytes with its terminator.
    char text[48];
    std::snprintf(text, sizeof text, "Unknown error %u.", error);
    return Widen(text);
}

} // namespace Platform::OpenGL
