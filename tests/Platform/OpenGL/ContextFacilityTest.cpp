// The system's OpenGL facility without a display server: formats, the set-once rule,
// contexts that share, and in-memory windows whose swaps read the frame back into
// their pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/OpenGL.h"
#include "Platform/OpenGLContext.h"
#include "Platform/Windowing.h"

namespace Platform::OpenGL {
namespace ContextFacilityTests {

// Colours are 0xAARRGGBB with full alpha. On a little-endian machine GL_BGRA with GL_UNSIGNED_BYTE
// packs a pixel the same way, so these values compare with a window's pixels and with what
// glReadPixels returns.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// What the OpenGL renderer asks for.
const PixelFormatRequest kRendererRequest{kDrawToWindow | kSupportOpenGL | kSwapCopy | kDoubleBuffer, kPixelTypeRgba,
                                          32};

// std::unique_ptr calls its deleter only for a pointer that is not null, so an empty WindowPtr
// never reaches DestroyWindow.
struct WindowCloser {
    void operator()(WindowObject* window) const { DestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<WindowObject, WindowCloser>;

// glClear ignores the viewport but obeys the scissor box, so this fills the whole surface unless a
// caller such as ClearBox has turned the scissor test on.
void ClearTo(float r, float g, float b)
{
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Clears a box given in GL's coordinates (y up from the bottom row).
void ClearBox(int x, int y, int width, int height, float r, float g, float b)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    ClearTo(r, g, b);
    // The scissor test is context state and would stay on, cutting down every later ClearTo.
    glDisable(GL_SCISSOR_TEST);
}

// Window pixels lie row after row from the top, without padding, so the index is y * width + x: in
// an 8 wide window (7, 5) is element 47. Nothing is checked against the size, so callers have to
// stay inside the window.
uint32_t PixelAt(WindowHandle window, int32_t x, int32_t y)
{
    int32_t width = 0;
    GetClientSize(window, &width, nullptr);
    return GetWindowPixels(window)[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

// An in-memory window with a device that has the renderer's format and a context
// current on it.
class MemoryWindowDevice : public testing::Test {
protected:
    // When Open fails the test body is skipped, but TearDown still runs and cleans up what was
    // made until then.
    void SetUp() override { ASSERT_TRUE(Open(mWindow, mDevice, mContext, 8, 6)); }

    void TearDown() override
    {
        // The order matters: no context is current when the contexts are deleted, and the device
        // is released while its window still exists, as mWindow is destroyed only with the
        // fixture.
        gl.MakeCurrent(nullptr, nullptr);
        for (Context context : mContexts)
            gl.DeleteContext(context);
        gl.ReleaseDevice(mDevice);
    }

    // Each step needs the one before it: the device comes from the window, a context needs a
    // device with a format set, and only then can both be made current. On failure the results
    // reached so far stay in the caller's variables. On success the new context replaces whichever
    // was current.
    bool Open(WindowPtr& window, Device& device, Context& context, int32_t width, int32_t height)
    {
        window.reset(CreateMemoryWindow(width, height));
        device = gl.GetWindowDevice(window.get());
        if (device == nullptr)
            return false;
        const int32_t format = gl.ChoosePixelFormat(device, kRendererRequest);
        if (format == 0 || !gl.SetPixelFormat(device, format))
            return false;
        context = gl.CreateContext(device);
        if (context == nullptr)
            return false;
        // Recorded before MakeCurrent, so that TearDown deletes the context even when making it
        // current fails.
        mContexts.push_back(context);
        return gl.MakeCurrent(device, context);
    }

    IContextFacility& gl = Contexts();
    WindowPtr mWindow;
    Device mDevice = nullptr;
    Context mContext = nullptr;
    // Every context made by Open, a test's second one included. TearDown deletes them, so a test
    // must delete only those it made with CreateContext itself.
    std::vector<Context> mContexts;
};

TEST(ContextFacility, FormatsAreRgbaWithTheFlagsOfAReadBackSurface)
{
    IContextFacility& gl = Contexts();
    WindowPtr window(CreateMemoryWindow(4, 4));
    Device offscreen = gl.CreateOffscreenDevice();
    ASSERT_NE(offscreen, nullptr);
    for (Device device : {gl.GetWindowDevice(window.get()), offscreen}) {
        // Without a structure to fill, the call still answers with the number of formats. Formats
        // count from 1, so 1 is the index to ask with.
        const int32_t count = gl.DescribePixelFormat(device, 1, nullptr);
        ASSERT_GT(count, 0);
        for (int32_t index = 1; index <= count; ++index) {
            SCOPED_TRACE(index);
            PixelFormat format;
            ASSERT_EQ(gl.DescribePixelFormat(device, index, &format), count);
            EXPECT_EQ(format.flags, kDrawToWindow | kSupportOpenGL | kDoubleBuffer | kSwapCopy);
            EXPECT_EQ(format.pixelType, kPixelTypeRgba);
            // Colour bits include alpha here: 32 for a format with 8 alpha bits, 24 for one with
            // none.
            EXPECT_EQ(format.colorBits, 24 + format.alphaBits);
        }
        // The valid indices are 1 to count, so these are the nearest ones outside at either end,
        // and a negative one. Each has to answer 0 and leave an error.
        for (int32_t bad : {0, -1, count + 1}) {
            SCOPED_TRACE(bad);
            PixelFormat format;
            EXPECT_EQ(gl.DescribePixelFormat(device, bad, &format), 0);
            EXPECT_NE(gl.GetLastError(), 0u);
        }
    }
    gl.ReleaseDevice(offscreen);
}

TEST(ContextFacility, ChoosesTheRenderersFormatWithoutExtraBuffers)
{
    IContextFacility& gl = Contexts();
    WindowPtr window(CreateMemoryWindow(4, 4));
    Device device = gl.GetWindowDevice(window.get());
    // 0 is not an index but the answer that no format was chosen.
    const int32_t index = gl.ChoosePixelFormat(device, kRendererRequest);
    ASSERT_NE(index, 0);
    PixelFormat format;
    ASSERT_NE(gl.DescribePixelFormat(device, index, &format), 0);
    EXPECT_EQ(format.flags & (kDoubleBuffer | kSwapCopy), kDoubleBuffer | kSwapCopy);
    EXPECT_EQ(format.colorBits, 32);
    EXPECT_EQ(format.depthBits, 0);
    EXPECT_EQ(format.stencilBits, 0);

    // A depth buffer asked for is given.
    PixelFormatRequest withDepth = kRendererRequest;
    // Only the copy changes, so the shared request stays without depth. A format may have more
    // bits than asked for, hence the comparison with at least 24 below.
    withDepth.depthBits = 24;
    ASSERT_NE(gl.DescribePixelFormat(device, gl.ChoosePixelFormat(device, withDepth), &format), 0);
    EXPECT_GE(format.depthBits, 24);
}

TEST(ContextFacility, APixelFormatIsSetOnce)
{
    IContextFacility& gl = Contexts();
    Device device = gl.CreateOffscreenDevice();
    ASSERT_NE(device, nullptr);
    const int32_t count = gl.DescribePixelFormat(device, 1, nullptr);
    // The last step sets format 2, which has to exist: otherwise it would be refused for its index
    // and not because a format is already set.
    ASSERT_GE(count, 2);
    struct Step {
        const char* name;
        int32_t index;
        bool succeeds;
    };
    // The steps run in order on one device and build on each other. The two refused indices must
    // leave the device without a format, or setting 1 would fail. After that 1 is accepted again
    // as no change, while 2 is refused.
    const Step kSteps[] = {
        {"no format 0", 0, false}, {"none past the last", count + 1, false}, {"the first", 1, true},
        {"the same again", 1, true}, {"another", 2, false},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(gl.SetPixelFormat(device, step.index), step.succeeds);
        if (!step.succeeds) {
            EXPECT_NE(gl.GetLastError(), 0u);
        }
    }
    gl.ReleaseDevice(device);
}

TEST(ContextFacility, ADeviceWithoutAFormatHasNoContext)
{
    IContextFacility& gl = Contexts();
    Device device = gl.CreateOffscreenDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(gl.CreateContext(device), nullptr);
    // Read right after the failed call and kept, because the checks below use the same code twice.
    const uint32_t error = gl.GetLastError();
    EXPECT_NE(error, 0u);
    EXPECT_FALSE(gl.DescribeError(error).empty());
    // The text has to differ from the one for code 0, so a fixed message for every code does not
    // pass.
    EXPECT_NE(gl.DescribeError(error), gl.DescribeError(0));
    EXPECT_EQ(gl.CreateContext(nullptr), nullptr);
    gl.ReleaseDevice(device);
}

TEST(ContextFacility, OffscreenDeviceLetsAContextDrawToAFramebufferObject)
{
    IContextFacility& gl = Contexts();
    Device device = gl.CreateOffscreenDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(gl.SetPixelFormat(device, gl.ChoosePixelFormat(device, kRendererRequest)));
    Context context = gl.CreateContext(device);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(gl.MakeCurrent(device, context));

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // No pixels are given, so the texture's contents are undefined until the clear below. GL_RGBA8
    // is the stored format; GL_BGRA only describes the data that would have been passed.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    GLuint framebuffer = 0;
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
    glViewport(0, 0, 32, 32);
    ClearTo(0.0f, 0.0f, 1.0f);
    uint32_t pixel = 0;
    // Reads from the framebuffer object, which is still bound. After the unbinding below it would
    // read the device's own surface.
    glReadPixels(20, 20, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(pixel, kBlue);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteTextures(1, &texture);
    // GL keeps an error until it is asked for, so this one check covers all the GL calls above,
    // the deletions included.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_TRUE(gl.MakeCurrent(nullptr, nullptr));
    gl.DeleteContext(context);
    gl.ReleaseDevice(device);
}

TEST(ContextFacility, ExtensionStringOffersChoosingByAttributes)
{
    IContextFacility& gl = Contexts();
    Device device = gl.CreateOffscreenDevice();
    std::string extensions;
    ASSERT_TRUE(gl.GetExtensionsString(device, extensions));
    // With a space at both ends every name in the list has one on each side, even the first and
    // the last. The searches then match whole names only: " WGL_ARB_pixel_format " is not found in
    // "WGL_ARB_pixel_format_float".
    const std::string padded = " " + extensions + " ";
    EXPECT_NE(padded.find(" WGL_ARB_pixel_format "), std::string::npos);
    EXPECT_NE(padded.find(" WGL_ARB_extensions_string "), std::string::npos);
    EXPECT_TRUE(gl.HasChoosePixelFormatByAttributes());
    gl.ReleaseDevice(device);
}

TEST(ContextFacility, ChoosesByAttributes)
{
    IContextFacility& gl = Contexts();
    WindowPtr window(CreateMemoryWindow(4, 4));
    Device device = gl.GetWindowDevice(window.get());
    const auto all = static_cast<uint32_t>(gl.DescribePixelFormat(device, 1, nullptr));
    ASSERT_GT(all, 0u);
    // The attributes are pairs of name and value, ended by a single 0 in the place of a name. The
    // count is compared only when the call is to succeed.
    struct Case {
        const char* name;
        std::vector<int32_t> attributes;
        bool succeeds;
        uint32_t count;
    };
    // Two outcomes are kept apart. A known attribute with a value that no format has is a valid
    // question with no matches, so the call succeeds with a count of 0. An attribute or a swap
    // method that is not known makes the call itself fail.
    const std::vector<Case> kCases = {
        {"the renderer's list",
         {kAttributeDrawToWindow, 1, kAttributePixelType, kPixelTypeRgbaValue, kAttributeDoubleBuffer, 1,
          kAttributeSwapMethod, kSwapMethodCopy, 0},
         true, all},
        {"nothing asked", {0}, true, all},
        {"single buffered", {kAttributeDoubleBuffer, 0, 0}, true, 0},
        {"not to a window", {kAttributeDrawToWindow, 0, 0}, true, 0},
        {"exchange swap", {kAttributeSwapMethod, kSwapMethodExchange, 0}, true, 0},
        {"undefined swap", {kAttributeSwapMethod, kSwapMethodUndefined, 0}, true, 0},
        {"colour index", {kAttributePixelType, 0x202C, 0}, true, 0},
        {"unknown attribute", {0x2003, 1, 0}, false, 0},
        {"unknown swap method", {kAttributeSwapMethod, 1, 0}, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // One slot more than there are formats, all set to -1. Even when every format matches,
        // formats[count] exists and shows whether the call wrote past its matches.
        std::vector<int32_t> formats(all + 1, -1);
        // Starts away from 0, so that an expected count of 0 has to come from the call.
        uint32_t count = 99;
        ASSERT_EQ(gl.ChoosePixelFormatByAttributes(device, c.attributes.data(), all + 1, formats.data(), &count),
                  c.succeeds);
        if (!c.succeeds) {
            EXPECT_NE(gl.GetLastError(), 0u);
            continue;
        }
        EXPECT_EQ(count, c.count);
        // Matches come in index order without gaps: 1, 2, 3 and so on.
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(formats[i], static_cast<int32_t>(i + 1));
        EXPECT_EQ(formats[count], -1);
    }
    // No more than asked for are written.
    int32_t first = 0;
    uint32_t count = 0;
    const int32_t none[] = {0};
    // There is room for one format, and the count then tells how many were written, not how many
    // match.
    ASSERT_TRUE(gl.ChoosePixelFormatByAttributes(device, none, 1, &first, &count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, 1);
}

TEST(ContextFacility, NoSystemWindowWithoutADisplay)
{
    // DISPLAY has been removed from the environment before main, so there is no server to make the
    // window on.
    EXPECT_EQ(CreateSystemWindow(16, 16), nullptr);
}

TEST_F(MemoryWindowDevice, AWindowKeepsItsDevice)
{
    // Asking again has to give the same device, since the format set on it belongs to that handle.
    EXPECT_EQ(gl.GetWindowDevice(mWindow.get()), mDevice);
    EXPECT_EQ(gl.GetWindowDevice(nullptr), nullptr);
}

TEST_F(MemoryWindowDevice, SwapTakesTheFrameIntoTheWindowTopRowFirst)
{
    glViewport(0, 0, 8, 6);
    ClearTo(1.0f, 0.0f, 0.0f);
    // GL's bottom row is the window's last.
    ClearBox(0, 0, 8, 1, 0.0f, 1.0f, 0.0f);
    // Emptied after drawing and just before the swap, so that the list checked at the end holds
    // this swap's copies alone.
    ClearWindowCopies(mWindow.get());
    ASSERT_TRUE(gl.SwapBuffers(mDevice));
    // Rows are flipped on the way: GL row 0 becomes window row 6 - 1 - 0 = 5, the only green one.
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(PixelAt(mWindow.get(), x, y), y == 5 ? kGreen : kRed) << x << "," << y;
    }
    EXPECT_EQ(GetWindowCopies(mWindow.get()), (std::vector<WindowRect>{{0, 0, 8, 6}}));
}

TEST_F(MemoryWindowDevice, FramesAreOpaqueWhateverTheirAlpha)
{
    // ClearTo would set alpha to 1, so the clear is written out here with alpha 0. The pixel still
    // has to equal kBlue, whose alpha is 0xFF, so the swap has to fill in the alpha.
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(gl.SwapBuffers(mDevice));
    EXPECT_EQ(PixelAt(mWindow.get(), 3, 3), kBlue);
}

TEST_F(MemoryWindowDevice, BackBufferKeepsTheFrameAfterASwap)
{
    ClearTo(1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(gl.SwapBuffers(mDevice));
    // Only the top-left 2 x 2 (GL rows 4 and 5) is drawn in the next frame.
    ClearBox(0, 4, 2, 2, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(gl.SwapBuffers(mDevice));
    // The second frame drew only the blue box. The red around it can only come from the first
    // frame, which the back buffer must still have held at the second swap.
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(PixelAt(mWindow.get(), x, y), x < 2 && y < 2 ? kBlue : kRed) << x << "," << y;
    }
}

TEST_F(MemoryWindowDevice, SurfaceFollowsTheWindowsSize)
{
    // The window changes size while no context is current on it, and making the context current
    // again is where the surface meets the new size.
    ASSERT_TRUE(gl.MakeCurrent(nullptr, nullptr));
    SetClientSize(mWindow.get(), 12, 3);
    ASSERT_TRUE(gl.MakeCurrent(mDevice, mContext));
    glViewport(0, 0, 12, 3);
    ClearTo(0.0f, 1.0f, 0.0f);
    ClearWindowCopies(mWindow.get());
    ASSERT_TRUE(gl.SwapBuffers(mDevice));
    EXPECT_EQ(GetWindowCopies(mWindow.get()), (std::vector<WindowRect>{{0, 0, 12, 3}}));
    // The last pixel of the new size. Its x of 11 lies beyond the old width of 8, so a surface of
    // the old size could not have filled it.
    EXPECT_EQ(PixelAt(mWindow.get(), 11, 2), kGreen);
    EXPECT_EQ(PixelAt(mWindow.get(), 0, 0), kGreen);
}

TEST_F(MemoryWindowDevice, AContextMadeOnAnotherDeviceOfTheFormatDrawsHere)
{
    // A context is made on a stand-in device, then drawn with on the window.
    Device probe = gl.CreateOffscreenDevice();
    ASSERT_NE(probe, nullptr);
    // The index is chosen on the window's device and set on the other one, so an index has to mean
    // the same format on both.
    ASSERT_TRUE(gl.SetPixelFormat(probe, gl.ChoosePixelFormat(mDevice, kRendererRequest)));
    Context context = gl.CreateContext(probe);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(gl.MakeCurrent(mDevice, context));
    glViewport(0, 0, 8, 6);
    ClearTo(0.0f, 1.0f, 0.0f);
    ASSERT_TRUE(gl.SwapBuffers(mDevice));
    EXPECT_EQ(PixelAt(mWindow.get(), 7, 5), kGreen);
    // This context is not in mContexts, so the test releases and deletes it itself. The fixture's
    // own context is left to TearDown.
    ASSERT_TRUE(gl.MakeCurrent(nullptr, nullptr));
    gl.DeleteContext(context);
    gl.ReleaseDevice(probe);
}

TEST_F(MemoryWindowDevice, SwapNeedsTheDeviceCurrent)
{
    ASSERT_TRUE(gl.MakeCurrent(nullptr, nullptr));
    EXPECT_FALSE(gl.SwapBuffers(mDevice));
    EXPECT_NE(gl.GetLastError(), 0u);
    // A device and a context go together: both null releases the current context, as above, but
    // one without the other is refused.
    EXPECT_FALSE(gl.MakeCurrent(mDevice, nullptr));
    EXPECT_FALSE(gl.MakeCurrent(nullptr, mContext));
}

TEST_F(MemoryWindowDevice, ContextsShareListsAndTextures)
{
    const GLuint list = glGenLists(1);
    ASSERT_NE(list, 0u);
    // GL_COMPILE records the commands without running them, so nothing is cleared in this context
    // and the blue seen later comes from calling the list in the other one.
    glNewList(list, GL_COMPILE);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEndList();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A name from glGenTextures becomes a texture only when it is first bound. Without this
    // glIsTexture would be false even in this context.
    glBindTexture(GL_TEXTURE_2D, texture);
    // Completes the commands of this context before another one uses its objects.
    glFinish();

    WindowPtr other;
    Device otherDevice = nullptr;
    Context otherContext = nullptr;
    // Open leaves the new context current, so the GL calls from here on run in it and not in the
    // one that made the objects.
    ASSERT_TRUE(Open(other, otherDevice, otherContext, 4, 4));
    EXPECT_TRUE(glIsList(list));
    EXPECT_TRUE(glIsTexture(texture));
    glCallList(list);
    ASSERT_TRUE(gl.SwapBuffers(otherDevice));
    EXPECT_EQ(PixelAt(other.get(), 2, 2), kBlue);
    glDeleteLists(list, 1);
    glDeleteTextures(1, &texture);
    gl.ReleaseDevice(otherDevice);
}

} // namespace ContextFacilityTests
} // namespace Platform::OpenGL
