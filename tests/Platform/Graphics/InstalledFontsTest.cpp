// The installed font files and the default face, under a configuration that lists the
// DejaVu folder alone. The expected list is the folder read here directly.
#include "Platform/InstalledFonts.h"
#include "tests/Support/DejaVuFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Platform {
namespace InstalledFontsTests {

class InstalledFonts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TestSupport::UseDejaVuOnlyFonts()); }
};

TEST_F(InstalledFonts, FilesInSortedPathOrder)
{
    std::vector<std::string> expected;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/fonts/truetype/dejavu"))
        if (entry.path().extension() == ".ttf")
            expected.push_back(entry.path().string());
    std::sort(expected.begin(), expected.end());
    ASSERT_FALSE(expected.empty());

    std::vector<std::string> paths{"left over"};
    ASSERT_TRUE(ListInstalledFontFiles(&paths));
    EXPECT_EQ(paths, expected);
}

// The default face is what the configuration's substitutions make of "sans-serif":
// a configuration that prefers DejaVu Sans Mono for it gets that, and the face follows
// the configuration from one call to the next, both ways.
TEST_F(InstalledFonts, DefaultFaceIsTheConfiguredSansSerifFace)
{
    std::string before;
    float beforeSize = 0.0f;
    int32_t beforeStyle = -1;
    ASSERT_TRUE(GetDefaultFontFace(&before, &beforeSize, &beforeStyle));
    ASSERT_NE(before, "DejaVu Sans Mono");

    char pattern[] = "/tmp/qs-fontconf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/fonts.conf")
        << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
        << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
        << "  <cachedir>" << folder << "/cache</cachedir>\n"
        << "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>\n"
        << "</fontconfig>\n";
    const std::string previous = std::getenv("FONTCONFIG_FILE");
    setenv("FONTCONFIG_FILE", (folder + "/fonts.conf").c_str(), 1);

    std::string family;
    float size = 0.0f;
    int32_t style = -1;
    const bool found = GetDefaultFontFace(&family, &size, &style);

    setenv("FONTCONFIG_FILE", previous.c_str(), 1);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(found);
    EXPECT_EQ(family, "DejaVu Sans Mono");
    EXPECT_EQ(size, 12.0f); // the default size when the configuration names none
    EXPECT_EQ(style, 0);

    std::string after;
    float afterSize = 0.0f;
    int32_t afterStyle = -1;
    ASSERT_TRUE(GetDefaultFontFace(&after, &afterSize, &afterStyle));
    EXPECT_EQ(after, before);
    EXPECT_EQ(afterSize, beforeSize);
    EXPECT_EQ(afterStyle, beforeStyle);
}

} // namespace InstalledFontsTests
} // namespace Platform
