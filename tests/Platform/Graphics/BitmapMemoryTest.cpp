// Bitmaps in memory: made, wrapped over a caller's pixels, read and locked.
#include "Platform/Imaging.h"

#include <gtest/gtest.h>

#include <vector>

namespace Platform::Imaging {
namespace BitmapMemoryTests {

// Pins down what a bitmap starts with, which sizes and strides are refused, and how pixel reads
// and locks keep to the image. Bitmaps come from Create, or from Wrap over the caller's memory,
// and are reached through GetPixel or through LockBits, scan0 and UnlockBits. A bitmap grants one
// lock at a time, so a lock has to be given back before the next.
TEST(BitmapMemory, CreateGivesTransparentBlackInAlignedRows)
{
    // Starts as an error, so the Ok checked below must have been written by Create.
    Status status = Status::GenericError;
    std::unique_ptr<Bitmap> bitmap = Bitmap::Create(3, 2, &status);
    ASSERT_EQ(status, Status::Ok);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 3);
    EXPECT_EQ(bitmap->Height(), 2);
    uint32_t argb = 1;
    EXPECT_EQ(bitmap->GetPixel(2, 1, &argb), Status::Ok);
    EXPECT_EQ(argb, 0u);
    LockedPixels locked;
    ASSERT_EQ(bitmap->LockBits({0, 0, 3, 2}, LockMode::Read, &locked), Status::Ok);
    // Three pixels of 4 bytes fill 12 bytes, and the row is padded to 16.
    EXPECT_EQ(locked.stride, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(locked.scan0) % 16, 0u);
    EXPECT_EQ(bitmap->UnlockBits(&locked), Status::Ok);
}

TEST(BitmapMemory, RefusesSizesOutOfRange)
{
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        Status status;
    };
    // The last case has its width at the side limit, not above it, so the refusal comes from the
    // pixel count.
    const Case cases[] = {
        {"zero width", 0, 4, Status::InvalidParameter},
        {"negative height", 4, -1, Status::InvalidParameter},
        {"side above the limit", kMaxImageSide + 1, 1, Status::ImageTooLarge},
        {"too many pixels", kMaxImageSide, 1025, Status::ImageTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status status = Status::Ok;
        EXPECT_EQ(Bitmap::Create(c.width, c.height, &status), nullptr);
        EXPECT_EQ(status, c.status);
    }
    uint32_t pixels[4] = {};
    Status status = Status::Ok;
    EXPECT_EQ(Bitmap::Wrap(2, 2, 4, pixels, &status), nullptr) << "stride shorter than a row";
    EXPECT_EQ(status, Status::InvalidParameter);
    EXPECT_EQ(Bitmap::Wrap(2, 2, 8, nullptr, &status), nullptr);
    EXPECT_EQ(status, Status::InvalidParameter);
    // One pixel needs 4 bytes, so 6 is long enough but would start the second row in the middle of
    // a word.
    EXPECT_EQ(Bitmap::Wrap(1, 2, 6, pixels, &status), nullptr) << "stride not whole pixels";
    EXPECT_EQ(status, Status::InvalidParameter);
}

// A wrapped bitmap and its caller see the same memory, including the row padding rule.
TEST(BitmapMemory, WrapSharesPixelsBothWays)
{
    // Two rows of 2 pixels, 4 words apart; the padding words must never be touched.
    std::vector<uint32_t> memory = {0x11111111, 0x22222222, 0xDEADBEEF, 0xDEADBEEF,
                                    0x33333333, 0x44444444, 0xDEADBEEF, 0xDEADBEEF};
    Status status = Status::GenericError;
    std::unique_ptr<Bitmap> bitmap = Bitmap::Wrap(2, 2, 16, memory.data(), &status);
    ASSERT_EQ(status, Status::Ok);
    uint32_t argb = 0;
    EXPECT_EQ(bitmap->GetPixel(0, 1, &argb), Status::Ok);
    EXPECT_EQ(argb, 0x33333333u);

    // Row 1 starts at word 4 (16 bytes / 4), so word 5 is pixel (1, 1).
    memory[5] = 0x80FF0000; // the caller writes
    EXPECT_EQ(bitmap->GetPixel(1, 1, &argb), Status::Ok);
    EXPECT_EQ(argb, 0x80FF0000u);

    LockedPixels locked;
    // scan0 points at the rectangle's first pixel, here word 1, while the stride stays that of the
    // whole row: 16 bytes on is word 5.
    ASSERT_EQ(bitmap->LockBits({1, 0, 1, 2}, LockMode::Write, &locked), Status::Ok);
    reinterpret_cast<uint32_t*>(locked.scan0)[0] = 0x01020304;
    reinterpret_cast<uint32_t*>(locked.scan0 + locked.stride)[0] = 0x05060708;
    EXPECT_EQ(bitmap->UnlockBits(&locked), Status::Ok);
    EXPECT_EQ(memory, (std::vector<uint32_t>{0x11111111, 0x01020304, 0xDEADBEEF, 0xDEADBEEF,
                                             0x33333333, 0x05060708, 0xDEADBEEF, 0xDEADBEEF}));
}

TEST(BitmapMemory, PixelReadsOutsideTheImageFail)
{
    std::unique_ptr<Bitmap> bitmap = Bitmap::Create(2, 2, nullptr);
    // A value no read returns here, so the check after the loop shows that refused reads leave the
    // output alone.
    uint32_t argb = 7;
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(bitmap->GetPixel(x, y, &argb), Status::InvalidParameter);
        EXPECT_EQ(bitmap->LastStatus(), Status::InvalidParameter);
    }
    EXPECT_EQ(argb, 7u);
    EXPECT_EQ(bitmap->GetPixel(0, 0, nullptr), Status::InvalidParameter);
    EXPECT_EQ(bitmap->GetPixel(1, 1, &argb), Status::Ok);
    // LastStatus follows the latest call, so a success replaces the earlier failure.
    EXPECT_EQ(bitmap->LastStatus(), Status::Ok);
}

TEST(BitmapMemory, LocksOneRectangleInsideTheImageAtATime)
{
    std::unique_ptr<Bitmap> bitmap = Bitmap::Create(4, 3, nullptr);
    // Some of these start inside and end outside: x 3 + width 2 = 5 in an image 4 wide. In the
    // last, 1 + INT32_MAX does not fit in 32 bits, so a wrapped sum must not pass as inside.
    const PixelRect outside[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {3, 0, 2, 1}, {0, 2, 1, 2}, {0, 0, 0, 1}, {0, 0, 1, -1},
                                 {1, 1, INT32_MAX, 1}};
    LockedPixels locked;
    for (const PixelRect& r : outside) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height);
        EXPECT_EQ(bitmap->LockBits(r, LockMode::Read, &locked), Status::InvalidParameter);
    }
    EXPECT_EQ(bitmap->UnlockBits(&locked), Status::WrongState) << "nothing is locked";

    // Ends exactly on the right and bottom edges (1 + 3 = 4, 2 + 1 = 3), which is still inside.
    ASSERT_EQ(bitmap->LockBits({1, 2, 3, 1}, LockMode::ReadWrite, &locked), Status::Ok);
    EXPECT_EQ(locked.width, 3);
    EXPECT_EQ(locked.height, 1);
    EXPECT_EQ(locked.rect.x, 1);
    EXPECT_EQ(locked.rect.y, 2);
    reinterpret_cast<uint32_t*>(locked.scan0)[2] = 0xFF00FF00; // pixel (3, 2)
    LockedPixels second;
    // The two rectangles share no pixel, yet the second is refused: the lock holds the whole
    // bitmap.
    EXPECT_EQ(bitmap->LockBits({0, 0, 1, 1}, LockMode::Read, &second), Status::WrongState);
    EXPECT_EQ(bitmap->LastStatus(), Status::WrongState);
    EXPECT_EQ(bitmap->UnlockBits(&locked), Status::Ok);
    EXPECT_EQ(bitmap->UnlockBits(&locked), Status::WrongState);

    uint32_t argb = 0;
    EXPECT_EQ(bitmap->GetPixel(3, 2, &argb), Status::Ok);
    EXPECT_EQ(argb, 0xFF00FF00u);
    EXPECT_EQ(bitmap->LockBits({0, 0, 4, 3}, LockMode::Read, &second), Status::Ok) << "free again";
    EXPECT_EQ(bitmap->UnlockBits(&second), Status::Ok);
}

} // namespace BitmapMemoryTests
} // namespace Platform::Imaging
