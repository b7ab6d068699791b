// The face of the system's own texts: the configured sans-serif face, and a fixed face
// where the configuration has no fonts at all, so the application's start never fails
// for want of one.
#include "Platform/InstalledFonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/Platform/ScopedVariables.h"

namespace Platform {
namespace SystemFontTests {

// A font configuration of its own in a fresh folder: the given font folder, or none.
class FontConfiguration {
public:
    explicit FontConfiguration(const std::optional<std::string>& fontFolder)
    {
        char pattern[] = "/tmp/qs-systemfont-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        mFolder = pattern;
        std::ofstream(mFolder / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                              << (fontFolder ? "  <dir>" + *fontFolder + "</dir>\n" : "")
                                              << "  <cachedir>" << (mFolder / "cache").string() << "</cachedir>\n"
                                              << "</fontconfig>\n";
        mVariables.Set("FONTCONFIG_FILE", (mFolder / "fonts.conf").string());
    }
    ~FontConfiguration()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

private:
    std::filesystem::path mFolder;
    TestSupport::ScopedVariables mVariables;
};

TEST(SystemFont, IsTheDefaultFaceElseAFixedOne)
{
    struct Case {
        const char* name;
        std::optional<std::string> fontFolder;
        const char* family;
    };
    const Case kCases[] = {
        {"fonts configured", "/usr/share/fonts/truetype/dejavu", nullptr},
        {"no fonts at all", std::nullopt, "DejaVu Sans"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FontConfiguration configuration(c.fontFolder);
        std::string defaultFamily;
        float defaultSize = 0.0f;
        int32_t defaultStyle = 0;
        const bool configured = GetDefaultFontFace(&defaultFamily, &defaultSize, &defaultStyle);

        std::string family;
        float size = 0.0f;
        int32_t style = -1;
        GetSystemFontFace(&family, &size, &style);
        if (c.family == nullptr) {
            ASSERT_TRUE(configured);
            EXPECT_EQ(family, defaultFamily);
            EXPECT_EQ(size, defaultSize);
            EXPECT_EQ(style, defaultStyle);
        } else {
            EXPECT_FALSE(configured);
            EXPECT_EQ(family, c.family);
            EXPECT_EQ(size, 10.0f);
            EXPECT_EQ(style, 0);
        }
    }
}

} // namespace SystemFontTests
} // namespace Platform
