#pragma once
// What the frame-buffer renderer's tests share: a renderer of type 1 with an offscreen
// context whose drawing surface the tests read, bitmaps of known pixels, and images
// painted from hand-written rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Support/ImageCompare.h"

namespace QS::GdiTest {

inline Color ColorOf(uint32_t argb)
{
    Color color;
    color.SetFromARGB(argb);
    return color;
}

inline TestSupport::Image FilledImage(int32_t width, int32_t height, uint32_t argb)
{
    return {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb)};
}

// Sets the pixels of the rectangle that lie inside the image.
inline void PaintRect(TestSupport::Image& image, const IntRect& rect, uint32_t argb)
{
    for (int32_t y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, image.height); ++y) {
        for (int32_t x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, image.width); ++x)
            image.pixels[static_cast<size_t>(y) * image.width + x] = argb;
    }
}

// A distinct opaque colour for every pixel of a pattern up to 256 x 256.
inline uint32_t PatternPixel(int32_t x, int32_t y)
{
    return 0xFF000000u | (static_cast<uint32_t>(x * 37 + 11) & 0xFF) << 16 |
           (static_cast<uint32_t>(y * 53 + 7) & 0xFF) << 8 | (static_cast<uint32_t>(x * 5 + y * 3) & 0xFF);
}

// Rewrites every pixel of a generated bitmap's image with `pixel(x, y)`.
template <class PixelFn>
void WritePixels(const ConstRCPtr<LBitmap>& bitmap, PixelFn pixel)
{
    Platform::Imaging::Bitmap* image = bitmap->GetGdiplusBitmap();
    ASSERT_NE(image, nullptr);
    Platform::Imaging::LockedPixels locked;
    ASSERT_EQ(image->LockBits({0, 0, image->Width(), image->Height()}, Platform::Imaging::LockMode::Write, &locked),
              Platform::Imaging::Status::Ok);
    for (int32_t y = 0; y < locked.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(locked.scan0 + static_cast<ptrdiff_t>(y) * locked.stride);
        for (int32_t x = 0; x < locked.width; ++x)
            row[x] = pixel(x, y);
    }
    image->UnlockBits(&locked);
}

inline RCPtr<LBitmap> PatternBitmap(int32_t width, int32_t height)
{
    RCPtr<LBitmap> bitmap = LBitmap::CreateFilledBitmap({width, height}, ColorOf(0xFF000000));
    WritePixels(bitmap, PatternPixel);
    return bitmap;
}

inline RCPtr<LBitmap> SolidBitmap(int32_t width, int32_t height, uint32_t argb)
{
    return LBitmap::CreateFilledBitmap({width, height}, ColorOf(argb));
}

// A renderer made as the application makes it, and an offscreen context of it.
class GdiRendererFixture : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 48;
    static constexpr int32_t kHeight = 32;

    ConstRCPtr<LRenderContextInfo> MakeContext(int32_t width, int32_t height, bool offscreen = true,
                                               Platform::WindowHandle window = nullptr)
    {
        ConstRCPtr<LRenderContextInfo> context;
        EXPECT_EQ(mRenderer->InitRenderContextInfo({0, 0, width, height}, window, offscreen, context), QS_S_OK);
        return context;
    }

    static const LGDIRenderContextInfo& Gdi(const ConstRCPtr<LRenderContextInfo>& context)
    {
        return dynamic_cast<const LGDIRenderContextInfo&>(*context);
    }

    // What the context's drawing surface holds now.
    static TestSupport::Image SurfacePixels(const ConstRCPtr<LRenderContextInfo>& context)
    {
        return TestSupport::ImageFromBitmap(Gdi(context).GetDrawingSurface()->GetBitmap());
    }
    TestSupport::Image Pixels() const { return SurfacePixels(mContext); }

    void Start() { mRenderer->RenderStart(mContext); }
    void Finish() { mRenderer->RenderFinish(mContext); }

    RCPtr<LRenderer> mRenderer = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
    ConstRCPtr<LRenderContextInfo> mContext = MakeContext(kWidth, kHeight);
};

} // namespace QS::GdiTest
