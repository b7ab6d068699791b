// The test support's image comparison: what passes, what fails, and the pictures a
// failure leaves behind; writing a golden afresh and what it says of it.
#include "tests/Support/ImageCompare.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace TestSupport {
namespace ImageCompareTests {

// Checks ImagesMatch, WriteGolden and ReadPng against one small picture of 3 x 2 ARGB pixels,
// stored row by row. With makes the altered copies that the tests compare or write, and ReadPng
// then reads the files back, so the later tests lean on it as well. Pictures land in
// TestImageDirectory() under a stem taken from the options' name or, without one, from the running
// test. The tests that leave pictures there delete them at their end, so a stem here must match
// what the comparison uses.
const Image kExpected{3, 2, {0xFF000000, 0x80FF0000, 0x00000000, 0xFF102030, 0xFF405060, 0x01020304}};

// Works on a copy, so kExpected stays as it is for the next case. An index counts along the rows,
// so 4 is x 1, y 1 (4 = 1 * 3 + 1); it isn't checked and must stay below 6.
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
    // One step is one unit in one channel: 0xFF405060 to 0xFF405160 moves green from 0x50 to 0x51.
    // A mask entry of 0 leaves its pixel out, here index 2, the one changed. The last case keeps
    // the same six pixels, so only the swapped width and height can fail it.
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
        // The cases are const, so the name is set on a copy. One fixed name for the whole table
        // lets the loop after it find every picture the failing cases wrote.
        CompareOptions options = c.options;
        options.name = "ImageCompareTest-table";
        EXPECT_EQ(static_cast<bool>(ImagesMatch(c.actual, kExpected, options)), c.passes);
    }
    // Removing a file that doesn't exist only returns false, so this holds whichever pictures were
    // written.
    for (const char* suffix : {"-actual.png", "-expected.png", "-difference.png"})
        std::filesystem::remove(TestImageDirectory() + "/ImageCompareTest-table" + suffix);
}

TEST(ImageCompare, FailureNamesThePixelAndWritesThreePictures)
{
    // No name is given in the options below, so the stem is the suite and test name; renaming this
    // test means changing this string too.
    const std::string stem = TestImageDirectory() + "/ImageCompare.FailureNamesThePixelAndWritesThreePictures";
    // Pictures left by an earlier run would satisfy the reads below even if this run wrote none.
    for (const char* suffix : {"-actual.png", "-expected.png", "-difference.png"})
        std::filesystem::remove(stem + suffix);

    // Both pixels must count at tolerance 1: index 4 is two steps off in green, and index 5 goes
    // from nearly transparent to opaque white.
    const Image actual = With({{4, 0xFF405260}, {5, 0xFFFFFFFF}});
    const testing::AssertionResult result = ImagesMatch(actual, kExpected, CompareOptions().Tolerance(1));
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("2 of 6 pixels"), std::string::npos) << message;
    // Index 4 comes before index 5 in row order, so (1, 1) is the one named.
    EXPECT_NE(message.find("first at (1, 1): actual 0xFF405260, expected 0xFF405060"), std::string::npos) << message;
    EXPECT_NE(message.find(stem + "-difference.png"), std::string::npos) << message;

    // The pictures hold what was compared, and the difference marks the two pixels.
    const std::optional<Image> writtenActual = ReadPng(stem + "-actual.png");
    const std::optional<Image> writtenExpected = ReadPng(stem + "-expected.png");
    const std::optional<Image> difference = ReadPng(stem + "-difference.png");
    // The reads give empty optionals on failure, and the lines below dereference them.
    ASSERT_TRUE(writtenActual && writtenExpected && difference);
    EXPECT_EQ(writtenActual->pixels, actual.pixels);
    EXPECT_EQ(writtenExpected->pixels, kExpected.pixels);
    EXPECT_EQ(difference->At(1, 1), 0xFFFF0000u);
    EXPECT_EQ(difference->At(2, 1), 0xFFFF0000u);
    EXPECT_EQ(difference->At(0, 0), 0xFF000000u);
    for (const char* suffix : {"-actual.png", "-expected.png", "-difference.png"})
        std::filesystem::remove(stem + suffix);
}

// What the golden writer says is what `tools/run goldens` sums up: a new file, pixels as
// they were (and the file untouched), or a change, by how much, with the previous
// picture and the difference left for looking at.
TEST(ImageCompare, WritingAGoldenSaysWhetherItIsNewTheSameOrChangedAndByHowMuch)
{
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array, and the
    // folder's name can be read only after the call.
    char pattern[] = "/tmp/qs-golden-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // Sub doesn't exist yet, so the first write also shows that missing folders are created.
    const std::string path = folder + "/Sub/picture.png";
    const CompareOptions options = CompareOptions().Tolerance(1).Name("ImageCompareTest-golden");
    const std::string stem = TestImageDirectory() + "/ImageCompareTest-golden";

    testing::AssertionResult result = WriteGolden(kExpected, path, options);
    ASSERT_TRUE(result);
    EXPECT_EQ(std::string(result.message()), "new " + path);
    ASSERT_EQ(ReadPng(path)->pixels, kExpected.pixels);

    // Left alone: an old time stays on the file.
    const auto old = std::filesystem::last_write_time(path) - std::chrono::hours(24);
    // A rewrite would stamp the file with the present time, so finding the day-old time again
    // proves that nothing was written.
    std::filesystem::last_write_time(path, old);
    result = WriteGolden(kExpected, path, options);
    EXPECT_EQ(std::string(result.message()), "same " + path);
    EXPECT_EQ(std::filesystem::last_write_time(path), old);

    // Index 4 is one step off, within the tolerance, yet still counts among the 2 that differ.
    // Index 5 goes from 0x01020304 to 0xFFFFFFFF; its largest step is alpha, 255 - 1 = 254, and it
    // alone is beyond the tolerance.
    const Image changed = With({{4, 0xFF405160}, {5, 0xFFFFFFFF}});
    result = WriteGolden(changed, path, options);
    // A changed golden is still a success; the message alone tells it from a new or unchanged one.
    ASSERT_TRUE(result);
    EXPECT_EQ(std::string(result.message()), "changed " + path + ": 2 of 6 pixels differ, by up to 254 (1 beyond the "
                                                                 "tolerance 1); previous and difference: " +
                                                 stem + "-previous.png, " + stem + "-difference.png");
    EXPECT_EQ(ReadPng(path)->pixels, changed.pixels);
    const std::optional<Image> previous = ReadPng(stem + "-previous.png");
    const std::optional<Image> difference = ReadPng(stem + "-difference.png");
    ASSERT_TRUE(previous && difference);
    EXPECT_EQ(previous->pixels, kExpected.pixels);
    EXPECT_EQ(difference->At(1, 1), 0xFFFFFF00u) << "within the tolerance";
    EXPECT_EQ(difference->At(2, 1), 0xFFFF0000u) << "beyond it";

    // With different sizes there is no pixel-by-pixel count, so the message gives only the two
    // sizes.
    result = WriteGolden(Image{2, 3, kExpected.pixels}, path, options);
    EXPECT_EQ(std::string(result.message()), "changed " + path + ": was 3 x 2, now 2 x 3");

    // A folder where the file should be.
    std::filesystem::create_directories(folder + "/taken.png");
    // A folder can't be opened for writing as a file, so the failure must come back as a false
    // result.
    EXPECT_FALSE(WriteGolden(kExpected, folder + "/taken.png", options));

    std::filesystem::remove_all(folder);
    for (const char* suffix : {"-previous.png", "-difference.png"})
        std::filesystem::remove(stem + suffix);
}

TEST(ImageCompare, ReadPngReadsAFixtureAndRefusesWhatIsNotOne)
{
    const std::optional<Image> image = ReadPng(std::string(IMAGE_FIXTURES_DIR) + "/rgba8.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    // The third pixel keeps its blue under zero alpha, which shows that the reader returns
    // straight colours.
    EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0xFFFF0000, 0x8000FF00, 0x000000FF, 0x44112233}));
    // A file of another kind, a missing file and a folder each give an empty optional.
    EXPECT_FALSE(ReadPng(std::string(IMAGE_FIXTURES_DIR) + "/make-fixtures.py"));
    EXPECT_FALSE(ReadPng(std::string(IMAGE_FIXTURES_DIR) + "/no-such.png"));
    EXPECT_FALSE(ReadPng(IMAGE_FIXTURES_DIR));
}

} // namespace ImageCompareTests
} // namespace TestSupport
