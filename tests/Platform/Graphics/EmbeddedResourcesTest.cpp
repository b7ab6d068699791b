// The build embeds tests/Fixtures/Images/skin-button.png into this program as
// SKIN_BUTTON_PNG of type GDIPLUS (tests/Platform/CMakeLists.txt).
#include "Platform/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Platform {
namespace EmbeddedResourcesTests {

// Checks that a resource built into the program is found by name and type and holds the same bytes
// as the fixture file it was made from.
TEST(EmbeddedResources, BuiltInBytesEqualTheFile)
{
    std::ifstream in(std::string(IMAGE_FIXTURES_DIR) + "/skin-button.png", std::ios::binary);
    // Stream buffer iterators take the raw bytes; formatted reading would skip those that look
    // like white space.
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that cannot be opened also reads as empty, so this stops the test before a
    // meaningless comparison.
    ASSERT_FALSE(file.empty());
    const auto found = FindEmbeddedResource("SKIN_BUTTON_PNG", "GDIPLUS");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(std::vector<uint8_t>(found->begin(), found->end()), file);
}

TEST(EmbeddedResources, NameAndTypeMustBothMatchExactly)
{
    EXPECT_FALSE(FindEmbeddedResource("SKIN_BUTTON_PNG", "QSJSON").has_value());
    EXPECT_FALSE(FindEmbeddedResource("skin_button_png", "GDIPLUS").has_value());
    EXPECT_FALSE(FindEmbeddedResource("SKIN_BUTTON", "GDIPLUS").has_value());
    EXPECT_FALSE(FindEmbeddedResource("NO_SUCH_PNG", "GDIPLUS").has_value());
}

} // namespace EmbeddedResourcesTests
} // namespace Platform
