/*
 * Checks the mapping between registry names and the file names they are stored under, and the
 * comparison of names without regard to case. Escape and Unescape must be exact inverses, so that
 * each name has one file name and a foreign file is never read as a name. Names that are not valid
 * UTF-16 or too long for a file name are refused instead of altered.
 */
#include <gtest/gtest.h>

#include "Platform/Posix/RegistryNames.h"

namespace RegistryNamesTests {

using namespace Platform::RegistryNames;

TEST(RegistryNames, EscapeRoundTripsEveryName)
{
    struct Case {
        const char* label;
        std::u16string name;
        std::string fileName;
    };
    // The nul case gives its length, since the text would otherwise end at the nul. The "e" of the
    // latin case is a literal of its own because it would be read as another digit of the hex
    // escape before it.
    const Case kCases[] = {
        {"plain", u"LastPath", "LastPath"},
        {"default value", u"", "%"},
        {"percent", u"50%", "50%25"},
        {"slash", u"a/b", "a%2Fb"},
        {"backslash stays", u"a\\b", "a\\b"},
        {"leading dot", u".hidden", "%2Ehidden"},
        {"inner dot stays", u"a.b", "a.b"},
        {"dot dot", u"..", "%2E."},
        {"control", u"tab\there", "tab%09here"},
        {"nul", std::u16string(u"a\0b", 3), "a%00b"},
        {"braces and spaces", u"{6e9a} x", "{6e9a} x"},
        {"latin", u"Gr\u00fc\u00dfe", "Gr\xc3\xbc\xc3\x9f" "e"},
        {"astral", u"\U0001F3B5", "\xf0\x9f\x8e\xb5"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        std::optional<std::string> escaped = Escape(c.name);
        ASSERT_TRUE(escaped.has_value());
        EXPECT_EQ(*escaped, c.fileName);
        std::optional<std::u16string> back = Unescape(*escaped);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.name);
    }
}

TEST(RegistryNames, RefusesWhatIsNotOneOfItsFileNames)
{
    const char* kForeign[] = {
        "",         // no name is stored under nothing
        ".tmp-1",   // the store's own entries
        "%41",      // 'A' needs no escape: one name, one file name
        "%2f",      // escapes are upper case
        "a%",       // cut short
        "a%4",      //
        "%zz",      //
        "bad\xff",  // not UTF-8
        "\xc0\xaf", // overlong
        "\xed\xa0\x80", // an encoded surrogate
    };
    for (const char* fileName : kForeign) {
        SCOPED_TRACE(fileName);
        EXPECT_FALSE(Unescape(fileName).has_value());
    }
}

TEST(RegistryNames, RefusesNamesNoFileCanHold)
{
    EXPECT_FALSE(Escape(u"\xD800x").has_value()) << "lone surrogate";
    EXPECT_TRUE(Escape(std::u16string(255, u'k')).has_value());
    // The limit is 255 bytes in the file name, counted after escaping: 100 slashes become 100
    // times "%2F", too long although the name is short.
    EXPECT_FALSE(Escape(std::u16string(256, u'k')).has_value());
    EXPECT_FALSE(Escape(std::u16string(100, u'/')).has_value()) << "300 bytes once escaped";
}

TEST(RegistryNames, ComparesWithoutCase)
{
    EXPECT_TRUE(EqualIgnoringCase(u"Attached", u"ATTACHED"));
    EXPECT_TRUE(EqualIgnoringCase(u"gr\u00fc\u00dfe", u"GR\u00dc\u00dfE"));
    EXPECT_FALSE(EqualIgnoringCase(u"Attached", u"Attache"));
    EXPECT_FALSE(EqualIgnoringCase(u"a", u"b"));
    // By character code 'a' (0x61) comes after 'B' (0x42), so this holds only when case is
    // ignored.
    EXPECT_TRUE(LessIgnoringCase(u"alpha", u"Beta"));
    // Names that differ only in case still need a fixed order, and the plain character codes
    // decide it: 'A' is 0x41, 'a' is 0x61. The reverse comparison below must therefore be false.
    EXPECT_TRUE(LessIgnoringCase(u"ALPHA", u"alpha")) << "the order is total";
    EXPECT_FALSE(LessIgnoringCase(u"alpha", u"ALPHA"));
}

} // namespace RegistryNamesTests
