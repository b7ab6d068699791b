// Property-list documents: what the reader makes of documents, the writer's exact
// text, key paths with and without creation, and files that read back byte for byte
// and are never left half-written.
#include "QSFramework/Settings/PropertyListDocument.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/Platform/TempRoots.h"
#include "tests/QSFramework/Settings/SettingsFiles.h"
#include "tests/Support/CommaDecimalLocale.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/SmallDisk.h"

namespace QS {
namespace PropertyListDocumentTests {

using namespace SettingsTesting;

// Parses quietly: refusals write a line to the standard error stream.
std::unique_ptr<XNode> Parse(std::string_view text, XNode* errorNode = nullptr)
{
    // The stream is captured around the parser call and its text thrown away; a test that checks
    // the report calls ParseText itself. The answer is null for a refused document.
    testing::internal::CaptureStderr();
    std::unique_ptr<XNode> root = XNode::ParseText(text, "doc.plist", errorNode);
    testing::internal::GetCapturedStderr();
    return root;
}

// Writes a tree to memory and expects success, so a test about a refused write has to call Write
// itself.
std::string Written(const XNode& root, uint16_t options)
{
    XNode::OutputString output;
    EXPECT_EQ(root.Write(output, options), 0);
    return output.text;
}

std::string Plist(std::string_view body)
{
    // The header constant already opens the plist element, so just the body and the closing tag
    // are added.
    return std::string(kHeader) + std::string(body) + "</plist>\n";
}

// What one key path of a parsed document holds, as text: "int 5", "string x" ...
std::string Describe(XNode* node)
{
    // Find answers null for a path that leads nowhere, so its result can be passed in unchecked.
    if (node == nullptr)
        return "missing";
    // Dictionaries report their children and arrays their positions, so an array of three with
    // gaps is still "array 3". Reals are printed with six decimals, as to_string does.
    switch (node->GetKind()) {
    case XNode::kNone: return "none";
    case XNode::kString: return "string " + node->GetText();
    case XNode::kBoolean: return node->GetBoolean() ? "bool 1" : "bool 0";
    case XNode::kInteger: return "int " + std::to_string(node->GetInteger());
    case XNode::kReal: return "real " + std::to_string(node->GetReal());
    case XNode::kDictionary: return "dict " + std::to_string(node->CountChildren(true));
    case XNode::kArray: return "array " + std::to_string(node->GetItemCount());
    case XNode::kData: return "data " + node->GetText();
    }
    return "?";
}

// Each row parses a small document, looks up one path and compares its description. Reading must
// also leave the tree unmarked, or every loaded file would count as changed.
TEST(PropertyListReader, ReadsDocuments)
{
    struct Case {
        const char* name;
        std::string document;
        const char* path;
        std::string expected;
    };
    // Integers follow the C prefixes: 0x10 is 16 and 010 is 8. The reference &#50; is the digit 2,
    // so 1&#50;3 has to be joined to 123 before it is converted; taking the pieces one by one
    // would lose digits. Keys are joined in the same way. The path a works without naming plist or
    // the outer dict.
    const Case kCases[] = {
        {"hexadecimal integer", "<dict><key>a</key><integer>0x10</integer></dict>", "a", "int 16"},
        {"octal integer", "<dict><key>a</key><integer>010</integer></dict>", "a", "int 8"},
        {"integer with spaces and a line break", "<dict><key>a</key><integer> -5\n</integer></dict>", "a", "int -5"},
        {"integer beyond 32 bits saturates", "<dict><key>a</key><integer>99999999999</integer></dict>", "a",
         "int 2147483647"},
        {"integer split by a reference is read whole", "<dict><key>a</key><integer>1&#50;3</integer></dict>", "a",
         "int 123"},
        {"key split by a reference is read whole", "<dict><key>a&amp;b</key><true/></dict>", "a&b", "bool 1"},
        {"real", "<dict><key>a</key><real>2.7</real></dict>", "a", "real 2.700000"},
        {"false", "<dict><key>a</key><false/></dict>", "a", "bool 0"},
        {"string keeps line breaks and tabs", "<dict><key>a</key><string>x\n\ty</string></dict>", "a",
         "string x\n\ty"},
        {"data is taken unchanged", "<dict><key>a</key><data> QUJD </data></dict>", "a", "data  QUJD "},
        {"element names in any case", "<DICT><KEY>a</KEY><Integer>3</Integer></DICT>", "a", "int 3"},
        {"plist and root dictionary are one node", Plist("<dict><key>a</key><string>s</string></dict>\n"), "a",
         "string s"},
        {"empty root dictionary", Plist("<dict/>\n"), "", "dict 0"},
        {"array items by index", "<dict><key>l</key><array><integer>1</integer><string>two</string></array></dict>",
         "l[1]", "string two"},
        {"text between elements is ignored", "<dict>\n junk <key>a</key> more <integer>4</integer>\n</dict>", "a",
         "int 4"},
        {"a key without value has no kind", "<dict><key>a</key></dict>", "a", "none"},
        {"values after the first top-level one are dropped",
         "<plist><dict><key>a</key><integer>1</integer></dict><dict><key>b</key><integer>2</integer></dict></plist>",
         "b", "missing"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<XNode> root = Parse(c.document);
        ASSERT_NE(root, nullptr);
        // Options 0 look without creating, so a missing key is reported and the tree stays as
        // parsed.
        EXPECT_EQ(Describe(root->Find(c.path, 0)), c.expected);
        EXPECT_FALSE(root->IsDirty());
    }
}

TEST(PropertyListReader, RefusesMalformedDocuments)
{
    // Nodes lie at most kMaxDepth - 1 levels deep: the innermost array here is one
    // level too deep.
    std::string deep;
    // The loops run from 0 to kMaxDepth inclusive, which makes kMaxDepth + 1 arrays. The outermost
    // is at level 0, so the innermost is at level kMaxDepth.
    for (int i = 0; i <= XNode::kMaxDepth; ++i)
        deep += "<array>";
    for (int i = 0; i <= XNode::kMaxDepth; ++i)
        deep += "</array>";
    struct Case {
        const char* name;
        std::string document;
        std::string report; // the standard-error line
    };
    const Case kCases[] = {
        {"ends inside an element", "<dict>\n<key>a</key>\n<integer>1", "doc.plist:3: no element found\n"},
        {"mismatched tag", "<dict></array>", "doc.plist:1: mismatched tag\n"},
        {"empty text", "", "doc.plist:1: no element found\n"},
        {"not XML", "settings=1", "doc.plist:1: not well-formed (invalid token)\n"},
        {"more containers nested than the reader keeps", deep, "doc.plist:1: containers nested too deeply\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Captured here rather than through Parse, because the whole text is compared: one line
        // and nothing more.
        testing::internal::CaptureStderr();
        EXPECT_EQ(XNode::ParseText(c.document, "doc.plist", nullptr), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
    }

    // The error node gets the message and line; without a file name the report says so.
    XNode errorNode;
    // With a null file name, "XML Load Error" takes its place in the report. The node starts
    // without a kind and becomes a string that holds the message and the line in a different
    // wording.
    testing::internal::CaptureStderr();
    EXPECT_EQ(XNode::ParseText("<dict>\n<key>", nullptr, &errorNode), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "XML Load Error:2: no element found\n");
    EXPECT_EQ(errorNode.GetKind(), XNode::kString);
    EXPECT_EQ(errorNode.GetText(), "XML Load Error \"no element found\" line 2");

    // One level less reads, and writes out to a document that reads back.
    std::unique_ptr<XNode> deepest = Parse(deep.substr(7, deep.size() - 15));
    ASSERT_NE(deepest, nullptr);
    EXPECT_NE(Parse(Plist(Written(*deepest, 0))), nullptr);
}

// Each row is parsed and written back, and the text must match to the last tab and line break,
// since saved files are compared byte for byte elsewhere.
TEST(PropertyListWriter, WritesTheFormat)
{
    struct Case {
        const char* name;
        std::string document; // parsed first, then written without the header
        uint16_t options;
        std::string expected;
    };
    // A carriage return must be written as &#13;, because an XML reader turns a bare one into a
    // line feed. Attributes are read in any letter case and written in lower case, visible first.
    // With six decimals -1e-7 keeps its sign and loses its digits. A dictionary whose children all
    // lack a kind is written as an empty one.
    const Case kCases[] = {
        {"empty dictionary", "<dict/>", 0, "<dict/>\n"},
        {"markup characters in keys and strings", "<dict><key>&lt;&amp;&gt;</key><string>&quot;&apos;</string></dict>",
         0, "<dict>\n\t<key>&lt;&amp;&gt;</key><string>&quot;&apos;</string>\n</dict>\n"},
        {"data is escaped so that it reads back", "<dict><key>d</key><data>a&lt;b</data></dict>", 0,
         "<dict>\n\t<key>d</key><data>a&lt;b</data>\n</dict>\n"},
        {"a carriage return stays one", "<dict><key>s</key><string>a&#13;b</string></dict>", 0,
         "<dict>\n\t<key>s</key><string>a&#13;b</string>\n</dict>\n"},
        {"booleans carry their attributes", "<array><true visible=\"true\"/><false locked=\"TRUE\"/></array>", 0,
         "<array>\n\t<true visible=\"true\"/>\n\t<false locked=\"true\"/>\n</array>\n"},
        {"visible before locked", "<array><integer locked=\"true\" visible=\"true\">1</integer></array>", 0,
         "<array>\n\t<integer visible=\"true\" locked=\"true\">1</integer>\n</array>\n"},
        {"real with six decimals", "<array><real>2.5</real><real>-1e-7</real></array>", 0,
         "<array>\n\t<real>2.500000</real>\n\t<real>-0.000000</real>\n</array>\n"},
        {"array items are written without keys", "<array><key>k</key><string>v</string></array>", 0,
         "<array>\n\t<string>v</string>\n</array>\n"},
        {"nested containers indent one tab per level",
         "<dict><key>a</key><array><dict><key>b</key><integer>1</integer></dict></array></dict>", 0,
         "<dict>\n\t<key>a</key><array>\n\t\t<dict>\n\t\t\t<key>b</key><integer>1</integer>\n\t\t</dict>\n\t</array>\n</dict>\n"},
        {"a node without kind writes nothing", "<dict><key>a</key><key>b</key></dict>", 0, "<dict/>\n"},
        {"a root key is written without the header", "<plist><key>r</key><integer>1</integer></plist>", 0,
         "<key>r</key><integer>1</integer>\n"},
        {"diagnostics show nothing for a clean tree", "<dict><key>a</key><integer>1</integer></dict>",
         XNode::kWriteDiagnostics, "<dict>\n\t<key>a</key><integer>1</integer>\n</dict>\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<XNode> root = Parse(c.document);
        ASSERT_NE(root, nullptr);
        // The options differ by row: the diagnostics row shows that a freshly parsed tree gets no
        // dirty attribute.
        EXPECT_EQ(Written(*root, c.options), c.expected);
    }
}

// Builds one tree with lasting and volatile nodes and writes it twice, without and with the
// options that show them.
TEST(PropertyListWriter, VolatileNodesAndDiagnostics)
{
    std::unique_ptr<XNode> root = Parse("<dict/>");
    ASSERT_NE(root, nullptr);
    // Find with creation answers the new node, which gets its kind and value from SetInteger.
    root->Find("kept", XNode::kFindCreate)->SetInteger(1);
    // Creation as volatile marks the last named component and every array filler.
    root->Find("list[0]", XNode::kFindCreateVolatile);
    root->Find("hidden", XNode::kFindCreateVolatile)->SetInteger(2);
    // In list[0] the last component is the item, so the item is volatile while the array itself is
    // not.
    EXPECT_TRUE(root->Find("list[0]", 0)->IsVolatile());
    EXPECT_TRUE(root->Find("hidden", 0)->IsVolatile());

    // Without kWriteVolatile both volatile nodes are left out. The list stays as an empty array,
    // because it is an ordinary node whose one item is skipped.
    EXPECT_EQ(Written(*root, 0), "<dict>\n\t<key>kept</key><integer>1</integer>\n\t<key>list</key><array/>\n</dict>\n");
    // The change to kept marks that node and the root as dirty. Creating the volatile nodes and
    // setting hidden adds no dirty mark to them or to the list.
    EXPECT_EQ(Written(*root, XNode::kWriteVolatile | XNode::kWriteDiagnostics),
              "<dict dirty=\"true\">\n"
              "\t<key>kept</key><integer dirty=\"true\">1</integer>\n"
              "\t<key>list</key><array>\n"
              "\t\t<dict volatile=\"true\"/>\n"
              "\t</array>\n"
              "\t<key>hidden</key><integer volatile=\"true\">2</integer>\n"
              "</dict>\n");
    // Clearing the mark on the root clears it on the nodes below as well, as the child shows.
    root->MarkDirty(false);
    EXPECT_FALSE(root->Find("kept", 0)->IsDirty());
}

// All steps share one tree, and later expectations count what earlier ones have created.
TEST(PropertyListDocument, FindsAndCreatesKeyPaths)
{
    std::unique_ptr<XNode> root = Parse("<dict/>");
    ASSERT_NE(root, nullptr);

    // One call makes the dictionary a, the array b and three items, and answers the item at index
    // 2. The items before it are fillers, so that index 2 exists.
    XNode* third = root->Find("a.b[2]", XNode::kFindCreate);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Describe(root->Find("a", 0)), "dict 1");
    EXPECT_EQ(Describe(root->Find("a.b", 0)), "array 3");
    EXPECT_EQ(root->Find("a.b[2]", 0), third);
    EXPECT_EQ(Describe(third), "dict 0");
    EXPECT_TRUE(root->IsDirty());

    struct Case {
        const char* name;
        const char* path;
        uint32_t options;
        std::string expected;
    };
    // The rows run in order. Creating a.b[1].x gives that item its first child, which is why the
    // next row but one finds "dict 1" at b[1]. The new x has no kind, unlike a new array item,
    // which is a dictionary.
    const Case kCases[] = {
        {"capitals find the lower-case key", "A.B[0]", 0, "dict 0"},
        {"missing without creation", "a.c", 0, "missing"},
        {"missing index without creation", "a.b[7]", 0, "missing"},
        {"index then key", "a.b[1].x", XNode::kFindCreate, "none"},
        {"empty components are skipped", "..a..b[1]", 0, "dict 1"},
        {"empty path is the node itself", "", 0, "dict 1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(root->Find(c.path, c.options)), c.expected);
    }

    // Creation through a string makes it a dictionary; its text is gone.
    root->Find("s", XNode::kFindCreate)->SetString("text");
    // The node s was a string until now; a string cannot hold children, so its kind has to change
    // to make room for inner.
    XNode* inner = root->Find("s.inner", XNode::kFindCreate);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Describe(root->Find("s", 0)), "dict 1");

    // Removal answers none and takes the node out of its container.
    EXPECT_EQ(root->Find("s.inner", XNode::kFindRemove), nullptr);
    EXPECT_EQ(Describe(root->Find("s", 0)), "dict 0");

    // Nothing is created deeper than the writer can write, nor an absurd index.
    std::string path = "k";
    for (int i = 1; i < XNode::kMaxDepth - 1; ++i)
        path += ".k";
    XNode* deepest = root->Find(path, XNode::kFindCreate);
    ASSERT_NE(deepest, nullptr);
    // As an array it could take an index, so the [0] tried below is refused for its depth and not
    // for the node's kind.
    deepest->SetKind(XNode::kArray);
    EXPECT_EQ(root->Find(path + ".k", XNode::kFindCreate), nullptr);
    EXPECT_EQ(root->Find(path + "[0]", XNode::kFindCreate), nullptr);
    // The index fits into 32 unsigned bits, so it is refused for its size and not because the
    // number could not be read.
    EXPECT_EQ(root->Find("big[4000000000]", XNode::kFindCreate), nullptr);
    // The refused calls have left nothing behind that the writer or the reader cannot handle.
    EXPECT_NE(Parse(Plist(Written(*root, 0))), nullptr);

    // A tree built deeper by hand is refused by the writer rather than written unreadable.
    XNode::CreateChild(*deepest, XNode::kInteger);
    XNode::OutputString output;
    EXPECT_EQ(root->Write(output, 0), EOVERFLOW);
}

// Worked through for "ab": a is 97 and gives 98, then b is 98 and adds 99 x 98 = 9702, in total
// 9800. For the byte C3, setting the bit 0x20 gives E3, which is -29 as a signed byte, so the hash
// is -28; with unsigned bytes it would be 228.
TEST(PropertyListDocument, KeyHashIgnoresLetterCase)
{
    struct Case {
        std::string_view key;
        int32_t hash;
    };
    // (d0 + 1), then + (d_i + 1) * (d_i-1 + 1), with d = byte (signed) | 0x20.
    const Case kCases[] = {
        {"", 0},
        {"a", 98},
        {"A", 98},
        {"ab", 98 + 99 * 98},
        {"\xC3", -28},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(XNode::HashKey(c.key), c.hash);
    }
}

// Follows a few nodes through an array and watches who holds them: a child has one reference, the
// container's, and loses it when it is taken out.
TEST(PropertyListDocument, ContainersHoldAndReleaseChildren)
{
    XNode array(nullptr, XNode::kArray);
    XNode* item = XNode::CreateChild(array, XNode::kString);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetRefCount(), 1);
    EXPECT_EQ(XNode::CreateChild(*item, XNode::kString), nullptr) << "a string holds no children";
    // An item that is no container refuses a child, and a container refuses itself, which would
    // make a cycle.
    EXPECT_FALSE(item->AddChild(&array));
    EXPECT_FALSE(array.AddChild(&array)) << "a container inside itself";

    // Positions: growing leaves empty ones, which the writer passes over.
    EXPECT_TRUE(array.SetItemCount(3));
    // The array now has three positions and one child; GetItemCount counts the first and
    // CountChildren the second.
    EXPECT_EQ(array.GetItemCount(), 3u);
    EXPECT_EQ(array.CountChildren(true), 1u);
    auto lastOwner = std::make_unique<XNode>(nullptr, XNode::kInteger);
    XNode* last = lastOwner.get();
    // On success the array takes over the reference that release gives up. The plain pointer last
    // stays usable for as long as the array holds the node.
    ASSERT_TRUE(array.SetItem(2, lastOwner.release()));
    last->SetInteger(7);
    // Putting the same node into its own place must neither release it nor count it twice, hence
    // the count of 1 afterwards.
    EXPECT_TRUE(array.SetItem(2, last)) << "the node already there stays";
    EXPECT_EQ(last->GetRefCount(), 1);
    // Growing to fit this index would need UINT32_MAX + 1 positions, which wraps round to 0 in 32
    // bits.
    EXPECT_FALSE(array.SetItem(UINT32_MAX, last));
    // The first line is the item at 0 and the second the one at 2; the empty position 1 leaves no
    // trace.
    EXPECT_EQ(Written(array, 0), "<array>\n\t<string></string>\n\t<integer>7</integer>\n</array>\n");
    // Cutting the array gives up its reference to the integer, so last must not be used after this
    // line. The same holds for item after its removal below.
    EXPECT_TRUE(array.SetItemCount(1));
    EXPECT_EQ(array.GetItem(1), nullptr);
    EXPECT_TRUE(array.RemoveChild(item));
    EXPECT_EQ(array.CountChildren(true), 0u);
    // The limit applies to the number of new positions and is exceeded here by one.
    EXPECT_FALSE(array.SetItemCount(XNode::kMaxNewItems + 1));
}

// Lists a folder as a set of bare names, so two listings compare equal whatever order the system
// returns them in.
std::set<std::filesystem::path> Entries(const std::filesystem::path& folder)
{
    std::set<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

// Gives each test below its own folder, so their files cannot meet.
class PropertyListFiles : public testing::Test {
protected:
    TestSupport::TempRoots mRoots;
    std::filesystem::path Path(const char* name) const { return mRoots.Folder() / name; }
};

// Checks that loading and saving lose nothing: whatever the line ends read, the output has the
// bytes of the golden file.
TEST_F(PropertyListFiles, ReadThenWriteGivesTheSameBytes)
{
    // The golden files end their lines in CR LF, as every save writes them; the same
    // documents with LF line ends read to the same trees.
    for (const char* name : {"AllKinds.plist", "UserSettings.ini", "AppSettings.ini"}) {
        const std::string golden = Fixture(name);
        std::string lineFeeds = golden;
        // Removes the carriage return bytes only; one that a document carries as a character
        // reference is plain text here and stays.
        std::erase(lineFeeds, '\r');
        for (const std::string& bytes : {golden, lineFeeds}) {
            SCOPED_TRACE(std::string(name) + (bytes == golden ? " with CR LF" : " with LF"));
            WriteBytes(Path(name), bytes);
            std::unique_ptr<XNode> root = XNode::LoadFile(Path(name).string(), nullptr);
            ASSERT_NE(root, nullptr);
            // Saved under another name, so the comparison cannot succeed just because the input
            // was left untouched.
            ASSERT_EQ(root->SaveFile(Path("out.plist").string(), 0), 0);
            EXPECT_EQ(ReadBytes(Path("out.plist")), golden);
            // And once more from what was written.
            std::unique_ptr<XNode> again = XNode::LoadFile(Path("out.plist").string(), nullptr);
            ASSERT_NE(again, nullptr);
            ASSERT_EQ(again->SaveFile(Path("again.plist").string(), 0), 0);
            EXPECT_EQ(ReadBytes(Path("again.plist")), golden);
        }
    }

    WriteBytes(Path("AllKinds.plist"), Fixture("AllKinds.plist"));
    std::unique_ptr<XNode> root = XNode::LoadFile(Path("AllKinds.plist").string(), nullptr);
    ASSERT_NE(root, nullptr);
    // Equal bytes do not prove that values were understood, so some are looked up as well: escaped
    // characters, a nested real and two flags.
    EXPECT_EQ(Describe(root->Find("name", 0)), "string A & B <C> \"D\" 'E'");
    // The line break comes out as a plain line feed although the file has CR LF. The carriage
    // return at the end survives, which in XML takes a character reference.
    EXPECT_EQ(Describe(root->Find("Lines", 0)), "string one\n\ttwo\r");
    EXPECT_EQ(Describe(root->Find("List[3].deep", 0)), "real -0.125000");
    EXPECT_TRUE((root->Find("Off", 0)->GetFlags() & XNode::kVisible) != 0);
    EXPECT_TRUE((root->Find("List[1]", 0)->GetFlags() & XNode::kLocked) != 0);
}

// Files that cannot be loaded at all give null without a report; a malformed one gives null with a
// report.
TEST_F(PropertyListFiles, UnreadableFilesGiveNoDocumentQuietly)
{
    std::filesystem::create_directories(Path("folder"));
    WriteBytes(Path("huge.plist"), "");
    // One byte over the limit. The file is lengthened rather than written, so no content has to be
    // produced.
    std::filesystem::resize_file(Path("huge.plist"), XNode::kMaxFileSize + 1);
    for (const char* name : {"missing.plist", "folder", "huge.plist"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(XNode::LoadFile(Path(name).string(), nullptr), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // A malformed file names itself in the report.
    WriteBytes(Path("bad.plist"), "<dict>\n<key>a</key>\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(XNode::LoadFile(Path("bad.plist").string(), nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Path("bad.plist").string() + ":3: no element found\n");
}

// Tries to save one tree to several places. The answer is the system's error number, and a failure
// must leave the folder as it was.
TEST_F(PropertyListFiles, FailedSavesLeaveTheOldFileWhole)
{
    std::unique_ptr<XNode> root = Parse(Fixture("AllKinds.plist"));
    ASSERT_NE(root, nullptr);

    // A folder that does not exist: the system's reason, nothing made.
    EXPECT_EQ(root->SaveFile(Path("none/Settings.ini").string(), 0), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(Path("none")));

    // Backslashes separate folders, as in the paths the application builds.
    std::filesystem::create_directories(Path("sub"));
    // The file must turn up inside sub, which shows that the backslash was not taken as part of
    // the file name.
    EXPECT_EQ(root->SaveFile(Path("sub").string() + "\\Settings.ini", 0), 0);
    EXPECT_EQ(ReadBytes(Path("sub") / "Settings.ini"), Fixture("AllKinds.plist"));

    // A full disk: the old file keeps its bytes and no temporary file is left.
    const std::filesystem::path diskFolder = Path("disk");
    TestSupport::SmallDisk disk(diskFolder.string());
    // The small disk cannot be set up everywhere; without it the full-disk part has no meaning and
    // is not run.
    if (!disk.Ready())
        QS_SKIP_OR_FAIL_IN_CI(disk.Why());
    const std::filesystem::path settings = diskFolder / "Settings.ini";
    // Has to be written before Fill, since there is no room afterwards.
    WriteBytes(settings, Fixture("UserSettings.ini"));
    ASSERT_TRUE(disk.Fill());
    // Listed after Fill, so that whatever it put into the folder belongs to the expected entries.
    const std::set<std::filesystem::path> before = Entries(diskFolder);
    EXPECT_EQ(root->SaveFile(settings.string(), 0), ENOSPC);
    EXPECT_EQ(ReadBytes(settings), Fixture("UserSettings.ini"));
    EXPECT_EQ(Entries(diskFolder), before) << "no temporary file is left";
    disk.Free();
    // With space again the same tree saves normally, so the failed attempt has not damaged it.
    EXPECT_EQ(root->SaveFile(settings.string(), 0), 0);
    EXPECT_EQ(ReadBytes(settings), Fixture("AllKinds.plist"));
}

// Programs may switch the C library to a locale with a decimal comma. Reading and writing reals
// must not follow it, or settings files would change with the user's language.
TEST_F(PropertyListFiles, RealsKeepTheirValueUnderACommaDecimalLocale)
{
    TestSupport::CommaDecimalLocale locale(mRoots.Folder());
    if (!locale.Active())
        QS_SKIP_OR_FAIL_IN_CI("no locale compiler to make a comma-decimal locale with");
    char probe[16];
    // Proves that the locale is really in force; with a decimal point here the rest would pass
    // without testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5") << "the C library formats with the comma now";

    std::unique_ptr<XNode> root = Parse("<dict><key>r</key><real>2.5</real><key>s</key><real>-1.25e2</real></dict>");
    ASSERT_NE(root, nullptr);
    // Both values are exact in binary floating point, so they can be compared with ==.
    EXPECT_EQ(root->Find("r", 0)->GetReal(), 2.5f);
    EXPECT_EQ(root->Find("s", 0)->GetReal(), -125.0f);
    EXPECT_EQ(Written(*root, 0), "<dict>\n\t<key>r</key><real>2.500000</real>\n\t<key>s</key><real>-125.000000</real>\n</dict>\n");

    // A comma is no decimal point in a settings file, whatever the locale.
    EXPECT_EQ(Parse("<array><real>2,5</real></array>")->GetItem(0)->GetReal(), 2.0f);

    // The same again through real files, with a document that contains reals.
    WriteBytes(Path("AllKinds.plist"), Fixture("AllKinds.plist"));
    std::unique_ptr<XNode> file = XNode::LoadFile(Path("AllKinds.plist").string(), nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->SaveFile(Path("out.plist").string(), 0), 0);
    EXPECT_EQ(ReadBytes(Path("out.plist")), Fixture("AllKinds.plist"));
}

// Each text that XML does not allow is replaced by U+FFFD, so that one bad value cannot spoil the
// file for all the others.
TEST(PropertyListWriter, TextXmlCannotCarryIsReplaced)
{
    std::unique_ptr<XNode> root = Parse("<dict/>");
    ASSERT_NE(root, nullptr);
    // A control character, an ill-formed byte, an encoded surrogate and U+FFFF would
    // make the whole file unreadable.
    root->Find("s", XNode::kFindCreate)->SetString(std::string("a\x01z\xFF\xED\xA0\x80\xEF\xBF\xBF\xC3\xA9", 12));
    // The 12 bytes go in as: the control character gives one replacement, FF one, the three bytes
    // of the surrogate one each, and U+FFFF one for its whole sequence. That makes five in a row
    // after the z. The valid two-byte letter at the end is kept.
    const std::string text = Written(*root, XNode::kWriteHeader);
    EXPECT_NE(text.find("<string>a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9</string>"),
              std::string::npos)
        << text;
    // With the header option the text is a complete document and can be parsed as it stands.
    EXPECT_NE(Parse(text), nullptr);
}

} // namespace PropertyListDocumentTests
} // namespace QS
