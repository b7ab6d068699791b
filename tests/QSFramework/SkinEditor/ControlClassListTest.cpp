// The class list and the registration header, generated from an application under edit
// in a temporary skin source folder: the exact bytes against files written by hand, the
// rebuild of the list from the classes in use, the derivation of new entries, unchanged
// runs, and every refusal leaving the files as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/ScopedSkinSourceFolder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestText.h"

namespace ControlClassListTests {

using namespace QS;
using TestSupport::ControlSpec;
using TestSupport::EditorKit;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no failure, so the tests ask fs::exists
// where the absence of a file is the point.
std::string ReadAll(const fs::path& path)
{
    // Binary mode keeps the line ends as stored; text mode on Windows would turn CR LF into LF and
    // hide a difference from the golden bytes.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The missing folders are made first, because an ofstream creates
// a file but not the folders above it.
void WriteAll(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes it, so
    // a time stamp set on the next line is not overwritten by a late write.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A misspelt fixture name comes back as an empty string through ReadAll, and then shows up as a
// mismatch with the generated bytes.
std::string Golden(const char* name)
{
    return ReadAll(fs::path(CODE_GENERATOR_FIXTURES_DIR) / name);
}

using TestSupport::Utf8;

NString N(std::string_view bytes)
{
    NString text;
    // The length is passed because a string_view need not end in a NUL.
    text.AssignN(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return text;
}

// All three parameters have one type, so a swapped pair still compiles: the order is the control
// class name, the C++ class, the C++ base class, as in the members of the list's JSON entries.
SkinUtils::ControlClassInfo Entry(std::string_view name, std::string_view implementing, std::string_view base)
{
    return SkinUtils::ControlClassInfo{N(name), N(implementing), N(base)};
}

// An application whose one skin has a top-level control of each class, so those are the
// class names the live descriptors use, besides the framework panel the main window shows.
RCPtr<LApplicationDescriptor> ApplicationUsing(const std::vector<const WChar*>& classNames)
{
    RCPtrArray<LControlDescriptor> topLevel;
    // Added ahead of the loop, so it is the first descriptor and is there even when classNames is
    // empty.
    topLevel.Add(ControlSpec(QSW("Framework.Panel"), QSW("main")).Build());
    int32_t index = 0;
    for (const WChar* className : classNames) {
        // The running index gives each control a name of its own, even where two of them share a
        // class.
        const WString name = WString(QSW("control")).Concat(WString(index++, -1));
        topLevel.Add(ControlSpec(className, name.GetString()).Build());
    }
    RCPtrArray<LAppSkin> skins;
    skins.Add(LAppSkin::Create(AppSkinName(QSW("Main")), nullptr, nullptr, topLevel));
    return LApplicationDescriptor::Create(QSW("ClassListTest"), skins);
}

// The editor kit over an application using these classes, and the generator's files in
// its skin source folder.
class Ground {
public:
    explicit Ground(const std::vector<const WChar*>& classNames) : mKit(ApplicationUsing(classNames), false) {}

    fs::path Source() const
    {
        // The path is built from the UTF-16 text and its length, so characters outside the narrow
        // code page survive in the folder name.
        const WString& folder = mKit.SkinSourceFolder();
        return fs::path(std::u16string(folder.GetString(), static_cast<size_t>(folder.GetLength())));
    }
    // Tests put an old list here as input and read the generated one back from the same place,
    // since the generator both reads and rewrites this file.
    fs::path ClassList() const { return Source() / "AppSkins" / "Application.classes"; }
    fs::path Header() const { return Source() / "GeneratedCode" / "ControlClassRegistrations.h"; }

private:
    // The SkinUtils functions take neither an application nor a folder, so they work on what this
    // kit has set up; the Ground must stay alive while they run.
    EditorKit mKit;
};

// A day back, so that a rewrite always gives a different stamp, however coarse the file clock is.
// It is taken once, which lets the checks for an untouched file compare for equality.
const fs::file_time_type kOldStamp = fs::file_time_type::clock::now() - std::chrono::hours(24);

// Each case writes the old list, if it has one, runs the generator and compares the whole file
// with a golden one, so spacing, member order and line ends count too.
TEST(ControlClassList, WritesTheListOfTheClassesInUse)
{
    struct Case {
        const char* name;
        std::vector<const WChar*> used;
        const char* oldList; // null: no file
        const char* golden;
    };
    // In the second case the classes C, A and B meet an old list of B, Gone and A. B and A keep
    // the old order and their hand-given classes, Gone is dropped because nothing uses it, and C
    // follows with derived classes: B, A, C.
    const Case cases[] = {
        {"no application classes", {QSW("Framework.Panel"), QSW("Framework.Button")}, nullptr, "classes-empty.json"},
        {"old entries keep place and classes, new ones follow derived",
         {QSW("C"), QSW("A"), QSW("B")},
         "{\"version\": 7, \"classes\": [{\"Name\": \"B\", \"C++ Class\": \"LBee\", \"C++ Base Class\": \"LPanel\"},"
         " {\"Name\": \"Gone\", \"C++ Class\": \"LGone\", \"C++ Base Class\": \"LControl\"},"
         " {\"Name\": \"A\", \"C++ Class\": \"LAy\", \"C++ Base Class\": \"LDialog\"}]}",
         "classes-B-A-C.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own kit, since the first one needs a source folder without a list.
        Ground ground(c.used);
        if (c.oldList != nullptr)
            WriteAll(ground.ClassList(), c.oldList);
        EXPECT_EQ(SkinUtils::WriteControlClassList(), QS_S_OK);
        EXPECT_EQ(ReadAll(ground.ClassList()), Golden(c.golden));
        // The reason text is kept between calls, so a successful run has to leave it empty.
        EXPECT_EQ(Utf8(SkinUtils::GetLastGeneratorError()), "");
    }
}

// A framework class is one whose name begins with "Framework." in exactly this spelling.
// "framework.Button" differs in case and "Frameworks" has no dot, so both count as the
// application's own and stay in the list.
TEST(ControlClassList, FrameworkClassesAreLeftOutCaseSensitively)
{
    Ground ground({QSW("Framework.Button"), QSW("framework.Button"), QSW("Frameworks")});
    // Even an old entry of a framework class does not come back.
    WriteAll(ground.ClassList(), "{\"classes\": [{\"Name\": \"Framework.Button\", \"C++ Class\": \"LMine\", "
                                 "\"C++ Base Class\": \"LControl\"}]}");
    ASSERT_EQ(SkinUtils::WriteControlClassList(), QS_S_OK);
    Array<SkinUtils::ControlClassInfo> list;
    ASSERT_EQ(SkinUtils::LoadControlClassList(list), QS_S_OK);
    // An ASSERT, because the lines below index the array and must not run on a shorter one.
    ASSERT_EQ(list.GetCount(), 2u);
    // New names come in code unit order and not in the order of use: 'F' is 0x46 and 'f' is 0x66,
    // so "Frameworks" stands before "framework.Button".
    EXPECT_EQ(list[0], Entry("Frameworks", "LFrameworks", "LControl"));
    EXPECT_EQ(list[1], Entry("framework.Button", "Lframework_Button", "LControl"));
}

// An existing entry is taken over whole when its name matches exactly and it names an implementing
// class. Otherwise the implementing class is "L" plus the name made into an identifier, and the
// base class is chosen from words in the name.
TEST(ControlClassList, EntriesForClassNames)
{
    Array<SkinUtils::ControlClassInfo> existing;
    existing.Add(Entry("Keep.Panel", "LKept", "LWhatever"));
    // An entry with an empty implementing class counts as one to derive anew: its base class
    // "LIgnored" is dropped too, and the result is LRedo_Panel on LPanel.
    existing.Add(Entry("Redo.Panel", "", "LIgnored"));
    struct Case {
        const WChar* name;
        SkinUtils::ControlClassInfo expected;
    };
    // Names that hold two of the known words fix which one wins: with Panel and Dialog the base is
    // LDialog, with View and Panel it is LPanel. The words are case-sensitive, so "dialog" falls
    // back to LControl, and "keep.Panel" does not find the entry "Keep.Panel".
    const Case cases[] = {
        {QSW("ControlPanel.MainControl"), Entry("ControlPanel.MainControl", "LControlPanel_MainControl", "LPanel")},
        {QSW("ControlPanel.CalibrateFaderDialog"),
         Entry("ControlPanel.CalibrateFaderDialog", "LControlPanel_CalibrateFaderDialog", "LDialog")},
        {QSW("My.ViewPanel"), Entry("My.ViewPanel", "LMy_ViewPanel", "LPanel")},
        {QSW("My.View"), Entry("My.View", "LMy_View", "LScrollView")},
        {QSW("TabControl"), Entry("TabControl", "LTabControl", "LTabControl")},
        {QSW("Knob"), Entry("Knob", "LKnob", "LControl")},
        {QSW("dialog"), Entry("dialog", "Ldialog", "LControl")},
        {u"caf\u00e9", Entry("caf\xC3\xA9", "Lcaf__", "LControl")},
        {QSW("Keep.Panel"), Entry("Keep.Panel", "LKept", "LWhatever")},
        {QSW("Redo.Panel"), Entry("Redo.Panel", "LRedo_Panel", "LPanel")},
        {QSW("keep.Panel"), Entry("keep.Panel", "Lkeep_Panel", "LPanel")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(WString(c.name)));
        // Filled beforehand, so a member that GetControlClassInfo failed to set would show up as
        // "stale" or "LStale".
        SkinUtils::ControlClassInfo info = Entry("stale", "LStale", "LStale");
        SkinUtils::GetControlClassInfo(WString(c.name), existing, info);
        // One side is made a std::string so that the texts are compared; EXPECT_EQ on two char
        // pointers would compare addresses.
        EXPECT_EQ(std::string(info.name.GetString()), c.expected.name.GetString());
        EXPECT_EQ(std::string(info.implementingClass.GetString()), c.expected.implementingClass.GetString());
        EXPECT_EQ(std::string(info.baseClass.GetString()), c.expected.baseClass.GetString());
    }
}

// The conversion goes byte by byte: each byte that is no ASCII letter, digit or underscore becomes
// one underscore, so the two UTF-8 bytes of an accented e give two. A leading digit is kept behind
// an added underscore, and an empty text becomes "_" because an identifier cannot be empty.
TEST(ControlClassList, Identifiers)
{
    struct Case {
        std::string_view text;
        std::string_view identifier;
    };
    const Case cases[] = {
        {"9lives", "_9lives"},  {"a-b c", "a_b_c"},       {"", "_"},
        {"_ok9", "_ok9"},       {"caf\xC3\xA9", "caf__"}, {"L..\\x", "L___x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const NString identifier = SkinUtils::MakeIdentifier(N(c.text));
        // The view is built with the string's own length, so surplus characters after an embedded
        // NUL would be noticed.
        EXPECT_EQ(std::string_view(identifier.GetString(), static_cast<size_t>(identifier.GetLength())), c.identifier);
    }
}

// OrderClassNames reorders the names in place: those with an old entry come first, in the order of
// the entries, and the rest follow in the order they had.
TEST(ControlClassList, OrderOfClassNames)
{
    struct Case {
        const char* name;
        std::vector<const char*> existing;
        std::vector<const char*> names;
        std::vector<const char*> ordered;
    };
    // In the second case X is not in use and is skipped, C moves to the front, Y is skipped, A
    // moves behind C, and B is left over: C, A, B. In the last case the second B finds no B left
    // to move, so no name is doubled or lost.
    const Case cases[] = {
        {"old order first", {"B", "A"}, {"A", "B", "C"}, {"B", "A", "C"}},
        {"unused old names are passed over", {"X", "C", "Y", "A"}, {"A", "B", "C"}, {"C", "A", "B"}},
        {"compared exactly", {"b"}, {"A", "B"}, {"A", "B"}},
        {"a repeated old name moves once", {"B", "B", "A"}, {"A", "B"}, {"B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array<SkinUtils::ControlClassInfo> existing;
        // The entries share the same filler classes, so the names alone can decide the order.
        for (const char* name : c.existing)
            existing.Add(Entry(name, "LX", "LControl"));
        Array<WString> names;
        for (const char* name : c.names)
            names.Add(WString(name));
        SkinUtils::OrderClassNames(existing, names);
        // Copied into a standard vector so that a failure prints both orders in full.
        std::vector<std::string> got;
        for (uint32_t i = 0; i < names.GetCount(); ++i)
            got.push_back(Utf8(names[i]));
        EXPECT_EQ(got, std::vector<std::string>(c.ordered.begin(), c.ordered.end()));
    }
}

// The header is made from the list file alone. The application here uses just a framework class,
// so each registration in the header has to come from the JSON written by the test.
TEST(ControlClassRegistrations, HeaderBytes)
{
    struct Case {
        const char* name;
        const char* classList;
        const char* golden;
    };
    // The second list has no "version" member and is still accepted. Its two names share LDeck,
    // which the golden header has to handle without declaring anything twice.
    const Case cases[] = {
        {"empty list", "{\"version\": 1, \"classes\": []}", "registrations-empty.h"},
        {"two entries sharing one implementing class",
         "{\"classes\": [{\"Name\": \"Deck.Left\", \"C++ Class\": \"LDeck\", \"C++ Base Class\": \"LPanel\"},"
         " {\"Name\": \"Deck.Right\", \"C++ Class\": \"LDeck\", \"C++ Base Class\": \"LPanel\"}]}",
         "registrations-two.h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ground ground({QSW("Framework.Panel")});
        WriteAll(ground.ClassList(), c.classList);
        EXPECT_EQ(SkinUtils::WriteControlClassRegistrations(), QS_S_OK);
        EXPECT_EQ(ReadAll(ground.Header()), Golden(c.golden));
    }
}

// The list is written on every run, while the header is compared first and left alone when its
// bytes would be the same. An untouched time stamp keeps a build from recompiling the sources that
// include it.
TEST(ControlClassRegistrations, AnUnchangedRunLeavesTheHeaderButRewritesTheList)
{
    Ground ground({QSW("Deck.Left"), QSW("Mixer.MainPanel")});
    ASSERT_EQ(SkinUtils::WriteControlClassList(), QS_S_OK);
    ASSERT_EQ(SkinUtils::WriteControlClassRegistrations(), QS_S_OK);
    const std::string list = ReadAll(ground.ClassList());
    const std::string header = ReadAll(ground.Header());
    // Both stamps are set back after the first run; otherwise a rewrite within the same clock tick
    // could not be told from no write at all.
    fs::last_write_time(ground.ClassList(), kOldStamp);
    fs::last_write_time(ground.Header(), kOldStamp);

    EXPECT_EQ(SkinUtils::WriteControlClassList(), QS_S_OK);
    // QS_S_FALSE is still a success code: the header was already up to date and nothing was
    // written.
    EXPECT_EQ(SkinUtils::WriteControlClassRegistrations(), QS_S_FALSE);
    EXPECT_EQ(ReadAll(ground.ClassList()), list);
    EXPECT_NE(fs::last_write_time(ground.ClassList()), kOldStamp);
    EXPECT_EQ(ReadAll(ground.Header()), header);
    EXPECT_EQ(fs::last_write_time(ground.Header()), kOldStamp);
    // Nothing but the two files: no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(ground.Header().parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(ground.ClassList().parent_path()), fs::directory_iterator()), 1);
}

// One name goes through both escapings. JSON has to escape the quote, the backslash and the tab,
// while the C++ literal must also keep two question marks and an equals sign from being read as a
// trigraph.
TEST(ControlClassList, ANameNeedingEscapesReadsBackAndIsALiteralInTheHeader)
{
    // The literal is split between the question marks so that this source holds no trigraph
    // either; the compiler joins the parts into one name.
    Ground ground({u"Odd\"Name\\Here\t?" "?=", u"caf\u00e9"});
    ASSERT_EQ(SkinUtils::WriteControlClassList(), QS_S_OK);
    const std::string list = ReadAll(ground.ClassList());
    EXPECT_NE(list.find("   \"Name\": \"Odd\\\"Name\\\\Here\\t?" "?=\",\n"), std::string::npos) << list;
    EXPECT_NE(list.find("   \"Name\": \"caf\xC3\xA9\",\n"), std::string::npos) << list;

    Array<SkinUtils::ControlClassInfo> read;
    ASSERT_EQ(SkinUtils::LoadControlClassList(read), QS_S_OK);
    ASSERT_EQ(read.GetCount(), 2u);
    // Each character that cannot stand in an identifier gives one underscore: the quote, the
    // backslash, and then four at the end for the tab, the two question marks and the equals sign.
    EXPECT_EQ(read[0], Entry("Odd\"Name\\Here\t?" "?=", "LOdd_Name_Here____", "LControl"));
    EXPECT_EQ(read[1], Entry("caf\xC3\xA9", "Lcaf__", "LControl"));

    ASSERT_EQ(SkinUtils::WriteControlClassRegistrations(), QS_S_OK);
    // The tab is written as \011, a full three-digit octal escape, which cannot swallow a digit
    // that follows it. The second question mark is escaped, which breaks up the trigraph.
    EXPECT_NE(ReadAll(ground.Header())
                  .find("\tcontrolFactoryRCPtr->RegisterControlClass(_T(\"Odd\\\"Name\\\\Here\\011?\\?=\"), "
                        "LControl::Create<LOdd_Name_Here____>);\n"),
              std::string::npos);
}

// Loading and both writers read the same list, so each of them has to refuse it with the same
// reason. Starting over from an empty list would lose the classes that were entered by hand.
TEST(ControlClassList, BrokenListsAreRefusedAndEveryFileStays)
{
    struct Case {
        const char* name;
        std::string list;
        const char* reason; // a part of the kept reason
    };
    // Several of these reasons are pieces of the JSON library's own messages, so a library that
    // words them differently needs them changed here. The NUL and the lone surrogate are
    // well-formed JSON escapes and are refused by later checks; the byte 0xC3 opens a two-byte
    // UTF-8 sequence, but a quote follows it.
    const Case cases[] = {
        {"not JSON", "{\"classes\": [", "parse error"},
        {"a missing member", "{\"classes\": [{\"Name\": \"A\", \"C++ Class\": \"LA\"}]}", "key 'C++ Base Class' not found"},
        {"a number for a text", "{\"classes\": [{\"Name\": 7, \"C++ Class\": \"LA\", \"C++ Base Class\": \"LControl\"}]}",
         "type must be string, but is number"},
        {"classes not an array", "{\"classes\": {}}", "\"classes\" is not an array"},
        {"an entry not an object", "{\"classes\": [\"A\"]}", "json.exception"},
        {"a NUL in a name", "{\"classes\": [{\"Name\": \"A\\u0000\", \"C++ Class\": \"LA\", \"C++ Base Class\": \"LC\"}]}",
         "NUL"},
        {"a lone surrogate", "{\"classes\": [{\"Name\": \"\\ud800\", \"C++ Class\": \"LA\", \"C++ Base Class\": \"LC\"}]}",
         "surrogate"},
        {"invalid UTF-8", "{\"classes\": [{\"Name\": \"\xC3\", \"C++ Class\": \"LA\", \"C++ Base Class\": \"LC\"}]}",
         "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Class A is in use, so the list writer would have an entry to write if it went on after
        // the failed load.
        Ground ground({QSW("A")});
        WriteAll(ground.ClassList(), c.list);
        WriteAll(ground.Header(), "// the last good header\n");
        // With old stamps, a rewrite with the very same bytes would be caught as well.
        fs::last_write_time(ground.ClassList(), kOldStamp);
        fs::last_write_time(ground.Header(), kOldStamp);

        Array<SkinUtils::ControlClassInfo> list;
        // The array starts with an entry to show that a failed load empties it and does not leave
        // old content for the caller to use.
        list.Add(Entry("left", "LOver", "LControl"));
        EXPECT_EQ(SkinUtils::LoadControlClassList(list), QS_E_FAIL);
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_NE(Utf8(SkinUtils::GetLastGeneratorError()).find(c.reason), std::string::npos)
            << Utf8(SkinUtils::GetLastGeneratorError());
        EXPECT_EQ(SkinUtils::WriteControlClassList(), QS_E_FAIL);
        EXPECT_NE(Utf8(SkinUtils::GetLastGeneratorError()).find(c.reason), std::string::npos);
        EXPECT_EQ(SkinUtils::WriteControlClassRegistrations(), QS_E_FAIL);
        EXPECT_NE(Utf8(SkinUtils::GetLastGeneratorError()).find(c.reason), std::string::npos);

        EXPECT_EQ(ReadAll(ground.ClassList()), c.list);
        EXPECT_EQ(fs::last_write_time(ground.ClassList()), kOldStamp);
        EXPECT_EQ(ReadAll(ground.Header()), "// the last good header\n");
        EXPECT_EQ(fs::last_write_time(ground.Header()), kOldStamp);
    }
}

// Both class texts go into the header as C++ code, so anything that is not a type name would
// change the code around it, as the first case would by closing the call and opening a new
// statement.
TEST(ControlClassRegistrations, ClassesThatAreNoTypeNamesWriteNoHeader)
{
    struct Case {
        const char* implementing;
        const char* base;
    };
    const Case cases[] = {
        {"LFoo>); int x = (1", "LControl"},
        {"", "LControl"},
        {"LFoo", "LBar; int y"},
        {"L../x", "LControl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.implementing);
        Ground ground({QSW("Framework.Panel")});
        // The first entry is a qualified template type with a comma and a space, and has to pass.
        // The reason must name "Bad", the second entry.
        WriteAll(ground.ClassList(), std::string("{\"classes\": [{\"Name\": \"Good\", \"C++ Class\": \"QS::LList<int, 3>\", "
                                                 "\"C++ Base Class\": \"LControl\"}, {\"Name\": \"Bad\", \"C++ Class\": \"") +
                                         c.implementing + "\", \"C++ Base Class\": \"" + c.base + "\"}]}");
        EXPECT_EQ(SkinUtils::WriteControlClassRegistrations(), QS_E_FAIL);
        // One bad entry stops the whole header; it is not written with the good entries alone.
        EXPECT_FALSE(fs::exists(ground.Header()));
        EXPECT_NE(Utf8(SkinUtils::GetLastGeneratorError()).find("\"Bad\""), std::string::npos)
            << Utf8(SkinUtils::GetLastGeneratorError());
    }
}

// A missing list is treated differently by the two writers: the registrations need it and fail,
// while the list writer takes it for an empty list and makes a new one.
TEST(ControlClassList, AMissingListIsTheOpenFailureAndAnEmptyList)
{
    Ground ground({QSW("A")});
    Array<SkinUtils::ControlClassInfo> list;
    list.Add(Entry("left", "LOver", "LControl"));
    // The code is that of the failed open, which need not be QS_E_FAIL, so the test asks for a
    // negative value only.
    EXPECT_LT(SkinUtils::LoadControlClassList(list), 0);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_LT(SkinUtils::WriteControlClassRegistrations(), 0);
    // The failure comes before the output folder is made, so not even an empty GeneratedCode is
    // left.
    EXPECT_FALSE(fs::exists(ground.Header().parent_path()));
    // The list is then made from the names alone.
    EXPECT_EQ(SkinUtils::WriteControlClassList(), QS_S_OK);
    ASSERT_EQ(SkinUtils::LoadControlClassList(list), QS_S_OK);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list[0], Entry("A", "LA", "LControl"));
}

// The steps share one source folder and build on each other: each puts a file where a folder
// belongs, or a folder where a file belongs, and has to clear away the obstacle of the step before
// it.
TEST(ControlClassList, FoldersThatCannotBeWrittenFailAndKeepWhatIsThere)
{
    Ground ground({QSW("A")});
    // Regular files where the folders belong: nothing can be made below them.
    WriteAll(ground.Source() / "GeneratedCode", "a file, not a folder");
    WriteAll(ground.ClassList(), "{\"classes\": []}");
    EXPECT_EQ(SkinUtils::WriteControlClassRegistrations(), QS_E_FAIL);
    EXPECT_NE(Utf8(SkinUtils::GetLastGeneratorError()).find("GeneratedCode"), std::string::npos);
    EXPECT_EQ(ReadAll(ground.Source() / "GeneratedCode"), "a file, not a folder");

    // A folder where the header belongs: the folder is there, the header cannot be put in.
    fs::remove(ground.Source() / "GeneratedCode");
    // The last part of the path becomes a folder too, so a folder now bears the header's own name.
    fs::create_directories(ground.Header());
    EXPECT_EQ(SkinUtils::WriteControlClassRegistrations(), QS_E_FAIL);
    EXPECT_NE(Utf8(SkinUtils::GetLastGeneratorError()).find("ControlClassRegistrations.h"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(ground.Header()));
    // The one entry is that folder itself: a temporary file written on the way must be gone after
    // the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(ground.Header().parent_path()), fs::directory_iterator()), 1);

    // The valid list from the beginning still lies in this folder, so the whole tree has to go
    // before a file can take its name.
    fs::remove_all(ground.Source() / "AppSkins");
    WriteAll(ground.Source() / "AppSkins", "a file, not a folder");
    EXPECT_EQ(SkinUtils::WriteControlClassList(), QS_E_FAIL);
    EXPECT_EQ(ReadAll(ground.Source() / "AppSkins"), "a file, not a folder");

    // A folder where the class list belongs is a list that cannot be read: kept.
    fs::remove_all(ground.Source() / "AppSkins");
    fs::create_directories(ground.ClassList());
    // Unlike a missing list, one that is there but cannot be read does not count as empty, so the
    // writer fails and replaces nothing.
    EXPECT_EQ(SkinUtils::WriteControlClassList(), QS_E_FAIL);
    EXPECT_TRUE(fs::is_directory(ground.ClassList()));
}

// Here the name comes from the live application and the old list is valid, so the failure lies in
// writing the new list; the old bytes have to survive it.
TEST(ControlClassList, ANameThatCannotBeWrittenAsUtf8IsRefused)
{
    // Built unit by unit, because C++ does not allow a surrogate as a universal character name in
    // a literal. The closing 0 ends the string.
    const WChar loneSurrogate[] = {u'A', static_cast<WChar>(0xD800), 0};
    Ground ground({loneSurrogate});
    WriteAll(ground.ClassList(), "{\"classes\": []}");
    EXPECT_EQ(SkinUtils::WriteControlClassList(), QS_E_FAIL);
    EXPECT_EQ(ReadAll(ground.ClassList()), "{\"classes\": []}");
    EXPECT_FALSE(Utf8(SkinUtils::GetLastGeneratorError()).empty());
}

TEST(ControlClassList, NothingIsDoneWithoutASourceFolder)
{
    // With an empty source folder, joined paths such as "/AppSkins" would land in the root of the
    // drive. The state before is recorded, so the test also holds on a machine that has such
    // folders already.
    const bool hadAppSkins = fs::exists("/AppSkins");
    const bool hadGeneratedCode = fs::exists("/GeneratedCode");
    {
        Ground ground({QSW("A")});
        // Declared after the Ground, so the empty folder setting is undone first and the kit is
        // taken down with its own setting back in place.
        TestSupport::ScopedSkinSourceFolder none{WString()};
        Array<SkinUtils::ControlClassInfo> list;
        EXPECT_EQ(SkinUtils::LoadControlClassList(list), QS_E_FAIL);
        EXPECT_EQ(SkinUtils::WriteControlClassList(), QS_E_FAIL);
        EXPECT_EQ(SkinUtils::WriteControlClassRegistrations(), QS_E_FAIL);
        EXPECT_FALSE(SkinUtils::GetLastGeneratorError().IsEmpty());
        EXPECT_FALSE(fs::exists(ground.Source() / "AppSkins"));
    }
    EXPECT_EQ(fs::exists("/AppSkins"), hadAppSkins);
    EXPECT_EQ(fs::exists("/GeneratedCode"), hadGeneratedCode);
}

} // namespace ControlClassListTests
