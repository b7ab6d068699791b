#pragma once
// Bitmaps made from and read as pixel words, for the drawing tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Imaging.h"

namespace Platform::Imaging {

// A bitmap holding `pixels`, row after row.
inline std::unique_ptr<Bitmap> FromPixels(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    std::unique_ptr<Bitmap> bitmap = Bitmap::Create(width, height, nullptr);
    LockedPixels locked;
    EXPECT_EQ(bitmap->LockBits({0, 0, width, height}, LockMode::Write, &locked), Status::Ok);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(locked.scan0 + y * locked.stride)[x] = pixels[static_cast<size_t>(y * width + x)];
    }
    EXPECT_EQ(bitmap->UnlockBits(&locked), Status::Ok);
    return bitmap;
}

inline uint32_t PixelAt(Bitmap& bitmap, int32_t x, int32_t y)
{
    uint32_t argb = 0;
    EXPECT_EQ(bitmap.GetPixel(x, y, &argb), Status::Ok);
    return argb;
}

} // namespace Platform::Imaging
