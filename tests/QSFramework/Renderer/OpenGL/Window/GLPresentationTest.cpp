// Renderer type 0 presenting to a system window on the test's X server, read back from
// the screen: a frame clipped to a rectangle leaves the previous frame outside it, both
// when the format swaps by copying (the format the system offers) and when it does not
// (forced here), where the frame is flushed and the back buffer copied to the front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/OpenGLContext.h"
#include "Platform/Windowing.h"
#include "QSFramework/Renderer/AutoClip.h"
#include "QSFramework/Renderer/OpenGL/GLRenderer.h"
#include "QSFramework/Renderer/Renderer.h"

namespace QS {
namespace GLPresentationTests {

namespace GLC = Platform::OpenGL;

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 32;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

Color ColorOf(uint32_t argb)
{
    Color color;
    color.SetFromARGB(argb);
    return color;
}

// The system's facility, watched: it counts swaps and attribute choices, and can
// describe every format without copy swap while refusing the choice by attributes, so
// the renderer keeps a format it must present by copying back to front.
class WatchedFacility : public GLC::IContextFacility {
public:
    explicit WatchedFacility(bool withoutCopySwap) : mWithoutCopySwap(withoutCopySwap) {}

    int32_t swaps = 0;
    int32_t attributeChoices = 0;

    GLC::Device GetWindowDevice(Platform::WindowHandle window) override { return mSystem.GetWindowDevice(window); }
    GLC::Device CreateOffscreenDevice() override { return mSystem.CreateOffscreenDevice(); }
    void ReleaseDevice(GLC::Device device) override { mSystem.ReleaseDevice(device); }
    int32_t ChoosePixelFormat(GLC::Device device, const GLC::PixelFormatRequest& request) override
    {
        return mSystem.ChoosePixelFormat(device, request);
    }
    int32_t DescribePixelFormat(GLC::Device device, int32_t index, GLC::PixelFormat* format) override
    {
        const int32_t count = mSystem.DescribePixelFormat(device, index, format);
        if (mWithoutCopySwap && format != nullptr)
            format->flags &= ~static_cast<uint32_t>(GLC::kSwapCopy);
        return count;
    }
    bool SetPixelFormat(GLC::Device device, int32_t index) override { return mSystem.SetPixelFormat(device, index); }
    GLC::Context CreateContext(GLC::Device device) override { return mSystem.CreateContext(device); }
    void DeleteContext(GLC::Context context) override { mSystem.DeleteContext(context); }
    bool MakeCurrent(GLC::Device device, GLC::Context context) override { return mSystem.MakeCurrent(device, context); }
    bool SwapBuffers(GLC::Device device) override
    {
        ++swaps;
        return mSystem.SwapBuffers(device);
    }
    bool GetExtensionsString(GLC::Device device, std::string& extensions) override
    {
        if (!mWithoutCopySwap)
            return mSystem.GetExtensionsString(device, extensions);
        extensions = "WGL_ARB_extensions_string WGL_ARB_pixel_format";
        return true;
    }
    bool HasChoosePixelFormatByAttributes() override { return mWithoutCopySwap || mSystem.HasChoosePixelFormatByAttributes(); }
    bool ChoosePixelFormatByAttributes(GLC::Device device, const int32_t* attributes, uint32_t maxFormats,
                                       int32_t* formats, uint32_t* count) override
    {
        ++attributeChoices;
        if (mWithoutCopySwap)
            return false;
        return mSystem.ChoosePixelFormatByAttributes(device, attributes, maxFormats, formats, count);
    }
    uint32_t GetLastError() override { return mSystem.GetLastError(); }
    std::u16string DescribeError(uint32_t error) override { return mSystem.DescribeError(error); }

private:
    GLC::IContextFacility& mSystem = GLC::Contexts();
    bool mWithoutCopySwap;
};

struct Installed {
    explicit Installed(GLC::IContextFacility& facility) { GLC::SetContextFacility(&facility); }
    ~Installed() { GLC::SetContextFacility(nullptr); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
};

class GLPresentation : public ::testing::TestWithParam<bool> {
protected:
    GLPresentation() : mFacility(GetParam()), mInstalled(mFacility) {}

    ~GLPresentation() override
    {
        mContext.Reset();
        mRenderer.Reset();
        if (mWindow != nullptr)
            Platform::DestroyWindow(mWindow);
    }

    void SetUp() override
    {
        mWindow = Platform::CreateSystemWindow(kWidth, kHeight);
        ASSERT_NE(mWindow, nullptr);
        mRenderer = LRenderer::Create(0, {0, 0, kWidth, kHeight}, mWindow);
        ASSERT_EQ(mRenderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, mWindow, false, mContext), QS_S_OK);
    }

    const LGLRenderer& GL() const { return dynamic_cast<const LGLRenderer&>(*mRenderer); }

    // A frame that fills the window, clipped to `clip`.
    void Fill(const IntRect& clip, uint32_t color)
    {
        mRenderer->RenderStart(mContext);
        {
            const DoubleRect area{static_cast<double>(clip.x), static_cast<double>(clip.y),
                                  static_cast<double>(clip.width), static_cast<double>(clip.height)};
            CAutoClip clipped(*mRenderer, ClipSpec::Clip({0, 0, kWidth, kHeight}, area, nullptr, true));
            mRenderer->FillRect({0, 0, kWidth, kHeight}, ColorOf(color), true);
        }
        mRenderer->RenderFinish(mContext);
    }

    // The screen holds the colour of the last box that covers each pixel, else `rest`.
    void ExpectScreen(const std::vector<std::pair<IntRect, uint32_t>>& boxes, uint32_t rest)
    {
        const std::vector<uint32_t>& pixels = Platform::GetWindowPixels(mWindow);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                uint32_t expected = rest;
                for (const auto& [box, color] : boxes) {
                    if (x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height)
                        expected = color;
                }
                ASSERT_EQ(pixels[static_cast<size_t>(y * kWidth + x)], expected) << x << ", " << y;
            }
        }
    }

    WatchedFacility mFacility;
    Installed mInstalled;
    Platform::WindowHandle mWindow = nullptr;
    RCPtr<LRenderer> mRenderer;
    ConstRCPtr<LRenderContextInfo> mContext;
};

TEST_P(GLPresentation, APartialFrameKeepsThePreviousFrameOutsideItsClip)
{
    const bool withoutCopySwap = GetParam();
    EXPECT_TRUE(GL().IsDoubleBuffered());
    EXPECT_EQ(GL().IsCopySwap(), !withoutCopySwap);
    // The system's format swaps by copying, so it is never chosen again; the forced one
    // is, and the refusal leaves it in use.
    EXPECT_EQ(mFacility.attributeChoices, withoutCopySwap ? 1 : 0);

    Fill({0, 0, kWidth, kHeight}, kRed);
    ExpectScreen({}, kRed);
    const IntRect first{5, 4, 10, 7};
    Fill(first, kBlue);
    ExpectScreen({{first, kBlue}}, kRed);
    // The back buffer held the whole of the last frame, so the next partial one adds to it.
    const IntRect second{12, 9, 20, 15};
    Fill(second, kGreen);
    ExpectScreen({{first, kBlue}, {second, kGreen}}, kRed);
    EXPECT_EQ(mFacility.swaps, withoutCopySwap ? 0 : 3);
}

INSTANTIATE_TEST_SUITE_P(Formats, GLPresentation, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithoutCopySwap") : std::string("CopySwap");
                         });

} // namespace GLPresentationTests
} // namespace QS
