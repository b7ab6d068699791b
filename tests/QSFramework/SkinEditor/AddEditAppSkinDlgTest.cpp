// The skin name dialog: its layout in the editor's document, the suffix text both ways,
// setting it up for an add and an edit, reading the name back, and OK held while the base
// name is empty.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/AddEditAppSkinDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/QSFramework/SkinEditor/EditorDialogProbe.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/NotificationRecorder.h"

namespace AddEditAppSkinDlgTests {

using EditorDialogProbe::AddEditorDescriptorCopy;
using EditorDialogProbe::ChildEdit;
using EditorDialogProbe::Wide;

// Stands in gProbeInitResult until a probe dialog has run Initialize. It has to differ from
// QS_S_OK, so that a check for success also fails when the probe was never created.
constexpr QS::Result kNotRun = 0x12345;
// A global because the dialogs are created by descriptor name, which leaves a test no way to hand
// the probe a place for its result. SetUp resets it once per test, so within a loop it holds the
// result of the latest Initialize.
QS::Result gProbeInitResult = kNotRun;

// Takes the dialog's place in copied descriptors and behaves like it, except that it keeps what
// Initialize returned. Open hands back only the dialog pointer, so a test could not see that
// result otherwise.
class ProbeSkinDlg : public QS::LAddEditAppSkinDlg {
public:
    using QS::LAddEditAppSkinDlg::LAddEditAppSkinDlg;
    QS::Result Initialize() override
    {
        gProbeInitResult = QS::LAddEditAppSkinDlg::Initialize();
        return gProbeInitResult;
    }
};

// Copies by pointer and length, so the result does not depend on a terminating null and outlives
// the WString.
std::u16string Text(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// Keeps order and empty entries, so a leading empty suffix stays distinct from no suffix at all:
// {"", "en"} never compares equal to {"en"}.
std::vector<std::u16string> Texts(const QS::Array<QS::WString>& list)
{
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        texts.push_back(Text(list[i]));
    return texts;
}

QS::AppSkinName Name(std::u16string_view name, const std::vector<std::u16string>& suffixes = {})
{
    QS::Array<QS::WString> list;
    for (const std::u16string& suffix : suffixes)
        list.Add(Wide(suffix));
    return QS::AppSkinName(Wide(name), list);
}

// Holds the editor set-up and the window of the dialog under test. A test that opens several
// dialogs lets go of mWindowRCPtr after each one, so every Open starts without a window.
class AddEditAppSkinDlgTest : public ::testing::Test {
protected:
    void SetUp() override { gProbeInitResult = kNotRun; }
    void TearDown() override
    {
        // The window reference goes before Finish, so the fixture does not hold a window while the
        // kit shuts down.
        mWindowRCPtr = nullptr;
        kit.Finish();
    }

    // The window comes back through mWindowRCPtr, which WindowTitle reads afterwards; the return
    // value is the dialog inside it.
    QS::RCPtr<QS::LAddEditAppSkinDlg> Open(std::u16string_view name = u"dialogAddEditSkin")
    {
        return QS::CreateModalEditorDialog<QS::LAddEditAppSkinDlg>(mWindowRCPtr, Wide(name));
    }
    // Asks the window system rather than the dialog, so a label that changed without reaching the
    // window shows up as a difference. Without a window or its services the title reads as empty.
    std::u16string WindowTitle()
    {
        QS::IWindowOSServices* services = mWindowRCPtr ? mWindowRCPtr->GetWindowServices() : nullptr;
        return services != nullptr ? kit.System().GetTitle(services->GetWindowHandle()) : std::u16string();
    }
    // A box that is absent, or is not a text box, gives "(missing)" rather than an empty text, so
    // rows that expect an empty box cannot pass without one.
    std::u16string BoxText(QS::LControl& dialog, std::u16string_view name)
    {
        QS::RCPtr<QS::LTextBox> boxRCPtr = kit.FindAs<QS::LTextBox>(dialog, name);
        return boxRCPtr ? Text(boxRCPtr->GetLabelText()) : u"(missing)";
    }

    // Declared before the window reference, so it is destroyed after it.
    TestSupport::EditorKit kit;
    QS::RCPtr<QS::LRootWindow> mWindowRCPtr;
};

// --- Layout ----------------------------------------------------------------------------------

enum class ChildClass { TextBox, Button };

struct LayoutRow {
    std::u16string_view child;
    ChildClass required;
};

constexpr LayoutRow kLayout[] = {
    {u"textBoxSkinName", ChildClass::TextBox},
    {u"textBoxSkinSuffixes", ChildClass::TextBox},
    {u"buttonOK", ChildClass::Button},
    {u"buttonCancel", ChildClass::Button},
};

TEST_F(AddEditAppSkinDlgTest, DocumentLayoutHasEveryChildAndBothTitles)
{
    // The copy changes nothing but the class, so the layout checked below is that of the editor's
    // own document.
    AddEditorDescriptorCopy(u"dialogAddEditSkin", u"dialogAddEditSkinProbe", &QS::LControl::Create<ProbeSkinDlg>,
                            ChildEdit::None, u"", u"");
    QS::RCPtr<QS::LAddEditAppSkinDlg> dialogRCPtr = Open(u"dialogAddEditSkinProbe");
    ASSERT_TRUE(dialogRCPtr);
    EXPECT_EQ(gProbeInitResult, QS::QS_S_OK);
    for (const LayoutRow& row : kLayout) {
        SCOPED_TRACE(std::string(row.child.begin(), row.child.end()));
        QS::RCPtr<QS::LControl> childRCPtr = kit.Find(*dialogRCPtr, row.child);
        ASSERT_TRUE(childRCPtr);
        // Each child has to sit directly in the dialog, not in a container within it.
        EXPECT_EQ(childRCPtr->GetParent().Get(), dialogRCPtr.Get());
        if (row.required == ChildClass::TextBox) {
            EXPECT_TRUE(dynamic_cast<QS::LTextBox*>(childRCPtr.Get()));
        } else {
            EXPECT_TRUE(dynamic_cast<QS::LButton*>(childRCPtr.Get()));
        }
    }
    // The add title is there before any SetupSkin; the edit title is a string the dialog carries
    // until an edit needs it.
    EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"Add Application Skin");
    EXPECT_EQ(WindowTitle(), u"Add Application Skin");
    EXPECT_EQ(Text(dialogRCPtr->GetString(QSW("LABEL_EDIT_SKIN_DIALOG"))), u"Edit Application Skin");
}

// Each of the two boxes is once removed and once replaced by a label, four rounds in all.
// Initialize still succeeds, set-up and reading fail, and OK closes the dialog because there is no
// complete pair of boxes to hold it for.
TEST_F(AddEditAppSkinDlgTest, WithoutABoxNothingIsShownOrReadAndOKIsNotHeld)
{
    int32_t copy = 0;
    for (std::u16string_view missing : {u"textBoxSkinName", u"textBoxSkinSuffixes"}) {
        for (ChildEdit edit : {ChildEdit::Remove, ChildEdit::ReplaceWithLabel}) {
            SCOPED_TRACE(std::string(missing.begin(), missing.end()) + (edit == ChildEdit::Remove ? " removed" : " a label"));
            // Gives each round a descriptor name of its own, ending in A, B, C and D in turn.
            const std::u16string name = u"dialogAddEditSkinBroken" + std::u16string(1, static_cast<char16_t>(u'A' + copy++));
            AddEditorDescriptorCopy(u"dialogAddEditSkin", name, &QS::LControl::Create<ProbeSkinDlg>, edit, missing,
                                    u"labelSkinName");
            QS::RCPtr<QS::LAddEditAppSkinDlg> dialogRCPtr = Open(name);
            ASSERT_TRUE(dialogRCPtr);
            EXPECT_EQ(gProbeInitResult, QS::QS_S_OK);
            QS::Array<QS::AppSkinName> names;
            names.Add(Name(u"main", {u"en"}));
            EXPECT_EQ(dialogRCPtr->SetupSkin(names, 0), QS::QS_E_FAIL);
            QS::AppSkinName out = Name(u"untouched");
            EXPECT_EQ(dialogRCPtr->GetSkinName(out), QS::QS_E_FAIL);
            // A failed read leaves the caller's name as it was.
            EXPECT_EQ(Text(out.name), u"untouched");
            // The script is set before RunModal, which returns only once the dialog has ended.
            kit.ExpectModal(name, [](QS::LDialog& dialog, TestSupport::EditorKit& k) {
                k.Click(k.Find(dialog, u"buttonOK"));
            });
            EXPECT_EQ(dialogRCPtr->RunModal(), QS::LDialog::kResultOK);
            mWindowRCPtr = nullptr;
        }
    }
}

// --- The suffix text -------------------------------------------------------------------------

TEST_F(AddEditAppSkinDlgTest, SuffixTextBothWays)
{
    struct Case {
        std::u16string text;
        std::vector<std::u16string> suffixes;
        // What the suffixes read show the next time; the text itself unless a trailing
        // "." was dropped.
        std::u16string joined;
    };
    // Each "." ends a suffix, even an empty one, and text after the last "." counts only if there
    // is some. So "en..large" gives "en", "" and "large", while "en." gives just "en". "." gives
    // one empty suffix and "" gives none, yet both join to an empty text. Spaces are kept.
    const Case cases[] = {
        {u"", {}, u""},
        {u"en", {u"en"}, u"en"},
        {u"en.large", {u"en", u"large"}, u"en.large"},
        {u"en.", {u"en"}, u"en"},
        {u".en", {u"", u"en"}, u".en"},
        {u"en..large", {u"en", u"", u"large"}, u"en..large"},
        {u".", {u""}, u""},
        {u" en . x ", {u" en ", u" x "}, u" en . x "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        QS::Array<QS::WString> suffixes;
        // An entry already in the list shows that SplitSuffixes replaces the contents rather than
        // adding to them, even for an empty text.
        suffixes.Add(QSW("left over"));
        QS::LAddEditAppSkinDlg::SplitSuffixes(Wide(c.text), suffixes);
        EXPECT_EQ(Texts(suffixes), c.suffixes);
        EXPECT_EQ(Text(QS::LAddEditAppSkinDlg::JoinSuffixes(suffixes)), c.joined);
    }
}

// --- Set-up ----------------------------------------------------------------------------------

TEST_F(AddEditAppSkinDlgTest, SetupSkinByIndex)
{
    struct Case {
        const char* label;
        int32_t index;
        QS::Result expected;
        std::u16string title, name, suffixes;
    };
    // The title follows the index, not the result: -1 reports QS_E_FAIL yet leaves a usable add
    // dialog with empty boxes. With two names, index 2 is out of range and also fails, but under
    // the edit title.
    const Case cases[] = {
        {"adding", -1, QS::QS_E_FAIL, u"Add Application Skin", u"", u""},
        {"the first", 0, QS::QS_S_OK, u"Edit Application Skin", u"main", u"en.large"},
        {"the last", 1, QS::QS_S_OK, u"Edit Application Skin", u"Dark", u""},
        {"one past the end", 2, QS::QS_E_FAIL, u"Edit Application Skin", u"", u""},
    };
    QS::Array<QS::AppSkinName> names;
    names.Add(Name(u"main", {u"en", u"large"}));
    names.Add(Name(u"Dark"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh dialog for each row, so no title or text is left from the row before.
        QS::RCPtr<QS::LAddEditAppSkinDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        EXPECT_EQ(dialogRCPtr->SetupSkin(names, c.index), c.expected);
        EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), c.title);
        EXPECT_EQ(WindowTitle(), c.title);
        EXPECT_EQ(BoxText(*dialogRCPtr, u"textBoxSkinName"), c.name);
        EXPECT_EQ(BoxText(*dialogRCPtr, u"textBoxSkinSuffixes"), c.suffixes);
        // No RunModal ends the dialog here, so the window is closed by hand before its reference
        // is dropped.
        QS::CloseEditorWindow(mWindowRCPtr);
        mWindowRCPtr = nullptr;
    }
}

// --- Running it ------------------------------------------------------------------------------

TEST_F(AddEditAppSkinDlgTest, ScriptedRuns)
{
    struct Case {
        const char* label;
        int32_t index;
        // Typed over the boxes' texts; null leaves a box as it is.
        const char16_t* name;
        const char16_t* suffixes;
        int32_t expectedResult;
        QS::Result expectedRead;
        std::u16string readName;
        std::vector<std::u16string> readSuffixes;
    };
    // A null leaves the box alone, while u"" empties it: the row of spaces thus reads back no
    // suffixes, and its name counts as filled in. The cancel row empties the name too, showing
    // that only OK is held by it; the read then fails and the name stays "before".
    const Case cases[] = {
        {"edit, OK unchanged", 0, nullptr, nullptr, QS::LDialog::kResultOK, QS::QS_S_OK, u"main", {u"en", u"large"}},
        {"a trailing full stop", 0, nullptr, u"en.", QS::LDialog::kResultOK, QS::QS_S_OK, u"main", {u"en"}},
        {"a leading full stop", 0, nullptr, u".en", QS::LDialog::kResultOK, QS::QS_S_OK, u"main", {u"", u"en"}},
        {"a name of spaces", 0, u"   ", u"", QS::LDialog::kResultOK, QS::QS_S_OK, u"   ", {}},
        {"add", -1, u"Dark", u"en.large", QS::LDialog::kResultOK, QS::QS_S_OK, u"Dark", {u"en", u"large"}},
        {"cancel", 0, u"", nullptr, QS::LDialog::kResultCancel, QS::QS_E_FAIL, u"before", {}},
    };
    QS::Array<QS::AppSkinName> names;
    names.Add(Name(u"main", {u"en", u"large"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QS::RCPtr<QS::LAddEditAppSkinDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        // The result is not checked, since the add row gets QS_E_FAIL from index -1 and still
        // runs.
        dialogRCPtr->SetupSkin(names, c.index);
        const bool cancel = c.expectedResult == QS::LDialog::kResultCancel;
        // Capturing the row by reference is sound because RunModal plays the script within the
        // same pass of the loop.
        kit.ExpectModal(u"dialogAddEditSkin", [&c, cancel](QS::LDialog& dialog, TestSupport::EditorKit& k) {
            if (c.name != nullptr) {
                // Clearing first leaves only the typed text, whatever SetupSkin put in the box.
                k.ClearText(k.Find(dialog, u"textBoxSkinName"));
                k.TypeText(k.Find(dialog, u"textBoxSkinName"), c.name);
            }
            if (c.suffixes != nullptr) {
                k.ClearText(k.Find(dialog, u"textBoxSkinSuffixes"));
                k.TypeText(k.Find(dialog, u"textBoxSkinSuffixes"), c.suffixes);
            }
            k.Click(k.Find(dialog, cancel ? u"buttonCancel" : u"buttonOK"));
        });
        EXPECT_EQ(dialogRCPtr->RunModal(), c.expectedResult);
        QS::AppSkinName out = Name(u"before");
        EXPECT_EQ(dialogRCPtr->GetSkinName(out), c.expectedRead);
        EXPECT_EQ(Text(out.name), c.readName);
        EXPECT_EQ(Texts(out.suffixes), c.readSuffixes);
        mWindowRCPtr = nullptr;
    }
}

// OK is clicked twice in one run: with the name empty the dialog must stay open and show no
// message box, and with "x" typed it must close.
TEST_F(AddEditAppSkinDlgTest, OKWithAnEmptyBaseNameStaysOpenWithoutABox)
{
    QS::RCPtr<QS::LAddEditAppSkinDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    QS::Array<QS::AppSkinName> names;
    names.Add(Name(u"main", {u"en"}));
    dialogRCPtr->SetupSkin(names, 0);
    auto closedRCPtr = TestSupport::NotificationRecorder::Create();
    // Listening starts before RunModal, so a close at the first click is already recorded when the
    // script looks.
    closedRCPtr->Listen(QS::NotificationDistributorRCPtr(dialogRCPtr.Get()), {QSW("NID_DIALOG_CLOSED")});
    // Starts as true, so the check below fails if the script never gets as far as setting it.
    bool closedByFirstOK = true;
    kit.ExpectModal(u"dialogAddEditSkin", [&](QS::LDialog& dialog, TestSupport::EditorKit& k) {
        k.ClearText(k.Find(dialog, u"textBoxSkinName"));
        k.Click(k.Find(dialog, u"buttonOK"));
        // Has to be read between the two clicks, as the second one closes the dialog and sends the
        // same notification.
        closedByFirstOK = !closedRCPtr->Ids().empty();
        k.TypeText(k.Find(dialog, u"textBoxSkinName"), u"x");
        k.Click(k.Find(dialog, u"buttonOK"));
    });
    EXPECT_EQ(dialogRCPtr->RunModal(), QS::LDialog::kResultOK);
    closedRCPtr->StopListening();
    EXPECT_FALSE(closedByFirstOK);
    EXPECT_EQ(kit.MessageBoxCount(), 0);
    QS::AppSkinName out;
    ASSERT_EQ(dialogRCPtr->GetSkinName(out), QS::QS_S_OK);
    EXPECT_EQ(Text(out.name), u"x");
    // The suffixes from SetupSkin come through the held OK unchanged.
    EXPECT_EQ(Texts(out.suffixes), std::vector<std::u16string>{u"en"});
}

} // namespace AddEditAppSkinDlgTests
