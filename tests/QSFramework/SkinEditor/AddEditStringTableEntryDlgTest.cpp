/*
 * Tests the dialog that adds or edits a string table entry, driving it through its controls as a
 * user would. The fixture opens the dialog in an editor window, and RunWithOK plays a script of
 * typing and clicks inside a modal run. After that the tests read the outcome with GetEntry, the
 * counterpart of Setup. A probe subclass, created through copies of the dialog's descriptor,
 * records what Initialize returned, so complete and broken layouts can be told apart. The later
 * tests check how ids are upper-cased and added to the list, and how line feeds, tabs and
 * backslashes are escaped for display and decoded again.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/AddEditStringTableEntryDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/QSFramework/SkinEditor/EditorDialogProbe.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/NotificationRecorder.h"

namespace AddEditStringTableEntryDlgTests {

using EditorDialogProbe::AddEditorDescriptorCopy;
using EditorDialogProbe::ChildEdit;
using EditorDialogProbe::Wide;

// Marks that Initialize has not run. The checks against QS_S_OK and kFail prove something only as
// long as this equals neither.
constexpr QS::Result kNotRun = 0x12345;
constexpr QS::Result kFail = QS::QS_E_FAIL;
constexpr std::u16string_view kDialogName = u"dialogAddEditStringTableEntry";

// Global because the probe is built by a creator function handed to the descriptor, which leaves
// the test no place to pass a result object in. It holds one result at a time, so it must be reset
// before a dialog whose result matters is opened.
QS::Result gProbeInitResult = kNotRun;

// Behaves like the real dialog and only makes the result of Initialize visible. Opening still
// hands back a dialog when Initialize fails, so the returned pointer alone would not reveal the
// failure.
class ProbeStringEntryDlg : public QS::LAddEditStringTableEntryDlg {
public:
    using QS::LAddEditStringTableEntryDlg::LAddEditStringTableEntryDlg;

    QS::Result Initialize() override
    {
        gProbeInitResult = QS::LAddEditStringTableEntryDlg::Initialize();
        return gProbeInitResult;
    }
};

std::u16string Text(const QS::WString& text)
{
    // The length is passed explicitly, so the copy does not stop at an embedded null character.
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

std::vector<std::u16string> ItemTexts(QS::LComboBox& combo)
{
    std::vector<std::u16string> texts;
    const QS::RCPtr<QS::LListBox> listRCPtr = combo.GetListBox();
    // A combo box without a list box gives an empty vector, because the loop condition tests the
    // pointer before asking for the count.
    for (uint32_t i = 0; listRCPtr && i < listRCPtr->GetItemCount(); ++i)
        texts.push_back(Text(QS::GetObjectText(listRCPtr->GetItemObjectAt(i))));
    return texts;
}

// What the id combo box shows in its text box.
std::u16string IdShown(QS::LComboBox& combo)
{
    // Falls back to the combo box's own label when it has no text box, so a call never
    // dereferences a null text box.
    return combo.GetTextBox() ? Text(combo.GetTextBox()->GetLabelText()) : Text(combo.GetLabelText());
}

class AddEditStringTableEntryDlgTest : public ::testing::Test {
protected:
    void SetUp() override { gProbeInitResult = kNotRun; }
    void TearDown() override
    {
        // Released here because the member would otherwise hold the window until the fixture is
        // destroyed, which is after Finish.
        mWindowRCPtr = nullptr;
        kit.Finish();
    }

    QS::RCPtr<QS::LAddEditStringTableEntryDlg> Open(std::u16string_view name = kDialogName)
    {
        // mWindowRCPtr is handed to the call together with the name, and Close later uses the same
        // member to close the window. One fixture therefore tracks one open dialog at a time, and
        // loops drop both references before the next pass.
        return QS::CreateModalEditorDialog<QS::LAddEditStringTableEntryDlg>(mWindowRCPtr, Wide(name));
    }
    void Close()
    {
        if (mWindowRCPtr)
            QS::CloseEditorWindow(mWindowRCPtr);
        mWindowRCPtr = nullptr;
    }

    QS::RCPtr<QS::LComboBox> IdCombo(QS::LControl& dialog)
    {
        return kit.FindAs<QS::LComboBox>(dialog, u"comboTextBoxStringTableEntryID");
    }
    QS::RCPtr<QS::LTextBox> ValueBox(QS::LControl& dialog)
    {
        return kit.FindAs<QS::LTextBox>(dialog, u"textBoxStringTableEntryValue");
    }
    QS::RCPtr<QS::LTextBox> HelpBox(QS::LControl& dialog)
    {
        return kit.FindAs<QS::LTextBox>(dialog, u"textBoxStringTableEntryHelp");
    }

    // Runs the dialog with the script and answers the result; OK that a veto keeps open
    // is followed by Cancel, so `closedByOK` tells whether OK went through.
    int32_t RunWithOK(QS::LAddEditStringTableEntryDlg& dialog, const std::function<void(QS::LDialog&)>& act,
                      bool* closedByOK = nullptr, std::u16string_view name = kDialogName)
    {
        // Listening has to start before RunModal, since the script decides by the recorded
        // NID_DIALOG_CLOSED whether the click on OK went through.
        auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
        recorderRCPtr->Listen(QS::NotificationDistributorRCPtr(&dialog), {QSW("NID_DIALOG_CLOSED")});
        // Registers the script before RunModal starts the dialog. The lambda captures locals by
        // reference, which holds because RunModal returns before this function does. The name must
        // be that of the dialog actually run, so a dialog opened from a descriptor copy needs its
        // own name passed in.
        kit.ExpectModal(name, [&](QS::LDialog& modal, TestSupport::EditorKit& scriptKit) {
            act(modal);
            scriptKit.Click(scriptKit.Find(modal, u"buttonOK"));
            if (closedByOK != nullptr)
                *closedByOK = !recorderRCPtr->Ids().empty();
            // Without this click a refused OK would leave the dialog open and RunModal waiting.
            // With it, the result is kResultCancel in that case, so callers can detect a veto from
            // the result alone.
            if (recorderRCPtr->Ids().empty())
                scriptKit.Click(scriptKit.Find(modal, u"buttonCancel"));
        });
        const int32_t result = dialog.RunModal();
        recorderRCPtr->StopListening();
        return result;
    }

    // Declared before the window reference, so it is destroyed after it.
    TestSupport::EditorKit kit;
    QS::RCPtr<QS::LRootWindow> mWindowRCPtr;
};

// --- Layout -----------------------------------------------------------------------------------

enum class ChildClass { ComboBox, TextBox, Button };

struct LayoutRow {
    std::u16string_view child;
    ChildClass required;
};

// The order matters: the broken layout test takes the first three rows as the children Initialize
// depends on, and the two buttons must stay behind them.
constexpr LayoutRow kLayout[] = {
    {u"comboTextBoxStringTableEntryID", ChildClass::ComboBox},
    {u"textBoxStringTableEntryValue", ChildClass::TextBox},
    {u"textBoxStringTableEntryHelp", ChildClass::TextBox},
    {u"buttonOK", ChildClass::Button},
    {u"buttonCancel", ChildClass::Button},
};

// Uses dynamic_cast, so a class derived from the required one passes as well, and a null control
// gives false.
bool IsOfClass(QS::LControl* control, ChildClass required)
{
    switch (required) {
    case ChildClass::ComboBox:
        return dynamic_cast<QS::LComboBox*>(control) != nullptr;
    case ChildClass::TextBox:
        return dynamic_cast<QS::LTextBox*>(control) != nullptr;
    case ChildClass::Button:
        return dynamic_cast<QS::LButton*>(control) != nullptr;
    }
    return false;
}

TEST_F(AddEditStringTableEntryDlgTest, DocumentLayoutBindsEveryChildAndOffersTheKnownIds)
{
    AddEditorDescriptorCopy(kDialogName, u"dialogStringEntryProbe", &QS::LControl::Create<ProbeStringEntryDlg>,
                            ChildEdit::None, u"", u"");
    QS::RCPtr<QS::LAddEditStringTableEntryDlg> dialogRCPtr = Open(u"dialogStringEntryProbe");
    ASSERT_TRUE(dialogRCPtr);
    EXPECT_EQ(gProbeInitResult, QS::QS_S_OK);
    for (const LayoutRow& row : kLayout) {
        // Narrowing each char16_t to char is lossless here because the child names are plain
        // ASCII.
        SCOPED_TRACE(std::string(row.child.begin(), row.child.end()));
        QS::RCPtr<QS::LControl> childRCPtr = kit.Find(*dialogRCPtr, row.child);
        ASSERT_TRUE(childRCPtr);
        // The child must sit directly under the dialog, not merely somewhere deeper in its tree.
        EXPECT_EQ(childRCPtr->GetParent().Get(), dialogRCPtr.Get());
        EXPECT_TRUE(IsOfClass(childRCPtr.Get(), row.required));
    }

    QS::RCPtr<QS::LComboBox> comboRCPtr = IdCombo(*dialogRCPtr);
    EXPECT_TRUE(comboRCPtr->HasTextBox());
    EXPECT_TRUE(comboRCPtr->mAddTypedText);
    // Every id the program knows, ascending by code unit: the test skin's, the editor's own.
    const std::vector<std::u16string> ids = ItemTexts(*comboRCPtr);
    const QS::Array<QS::WString>& known = QS::LStringTable::GetKnownStringIds();
    ASSERT_EQ(ids.size(), known.GetCount());
    // The strict comparison also rules out duplicates. Together with the equal counts above, it
    // would catch an id listed twice.
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_LT(ids[i - 1], ids[i]);
    for (std::u16string_view id : {u"LABEL", u"LABEL_EDIT_STRING_TABLE_ENTRY"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << "missing a known id";
    // A freshly opened dialog has ids to offer but none selected.
    EXPECT_EQ(comboRCPtr->GetSelectedIndex(), -1);
    EXPECT_TRUE(HelpBox(*dialogRCPtr)->KeepsVerticalKeys());
    EXPECT_FALSE(ValueBox(*dialogRCPtr)->KeepsVerticalKeys());
    // Adding keeps the layout's title.
    EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"String Table Entry");
}

// Breaks the layout in six ways: each of three children is first removed and then replaced by a
// label. The dialog must still open, refuse Setup and GetEntry, and close normally on OK.
TEST_F(AddEditStringTableEntryDlgTest, LayoutWithoutARequiredChildFailsInitializeAndLeavesTheDialogInert)
{
    int32_t copy = 0;
    for (size_t row = 0; row < 3; ++row) {
        const std::u16string_view child = kLayout[row].child;
        for (ChildEdit edit : {ChildEdit::Remove, ChildEdit::ReplaceWithLabel}) {
            SCOPED_TRACE(std::string(child.begin(), child.end()) + (edit == ChildEdit::Remove ? " removed" : " a label"));
            // Gives each pass its own descriptor name, ending in A for the first pass and F for
            // the sixth, so no copy collides with an earlier one.
            const std::u16string name = u"dialogStringEntryBroken" + std::u16string(1, char16_t(u'A' + copy++));
            AddEditorDescriptorCopy(kDialogName, name, &QS::LControl::Create<ProbeStringEntryDlg>, edit, child,
                                    u"labelStringTableEntryID");
            // Without the reset, kFail from the previous pass would satisfy the check even if
            // Initialize did not run this time.
            gProbeInitResult = kNotRun;
            QS::RCPtr<QS::LAddEditStringTableEntryDlg> dialogRCPtr = Open(name);
            ASSERT_TRUE(dialogRCPtr);
            EXPECT_EQ(gProbeInitResult, kFail);

            EXPECT_EQ(dialogRCPtr->Setup(Wide(u"SOME_ID"), Wide(u"value"), Wide(u"help")), kFail);
            // The title stays that of the layout. This differs from Setup with an empty id on an
            // intact dialog, which also returns kFail but does change the title.
            EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"String Table Entry");
            // In every pass one of these three is missing or has the wrong class, so each pointer
            // is tested for null before use.
            auto comboRCPtr = QS::RCPtr<QS::LComboBox>::Downcast(
                dialogRCPtr->GetChild(QSW("comboTextBoxStringTableEntryID")));
            auto valueRCPtr = QS::RCPtr<QS::LTextBox>::Downcast(
                dialogRCPtr->GetChild(QSW("textBoxStringTableEntryValue")));
            auto helpRCPtr = QS::RCPtr<QS::LTextBox>::Downcast(
                dialogRCPtr->GetChild(QSW("textBoxStringTableEntryHelp")));
            if (comboRCPtr) {
                EXPECT_EQ(IdShown(*comboRCPtr), u"");
            }
            if (valueRCPtr) {
                EXPECT_TRUE(valueRCPtr->GetLabelText().IsEmpty());
            }
            if (helpRCPtr) {
                EXPECT_TRUE(helpRCPtr->GetLabelText().IsEmpty());
            }

            // The user fills what there is and confirms; nothing can be read back.
            const auto fill = [&](QS::LDialog&) {
                if (comboRCPtr)
                    kit.TypeAndEnter(comboRCPtr, u"typed_id");
                if (valueRCPtr)
                    kit.TypeText(valueRCPtr, u"v\\n");
                if (helpRCPtr)
                    kit.TypeText(helpRCPtr, u"h");
            };
            // A vetoed OK would be followed by Cancel, so kResultOK shows that the dialog closes
            // on OK even though it has no usable set of controls.
            const int32_t result = RunWithOK(*dialogRCPtr, fill, nullptr, name);
            EXPECT_EQ(result, QS::LDialog::kResultOK);
            // Filled beforehand so that a failing GetEntry that still writes to its outputs is
            // noticed.
            QS::WString id(QSW("id")), value(QSW("value")), help(QSW("help"));
            EXPECT_EQ(dialogRCPtr->GetEntry(id, value, help), kFail);
            EXPECT_EQ(Text(id), u"id");
            EXPECT_EQ(Text(value), u"value");
            EXPECT_EQ(Text(help), u"help");
            dialogRCPtr = nullptr;
            Close();
        }
    }
}

// --- The id -----------------------------------------------------------------------------------

TEST_F(AddEditStringTableEntryDlgTest, TypedIdIsUpperCasedAndANewOneBecomesTheSelectedLastItem)
{
    struct Case {
        const char* name;
        std::u16string_view typed;
        std::u16string_view id;
        // Whether the list grows by the id, appended last.
        bool added;
    };
    const Case cases[] = {
        {"a new id in lower case", u"my_new_id", u"MY_NEW_ID", true},
        {"a new id in mixed case", u"Mixed_Id2", u"MIXED_ID2", true},
        {"a known id typed in lower case selects it", u"label", u"LABEL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<QS::LAddEditStringTableEntryDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        QS::RCPtr<QS::LComboBox> comboRCPtr = IdCombo(*dialogRCPtr);
        // Taken before typing, as the reference for growth. With n ids, entering "my_new_id" must
        // give n + 1 items and select index n, while "label" must leave n items and select the
        // existing LABEL.
        const std::vector<std::u16string> before = ItemTexts(*comboRCPtr);
        bool closedByOK = false;
        const int32_t result = RunWithOK(
            *dialogRCPtr,
            [&](QS::LDialog&) {
                kit.TypeAndEnter(comboRCPtr, c.typed);
                EXPECT_EQ(IdShown(*comboRCPtr), c.id);
                const std::vector<std::u16string> after = ItemTexts(*comboRCPtr);
                // A failing ASSERT leaves only this lambda. RunWithOK then still clicks its
                // buttons, so the modal run ends.
                ASSERT_EQ(after.size(), before.size() + (c.added ? 1 : 0));
                // Guards the cast below: an index of -1 converted to size_t would read far outside
                // the vector.
                ASSERT_GE(comboRCPtr->GetSelectedIndex(), 0);
                EXPECT_EQ(after[static_cast<size_t>(comboRCPtr->GetSelectedIndex())], c.id);
                if (c.added) {
                    EXPECT_EQ(comboRCPtr->GetSelectedIndex(), static_cast<int32_t>(after.size()) - 1);
                }
            },
            &closedByOK);
        EXPECT_TRUE(closedByOK);
        EXPECT_EQ(result, QS::LDialog::kResultOK);
        QS::WString id, value, help;
        EXPECT_EQ(dialogRCPtr->GetEntry(id, value, help), QS::QS_S_OK);
        EXPECT_EQ(Text(id), c.id);
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

// The counterpart to typing: an id passed to Setup is not upper-cased, so an entry with a lower
// case id can be edited without being renamed.
TEST_F(AddEditStringTableEntryDlgTest, SetupKeepsTheIdAsGivenAndSetsTheTitle)
{
    struct Case {
        const char* name;
        std::u16string_view id;
        bool added;
    };
    const Case cases[] = {
        {"an id the list lacks is appended and selected, lower case kept", u"lower_case_id", true},
        {"a known id is selected, nothing added", u"LABEL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<QS::LAddEditStringTableEntryDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        QS::RCPtr<QS::LComboBox> comboRCPtr = IdCombo(*dialogRCPtr);
        const size_t before = ItemTexts(*comboRCPtr).size();
        EXPECT_EQ(dialogRCPtr->Setup(Wide(c.id), Wide(u"Value"), Wide(u"A help text")), QS::QS_S_OK);
        EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"Edit String Table Entry");
        const std::vector<std::u16string> after = ItemTexts(*comboRCPtr);
        ASSERT_EQ(after.size(), before + (c.added ? 1 : 0));
        ASSERT_GE(comboRCPtr->GetSelectedIndex(), 0);
        EXPECT_EQ(after[static_cast<size_t>(comboRCPtr->GetSelectedIndex())], c.id);
        if (c.added) {
            EXPECT_EQ(after.back(), c.id);
        }
        EXPECT_EQ(IdShown(*comboRCPtr), c.id);
        EXPECT_EQ(Text(HelpBox(*dialogRCPtr)->GetLabelText()), u"A help text");

        // The empty script confirms the dialog untouched, so what GetEntry returns afterwards is
        // exactly what Setup put in.
        EXPECT_EQ(RunWithOK(*dialogRCPtr, [](QS::LDialog&) {}), QS::LDialog::kResultOK);
        QS::WString id, value, help;
        EXPECT_EQ(dialogRCPtr->GetEntry(id, value, help), QS::QS_S_OK);
        EXPECT_EQ(Text(id), c.id);
        EXPECT_EQ(Text(value), u"Value");
        EXPECT_EQ(Text(help), u"A help text");
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

TEST_F(AddEditStringTableEntryDlgTest, SetupWithAnEmptyIdSetsOnlyTheTitle)
{
    QS::RCPtr<QS::LAddEditStringTableEntryDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    // The title changes although the call fails, while the value and help passed along are
    // discarded. The checks below pin down both halves.
    EXPECT_EQ(dialogRCPtr->Setup(QS::WString(), Wide(u"Value"), Wide(u"Help")), kFail);
    EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"Edit String Table Entry");
    EXPECT_EQ(IdShown(*IdCombo(*dialogRCPtr)), u"");
    EXPECT_TRUE(ValueBox(*dialogRCPtr)->GetLabelText().IsEmpty());
    EXPECT_TRUE(HelpBox(*dialogRCPtr)->GetLabelText().IsEmpty());
    QS::WString id, value, help;
    // Read without a modal run, so the failure comes from the missing id and not from how the
    // dialog was closed.
    EXPECT_EQ(dialogRCPtr->GetEntry(id, value, help), kFail);
}

TEST_F(AddEditStringTableEntryDlgTest, OKWithAnEmptyIdStaysOpenAndCancelCloses)
{
    struct Case {
        const char* name;
        std::function<void(QS::LAddEditStringTableEntryDlg&, QS::LDialog&)> act;
        bool closedByOK;
    };
    const Case cases[] = {
        {"nothing entered", [](auto&, auto&) {}, false},
        {"only a value entered",
         [this](auto&, QS::LDialog& d) { kit.TypeText(ValueBox(d), u"text"); }, false},
        {"an id typed, then cleared",
         [this](auto&, QS::LDialog& d) {
             // The id is entered first and its text then removed, so having supplied an id earlier
             // must not be enough for OK. The last case shows the opposite: text typed without
             // Enter is accepted.
             kit.TypeAndEnter(IdCombo(d), u"gone");
             kit.ClearText(IdCombo(d)->GetTextBox());
         },
         false},
        {"an id typed", [this](auto&, QS::LDialog& d) { kit.TypeText(IdCombo(d), u"fresh"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<QS::LAddEditStringTableEntryDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        // Starts as the opposite of the expected value, so a script that never ran cannot pass by
        // chance.
        bool closedByOK = !c.closedByOK;
        const int32_t result =
            RunWithOK(*dialogRCPtr, [&](QS::LDialog& modal) { c.act(*dialogRCPtr, modal); }, &closedByOK);
        EXPECT_EQ(closedByOK, c.closedByOK);
        EXPECT_EQ(result, c.closedByOK ? QS::LDialog::kResultOK : QS::LDialog::kResultCancel);
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

// --- The value's text form ----------------------------------------------------------------------

struct ValueCase {
    const char* name;
    // Given to Setup, and what the value box then shows.
    std::u16string_view given;
    std::u16string_view shown;
    // Typed into the value box, and what GetEntry then gives.
    std::u16string_view typed;
    // Not always the same as the given string, because typed text need not be escaped the way
    // Setup would do it.
    std::u16string_view typedGives;
};

// Each row covers both directions. Setup with the six characters C:\new shows the seven characters
// C:\\new, the backslash being doubled. Typing C:\new instead gives five characters, because \n is
// read as a line feed. A backslash that starts no known escape, as in \x or at the end of the
// text, is kept as it is.
const ValueCase kValueCases[] = {
    {"a line feed", u"one\ntwo", u"one\\ntwo", u"one\\ntwo", u"one\ntwo"},
    {"a tab", u"a\tb", u"a\\tb", u"a\\tb", u"a\tb"},
    {"a literal backslash and n", u"C:\\new", u"C:\\\\new", u"C:\\new", u"C:\new"},
    {"a lone trailing backslash", u"end\\", u"end\\\\", u"end\\", u"end\\"},
    {"a line feed and a tab", u"\n\t", u"\\n\\t", u"\\n\\t", u"\n\t"},
    {"two backslashes and n", u"\\\n", u"\\\\\\n", u"\\\\n", u"\\n"},
    {"a backslash before another letter", u"\\x", u"\\\\x", u"\\x", u"\\x"},
};

TEST_F(AddEditStringTableEntryDlgTest, ValueIsShownEscapedAndReadBackWithoutChange)
{
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<QS::LAddEditStringTableEntryDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        ASSERT_EQ(dialogRCPtr->Setup(Wide(u"VALUE_ID"), Wide(c.given), QS::WString()), QS::QS_S_OK);
        EXPECT_EQ(Text(ValueBox(*dialogRCPtr)->GetLabelText()), c.shown);
        EXPECT_EQ(RunWithOK(*dialogRCPtr, [](QS::LDialog&) {}), QS::LDialog::kResultOK);
        QS::WString id, value, help;
        ASSERT_EQ(dialogRCPtr->GetEntry(id, value, help), QS::QS_S_OK);
        // Confirming without an edit must not alter the value, whatever escaping was needed to
        // show it.
        EXPECT_EQ(Text(value), c.given);
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

// Decoding must go through the text once, from left to right. Typed \\n consists of two
// backslashes and n: the pair becomes one backslash and the n stays, giving two characters.
// Decoding that result again would wrongly produce a line feed.
TEST_F(AddEditStringTableEntryDlgTest, TypedValueHasItsEscapesDecodedInOnePass)
{
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<QS::LAddEditStringTableEntryDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        const int32_t result = RunWithOK(*dialogRCPtr, [&](QS::LDialog& d) {
            kit.TypeAndEnter(IdCombo(d), u"typed_value");
            kit.TypeText(ValueBox(d), c.typed);
            // The box keeps typed text as typed. Escapes are resolved in what GetEntry returns,
            // not in the display.
            EXPECT_EQ(Text(ValueBox(d)->GetLabelText()), c.typed);
        });
        EXPECT_EQ(result, QS::LDialog::kResultOK);
        QS::WString id, value, help;
        ASSERT_EQ(dialogRCPtr->GetEntry(id, value, help), QS::QS_S_OK);
        EXPECT_EQ(Text(value), c.typedGives);
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

// Reuses one dialog for 400 strings, so it also checks that each Setup fully replaces the value
// left by the one before. GetEntry is called without a modal run, which works because it only
// needs a valid id.
TEST_F(AddEditStringTableEntryDlgTest, AnyValueGivenToSetupComesBackFromGetEntry)
{
    QS::RCPtr<QS::LAddEditStringTableEntryDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    QS::RCPtr<QS::LTextBox> valueRCPtr = ValueBox(*dialogRCPtr);
    // Strings made of what the escapes are made of, so every neighbourhood of a backslash
    // comes up.
    const char16_t alphabet[] = {u'\\', u'\\', u'n', u't', u'\n', u'\t', u'a', u'Z'};
    // The fixed seed repeats the same strings on every run with a given standard library, so a
    // failing index can be reproduced.
    std::mt19937 generator(4711);
    // The alphabet has eight elements and no terminator, so the indices run from 0 to 7. Backslash
    // is listed twice and is thus drawn two times in eight on average, which makes runs of
    // backslashes common.
    std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
    // A length of 0 is allowed, so the empty value can come up too.
    std::uniform_int_distribution<int> length(0, 12);
    for (int i = 0; i < 400; ++i) {
        std::u16string given;
        for (int n = length(generator); n > 0; --n)
            given.push_back(alphabet[pick(generator)]);
        SCOPED_TRACE("string " + std::to_string(i));
        ASSERT_EQ(dialogRCPtr->Setup(Wide(u"PROPERTY_ID"), Wide(given), QS::WString()), QS::QS_S_OK);
        const std::u16string shown = Text(valueRCPtr->GetLabelText());
        // Looks for raw line feeds and tabs only. Their escaped forms consist of a backslash and a
        // letter and pass.
        EXPECT_EQ(shown.find_first_of(u"\n\t"), std::u16string::npos) << "the value must show on one line";
        QS::WString id, value, help;
        ASSERT_EQ(dialogRCPtr->GetEntry(id, value, help), QS::QS_S_OK);
        EXPECT_EQ(Text(value), given);
    }
}

} // namespace AddEditStringTableEntryDlgTests
