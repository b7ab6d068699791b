// The test support's image comparison: what passes, what fails, and the pictures a
// failure leaves behind.
#include "tests/Support/ImageCompare.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace TestSupport {
namespace ImageCompareTests {

const Image kExpected{3, 2, {0xFF000000, 0x80FF0000, 0x00000000, 0xFF102030, 0xFF405060, 0x01020304}};

Image With(std::initializer_list<std::pair<size_t, uint32_t>> changes)
{
    Image image = kExpected;
    for (auto [index, argb] : changes)
        image.pixels[index] = argb;
    return image;
}

TEST(ImageCompare, PassesOrFailsByToleranceCountAndMask)
{
    struct Case {
        const char* name;
        Image actual;
        CompareOptions options;
        bool passes;
    };
    const Case cases[] = {
        {"identical", kExpected, CompareOptions(), true},
        {"one step in one channel", With({{4, 0xFF405160}}), CompareOptions(), false},
        {"one step within tolerance 1", With({{4, 0xFF405160}}), CompareOptions().Tolerance(1), true},
        {"alpha counts as a channel", With({{1, 0x7FFF0000}}), CompareOptions(), false},
        {"two steps beyond tolerance 1", With({{4, 0xFF405260}}), CompareOptions().Tolerance(1), false},
        {"one pixel off, one allowed", With({{0, 0xFFFFFFFF}}), CompareOptions().AllowDifferentPixels(1), true},
        {"two pixels off, one allowed", With({{0, 0xFFFFFFFF}, {5, 0}}), CompareOptions().AllowDifferentPixels(1), false},
        {"difference masked out", With({{2, 0xFFFFFFFF}}), CompareOptions().Mask({1, 1, 0, 1, 1, 1}), true},
        {"size differs", Image{2, 3, kExpected.pixels}, CompareOptions(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompareOptions options = c.options;
        options.name = "ImageCompareTest-table";
        EXPECT_EQ(static_cast<bool>(ImagesMatch(c.actual, kExpected, options)), c.passes);
    }
    for (const char* suffix : {"-actual.png", "-expected.png", "-difference.png"})
        std::filesystem::remove(TestImageDirectory() + "/ImageCompareTest-table" + suffix);
}

TEST(ImageCompare, FailureNamesThePixelAndWritesThreePictures)
{
    const std::string stem = TestImageDirectory() + "/ImageCompare.FailureNamesThePixelAndWritesThreePictures";
    for (const char* suffix : {"-actual.png", "-expected.png", "-difference.png"})
        std::filesystem::remove(stem + suffix);

    const Image actual = With({{4, 0xFF405260}, {5, 0xFFFFFFFF}});
    const testing::AssertionResult result = ImagesMatch(actual, kExpected, CompareOptions().Tolerance(1));
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("2 of 6 pixels"), std::string::npos) << message;
    EXPECT_NE(message.find("first at (1, 1): actual 0xFF405260, expected 0xFF405060"), std::string::npos) << message;
    EXPECT_NE(message.find(stem + "-difference.png"), std::string::npos) << message;

    // The pictures hold what was compared, and the difference marks the two pixels.
    const std::optional<Image> writtenActual = ReadPng(stem + "-actual.png");
    const std::optional<Image> writtenExpected = ReadPng(stem + "-expected.png");
    const std::optional<Image> difference = ReadPng(stem + "-difference.png");
    ASSERT_TRUE(writtenActual && writtenExpected && difference);
    EXPECT_EQ(writtenActual->pixels, actual.pixels);
    EXPECT_EQ(writtenExpected->pixels, kExpected.pixels);
    EXPECT_EQ(difference->At(1, 1), 0xFFFF0000u);
    EXPECT_EQ(difference->At(2, 1), 0xFFFF0000u);
    EXPECT_EQ(difference->At(0, 0), 0xFF000000u);
    for (const char* suffix : {"-actual.png", "-expected.png", "-difference.png"})
        std::filesystem::remove(stem + suffix);
}

TEST(ImageCompare, ReadPngReadsAFixtureAndRefusesWhatIsNotOne)
{
    const std::optional<Image> image = ReadPng(std::string(IMAGE_FIXTURES_DIR) + "/rgba8.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0xFFFF0000, 0x8000FF00, 0x000000FF, 0x44112233}));
    EXPECT_FALSE(ReadPng(std::string(IMAGE_FIXTURES_DIR) + "/make-fixtures.py"));
    EXPECT_FALSE(ReadPng(std::string(IMAGE_FIXTURES_DIR) + "/no-such.png"));
}

} // namespace ImageCompareTests
} // namespace TestSupport
