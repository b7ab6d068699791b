/*
 * Checks the memory layout of pixel buffers: how the stride is derived, where a pixel lies, what
 * is copied from a source and which sizes are refused. A pixel is found at y times the stride plus
 * x times the pixel size, both in bytes, and a position outside the storage gives null.
 * LBitmapData is checked last as a view that passes these answers on from the buffer it holds.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "QSFramework/Utilities/Graphics/BitmapData.h"
#include "QSFramework/Utilities/Graphics/PixelBuffer.h"

namespace PixelBufferTests {

using QS::LPixelBuffer;
using QS::RCPtr;

TEST(PixelBuffer, StrideRoundsRowBytesUpTo16UnlessGiven)
{
    // Without a given stride the row's bytes are rounded up to a multiple of 16. Width 5 takes 20
    // bytes as words and becomes 32, but 5 bytes as coverage and becomes 16. A given 40 is kept
    // although it is no multiple of 16.
    struct Case { const char* name; int32_t width; int32_t givenStride; int32_t wordStride; int32_t byteStride; };
    const Case kCases[] = {
        {"width 0", 0, 0, 0, 0},
        {"width 1", 1, 0, 16, 16},
        {"width 3", 3, 0, 16, 16},
        {"width 4: 16 bytes of words exactly", 4, 0, 16, 16},
        {"width 5", 5, 0, 32, 16},
        {"width 16: 16 bytes of coverage exactly", 16, 0, 64, 16},
        {"width 17", 17, 0, 80, 32},
        {"a given stride is kept", 3, 40, 40, 40},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LPixelBuffer<uint32_t>> words(new LPixelBuffer<uint32_t>(c.width, 2, c.givenStride));
        RCPtr<LPixelBuffer<uint8_t>> coverage(new LPixelBuffer<uint8_t>(c.width, 2, c.givenStride));
        EXPECT_EQ(words->GetStride(), c.wordStride);
        EXPECT_EQ(coverage->GetStride(), c.byteStride);
        EXPECT_EQ(words->GetWidth(), c.width);
        EXPECT_EQ(words->GetHeight(), 2);
    }
}

TEST(PixelBuffer, NewRowsAreZeroAndPixelsAreAddressedByStride)
{
    RCPtr<LPixelBuffer<uint32_t>> pixels(new LPixelBuffer<uint32_t>(3, 2));
    const uint8_t* start = reinterpret_cast<const uint8_t*>(pixels->GetPixelPointer(0, 0));
    ASSERT_NE(start, nullptr);
    // Two rows of 16 bytes, so the 4 padding bytes behind the 12 used ones are checked for zero
    // too.
    for (int i = 0; i < 16 * 2; ++i)
        EXPECT_EQ(start[i], 0) << i;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pixels->GetPixelPointer(2, 1)), start + 16 + 8);
    // The row padding belongs to the storage: column 3 of row 0 is the padding, not null.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pixels->GetPixelPointer(3, 0)), start + 12);
    const LPixelBuffer<uint32_t>& constant = *pixels;
    EXPECT_EQ(constant.GetPixelPointer(2, 1), pixels->GetPixelPointer(2, 1));
}

TEST(PixelBuffer, CopiesStrideTimesHeightBytesFromASource)
{
    // Stride 4 times height 3 copies 12 bytes. Pixel (1, 2) is at offset 2 * 4 + 1 = 9 and holds
    // 10; (0, 3) would be at offset 12, just past the end.
    const uint8_t source[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99};
    RCPtr<LPixelBuffer<uint8_t>> pixels(new LPixelBuffer<uint8_t>(2, 3, 4, source));
    EXPECT_EQ(pixels->GetStride(), 4);
    EXPECT_EQ(*pixels->GetPixelPointer(0, 0), 1);
    EXPECT_EQ(*pixels->GetPixelPointer(1, 2), 10);
    EXPECT_EQ(*pixels->GetPixelPointer(3, 2), 12);
    EXPECT_EQ(pixels->GetPixelPointer(0, 3), nullptr) << "the 13th source byte is not copied";
}

TEST(PixelBuffer, PixelOutsideTheStorageIsNull)
{
    RCPtr<LPixelBuffer<uint32_t>> pixels(new LPixelBuffer<uint32_t>(3, 2));
    struct Case { int32_t x; int32_t y; };
    // The storage is 32 bytes. (4, 1) gives offset 32, the first one outside. (-4, 1) gives offset
    // 0, which is inside, so a negative column must be refused by itself. The INT32_MAX cases give
    // offsets that do not fit in 32 bits and must not wrap back into range.
    const Case kOutside[] = {{-1, 0}, {0, -1}, {INT32_MIN, INT32_MIN}, {4, 1}, {0, 2}, {INT32_MAX, 0},
                             {0, INT32_MAX}, {INT32_MAX, INT32_MAX}, {-4, 1}};
    for (const Case& c : kOutside)
        EXPECT_EQ(pixels->GetPixelPointer(c.x, c.y), nullptr) << c.x << ", " << c.y;
    EXPECT_NE(pixels->GetPixelPointer(3, 1), nullptr) << "the last word of the storage";

    RCPtr<LPixelBuffer<uint32_t>> empty(new LPixelBuffer<uint32_t>(0, 0));
    EXPECT_EQ(empty->GetPixelPointer(0, 0), nullptr);
}

TEST(PixelBuffer, RefusesNegativeSizesAndStorageBeyond32Bits)
{
    const uint8_t byte = 0;
    EXPECT_THROW(LPixelBuffer<uint32_t>(-1, 1), std::invalid_argument);
    EXPECT_THROW(LPixelBuffer<uint32_t>(1, -1), std::invalid_argument);
    EXPECT_THROW(LPixelBuffer<uint32_t>(1, 1, -16), std::invalid_argument);
    // The derived stride would be 16, more than the single byte the source has.
    EXPECT_THROW(LPixelBuffer<uint8_t>(1, 1, 0, &byte), std::invalid_argument) << "a source needs its stride";
    EXPECT_THROW(LPixelBuffer<uint32_t>(INT32_MAX, 1), std::bad_alloc) << "the stride passes 32 bits";
    // A row is 4 MiB and there are 4096 rows; each factor fits in 32 bits, but the product does
    // not.
    EXPECT_THROW(LPixelBuffer<uint32_t>(1 << 20, 1 << 12), std::bad_alloc) << "16 GiB";
}

TEST(BitmapData, BufferFormAnswersFromItsBuffer)
{
    RCPtr<LPixelBuffer<uint32_t>> pixels(new LPixelBuffer<uint32_t>(5, 3));
    *pixels->GetPixelPointer(4, 2) = 0x80FF0000u;
    RCPtr<QS::LBitmapData> data(new QS::LBitmapData(pixels));
    EXPECT_EQ(data->GetWidth(), 5);
    EXPECT_EQ(data->GetHeight(), 3);
    EXPECT_EQ(data->GetStride(), 32);
    // Equal addresses show that the bitmap shares the buffer's storage and holds no copy.
    EXPECT_EQ(data->GetPixelPointer(4, 2), pixels->GetPixelPointer(4, 2));
    EXPECT_EQ(*data->GetPixelPointer(4, 2), 0x80FF0000u);
    EXPECT_EQ(data->GetPixelPointer(-1, 0), nullptr);
}

} // namespace PixelBufferTests
