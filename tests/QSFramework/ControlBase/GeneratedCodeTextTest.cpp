// Texts written into generated code: literal bodies escaped so no byte can end the
// literal or form a trigraph, the names that may stand as code, and the atomic write
// that leaves an equal file alone.
#include "QSFramework/ControlBase/GeneratedCodeText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "tests/QSFramework/ControlBase/SkinFolderTesting.h"

namespace QS {
namespace GeneratedCodeTextTests {

using SkinFolderTesting::TempFolder;

TEST(GeneratedCodeText, LiteralBodies)
{
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::string_view literal;
    };
    // Control bytes become octal escapes of three digits. An octal escape ends after three, so the
    // tab in "x\t12" becomes \011 and the 1 and 2 stay text; a hex escape would swallow them. The
    // NUL row passes its length, since a view made from a plain literal ends at the first NUL. A
    // question mark is escaped when another precedes it. Split literals keep this source free of
    // trigraphs and of an escape that runs on into the 7.
    const Case cases[] = {
        {"plain", "ControlPanel.Main", "ControlPanel.Main"},
        {"empty", "", ""},
        {"quotation mark and backslash", "a\"b\\c", "a\\\"b\\\\c"},
        {"tab then digits stays three octal digits", "x\t12", "x\\01112"},
        {"line end and carriage return", "\r\n", "\\015\\012"},
        {"NUL in the middle", std::string_view("a\0" "7", 3), "a\\0007"},
        {"DEL", "\x7f", "\\177"},
        {"UTF-8 bytes kept", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"one question mark", "a?b", "a?b"},
        {"trigraph", "?" "?=", "?\\?="},
        {"three question marks", "?" "?" "?", "?\\?\\?"},
        {"question marks apart", "?a?", "?a?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CppStringLiteralBody(c.bytes), c.literal);
    }
}

TEST(GeneratedCodeText, NamesThatMayStandAsCode)
{
    struct Case {
        std::string_view text;
        bool identifier;
        bool typeName;
        bool generatedClass;
    };
    // The columns narrow from type name to identifier to generated class: a row that is true for a
    // narrower kind is true for the wider ones. Blanks are accepted inside a template argument
    // list but not around or within a name. Rows such as "LFoo>); int x = (1" must fail because
    // the text is put into code as it stands and would end the expression around it.
    const Case cases[] = {
        {"LButton", true, true, true},
        {"_x9", true, true, false},
        {"L", true, true, false},
        {"Foo", true, true, false},
        {"9lives", false, false, false},
        {"", false, false, false},
        {"L\xC3\xA9", false, false, false},
        {"QS::LThing", false, true, false},
        {"::LThing", false, true, false},
        {"LList<int>", false, true, false},
        {"QS::LList<int, 3>", false, true, false},
        {"LMap<LKey<int>, QS::LValue<LList<2>>>", false, true, false},
        {"LList< int >", false, true, false},
        {"LList<>", false, true, false},
        {"LList<int>::Item", false, true, false},
        {"LFoo>); int x = (1", false, false, false},
        {"LFoo<int", false, false, false},
        {"LFoo<int>>", false, false, false},
        {"LFoo<,>", false, false, false},
        {"LFoo<int,>", false, false, false},
        {"A:::B", false, false, false},
        {"A::", false, false, false},
        {"L Foo", false, false, false},
        {" LFoo", false, false, false},
        {"LFoo ", false, false, false},
        {"LFoo<\"x\">", false, false, false},
        {"LFoo<1.5>", false, false, false},
        {"L..\\x", false, false, false},
        {"L../x", false, false, false},
        {"LFoo;", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsCppIdentifier(c.text), c.identifier);
        EXPECT_EQ(IsCppTypeName(c.text), c.typeName);
        EXPECT_EQ(IsGeneratedClassName(c.text), c.generatedClass);
    }
}

TEST(GeneratedCodeText, DeepTemplateNestingIsRefusedNotOverflowed)
{
    // The brackets balance, so apart from its depth the name is well formed and only a limit on
    // nesting can refuse it. A parser that calls itself for each level would otherwise use up the
    // stack. The short name below shows that ordinary nesting is still accepted.
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "A<";
    nested += "int";
    nested += std::string(100000, '>');
    EXPECT_FALSE(IsCppTypeName(nested));
    EXPECT_TRUE(IsCppTypeName("A<A<A<int>>>"));
}

// Reads in binary so that line ends are compared as they are on disk. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the direct entries of the folder, which reveals a temporary file left behind by a write.
size_t EntriesIn(const std::filesystem::path& folder)
{
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

TEST(GeneratedFileWrite, LeavesAnEqualFileAloneAndReplacesOthers)
{
    TempFolder root;
    const std::filesystem::path path = root.Path() / "Out.h";
    const WString wide = SkinFolderTesting::W(path.string());
    WString reason;

    EXPECT_EQ(WriteGeneratedFile(wide, "one\n", true, reason), QS_S_OK);
    EXPECT_EQ(ReadAll(path), "one\n");

    // A day in the past, so a rewrite is visible even where file times are coarse. Without it, a
    // file written twice in quick succession could keep the same time.
    const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(path, stamp);
    // QS_S_FALSE is a success that wrote nothing; the unchanged time in the next check confirms
    // it.
    EXPECT_EQ(WriteGeneratedFile(wide, "one\n", true, reason), QS_S_FALSE);
    EXPECT_EQ(std::filesystem::last_write_time(path), stamp);

    // The whole file is compared: a longer file that starts with the text is not equal.
    root.Write("Out.h", "one\nand more");
    EXPECT_EQ(WriteGeneratedFile(wide, "one\n", true, reason), QS_S_OK);
    EXPECT_EQ(ReadAll(path), "one\n");

    // Without leave-when-equal the file is written again.
    std::filesystem::last_write_time(path, stamp);
    EXPECT_EQ(WriteGeneratedFile(wide, "one\n", false, reason), QS_S_OK);
    EXPECT_NE(std::filesystem::last_write_time(path), stamp);
    EXPECT_TRUE(reason.IsEmpty());
    // After all these writes the folder holds just Out.h, so no temporary file has stayed.
    EXPECT_EQ(EntriesIn(root.Path()), 1u);
}

TEST(GeneratedFileWrite, AFailureKeepsWhatWasThereAndSaysWhy)
{
    TempFolder root;
    // A folder where the file belongs cannot be replaced; nor can a file below a file.
    std::filesystem::create_directories(root.Path() / "Out.h");
    root.Write("plain", "kept");
    // The first path fails because a folder has the target's name, the second because its parent
    // is a plain file, so nothing can be created there.
    for (const std::filesystem::path& path : {root.Path() / "Out.h", root.Path() / "plain" / "Out.h"}) {
        SCOPED_TRACE(path.string());
        WString reason;
        EXPECT_EQ(WriteGeneratedFile(SkinFolderTesting::W(path.string()), "text", true, reason), QS_E_FAIL);
        // The reason has to name the path, so that a caller writing many files can tell which one
        // failed.
        EXPECT_NE(SkinFolderTesting::U(reason).find(path.string()), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_directory(root.Path() / "Out.h"));
    EXPECT_EQ(ReadAll(root.Path() / "plain"), "kept");
    // Both originals and nothing else: a failed write has to remove its temporary file as well.
    EXPECT_EQ(EntriesIn(root.Path()), 2u);
}

} // namespace GeneratedCodeTextTests
} // namespace QS
