/*
 * Checks the generator behind SkinUtils that turns control classes of an application into C++
 * skeleton files and an include header. The first group of tests calls the text-making functions
 * directly with small inline templates and compares the returned text, result code and reason. The
 * second group builds a Ground, a skin source folder on disk filled with templates and a class
 * list, runs GenerateSkeletonSources there and compares the files byte for byte with fixtures. The
 * generator takes no arguments and leaves its report in GetLastGeneratorError, so these tests set
 * up the folder first, run second and read the report last. The final test checks the search for
 * descriptors in a control tree.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Utilities/Storage/StringArray.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/ScopedSkinSourceFolder.h"
#include "tests/Support/SkinBuilder.h"

namespace SkeletonSourcesTests {

namespace fs = std::filesystem;
using QS::NString;
using QS::QS_E_FAIL;
using QS::QS_S_FALSE;
using QS::QS_S_OK;
using QS::SkinUtils;
using QS::WString;
using TestSupport::ControlSpec;
using TestSupport::EditorKit;

const fs::path kFixtures = CODE_GENERATOR_FIXTURES_DIR;

std::string ReadText(const fs::path& path)
{
    // Binary mode keeps CR LF and LF apart, so comparisons with the fixtures are exact. A file
    // that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text)
{
    // Creates the folders on the way, so a test can write to a skeleton folder that the generator
    // has not made yet.
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the generator or ReadText opens the file. Existing content is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

std::string Std(const NString& text)
{
    // Uses the stored length, not a terminating NUL, so a NUL inside the text would show up in a
    // comparison.
    return std::string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

std::string Std(const WString& text)
{
    return Std(text.ToUtf8());
}

NString Narrow(const std::string& text)
{
    // Hands over the length as well, so bytes after a NUL are not cut off on the way in.
    NString result;
    result.AssignN(text.data(), static_cast<uint32_t>(text.size()));
    return result;
}

// The argument order is the control class name, then the implementing C++ class, then its C++ base
// class; ClassEntry below uses the same order for the JSON form.
SkinUtils::ControlClassInfo Entry(const char* name, const char* implementing, const char* base)
{
    return SkinUtils::ControlClassInfo{NString(name), NString(implementing), NString(base)};
}

QS::StringArrayT<QS::WChar, char> FrameworkClasses(std::initializer_list<const QS::WChar*> names)
{
    QS::StringArrayT<QS::WChar, char> array;
    for (const QS::WChar* name : names)
        array.Add(WString(name));
    return array;
}

QS::Array<SkinUtils::SkeletonChild> Children(std::initializer_list<std::pair<std::string, std::string>> children)
{
    // Each pair is a child's control name followed by its implementing C++ class. The order is
    // kept, which lets a test place a bad child after a good one.
    QS::Array<SkinUtils::SkeletonChild> array;
    for (const auto& [name, implementing] : children)
        array.Add(SkinUtils::SkeletonChild{Narrow(name), Narrow(implementing)});
    return array;
}

// The parameter list that ends each expected handler declaration. It must match the generator's
// output to the last blank, since whole texts are compared.
const std::string kHandlerArguments =
    "(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr & notificationRCPtr)";

// ---- Texts from a template ------------------------------------------------------------

TEST(SkeletonText, ChildMembersAreIdentifiersOfTheirNames)
{
    struct Case {
        const char* name;
        const char* member;
    };
    // The first letter is raised, each byte that cannot stand in an identifier becomes an
    // underscore, and a leading digit gets one in front: "3d view" turns into "_3d_view". An empty
    // name still gives "_", so the member has a name part.
    const Case kCases[] = {
        {"okButton", "OkButton"},
        {"3d view", "_3d_view"},
        {"", "_"},
        {"\xC3\xA9t\xC3\xA9", "__t__"}, // each byte of a two-byte character
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        NString text;
        WString reason;
        // The two placeholders stand next to each other, so the expected text is the member
        // declaration directly followed by the handler declaration, each ending with its own line
        // feed.
        ASSERT_EQ(SkinUtils::MakeHeaderSkeletonText(NString("$ChildrenDeclarations$$ChildrenNotificationDeclarations$"),
                                                    Entry("App.Dialog", "LDlg", "LBase"),
                                                    Children({{c.name, "LKnob"}}), FrameworkClasses({}), text, reason),
                  QS_S_OK);
        const std::string member = c.member;
        EXPECT_EQ(Std(text), "\tRCPtr<class LKnob>\t\t\t\tm" + member + "RCPtr;\n\tNHRESULT On" + member +
                                 "Notification" + kHandlerArguments + ";\n");
    }
}

TEST(SkeletonText, OnlySingleLNamesAreEligible)
{
    struct Case {
        const char* implementing;
        const char* base;
        bool eligible;
    };
    // Both names must be a capital "L" followed by at least one letter, digit or underscore. "L9"
    // with base "L_" passes, while "L" alone fails for want of a second character. The
    // implementing name also becomes a file name, which is why path characters are among the
    // refused ones.
    const Case kCases[] = {
        {"LMyDialog", "LDialog", true},
        {"LButton", "LControl", true}, // eligible; the framework list keeps it out
        {"L9", "L_", true},
        {"L", "LControl", false},
        {"", "LControl", false},
        {"LList<int>", "LControl", false},
        {"QS::LThing", "LControl", false},
        {"Foo", "LControl", false},
        {"lower", "LControl", false},
        {"LDialogBased", "Dialog", false},
        {"LMine", "QS::LBase", false},
        {"L..\\x", "LControl", false},
        {"L../x", "LControl", false},
        {"LA b", "LControl", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.implementing) + " : " + c.base);
        const SkinUtils::ControlClassInfo entry = Entry("App.Thing", c.implementing, c.base);
        EXPECT_EQ(SkinUtils::IsSkeletonEligible(entry), c.eligible);
        NString text;
        WString reason;
        // The text function applies the same rule by itself, so a caller that skips
        // IsSkeletonEligible still gets a failure. The template is a plain "x" so that nothing but
        // the class names can cause it.
        EXPECT_EQ(SkinUtils::MakeSourceSkeletonText(NString("x"), entry, Children({}), text, reason),
                  c.eligible ? QS_S_OK : QS_E_FAIL);
        // A reason is given exactly when the class is refused.
        EXPECT_EQ(reason.IsEmpty(), c.eligible);
    }
}

TEST(SkeletonText, AFrameworkBaseLosesExactlyItsIncludeLine)
{
    struct Case {
        const char* what;
        const char* base;
        std::string templateText;
        std::string header;
    };
    // The line goes only when it matches the include form exactly, with one blank and a bare line
    // feed after the closing quote. "LDialog" is in the framework list, so its line is dropped;
    // "LMyBase" is not, so it becomes "MyBase.h". With CR LF the quote is followed by CR, the
    // match fails, and the placeholder is merely filled in.
    const Case kCases[] = {
        {"framework base", "LDialog", "a\n#include \"$BaseNameNoL$.h\"\nb\n", "a\nb\n"},
        {"each occurrence", "LDialog", "#include \"$BaseNameNoL$.h\"\n#include \"$BaseNameNoL$.h\"\n", ""},
        {"own base keeps it", "LMyBase", "#include \"$BaseNameNoL$.h\"\n", "#include \"MyBase.h\"\n"},
        {"without line end", "LDialog", "#include \"$BaseNameNoL$.h\"", "#include \"Dialog.h\""},
        {"CR LF line end", "LDialog", "#include \"$BaseNameNoL$.h\"\r\n", "#include \"Dialog.h\"\r\n"},
        {"two blanks", "LDialog", "#include  \"$BaseNameNoL$.h\"\n", "#include  \"Dialog.h\"\n"},
        {"in a folder", "LDialog", "#include \"x/$BaseNameNoL$.h\"\n", "#include \"x/Dialog.h\"\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        NString text;
        WString reason;
        ASSERT_EQ(SkinUtils::MakeHeaderSkeletonText(Narrow(c.templateText), Entry("App.Mine", "LMine", c.base),
                                                    Children({}), FrameworkClasses({QSW("LButton"), QSW("LDialog")}),
                                                    text, reason),
                  QS_S_OK);
        EXPECT_EQ(Std(text), c.header);
    }
}

TEST(SkeletonText, ReplaceAllNeverSearchesWhatItInserted)
{
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
    };
    // The scan runs left to right and goes on behind the inserted text. In "aaa" the first two
    // letters become "b" and the single "a" left over no longer matches "aa", giving "ba". In the
    // first row a scan that went back over "aa" would never end.
    const Case kCases[] = {
        {"aXa", "a", "aa", "aaXaa"},
        {"$A$$A$", "$A$", "$A$$A$", "$A$$A$$A$$A$"},
        {"aaa", "aa", "b", "ba"},
        {"$A$", "$A$", "", ""},
        {"", "x", "y", ""},
        {"none here", "$A$", "y", "none here"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        NString text(c.text);
        SkinUtils::ReplaceAll(text, NString(c.search), NString(c.replacement));
        EXPECT_EQ(Std(text), c.result);
    }
}

// A child name is put into the source where a later placeholder is still to be replaced;
// it must come out as it stands.
TEST(SkeletonText, ANamesTextIsNeverReplacedLater)
{
    NString text;
    WString reason;
    // The child is named after two placeholders. $ChildrenDefinitions$ writes that name into a
    // literal, and the real $ChildrenNotifiations$ behind the bar is still to be filled, so
    // replacing across the whole text again would damage the literal.
    ASSERT_EQ(SkinUtils::MakeSourceSkeletonText(NString("$ChildrenDefinitions$|$ChildrenNotifiations$"),
                                                Entry("App.Dialog", "LDlg", "LBase"),
                                                Children({{"$ChildrenNotifiations$$ClassName$", "LKnob"}}), text,
                                                reason),
              QS_S_OK);
    // In the member name each "$" has become an underscore, while the literal given to GetChild
    // keeps the name unchanged, because it has to match the control's name at run time. "LKnob"
    // without its "L" gives KnobRCPtr.
    EXPECT_EQ(Std(text),
              "\t\tTHROW_IF_NULL(m_ChildrenNotifiations__ClassName_RCPtr = KnobRCPtr::Downcast(GetChild(_T(\""
              "$ChildrenNotifiations$$ClassName$\"))), \"Child Control Not Found\");\n|"
              "\t\tVERIFY_SUCCEEDED(mNotificationHandlerRCPtr->RegisterForNotification(&LDlg::"
              "On_ChildrenNotifiations__ClassName_Notification, m_ChildrenNotifiations__ClassName_RCPtr, "
              "NID_VALUE_CHANGE)); \n");
}

TEST(SkeletonText, ChildNamesAreEscapedInTheirLiteral)
{
    struct Case {
        const char* name;
        const char* literal;
    };
    // Quotes and backslashes get a backslash in front; without it the third name would close the
    // literal and its rest would become code. A line feed is written as the octal escape \012,
    // whose three digits are the most such an escape takes, so the following "b" cannot be read as
    // part of it.
    const Case kCases[] = {
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\\b", "a\\\\b"},
        {"\"))); int x = ((\"", "\\\"))); int x = ((\\\""},
        {"line\nbreak", "line\\012break"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        NString text;
        WString reason;
        ASSERT_EQ(SkinUtils::MakeSourceSkeletonText(NString("$ChildrenDefinitions$"), Entry("App.D", "LD", "LB"),
                                                    Children({{c.name, "LKnob"}}), text, reason),
                  QS_S_OK);
        const std::string expected = std::string("GetChild(_T(\"") + c.literal + "\")))";
        // Searches only for the GetChild call, so other changes to the generated line do not break
        // this test.
        EXPECT_NE(Std(text).find(expected), std::string::npos) << Std(text);
    }
}

TEST(SkeletonText, RefusesWhatCannotStandAsCode)
{
    struct Case {
        const char* what;
        std::string templateText;
        const char* childClass;
    };
    // Each template names a placeholder for the header and one for the source, so the same row can
    // serve both functions. "L9x" is a valid identifier, but the generated pointer type drops the
    // "L", and "9xRCPtr" could not be a name.
    const Case kCases[] = {
        {"code in a child's class", "$ChildrenDeclarations$$ChildrenDefinitions$", "LFoo>); int x = (1"},
        {"scoped child class", "$ChildrenDeclarations$$ChildrenDefinitions$", "QS::LThing"},
        {"template child class", "$ChildrenDeclarations$$ChildrenDefinitions$", "LList<int>"},
        {"short class begins with a digit", "$ChildrenDeclarations$$ChildrenDefinitions$", "L9x"},
        {"empty template", "", "LKnob"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Filled beforehand so that the last check of the loop can tell an output left alone from
        // one that was cleared or partly written.
        NString text("untouched");
        WString reason;
        // The good child comes first, so the failure has to discard text that could already have
        // been made for it.
        EXPECT_EQ(SkinUtils::MakeHeaderSkeletonText(Narrow(c.templateText), Entry("App.D", "LD", "LB"),
                                                    Children({{"ok", "LKnob"}, {"bad", c.childClass}}),
                                                    FrameworkClasses({}), text, reason),
                  QS_E_FAIL);
        EXPECT_FALSE(reason.IsEmpty());
        // Cleared so that the reason of the header call cannot satisfy the check after the source
        // call.
        reason = WString();
        EXPECT_EQ(SkinUtils::MakeSourceSkeletonText(Narrow(c.templateText), Entry("App.D", "LD", "LB"),
                                                    Children({{"ok", "LKnob"}, {"bad", c.childClass}}), text, reason),
                  QS_E_FAIL);
        EXPECT_FALSE(reason.IsEmpty());
        EXPECT_EQ(Std(text), "untouched");
    }
}

// ---- The generator on an application -------------------------------------------------

// The application of the tests: a dialog class with two children, a class used only as
// a child, and top-level controls of classes the generator must leave alone.
QS::RCPtr<QS::LApplicationDescriptor> MakeApplication()
{
    QS::RCPtrArray<QS::LControlDescriptor> topLevel;
    // The kit's main window shows "main".
    topLevel.Add(ControlSpec(QSW("Framework.Panel"), QSW("main")).Build());
    // "MyApp.Button" appears only here, as a child, so its skeleton shows that the generator looks
    // below the top level.
    topLevel.Add(ControlSpec(QSW("MyApp.MyDialog"), QSW("myDialog"))
                     .Child(ControlSpec(QSW("MyApp.Button"), QSW("okButton")))
                     .Child(ControlSpec(QSW("Framework.Button"), QSW("cancelButton")))
                     .Build());
    // The class list gives each of these a C++ class that must get no skeleton, either for its
    // name or because it is a framework class. They are used by controls, so being unused cannot
    // be the reason they are left out.
    for (const QS::WChar* className : {QSW("MyApp.PlainButton"), QSW("MyApp.List"), QSW("MyApp.Thing"),
                                       QSW("MyApp.Foo"), QSW("MyApp.DialogBased"), QSW("MyApp.Up"),
                                       QSW("MyApp.Across")})
        topLevel.Add(ControlSpec(className, QSW("other")).Build());
    QS::RCPtrArray<QS::LAppSkin> skins;
    skins.Add(QS::LAppSkin::Create(QS::AppSkinName(WString(QSW("Main"))), nullptr, nullptr, topLevel));
    return QS::LApplicationDescriptor::Create(WString(QSW("MyApp")), skins);
}

std::string ClassEntry(const std::string& name, const std::string& implementing, const std::string& base)
{
    // The parts are pasted in without JSON escaping, so callers pass them already escaped. The
    // four backslashes in kClassList are two in the JSON text and one in the class name that is
    // read back.
    return "{\"Name\": \"" + name + "\", \"C++ Class\": \"" + implementing + "\", \"C++ Base Class\": \"" + base +
           "\"}";
}

std::string ClassList(const std::vector<std::string>& entries)
{
    std::string text = "{\"version\": 1, \"classes\": [";
    // The comma goes before each entry but the first, which keeps the list valid JSON for one
    // entry or none.
    for (size_t i = 0; i < entries.size(); ++i)
        text += (i == 0 ? "" : ",") + entries[i];
    return text + "]}";
}

// Every case the include list has to show: one class twice, a framework class, names
// that are no single "L" identifier (two of them would climb out of the folder), and an
// eligible class that no control uses.
const std::string kClassList = ClassList({
    ClassEntry("MyApp.MyDialog", "LMyDialog", "LDialog"),
    ClassEntry("MyApp.Button", "LMyButton", "LButton"),
    ClassEntry("MyApp.PlainButton", "LButton", "LControl"),
    ClassEntry("MyApp.List", "LList<int>", "LControl"),
    ClassEntry("MyApp.Thing", "QS::LThing", "LControl"),
    ClassEntry("MyApp.Foo", "Foo", "LControl"),
    ClassEntry("MyApp.DialogBased", "LDialogBased", "Dialog"),
    ClassEntry("MyApp.Up", "L..\\\\x", "LControl"),
    ClassEntry("MyApp.Across", "L../x", "LControl"),
    ClassEntry("MyApp.Second", "LMyDialog", "LDialog"),
    ClassEntry("MyApp.Unused", "LUnused", "LPanel"),
});

// The kit with the test application, the templates of the fixtures, the class list and
// the generated-code folder in its skin source folder.
class Ground {
public:
    explicit Ground(const std::string& classList = kClassList) : kit(MakeApplication(), false)
    {
        // The path is built from UTF-16 text, so it does not depend on the narrow encoding of the
        // platform. It must be set before the lines below, because Templates() starts from it.
        source = fs::path(std::u16string(kit.SkinSourceFolder().GetString(),
                                         static_cast<size_t>(kit.SkinSourceFolder().GetLength())));
        WriteText(Templates() / "HeaderTemplate.h", ReadText(kFixtures / "HeaderTemplate.h"));
        WriteText(Templates() / "SourceTemplate.cpp", ReadText(kFixtures / "SourceTemplate.cpp"));
        WriteText(source / "AppSkins" / "Application.classes", classList);
        // The folder is made here because the generator does not create it; without it the run
        // fails, as the refusal cases show.
        fs::create_directories(source / "GeneratedCode");
    }

    fs::path Templates() const { return source / "SharedComponents" / "SkeletonTemplates"; }
    fs::path Skeletons() const { return source / "AppSkins" / "SkeletonSources"; }
    fs::path AppControls() const { return source / "GeneratedCode" / "AppControls_pch.h"; }

    // Every file below the source folder, relative to it.
    std::set<std::string> Files() const
    {
        // Only regular files are listed, so a new empty folder does not show up. The generic form
        // uses forward slashes, which lets the expected names be the same on each platform.
        std::set<std::string> files;
        for (const auto& item : fs::recursive_directory_iterator(source))
            if (item.is_regular_file())
                files.insert(fs::relative(item.path(), source).generic_string());
        return files;
    }

    // Declared before source, so it is built first and the constructor can ask it for the folder.
    // Each test with a Ground calls Finish() on it as the last step.
    EditorKit kit;
    fs::path source;
};

TEST(SkeletonSources, WritesTheSkeletonsAndTheIncludeHeaderOfTheApplication)
{
    Ground ground;
    const std::set<std::string> before = ground.Files();

    EXPECT_EQ(SkinUtils::GenerateSkeletonSources(), QS_S_OK);

    std::set<std::string> added;
    for (const std::string& file : ground.Files())
        if (before.count(file) == 0)
            added.insert(file);
    // An exact set, so an extra file fails as much as an absent one. LMyDialog stands twice in the
    // class list but gives one pair of files, and LUnused gives none because no control uses it.
    EXPECT_EQ(added, (std::set<std::string>{
                         "AppSkins/SkeletonSources/MyButton.cpp",
                         "AppSkins/SkeletonSources/MyButton.h",
                         "AppSkins/SkeletonSources/MyDialog.cpp",
                         "AppSkins/SkeletonSources/MyDialog.h",
                         "GeneratedCode/AppControls_pch.h",
                     }));
    EXPECT_EQ(ReadText(ground.Skeletons() / "MyDialog.h"), ReadText(kFixtures / "MyDialog.h"));
    EXPECT_EQ(ReadText(ground.Skeletons() / "MyDialog.cpp"), ReadText(kFixtures / "MyDialog.cpp"));
    EXPECT_EQ(ReadText(ground.AppControls()), ReadText(kFixtures / "AppControls_pch.h"));

    // The classes that got nothing for their names are in the report.
    const std::string report = Std(SkinUtils::GetLastGeneratorError());
    // "Foo" and "Dialog" are searched with their quotes, since a bare Dialog would also be found
    // inside LDialogBased.
    for (const char* name : {"LList<int>", "QS::LThing", "\"Foo\"", "\"Dialog\"", "L../x"})
        EXPECT_NE(report.find(name), std::string::npos) << name << " in " << report;
    ground.kit.Finish();
}

TEST(SkeletonSources, ASecondRunLeavesTheIncludeHeaderAndRewritesTheSkeletons)
{
    Ground ground;
    ASSERT_EQ(SkinUtils::GenerateSkeletonSources(), QS_S_OK);
    // An hour back is far more than the resolution of file times, so a rewrite is sure to show.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(ground.AppControls(), old);
    fs::last_write_time(ground.Skeletons() / "MyDialog.h", old);
    // Skeletons are output only: the second run puts the generated text back over the edit. Work
    // on a skeleton has to happen in a copy outside this folder.
    WriteText(ground.Skeletons() / "MyDialog.cpp", "edited by hand");

    // QS_S_FALSE reports that the include header already had the right content, although the
    // skeletons were written again.
    EXPECT_EQ(SkinUtils::GenerateSkeletonSources(), QS_S_FALSE);

    // An untouched time shows that the header was not even rewritten with equal text, which would
    // make builds that go by file times compile its users again.
    EXPECT_EQ(fs::last_write_time(ground.AppControls()), old);
    EXPECT_NE(fs::last_write_time(ground.Skeletons() / "MyDialog.h"), old);
    EXPECT_EQ(ReadText(ground.Skeletons() / "MyDialog.cpp"), ReadText(kFixtures / "MyDialog.cpp"));
    EXPECT_EQ(ReadText(ground.AppControls()), ReadText(kFixtures / "AppControls_pch.h"));
    ground.kit.Finish();
}

// Each refusal leaves the files of the class as they were: a source skeleton edited
// since the last run keeps its text and a header that was not there stays away.
TEST(SkeletonSources, RefusalsLeaveTheClassesFilesAsTheyWere)
{
    constexpr const char* kOldSource = "old source";
    constexpr const char* kOldInclude = "old include header";
    // The expected state after one run. An empty reasonHas is found in any text, so such a row
    // asks only for a report that is not empty.
    struct Case {
        const char* what;
        std::function<void(Ground&)> change;
        QS::Result result;
        std::optional<std::string> source; // MyDialog.cpp afterwards; nullopt: golden
        bool headerWritten;
        bool includeHeaderWritten;
        const char* reasonHas;
    };
    // Trouble with one class gives QS_S_OK with a report, and the include header is still written;
    // a bad class list or an unusable folder gives QS_E_FAIL. Without a source template the header
    // is held back too, but without a header template the source is still written. The row with
    // NUL passes its length of 2, since the string would otherwise end before its first character.
    const Case kCases[] = {
        {"source template missing", [](Ground& g) { fs::remove(g.Templates() / "SourceTemplate.cpp"); }, QS_S_OK,
         kOldSource, false, true, "source template"},
        {"source template empty", [](Ground& g) { WriteText(g.Templates() / "SourceTemplate.cpp", ""); }, QS_S_OK,
         kOldSource, false, true, "source template"},
        {"source template starts with NUL",
         [](Ground& g) { WriteText(g.Templates() / "SourceTemplate.cpp", std::string("\0x", 2)); }, QS_S_OK,
         kOldSource, false, true, "source template"},
        {"header template missing", [](Ground& g) { fs::remove(g.Templates() / "HeaderTemplate.h"); }, QS_S_OK,
         std::nullopt, false, true, "header template"},
        {"a child's class would be code",
         [](Ground& g) {
             // The bad class belongs to okButton, a child of the dialog, so it is the dialog's
             // skeleton that is refused although its own names are fine.
             WriteText(g.source / "AppSkins" / "Application.classes",
                       ClassList({ClassEntry("MyApp.MyDialog", "LMyDialog", "LDialog"),
                                  ClassEntry("MyApp.Button", "LFoo>); int x = (1", "LButton")}));
         },
         QS_S_OK, kOldSource, false, true, "LFoo>); int x = (1"},
        {"class list not JSON",
         [](Ground& g) { WriteText(g.source / "AppSkins" / "Application.classes", "{\"classes\": ["); }, QS_E_FAIL,
         kOldSource, false, false, ""},
        {"class list entry lacks a member",
         [](Ground& g) {
             // The entry has no "C++ Base Class". One incomplete entry fails the whole list, so
             // nothing is written.
             WriteText(g.source / "AppSkins" / "Application.classes",
                       "{\"classes\": [{\"Name\": \"MyApp.MyDialog\", \"C++ Class\": \"LMyDialog\"}]}");
         },
         QS_E_FAIL, kOldSource, false, false, ""},
        {"skeleton folder is a file",
         [](Ground& g) {
             // The setup has already made this a folder with a file in it, so it must go before a
             // file can take its path.
             fs::remove_all(g.Skeletons());
             WriteText(g.Skeletons(), kOldSource);
         },
         QS_E_FAIL, std::nullopt, false, false, "SkeletonSources"},
        {"generated-code folder missing", [](Ground& g) { fs::remove_all(g.source / "GeneratedCode"); }, QS_E_FAIL,
         std::nullopt, true, false, "AppControls_pch.h"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each row, so that no row sees what an earlier one wrote or removed.
        Ground ground;
        WriteText(ground.Skeletons() / "MyDialog.cpp", kOldSource);
        WriteText(ground.AppControls(), kOldInclude);
        // Runs after the old files are in place, because some rows remove or replace what was just
        // written.
        c.change(ground);

        EXPECT_EQ(SkinUtils::GenerateSkeletonSources(), c.result);

        // False only in the row that puts a file in place of the folder; there the file itself
        // must keep its text, and the row's source value is not used.
        if (fs::is_directory(ground.Skeletons())) {
            EXPECT_EQ(ReadText(ground.Skeletons() / "MyDialog.cpp"),
                      c.source ? *c.source : ReadText(kFixtures / "MyDialog.cpp"));
            EXPECT_EQ(fs::exists(ground.Skeletons() / "MyDialog.h"), c.headerWritten);
        } else {
            EXPECT_EQ(ReadText(ground.Skeletons()), kOldSource);
        }
        if (fs::exists(ground.source / "GeneratedCode")) {
            // Any text other than the old one counts as written; the exact content is checked by
            // the test of a normal run.
            EXPECT_EQ(ReadText(ground.AppControls()) != kOldInclude, c.includeHeaderWritten);
        }
        const std::string report = Std(SkinUtils::GetLastGeneratorError());
        EXPECT_FALSE(report.empty());
        EXPECT_NE(report.find(c.reasonHas), std::string::npos) << report;
        ground.kit.Finish();
    }
}

TEST(SkeletonSources, WithoutASourceFolderNothingIsCreated)
{
    Ground ground;
    const std::set<std::string> before = ground.Files();
    {
        // The empty folder applies within these braces only, so the checks after them work with
        // the ground's own folder again.
        TestSupport::ScopedSkinSourceFolder none{WString()};
        EXPECT_EQ(SkinUtils::GenerateSkeletonSources(), QS_E_FAIL);
        EXPECT_FALSE(SkinUtils::GetLastGeneratorError().IsEmpty());
        QS::Array<SkinUtils::ControlClassInfo> list;
        list.Add(Entry("MyApp.MyDialog", "LMyDialog", "LDialog"));
        // The writers are called directly as well, to show that each refuses by itself and does
        // not rely on the generator having checked the folder first.
        EXPECT_EQ(SkinUtils::WriteAppControlsHeader(SkinUtils::GetGeneratedCodeFolder(), list), QS_E_FAIL);
        EXPECT_EQ(SkinUtils::WriteSourceSkeleton(SkinUtils::GetAppSkinsFolder(), list[0],
                                                 QS::RCPtrArray<QS::LControlDescriptor>(), list),
                  QS_E_FAIL);
        EXPECT_TRUE(SkinUtils::LoadSourceTemplate().IsEmpty());
    }
    // Appending the subfolders to an empty source folder would give paths at the root of the file
    // system, so those places are checked too.
    EXPECT_FALSE(fs::exists("/AppSkins/SkeletonSources"));
    EXPECT_FALSE(fs::exists("/GeneratedCode/AppControls_pch.h"));
    EXPECT_EQ(ground.Files(), before);
    ground.kit.Finish();
}

// The descriptors of a class are found at any depth, but not inside another of them.
TEST(SkeletonSources, CollectsDescriptorsWithoutSearchingInsideAMatch)
{
    QS::RCPtr<QS::LControlDescriptor> outerRCPtr =
        ControlSpec(QSW("App.Box"), QSW("outer"))
            .Child(ControlSpec(QSW("App.Row"), QSW("row")).Child(ControlSpec(QSW("App.Box"), QSW("inner"))))
            .Child(ControlSpec(QSW("App.Box"), QSW("second")).Child(ControlSpec(QSW("App.Box"), QSW("nested"))))
            .Build();
    QS::RCPtrArray<QS::LControlDescriptor> found;
    // The starting descriptor is itself a match, so the search ends there and "inner", "second"
    // and "nested" stay out.
    SkinUtils::CollectControlDescriptors(outerRCPtr, WString(QSW("App.Box")), found);
    ASSERT_EQ(found.GetCount(), 1u);
    EXPECT_EQ(Std(found[0]->GetName()), "outer");

    // The search appends to the array, so the earlier result has to be removed first. The two
    // calls below rely on the same appending to reach a count of 2.
    found.RemoveAll();
    // Starting from the row, which is no match, the search goes down and finds "inner". The second
    // call starts on "second", takes it and leaves out "nested" inside it.
    SkinUtils::CollectControlDescriptors(outerRCPtr->GetControlSkin()->GetChildren()[0], WString(QSW("App.Box")),
                                         found);
    SkinUtils::CollectControlDescriptors(outerRCPtr->GetControlSkin()->GetChildren()[1], WString(QSW("App.Box")),
                                         found);
    ASSERT_EQ(found.GetCount(), 2u);
    EXPECT_EQ(Std(found[0]->GetName()), "inner");
    EXPECT_EQ(Std(found[1]->GetName()), "second");
}

} // namespace SkeletonSourcesTests
