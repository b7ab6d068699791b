/*
 * Checks a tab-separated localization sheet in both directions: an application's string tables
 * written out as UTF-8, and a UTF-16LE sheet read back into entries that already exist. Small
 * applications are built in memory from lists of plain entry data, and their tables are flattened
 * into a map of text lines, so that a test can compare the whole state before and after. Import
 * takes two calls, reading bytes into a LocalizationSheet and then applying that sheet to an
 * application, which lets refused files be tested without any application. The round trip at the
 * end joins both halves by converting the exported bytes to the encoding that the reader accepts.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/SkinEditor/LocalizationSpreadsheet.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/SmallDisk.h"
#include "tests/Support/TestText.h"

namespace LocalizationSpreadsheetTests {

using QS::RCPtr;
using QS::WString;

// One table entry in plain std types, so that fixtures can be written as nested braces. The order
// of texts carries no meaning, because Table assigns them by locale; a locale listed twice would
// keep its last text.
struct EntrySpec {
    std::u16string id;
    std::u16string help;
    std::vector<std::pair<uint32_t, std::u16string>> texts;
};

using TestSupport::Wide;

// Copies by length, not up to a terminator, so a stray NUL inside a text would show up in a
// comparison instead of being cut off.
std::u16string Text(const WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// An empty list gives a table without entries, which is not the same as the null pointer that Skin
// takes for a skin without a table. Specs with the same id would share one entry: the later help
// replaces the earlier one and the texts are merged by locale.
RCPtr<QS::LStringTable> Table(const std::vector<EntrySpec>& entries)
{
    QS::LStringTable::EntryMap map;
    for (const EntrySpec& spec : entries) {
        QS::LStringTable::Entry& entry = map[Wide(spec.id)];
        entry.help = Wide(spec.help);
        for (const auto& [locale, text] : spec.texts)
            entry.texts[locale] = Wide(text);
    }
    return QS::LStringTable::Create(map);
}

// tableRCPtr may be null, for a skin that has no strings of its own. The controls become the
// top-level descriptors of the skin, in the order given.
RCPtr<QS::LAppSkin> Skin(const char16_t* name, const RCPtr<QS::LStringTable>& tableRCPtr,
                         std::vector<RCPtr<QS::LControlDescriptor>> controls = {})
{
    QS::RCPtrArray<QS::LControlDescriptor> descriptors;
    for (const auto& control : controls)
        descriptors.Add(control);
    return QS::LAppSkin::Create(QS::AppSkinName(WString(name)), nullptr, tableRCPtr, descriptors);
}

// Skins are added in the order given, but the sheet does not keep that order: SmallApp passes Main
// before Dark, and the expected rows start with Dark.
RCPtr<QS::LApplicationDescriptor> App(const char16_t* name, std::vector<RCPtr<QS::LAppSkin>> skins)
{
    QS::RCPtrArray<QS::LAppSkin> array;
    for (const auto& skin : skins)
        array.Add(skin);
    return QS::LApplicationDescriptor::Create(WString(name), array);
}

// Every entry of every table the sheet covers, one line each: identifier, id, help and
// the texts by locale.
std::map<std::u16string, std::u16string> Dump(QS::LApplicationDescriptor& app)
{
    QS::LocalizationTableList tables;
    QS::CollectLocalizationTables(app, tables);
    std::map<std::u16string, std::u16string> dump;
    // ids and entry are reused from one table to the next, so this depends on GetAllStrings and
    // GetEntry replacing the old contents rather than adding to them.
    QS::Array<QS::LStringTable::IdAndText> ids;
    QS::LStringTable::Entry entry;
    for (const auto& [identifier, tableRCPtr] : tables) {
        tableRCPtr->GetAllStrings(ids);
        for (uint32_t index = 0; index < ids.GetCount(); ++index) {
            tableRCPtr->GetEntry(ids[index].first.GetString(), entry);
            std::u16string line = u"help=" + Text(entry.help);
            // Locales come out in ascending order, so the expected lines must list [7] before [9]
            // and [9] before [1031]. A locale with an empty text still prints its number, which
            // keeps it distinct from a locale that is absent.
            for (const auto& [locale, text] : entry.texts) {
                // The digits are plain ASCII, so copying them char by char into a UTF-16 string is
                // a correct conversion.
                const std::string number = std::to_string(locale);
                line += u" [" + std::u16string(number.begin(), number.end()) + u"]=" + Text(text);
            }
            // A key looks like "-App-:Main:-Root-/A". Two tables under the same identifier would
            // write to the same key and only the later line would remain;
            // ConflictingTablesAreRefused has to allow for that.
            dump[Text(identifier->GetText()) + u"/" + Text(ids[index].first)] = line;
        }
    }
    return dump;
}

// A file as a spreadsheet program saves Unicode text: UTF-16LE after its byte-order mark.
std::string Utf16File(const std::u16string& text, bool byteOrderMark = true)
{
    std::string bytes = byteOrderMark ? std::string("\xFF\xFE") : std::string();
    // Works on UTF-16 units and puts the low byte first: U+4E2D becomes 2D 4E, and "A" becomes 41
    // 00. Surrogates pass through unit by unit without any check, and the zero bytes are kept
    // because they are appended one at a time.
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// A file that cannot be opened gives an empty string, not an error, so callers compare the result
// with content known not to be empty.
std::string ReadFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// ---------------------------------------------------------------------------------------
// Export

// Two skins and the editor's own, a skin's table and a control's, locales 9 and 7, and
// texts that need every escape.
RCPtr<QS::LApplicationDescriptor> SmallApp()
{
    RCPtr<QS::LControlDescriptor> panelRCPtr =
        TestSupport::ControlSpec(QSW("Test.Panel"), QSW("panel"))
            .Child(TestSupport::ControlSpec(QSW("Test.Knob"), QSW("knob")))
            .Build(QSW("Main"));
    RCPtr<QS::LAppSkin> mainRCPtr =
        Skin(u"Main",
             Table({{u"A_HELLO", u"a\"b\\c", {{9, u"Hi\nthere"}, {7, u"Hallo\tWelt"}}},
                    {u"B_ONLY7", u"", {{7, u"Nur"}}}}),
             {panelRCPtr});
    // The table of Framework.Skinning must leave no trace in the sheet: neither its SKIP row nor a
    // column for locale 5, which no other table uses. The lone surrogate in Dark tests the
    // replacement by U+FFFD.
    RCPtr<QS::LApplicationDescriptor> appRCPtr =
        App(u"Koldivant",
            {mainRCPtr, Skin(u"Dark", Table({{u"X", u"", {{7, u"q"}, {9, u"a\xD800z"}}}})),
             Skin(u"Framework.Skinning", Table({{u"SKIP", u"", {{9, u"never"}, {5, u"x"}}}}))});
    // A nested control is found under the name of the control that contains it, not under its own:
    // Test.Panel, skin Main, id knob. That is why its row in the sheet reads Test.Panel:knob and
    // not Test.Knob:knob.
    RCPtr<QS::LControlDescriptor> knobRCPtr = mainRCPtr->GetDescriptors()[0]->FindByIdentifier(
        QS::LControlIdentifier::Get(WString(u"Test.Panel"), WString(u"Main"), WString(u"knob")).Get());
    // The ASSERT macros return without a value and so cannot be used in a function that returns
    // one. The check is therefore an EXPECT, with an if to keep a null pointer from being used.
    EXPECT_TRUE(knobRCPtr);
    if (knobRCPtr)
        knobRCPtr->SetStringTable(Table({{u"LABEL", u"cr\rx", {{9, u"Vol \U0001F3B5"}}}}));
    return appRCPtr;
}

// Pins the cell format. Hints and texts are quoted, with quotes and backslashes doubled, so a"b\c
// becomes "a""b\\c"; newline and tab turn into \n and \t, while a CR stays raw. A missing text
// depends on its column: B_ONLY7 has none for locale 9 and gets a quoted empty cell, whereas LABEL
// has none for locale 7 and gets a cell with nothing in it.
TEST(LocalizationSpreadsheetExport, SmallDescriptorByteForByte)
{
    RCPtr<QS::LApplicationDescriptor> appRCPtr = SmallApp();
    const std::string expected =
        "\xEF\xBB\xBF"
        "APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\tLOCALE 0007\n"
        "Koldivant\t-App-:-Root-\tDark\tX\t\"\"\t\"a\xEF\xBF\xBDz\"\t\"q\"\n"
        "Koldivant\t-App-:-Root-\tMain\tA_HELLO\t\"a\"\"b\\\\c\"\t\"Hi\\nthere\"\t\"Hallo\\tWelt\"\n"
        "Koldivant\t-App-:-Root-\tMain\tB_ONLY7\t\"\"\t\"\"\t\"Nur\"\n"
        "Koldivant\tTest.Panel:knob\tMain\tLABEL\t\"cr\rx\"\t\"Vol \xF0\x9F\x8E\xB5\"\t\n";
    EXPECT_EQ(QS::BuildLocalizationSheet(*appRCPtr), expected);
}

// The locale 9 column comes first even when no table has a text for it, or when there is no table
// at all. The other locales follow in ascending order, in decimal and padded to four digits, so 12
// becomes 0012 while 65536 keeps its five digits.
TEST(LocalizationSpreadsheetExport, LocalesAndCells)
{
    struct Case {
        const char* name;
        std::vector<RCPtr<QS::LAppSkin>> skins;
        std::string expected;
    };
    // The byte-order mark is a separate literal because a \x escape takes in all hex digits that
    // follow it: written together with APP, the A would be read as part of \xBF.
    const std::vector<Case> cases = {
        {"no string tables", {Skin(u"Main", nullptr)},
         "\xEF\xBB\xBF" "APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\n"},
        {"no locale-9 text; decimal locales",
         {Skin(u"Main", Table({{u"A", u"h", {{1031, u"x"}, {12, u"y"}}}, {u"B", u"", {{65536, u"z"}}}}))},
         "\xEF\xBB\xBF" "APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\tLOCALE 0012\tLOCALE 1031\tLOCALE 65536\n"
         "App\t-App-:-Root-\tMain\tA\t\"h\"\t\"\"\t\"y\"\t\"x\"\t\n"
         "App\t-App-:-Root-\tMain\tB\t\"\"\t\"\"\t\t\t\"z\"\n"},
        {"the same escapes in hints and texts",
         {Skin(u"Main", Table({{u"E", u"a\"b\\c", {{9, u"a\"b\\c"}}}}))},
         "\xEF\xBB\xBF" "APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\n"
         "App\t-App-:-Root-\tMain\tE\t\"a\"\"b\\\\c\"\t\"a\"\"b\\\\c\"\n"},
        {"non-ASCII runs between escapes",
         {Skin(u"Main", Table({{u"N", u"", {{9, u"\u00E4\t\u4E2D\"x\\\u00E4"}}}}))},
         "\xEF\xBB\xBF" "APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\n"
         "App\t-App-:-Root-\tMain\tN\t\"\"\t\"\xC3\xA4\\t\xE4\xB8\xAD\"\"x\\\\\xC3\xA4\"\n"},
        {"unpaired surrogates become U+FFFD, a pair after one stays",
         {Skin(u"Main", Table({{u"S", u"\xDC00x", {{9, u"a\xD800"}}}, {u"T", u"", {{9, u"\xD800\xD800\xDC00"}}}}))},
         "\xEF\xBB\xBF" "APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\n"
         "App\t-App-:-Root-\tMain\tS\t\"\xEF\xBF\xBDx\"\t\"a\xEF\xBF\xBD\"\n"
         "App\t-App-:-Root-\tMain\tT\t\"\"\t\"\xEF\xBF\xBD\xF0\x90\x80\x80\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<QS::LApplicationDescriptor> appRCPtr = App(u"App", c.skins);
        EXPECT_EQ(QS::BuildLocalizationSheet(*appRCPtr), c.expected);
    }
}

// Gives each test a fresh folder of its own, so that files left by one test cannot affect another.
class LocalizationSpreadsheetWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so the pattern must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/sheet-write-XXXXXX";
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to write
        // with an empty folder name.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mFolder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    std::string mFolder;
};

// Only the writing is under test here; the content is compared with BuildLocalizationSheet, whose
// bytes the export tests pin down.
TEST_F(LocalizationSpreadsheetWrite, WritesTheWholeSheet)
{
    RCPtr<QS::LApplicationDescriptor> appRCPtr = SmallApp();
    const std::string path = mFolder + "/strings.ts8";
    WString reason;
    ASSERT_EQ(QS::WriteLocalizationSheet(*appRCPtr, WString(path.c_str()), reason), QS::QS_S_OK);
    EXPECT_EQ(ReadFile(path), QS::BuildLocalizationSheet(*appRCPtr));
}

// The subfolder "no" is not created by the test, so the file cannot be opened. The failure must
// come with a reason as well as an error code.
TEST_F(LocalizationSpreadsheetWrite, MissingFolderIsReported)
{
    RCPtr<QS::LApplicationDescriptor> appRCPtr = SmallApp();
    WString reason;
    EXPECT_EQ(QS::WriteLocalizationSheet(*appRCPtr, WString((mFolder + "/no/strings.ts8").c_str()), reason),
              QS::QS_E_FAIL);
    EXPECT_FALSE(reason.IsEmpty());
}

// A failed write must leave the old file as it was. The order matters: the old sheet is written
// while there is still room, then the disk is filled, and the new sheet is written last.
TEST_F(LocalizationSpreadsheetWrite, FullDiskLeavesThePreviousFileWhole)
{
    // The disk is a local of the test body, so it is destroyed before TearDown removes the folder
    // around it.
    TestSupport::SmallDisk disk(mFolder + "/disk", 64 * 1024);
    if (!disk.Ready())
        QS_SKIP_OR_FAIL_IN_CI(disk.Why());
    const std::string path = mFolder + "/disk/strings.ts8";
    // The stream is a temporary that closes at the end of this statement, so the old content has
    // left its buffer before the disk is filled.
    std::ofstream(path, std::ios::binary) << "previous sheet";

    // Far more than the disk holds once it is nearly full.
    std::vector<EntrySpec> entries;
    // Each row takes about 60 bytes, so 2000 rows make some 120,000 bytes. That is more than the
    // 64 KiB disk could hold even when empty.
    for (int index = 0; index < 2000; ++index) {
        const std::string id = "ID_" + std::to_string(index);
        entries.push_back({std::u16string(id.begin(), id.end()), u"help", {{9, u"some text to translate"}}});
    }
    RCPtr<QS::LApplicationDescriptor> appRCPtr = App(u"App", {Skin(u"Main", Table(entries))});
    ASSERT_TRUE(disk.Fill());
    WString reason;
    EXPECT_EQ(QS::WriteLocalizationSheet(*appRCPtr, WString(path.c_str()), reason), QS::QS_E_FAIL);
    EXPECT_FALSE(reason.IsEmpty());
    disk.Free();
    // Opening the target itself for writing would already have cut it to nothing, so this
    // comparison also rules out writing in place.
    EXPECT_EQ(ReadFile(path), "previous sheet");
}

// ---------------------------------------------------------------------------------------
// Import

// Skin Main with its own table and a top-level control's, skin Dark with its own.
RCPtr<QS::LApplicationDescriptor> ImportApp()
{
    // The panel stands at the top level of its skin, so its table is addressed as -App-:panel in
    // the CONTROL column and appears as -App-:Main:panel in the dump.
    RCPtr<QS::LControlDescriptor> panelRCPtr =
        TestSupport::ControlSpec(QSW("Test.Panel"), QSW("panel")).Build(QSW("Main"));
    panelRCPtr->SetStringTable(Table({{u"LABEL", u"", {{9, u"Volume"}}}}));
    // A skin file may hold an entry without an id; nothing can set it.
    return App(u"Koldivant", {Skin(u"Main",
                                   Table({{u"", u"", {{9, u"no id"}}},
                                          {u"A", u"", {{9, u"one"}}},
                                          {u"B", u"h", {{9, u"two"}, {7, u"zwei"}}}}),
                                   {panelRCPtr}),
                              Skin(u"Dark", Table({{u"A", u"", {{9, u"dark"}}}}))});
}

// With this header a row needs exactly seven cells, five fixed ones and two texts, with locale 9
// before locale 7. It ends in CRLF while many of the rows below end in a bare \n, so both line
// ends are exercised.
const std::u16string kHeader97 = u"APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\tLOCALE 0007\r\n";

// A matching row replaces its entry as a whole, help included. Entry B starts with help "h" and
// texts for 9 and 7; after a sheet that has only locale 9 columns, its help is empty and its
// locale 7 text is gone. Rows that match no entry are passed over without an error, and the rows
// after them still apply.
TEST(LocalizationSpreadsheetImport, RowsReplaceOnlyExistingEntries)
{
    struct Case {
        const char* name;
        std::u16string file;
        // Counts entries whose content really changed: a row that repeats the help and texts an
        // entry already has adds nothing.
        int32_t replaced;
        // The dump lines that differ from the fixture's.
        std::map<std::u16string, std::u16string> changed;
    };
    // Outer quotes are removed first and backslash escapes are resolved afterwards. A doubled
    // backslash becomes one and uses up its partner, so \\n gives a backslash and an n, not a
    // newline; \q and a backslash at the end stay as they are. Quotes have meaning only when they
    // open the cell: "ab"cd reads as abcd, an unclosed "no end reads as no end, and a"b" keeps
    // both its quotes.
    const std::vector<Case> cases = {
        {"locales read in decimal",
         u"APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\tLOCALE 1031\n"
         u"Koldivant\t-App-:-Root-\tMain\tA\tnew help\tuno\teins\n",
         1, {{u"-App-:Main:-Root-/A", u"help=new help [9]=uno [1031]=eins"}}},
        {"two columns of one locale: the first wins",
         u"APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\tLOCALE 0009\n"
         u"Koldivant\t-App-:-Root-\tMain\tB\t\tfirst\tsecond\n",
         1, {{u"-App-:Main:-Root-/B", u"help= [9]=first"}}},
        {"quoted cells and escapes",
         kHeader97 + u"Koldivant\t-App-:-Root-\tMain\tA\t\"a\"\"b\\\\c\\nd\"\tx\\ty\t\"\\\\n\\q\\\"\r\n",
         1, {{u"-App-:Main:-Root-/A", u"help=a\"b\\c\nd [7]=\\n\\q\\ [9]=x\ty"}}},
        {"an unquoted cell keeps its quotes",
         kHeader97 + u"Koldivant\t-App-:-Root-\tMain\tA\tsay \"\"hi\"\"\ta\"b\"\tc\n",
         1, {{u"-App-:Main:-Root-/A", u"help=say \"\"hi\"\" [7]=c [9]=a\"b\""}}},
        {"an empty cell gives an empty text",
         kHeader97 + u"Koldivant\t-App-:-Root-\tMain\tB\t\t\t\n",
         1, {{u"-App-:Main:-Root-/B", u"help= [7]= [9]="}}},
        {"the skin's own table, a control's, and empty lines",
         kHeader97 + u"\r\n\nKoldivant\t-App-:-Root-\tDark\tA\t\tnacht\tNacht\n\n"
                     u"Koldivant\t-App-:panel\tMain\tLABEL\tknob\tVol\tLaut",
         2,
         {{u"-App-:Dark:-Root-/A", u"help= [7]=Nacht [9]=nacht"},
          {u"-App-:Main:panel/LABEL", u"help=knob [7]=Laut [9]=Vol"}}},
        {"empty lines before the header",
         u"\r\n\n" + kHeader97 + u"Koldivant\t-App-:-Root-\tMain\tA\t\tuno\teins\n",
         1, {{u"-App-:Main:-Root-/A", u"help= [7]=eins [9]=uno"}}},
        {"quoted cells as a program may leave them",
         kHeader97 + u"Koldivant\t-App-:-Root-\tMain\tA\t\"ab\"cd\t\"no end\t\"x\"\"\\ty\"\n",
         1, {{u"-App-:Main:-Root-/A", u"help=abcd [7]=x\"\ty [9]=no end"}}},
        {"rows of several tables in turn, and a row of none between",
         kHeader97 + u"Koldivant\t-App-:-Root-\tMain\tA\t\tuno\teins\n"
                     u"Koldivant\t-App-:panel\tMain\tLABEL\t\tVol\tLaut\n"
                     u"Koldivant\t-App-:-Root-\tLight\tA\t\tno\tnein\n"
                     u"Koldivant\t-App-:-Root-\tMain\tB\t\tzwo\tzwei\n"
                     u"Koldivant\t-App-:-Root-\tDark\tA\t\tnacht\tNacht\n",
         4,
         {{u"-App-:Main:-Root-/A", u"help= [7]=eins [9]=uno"},
          {u"-App-:Main:panel/LABEL", u"help= [7]=Laut [9]=Vol"},
          {u"-App-:Main:-Root-/B", u"help= [7]=zwei [9]=zwo"},
          {u"-App-:Dark:-Root-/A", u"help= [7]=Nacht [9]=nacht"}}},
        {"a header of five cells names no locale: nothing is read",
         u"APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\nKoldivant\t-App-:-Root-\tMain\tA\t\n", 0, {}},
        {"only the byte-order mark", u"", 0, {}},
        {"rows that change nothing",
         kHeader97 +
             u"Koldivant\t-App-:-Root-\tMain\tA\t\tone\n"                 // a cell short
             u"Koldivant\t-App-:-Root-\tMain\tA\t\tone\tx\ty\n"           // a cell too many
             u"Other\t-App-:-Root-\tMain\tA\t\tuno\teins\n"               // another application
             u"koldivant\t-App-:-Root-\tMain\tA\t\tuno\teins\n"           // not the exact name
             u"Koldivant\t-App-:-Root-\tMain\tNEW\t\tneu\tneu\n"          // an unknown id: never added
             u"Koldivant\t-App-:-Root-\tLight\tA\t\tuno\teins\n"          // no such skin
             u"Koldivant\t-App-:\tMain\tA\t\tuno\teins\n"                 // no control name
             u"Koldivant\t-App-\tMain\tA\t\tuno\teins\n"                  // no colon
             u"Koldivant\t:-Root-\tMain\tA\t\tuno\teins\n"                // leading colons skipped: no colon
             u"Koldivant\t-App-:-Root-\t\tA\t\tuno\teins\n"               // no skin
             u"Koldivant\t-App-:-Root-\tMain\t\t\tuno\teins\n"            // the entry without an id
             u"Koldivant\t-App-:-Root-\tMain\tB\th\ttwo\tzwei\n",         // the same texts
         0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Applying a sheet changes the tables, so each case needs a new application.
        RCPtr<QS::LApplicationDescriptor> appRCPtr = ImportApp();
        // The expectation starts from the full dump and only the listed lines are overwritten. An
        // entry that was added, such as NEW, or changed without being listed therefore makes the
        // comparison fail.
        std::map<std::u16string, std::u16string> expected = Dump(*appRCPtr);
        for (const auto& [key, line] : c.changed)
            expected[key] = line;

        QS::LocalizationSheet sheet;
        WString reason;
        ASSERT_EQ(QS::ReadLocalizationSheet(Utf16File(c.file), sheet, reason), QS::QS_S_OK);
        // Starts at -1 so that the cases expecting 0 also prove that the count is written.
        int32_t replaced = -1;
        ASSERT_EQ(QS::ApplyLocalizationSheet(*appRCPtr, sheet, replaced, reason), QS::QS_S_OK);
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(Dump(*appRCPtr), expected);
    }
}

// One bad locale cell refuses the whole file, while a header without locale columns is accepted
// and yields an empty list. Repeated locales are kept, as in 9, 7, 9, because the list has to
// match the columns one to one; the choice of the first column is made later, per row.
TEST(LocalizationSpreadsheetImport, HeaderLocales)
{
    struct Case {
        std::u16string header;
        bool refused;
        std::vector<uint32_t> locales;
    };
    const std::u16string fixed = u"APP\tCONTROL\tSKIN\tSTRING_ID\tHINT";
    // The number must be plain decimal digits that fit 32 bits: 4294967295 is accepted and
    // 4294967296 is refused rather than wrapped to 0. Signs, a hex prefix, a trailing space,
    // lower-case "locale" and an empty cell are refused too.
    const std::vector<Case> cases = {
        {fixed + u"\tLOCALE 1031", false, {1031}},
        {fixed + u"\tLOCALE 0009\tLOCALE 0007\tLOCALE 0009", false, {9, 7, 9}},
        {fixed + u"\tLOCALE 9\tLOCALE 4294967295", false, {9, 4294967295u}},
        // No locale column: nothing to import, which is no error.
        {fixed, false, {}},
        {u"", false, {}},
        {fixed + u"\t", true, {}},
        {fixed + u"\tLOCALE ", true, {}},
        {fixed + u"\tLOCALE 0x09", true, {}},
        {fixed + u"\tLOCALE 0009 ", true, {}},
        {fixed + u"\tLOCALE -9", true, {}},
        {fixed + u"\tlocale 0009", true, {}},
        {fixed + u"\tLOCALE 4294967296", true, {}},
        {fixed + u"\tLOCALE 0009\tENGLISH", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header.begin(), c.header.end()));
        QS::LocalizationSheet sheet;
        WString reason;
        const QS::Result result = QS::ReadLocalizationSheet(Utf16File(c.header + u"\r\n"), sheet, reason);
        if (c.refused) {
            EXPECT_EQ(result, QS::QS_E_FAIL);
            EXPECT_FALSE(reason.IsEmpty());
            continue;
        }
        ASSERT_EQ(result, QS::QS_S_OK);
        std::vector<uint32_t> locales;
        for (uint32_t index = 0; index < sheet.GetLocales().GetCount(); ++index)
            locales.push_back(sheet.GetLocales()[index]);
        EXPECT_EQ(locales, c.locales);
    }
}

TEST(LocalizationSpreadsheetImport, MalformedFilesChangeNothing)
{
    // This row is valid and would change entry A, so a case that carries it can only be refused
    // for its encoding or its header.
    const std::u16string row = u"Koldivant\t-App-:-Root-\tMain\tA\t\tuno\teins\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The reader takes UTF-16LE with its byte-order mark and nothing else. The UTF-8 that the
    // export produces is refused as well, so an exported sheet has to be saved as Unicode text
    // before it can be imported. In the big-endian case only the mark differs; the units after it
    // are still little-endian.
    const std::vector<Case> cases = {
        {"no byte-order mark", Utf16File(kHeader97 + row, false)},
        {"a big-endian byte-order mark", std::string("\xFE\xFF") + Utf16File(kHeader97 + row, false)},
        {"UTF-8", "\xEF\xBB\xBF" "APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\tLOCALE 0007\n"},
        {"an odd byte count", Utf16File(kHeader97 + row) + "x"},
        {"a NUL in the middle", Utf16File(kHeader97 + std::u16string(1, u'\0') + row)},
        {"a header cell that is no locale", Utf16File(u"APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tDeutsch\n" + row)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::LocalizationSheet sheet;
        WString reason;
        EXPECT_EQ(QS::ReadLocalizationSheet(c.bytes, sheet, reason), QS::QS_E_FAIL);
        EXPECT_FALSE(reason.IsEmpty());
        // A refused file must not leave rows behind that a caller could go on to apply.
        EXPECT_EQ(sheet.GetRowCount(), 0u);
    }
}

// NULs at the end are dropped, in contrast to one in the middle, which refuses the file. The last
// row has no line end, so NULs that were kept would become part of "eins" and show in the dump.
TEST(LocalizationSpreadsheetImport, TrailingNulsEndTheText)
{
    RCPtr<QS::LApplicationDescriptor> appRCPtr = ImportApp();
    QS::LocalizationSheet sheet;
    WString reason;
    ASSERT_EQ(QS::ReadLocalizationSheet(
                  Utf16File(kHeader97 + u"Koldivant\t-App-:-Root-\tMain\tA\t\tuno\teins" + std::u16string(3, u'\0')),
                  sheet, reason),
              QS::QS_S_OK);
    int32_t replaced = 0;
    ASSERT_EQ(QS::ApplyLocalizationSheet(*appRCPtr, sheet, replaced, reason), QS::QS_S_OK);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(Dump(*appRCPtr)[u"-App-:Main:-Root-/A"], u"help= [7]=eins [9]=uno");
}

TEST(LocalizationSpreadsheetImport, ConflictingTablesAreRefused)
{
    // Two top-level controls of one name with two table objects: one identifier, two tables.
    RCPtr<QS::LControlDescriptor> firstRCPtr = TestSupport::ControlSpec(QSW("Test.Panel"), QSW("panel")).Build();
    RCPtr<QS::LControlDescriptor> secondRCPtr = TestSupport::ControlSpec(QSW("Test.Panel"), QSW("panel")).Build();
    firstRCPtr->SetStringTable(Table({{u"LABEL", u"", {{9, u"one"}}}}));
    secondRCPtr->SetStringTable(Table({{u"LABEL", u"", {{9, u"two"}}}}));
    RCPtr<QS::LApplicationDescriptor> appRCPtr = App(u"Koldivant", {Skin(u"Main", nullptr, {firstRCPtr, secondRCPtr})});
    const auto before = Dump(*appRCPtr);

    QS::LocalizationSheet sheet;
    WString reason;
    ASSERT_EQ(QS::ReadLocalizationSheet(Utf16File(kHeader97 + u"Koldivant\t-App-:panel\tMain\tLABEL\t\tx\ty\n"), sheet,
                                        reason),
              QS::QS_S_OK);
    // Starts at -1 so that the check for 0 below proves that the count is set on failure too.
    int32_t replaced = -1;
    EXPECT_EQ(QS::ApplyLocalizationSheet(*appRCPtr, sheet, replaced, reason), QS::QS_E_FAIL);
    EXPECT_FALSE(reason.IsEmpty());
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(Dump(*appRCPtr), before);
    // Both tables share one identifier, so the dump has a single line for LABEL and cannot show
    // both texts. The second table is therefore read directly.
    WString text;
    secondRCPtr->GetStringTable()->GetString(u"LABEL", text);
    EXPECT_EQ(Text(text), u"two");
}

TEST(LocalizationSpreadsheetImport, FileThatCannotBeReadIsReported)
{
    QS::LocalizationSheet sheet;
    WString reason;
    EXPECT_EQ(QS::ReadLocalizationSheetFile(WString(u"/nonexistent/sheet.txt"), sheet, reason), QS::QS_E_FAIL);
    EXPECT_FALSE(reason.IsEmpty());
}

// With three locale columns a row needs eight cells; a tab too many at either end counts as
// another cell and fails the row. Leading colons in the CONTROL cell are skipped, the rest is
// split at its first colon, and the skin goes in between: Test.Knob:knob:x with Main gives
// Test.Knob:Main:knob:x. Something must stand on both sides of that colon.
TEST(LocalizationSpreadsheetParseRow, CellsAndIdentifier)
{
    QS::Array<uint32_t> locales;
    locales.Add(9);
    locales.Add(7);
    locales.Add(9);
    struct Case {
        std::u16string line;
        QS::Result result;
        std::u16string identifier; // its text
        // The id is taken as it stands: a cell "ID" in quotes keeps them, unlike the help and text
        // cells.
        std::u16string stringId;
        std::u16string help;
        // Locale 9 occurs twice in the list, so "en" from its first column must win over "en2".
        // Empty cells still produce an entry with an empty text.
        std::map<uint32_t, std::u16string> texts;
    };
    const std::vector<Case> cases = {
        {u"App\t-App-:-Root-\tMain\tID\th\\n\ten\tde\ten2", QS::QS_S_OK, u"-App-:Main:-Root-", u"ID", u"h\n",
         {{9, u"en"}, {7, u"de"}}},
        {u"App\tTest.Knob:knob:x\tMain\tID\t\t\t\t", QS::QS_S_OK, u"Test.Knob:Main:knob:x", u"ID", u"",
         {{9, u""}, {7, u""}}},
        {u"App\t::Test.Knob:knob\tDark--Large\t\"ID\"\t\t\t\t", QS::QS_S_OK, u"Test.Knob:Dark--Large:knob",
         u"\"ID\"", u"", {{9, u""}, {7, u""}}},
        {u"\tApp\t-App-:-Root-\tMain\tID\t\ten\tde\ten2", QS::QS_E_FAIL, u"", u"", u"", {}},
        {u"App\t-App-:-Root-\tMain\tID\t\ten\tde", QS::QS_E_FAIL, u"", u"", u"", {}},
        {u"App\t-App-:-Root-\tMain\tID\t\ten\tde\ten2\t", QS::QS_E_FAIL, u"", u"", u"", {}},
        {u"App\t-App-\tMain\tID\t\ten\tde\ten2", QS::QS_E_FAIL, u"", u"", u"", {}},
        {u"App\t-App-:\tMain\tID\t\ten\tde\ten2", QS::QS_E_FAIL, u"", u"", u"", {}},
        {u"App\t:::\tMain\tID\t\ten\tde\ten2", QS::QS_E_FAIL, u"", u"", u"", {}},
        {u"App\t-App-:-Root-\t\tID\t\ten\tde\ten2", QS::QS_E_FAIL, u"", u"", u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        RCPtr<QS::LControlIdentifier> identifierRCPtr;
        QS::LocalizationEntry entry;
        ASSERT_EQ(QS::ParseLocalizationRow(Wide(c.line), locales, identifierRCPtr, entry), c.result);
        if (c.result != QS::QS_S_OK)
            continue;
        ASSERT_TRUE(identifierRCPtr);
        EXPECT_EQ(Text(identifierRCPtr->GetText()), c.identifier);
        EXPECT_EQ(Text(entry.stringId), c.stringId);
        EXPECT_EQ(Text(entry.entry.help), c.help);
        std::map<uint32_t, std::u16string> texts;
        for (const auto& [locale, text] : entry.entry.texts)
            texts[locale] = Text(text);
        EXPECT_EQ(texts, c.texts);
    }
}

// ---------------------------------------------------------------------------------------
// Round trip

// What a spreadsheet program makes of the export when it saves it as Unicode text: the
// quoting removed on load, cells that hold a quote or a CR quoted again on save, CRLF
// line ends, UTF-16LE after a byte-order mark.
std::string AsSavedBySpreadsheet(const std::string& exported)
{
    // An EXPECT because this function returns a value. The three bytes checked here are the UTF-8
    // byte-order mark, which the conversion below skips.
    EXPECT_EQ(exported.substr(0, 3), "\xEF\xBB\xBF");
    WString wide;
    wide.AssignUtf8(exported.c_str() + 3, static_cast<int32_t>(exported.size() - 3));
    const std::u16string text = Text(wide);
    std::u16string saved;
    size_t start = 0;
    while (start < text.size()) {
        // Cutting at raw newlines and tabs is enough, because the export writes those inside hints
        // and texts as \n and \t. It also ends each line with a newline, which this loop depends
        // on.
        const size_t end = text.find(u'\n', start);
        const std::u16string line = text.substr(start, end - start);
        start = end + 1;
        size_t cellStart = 0;
        // The loop ends only after the cell behind the last tab has been written, so an empty last
        // cell is kept and the row does not lose a column.
        for (bool first = true;; first = false) {
            const size_t tab = line.find(u'\t', cellStart);
            std::u16string cell = line.substr(cellStart, tab == std::u16string::npos ? std::u16string::npos : tab - cellStart);
            if (!cell.empty() && cell.front() == u'"') {
                std::u16string loaded;
                // Leaves out the outer quotes and steps over the second of each doubled pair:
                // "a""b" becomes a"b, and "" becomes an empty cell. Backslash escapes are left
                // alone, since they mean nothing to a spreadsheet program.
                for (size_t index = 1; index + 1 < cell.size(); ++index) {
                    loaded.push_back(cell[index]);
                    if (cell[index] == u'"')
                        ++index;
                }
                cell = loaded;
            }
            // Only cells with a quote or a CR get quotes again, so the reader meets quoted and
            // unquoted cells in the same file.
            if (cell.find_first_of(u"\"\r") != std::u16string::npos) {
                std::u16string quoted = u"\"";
                for (char16_t unit : cell) {
                    quoted.push_back(unit);
                    if (unit == u'"')
                        quoted.push_back(u'"');
                }
                cell = quoted + u"\"";
            }
            saved += (first ? u"" : u"\t") + cell;
            if (tab == std::u16string::npos)
                break;
            cellStart = tab + 1;
        }
        saved += u"\r\n";
    }
    return Utf16File(saved);
}

// Changes only the encoding: the quotes around the cells and the bare \n line ends stay as
// exported, so the reader must cope with that form too.
std::string AsUtf16Unchanged(const std::string& exported)
{
    WString wide;
    wide.AssignUtf8(exported.c_str() + 3, static_cast<int32_t>(exported.size() - 3));
    return Utf16File(Text(wide));
}

// Joins zero to seven pieces, so empty texts occur as well. Pieces that meet can look like an
// escape: a lone backslash followed by "n" must come back as those two characters and not as a
// newline. There is no unpaired surrogate among the pieces, since the export would replace it and
// the text could not come back unchanged.
std::u16string HostileText(std::mt19937& random)
{
    static const std::vector<std::u16string> pieces = {
        u"\\n", u"\\t", u"\\", u"\\\\", u"\"", u"\"\"", u"\r", u"\t", u"\n", u"\r\n", u"a", u"Z", u" ",
        u"\U0001F3B5", u"\u00E4", u"n", u"t", u"LOCALE 0009", u":", u"-App-"};
    std::u16string text;
    // The generator's raw output is used with a remainder because the standard fixes the sequence
    // of mt19937 but not the results of the distribution classes.
    const unsigned length = random() % 8;
    for (unsigned index = 0; index < length; ++index)
        text += pieces[random() % pieces.size()];
    return text;
}

TEST(LocalizationSpreadsheetRoundTrip, HostileTextsComeBackUnchanged)
{
    // A fixed seed makes a failing round repeatable. The generator lives outside the loop, so each
    // round goes on with new texts.
    std::mt19937 random(52);
    const std::vector<uint32_t> locales = {9, 7, 1031, 12};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto makeEntries = [&](int count) {
            std::vector<EntrySpec> entries;
            for (int index = 0; index < count; ++index) {
                const std::string id = "ID_" + std::to_string(index);
                EntrySpec entry{std::u16string(id.begin(), id.end()), HostileText(random), {}};
                // Each entry gets a text for each locale. A missing one would be exported as an
                // empty cell and come back as an empty text, and the dumps would then differ.
                for (uint32_t locale : locales)
                    entry.texts.emplace_back(locale, HostileText(random));
                entries.push_back(entry);
            }
            return entries;
        };
        RCPtr<QS::LControlDescriptor> panelRCPtr =
            TestSupport::ControlSpec(QSW("Test.Panel"), QSW("panel")).Build(QSW("Main"));
        panelRCPtr->SetStringTable(Table(makeEntries(3)));
        RCPtr<QS::LApplicationDescriptor> appRCPtr =
            App(u"Koldivant", {Skin(u"Main", Table(makeEntries(5)), {panelRCPtr}), Skin(u"Dark", Table(makeEntries(4)))});
        const auto original = Dump(*appRCPtr);
        const std::string exported = QS::BuildLocalizationSheet(*appRCPtr);

        // Every entry is changed first, so that the import has to bring each one back.
        QS::LocalizationTableList tables;
        QS::CollectLocalizationTables(*appRCPtr, tables);
        for (const auto& [identifier, tableRCPtr] : tables) {
            QS::Array<QS::LStringTable::IdAndText> ids;
            tableRCPtr->GetAllStrings(ids);
            for (uint32_t index = 0; index < ids.GetCount(); ++index)
                tableRCPtr->SetEntry(ids[index].first.GetString(), QS::LStringTable::Entry{WString(u"x"), {}});
        }
        // Both forms are applied in turn to the same application. The first has to restore the
        // entries from "x"; the second meets entries that are already restored and must leave them
        // exactly as they are.
        for (const std::string& file : {AsSavedBySpreadsheet(exported), AsUtf16Unchanged(exported)}) {
            QS::LocalizationSheet sheet;
            WString reason;
            ASSERT_EQ(QS::ReadLocalizationSheet(file, sheet, reason), QS::QS_S_OK);
            int32_t replaced = 0;
            ASSERT_EQ(QS::ApplyLocalizationSheet(*appRCPtr, sheet, replaced, reason), QS::QS_S_OK);
            EXPECT_EQ(Dump(*appRCPtr), original);
        }
    }
}

} // namespace LocalizationSpreadsheetTests
