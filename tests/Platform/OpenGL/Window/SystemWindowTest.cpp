// System windows on the test's X server: what a swap shows, that the back buffer keeps
// the last frame, and that drawing to the front buffer shows without a swap (the
// renderer's way of presenting when a format cannot swap by copying).
#include <gtest/gtest.h>

#include <memory>

#include "Platform/OpenGL.h"
#include "Platform/OpenGLContext.h"
#include "Platform/Windowing.h"

namespace Platform::OpenGL {
namespace SystemWindowTests {

// Width and height differ, so a mix-up of the two fails the size and row checks.
constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 24;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

const PixelFormatRequest kRendererRequest{kDrawToWindow | kSupportOpenGL | kSwapCopy | kDoubleBuffer, kPixelTypeRgba,
                                          32};

void ClearBox(int x, int y, int width, int height, float r, float g, float b)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Holds a window, its device and a current context for each test. The window is a plain handle and
// not an owning pointer, so TearDown has to destroy it, after the context drawn with on it is
// gone.
class SystemWindowDevice : public testing::Test {
protected:
    void SetUp() override
    {
        mWindow = CreateSystemWindow(kWidth, kHeight);
        ASSERT_NE(mWindow, nullptr);
        mDevice = gl.GetWindowDevice(mWindow);
        ASSERT_NE(mDevice, nullptr);
        const int32_t index = gl.ChoosePixelFormat(mDevice, kRendererRequest);
        // Describing index 0 fails, so this also stops the test when no format was chosen.
        ASSERT_NE(gl.DescribePixelFormat(mDevice, index, &mFormat), 0);
        ASSERT_TRUE(gl.SetPixelFormat(mDevice, index));
        mContext = gl.CreateContext(mDevice);
        ASSERT_NE(mContext, nullptr);
        ASSERT_TRUE(gl.MakeCurrent(mDevice, mContext));
        // The front buffer test relies on this viewport: its raster position is mapped through it
        // to a pixel.
        glViewport(0, 0, kWidth, kHeight);
    }

    void TearDown() override
    {
        gl.MakeCurrent(nullptr, nullptr);
        gl.DeleteContext(mContext);
        DestroyWindow(mWindow);
    }

    // Every pixel of the screen's client area is `inside` within the window box
    // {x, y, w, h} (top-down) and `outside` elsewhere.
    void ExpectScreen(WindowRect box, uint32_t inside, uint32_t outside)
    {
        const std::vector<uint32_t>& pixels = GetWindowPixels(mWindow);
        // Checked first, because the loop indexes without looking at the size. A failed ASSERT
        // leaves only this helper and not the test, so the tests call it as their last step.
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                // The right and bottom edges are outside: {4, 3, 6, 5} covers x from 4 to 9 and y
                // from 3 to 7.
                const bool in = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
                ASSERT_EQ(pixels[static_cast<size_t>(y * kWidth + x)], in ? inside : outside) << x << "," << y;
            }
        }
    }

    IContextFacility& gl = Contexts();
    WindowHandle mWindow = nullptr;
    Device mDevice = nullptr;
    Context mContext = nullptr;
    PixelFormat mFormat;
};

TEST_F(SystemWindowDevice, IsADoubleBufferedCopySwapWindowOfItsSize)
{
    EXPECT_EQ(mFormat.flags & (kDrawToWindow | kSupportOpenGL | kDoubleBuffer | kSwapCopy),
              kDrawToWindow | kSupportOpenGL | kDoubleBuffer | kSwapCopy);
    EXPECT_EQ(mFormat.flags & (kGenericFormat | kSupportComposition), 0u);
    int32_t width = 0;
    int32_t height = 0;
    GetClientSize(mWindow, &width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(gl.GetWindowDevice(mWindow), mDevice);
}

TEST_F(SystemWindowDevice, SwapShowsTheFrameTopRowFirst)
{
    ClearBox(0, 0, kWidth, kHeight, 1.0f, 0.0f, 0.0f);
    // GL's bottom two rows are the window's last two.
    ClearBox(0, 0, kWidth, 2, 0.0f, 1.0f, 0.0f);
    ASSERT_TRUE(gl.SwapBuffers(mDevice));
    ExpectScreen({0, kHeight - 2, kWidth, 2}, kGreen, kRed);
}

TEST_F(SystemWindowDevice, PartialRedrawKeepsTheLastFrameOutside)
{
    ClearBox(0, 0, kWidth, kHeight, 1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(gl.SwapBuffers(mDevice));
    // A box at GL row y with height h starts at window row kHeight - y - h. Here that is 24 - 16 -
    // 5 = 3, the y expected below.
    ClearBox(4, kHeight - 8, 6, 5, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(gl.SwapBuffers(mDevice));
    ExpectScreen({4, 3, 6, 5}, kBlue, kRed);
}

TEST_F(SystemWindowDevice, CopyToTheFrontBufferShowsWithoutASwap)
{
    ClearBox(0, 0, kWidth, kHeight, 1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(gl.SwapBuffers(mDevice));
    // Blue is now in the back buffer alone while the screen shows red, so blue on the screen can
    // only come from the copy.
    ClearBox(0, 0, kWidth, kHeight, 0.0f, 0.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Makes one unit one pixel, so that raster position (0, 0) is the lower left corner. A
    // position outside the view volume would be invalid, and glCopyPixels would then draw nothing.
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2i(0, 0);
    glDrawBuffer(GL_FRONT);
    glReadBuffer(GL_BACK);
    glCopyPixels(0, 0, kWidth, kHeight, GL_COLOR);
    // The draw buffer is context state, so later drawing would go on to the front without this.
    glDrawBuffer(GL_BACK);
    // No swap follows to send the commands on, so they are flushed by hand.
    glFlush();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ExpectScreen({0, 0, kWidth, kHeight}, kBlue, kBlue);
}

} // namespace SystemWindowTests
} // namespace Platform::OpenGL
