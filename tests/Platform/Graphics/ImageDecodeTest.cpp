// PNG decoding against images written by an independent tool (make-fixtures.py beside
// them); the expected pixels are spelt out by hand from how each image was made.
#include "Platform/Imaging.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Platform::Imaging {
namespace ImageDecodeTests {

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(IMAGE_FIXTURES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint32_t> AllPixels(Bitmap& bitmap)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            uint32_t argb = 0;
            EXPECT_EQ(bitmap.GetPixel(x, y, &argb), Status::Ok);
            pixels.push_back(argb);
        }
    }
    return pixels;
}

struct DecodeCase {
    const char* file;
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels; // row by row
};

const DecodeCase kDecodeCases[] = {
    {"grey8.png", 3, 2, {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF121212, 0xFF343434, 0xFFFEFEFE}},
    // Straight alpha: a transparent pixel keeps its colour.
    {"grey-alpha8.png", 2, 2, {0xFF404040, 0x80C0C0C0, 0x00FFFFFF, 0x20101010}},
    {"palette-trns.png", 3, 2, {0x00FF0000, 0x8000FF00, 0xFF0000FF, 0xFF102030, 0xFF0000FF, 0x8000FF00}},
    // Tagged sRGB with its gamma: values come out as stored.
    {"rgb8.png", 3, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF010203, 0xFF804020, 0xFFFAFBFC}},
    {"rgba8.png", 2, 2, {0xFFFF0000, 0x8000FF00, 0x000000FF, 0x44112233}},
    // High bytes: 0x12FF gives 0x12 (not 0x13) and 0x00FF gives 0x00.
    {"rgba16.png", 2, 1, {0xFF1280FF, 0x7F00AB00}},
    {"interlaced-rgba8.png", 3, 3,
     {0xFF102099, 0xEF402099, 0xDF702099, 0xCF105099, 0xBF405099, 0xAF705099, 0x9F108099, 0x8F408099, 0x7F708099}},
    {"skin-button.png", 8, 4,
     {0x80102080, 0xFF302080, 0xFF502080, 0xFF702080, 0xFF902080, 0xFFB02080, 0xFFD02080, 0x80F02080,
      0xFF106080, 0xFF306080, 0xFF506080, 0x00706080, 0xFF906080, 0xFFB06080, 0xFFD06080, 0xFFF06080,
      0xFF10A080, 0xFF30A080, 0xFF50A080, 0xFF70A080, 0xFF90A080, 0xFFB0A080, 0xFFD0A080, 0xFFF0A080,
      0x8010E080, 0xFF30E080, 0xFF50E080, 0xFF70E080, 0xFF90E080, 0xFFB0E080, 0xFFD0E080, 0x80F0E080}},
};

TEST(ImageDecode, EveryColourTypeGivesStraightArgb)
{
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = ReadFixture(c.file);
        Status status = Status::GenericError;
        std::unique_ptr<Bitmap> bitmap = Bitmap::Decode(bytes, &status);
        ASSERT_EQ(status, Status::Ok);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Width(), c.width);
        EXPECT_EQ(bitmap->Height(), c.height);
        EXPECT_EQ(AllPixels(*bitmap), c.pixels);
    }
}

TEST(ImageDecode, RowsOfDecodedImagesAreAligned)
{
    std::unique_ptr<Bitmap> bitmap = Bitmap::Decode(ReadFixture("grey8.png"), nullptr);
    ASSERT_NE(bitmap, nullptr);
    LockedPixels locked;
    ASSERT_EQ(bitmap->LockBits({0, 0, 3, 2}, LockMode::Read, &locked), Status::Ok);
    EXPECT_EQ(locked.stride, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(locked.scan0) % 16, 0u);
    EXPECT_EQ(bitmap->UnlockBits(&locked), Status::Ok);
}

// Each damaged input is a copy of a good image with one thing wrong.
TEST(ImageDecode, RefusesWhatIsNotAWholePng)
{
    const std::vector<uint8_t> good = ReadFixture("rgba8.png");
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(size)); };
    auto flipped = [&](size_t at) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0x01;
        return bytes;
    };
    // Layout of rgba8.png: signature 0-7, IHDR chunk 8-32, IDAT from 33, IEND the last 12.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Status status;
    };
    const Case cases[] = {
        {"empty", {}, Status::UnknownImageFormat},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, Status::UnknownImageFormat},
        {"a JPEG's start", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00}, Status::UnknownImageFormat},
        {"signature's first byte changed", flipped(0), Status::UnknownImageFormat},
        {"half a signature", cut(4), Status::DecodeError},
        {"signature only", cut(8), Status::DecodeError},
        {"inside the header chunk", cut(20), Status::DecodeError},
        {"header without its CRC", cut(29), Status::DecodeError},
        {"header chunk only", cut(33), Status::DecodeError},
        {"inside the image data", cut(good.size() - 16), Status::DecodeError},
        {"without the end chunk", cut(good.size() - 12), Status::DecodeError},
        {"end chunk without its CRC", cut(good.size() - 4), Status::DecodeError},
        {"header CRC wrong", flipped(30), Status::DecodeError},
        {"width changed under its CRC", flipped(19), Status::DecodeError},
        {"image data changed under its CRC", flipped(45), Status::DecodeError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status status = Status::Ok;
        EXPECT_EQ(Bitmap::Decode(c.bytes, &status), nullptr);
        EXPECT_EQ(status, c.status);
    }
}

// Every cut of every image is refused as damaged, never read past or half decoded.
TEST(ImageDecode, EveryTruncationIsADecodeError)
{
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = ReadFixture(c.file);
        for (size_t size = 1; size < bytes.size(); ++size) {
            // A copy of exactly `size` bytes, so a read past it is caught by the sanitizers.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size));
            Status status = Status::Ok;
            ASSERT_EQ(Bitmap::Decode(cut, &status), nullptr) << size;
            ASSERT_EQ(status, Status::DecodeError) << size;
        }
    }
}

// The headers claim 40000 x 40000 and 32767 x 1025 pixels over a few bytes of data:
// refused as too large, not found damaged later, which would mean the pixels had been
// allocated first.
TEST(ImageDecode, RefusesOversizedImagesFromTheHeader)
{
    for (const char* file : {"too-wide.png", "too-many-pixels.png"}) {
        SCOPED_TRACE(file);
        Status status = Status::Ok;
        EXPECT_EQ(Bitmap::Decode(ReadFixture(file), &status), nullptr);
        EXPECT_EQ(status, Status::ImageTooLarge);
    }
}

// The decoder reads only the span it is given: an image followed by unrelated bytes in
// the same buffer decodes the same, and the last byte of the span is the end of input.
TEST(ImageDecode, ReadsOnlyTheGivenSpan)
{
    std::vector<uint8_t> bytes = ReadFixture("rgba8.png");
    const size_t size = bytes.size();
    bytes.resize(size + 64, 0xAB);
    Status status = Status::GenericError;
    std::unique_ptr<Bitmap> bitmap = Bitmap::Decode(std::span(bytes).first(size), &status);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(AllPixels(*bitmap), (std::vector<uint32_t>{0xFFFF0000, 0x8000FF00, 0x000000FF, 0x44112233}));
    EXPECT_EQ(Bitmap::Decode(std::span(bytes).first(size - 1), &status), nullptr);
    EXPECT_EQ(status, Status::DecodeError);
}

} // namespace ImageDecodeTests
} // namespace Platform::Imaging
