#include "QSFramework/Renderer/Gdi/GDIRenderContextInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace QS {

namespace {

constexpr int32_t kMaxViewportSide = 4096;

} // namespace

RCPtr<LGDIRendererOffscreenSurface> LGDIRendererOffscreenSurface::Create(const IntPoint& size,
                                                                         Platform::WindowHandle window)
{
    RCPtr<LGDIRendererOffscreenSurface> surfaceRCPtr(new LGDIRendererOffscreenSurface());
    // A window gives a bitmap made for it nothing but its screen's resolution, which
    // every window here shares; the window is taken for the callers' sake.
    (void)window;
    surfaceRCPtr->Resize(size);
    return surfaceRCPtr;
}

void LGDIRendererOffscreenSurface::Resize(const IntPoint& size)
{
    using namespace Platform::Imaging;
    const int32_t width = std::max(size.x, 1);
    const int32_t height = std::max(size.y, 1);
    const float dpi = static_cast<float>(Platform::GetScreenResolution());
    if (mBitmap && mBitmap->Width() == width && mBitmap->Height() == height) {
        // The same size: the pixels are cleared where they are, and a new graphics starts
        // from a clean state. A new bitmap of a window's size is megabytes of fresh
        // memory, every page of it faulted in again, at every whole repaint.
        LockedPixels locked;
        if (mBitmap->LockBits({0, 0, width, height}, LockMode::Write, &locked) == Status::Ok) {
            for (int32_t y = 0; y < locked.height; ++y)
                std::memset(locked.scan0 + static_cast<ptrdiff_t>(y) * locked.stride, 0,
                            static_cast<size_t>(locked.width) * sizeof(uint32_t));
            mBitmap->UnlockBits(&locked);
            mGraphics.reset();
            mBitmap->SetResolution(dpi, dpi);
            mGraphics = Graphics::FromBitmap(*mBitmap, nullptr);
            return;
        }
    }
    mGraphics.reset();
    mBitmap.reset();
    mBitmap = Bitmap::Create(width, height, nullptr);
    // Failures are not reported to the renderer; a size the image layer refuses leaves
    // a 1 x 1 surface, so drawing goes on into nothing visible and the next frame's
    // preparation tries the size again.
    if (!mBitmap)
        mBitmap = Bitmap::Create(1, 1, nullptr);
    mBitmap->SetResolution(dpi, dpi);
    mGraphics = Graphics::FromBitmap(*mBitmap, nullptr);
}

IntPoint LGDIRendererOffscreenSurface::GetSize() const
{
    if (!mBitmap)
        return {0, 0};
    return {mBitmap->Width(), mBitmap->Height()};
}

Platform::Imaging::Graphics& LGDIRendererOffscreenSurface::GetGraphics() const
{
    return *mGraphics;
}

Platform::Imaging::Bitmap& LGDIRendererOffscreenSurface::GetBitmap() const
{
    return *mBitmap;
}

LGDIRenderContextInfo::LGDIRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen)
    : LRenderContextInfo(viewport, window, offscreen)
{
    // The second surface is made when a swap first needs it: only offscreen contexts
    // are ever swapped, and a window's would be its size in memory for nothing.
    mDrawingSurface = LGDIRendererOffscreenSurface::Create({viewport.width, viewport.height}, window);
}

void LGDIRenderContextInfo::PrepareFrame() const
{
    const IntRect& viewport = GetViewport();
    const IntPoint size{viewport.width, viewport.height};
    bool remake = mDrawingSurface->GetSize() != size;
    if (!remake) {
        // A repaint of the whole viewport starts clean; any other keeps the previous
        // frame's pixels to draw over.
        const LRegion& update = GetUpdateRegion();
        auto it = update.begin();
        const bool one = it != update.end() && ++LRegion::ConstIterator(it) == update.end();
        if (one) {
            const RegionRect& r = *it;
            remake = r.left == viewport.x && r.top == viewport.y &&
                     int64_t{r.right} - r.left == viewport.width && int64_t{r.bottom} - r.top == viewport.height;
        }
    }
    if (remake) {
        mDrawingSurface->Resize(size);
        if (mSecondSurface)
            mSecondSurface->Resize(size);
    }
}

void LGDIRenderContextInfo::Present() const
{
    using namespace Platform::Imaging;
    mDrawingSurface->GetGraphics().Flush(FlushIntention::Sync);
    if (IsOffscreen())
        return;
    Bitmap& bitmap = mDrawingSurface->GetBitmap();
    LockedPixels locked;
    if (bitmap.LockBits({0, 0, bitmap.Width(), bitmap.Height()}, LockMode::Read, &locked) != Status::Ok)
        return;
    const auto* pixels = reinterpret_cast<const uint32_t*>(locked.scan0);
    for (const RegionRect& r : GetUpdateRegion()) {
        // Only the bitmap's own pixels can be copied: a rectangle reaching past it is
        // cut to it, keeping the part at its own position.
        const int32_t left = std::max(r.left, 0);
        const int32_t top = std::max(r.top, 0);
        const int32_t right = std::min(r.right, locked.width);
        const int32_t bottom = std::min(r.bottom, locked.height);
        if (left >= right || top >= bottom)
            continue;
        Platform::CopyPixelsToWindow(GetWindow(), pixels, locked.stride, {left, top, right - left, bottom - top}, left,
                                     top);
    }
    bitmap.UnlockBits(&locked);
}

void LGDIRenderContextInfo::SwapSurfaces() const
{
    // Made now, clear and of the drawing surface's size, as it would have been kept.
    if (!mSecondSurface)
        mSecondSurface = LGDIRendererOffscreenSurface::Create(mDrawingSurface->GetSize(), GetWindow());
    std::swap(mDrawingSurface, mSecondSurface);
}

const RCPtr<LGDIRendererOffscreenSurface>& LGDIRenderContextInfo::GetDrawingSurface() const
{
    return mDrawingSurface;
}

IntPoint LGDIRenderContextInfo::GetMaxViewportSize() const
{
    return {kMaxViewportSide, kMaxViewportSide};
}

} // namespace QS
