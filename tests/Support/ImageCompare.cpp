/*
 * Compares rendered pictures with expected ones for tests and reports a mismatch as a gtest
 * failure that names the PNG files to look at. ImagesMatch is the core: it checks sizes and mask,
 * lets Compare classify the pixels, and writes pictures only on failure. MatchesGolden puts a
 * checked-in PNG in front of it, or hands over to WriteGolden when the environment asks for an
 * update; MatchesMapGolden first ties the golden to a hand-painted picture. Pixels travel as plain
 * Image vectors, so bitmaps are only locked or wrapped briefly to copy or encode them.
 */
#include "tests/Support/ImageCompare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace TestSupport {
namespace {

using Platform::Imaging::Bitmap;
using Platform::Imaging::LockedPixels;
using Platform::Imaging::LockMode;
using Platform::Imaging::Status;

// Takes the worst of the four channels, alpha included, not their sum: 0xFF102030 against
// 0xFF122031 gives 2. The casts to int come before the subtraction because an unsigned difference
// would wrap when b is the larger.
int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

// The digits are not padded, so a pixel with zero alpha reads shorter: 0x00FF0000 is printed as
// 0xFF0000.
std::string HexArgb(uint32_t argb)
{
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << argb;
    return out.str();
}

// The running test's full name, made safe as a file name (parameterised tests have '/').
std::string CurrentTestName()
{
    // gtest returns null here when no test is running, for instance in code run outside a test
    // body; the pictures are then called "image".
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "image";
    // For example, "Sizes/Draw.Fills/3" becomes "Sizes_Draw.Fills_3", which keeps the pictures in
    // one flat directory.
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ' '; }, '_');
    return name;
}

// Two pictures of one size, pixel by pixel: the difference picture and what it shows.
struct Comparison {
    Image difference;
    int64_t beyond = 0;         // pixels compared that differ by more than the tolerance
    int64_t unequal = 0;        // pixels compared that differ at all
    int worst = 0;              // the largest difference in any channel
    std::optional<size_t> first; // the first pixel beyond the tolerance
};

// The difference picture's colours are those ImagesMatch describes.
Comparison Compare(const Image& actual, const Image& expected, int tolerance, const std::vector<uint8_t>& mask)
{
    // The caller must have checked that both pictures have the same size and that the mask is
    // empty or has one entry per pixel: actual's pixel count alone bounds the indexes into all
    // three.
    const size_t count = actual.pixels.size();
    // The initialisers follow the order of the fields in Comparison, so a field added or moved
    // there has to be matched here.
    Comparison c{{actual.width, actual.height, std::vector<uint32_t>(count)}, 0, 0, 0, std::nullopt};
    for (size_t i = 0; i < count; ++i) {
        const uint32_t a = actual.pixels[i];
        const uint32_t e = expected.pixels[i];
        // An empty mask compares everything. A masked pixel is skipped before any counting, so it
        // affects neither worst nor the two counts.
        if (!mask.empty() && mask[i] == 0) {
            c.difference.pixels[i] = 0xFF000040;
            continue;
        }
        const int distance = ChannelDistance(a, e);
        c.worst = std::max(c.worst, distance);
        // Pixels beyond the tolerance are counted here as well, so unequal is never less than
        // beyond. WriteGolden relies on this count to see changes that the tolerance would hide.
        c.unequal += distance > 0 ? 1 : 0;
        if (distance > tolerance) {
            c.difference.pixels[i] = 0xFFFF0000;
            ++c.beyond;
            // Pixels are visited row by row, so this is the topmost one and the leftmost within
            // its row.
            if (!c.first)
                c.first = i;
        } else if (distance > 0) {
            c.difference.pixels[i] = 0xFFFFFF00;
        } else {
            // The shift quarters each channel and the mask drops the bits that slid in from the
            // channel above. For 0xFF8040C0 the shift gives 0x3FE01030, the mask leaves
            // 0x00201030, and the result is 0xFF201030.
            c.difference.pixels[i] = 0xFF000000 | ((e >> 2) & 0x003F3F3F);
        }
    }
    return c;
}

// Writes <stem>-actual.png, <stem>-expected.png and, when given, <stem>-difference.png;
// their names, for the message.
std::string WritePictures(const std::string& stem, const Image& actual, const Image& expected, const Image* difference)
{
    // Writing the pictures is best effort: neither this error nor the results of WritePng change
    // the outcome, because the comparison has already failed and that is what must be reported.
    std::error_code ignored;
    std::filesystem::create_directories(TestImageDirectory(), ignored);
    std::string files = stem + "-actual.png, " + stem + "-expected.png";
    WritePng(actual, stem + "-actual.png");
    WritePng(expected, stem + "-expected.png");
    // There is no difference picture when the sizes differ, since pixels cannot then be paired.
    if (difference != nullptr) {
        WritePng(*difference, stem + "-difference.png");
        files += ", " + stem + "-difference.png";
    }
    return files;
}

} // namespace

// Both factors are widened before multiplying, because a product such as 65536 x 65536 does not
// fit in 32 bits.
Image FilledImage(int32_t width, int32_t height, uint32_t argb)
{
    return {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), argb)};
}

Image ImageFromPixels(int32_t width, int32_t height, int32_t stride, const void* pixels)
{
    Image image{width, height, {}};
    image.pixels.reserve(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        // The offset is worked out in bytes before the cast to pixels, since the stride counts
        // bytes. With width 3 and stride 16, row 1 starts at byte 16 and the 4 padding bytes of
        // row 0 are left out. The signed arithmetic also allows a negative stride, with `pixels`
        // pointing at the top row.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) +
                                                            static_cast<ptrdiff_t>(y) * stride);
        image.pixels.insert(image.pixels.end(), row, row + width);
    }
    return image;
}

// The pixels are copied while the lock is held, so the returned image does not depend on the
// bitmap afterwards. A failed lock is recorded as a non-fatal test failure and yields a 0 x 0
// image, so the caller carries on.
Image ImageFromBitmap(Bitmap& bitmap)
{
    LockedPixels locked;
    if (bitmap.LockBits({0, 0, bitmap.Width(), bitmap.Height()}, LockMode::Read, &locked) != Status::Ok) {
        ADD_FAILURE() << "the bitmap could not be locked";
        return {};
    }
    Image image = ImageFromPixels(locked.width, locked.height, locked.stride, locked.scan0);
    bitmap.UnlockBits(&locked);
    return image;
}

std::optional<Image> ReadPng(const std::string& path)
{
    // A folder opens as a stream too, and throws at the first read.
    std::error_code error;
    // The overload with an error code returns false for a missing or unreachable path instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Stream buffer iterators deliver the raw bytes; istream_iterator would skip those that look
    // like whitespace and corrupt the PNG.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::unique_ptr<Bitmap> bitmap = Bitmap::Decode(bytes, nullptr);
    if (!bitmap)
        return std::nullopt;
    return ImageFromBitmap(*bitmap);
}

bool WritePng(const Image& image, const std::string& path)
{
    // An empty image, such as the one a failed lock returns, is refused here, so no file appears
    // for it.
    if (image.width <= 0 || image.height <= 0)
        return false;
    std::vector<uint32_t> pixels = image.pixels; // Wrap wants writable memory
    // The rows are packed, hence a stride of width * 4 bytes. The pixel copy is declared before
    // the bitmap and so is destroyed after it.
    std::unique_ptr<Bitmap> bitmap = Bitmap::Wrap(image.width, image.height, image.width * 4, pixels.data(), nullptr);
    std::vector<uint8_t> png;
    if (!bitmap || Platform::Imaging::EncodePng(*bitmap, &png) != Status::Ok)
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

std::string TestImageDirectory() { return TEST_IMAGE_DIR; }

// The checks run in the order Compare needs them: equal sizes first, then a mask that fits. A
// matching pair leaves no files behind.
testing::AssertionResult ImagesMatch(const Image& actual, const Image& expected, const CompareOptions& options)
{
    // Two unnamed comparisons in one test share this stem, so the pictures of a later failure
    // replace those of an earlier one; give them names to keep both.
    const std::string stem = TestImageDirectory() + "/" + (options.name.empty() ? CurrentTestName() : options.name);
    if (actual.width != expected.width || actual.height != expected.height) {
        return testing::AssertionFailure() << "sizes differ: actual " << actual.width << " x " << actual.height
                                           << ", expected " << expected.width << " x " << expected.height
                                           << "; pictures: " << WritePictures(stem, actual, expected, nullptr);
    }
    if (!options.mask.empty() && options.mask.size() != actual.pixels.size())
        return testing::AssertionFailure() << "the mask has " << options.mask.size() << " entries for "
                                           << actual.pixels.size() << " pixels";

    const Comparison compared = Compare(actual, expected, options.tolerance, options.mask);
    if (compared.beyond <= options.allowedDifferentPixels)
        return testing::AssertionSuccess();

    // With an allowance of zero or more, getting here means at least one pixel was beyond the
    // tolerance, so `first` is set. The index unfolds by the width: index 23 in a picture 10 wide
    // is (3, 2).
    const auto x = static_cast<int32_t>(*compared.first % static_cast<size_t>(actual.width));
    const auto y = static_cast<int32_t>(*compared.first / static_cast<size_t>(actual.width));
    return testing::AssertionFailure() << compared.beyond << " of " << actual.pixels.size()
                                       << " pixels differ by more than " << options.tolerance << " (allowed "
                                       << options.allowedDifferentPixels << "); first at (" << x << ", " << y
                                       << "): actual " << HexArgb(actual.At(x, y)) << ", expected "
                                       << HexArgb(expected.At(x, y))
                                       << "; pictures: " << WritePictures(stem, actual, expected, &compared.difference);
}

// A '/' in the name selects a subdirectory, which is why WriteGolden creates the parent path.
std::string GoldenPath(const std::string& goldenName) { return std::string(GOLDEN_DIR) + "/" + goldenName + ".png"; }

testing::AssertionResult WriteGolden(const Image& actual, const std::string& path, const CompareOptions& options)
{
    // The old picture has to be read before WritePng replaces it, as the report and the
    // -previous.png need it. A file that cannot be decoded counts as no previous picture and is
    // reported as new.
    const std::optional<Image> previous = ReadPng(path);
    // The whole picture, masked parts too: they are in the file all the same.
    const bool sameSize = previous && previous->width == actual.width && previous->height == actual.height;
    const Comparison compared = sameSize ? Compare(actual, *previous, options.tolerance, {}) : Comparison{};
    // The test is on unequal, not beyond: a change within the tolerance still rewrites the golden.
    if (sameSize && compared.unequal == 0)
        return testing::AssertionSuccess() << "same " << path;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (!WritePng(actual, path))
        return testing::AssertionFailure() << "could not write the golden " << path;
    if (!previous)
        return testing::AssertionSuccess() << "new " << path;
    testing::AssertionResult changed = testing::AssertionSuccess();
    changed << "changed " << path << ": ";
    if (!sameSize)
        return changed << "was " << previous->width << " x " << previous->height << ", now " << actual.width << " x "
                       << actual.height;
    const std::string stem = TestImageDirectory() + "/" +
                             (options.name.empty() ? std::filesystem::path(path).stem().string() : options.name);
    std::filesystem::create_directories(TestImageDirectory(), ignored);
    WritePng(*previous, stem + "-previous.png");
    WritePng(compared.difference, stem + "-difference.png");
    return changed << compared.unequal << " of " << actual.pixels.size() << " pixels differ, by up to "
                   << compared.worst << " (" << compared.beyond << " beyond the tolerance " << options.tolerance
                   << "); previous and difference: " << stem << "-previous.png, " << stem << "-difference.png";
}

testing::AssertionResult MatchesGolden(const Image& actual, const std::string& goldenName,
                                       const CompareOptions& options)
{
    const std::string path = GoldenPath(goldenName);
    CompareOptions named = options;
    // The stem is flattened because these pictures go straight into the test image directory,
    // without the golden's subdirectories.
    if (named.name.empty()) {
        named.name = goldenName;
        std::replace(named.name.begin(), named.name.end(), '/', '_');
    }
    // Only the exact value "1" switches to writing; any other value compares as usual.
    const char* update = std::getenv("KOLDIVANT_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1") {
        testing::AssertionResult written = WriteGolden(actual, path, named);
        // gtest does not show the message of a passing assertion, so the outcome is printed here.
        if (written)
            std::cout << "golden " << written.message() << std::endl;
        return written;
    }
    const std::optional<Image> expected = ReadPng(path);
    if (!expected)
        return testing::AssertionFailure() << "no golden at " << path
                                           << " (make it with tools/run goldens, look at it, check it in)";
    return ImagesMatch(actual, *expected, named);
}

testing::AssertionResult MatchesMapGolden(const Image& actual, const Image& fromMap, const std::string& goldenName)
{
    std::string stem = goldenName;
    std::replace(stem.begin(), stem.end(), '/', '_');
    // No tolerance here: the map's picture must equal the golden exactly. In update mode this call
    // writes the golden from the map. The "-map" suffix keeps its pictures apart from those of the
    // comparison below.
    if (testing::AssertionResult same = MatchesGolden(fromMap, goldenName, CompareOptions().Name(stem + "-map")); !same)
        return testing::AssertionFailure() << "the golden is not its map's: " << same.message();
    // Read again from disk, so that after an update the drawn picture is held against the file
    // just written.
    const std::optional<Image> golden = ReadPng(GoldenPath(goldenName));
    if (!golden)
        return testing::AssertionFailure() << "no golden at " << GoldenPath(goldenName);
    // Calling ImagesMatch rather than MatchesGolden keeps update mode from ever storing the drawn
    // picture.
    return ImagesMatch(actual, *golden, CompareOptions().Tolerance(1).Name(stem));
}

// Weighs the colours by their alphas and divides by the resulting alpha, so the result is not
// premultiplied. 0x80FF0000 over 0xFF0000FF has sa = 128/255 and a = 1, giving red 128 and blue
// 127: 0xFF80007F. A weight from 0 to 1 keeps every alpha in that range.
uint32_t BlendOver(uint32_t destination, uint32_t source, double weight)
{
    const double sa = (source >> 24) / 255.0 * weight;
    const double da = (destination >> 24) / 255.0;
    const double a = sa + da * (1.0 - sa);
    // Two fully transparent pixels have no colour to recover, and the division by a below would be
    // by zero.
    if (a <= 0.0)
        return 0;
    uint32_t result = static_cast<uint32_t>(std::lround(a * 255.0)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const double s = (source >> shift) & 0xFF;
        const double d = (destination >> shift) & 0xFF;
        result |= static_cast<uint32_t>(std::lround((s * sa + d * da * (1.0 - sa)) / a)) << shift;
    }
    return result;
}

} // namespace TestSupport
