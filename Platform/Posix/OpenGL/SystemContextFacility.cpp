// The system's OpenGL facility: EGL surfaces and compatibility contexts on the
// process's display. A window of the in-memory kind draws into an offscreen buffer of
// its client size that each swap reads back into the window's pixels; a system window
// draws into a window surface; an offscreen device is a small offscreen buffer.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Platform/OpenGL.h"
#include "Platform/OpenGLContext.h"
#include "Platform/Posix/Graphics/WindowObject.h"
#include "Platform/Posix/OpenGL/ContextErrors.h"
#include "Platform/Posix/OpenGL/NativeDisplay.h"

namespace Platform::OpenGL {

struct DeviceObject {
    enum class Kind { Offscreen, MemoryWindow, SystemWindow };
    Kind kind = Kind::Offscreen;
    WindowHandle window = nullptr;
    int32_t format = 0;
    EGLSurface surface = EGL_NO_SURFACE;
    int32_t surfaceWidth = 0;
    int32_t surfaceHeight = 0;
    // The frame read back at a swap, reused from swap to swap.
    std::vector<uint32_t> frame;

    ~DeviceObject()
    {
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(GetNativeDisplay().egl, surface);
    }
};

struct ContextObject {
    EGLContext context = EGL_NO_CONTEXT;
    bool madeCurrentOnWindow = false;
};

namespace {

// The size of an offscreen device's buffer: it only lets a context be current.
constexpr int32_t kOffscreenSize = 16;

// A window keeps its device, so every GetWindowDevice answers the same one.
class DeviceAttachment final : public WindowAttachment {
public:
    DeviceObject device;
};

EGLint ConfigAttribute(EGLConfig config, EGLint name)
{
    EGLint value = 0;
    eglGetConfigAttrib(GetNativeDisplay().egl, config, name, &value);
    return value;
}

PixelFormat Describe(const DeviceObject& device, EGLConfig config)
{
    PixelFormat format;
    format.flags = kSupportOpenGL | kDoubleBuffer;
    if (device.kind == DeviceObject::Kind::SystemWindow) {
        // A window surface swaps; it keeps the back buffer when the configuration can.
        format.flags |= kDrawToWindow;
        if ((ConfigAttribute(config, EGL_SURFACE_TYPE) & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) != 0)
            format.flags |= kSwapCopy;
    } else {
        // An offscreen buffer read back at each swap is a copy swap that keeps the frame;
        // the offscreen device describes its formats the same way, so that a format
        // chosen on one device reads the same on the other.
        format.flags |= kDrawToWindow | kSwapCopy;
    }
    format.pixelType = kPixelTypeRgba;
    format.colorBits = ConfigAttribute(config, EGL_BUFFER_SIZE);
    format.alphaBits = ConfigAttribute(config, EGL_ALPHA_SIZE);
    format.depthBits = ConfigAttribute(config, EGL_DEPTH_SIZE);
    format.stencilBits = ConfigAttribute(config, EGL_STENCIL_SIZE);
    return format;
}

// How far a format is from a request; 0 is an exact match.
int64_t Distance(const PixelFormat& format, const PixelFormatRequest& request)
{
    int64_t distance = 0;
    for (uint32_t flag : {kDoubleBuffer, kDrawToWindow, kSupportOpenGL}) {
        if ((request.flags & flag) != 0 && (format.flags & flag) == 0)
            distance += 10000;
    }
    if ((request.flags & kSwapCopy) != 0 && (format.flags & kSwapCopy) == 0)
        distance += 1000;
    if (format.colorBits < request.colorBits)
        distance += 100;
    distance += std::abs(format.colorBits - request.colorBits);
    // A buffer asked for must be there; one not asked for is best absent.
    const auto buffer = [&distance](int32_t have, int32_t want) {
        if (want > 0 && have == 0)
            distance += 500;
        else if (want > 0 && have < want)
            distance += 100;
        distance += std::abs(have - want);
    };
    buffer(format.alphaBits, request.alphaBits);
    buffer(format.depthBits, request.depthBits);
    buffer(format.stencilBits, request.stencilBits);
    return distance;
}

bool CreateSurface(DeviceObject& device, EGLConfig config)
{
    const NativeDisplay& display = GetNativeDisplay();
    if (device.kind == DeviceObject::Kind::SystemWindow) {
        // Any native window that is an X window takes a surface: ours or the SDL one.
        const unsigned long* id = device.window->native->X11WindowIdRef();
        if (id == nullptr || display.x == nullptr) {
            SetLastContextError(kErrorInvalidHandle);
            return false;
        }
        device.surface = eglCreatePlatformWindowSurface(display.egl, config, const_cast<unsigned long*>(id), nullptr);
        if (device.surface == EGL_NO_SURFACE) {
            SetLastContextErrorFromEgl();
            return false;
        }
        // The renderer's frames rely on the back buffer keeping the last one.
        if ((ConfigAttribute(config, EGL_SURFACE_TYPE) & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) != 0)
            eglSurfaceAttrib(display.egl, device.surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED);
        return true;
    }
    int32_t width = kOffscreenSize;
    int32_t height = kOffscreenSize;
    if (device.kind == DeviceObject::Kind::MemoryWindow)
        GetClientSize(device.window, &width, &height);
    const EGLint attributes[] = {EGL_WIDTH, std::max(width, 1), EGL_HEIGHT, std::max(height, 1), EGL_NONE};
    const EGLSurface surface = eglCreatePbufferSurface(display.egl, config, attributes);
    if (surface == EGL_NO_SURFACE) {
        SetLastContextErrorFromEgl();
        return false;
    }
    if (device.surface != EGL_NO_SURFACE)
        eglDestroySurface(display.egl, device.surface);
    device.surface = surface;
    device.surfaceWidth = width;
    device.surfaceHeight = height;
    return true;
}

// Remakes an in-memory window's buffer when the window's size has changed.
bool FollowWindowSize(DeviceObject& device)
{
    if (device.kind != DeviceObject::Kind::MemoryWindow)
        return true;
    int32_t width = 0;
    int32_t height = 0;
    GetClientSize(device.window, &width, &height);
    if (width == device.surfaceWidth && height == device.surfaceHeight)
        return true;
    return CreateSurface(device, GetNativeDisplay().formats[static_cast<size_t>(device.format - 1)]);
}

// Reads the current back buffer into the window as the screen shows it: rows top down,
// opaque. The GL state the read needs is put back afterwards, as the caller's frame
// may go on.
bool ReadBackIntoWindow(DeviceObject& device)
{
    const int32_t width = device.surfaceWidth;
    const int32_t height = device.surfaceHeight;
    device.frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    GLint framebuffer = 0;
    GLint readBuffer = GL_BACK;
    GLint packBuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    if (framebuffer != 0)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (packBuffer != 0)
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadBuffer(GL_BACK);
    // BGRA bytes are 0xAARRGGBB words on this little-endian machine.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, device.frame.data());
    const GLenum error = glGetError();
    glReadBuffer(static_cast<GLenum>(readBuffer));
    if (packBuffer != 0)
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    if (framebuffer != 0)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(framebuffer));
    glPopClientAttrib();
    if (error != GL_NO_ERROR) {
        SetLastContextError(kErrorNotCurrent);
        return false;
    }
    // GL rows run bottom-up; the window's run top-down.
    const auto rowWords = static_cast<size_t>(width);
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(device.frame.begin() + static_cast<ptrdiff_t>(top * rowWords),
                         device.frame.begin() + static_cast<ptrdiff_t>((top + 1) * rowWords),
                         device.frame.begin() + static_cast<ptrdiff_t>(bottom * rowWords));
    for (uint32_t& pixel : device.frame)
        pixel |= 0xFF000000u;
    CopyPixelsToWindow(device.window, device.frame.data(), width * 4, {0, 0, width, height}, 0, 0);
    return true;
}

class SystemContextFacility final : public IContextFacility {
public:
    Device GetWindowDevice(WindowHandle window) override
    {
        if (window == nullptr) {
            SetLastContextError(kErrorInvalidHandle);
            return nullptr;
        }
        if (window->glSurface == nullptr) {
            if (!Available())
                return nullptr;
            auto attachment = std::make_unique<DeviceAttachment>();
            attachment->device.window = window;
            attachment->device.kind =
                window->native != nullptr ? DeviceObject::Kind::SystemWindow : DeviceObject::Kind::MemoryWindow;
            window->glSurface = std::move(attachment);
        }
        return &static_cast<DeviceAttachment&>(*window->glSurface).device;
    }

    Device CreateOffscreenDevice() override
    {
        if (!Available())
            return nullptr;
        return new DeviceObject();
    }

    void ReleaseDevice(Device device) override
    {
        // A window's device stays with the window; only offscreen ones are owned.
        if (device != nullptr && device->kind == DeviceObject::Kind::Offscreen)
            delete device;
    }

    int32_t ChoosePixelFormat(Device device, const PixelFormatRequest& request) override
    {
        if (device == nullptr) {
            SetLastContextError(kErrorInvalidHandle);
            return 0;
        }
        const std::vector<EGLConfig>& formats = GetNativeDisplay().formats;
        if (request.pixelType != kPixelTypeRgba || formats.empty()) {
            SetLastContextError(kErrorNoMatchingFormat);
            return 0;
        }
        int32_t best = 0;
        int64_t bestDistance = 0;
        for (size_t i = 0; i < formats.size(); ++i) {
            const int64_t distance = Distance(Describe(*device, formats[i]), request);
            if (best == 0 || distance < bestDistance) {
                best = static_cast<int32_t>(i + 1);
                bestDistance = distance;
            }
        }
        return best;
    }

    int32_t DescribePixelFormat(Device device, int32_t index, PixelFormat* format) override
    {
        if (device == nullptr) {
            SetLastContextError(kErrorInvalidHandle);
            return 0;
        }
        const std::vector<EGLConfig>& formats = GetNativeDisplay().formats;
        const auto count = static_cast<int32_t>(formats.size());
        if (format == nullptr)
            return count;
        if (index < 1 || index > count) {
            SetLastContextError(kErrorInvalidPixelFormat);
            return 0;
        }
        *format = Describe(*device, formats[static_cast<size_t>(index - 1)]);
        return count;
    }

    bool SetPixelFormat(Device device, int32_t index) override
    {
        if (device == nullptr) {
            SetLastContextError(kErrorInvalidHandle);
            return false;
        }
        const std::vector<EGLConfig>& formats = GetNativeDisplay().formats;
        if (index < 1 || index > static_cast<int32_t>(formats.size())) {
            SetLastContextError(kErrorInvalidPixelFormat);
            return false;
        }
        if (device->format != 0) {
            if (device->format == index)
                return true;
            SetLastContextError(kErrorPixelFormatAlreadySet);
            return false;
        }
        if (!CreateSurface(*device, formats[static_cast<size_t>(index - 1)]))
            return false;
        device->format = index;
        return true;
    }

    Context CreateContext(Device device) override
    {
        if (device == nullptr) {
            SetLastContextError(kErrorInvalidHandle);
            return nullptr;
        }
        if (device->format == 0) {
            SetLastContextError(kErrorNoPixelFormat);
            return nullptr;
        }
        const NativeDisplay& display = GetNativeDisplay();
        const EGLConfig config =
            display.configless ? EGL_NO_CONFIG_KHR : display.formats[static_cast<size_t>(device->format - 1)];
        const EGLContext context =
            eglCreateContext(display.egl, config, display.shareRoot, CompatibilityContextAttributes());
        if (context == EGL_NO_CONTEXT) {
            SetLastContextErrorFromEgl();
            return nullptr;
        }
        return new ContextObject{context};
    }

    void DeleteContext(Context context) override
    {
        if (context == nullptr)
            return;
        // EGL keeps a context that is still current until it is released.
        eglDestroyContext(GetNativeDisplay().egl, context->context);
        delete context;
    }

    bool MakeCurrent(Device device, Context context) override
    {
        const NativeDisplay& display = GetNativeDisplay();
        if (device == nullptr && context == nullptr) {
            if (display.egl == EGL_NO_DISPLAY)
                return true;
            if (eglMakeCurrent(display.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) != EGL_TRUE) {
                SetLastContextErrorFromEgl();
                return false;
            }
            return true;
        }
        if (device == nullptr || context == nullptr) {
            SetLastContextError(kErrorInvalidHandle);
            return false;
        }
        if (device->surface == EGL_NO_SURFACE) {
            SetLastContextError(kErrorNoPixelFormat);
            return false;
        }
        if (!FollowWindowSize(*device))
            return false;
        if (eglMakeCurrent(display.egl, device->surface, device->surface, context->context) != EGL_TRUE) {
            SetLastContextErrorFromEgl();
            return false;
        }
        // A context first made current on an offscreen buffer, which is single-buffered
        // here, took the front buffer as its default. Every format is double-buffered,
        // so on its first window it draws and reads the back buffer, as one made there.
        if (device->kind == DeviceObject::Kind::SystemWindow && !context->madeCurrentOnWindow) {
            context->madeCurrentOnWindow = true;
            glDrawBuffer(GL_BACK);
            glReadBuffer(GL_BACK);
        }
        return true;
    }

    bool SwapBuffers(Device device) override
    {
        if (device == nullptr) {
            SetLastContextError(kErrorInvalidHandle);
            return false;
        }
        if (device->surface == EGL_NO_SURFACE) {
            SetLastContextError(kErrorNoPixelFormat);
            return false;
        }
        const NativeDisplay& display = GetNativeDisplay();
        if (device->kind == DeviceObject::Kind::SystemWindow) {
            if (eglSwapBuffers(display.egl, device->surface) != EGL_TRUE) {
                SetLastContextErrorFromEgl();
                return false;
            }
            return true;
        }
        if (device->kind == DeviceObject::Kind::Offscreen)
            return true;
        // The read goes through the context current on this thread, which must be
        // drawing to this device.
        if (eglGetCurrentSurface(EGL_DRAW) != device->surface) {
            SetLastContextError(kErrorNotCurrent);
            return false;
        }
        return ReadBackIntoWindow(*device);
    }

    bool GetExtensionsString(Device device, std::string& extensions) override
    {
        if (device == nullptr) {
            SetLastContextError(kErrorInvalidHandle);
            return false;
        }
        extensions = "WGL_ARB_extensions_string WGL_ARB_pixel_format";
        return true;
    }

    bool HasChoosePixelFormatByAttributes() override { return true; }

    bool ChoosePixelFormatByAttributes(Device device, const int32_t* attributes, uint32_t maxFormats,
                                       int32_t* formats, uint32_t* count) override
    {
        if (device == nullptr || count == nullptr || (maxFormats > 0 && formats == nullptr)) {
            SetLastContextError(device == nullptr ? kErrorInvalidHandle : kErrorInvalidAttribute);
            return false;
        }
        // Each attribute given must match exactly; those not given do not matter.
        uint32_t required = 0;
        uint32_t refused = 0;
        const auto flag = [&required, &refused](uint32_t bit, int32_t value) {
            (value != 0 ? required : refused) |= bit;
        };
        for (const int32_t* pair = attributes; pair != nullptr && pair[0] != 0; pair += 2) {
            const int32_t value = pair[1];
            switch (pair[0]) {
            case kAttributeDrawToWindow:
                flag(kDrawToWindow, value);
                break;
            case kAttributeDoubleBuffer:
                flag(kDoubleBuffer, value);
                break;
            case kAttributePixelType:
                if (value != kPixelTypeRgbaValue) {
                    // Only RGBA formats are offered.
                    *count = 0;
                    return true;
                }
                break;
            case kAttributeSwapMethod:
                if (value == kSwapMethodCopy)
                    required |= kSwapCopy;
                else if (value == kSwapMethodUndefined || value == kSwapMethodExchange)
                    refused |= kSwapCopy;
                else {
                    SetLastContextError(kErrorInvalidAttribute);
                    return false;
                }
                break;
            default:
                SetLastContextError(kErrorInvalidAttribute);
                return false;
            }
        }
        const std::vector<EGLConfig>& configs = GetNativeDisplay().formats;
        uint32_t found = 0;
        for (size_t i = 0; i < configs.size() && found < maxFormats; ++i) {
            const uint32_t flags = Describe(*device, configs[i]).flags;
            if ((flags & required) == required && (flags & refused) == 0)
                formats[found++] = static_cast<int32_t>(i + 1);
        }
        *count = found;
        return true;
    }

    uint32_t GetLastError() override { return LastContextError(); }

    std::u16string DescribeError(uint32_t error) override { return DescribeContextError(error); }

private:
    static bool Available()
    {
        const NativeDisplay& display = GetNativeDisplay();
        if (display.egl != EGL_NO_DISPLAY)
            return true;
        SetLastContextError(display.failure);
        return false;
    }
};

SystemContextFacility& SystemFacility()
{
    static SystemContextFacility facility;
    return facility;
}

std::atomic<IContextFacility*> gInstalled{nullptr};

} // namespace

IContextFacility& Contexts()
{
    IContextFacility* installed = gInstalled.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : SystemFacility();
}

void SetContextFacility(IContextFacility* facility)
{
    gInstalled.store(facility, std::memory_order_release);
}

} // namespace Platform::OpenGL
