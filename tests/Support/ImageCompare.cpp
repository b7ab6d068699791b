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

int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

std::string HexArgb(uint32_t argb)
{
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << argb;
    return out.str();
}

// The running test's full name, made safe as a file name (parameterised tests have '/').
std::string CurrentTestName()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "image";
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ' '; }, '_');
    return name;
}

} // namespace

Image FilledImage(int32_t width, int32_t height, uint32_t argb)
{
    return {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), argb)};
}

Image ImageFromPixels(int32_t width, int32_t height, int32_t stride, const void* pixels)
{
    Image image{width, height, {}};
    image.pixels.reserve(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) +
                                                            static_cast<ptrdiff_t>(y) * stride);
        image.pixels.insert(image.pixels.end(), row, row + width);
    }
    return image;
}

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
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::unique_ptr<Bitmap> bitmap = Bitmap::Decode(bytes, nullptr);
    if (!bitmap)
        return std::nullopt;
    return ImageFromBitmap(*bitmap);
}

bool WritePng(const Image& image, const std::string& path)
{
    if (image.width <= 0 || image.height <= 0)
        return false;
    std::vector<uint32_t> pixels = image.pixels; // Wrap wants writable memory
    std::unique_ptr<Bitmap> bitmap = Bitmap::Wrap(image.width, image.height, image.width * 4, pixels.data(), nullptr);
    std::vector<uint8_t> png;
    if (!bitmap || Platform::Imaging::EncodePng(*bitmap, &png) != Status::Ok)
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

std::string TestImageDirectory() { return TEST_IMAGE_DIR; }

testing::AssertionResult ImagesMatch(const Image& actual, const Image& expected, const CompareOptions& options)
{
    const std::string stem = TestImageDirectory() + "/" + (options.name.empty() ? CurrentTestName() : options.name);
    auto writePictures = [&](const Image* difference) {
        std::error_code ignored;
        std::filesystem::create_directories(TestImageDirectory(), ignored);
        std::string files = stem + "-actual.png, " + stem + "-expected.png";
        WritePng(actual, stem + "-actual.png");
        WritePng(expected, stem + "-expected.png");
        if (difference != nullptr) {
            WritePng(*difference, stem + "-difference.png");
            files += ", " + stem + "-difference.png";
        }
        return files;
    };

    if (actual.width != expected.width || actual.height != expected.height) {
        return testing::AssertionFailure() << "sizes differ: actual " << actual.width << " x " << actual.height
                                           << ", expected " << expected.width << " x " << expected.height
                                           << "; pictures: " << writePictures(nullptr);
    }
    const size_t count = actual.pixels.size();
    if (!options.mask.empty() && options.mask.size() != count)
        return testing::AssertionFailure() << "the mask has " << options.mask.size() << " entries for " << count
                                           << " pixels";

    Image difference{actual.width, actual.height, std::vector<uint32_t>(count)};
    int64_t differing = 0;
    std::optional<size_t> first;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t a = actual.pixels[i];
        const uint32_t e = expected.pixels[i];
        if (!options.mask.empty() && options.mask[i] == 0) {
            difference.pixels[i] = 0xFF000040;
        } else if (ChannelDistance(a, e) > options.tolerance) {
            difference.pixels[i] = 0xFFFF0000;
            ++differing;
            if (!first)
                first = i;
        } else if (a != e) {
            difference.pixels[i] = 0xFFFFFF00;
        } else {
            difference.pixels[i] = 0xFF000000 | ((e >> 2) & 0x003F3F3F);
        }
    }
    if (differing <= options.allowedDifferentPixels)
        return testing::AssertionSuccess();

    const auto x = static_cast<int32_t>(*first % static_cast<size_t>(actual.width));
    const auto y = static_cast<int32_t>(*first / static_cast<size_t>(actual.width));
    return testing::AssertionFailure() << differing << " of " << count << " pixels differ by more than "
                                       << options.tolerance << " (allowed " << options.allowedDifferentPixels
                                       << "); first at (" << x << ", " << y << "): actual " << HexArgb(actual.At(x, y))
                                       << ", expected " << HexArgb(expected.At(x, y))
                                       << "; pictures: " << writePictures(&difference);
}

std::string GoldenPath(const std::string& goldenName) { return std::string(GOLDEN_DIR) + "/" + goldenName + ".png"; }

testing::AssertionResult MatchesGolden(const Image& actual, const std::string& goldenName,
                                       const CompareOptions& options)
{
    const std::string path = GoldenPath(goldenName);
    const char* update = std::getenv("KOLDIVANT_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1") {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        if (!WritePng(actual, path))
            return testing::AssertionFailure() << "could not write the golden " << path;
        std::cout << "wrote golden " << path << std::endl;
        return testing::AssertionSuccess();
    }
    const std::optional<Image> expected = ReadPng(path);
    if (!expected)
        return testing::AssertionFailure() << "no golden at " << path
                                           << " (make it with tools/run goldens, look at it, check it in)";
    CompareOptions named = options;
    if (named.name.empty()) {
        named.name = goldenName;
        std::replace(named.name.begin(), named.name.end(), '/', '_');
    }
    return ImagesMatch(actual, *expected, named);
}

testing::AssertionResult MatchesMapGolden(const Image& actual, const Image& fromMap, const std::string& goldenName)
{
    std::string stem = goldenName;
    std::replace(stem.begin(), stem.end(), '/', '_');
    if (testing::AssertionResult same = MatchesGolden(fromMap, goldenName, CompareOptions().Name(stem + "-map")); !same)
        return testing::AssertionFailure() << "the golden is not its map's: " << same.message();
    const std::optional<Image> golden = ReadPng(GoldenPath(goldenName));
    if (!golden)
        return testing::AssertionFailure() << "no golden at " << GoldenPath(goldenName);
    return ImagesMatch(actual, *golden, CompareOptions().Tolerance(1).Name(stem));
}

uint32_t BlendOver(uint32_t destination, uint32_t source, double weight)
{
    const double sa = (source >> 24) / 255.0 * weight;
    const double da = (destination >> 24) / 255.0;
    const double a = sa + da * (1.0 - sa);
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
