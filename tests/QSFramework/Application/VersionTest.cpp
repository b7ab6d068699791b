// The program's names from its version block: the translation chosen by language, the
// strings of that translation, the start-up errors and their texts.
#include "QSFramework/Application/Version.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Platform/EmbeddedResources.h"
#include "Platform/Process.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace VersionTests {

using Translation = std::pair<uint16_t, uint16_t>;
using Strings = std::vector<std::pair<std::u16string, std::u16string>>;

// A block laid out by hand (Platform/VersionInfo.h): the mark, the translation list and
// one string table per translation given.
class BlockWriter {
public:
    // The mark goes in first and records are only appended after it, so the order of the chained
    // calls is the order of the records in the block.
    BlockWriter() { mBytes = {'Q', 'S', 'V', 'I'}; }
    // Writes a record of kind 1 with four bytes per translation, language before code page. The
    // German and English pair gives 07 04 B0 04 09 04 B0 04. An empty list still writes a record,
    // with a payload of zero bytes, which is not the same block as one that never had List called.
    BlockWriter& List(std::initializer_list<Translation> translations)
    {
        std::vector<uint8_t> payload;
        for (const Translation& t : translations) {
            U16(payload, t.first);
            U16(payload, t.second);
        }
        return Record(1, payload);
    }
    // Writes a record of kind 2: the translation it belongs to, then keys and values in turn. No
    // count of strings is stored, so only the payload size in the record's header tells where the
    // table ends.
    BlockWriter& Table(Translation translation, const Strings& strings)
    {
        std::vector<uint8_t> payload;
        U16(payload, translation.first);
        U16(payload, translation.second);
        for (const auto& [key, value] : strings) {
            Text(payload, key);
            Text(payload, value);
        }
        return Record(2, payload);
    }
    // Gives a reference into the writer. The tests that keep a block copy it into a vector of
    // their own, because a temporary writer is gone at the end of the full expression.
    const std::vector<uint8_t>& Bytes() const { return mBytes; }

private:
    // Low byte first whatever the host's byte order is: 0x0407 becomes 07 04.
    static void U16(std::vector<uint8_t>& out, uint16_t value)
    {
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }
    // The length counts UTF-16 units and no terminator follows, so a text with a NUL inside is
    // written whole. The length field has 16 bits, which limits a text to 65535 units.
    static void Text(std::vector<uint8_t>& out, const std::u16string& text)
    {
        U16(out, static_cast<uint16_t>(text.size()));
        for (char16_t unit : text)
            U16(out, unit);
    }
    // The header is eight bytes: kind, zero, payload size, zero, each of 16 bits. For the
    // two-entry list above, that is kind 1 and size 8, followed by the eight payload bytes.
    BlockWriter& Record(uint16_t kind, const std::vector<uint8_t>& payload)
    {
        U16(mBytes, kind);
        U16(mBytes, 0);
        U16(mBytes, static_cast<uint16_t>(payload.size()));
        U16(mBytes, 0);
        mBytes.insert(mBytes.end(), payload.begin(), payload.end());
        return *this;
    }
    std::vector<uint8_t> mBytes;
};

// Language first, code page second. The low ten bits of a language value are its primary language,
// so 0x0407 has the primary language 0x07. The code page 0x04B0 is 1200 in decimal.
constexpr Translation kGerman{0x0407, 0x04B0};
constexpr Translation kEnglish{0x0409, 0x04B0};
constexpr Translation kJapanese{0x0411, 0x04B0};

using TestSupport::Utf8;

TEST(Version, ChoosesTheTranslationByPrimaryLanguage)
{
    const std::vector<uint8_t> germanAndEnglish = BlockWriter()
                                                      .List({kGerman, kEnglish})
                                                      .Table(kGerman, {{u"ProductName", u"Mischpult"}})
                                                      .Table(kEnglish, {{u"ProductName", u"Mixer"}})
                                                      .Bytes();
    const std::vector<uint8_t> japaneseOnly =
        BlockWriter().List({kJapanese}).Table(kJapanese, {{u"ProductName", u"ミキサー"}}).Bytes();
    // The list starts with English while the tables start with German. A German user getting the
    // German name from this block shows that the language decides, not the first entry in the
    // list.
    const std::vector<uint8_t> englishFirst = BlockWriter()
                                                  .List({kEnglish, kGerman})
                                                  .Table(kGerman, {{u"ProductName", u"Mischpult"}})
                                                  .Table(kEnglish, {{u"ProductName", u"Mixer"}})
                                                  .Bytes();
    // The block is held by reference, so the vectors above have to outlive the cases. The
    // languages are the user's, then the machine's.
    struct Case {
        const char* name;
        const std::vector<uint8_t>& block;
        Version::Languages languages;
        const char* product;
    };
    // The choice falls through in steps: the user's primary language, the machine's, English, then
    // whatever is listed. 0x0C07 and 0x0407 both reduce to 0x07, so the Austrian user gets the
    // German table although 0x0C07 itself is not listed.
    const Case kCases[] = {
        {"German user", germanAndEnglish, {0x0407, 0x0409}, "Mischpult"},
        {"Austrian user: the primary language matches", germanAndEnglish, {0x0C07, 0x0409}, "Mischpult"},
        {"the user's before the machine's", englishFirst, {0x0407, 0x0409}, "Mischpult"},
        {"the machine's when the user's is not there", germanAndEnglish, {0x0411, 0x0407}, "Mischpult"},
        {"French user and machine: English", germanAndEnglish, {0x040C, 0x040C}, "Mixer"},
        {"Japanese only: that one", japaneseOnly, {0x040C, 0x0407}, "ミキサー"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Version version(c.block, c.languages);
        EXPECT_EQ(Utf8(version.GetProductName()), c.product);
    }
}

TEST(Version, AnswersTheChosenTablesStringsAndEmptyForTheRest)
{
    // German is listed but gets no table, and English has an empty value as well as a missing key.
    // The text for "Cut" needs its explicit length of 5, since built from the bare literal it
    // would already end at the NUL.
    const std::vector<uint8_t> block =
        BlockWriter()
            .List({kGerman, kEnglish})
            .Table(kEnglish, {{u"CompanyName", u"Vosk"}, {u"Comments", u""}, {u"Cut", std::u16string(u"ab\0cd", 5)}})
            .Bytes();
    const Version english(block, {0x0409, 0x0409});
    EXPECT_EQ(Utf8(english.GetString("CompanyName")), "Vosk");
    EXPECT_EQ(Utf8(english.GetString("ProductName")), ""); // a key the table lacks
    EXPECT_EQ(Utf8(english.GetString("Comments")), "");
    EXPECT_EQ(Utf8(english.GetString("Cut")), "ab"); // up to its NUL
    // Listed, but with no table: every key is empty, none an error.
    const Version german(block, {0x0407, 0x0407});
    EXPECT_EQ(Utf8(german.GetString("CompanyName")), "");

    // A list without entries is accepted by the constructor: there is no translation and the
    // strings are empty. A block without any list record raises error 900 instead.
    const Version none(BlockWriter().List({}).Bytes(), {0x0409, 0x0409});
    EXPECT_FALSE(none.GetTranslation());
    EXPECT_EQ(Utf8(none.GetProductName()), "");
}

TEST(Version, RaisesTheStartUpErrorsFromItsConstructor)
{
    // The mark and one complete header of kind 9 with an empty payload. BlockWriter writes kinds 1
    // and 2 only, so this block is laid out by hand.
    static const uint8_t kMalformed[] = {'Q', 'S', 'V', 'I', 9, 0, 0, 0, 0, 0, 0, 0};
    static const uint8_t kWithoutList[] = {'Q', 'S', 'V', 'I'};
    // The table and the bytes it points to are static, so their storage outlasts this test along
    // with the registration.
    static const Platform::EmbeddedResource kTable[] = {
        {"VERSION_TEST_MALFORMED", "QSVERSION", kMalformed, sizeof kMalformed},
        {"VERSION_TEST_WITHOUT_LIST", "QSVERSION", kWithoutList, sizeof kWithoutList},
    };
    Platform::RegisterEmbeddedResources(kTable, std::size(kTable));
    // The lookup needs the path of the running program: the same resource name under another path
    // ends in 902 below.
    const std::string program = Platform::CurrentProgramPath();
    const Version::Languages english{0x0409, 0x0409};

    struct Case {
        Platform::VersionModule module;
        int32_t error;
    };
    // Each case gets one step further than a lower stage would allow: no program path gives 903, a
    // block that is not found for the program gives 902, an unreadable one 901, and a readable one
    // without a list 900. The first case names a registered block, so the empty path alone causes
    // its error.
    const Case kCases[] = {
        {{"", "VERSION_TEST_WITHOUT_LIST"}, 903},
        {{program, "VERSION_TEST_NO_SUCH_BLOCK"}, 902},
        {{"/elsewhere/another-program", "VERSION_TEST_WITHOUT_LIST"}, 902},
        {{program, "VERSION_TEST_MALFORMED"}, 901},
        {{program, "VERSION_TEST_WITHOUT_LIST"}, 900},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.error);
        try {
            // A constructor that returns normally reaches the failure on the next line, so a
            // missing exception cannot pass unnoticed.
            Version version(c.module, english);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeErrorException& e) {
            // The expected text stops after "Line ", because the digits that follow would change
            // whenever the throwing source is edited.
            const std::string expected = "Runtime Error : The application encountered problems during startup and "
                                         "will now close.  (Error code = " +
                                         std::to_string(c.error) +
                                         ") : QS::Version::Version : QSFramework/Application/Version : Line ";
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test.
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
        }
    }
}

TEST(Version, TheProgramCarriesTheBlockItsBuildGenerated)
{
    // Built without arguments, it reads the block of the test program itself, hence the internal
    // name expected below.
    const Version version;
    EXPECT_EQ(Utf8(version.GetString("CompanyName")), "Vosk");
    EXPECT_EQ(Utf8(version.GetProductName()), "Koldivant");
    EXPECT_EQ(Utf8(version.GetString("ProductVersion")), "1.0.0");
    EXPECT_EQ(Utf8(version.GetString("InternalName")), "QSFramework_tests");
    ASSERT_TRUE(version.GetTranslation());
    EXPECT_EQ(version.GetTranslation()->language, 0x0409);
    EXPECT_EQ(version.GetTranslation()->codePage, 1200);
}

TEST(Version, ErrorTextsPlaceTheNumberOnlyWhereOneDecimalIsAsked)
{
    struct Case {
        const char16_t* format;
        int32_t number;
        const char* text;
    };
    // The text is read once from left to right. In "%%d is %d" the pair of percent signs becomes
    // one sign first, which leaves the d as plain text, and the number goes to the later %d. Once
    // the number has been placed, a further %d stays as it is.
    const Case kCases[] = {
        {u"Error %d.", 901, "Error 901."},
        {u"%s %n %d", 901, "%s %n 901"},           // nothing but the number is read
        {u"100%% (%d)", 901, "100% (901)"},
        {u"%d and %d", 901, "901 and %d"},         // one number to give
        {u"%%d is %d", 901, "%d is 901"},
        {u"trailing %", 901, "trailing %"},
        {u"no number", 901, "no number"},
        {u"-%d", -5, "--5"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8(Version::FormatErrorText(WString(reinterpret_cast<const WChar*>(c.format)), c.number)), c.text);
    }
}

TEST(Version, ErrorTextComesFromTheApplicationsTableWhileThereIsOne)
{
    // The fixed text below is expected only while no application exists, so one left over from
    // another test has to stop this test here.
    ASSERT_EQ(LFrameworkApp::GetInstance(), nullptr);
    EXPECT_EQ(Utf8(Version::GetErrorText(902)),
              "The application encountered problems during startup and will now close.  (Error code = 902)");
    {
        LStringTable::EntryMap entries;
        // With 903 the first %d takes the number, %s and the second %d stay, and the doubled
        // percent sign becomes one.
        entries[WString(QSW("EXCEPTION_ID"))].texts[LStringTable::kEnglishLocale] = QSW("Fehler %d (%s) %d%%");
        // GetErrorText is not handed the application; that one exists is enough for its table to
        // be used. The enclosing braces release it before the next part creates others.
        RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp(RCPtr<LControlFactory>(), LStringTable::Create(entries), NString()));
        EXPECT_EQ(Utf8(Version::GetErrorText(903)), "Fehler 903 (%s) %d%");
    }
    // An application without a table, or with one that lacks the text, gives the fixed
    // text rather than an empty box.
    LStringTable::EntryMap other;
    other[WString(QSW("OTHER"))].texts[LStringTable::kEnglishLocale] = QSW("x");
    for (const RCPtr<LStringTable>& tableRCPtr : {RCPtr<LStringTable>(), LStringTable::Create(other)}) {
        RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp(RCPtr<LControlFactory>(), tableRCPtr, NString()));
        EXPECT_EQ(Utf8(Version::GetErrorText(900)),
                  "The application encountered problems during startup and will now close.  (Error code = 900)");
    }
}

} // namespace VersionTests
} // namespace QS
