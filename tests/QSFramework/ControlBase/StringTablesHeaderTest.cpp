// The string-id header: its exact text (banner, column width, LF endings), the
// identifiers and literals of ids that need care, the refusal of ids that would give one
// identifier, and the file: made with its folder, rewritten only when the text changed,
// replaced whole, and left alone when the generation fails.
#include "QSFramework/ControlBase/StringTablesHeader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"
#include "tests/QSFramework/ControlBase/SkinFolderTesting.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"
#include "tests/Support/ScopedSkinSourceFolder.h"

namespace QS {
namespace StringTablesHeaderTests {

using namespace SkinModelTesting;
using SkinFolderTesting::TempFolder;

// The fixed lines before the first id line, written out from the header's layout.
const std::string kOpening =
    "//////////////////////////////////////////////////////////////////////////////////////////\n"
    "// This file is created by Corvilex as part of the build of an QSFramework Application.\n"
    "// Don't modify this file. All modifications will be lost during the build process.\n"
    "//////////////////////////////////////////////////////////////////////////////////////////\n"
    "\n"
    "#ifndef APPLICATION_STRINGTABLES_H\n"
    "#define APPLICATION_STRINGTABLES_H\n"
    "\n"
    "using StringID = const _TCHAR * const;\n"
    "\n";
// Starts with a newline of its own, so a header without ids shows two blank lines in a row: the
// one that ends the opening and this one.
const std::string kClosing = "\n#endif //!APPLICATION_STRINGTABLES_H\n";

// The ids go into a set, so a repeated id counts once and the order in which a test lists them has
// no effect on the lines it expects.
StringIdSet Ids(std::initializer_list<const WChar*> ids)
{
    StringIdSet set;
    for (const WChar* id : ids)
        set.insert(WString(id));
    return set;
}

// The expectation on the result is not fatal, so after a refusal the caller still compares
// whatever text is there. The string is built from the reported length and not up to the first
// NUL, so a stray NUL in the output would show up as a difference.
std::string Format(const StringIdSet& ids)
{
    NString text;
    EXPECT_EQ(FormatStringTablesHeader(ids, text), QS_S_OK);
    return std::string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// Binary mode keeps the line endings as they are on disk, so a header written with CR LF would not
// match the LF text expected here. A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The generator needs only the ids, so every entry gets the same English placeholder text.
RCPtr<LStringTable> MakeTable(std::initializer_list<const WChar*> ids)
{
    LStringTable::EntryMap entries;
    for (const WChar* id : ids)
        entries[WString(id)].texts[LStringTable::kEnglishLocale] = QSW("text");
    return RCPtr<LStringTable>(new LStringTable(entries));
}

// An application whose skin table and one control's table hold the ids.
RCPtr<LApplicationDescriptor> MakeApplication(std::initializer_list<const WChar*> skinIds,
                                              std::initializer_list<const WChar*> controlIds = {})
{
    RCPtrArray<LControlDescriptor> topLevel;
    RCPtr<LControlDescriptor> windowRCPtr = MakeDescriptor(QSW("Framework.Window"), QSW("Main"), QSW(""), QSW("Main"));
    // Without control ids the window still gets a table, one with no entries.
    windowRCPtr->SetStringTable(MakeTable(controlIds));
    topLevel.Add(windowRCPtr);
    RCPtrArray<LAppSkin> skins;
    skins.Add(LAppSkin::Create(AppSkinName(QSW("Main")), nullptr, MakeTable(skinIds), topLevel));
    return LApplicationDescriptor::Create(QSW("Koldivant"), skins);
}

TEST(StringTablesHeaderText, TwoIdsLineUpOnTheLongest)
{
    // SID_ATTACHED_STATE_ATTACHED has 27 characters and SID_LABEL has 9, so the shorter one is
    // padded with 18 blanks before the blank that precedes the equals sign.
    const std::string expected = kOpening +
                                 "StringID SID_ATTACHED_STATE_ATTACHED = _T(\"ATTACHED_STATE_ATTACHED\");\n"
                                 "StringID SID_LABEL                   = _T(\"LABEL\");\n" +
                                 kClosing;
    EXPECT_EQ(Format(Ids({QSW("ATTACHED_STATE_ATTACHED"), QSW("LABEL")})), expected);
}

TEST(StringTablesHeaderText, IdentifiersAndLiterals)
{
    struct Case {
        const char* name;
        StringIdSet ids;
        std::string lines;
    };
    // Each replaced character gives its own underscore, so the blank and the quote in say "hi"
    // make two in a row. Control characters use three octal digits, the most such an escape can
    // take, so the letter after \011 cannot be read as part of it. In the surrogate pair case
    // SID_x_y has seven characters but the column is eight wide: the pair gives one underscore yet
    // counts as two units in the width.
    const Case cases[] = {
        {"no ids at all", {}, ""},
        {"dots and dashes become underscores, the literal keeps them",
         Ids({QSW("a.b-c")}),
         "StringID SID_a_b_c = _T(\"a.b-c\");\n"},
        {"a blank and a double quote", Ids({QSW("say \"hi\"")}),
         "StringID SID_say__hi_ = _T(\"say \\\"hi\\\"\");\n"},
        {"a backslash", Ids({QSW("C:\\x")}), "StringID SID_C__x = _T(\"C:\\\\x\");\n"},
        {"control characters as octal escapes", Ids({QSW("tab\there\n")}),
         "StringID SID_tab_here_ = _T(\"tab\\011here\\012\");\n"},
        {"a non-ASCII character is one underscore, its UTF-8 kept in the literal", Ids({u"caf\u00e9"}),
         "StringID SID_caf_ = _T(\"caf\xC3\xA9\");\n"},
        {"a surrogate pair is one character", Ids({u"x\U0001F3B5y"}),
         "StringID SID_x_y  = _T(\"x\xF0\x9F\x8E\xB5y\");\n"},
        {"ids differing in case: upper case first", Ids({QSW("label"), QSW("Label")}),
         "StringID SID_Label = _T(\"Label\");\n"
         "StringID SID_label = _T(\"label\");\n"},
        {"a leading digit is fine after the prefix", Ids({QSW("3D")}), "StringID SID_3D = _T(\"3D\");\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Format(c.ids), kOpening + c.lines + kClosing);
    }
}

TEST(StringTablesHeaderText, IdsGivingOneIdentifierAreRefused)
{
    // Ids clash once their replaced characters are underscores: a.b, a-b and a_b all give SID_a_b.
    // In the third set z is harmless, but the other two both give SID_x_y and the whole set is
    // refused. In the last, each accented letter becomes one underscore, which meets an id spelled
    // with real ones.
    const std::vector<StringIdSet> clashes = {
        Ids({QSW("a.b"), QSW("a_b")}),
        Ids({QSW("a.b"), QSW("a-b")}),
        Ids({QSW("x y"), QSW("x\"y"), QSW("z")}),
        Ids({u"\u00e9t\u00e9", QSW("_t_")}),
    };
    for (const StringIdSet& ids : clashes) {
        // A fresh marker for each set shows that a refusal leaves the caller's text alone instead
        // of clearing or half filling it.
        NString text("untouched");
        EXPECT_EQ(FormatStringTablesHeader(ids, text), QS_E_FAIL);
        EXPECT_STREQ(text.GetString(), "untouched");
    }
}

class StringTablesHeaderFile : public SkinModelTest {
protected:
    std::filesystem::path HeaderPath() const { return mRoot.Path() / "GeneratedCode" / "StringTables.h"; }

    // Must stay declared before mSource, whose initializer takes this folder's path. Members are
    // destroyed in reverse order, so the source folder setting ends before the folder object does.
    TempFolder mRoot;
    TestSupport::ScopedSkinSourceFolder mSource{mRoot.WPath()};
};

TEST_F(StringTablesHeaderFile, WritesOnceAndKeepsAnUnchangedHeader)
{
    // SHARED is in both the skin's table and the control's, yet gets a single line: the ids of all
    // tables are merged before formatting.
    RCPtr<LApplicationDescriptor> appRCPtr = MakeApplication({QSW("LABEL"), QSW("SHARED")}, {QSW("SHARED")});
    const std::string expected = kOpening +
                                 "StringID SID_LABEL  = _T(\"LABEL\");\n"
                                 "StringID SID_SHARED = _T(\"SHARED\");\n" +
                                 kClosing;

    // The generated-code folder does not exist yet: it is made.
    EXPECT_EQ(JsonSkinStorageBackend::GenerateStringTablesHeader(appRCPtr), QS_S_OK);
    EXPECT_EQ(ReadAll(HeaderPath()), expected);

    // A second save with the same tables writes nothing, so the time stamp stays.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    // Set back a whole day, so that a rewrite would show even where the file system keeps coarse
    // time stamps.
    std::filesystem::last_write_time(HeaderPath(), old);
    EXPECT_EQ(JsonSkinStorageBackend::GenerateStringTablesHeader(appRCPtr), QS_S_FALSE);
    EXPECT_EQ(std::filesystem::last_write_time(HeaderPath()), old);
    EXPECT_EQ(ReadAll(HeaderPath()), expected);
}

TEST_F(StringTablesHeaderFile, RewritesAHeaderThatDiffersCompletely)
{
    RCPtr<LApplicationDescriptor> appRCPtr = MakeApplication({QSW("LABEL")});
    const std::string expected = kOpening + "StringID SID_LABEL = _T(\"LABEL\");\n" + kClosing;
    // Each content catches a different shortcut: a longer file would keep its tail if it were not
    // truncated, one missing only the last newline would pass a prefix comparison, and the bytes
    // after a NUL would go unseen by a comparison that stops there.
    const std::vector<std::pair<const char*, std::string>> before = {
        {"edited by hand, longer than the new text", expected + std::string(4000, 'x')},
        {"the new text cut short", expected.substr(0, expected.size() - 1)},
        {"the new text and bytes after a NUL", expected + std::string(1, '\0') + "tail"},
        {"empty", ""},
    };
    for (const auto& [name, content] : before) {
        SCOPED_TRACE(name);
        mRoot.Write("GeneratedCode/StringTables.h", content);
        EXPECT_EQ(JsonSkinStorageBackend::GenerateStringTablesHeader(appRCPtr), QS_S_OK);
        EXPECT_EQ(ReadAll(HeaderPath()), expected);
    }
}

TEST_F(StringTablesHeaderFile, FailuresLeaveTheHeaderAsItWas)
{
    const std::string old = "// the header of the last good save\n";
    mRoot.Write("GeneratedCode/StringTables.h", old);
    const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(HeaderPath(), stamp);

    // The ids clash, so this call fails while formatting; the null application in the next one is
    // refused with a code of its own.
    EXPECT_EQ(JsonSkinStorageBackend::GenerateStringTablesHeader(MakeApplication({QSW("a.b"), QSW("a_b")})),
              QS_E_FAIL);
    EXPECT_EQ(JsonSkinStorageBackend::GenerateStringTablesHeader(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(ReadAll(HeaderPath()), old);
    EXPECT_EQ(std::filesystem::last_write_time(HeaderPath()), stamp);
    // Nothing but the header in the folder: no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(HeaderPath().parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(StringTablesHeaderFile, AHeaderThatCannotBeOpenedGivesANegativeResult)
{
    // A folder where the header belongs cannot be opened as a file.
    std::filesystem::create_directories(HeaderPath());
    // Only the sign is checked, which also rules out QS_S_OK and the QS_S_FALSE of an unchanged
    // header.
    EXPECT_LT(JsonSkinStorageBackend::GenerateStringTablesHeader(MakeApplication({QSW("LABEL")})), 0);
    EXPECT_TRUE(std::filesystem::is_directory(HeaderPath()));
}

TEST_F(StringTablesHeaderFile, AFileWhereTheFolderBelongsFails)
{
    mRoot.Write("GeneratedCode", "not a folder");
    EXPECT_LT(JsonSkinStorageBackend::GenerateStringTablesHeader(MakeApplication({QSW("LABEL")})), 0);
    EXPECT_EQ(ReadAll(mRoot.Path() / "GeneratedCode"), "not a folder");
}

TEST_F(StringTablesHeaderFile, TheFolderIsMadeWithEveryMissingParent)
{
    // Takes the place of the fixture's source folder until the test ends. Neither a nor b exists
    // yet.
    TestSupport::ScopedSkinSourceFolder deeper(SkinFolderTesting::W((mRoot.Path() / "a" / "b").string()));
    // An application without ids still gets a header, made of the opening and closing alone.
    EXPECT_EQ(JsonSkinStorageBackend::GenerateStringTablesHeader(MakeApplication({})), QS_S_OK);
    EXPECT_EQ(ReadAll(mRoot.Path() / "a" / "b" / "GeneratedCode" / "StringTables.h"), kOpening + kClosing);
}

TEST(StringTablesHeaderNoSource, WritesNothingWithoutASkinSourceFolder)
{
    // A plain TEST, because the fixture would already have set a source folder.
    TestSupport::ScopedSkinSourceFolder none(WString(QSW("")));
    RCPtrArray<LAppSkin> skins;
    // With no skins there are no ids that could clash, so the failure has to come from the source
    // folder.
    RCPtr<LApplicationDescriptor> appRCPtr = LApplicationDescriptor::Create(QSW("Koldivant"), skins);
    EXPECT_EQ(JsonSkinStorageBackend::GenerateStringTablesHeader(appRCPtr), QS_E_FAIL);
}

} // namespace StringTablesHeaderTests
} // namespace QS
