#pragma once
// What the image files of the Cairo and libpng backend share: the bitmap's own state,
// the conversions between straight and premultiplied pixels, and the small checks of
// what callers pass.
#include "Platform/Imaging.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace Platform::Imaging {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using PixelStorage = std::unique_ptr<uint8_t, FreeDeleter>;

// Rows of bitmaps that own their memory start on 16-byte boundaries.
inline int32_t AlignedStride(int32_t width) { return (width * 4 + 15) & ~15; }

// Zeroed, 16-byte aligned storage for `height` rows of `stride` bytes; null when it
// cannot be had.
PixelStorage AllocatePixels(int32_t stride, int32_t height);

struct Bitmap::Impl {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    uint8_t* pixels = nullptr; // the caller's for a wrapped bitmap, else owned's
    PixelStorage owned;
    bool locked = false;
    float dpiX = 96.0f;
    float dpiY = 96.0f;
    Status last = Status::Ok;

    uint32_t* Row(int32_t y) { return reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * stride); }
    Status Report(Status s) { return last = s; }
};

std::unique_ptr<Bitmap> MakeBitmap(std::unique_ptr<Bitmap::Impl> impl);
std::unique_ptr<Graphics> MakeGraphics(std::unique_ptr<Graphics::Impl> impl);

// Makes a bitmap that owns `storage` (rows `stride` bytes apart).
std::unique_ptr<Bitmap> MakeOwnedBitmap(int32_t width, int32_t height, int32_t stride, PixelStorage storage);

// Straight to premultiplied with exact rounding of c * a / 255, and back with rounding
// of c * 255 / a; the two agree with each other for every value a premultiplied pixel
// can hold.
inline uint32_t Premultiply(uint32_t argb)
{
    const uint32_t a = argb >> 24;
    if (a == 255)
        return argb;
    if (a == 0)
        return 0;
    auto scale = [a](uint32_t c) {
        const uint32_t t = c * a + 128;
        return (t + (t >> 8)) >> 8;
    };
    return (a << 24) | (scale((argb >> 16) & 0xFF) << 16) | (scale((argb >> 8) & 0xFF) << 8) | scale(argb & 0xFF);
}

inline uint32_t Unpremultiply(uint32_t premultiplied)
{
    const uint32_t a = premultiplied >> 24;
    if (a == 255)
        return premultiplied;
    if (a == 0)
        return 0;
    auto scale = [a](uint32_t c) {
        const uint32_t v = (c * 255 + a / 2) / a;
        return v > 255 ? 255u : v;
    };
    return (a << 24) | (scale((premultiplied >> 16) & 0xFF) << 16) | (scale((premultiplied >> 8) & 0xFF) << 8) |
           scale(premultiplied & 0xFF);
}

// Sets the caller's status, where one was asked for.
inline void Tell(Status* status, Status value)
{
    if (status != nullptr)
        *status = value;
}

inline bool FiniteRect(const RectF& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

} // namespace Platform::Imaging
