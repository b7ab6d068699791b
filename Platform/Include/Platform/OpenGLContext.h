#pragma once
// OpenGL drawing surfaces and contexts: the pixel formats a surface offers, choosing
// one for a request or by attributes, creating a compatibility context (fixed function
// and display lists) for a surface's format, making a context current on a surface,
// and presenting. A surface ("device") belongs to a window, or is an offscreen one that
// is never shown.
//
// Everything goes through IContextFacility, so that tests can stand a scripted set of
// formats in for the system's:
//
//   OpenGL::IContextFacility& gl = OpenGL::Contexts();
//   OpenGL::Device device = gl.GetWindowDevice(window);
//   int32_t format = gl.ChoosePixelFormat(device, request);
//   if (format != 0 && gl.SetPixelFormat(device, format)) {
//       OpenGL::Context context = gl.CreateContext(device);
//       gl.MakeCurrent(device, context);
//       ... draw ...
//       gl.SwapBuffers(device);
//       gl.MakeCurrent(nullptr, nullptr);
//   }
//
// Formats are numbered from 1; 0 is none. A surface's format is set once: setting the
// same one again succeeds, another one fails. Contexts made by one facility share their
// display lists and textures.
//
// Threading: a context is current on at most one thread; surfaces and contexts are
// used by the thread that owns their window. Installing a facility is for tests, before
// any other thread draws.
#include <cstdint>
#include <string>

#include "Platform/Windowing.h"

namespace Platform::OpenGL {

struct DeviceObject;
using Device = DeviceObject*;

struct ContextObject;
using Context = ContextObject*;

// The flag bits of a pixel format.
enum PixelFormatFlags : uint32_t {
    kDoubleBuffer = 0x1,
    kDrawToWindow = 0x4,
    kSupportOpenGL = 0x20,
    // Drawn by a software implementation that is not the system's usual one.
    kGenericFormat = 0x40,
    // Presenting copies the back buffer, which keeps the last frame.
    kSwapCopy = 0x400,
    kGenericAccelerated = 0x1000,
    // Presented through a compositor, which may not keep the back buffer.
    kSupportComposition = 0x8000,
};

enum PixelType : int32_t {
    kPixelTypeRgba = 0,
};

// What a caller asks of a format; zero bits for a buffer means none is needed.
struct PixelFormatRequest {
    uint32_t flags = 0;
    int32_t pixelType = kPixelTypeRgba;
    int32_t colorBits = 0;
    int32_t alphaBits = 0;
    int32_t depthBits = 0;
    int32_t stencilBits = 0;
    int32_t accumBits = 0;
};

struct PixelFormat {
    uint32_t flags = 0;
    int32_t pixelType = kPixelTypeRgba;
    int32_t colorBits = 0;
    int32_t alphaBits = 0;
    int32_t depthBits = 0;
    int32_t stencilBits = 0;
};

// Names and values of ChoosePixelFormatByAttributes's list: name, value pairs ended by
// a 0 name.
enum PixelFormatAttribute : int32_t {
    kAttributeDrawToWindow = 0x2001,
    kAttributeSwapMethod = 0x2007,
    kAttributeDoubleBuffer = 0x2011,
    kAttributePixelType = 0x2013,
    kSwapMethodExchange = 0x2028,
    kSwapMethodCopy = 0x2029,
    kSwapMethodUndefined = 0x202A,
    kPixelTypeRgbaValue = 0x202B,
};

class IContextFacility {
public:
    virtual ~IContextFacility() = default;

    // The window's surface, made on first use and kept with the window; null for a
    // null window. Release it when done with this handle.
    virtual Device GetWindowDevice(WindowHandle window) = 0;
    // A small surface of its own, never shown, to make a context current on when no
    // window is at hand; null when none can be made.
    virtual Device CreateOffscreenDevice() = 0;
    virtual void ReleaseDevice(Device device) = 0;

    // The format that best meets the request, or 0 (the last error set).
    virtual int32_t ChoosePixelFormat(Device device, const PixelFormatRequest& request) = 0;
    // Describes format `index` into `format` (when not null) and answers how many
    // formats the surface offers; 0 for a bad index (the last error set).
    virtual int32_t DescribePixelFormat(Device device, int32_t index, PixelFormat* format) = 0;
    virtual bool SetPixelFormat(Device device, int32_t index) = 0;
    // A compatibility context for the surface's format; null (the last error set)
    // when the surface has no format or none can be made.
    virtual Context CreateContext(Device device) = 0;
    virtual void DeleteContext(Context context) = 0;
    // Makes the context current on the surface for this thread; both null releases the
    // current one.
    virtual bool MakeCurrent(Device device, Context context) = 0;
    // Presents the back buffer of the surface's current frame. A window of the
    // in-memory kind takes the frame into its pixels.
    virtual bool SwapBuffers(Device device) = 0;

    // The extension string of the surface; false (the last error set) when the entry
    // point that gives it is missing.
    virtual bool GetExtensionsString(Device device, std::string& extensions) = 0;
    // Whether choosing by attributes is offered at all.
    virtual bool HasChoosePixelFormatByAttributes() = 0;
    // The formats that meet the attribute list, best first: up to `maxFormats` into
    // `formats`, their number into `count`. False (the last error set) on failure.
    virtual bool ChoosePixelFormatByAttributes(Device device, const int32_t* attributes, uint32_t maxFormats,
                                               int32_t* formats, uint32_t* count) = 0;

    // The number of the last failure on this thread, and its description.
    virtual uint32_t GetLastError() = 0;
    virtual std::u16string DescribeError(uint32_t error) = 0;
};

// The facility in use: the system's, or the one a test installed.
IContextFacility& Contexts();
// Installs a facility in the system's place; null puts the system's back.
void SetContextFacility(IContextFacility* facility);

} // namespace Platform::OpenGL
