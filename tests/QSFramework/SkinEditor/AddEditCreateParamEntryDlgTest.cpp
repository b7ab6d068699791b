/*
 * Exercises the dialog that adds or edits one create parameter, made of an id, a type and a value,
 * from its layout to the entry it returns. Calling Setup puts a dialog into the editing state;
 * without it the dialog adds. Most tests go through RunWithOK, which runs a script in the modal
 * loop, clicks OK and falls back on Cancel if the dialog stays open, and they read GetEntry
 * afterwards. The numeric value of a type also picks its editor from a table of box names, so the
 * two orders have to agree. The layout tests get the result of Initialize through a global that a
 * probe subclass fills.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/AddEditCreateParamEntryDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/Platform/TempRoots.h"
#include "tests/QSFramework/SkinEditor/EditorDialogProbe.h"
#include "tests/Support/CommaDecimalLocale.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkipOrFailInCi.h"

namespace AddEditCreateParamEntryDlgTests {

using EditorDialogProbe::AddEditorDescriptorCopy;
using EditorDialogProbe::ChildEdit;
using EditorDialogProbe::Wide;
using Type = QS::CreateParamType;

// Tells an Initialize that never ran from one that ran and failed, which matters where failure is
// the expected result.
constexpr QS::Result kNotRun = 0x12345;
constexpr QS::Result kFail = QS::QS_E_FAIL;
constexpr std::u16string_view kDialogName = u"dialogAddEditCreateParam";

// The four editors lie in the same dialog, one for each type, and only the one that belongs to the
// current type is shown.
constexpr std::u16string_view kBooleanBox = u"comboBoxParamValue";
constexpr std::u16string_view kIntegerBox = u"numericUpDownParamValueInt";
constexpr std::u16string_view kRealBox = u"numericUpDownParamValueReal";
constexpr std::u16string_view kStringBox = u"textBoxParamValue";
// In the order of the types.
constexpr std::u16string_view kValueBoxes[] = {kBooleanBox, kIntegerBox, kRealBox, kStringBox};

// Written by the probe alone. Tests that open the document's own dialog leave it at kNotRun and do
// not look at it.
QS::Result gProbeInitResult = kNotRun;

// Records the result and passes it on unchanged, so the code that creates the dialog reacts as it
// would to the real class.
class ProbeCreateParamDlg : public QS::LAddEditCreateParamEntryDlg {
public:
    using QS::LAddEditCreateParamEntryDlg::LAddEditCreateParamEntryDlg;

    QS::Result Initialize() override
    {
        gProbeInitResult = QS::LAddEditCreateParamEntryDlg::Initialize();
        return gProbeInitResult;
    }
};

// Takes the length from the string, so the comparison covers the whole text, whatever characters
// it holds.
std::u16string Text(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// The list box is tested in the loop condition, so a combo box without one gives an empty vector.
// Items come in index order, which the sorting checks rely on.
std::vector<std::u16string> ItemTexts(QS::LComboBox& combo)
{
    std::vector<std::u16string> texts;
    const QS::RCPtr<QS::LListBox> listRCPtr = combo.GetListBox();
    for (uint32_t i = 0; listRCPtr && i < listRCPtr->GetItemCount(); ++i)
        texts.push_back(Text(QS::GetObjectText(listRCPtr->GetItemObjectAt(i))));
    return texts;
}

// Reads what the user sees, which can differ from the value behind it: a real given as 1e-7 is
// shown as 0.0000. Combo boxes and up-downs are read through their inner text box. Without one, a
// combo box falls back on its own label and an up-down gives an empty text.
std::u16string Shown(QS::LControl& control)
{
    if (auto* combo = dynamic_cast<QS::LComboBox*>(&control))
        return combo->GetTextBox() ? Text(combo->GetTextBox()->GetLabelText()) : Text(combo->GetLabelText());
    if (auto* upDown = dynamic_cast<QS::LNumericUpDown*>(&control))
        return upDown->GetTextBox() ? Text(upDown->GetTextBox()->GetLabelText()) : u"";
    return Text(control.GetLabelText());
}

// The members are public because the case tables hold lambdas that take a reference to this class.
// A test body belongs to a derived class, and C++ does not let it reach protected members through
// a reference to the base.
class AddEditCreateParamEntryDlgTest : public ::testing::Test {
public:
    void SetUp() override { gProbeInitResult = kNotRun; }
    void TearDown() override
    {
        // Released before kit.Finish(), since the member's own destructor would run only after it.
        mWindowRCPtr = nullptr;
        kit.Finish();
    }

    // The default opens the document's dialog, and the layout tests pass the name of a copy.
    // mWindowRCPtr belongs to the dialog opened last, so a test that loops releases it before the
    // next call.
    QS::RCPtr<QS::LAddEditCreateParamEntryDlg> Open(std::u16string_view name = kDialogName)
    {
        return QS::CreateModalEditorDialog<QS::LAddEditCreateParamEntryDlg>(mWindowRCPtr, Wide(name));
    }
    void Close()
    {
        if (mWindowRCPtr)
            QS::CloseEditorWindow(mWindowRCPtr);
        mWindowRCPtr = nullptr;
    }

    QS::RCPtr<QS::LControl> Child(QS::LControl& dialog, std::u16string_view name) { return kit.Find(dialog, name); }
    QS::RCPtr<QS::LComboBox> Combo(QS::LControl& dialog, std::u16string_view name)
    {
        return kit.FindAs<QS::LComboBox>(dialog, name);
    }
    QS::RCPtr<QS::LNumericUpDown> UpDown(QS::LControl& dialog, std::u16string_view name)
    {
        return kit.FindAs<QS::LNumericUpDown>(dialog, name);
    }
    // The value boxes shown, by name.
    std::vector<std::u16string_view> ShownBoxes(QS::LControl& dialog)
    {
        std::vector<std::u16string_view> shown;
        // Walks the table of boxes, so the result is in the order of the types. Comparing it with
        // a list of one name therefore also proves that the other three boxes are hidden.
        for (std::u16string_view box : kValueBoxes) {
            if (QS::RCPtr<QS::LControl> boxRCPtr = Child(dialog, box); boxRCPtr && boxRCPtr->IsVisible(false))
                shown.push_back(box);
        }
        return shown;
    }

    // Runs the dialog: the script's actions, then OK; OK that a veto keeps open is
    // followed by Cancel, and `closedByOK` tells whether OK went through.
    int32_t RunWithOK(QS::LAddEditCreateParamEntryDlg& dialog, const std::function<void(QS::LDialog&)>& act,
                      bool* closedByOK = nullptr, std::u16string_view name = kDialogName)
    {
        // RunModal answers only once the dialog has closed. The recorder lets the script see,
        // right after the click, whether OK was accepted.
        auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
        recorderRCPtr->Listen(QS::NotificationDistributorRCPtr(&dialog), {QSW("NID_DIALOG_CLOSED")});
        kit.ExpectModal(name, [&](QS::LDialog& modal, TestSupport::EditorKit& scriptKit) {
            act(modal);
            scriptKit.Click(scriptKit.Find(modal, u"buttonOK"));
            // Written before Cancel is clicked, because closing by Cancel could be recorded as
            // well and would then look like an accepted OK.
            if (closedByOK != nullptr)
                *closedByOK = !recorderRCPtr->Ids().empty();
            // A refused OK leaves the dialog open, and the loop would go on waiting without this
            // click.
            if (recorderRCPtr->Ids().empty())
                scriptKit.Click(scriptKit.Find(modal, u"buttonCancel"));
        });
        // Blocks until the script has closed the dialog, so the locals that the script captured by
        // reference are still alive whenever it uses them.
        const int32_t result = dialog.RunModal();
        recorderRCPtr->StopListening();
        return result;
    }

    // Types a number into an up-down as a user does, with a point: the shown text cleared,
    // then the characters typed into the box that keeps the focus. (A click on the emptied
    // box would validate the empty text, which the up-down answers by showing its value
    // again.)
    void TypeNumber(const QS::RCPtr<QS::LControl>& upDown, std::u16string_view number)
    {
        auto upDownRCPtr = QS::RCPtr<QS::LNumericUpDown>::Downcast(upDown);
        // A failing ASSERT returns from this helper only, and the calling test carries on. The
        // macro is also the reason why the helper has to return void.
        ASSERT_TRUE(upDownRCPtr && upDownRCPtr->GetTextBox());
        kit.ClearText(upDown);
        ASSERT_TRUE(upDownRCPtr->GetTextBox()->GetLabelText().IsEmpty());
        const Platform::WindowHandle window = upDown->GetRootWindow()->GetWindowServices()->GetWindowHandle();
        // The characters go to the window, which hands them to the control that has the focus.
        // Pumping after each one lets it be handled before the next arrives.
        for (char16_t character : number) {
            kit.System().InjectChar(window, character);
            kit.Pump();
        }
        // Enter makes the up-down take the text as its value and show it with its own number of
        // places: 0.5 typed into the real editor becomes 0.5000.
        kit.PressEnter(upDown);
    }

    // Comes before the window reference so that it is destroyed after it.
    TestSupport::EditorKit kit;
    QS::RCPtr<QS::LRootWindow> mWindowRCPtr;
};

// --- Layout -----------------------------------------------------------------------------------

enum class ChildClass { ComboBox, TextBox, NumericUpDown, Button };

// The name of a child and the control class expected under it.
struct LayoutRow {
    std::u16string_view child;
    ChildClass required;
};

constexpr LayoutRow kLayout[] = {
    {u"comboTextBoxParamID", ChildClass::ComboBox},  {u"comboBoxCreateParamType", ChildClass::ComboBox},
    {kStringBox, ChildClass::TextBox},               {kBooleanBox, ChildClass::ComboBox},
    {kIntegerBox, ChildClass::NumericUpDown},        {kRealBox, ChildClass::NumericUpDown},
    {u"buttonOK", ChildClass::Button},               {u"buttonCancel", ChildClass::Button},
};
// The first six rows of kLayout, the id and type boxes and the four editors, are the children
// without which Initialize fails. The two buttons stand last so that this count leaves them out,
// because the broken-layout test still clicks OK. A new required child has to go before the
// buttons and raise this number.
constexpr size_t kRequiredNamedChildren = 6;

// Accepts subclasses of the required class as well. A null control, or a value outside the
// enumeration, gives false.
bool IsOfClass(QS::LControl* control, ChildClass required)
{
    switch (required) {
    case ChildClass::ComboBox:
        return dynamic_cast<QS::LComboBox*>(control) != nullptr;
    case ChildClass::TextBox:
        return dynamic_cast<QS::LTextBox*>(control) != nullptr;
    case ChildClass::NumericUpDown:
        return dynamic_cast<QS::LNumericUpDown*>(control) != nullptr;
    case ChildClass::Button:
        return dynamic_cast<QS::LButton*>(control) != nullptr;
    }
    return false;
}

// Checks the state for adding before any input: Boolean as the type, its editor alone visible, and
// the type still free to change. The copy differs from the document's dialog in the probe class
// only, so the children checked are the document's own.
TEST_F(AddEditCreateParamEntryDlgTest, DocumentLayoutBindsEveryChildAndStartsAsABoolean)
{
    AddEditorDescriptorCopy(kDialogName, u"dialogCreateParamProbe", &QS::LControl::Create<ProbeCreateParamDlg>,
                            ChildEdit::None, u"", u"");
    QS::RCPtr<QS::LAddEditCreateParamEntryDlg> dialogRCPtr = Open(u"dialogCreateParamProbe");
    ASSERT_TRUE(dialogRCPtr);
    EXPECT_EQ(gProbeInitResult, QS::QS_S_OK);
    for (const LayoutRow& row : kLayout) {
        SCOPED_TRACE(std::string(row.child.begin(), row.child.end()));
        QS::RCPtr<QS::LControl> childRCPtr = kit.Find(*dialogRCPtr, row.child);
        ASSERT_TRUE(childRCPtr);
        EXPECT_EQ(childRCPtr->GetParent().Get(), dialogRCPtr.Get());
        EXPECT_TRUE(IsOfClass(childRCPtr.Get(), row.required));
    }

    QS::RCPtr<QS::LComboBox> idRCPtr = Combo(*dialogRCPtr, u"comboTextBoxParamID");
    EXPECT_TRUE(idRCPtr->HasTextBox());
    EXPECT_TRUE(idRCPtr->mAddTypedText);
    const std::vector<std::u16string> ids = ItemTexts(*idRCPtr);
    // The list has to match the known ids in number, and the strict comparison that follows rules
    // out duplicates as well as wrong order.
    EXPECT_EQ(ids.size(), QS::LCreateParamTable::GetKnownIds().GetCount());
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_LT(ids[i - 1], ids[i]);

    QS::RCPtr<QS::LComboBox> typeRCPtr = Combo(*dialogRCPtr, u"comboBoxCreateParamType");
    EXPECT_EQ(ItemTexts(*typeRCPtr), (std::vector<std::u16string>{u"Boolean", u"Integer", u"Real", u"String"}));
    EXPECT_EQ(typeRCPtr->GetSelectedIndex(), 0);
    EXPECT_EQ(Text(typeRCPtr->GetLabelText()), u"Boolean");
    EXPECT_TRUE(typeRCPtr->IsEnabled(false));
    EXPECT_EQ(ShownBoxes(*dialogRCPtr), (std::vector<std::u16string_view>{kBooleanBox}));

    QS::RCPtr<QS::LComboBox> booleanRCPtr = Combo(*dialogRCPtr, kBooleanBox);
    EXPECT_EQ(ItemTexts(*booleanRCPtr), (std::vector<std::u16string>{u"False", u"True"}));
    // Boolean is the starting type, but neither False nor True is preselected. With -1 the user
    // has to choose, and OK is refused until that has happened.
    EXPECT_EQ(booleanRCPtr->GetSelectedIndex(), -1);

    struct Range {
        std::u16string_view box;
        int32_t places;
        std::u16string_view shown;
    };
    // Both number editors span the signed 32-bit range and differ only in their decimal places.
    // The four places of the real editor are why small values show as 0.0000, and the upper limit
    // is why 3000000000 shows as 2147483647.0000.
    for (const Range& range : {Range{kIntegerBox, 0, u"0"}, Range{kRealBox, 4, u"0.0000"}}) {
        SCOPED_TRACE(std::string(range.box.begin(), range.box.end()));
        QS::RCPtr<QS::LNumericUpDown> upDownRCPtr = UpDown(*dialogRCPtr, range.box);
        EXPECT_EQ(upDownRCPtr->GetMinValue(), -2147483648.0);
        EXPECT_EQ(upDownRCPtr->GetMaxValue(), 2147483647.0);
        EXPECT_EQ(upDownRCPtr->GetTaper(), 0);
        EXPECT_EQ(upDownRCPtr->GetDecimalPlaces(), range.places);
        EXPECT_EQ(Shown(*upDownRCPtr), range.shown);
    }
    EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"Create Parameter");
}

// Six required children, each removed once and replaced by a label once, make twelve dialogs. A
// dialog whose Initialize failed has to refuse Setup and GetEntry, but must still be possible to
// close.
TEST_F(AddEditCreateParamEntryDlgTest, LayoutWithoutARequiredChildFailsInitializeAndLeavesTheDialogInert)
{
    int32_t copy = 0;
    for (size_t row = 0; row < kRequiredNamedChildren; ++row) {
        const std::u16string_view child = kLayout[row].child;
        for (ChildEdit edit : {ChildEdit::Remove, ChildEdit::ReplaceWithLabel}) {
            SCOPED_TRACE(std::string(child.begin(), child.end()) + (edit == ChildEdit::Remove ? " removed" : " a label"));
            // The counter runs from 0 to 11, which gives the copies names ending in A to L.
            const std::u16string name = u"dialogCreateParamBroken" + std::u16string(1, char16_t(u'A' + copy++));
            AddEditorDescriptorCopy(kDialogName, name, &QS::LControl::Create<ProbeCreateParamDlg>, edit, child,
                                    u"labelParamID");
            // Clears the failure recorded for the previous copy, which would otherwise satisfy the
            // check below even if this Initialize had not run.
            gProbeInitResult = kNotRun;
            QS::RCPtr<QS::LAddEditCreateParamEntryDlg> dialogRCPtr = Open(name);
            ASSERT_TRUE(dialogRCPtr);
            EXPECT_EQ(gProbeInitResult, kFail);

            EXPECT_EQ(dialogRCPtr->Setup(Wide(u"SOME_ID"), Wide(u"12"), Type::Integer), kFail);
            // The refusal has to come before the title is touched. In a complete dialog, a Setup
            // refused for its arguments has already changed the title to Edit Create Parameter.
            EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"Create Parameter");
            // Each of these is null in the two copies where that child is gone or is a label, so
            // the checks below test the pointer first.
            auto typeRCPtr = QS::RCPtr<QS::LComboBox>::Downcast(dialogRCPtr->GetChild(QSW("comboBoxCreateParamType")));
            auto idRCPtr = QS::RCPtr<QS::LComboBox>::Downcast(dialogRCPtr->GetChild(QSW("comboTextBoxParamID")));
            auto intRCPtr = QS::RCPtr<QS::LNumericUpDown>::Downcast(dialogRCPtr->GetChild(QSW("numericUpDownParamValueInt")));
            if (typeRCPtr) {
                EXPECT_TRUE(typeRCPtr->IsEnabled(false));
            }
            if (idRCPtr) {
                EXPECT_EQ(Shown(*idRCPtr), u"");
            }
            if (intRCPtr) {
                // GetValue is passed through NormalizedToValue to get the number in the editor's
                // own range. It has to be 0, not the 12 given to Setup.
                EXPECT_EQ(intRCPtr->NormalizedToValue(intRCPtr->GetValue()), 0.0);
            }

            const auto fill = [&](QS::LDialog&) {
                if (idRCPtr)
                    kit.TypeAndEnter(idRCPtr, u"typed_id");
            };
            // OK closes a dialog in this state without the usual checks: no Boolean value was
            // chosen, and yet kResultOK is expected. The failure shows in GetEntry instead, which
            // has to leave the three marker values untouched.
            const int32_t result = RunWithOK(*dialogRCPtr, fill, nullptr, name);
            EXPECT_EQ(result, QS::LDialog::kResultOK);
            QS::WString id(QSW("id")), value(QSW("value"));
            Type type = Type::String;
            EXPECT_EQ(dialogRCPtr->GetEntry(id, value, type), kFail);
            EXPECT_EQ(Text(id), u"id");
            EXPECT_EQ(Text(value), u"value");
            EXPECT_EQ(type, Type::String);
            dialogRCPtr = nullptr;
            Close();
        }
    }
}

// --- Values by type -----------------------------------------------------------------------------

struct ValueCase {
    // Appears in the trace, next to whether the pass changed the value.
    const char* name;
    Type type;
    std::u16string_view given;
    // What the editor of the type shows after Setup, and what OK without a change gives.
    std::u16string_view shown;
    // Equals the given text except for Boolean, where the answer is written as True or False: tRuE
    // comes back as True and no as False.
    std::u16string_view unchanged;
    // A user's change in that editor, and what OK then gives.
    std::function<void(AddEditCreateParamEntryDlgTest&, QS::LDialog&)> change;
    std::u16string_view changed;
};

// Plays each case twice on a fresh dialog, once clicking OK straight away and once after a change
// by the user. The first pass protects the text the entry already had; the second shows how a new
// value is written.
TEST_F(AddEditCreateParamEntryDlgTest, ValueComesBackAsGivenUnlessTheUserChangedIt)
{
    // These two build the actions for the table. They capture the string views by value because
    // the parameters are gone by the time the action runs; the views themselves point at literals
    // or constants and stay valid.
    auto pick = [](std::u16string_view item) {
        return [item](AddEditCreateParamEntryDlgTest& t, QS::LDialog& d) { t.kit.PickItem(t.Child(d, kBooleanBox), item); };
    };
    auto number = [](std::u16string_view box, std::u16string_view typed) {
        return [box, typed](AddEditCreateParamEntryDlgTest& t, QS::LDialog& d) { t.TypeNumber(t.Child(d, box), typed); };
    };
    // The editors often show less than they were given: 12abc shows as 12, many as 0, and 1e-7
    // rounds to 0.0000. Reading the value back from the editor would therefore damage an entry
    // nobody touched, so the given text has to be returned as it was. A changed real is written
    // with six decimals, 1.25 as 1.250000.
    const ValueCase cases[] = {
        {"Boolean true in mixed case", Type::Boolean, u"tRuE", u"True", u"True", pick(u"False"), u"False"},
        {"Boolean other text", Type::Boolean, u"no", u"False", u"False", pick(u"True"), u"True"},
        {"Integer with trailing letters", Type::Integer, u"12abc", u"12", u"12abc", number(kIntegerBox, u"13"), u"13"},
        {"Integer negative", Type::Integer, u"-7", u"-7", u"-7", number(kIntegerBox, u"5"), u"5"},
        {"Integer without digits", Type::Integer, u"many", u"0", u"many", number(kIntegerBox, u"-2"), u"-2"},
        {"Real one half", Type::Real, u"0.5", u"0.5000", u"0.5", number(kRealBox, u"1.25"), u"1.250000"},
        {"Real below the places shown", Type::Real, u"1e-7", u"0.0000", u"1e-7", number(kRealBox, u"2.5"),
         u"2.500000"},
        {"Real above the range", Type::Real, u"3000000000", u"2147483647.0000", u"3000000000",
         number(kRealBox, u"-3.75"), u"-3.750000"},
        {"String with a tab", Type::String, u"a\tb", u"a\tb", u"a\tb",
         [](AddEditCreateParamEntryDlgTest& t, QS::LDialog& d) {
             t.kit.ClearText(t.Child(d, kStringBox));
             // The text typed is a backslash followed by a t, not a tab, and both characters have
             // to come back as typed.
             t.kit.TypeText(t.Child(d, kStringBox), u"x\\ty");
         },
         u"x\\ty"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool change : {false, true}) {
            SCOPED_TRACE(change ? "changed" : "unchanged");
            QS::RCPtr<QS::LAddEditCreateParamEntryDlg> dialogRCPtr = Open();
            ASSERT_TRUE(dialogRCPtr);
            ASSERT_EQ(dialogRCPtr->Setup(Wide(u"PARAM"), Wide(c.given), c.type), QS::QS_S_OK);
            EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"Edit Create Parameter");
            // Uses the type's numeric value as an index, so kValueBoxes has to follow the order of
            // the enumeration. A mismatch would make this test look for the wrong editor.
            const std::u16string_view box = kValueBoxes[static_cast<size_t>(c.type)];
            EXPECT_EQ(ShownBoxes(*dialogRCPtr), (std::vector<std::u16string_view>{box}));
            EXPECT_EQ(Shown(*Child(*dialogRCPtr, box)), c.shown);
            // Editing fixes the type: Setup disables the type box, which stays enabled when
            // adding.
            EXPECT_FALSE(Combo(*dialogRCPtr, u"comboBoxCreateParamType")->IsEnabled(false));

            const int32_t result = RunWithOK(*dialogRCPtr, [&](QS::LDialog& d) {
                if (change)
                    c.change(*this, d);
            });
            EXPECT_EQ(result, QS::LDialog::kResultOK);
            QS::WString id, value;
            // Starts as String, so in the Boolean, Integer and Real cases the type compared below
            // must have been written by GetEntry.
            Type type = Type::String;
            ASSERT_EQ(dialogRCPtr->GetEntry(id, value, type), QS::QS_S_OK);
            EXPECT_EQ(Text(id), u"PARAM");
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(Text(value), change ? c.changed : c.unchanged);
            dialogRCPtr = nullptr;
            mWindowRCPtr = nullptr;
        }
    }
}

// Enter makes an up-down validate the text it shows, even if the user typed nothing. Setup's text
// has to survive that, so the dialog has to tell a validated display from a value that was really
// changed.
TEST_F(AddEditCreateParamEntryDlgTest, FocusPassingThroughAnUntouchedNumberEditorIsNoChange)
{
    struct Case {
        Type type;
        std::u16string_view box;
        std::u16string_view given;
    };
    // The real editor shows 1e-7 as 0.0000: validating that text on the way out must not
    // count as the user's zero.
    for (const Case& c : {Case{Type::Real, kRealBox, u"1e-7"}, Case{Type::Integer, kIntegerBox, u"12abc"}}) {
        SCOPED_TRACE(std::string(c.box.begin(), c.box.end()));
        QS::RCPtr<QS::LAddEditCreateParamEntryDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        ASSERT_EQ(dialogRCPtr->Setup(Wide(u"PARAM"), Wide(c.given), c.type), QS::QS_S_OK);
        const int32_t result = RunWithOK(*dialogRCPtr, [&](QS::LDialog& d) {
            // An empty text adds no character and is there to bring the editor into use. The Enter
            // that follows triggers the validation.
            kit.TypeText(Child(d, c.box), u"");
            kit.PressEnter(Child(d, c.box));
        });
        EXPECT_EQ(result, QS::LDialog::kResultOK);
        QS::WString id, value;
        Type type = Type::String;
        ASSERT_EQ(dialogRCPtr->GetEntry(id, value, type), QS::QS_S_OK);
        // If validation counted as a change, the real would come back as 0.000000 and the integer
        // as 12.
        EXPECT_EQ(Text(value), c.given);
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

// Picks the type by hand instead of through Setup, which is the path for a new entry. A stale
// editor left visible by an earlier type, or a value taken from the wrong editor, would fail here.
TEST_F(AddEditCreateParamEntryDlgTest, AddingShowsExactlyTheEditorOfThePickedTypeAndGivesItsValue)
{
    struct Case {
        std::u16string_view type;
        Type code;
        // Enters a value in the editor of the picked type, which has to be visible by then.
        std::function<void(AddEditCreateParamEntryDlgTest&, QS::LDialog&)> enter;
        std::u16string_view value;
    };
    const Case cases[] = {
        {u"Integer", Type::Integer,
         [](AddEditCreateParamEntryDlgTest& t, QS::LDialog& d) { t.TypeNumber(t.Child(d, kIntegerBox), u"42"); }, u"42"},
        {u"Real", Type::Real,
         [](AddEditCreateParamEntryDlgTest& t, QS::LDialog& d) { t.TypeNumber(t.Child(d, kRealBox), u"-0.25"); },
         u"-0.250000"},
        {u"String", Type::String,
         [](AddEditCreateParamEntryDlgTest& t, QS::LDialog& d) { t.kit.TypeText(t.Child(d, kStringBox), u"Hello"); },
         u"Hello"},
        {u"Boolean", Type::Boolean,
         [](AddEditCreateParamEntryDlgTest& t, QS::LDialog& d) { t.kit.PickItem(t.Child(d, kBooleanBox), u"True"); },
         u"True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type.begin(), c.type.end()));
        QS::RCPtr<QS::LAddEditCreateParamEntryDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        const int32_t result = RunWithOK(*dialogRCPtr, [&](QS::LDialog& d) {
            kit.TypeAndEnter(Child(d, u"comboTextBoxParamID"), u"added");
            // Through every other type first: one editor at a time, whatever came before.
            for (std::u16string_view other : {u"String", u"Real", u"Integer", u"Boolean"}) {
                // The round ends on Boolean, so in the Boolean case the pick after the loop
                // repeats the current type, and its editor still has to be shown.
                kit.PickItem(Child(d, u"comboBoxCreateParamType"), other);
                EXPECT_EQ(ShownBoxes(d).size(), 1u) << "after " << std::string(other.begin(), other.end());
            }
            kit.PickItem(Child(d, u"comboBoxCreateParamType"), c.type);
            EXPECT_EQ(ShownBoxes(d), (std::vector<std::u16string_view>{kValueBoxes[static_cast<size_t>(c.code)]}));
            EXPECT_TRUE(Child(d, u"comboBoxCreateParamType")->IsEnabled(false));
            c.enter(*this, d);
        });
        EXPECT_EQ(result, QS::LDialog::kResultOK);
        QS::WString id, value;
        Type type = Type::Boolean;
        ASSERT_EQ(dialogRCPtr->GetEntry(id, value, type), QS::QS_S_OK);
        // The script typed added; typed ids are stored in upper case.
        EXPECT_EQ(Text(id), u"ADDED");
        EXPECT_EQ(type, c.code);
        EXPECT_EQ(Text(value), c.value);
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

// --- Closing and reading back --------------------------------------------------------------------

TEST_F(AddEditCreateParamEntryDlgTest, OKIsRefusedWithoutAnIdOrABooleanChoice)
{
    // The act callback fills in part of the dialog, and closedByOK says whether that is enough for
    // OK.
    struct Case {
        const char* name;
        std::function<void(AddEditCreateParamEntryDlgTest&, QS::LDialog&)> act;
        bool closedByOK;
    };
    // An id is needed for any type, but a chosen Boolean only while the type is Boolean. With
    // Integer picked, the id is enough, because a number editor holds a value from the start.
    const Case cases[] = {
        {"nothing entered", [](auto&, QS::LDialog&) {}, false},
        {"a Boolean chosen, no id",
         [](AddEditCreateParamEntryDlgTest& t, QS::LDialog& d) { t.kit.PickItem(t.Child(d, kBooleanBox), u"True"); },
         false},
        {"an id, no Boolean chosen",
         [](AddEditCreateParamEntryDlgTest& t, QS::LDialog& d) {
             t.kit.TypeAndEnter(t.Child(d, u"comboTextBoxParamID"), u"flag");
         },
         false},
        {"an id and an Integer without a choice of Boolean",
         [](AddEditCreateParamEntryDlgTest& t, QS::LDialog& d) {
             t.kit.TypeAndEnter(t.Child(d, u"comboTextBoxParamID"), u"count");
             t.kit.PickItem(t.Child(d, u"comboBoxCreateParamType"), u"Integer");
         },
         true},
        {"an id and a Boolean chosen",
         [](AddEditCreateParamEntryDlgTest& t, QS::LDialog& d) {
             t.kit.TypeAndEnter(t.Child(d, u"comboTextBoxParamID"), u"flag");
             t.kit.PickItem(t.Child(d, kBooleanBox), u"False");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<QS::LAddEditCreateParamEntryDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        // Preset to the opposite of the expected answer, so the check fails if the script never
        // ran and never wrote to it.
        bool closedByOK = !c.closedByOK;
        const int32_t result = RunWithOK(*dialogRCPtr, [&](QS::LDialog& d) { c.act(*this, d); }, &closedByOK);
        EXPECT_EQ(closedByOK, c.closedByOK);
        EXPECT_EQ(result, c.closedByOK ? QS::LDialog::kResultOK : QS::LDialog::kResultCancel);
        QS::WString id, value;
        Type type = Type::String;
        // Negative results are failures. An entry can be read only after OK went through; a dialog
        // ended by Cancel has none to give.
        EXPECT_EQ(dialogRCPtr->GetEntry(id, value, type) >= 0, c.closedByOK);
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

// Two ways for an id to get in, with different rules: what the user types is turned into upper
// case, while an id passed to Setup keeps its spelling.
TEST_F(AddEditCreateParamEntryDlgTest, TypedIdIsUpperCasedAndSetupKeepsItsIdAsGiven)
{
    QS::RCPtr<QS::LAddEditCreateParamEntryDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    QS::RCPtr<QS::LComboBox> idRCPtr = Combo(*dialogRCPtr, u"comboTextBoxParamID");
    // The number of known ids is not fixed here. Counting first gives the index at which the new
    // id has to appear, since it is appended and not sorted in.
    const size_t before = ItemTexts(*idRCPtr).size();
    const int32_t result = RunWithOK(*dialogRCPtr, [&](QS::LDialog& d) {
        kit.TypeAndEnter(idRCPtr, u"max_items");
        EXPECT_EQ(Shown(*idRCPtr), u"MAX_ITEMS");
        const std::vector<std::u16string> after = ItemTexts(*idRCPtr);
        // A failure here leaves only the script, and RunWithOK goes on to click OK. The Boolean is
        // then not chosen, so the dialog ends with Cancel and the result check after the loop
        // fails too.
        ASSERT_EQ(after.size(), before + 1);
        EXPECT_EQ(after.back(), u"MAX_ITEMS");
        EXPECT_EQ(idRCPtr->GetSelectedIndex(), static_cast<int32_t>(before));
        // The type is still Boolean, so OK would be refused without a choice.
        kit.PickItem(Child(d, kBooleanBox), u"True");
    });
    EXPECT_EQ(result, QS::LDialog::kResultOK);
    QS::WString id, value;
    Type type = Type::String;
    ASSERT_EQ(dialogRCPtr->GetEntry(id, value, type), QS::QS_S_OK);
    EXPECT_EQ(Text(id), u"MAX_ITEMS");
    dialogRCPtr = nullptr;
    mWindowRCPtr = nullptr;

    dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    ASSERT_EQ(dialogRCPtr->Setup(Wide(u"lower_id"), Wide(u"text"), Type::String), QS::QS_S_OK);
    EXPECT_EQ(Shown(*Combo(*dialogRCPtr, u"comboTextBoxParamID")), u"lower_id");
    // Read without running the loop, as Setup alone is enough for an entry to be available.
    // Upper-casing here would rename a parameter that the user merely opened for editing.
    ASSERT_EQ(dialogRCPtr->GetEntry(id, value, type), QS::QS_S_OK);
    EXPECT_EQ(Text(id), u"lower_id");
}

// The title is set before the arguments are checked, so it reads as editing even though Setup
// fails. Everything else has to remain as it was for adding.
TEST_F(AddEditCreateParamEntryDlgTest, SetupRefusesAnEmptyIdOrAnUnknownTypeAfterSettingTheTitle)
{
    struct Case {
        const char* name;
        std::u16string_view id;
        Type type;
    };
    // The four types have the values 0 to 3, as their use as indexes into kValueBoxes shows. The
    // values 4 and -1 lie just outside on either side.
    for (const Case& c : {Case{"empty id", u"", Type::Integer}, Case{"type 4", u"PARAM", static_cast<Type>(4)},
                          Case{"type -1", u"PARAM", static_cast<Type>(-1)}}) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<QS::LAddEditCreateParamEntryDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        EXPECT_EQ(dialogRCPtr->Setup(Wide(c.id), Wide(u"5"), c.type), kFail);
        EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"Edit Create Parameter");
        // Still the add state: Boolean, free to change, nothing in the id or the editors.
        QS::RCPtr<QS::LComboBox> typeRCPtr = Combo(*dialogRCPtr, u"comboBoxCreateParamType");
        // Index 0 is Boolean. The case with an empty id asked for Integer, so this shows that the
        // type was not applied before the id was refused.
        EXPECT_EQ(typeRCPtr->GetSelectedIndex(), 0);
        EXPECT_TRUE(typeRCPtr->IsEnabled(false));
        EXPECT_EQ(Shown(*Combo(*dialogRCPtr, u"comboTextBoxParamID")), u"");
        // The value given was 5, and a 0 here means that it never reached the editor.
        EXPECT_EQ(Shown(*UpDown(*dialogRCPtr, kIntegerBox)), u"0");
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

// Number formatting in the C library follows the process locale, so under a comma locale a plain
// conversion would give 0,500000. The entry has to hold a point whichever locale is active.
TEST_F(AddEditCreateParamEntryDlgTest, RealEnteredByTheUserIsWrittenWithAPointInACommaLocale)
{
    TestSupport::TempRoots roots;
    // Built in a folder of the temporary roots, which are declared first and therefore destroyed
    // after the locale.
    TestSupport::CommaDecimalLocale locale(roots.Folder());
    // With the usual decimal point in force the checks below would pass without proving anything,
    // so the test ends here when the locale could not be activated.
    if (!locale.Active())
        QS_SKIP_OR_FAIL_IN_CI("no locale compiler to make a comma-decimal locale with");
    // Adding and editing get their real value by different routes, so both are run. When editing,
    // 0.25 becomes 0.5, a true change that forces the number to be written anew.
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "editing" : "adding");
        QS::RCPtr<QS::LAddEditCreateParamEntryDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        if (edit) {
            ASSERT_EQ(dialogRCPtr->Setup(Wide(u"RATIO"), Wide(u"0.25"), Type::Real), QS::QS_S_OK);
        }
        const int32_t result = RunWithOK(*dialogRCPtr, [&](QS::LDialog& d) {
            if (!edit) {
                kit.TypeAndEnter(Child(d, u"comboTextBoxParamID"), u"ratio");
                kit.PickItem(Child(d, u"comboBoxCreateParamType"), u"Real");
            }
            TypeNumber(Child(d, kRealBox), u"0.5");
            // The display has to use a point as well, both for the typed text and for the four
            // places it is padded to.
            EXPECT_EQ(Shown(*Child(d, kRealBox)), u"0.5000");
        });
        EXPECT_EQ(result, QS::LDialog::kResultOK);
        QS::WString id, value;
        Type type = Type::String;
        ASSERT_EQ(dialogRCPtr->GetEntry(id, value, type), QS::QS_S_OK);
        EXPECT_EQ(type, Type::Real);
        EXPECT_EQ(Text(value), u"0.500000");
        dialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

} // namespace AddEditCreateParamEntryDlgTests
