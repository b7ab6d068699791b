// The language ids the user's and the machine's locale settings map to.
#include "Platform/Locale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/Platform/ScopedVariables.h"
#include "tests/Platform/TempRoots.h"

namespace Platform {
namespace LocaleTests {

// Regions of one language differ only in the high byte of the id: de_DE is 0x0407 and de_AT is
// 0x0C07, both ending in 07.
TEST(Locale, NamesMapThroughTheTable)
{
    struct Case {
        std::string_view name;
        uint16_t id;
    };
    // The encoding after the dot and the modifier after the @ play no part: de_AT.UTF-8@euro gives
    // the id of de_AT. A language alone gets its main region, so es and es_ES agree.
    const Case kCases[] = {
        {"de_DE.UTF-8", 0x0407},
        {"de_AT.UTF-8@euro", 0x0C07},
        {"de_BE.UTF-8", 0x0407},     // a region the table lacks: the language's main one
        {"de", 0x0407},
        {"en_US.UTF-8", 0x0409},
        {"en_GB", 0x0809},
        {"fr_FR.ISO-8859-1", 0x040C},
        {"fr_CA", 0x0C0C},
        {"ja_JP.eucJP", 0x0411},
        {"it_IT", 0x0410},
        {"es_ES.UTF-8", 0x0C0A},
        {"es", 0x0C0A},
        {"nl_NL", 0x0413},
        {"pt_BR", 0x0416},
        {"zh_TW.UTF-8", 0x0404},
        {"DE_de", 0x0407},           // case does not matter
        {"C", 0x0409},
        {"C.UTF-8", 0x0409},
        {"POSIX", 0x0409},
        {"", 0x0409},
        {"xx_YY", 0x0409},           // unknown: English, as a program without a locale shows
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(LanguageIdForLocaleName(c.name), c.id);
    }
}

TEST(Locale, TheUsersLanguageIsTheFirstSetOfItsVariables)
{
    struct Case {
        const char* name;
        std::optional<std::string> all, messages, lang;
        uint16_t id;
    };
    // Empty and unset are separate inputs with one result: with LC_ALL and LC_MESSAGES both empty,
    // the search goes on to LANG and ja_JP gives 0x0411.
    const Case kCases[] = {
        {"LC_ALL first", "fr_FR.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", 0x040C},
        {"then LC_MESSAGES", std::nullopt, "de_DE.UTF-8", "ja_JP.UTF-8", 0x0407},
        {"an empty one counts as unset", "", "", "ja_JP.UTF-8", 0x0411},
        {"none: English", std::nullopt, std::nullopt, std::nullopt, 0x0409},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestSupport::ScopedVariables variables;
        // All three are set or unset in each round, so that a locale of the machine running the
        // tests cannot decide a case.
        variables.Set("LC_ALL", c.all);
        variables.Set("LC_MESSAGES", c.messages);
        variables.Set("LANG", c.lang);
        EXPECT_EQ(UserDefaultLanguageId(), c.id);
    }
}

TEST(Locale, TheSettingsFileGivesItsLastLang)
{
    TestSupport::TempRoots roots;
    struct Case {
        const char* name;
        const char* text;
        std::string lang;
    };
    // The key must match as a whole, so LANGUAGE is not taken for LANG, and LC_ALL has no effect
    // in this file. An export prefix, either kind of quote and a carriage return before the line
    // end are stripped.
    const Case kCases[] = {
        {"plain", "LANG=de_DE.UTF-8\n", "de_DE.UTF-8"},
        {"quoted, beside other settings", "LC_TIME=\"en_GB.UTF-8\"\nLANG=\"fr_FR.UTF-8\"\n", "fr_FR.UTF-8"},
        {"single quotes, exported, CR LF", "export LANG='ja_JP.UTF-8'\r\n", "ja_JP.UTF-8"},
        {"the last assignment counts", "LANG=de_DE\nLANG=it_IT\n", "it_IT"},
        {"no LANG", "LANGUAGE=de:en\nLC_ALL=de_DE\n", ""},
    };
    const std::string path = (roots.Folder() / "locale").string();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // One path serves all rounds; truncating keeps the LANG of an earlier case out of the
        // next.
        std::ofstream(path, std::ios::trunc) << c.text;
        EXPECT_EQ(LocaleNameFromSettingsFile(path), c.lang);
    }
    // A missing file gives the same empty string as a file without LANG, so a caller cannot tell
    // the two apart.
    EXPECT_EQ(LocaleNameFromSettingsFile((roots.Folder() / "missing").string()), "");
}

} // namespace LocaleTests
} // namespace Platform
