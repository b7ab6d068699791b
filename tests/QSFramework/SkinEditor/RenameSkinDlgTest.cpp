/*
 * Exercises a modal rename dialog by opening it from copies of its descriptor, driving it with
 * scripted typing and clicks, and reading the answers back. A fixture holds the editor kit and the
 * window of the open dialog, while a probe subclass stands in for the dialog class and reports the
 * result of its Initialize through a global. Where the probe is used, its globals must be set
 * before the dialog is opened, because Initialize runs during opening. The tests cover the layout
 * and its broken variants, the titles, the enabling of OK with the delivered name and choice, and
 * the lookup among existing names.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/RenameSkinDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/QSFramework/SkinEditor/EditorDialogProbe.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/MemoryWindowSystem.h"

namespace RenameSkinDlgTests {

using EditorDialogProbe::AddEditorDescriptorCopy;
using EditorDialogProbe::ChildEdit;
using EditorDialogProbe::Wide;

// Marks that Initialize has not run, so a check against QS_S_OK or QS_E_FAIL cannot pass on a
// probe that was never created.
constexpr QS::Result kNotRun = 0x12345;

// What the last probe dialog's Initialize answered, and the text it puts into the new-name
// box first, as a layout that fills the box would.
QS::Result gProbeInitResult = kNotRun;
std::u16string gProbePrefill;

// Inherits the constructors so that LControl::Create can build it from a copied descriptor in
// place of the real dialog class. It changes no behaviour beyond the optional prefill and the
// recorded result.
class ProbeRenameDlg : public QS::LRenameSkinDlg {
public:
    using QS::LRenameSkinDlg::LRenameSkinDlg;

    // The result has to go through a global because Open hands back only the dialog, and it does
    // so even when Initialize fails.
    QS::Result Initialize() override
    {
        // The text must be in the box before the base Initialize runs, so that the base class
        // meets it as existing content and not as a change made by the user. Filling it afterwards
        // would defeat the row that expects OK to stay disabled for an untouched prefill.
        if (!gProbePrefill.empty()) {
            if (auto boxRCPtr = QS::RCPtr<QS::LTextBox>::Downcast(GetChild(QSW("textBoxNewSkinName"))))
                boxRCPtr->SetText(Wide(gProbePrefill));
        }
        gProbeInitResult = QS::LRenameSkinDlg::Initialize();
        return gProbeInitResult;
    }
};

// Keeps the order and any duplicates of the input, which matters because FindExistingName answers
// with an index into this list.
QS::StringArrayT<QS::WChar, char> Names(const std::vector<std::u16string>& names)
{
    QS::StringArrayT<QS::WChar, char> array;
    for (const std::u16string& name : names)
        array.Add(Wide(name));
    return array;
}

// Copies by the stored length, not up to a terminator, so the comparison covers the whole string.
// The result is an owning copy that stays valid after the source changes, as with titleBefore.
std::u16string Text(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

class RenameSkinDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gProbeInitResult = kNotRun;
        gProbePrefill.clear();
    }
    void TearDown() override
    {
        // The window reference goes before Finish runs. Left to the member destructors, it would
        // be released only after the kit had already finished.
        mWindowRCPtr = nullptr;
        kit.Finish();
    }

    // Stores the new window in mWindowRCPtr, so a test that opens several dialogs clears that
    // member between them. The default name is the original descriptor, which creates the plain
    // dialog and leaves the probe globals alone.
    QS::RCPtr<QS::LRenameSkinDlg> Open(std::u16string_view name = u"dialogRenameSkin")
    {
        return QS::CreateModalEditorDialog<QS::LRenameSkinDlg>(mWindowRCPtr, Wide(name));
    }

    // Asks the window system for the title instead of the dialog, which shows that a new label
    // text also reached the window. Without a window or its services the answer is empty, so the
    // comparison fails instead of dereferencing null.
    std::u16string WindowTitle()
    {
        QS::IWindowOSServices* services = mWindowRCPtr ? mWindowRCPtr->GetWindowServices() : nullptr;
        return services != nullptr ? kit.System().GetTitle(services->GetWindowHandle()) : std::u16string();
    }

    TestSupport::EditorKit kit;
    QS::RCPtr<QS::LRootWindow> mWindowRCPtr;
};

// --- Layout ----------------------------------------------------------------------------------

enum class ChildClass { TextBox, Button };

struct LayoutRow {
    std::u16string_view child;
    ChildClass required;
};

// The children without which Initialize must fail, each with the class it needs. The cancel button
// is left out, since the broken-layout test relies on it to close the dialog.
constexpr LayoutRow kLayout[] = {
    {u"textBoxCurrentSkinName", ChildClass::TextBox},
    {u"textBoxNewSkinName", ChildClass::TextBox},
    {u"buttonRenameAllInstances", ChildClass::Button},
    {u"buttonBranchToNewSkin", ChildClass::Button},
    {u"buttonBranchAndRevertAllOthers", ChildClass::Button},
    {u"buttonOK", ChildClass::Button},
};

TEST_F(RenameSkinDlgTest, DocumentLayoutBindsEveryChildAndStartsWithRenameAllOnAndOKDisabled)
{
    AddEditorDescriptorCopy(u"dialogRenameSkin", u"dialogRenameSkinProbe", &QS::LControl::Create<ProbeRenameDlg>,
                            ChildEdit::None, u"", u"");
    QS::RCPtr<QS::LRenameSkinDlg> dialogRCPtr = Open(u"dialogRenameSkinProbe");
    ASSERT_TRUE(dialogRCPtr);
    EXPECT_EQ(gProbeInitResult, QS::QS_S_OK);
    for (const LayoutRow& row : kLayout) {
        // Narrowing each UTF-16 unit to a char is lossless here because the child names are plain
        // ASCII.
        SCOPED_TRACE(std::string(row.child.begin(), row.child.end()));
        QS::RCPtr<QS::LControl> childRCPtr = kit.Find(*dialogRCPtr, row.child);
        ASSERT_TRUE(childRCPtr);
        EXPECT_EQ(childRCPtr->GetParent().Get(), dialogRCPtr.Get());
        if (row.required == ChildClass::TextBox) {
            EXPECT_TRUE(dynamic_cast<QS::LTextBox*>(childRCPtr.Get()));
        } else {
            EXPECT_TRUE(dynamic_cast<QS::LButton*>(childRCPtr.Get()));
        }
    }
    EXPECT_TRUE(kit.FindAs<QS::LTextBox>(*dialogRCPtr, u"textBoxCurrentSkinName")->IsReadOnly());
    EXPECT_FALSE(kit.FindAs<QS::LTextBox>(*dialogRCPtr, u"textBoxNewSkinName")->IsReadOnly());
    // Exactly one of the three choices starts on, and it is the one later read back as choice 0
    // when no choice is clicked.
    EXPECT_TRUE(kit.FindAs<QS::LButton>(*dialogRCPtr, u"buttonRenameAllInstances")->IsOn());
    EXPECT_FALSE(kit.FindAs<QS::LButton>(*dialogRCPtr, u"buttonBranchToNewSkin")->IsOn());
    EXPECT_FALSE(kit.FindAs<QS::LButton>(*dialogRCPtr, u"buttonBranchAndRevertAllOthers")->IsOn());
    EXPECT_FALSE(kit.FindAs<QS::LButton>(*dialogRCPtr, u"buttonOK")->IsEnabled(false));
    EXPECT_TRUE(kit.Find(*dialogRCPtr, u"buttonCancel"));
}

// Breaks one required child at a time, first by removing it and then by putting a label in its
// place, so both a missing child and one of the wrong class are covered.
TEST_F(RenameSkinDlgTest, LayoutWithoutARequiredChildFailsInitializeAndLeavesTheDialogInert)
{
    int32_t copy = 0;
    for (const LayoutRow& row : kLayout) {
        for (ChildEdit edit : {ChildEdit::Remove, ChildEdit::ReplaceWithLabel}) {
            SCOPED_TRACE(std::string(row.child.begin(), row.child.end()) +
                         (edit == ChildEdit::Remove ? " removed" : " a label"));
            // Gives each copy its own descriptor name, since the modal script is registered by
            // name. Six rows with two edits each use the letters A to L.
            const std::u16string name = u"dialogRenameSkinBroken" + std::u16string(1, static_cast<char16_t>(u'A' + copy++));
            AddEditorDescriptorCopy(u"dialogRenameSkin", name, &QS::LControl::Create<ProbeRenameDlg>, edit, row.child,
                                    u"labelNewSkinName");
            // Reset on each pass, as a failure left over from the previous copy would otherwise
            // satisfy the next check.
            gProbeInitResult = kNotRun;
            QS::RCPtr<QS::LRenameSkinDlg> dialogRCPtr = Open(name);
            ASSERT_TRUE(dialogRCPtr);
            EXPECT_EQ(gProbeInitResult, QS::QS_E_FAIL);
            // Taken before the calls below, so the later comparison shows that neither of them
            // retitled the dialog.
            const std::u16string titleBefore = Text(dialogRCPtr->GetLabelText());

            EXPECT_EQ(dialogRCPtr->SetupSimpleRename(Wide(u"Skin"), Wide(u"Main"), Names({u"Main"})), QS::QS_E_FAIL);
            dialogRCPtr->ShowBranchButtons(true);
            EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), titleBefore);
            EXPECT_TRUE(dialogRCPtr->GetKindWord().IsEmpty());
            auto currentRCPtr = QS::RCPtr<QS::LTextBox>::Downcast(dialogRCPtr->GetChild(QSW("textBoxCurrentSkinName")));
            if (currentRCPtr) {
                EXPECT_TRUE(currentRCPtr->GetLabelText().IsEmpty());
            }

            // Either handle can be empty, because the broken child may be this very one. The
            // script therefore tests them before use.
            auto newNameRCPtr = QS::RCPtr<QS::LTextBox>::Downcast(dialogRCPtr->GetChild(QSW("textBoxNewSkinName")));
            auto okRCPtr = QS::RCPtr<QS::LButton>::Downcast(dialogRCPtr->GetChild(QSW("buttonOK")));
            // Registered before RunModal, which plays it. Typing a name that would be acceptable
            // must not enable OK, and clicking the disabled OK must not end the dialog, or the
            // result would not be kResultCancel.
            kit.ExpectModal(name, [&](QS::LDialog&, TestSupport::EditorKit& scriptKit) {
                if (newNameRCPtr)
                    scriptKit.TypeText(newNameRCPtr, u"Fresh");
                if (okRCPtr) {
                    EXPECT_FALSE(okRCPtr->IsEnabled(false));
                    scriptKit.Click(okRCPtr);
                }
                scriptKit.Click(scriptKit.Find(*dialogRCPtr, u"buttonCancel"));
            });
            EXPECT_EQ(dialogRCPtr->RunModal(), QS::LDialog::kResultCancel);

            // Both start with recognisable values, so the checks after the two failing calls prove
            // that neither output was written.
            QS::WString newName(QSW("untouched"));
            int32_t choice = -7;
            EXPECT_EQ(dialogRCPtr->GetNewName(newName), QS::QS_E_FAIL);
            EXPECT_EQ(dialogRCPtr->GetRenameChoice(newName, choice), QS::QS_E_FAIL);
            EXPECT_EQ(Text(newName), u"untouched");
            EXPECT_EQ(choice, -7);
            dialogRCPtr = nullptr;
            // The window has to be closed while the member still refers to it; only then is the
            // reference cleared for the next copy.
            QS::CloseEditorWindow(mWindowRCPtr);
            mWindowRCPtr = nullptr;
        }
    }
}

// --- Titles ----------------------------------------------------------------------------------

TEST_F(RenameSkinDlgTest, TitleFollowsTheKindWordAndTheBranchChoicesOnceSetUp)
{
    struct Case {
        const char* name;
        std::u16string_view kind;
        // Calls of ShowBranchButtons after the set-up, in order.
        std::vector<bool> branchCalls;
        std::u16string_view title;
    };
    const Case cases[] = {
        {"plain rename of a look", u"Look", {}, u"Rename Look"},
        {"skin with its choices shown", u"Skin", {true}, u"Rename/Branch Skin"},
        {"skin with its choices hidden again", u"Skin", {true, false}, u"Rename Skin"},
        {"control class", u"Control Class", {}, u"Rename Control Class"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<QS::LRenameSkinDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        // Titled when the window was made, while the layout still showed the choices and
        // before the caller said what is renamed.
        EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"Rename/Branch Skin");
        // Setting up also hides the branch choices: with no later ShowBranchButtons call, the
        // title drops from "Rename/Branch Skin" to "Rename Look" and the three buttons are
        // expected to be invisible.
        dialogRCPtr->SetupSimpleRename(Wide(c.kind), Wide(u"Main"), Names({u"Main"}));
        for (bool show : c.branchCalls)
            dialogRCPtr->ShowBranchButtons(show);
        EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), c.title);
        EXPECT_EQ(WindowTitle(), c.title);
        EXPECT_EQ(Text(kit.FindAs<QS::LTextBox>(*dialogRCPtr, u"textBoxCurrentSkinName")->GetLabelText()), u"Main");
        // The last call decides, so {true, false} gives hidden, and no call at all also gives
        // hidden. The empty test comes first because back() on an empty vector is undefined.
        const bool shown = !c.branchCalls.empty() && c.branchCalls.back();
        for (std::u16string_view choice :
             {u"buttonRenameAllInstances", u"buttonBranchToNewSkin", u"buttonBranchAndRevertAllOthers"})
            EXPECT_EQ(kit.Find(*dialogRCPtr, choice)->IsVisible(false), shown);
        dialogRCPtr = nullptr;
        QS::CloseEditorWindow(mWindowRCPtr);
        mWindowRCPtr = nullptr;
    }
}

// --- The new name, the OK button and the read-back ------------------------------------------

struct Step {
    // Look does nothing to the dialog and only checks the OK button as it stands.
    enum Kind { Type, Clear, Click, Look };
    Kind kind;
    // The characters to add for Type, or the name of the child to press for Click; Clear and Look
    // ignore it.
    std::u16string_view text;
    // The state expected right after this step, not at the end of the script.
    bool okEnabled;
};

struct RenameCase {
    const char* name;
    std::u16string_view kind;
    std::vector<std::u16string> existing;
    // Shows the choices after the set-up and selects GetRenameChoice for the read-back instead of
    // GetNewName.
    bool branch;
    std::u16string_view prefill;
    std::vector<Step> steps;
    // The button that closes the dialog, from which the expected modal result is also derived.
    // Rows ending with OK disabled use the cancel button.
    std::u16string_view endWith;
    // The read-back: the name of GetNewName, or of GetRenameChoice with the choice.
    QS::Result expectedResult;
    std::u16string_view expectedName;
    // 0 renames all instances, 1 branches to a new skin and 2 also reverts all others. Rows
    // without branching carry -1, which is not checked.
    int32_t expectedChoice;
};

TEST_F(RenameSkinDlgTest, OKFollowsTheNewNameFromItsFirstChangeAndTheAnswerIsReadBack)
{
    constexpr QS::Result kFail = QS::QS_E_FAIL;
    // Typed text adds to what is in the box, so states build up over the steps: "Mai" is free, "n"
    // makes it the taken "Main", and after clearing, "main" is free again because case counts. The
    // last two rows pin down a difference on a refused name: GetRenameChoice leaves the name
    // untouched but writes the choice, while GetNewName fails and still delivers the taken name.
    const RenameCase cases[] = {
        {"a pre-filled acceptable name keeps OK disabled until it changes", u"Look", {u"Main", u"Dark"}, false,
         u"Fresh", {{Step::Look, u"", false}, {Step::Type, u"2", true}}, u"buttonOK", 0, u"Fresh2", -1},
        {"a taken name in the same case disables OK, in another case enables it", u"Look", {u"Main", u"Dark"}, false,
         u"",
         {{Step::Type, u"Mai", true}, {Step::Type, u"n", false}, {Step::Clear, u"", false},
          {Step::Type, u"main", true}},
         u"buttonOK", 0, u"main", -1},
        {"an empty list accepts any non-empty name", u"Visual Part", {}, false, u"",
         {{Step::Type, u"x", true}, {Step::Clear, u"", false}, {Step::Type, u"Main", true}}, u"buttonOK", 0, u"Main",
         -1},
        {"a name with a colon is refused for a control class", u"Control Class", {u"Framework.Label"}, false, u"",
         {{Step::Type, u"My", true}, {Step::Type, u":", false}, {Step::Type, u"Class", false}, {Step::Clear, u"", false},
          {Step::Type, u"MyClass", true}},
         u"buttonOK", 0, u"MyClass", -1},
        {"a name with a colon is accepted for a look", u"Look", {}, false, u"", {{Step::Type, u"a:b", true}},
         u"buttonOK", 0, u"a:b", -1},
        {"rename in all instances by default", u"Skin", {u"Main"}, true, u"", {{Step::Type, u"Dark", true}},
         u"buttonOK", 0, u"Dark", 0},
        {"branch to a new skin", u"Skin", {u"Main"}, true, u"",
         {{Step::Type, u"Dark", true}, {Step::Click, u"buttonBranchToNewSkin", true}}, u"buttonOK", 0, u"Dark", 1},
        {"branch and revert all others", u"Skin", {u"Main"}, true, u"",
         {{Step::Click, u"buttonBranchToNewSkin", false}, {Step::Click, u"buttonBranchAndRevertAllOthers", false},
          {Step::Type, u"Dark", true}},
         u"buttonOK", 0, u"Dark", 2},
        {"branch and revert with a taken name still writes the choice", u"Skin", {u"Main", u"Dark"}, true, u"",
         {{Step::Type, u"Dark", false}, {Step::Click, u"buttonBranchAndRevertAllOthers", false}}, u"buttonCancel",
         kFail, u"untouched", 2},
        {"a taken plain name is delivered all the same", u"NonClientList", {u"Frame"}, false, u"",
         {{Step::Type, u"Frame", false}}, u"buttonCancel", kFail, u"Frame", -1},
    };
    char16_t row = u'A';
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned for every row, including those without a prefill, so that the text of an
        // earlier row does not leak into this dialog. It must precede Open, where Initialize reads
        // it.
        gProbePrefill = std::u16string(c.prefill);
        const std::u16string descriptorName = u"dialogRenameSkinRow" + std::u16string(1, row++);
        AddEditorDescriptorCopy(u"dialogRenameSkin", descriptorName, &QS::LControl::Create<ProbeRenameDlg>,
                                ChildEdit::None, u"", u"");
        QS::RCPtr<QS::LRenameSkinDlg> dialogRCPtr = Open(descriptorName);
        ASSERT_TRUE(dialogRCPtr);
        dialogRCPtr->SetupSimpleRename(Wide(c.kind), Wide(u"Main"), Names(c.existing));
        // Comes after SetupSimpleRename, which hides the choices again.
        if (c.branch)
            dialogRCPtr->ShowBranchButtons(true);

        kit.ExpectModal(descriptorName, [&c](QS::LDialog& dialog, TestSupport::EditorKit& scriptKit) {
            QS::RCPtr<QS::LControl> boxRCPtr = scriptKit.Find(dialog, u"textBoxNewSkinName");
            QS::RCPtr<QS::LButton> okRCPtr = scriptKit.FindAs<QS::LButton>(dialog, u"buttonOK");
            ASSERT_TRUE(boxRCPtr && okRCPtr);
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const Step& step = c.steps[i];
                SCOPED_TRACE("step " + std::to_string(i));
                if (step.kind == Step::Type)
                    scriptKit.TypeText(boxRCPtr, step.text);
                else if (step.kind == Step::Clear)
                    scriptKit.ClearText(boxRCPtr);
                else if (step.kind == Step::Click)
                    scriptKit.Click(scriptKit.Find(dialog, step.text));
                // Checked while the dialog is still running, after each step, so a wrong state in
                // the middle cannot be masked by a later one.
                EXPECT_EQ(okRCPtr->IsEnabled(false), step.okEnabled);
            }
            scriptKit.Click(scriptKit.Find(dialog, c.endWith));
        });
        const int32_t expectedRun =
            c.endWith == u"buttonOK" ? QS::LDialog::kResultOK : QS::LDialog::kResultCancel;
        EXPECT_EQ(dialogRCPtr->RunModal(), expectedRun);

        QS::WString newName(QSW("untouched"));
        if (c.branch) {
            // Starts outside the range 0 to 2, so an expected 0 proves that the call wrote the
            // value.
            int32_t choice = -1;
            EXPECT_EQ(dialogRCPtr->GetRenameChoice(newName, choice), c.expectedResult);
            EXPECT_EQ(choice, c.expectedChoice);
        } else {
            EXPECT_EQ(dialogRCPtr->GetNewName(newName), c.expectedResult);
        }
        EXPECT_EQ(Text(newName), c.expectedName);
        // Both references are dropped before the next row opens its own dialog and window.
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

TEST_F(RenameSkinDlgTest, FindExistingNameComparesExactly)
{
    QS::RCPtr<QS::LRenameSkinDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    // Holds a duplicate and an empty entry on purpose: "Main" must give its first position, 0 and
    // not 3, and the empty text must match entry 1 instead of counting as not found.
    QS::StringArrayT<QS::WChar, char> names = Names({u"Main", u"", u"Dark", u"Main"});
    dialogRCPtr->SetupSimpleRename(Wide(u"Look"), Wide(u"Main"), names);
    struct Case {
        std::u16string_view text;
        int32_t index;
    };
    // The rows giving -1 differ from an entry by case or a trailing space, or are absent
    // altogether, which rules out case folding and trimming.
    const Case cases[] = {{u"Main", 0}, {u"Dark", 2}, {u"", 1}, {u"main", -1}, {u"Main ", -1}, {u"Light", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(dialogRCPtr->FindExistingName(Wide(c.text)), c.index) << std::string(c.text.begin(), c.text.end());
    mWindowRCPtr = nullptr;
}

} // namespace RenameSkinDlgTests
