// The look list dialog on the editor's own skin: its layout, the rows it shows for a look
// list, what the user's edits make of them, the list OK hands back, and its context menu.
#include <algorithm>
#include <functional>
#include <ostream>
#include <string_view>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/SkinEditor/EditLookListDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "QSFramework/Utilities/Storage/TextTemplate.h"
#include "tests/QSFramework/SkinEditor/EditorDialogProbe.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/TestText.h"

namespace EditLookListDlgTests {

using QS::RCPtr;

using TestSupport::Utf8;

// Fixture shared by the tests below. It keeps the kit, the root window and the last dialog opened
// through Open, so that a dialog stays alive while a test works on its children, and TearDown can
// let go of both in a fixed order.
class EditLookListDlgTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The dialog reference goes before the window that was created with it, and the kit
        // finishes once the fixture holds neither.
        mDialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
        kit.Finish();
    }

    // Creates the dialog from the "dialogEditLookList" layout. The call also fills mWindowRCPtr,
    // and both fields are overwritten by a second Open, so a test that opens several dialogs in a
    // row clears them between rounds.
    RCPtr<QS::LEditLookListDlg> Open()
    {
        mDialogRCPtr = QS::CreateModalEditorDialog<QS::LEditLookListDlg>(mWindowRCPtr, QS::WString(QSW("dialogEditLookList")));
        return mDialogRCPtr;
    }

    // Takes a plain control so that it serves both the typed dialog a test holds and the LDialog
    // reference a modal script is given.
    RCPtr<QS::LMultiColumnListBox> List(QS::LControl& dialog)
    {
        return kit.FindAs<QS::LMultiColumnListBox>(dialog, u"multiColumnListBoxLooksLookNames");
    }

    // Declared first and therefore destroyed last: members go in reverse order, so the dialog and
    // window references are released before the kit even if TearDown did not clear them.
    TestSupport::EditorKit kit;
    RCPtr<QS::LRootWindow> mWindowRCPtr;
    RCPtr<QS::LEditLookListDlg> mDialogRCPtr;
};

// --- Layout ----------------------------------------------------------------------------------

enum class ChildClass { Button, Table };

// One expected child of the dialog, by name, and the control class it has to be.
struct LayoutRow {
    std::u16string_view child;
    ChildClass required;
};

constexpr LayoutRow kLayout[] = {
    {u"buttonAddLook", ChildClass::Button},
    {u"buttonRemoveLook", ChildClass::Button},
    {u"multiColumnListBoxLooksLookNames", ChildClass::Table},
    {u"buttonOK", ChildClass::Button},
    {u"buttonCancel", ChildClass::Button},
};

TEST_F(EditLookListDlgTest, DocumentLayoutHoldsTheChildrenAndATwoColumnTableWhoseSecondColumnEditsThroughAChoice)
{
    RCPtr<QS::LEditLookListDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    for (const LayoutRow& row : kLayout) {
        // The names are plain ASCII, so narrowing them character by character gives a readable
        // trace.
        SCOPED_TRACE(std::string(row.child.begin(), row.child.end()));
        RCPtr<QS::LControl> childRCPtr = kit.Find(*dialogRCPtr, row.child);
        ASSERT_TRUE(childRCPtr);
        // The child must sit directly on the dialog; one nested in some other control would fail
        // here although it was found.
        EXPECT_EQ(childRCPtr->GetParent().Get(), dialogRCPtr.Get());
        if (row.required == ChildClass::Button) {
            EXPECT_TRUE(dynamic_cast<QS::LButton*>(childRCPtr.Get()));
        } else {
            EXPECT_TRUE(dynamic_cast<QS::LMultiColumnListBox*>(childRCPtr.Get()));
        }
    }
    RCPtr<QS::LMultiColumnListBox> listRCPtr = List(*dialogRCPtr);
    ASSERT_TRUE(listRCPtr);
    // The counts are asserted, not just expected, because the lines below index columns and
    // headers 0 and 1.
    ASSERT_EQ(listRCPtr->GetColumnCount(), 2u);
    ASSERT_EQ(listRCPtr->GetColumnHeaderCount(), 2u);
    EXPECT_EQ(Utf8(listRCPtr->GetColumnHeader(0)->GetLabelText()), "Look Slot");
    EXPECT_EQ(Utf8(listRCPtr->GetColumnHeader(1)->GetLabelText()), "Look");
    EXPECT_FALSE(listRCPtr->GetColumn(0)->IsEditable());
    EXPECT_TRUE(listRCPtr->GetColumn(1)->IsEditable());
    // The caller fills the title with the edited control's two names.
    const QS::WString label = dialogRCPtr->GetString(QSW("LABEL"));
    // The template takes two strings in order, the control's type name first and its own name
    // second, which gives "Look List: " followed by the two with " : " between them.
    EXPECT_EQ(Utf8(QS::FillTextTemplate(label, {QS::TemplateArgument::String(QS::WString(QSW("Framework.Button"))),
                                                  QS::TemplateArgument::String(QS::WString(QSW("buttonOK")))})),
              "Look List: Framework.Button : buttonOK");
}

// Rows as the list shows them: label and choice text.
struct ShownRow {
    std::string label;
    std::string choice;
};

// Reads the texts back cell by cell, column 0 for the label and column 1 for the choice, so a test
// compares what the user would see and not the look list behind it. A list without rows gives an
// empty vector, which equals a case's empty row table.
std::vector<ShownRow> ShownRows(QS::LMultiColumnListBox& list)
{
    std::vector<ShownRow> rows;
    for (int32_t row = 0; row < list.GetRowCount(); ++row)
        rows.push_back({Utf8(list.GetCellText(0, static_cast<uint32_t>(row))),
                        Utf8(list.GetCellText(1, static_cast<uint32_t>(row)))});
    return rows;
}

// A control whose look slots have names of its own: "Face 0", "Face 1", ...
class NamedLooksControl : public QS::LControl {
public:
    // The control has no parent and is never shown; the dialog gets it merely as a source of slot
    // names.
    NamedLooksControl() : QS::LControl(RCPtr<QS::LControl>(), QS::WString(QSW("namedLooks"))) {}
    // Takes the place of the numbered default: slot 1 reads "Face 1" where a dialog without a
    // labelling control shows "Look Index 01:".
    QS::WString GetLookName(uint32_t index) const override { return QS::WString::Format(QSW("Face %u"), index); }
};

// Look lists of the editor test skin's registered looks, written as one letter an entry:
// P a plain entry on "panelLook", L on "labelLook", O on "panelLook" without its frame,
// '-' the empty entry.
RCPtr<QS::LookDescriptorList> MakeLooks(std::string_view letters)
{
    // Each letter makes an object of its own, so "PP" holds two different entries on the same
    // look. The tests rely on this when they tell entries apart by address. An empty string gives
    // an empty list, not a null one.
    RCPtr<QS::LookDescriptorList> looksRCPtr = QS::CreateLookDescriptorList(0, 0);
    for (char letter : letters) {
        // Starts out null for each letter; '-' matches no branch below, so the null pointer itself
        // is added as the empty entry.
        RCPtr<QS::LLookDescriptor> entryRCPtr;
        if (letter == 'P' || letter == 'O')
            entryRCPtr = QS::LLookDescriptor::Create(QS::LLookDescriptorBase::Find(QS::WString(QSW("panelLook")), false));
        else if (letter == 'L')
            entryRCPtr = QS::LLookDescriptor::Create(QS::LLookDescriptorBase::Find(QS::WString(QSW("labelLook")), false));
        // Just the middle argument, the non-client list, is overridden, with an empty one. The two
        // nulls leave client part and text to the base look, so 'O' shows the same name as 'P' but
        // carries something that would be lost if the entry were rebuilt from its name.
        if (letter == 'O' && entryRCPtr)
            entryRCPtr->SetOverrides(nullptr, QS::LNonClientList::EmptyList(), nullptr);
        looksRCPtr->Add(entryRCPtr);
    }
    return looksRCPtr;
}

// Lets whole row vectors be compared in one expectation. It has to live in the namespace of
// ShownRow for the comparison inside std::vector to find it.
bool operator==(const ShownRow& a, const ShownRow& b)
{
    return a.label == b.label && a.choice == b.choice;
}

// Makes a failed comparison print the rows as readable pairs instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const ShownRow& row)
{
    return out << "(" << row.label << ", " << row.choice << ")";
}

// The first registered look name of the test application with the editor's skin: the
// editor's own looks sort first by code unit.
constexpr const char* kFirstLook = "Skinning.ButtonDisabledLook";

TEST_F(EditLookListDlgTest, RowsShowEachSlotsLabelAndLookAndTheRemoveButtonNeedsTwoRows)
{
    struct Case {
        const char* name;
        std::string_view looks;
        bool labelled;
        std::vector<ShownRow> rows;
        bool removeEnabled;
    };
    // In "-P-" both outer slots are empty but read differently: slot 0 has no no-look choice and
    // shows the first registered look, while slot 2 shows the no-look text. The row counts fall
    // from 3 to 2 to 1 to 0, which also takes the remove button across its limit of two rows.
    const Case kCases[] = {
        {"numbered, an empty first and an empty later slot",
         "-P-",
         false,
         {{"Look Index 00:", kFirstLook}, {"Look Index 01:", "panelLook"}, {"Look Index 02:", "< No Look Defined >"}},
         true},
        {"labelled by the control", "LO", true, {{"Face 0", "labelLook"}, {"Face 1", "panelLook"}}, true},
        {"one slot", "P", false, {{"Look Index 00:", "panelLook"}}, false},
        {"no slot", "", true, {}, false},
    };
    RCPtr<QS::LEditLookListDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    RCPtr<QS::LMultiColumnListBox> listRCPtr = List(*dialogRCPtr);
    RCPtr<QS::LButton> removeRCPtr = kit.FindAs<QS::LButton>(*dialogRCPtr, u"buttonRemoveLook");
    ASSERT_TRUE(listRCPtr && removeRCPtr);
    RCPtr<QS::LControl> labellingRCPtr(new NamedLooksControl);
    // One dialog serves all the cases, so each SetLookList also has to clear the rows, labels and
    // selection left by the case before.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(dialogRCPtr->SetLookList(MakeLooks(c.looks), c.labelled ? labellingRCPtr : RCPtr<QS::LControl>()),
                  QS::QS_S_OK);
        EXPECT_EQ(ShownRows(*listRCPtr), c.rows);
        // Filling the list selects row 0; with no rows the selection is -1.
        EXPECT_EQ(listRCPtr->GetSelectedIndex(), c.rows.empty() ? -1 : 0);
        EXPECT_EQ(removeRCPtr->IsEnabled(false), c.removeEnabled);
    }
    // A null list is refused, unlike the empty list of the last case, which is accepted and shows
    // no rows.
    EXPECT_EQ(dialogRCPtr->SetLookList(RCPtr<QS::LookDescriptorList>(), labellingRCPtr), QS::QS_E_INVALIDARG);
}

// The choices of a slot: every registered name that is not anonymous, after the no-look
// text except in slot 0, which must name a look.
TEST_F(EditLookListDlgTest, SlotZeroOffersOnlyLooksAndTheOthersOfferNoLookFirst)
{
    RCPtr<QS::LEditLookListDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    ASSERT_EQ(dialogRCPtr->SetLookList(MakeLooks("PP"), RCPtr<QS::LControl>()), QS::QS_S_OK);
    RCPtr<QS::LMultiColumnListBox> listRCPtr = List(*dialogRCPtr);
    // Two rows cover both kinds of slot: row 0, which must name a look, and row 1, which stands
    // for the later ones.
    for (uint32_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        // The cell's object in column 1 is the array of choices offered, not the chosen text; the
        // chosen text is what GetCellText gives.
        const auto* choices = dynamic_cast<const QS::ItemObjectArray*>(listRCPtr->GetCellObject(1, row).Get());
        ASSERT_TRUE(choices);
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < choices->GetCount(); ++i)
            texts.push_back(Utf8((*choices)[i]->ToString()));
        // Asserted because front() and back() on an empty vector are undefined.
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), row == 0 ? kFirstLook : "< No Look Defined >");
        // The no-look text is counted over the whole array, so it may neither appear further down
        // in row 0 nor twice in row 1.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "< No Look Defined >"), row == 0 ? 0 : 1);
        // A count of exactly 1 catches a missing look as well as one offered twice.
        for (const char* look : {"panelLook", "labelLook", "framedButtonLook"})
            EXPECT_EQ(std::count(texts.begin(), texts.end(), look), 1) << look;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "*buttonLook"), 0);
        // The names are sorted by code unit, which puts capitals before small letters:
        // "Skinning..." comes first and "panelLook" ends the list, after "framedButtonLook" and
        // "labelLook".
        EXPECT_EQ(texts.back(), "panelLook");
    }
}

// --- Layouts without a child ------------------------------------------------------------------

QS::Result gProbeInitResult = 0x12345;

// Stores what Initialize returned in a global, since the creating call gives back just the dialog.
// The tests can then see that a layout with a child missing still initializes with success.
class ProbeLookListDlg : public QS::LEditLookListDlg {
public:
    using QS::LEditLookListDlg::LEditLookListDlg;
    QS::Result Initialize() override
    {
        gProbeInitResult = QS::LEditLookListDlg::Initialize();
        return gProbeInitResult;
    }
};

// A missing child, or one of another class, takes only its own part away: without the
// list there are no rows to fill or read, without a button the other still works.
TEST_F(EditLookListDlgTest, ALayoutWithoutAChildLosesOnlyWhatThatChildDoes)
{
    using EditorDialogProbe::ChildEdit;
    // One altered layout: the name it is registered under, the child that is changed and how, the
    // result expected from filling the dialog, and the row counts after the add step and after the
    // remove step.
    struct Case {
        const char16_t* copy;
        std::u16string_view child;
        ChildEdit edit;
        QS::Result fillResult;
        int32_t rowsAfterAdd;
        int32_t rowsAfterRemove;
    };
    // Each run starts from the two entries of "PL". Without the add button the count stays 2 and
    // then drops to 1; without the remove button it rises to 3 and stays there. Without a usable
    // list there are no rows at any point, so both counts are 0.
    const Case kCases[] = {
        {u"dialogEditLookListNoList", u"multiColumnListBoxLooksLookNames", ChildEdit::Remove, QS::QS_E_FAIL, 0, 0},
        {u"dialogEditLookListButtonList", u"multiColumnListBoxLooksLookNames", ChildEdit::ReplaceWithLabel,
         QS::QS_E_FAIL, 0, 0},
        {u"dialogEditLookListNoAdd", u"buttonAddLook", ChildEdit::Remove, QS::QS_S_OK, 2, 1},
        {u"dialogEditLookListNoRemove", u"buttonRemoveLook", ChildEdit::Remove, QS::QS_S_OK, 3, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Utf8(QS::WString(c.copy)));
        // The impostor is a copy of the Cancel button under the list's name.
        EditorDialogProbe::AddEditorDescriptorCopy(u"dialogEditLookList", c.copy, &QS::LControl::Create<ProbeLookListDlg>,
                                                   c.edit, c.child, u"buttonCancel");
        // Reset for each case, so that a result recorded by the previous dialog cannot pass for
        // this one's.
        gProbeInitResult = 0x12345;
        // Created here and not through Open, which knows just the standard layout name. The
        // altered copy names ProbeLookListDlg::Create as its factory, so the dialog behind this
        // pointer is the probe.
        RCPtr<QS::LEditLookListDlg> dialogRCPtr =
            QS::CreateModalEditorDialog<QS::LEditLookListDlg>(mWindowRCPtr, QS::WString(c.copy));
        ASSERT_TRUE(dialogRCPtr);
        EXPECT_EQ(gProbeInitResult, QS::QS_S_OK);
        EXPECT_EQ(dialogRCPtr->SetLookList(MakeLooks("PL"), RCPtr<QS::LControl>()), c.fillResult);
        // Null both when the child was removed and when a button stands under the list's name; the
        // expectations below branch on that.
        const RCPtr<QS::LMultiColumnListBox> listRCPtr =
            RCPtr<QS::LMultiColumnListBox>::Downcast(dialogRCPtr->GetChild(QSW("multiColumnListBoxLooksLookNames")));
        // Counts a dialog without a list as having 0 rows, so that one set of expectations fits
        // all the cases.
        auto rows = [&] { return listRCPtr ? listRCPtr->GetRowCount() : 0; };
        // The script has to be in place before RunModal, which runs it while the dialog is up. It
        // captures locals by reference, which holds because RunModal returns within the same round
        // of the loop.
        kit.ExpectModal(c.copy, [&](QS::LDialog& dialog, TestSupport::EditorKit& scriptKit) {
            // A removed button is skipped, and the count after the step must then be unchanged.
            if (RCPtr<QS::LControl> addRCPtr = dialog.GetChild(QSW("buttonAddLook")))
                scriptKit.Click(addRCPtr);
            EXPECT_EQ(rows(), c.rowsAfterAdd);
            if (RCPtr<QS::LControl> removeRCPtr = dialog.GetChild(QSW("buttonRemoveLook")))
                scriptKit.Click(removeRCPtr);
            EXPECT_EQ(rows(), c.rowsAfterRemove);
            scriptKit.Click(scriptKit.Find(dialog, u"buttonOK"));
        });
        EXPECT_EQ(dialogRCPtr->RunModal(), QS::LDialog::kResultOK);
        RCPtr<QS::LookDescriptorList> handedRCPtr;
        // Without a list GetLookList fails and leaves the reference null, which the next line
        // counts as 0 entries.
        EXPECT_EQ(dialogRCPtr->GetLookList(handedRCPtr), listRCPtr ? QS::QS_S_OK : QS::QS_E_FAIL);
        EXPECT_EQ(handedRCPtr ? static_cast<int32_t>(handedRCPtr->GetCount()) : 0, c.rowsAfterRemove);
        RCPtr<QS::LMenuDescriptor> menuRCPtr;
        dialogRCPtr->BuildContextMenu(menuRCPtr);
        ASSERT_TRUE(menuRCPtr);
        // The menu descriptor exists even when there are no rows; it then holds no items.
        EXPECT_EQ(menuRCPtr->GetItemCount() > 0, rows() > 0);
        // Drops the window before the next case creates its own through the same field.
        mWindowRCPtr = nullptr;
    }
}

// --- The user's edits and the list OK hands back ---------------------------------------------

// The menu actions right-click the selected row, except the "...On" ones, which right-click
// the action's row whatever is selected.
enum class Act {
    Select,
    InsertButton,
    RemoveButton,
    MenuInsert,
    MenuRemove,
    MenuInsertOn,
    MenuRemoveOn,
    // The selected row's look goes to the action's row; CopyFrom goes the other way and overwrites
    // the selected row.
    CopyTo,
    CopyFrom,
    // Opens the choice editor of the action's row and picks the look of that name.
    Choose
};

// One step of a script. The row stays -1 for the steps that work on the current selection, and the
// look is read by Choose alone.
struct Action {
    Act act;
    int32_t row = -1;
    std::u16string_view look = {};
};

// One entry of the list handed back: the given list's entry at `given` (the very object),
// or, with given -1, a new plain entry on `look`, or (look empty) the empty entry.
struct HandedBack {
    int32_t given;
    const char* look = "";
};

// Expects the same object as the given entry, not an equal one, so overrides on it are kept as
// they were. Given(2) twice in a row means that two slots share one descriptor.
constexpr HandedBack Given(int32_t index)
{
    return {index, ""};
}
// Expects an object that is not among the given ones, has this base look and carries no override.
constexpr HandedBack Plain(const char* look)
{
    return {-1, look};
}
constexpr HandedBack kEmpty{-1, ""};

// A scripted session: the starting looks, the steps before OK, what the dialog then shows, and
// what it hands back.
struct EditCase {
    const char* name;
    std::string_view looks;
    bool labelled;
    std::vector<Action> actions;
    // The shown text can differ from the entry handed back: an untouched empty slot 0 shows the
    // first registered look but is still handed back as the empty entry.
    std::vector<ShownRow> rows;
    int32_t selected;
    bool removeEnabled;
    // True when the result must be the given list object itself, not a new list with the same
    // entries.
    bool sameList;
    std::vector<HandedBack> handedBack;
};

// In the one-row case the click on the disabled remove button does nothing, the menu then removes
// the row, and the insert that follows finds no selection, so the list ends empty. Removing row 1
// of "PLO" leaves entries 0 and 2 with row 1 selected, whereas removing the bottom row moves the
// selection to row 0. The last case shows that sameness is judged by the resulting entries: an
// insert followed by its removal counts as no change.
const EditCase kEditCases[] = {
    {"OK without a change hands back the very list given, empty first entry and overrides kept",
     "-PO",
     false,
     {},
     {{"Look Index 00:", kFirstLook}, {"Look Index 01:", "panelLook"}, {"Look Index 02:", "panelLook"}},
     0,
     true,
     true,
     {kEmpty, Given(1), Given(2)}},
    {"the remove button is off for one row, but the menu removes it",
     "P",
     false,
     {{Act::RemoveButton}, {Act::MenuRemove}, {Act::InsertButton}},
     {},
     -1,
     false,
     false,
     {}},
    {"inserting on row 2 of four shares its entry, the first of the two selected",
     "PPLO",
     false,
     {{Act::Select, 2}, {Act::InsertButton}},
     {{"Look Index 00:", "panelLook"},
      {"Look Index 01:", "panelLook"},
      {"Look Index 02:", "labelLook"},
      {"Look Index 03:", "labelLook"},
      {"Look Index 04:", "panelLook"}},
     2,
     true,
     false,
     {Given(0), Given(1), Given(2), Given(2), Given(3)}},
    {"the menu inserts after the selection as the button does",
     "LO",
     true,
     {{Act::Select, 1}, {Act::MenuInsert}},
     {{"Face 0", "labelLook"}, {"Face 1", "panelLook"}, {"Face 2", "panelLook"}},
     1,
     true,
     false,
     {Given(0), Given(1), Given(1)}},
    {"removing the bottom row leaves row 0 selected",
     "PLO",
     false,
     {{Act::Select, 2}, {Act::RemoveButton}},
     {{"Look Index 00:", "panelLook"}, {"Look Index 01:", "labelLook"}},
     0,
     true,
     false,
     {Given(0), Given(1)}},
    {"removing a middle row selects the row now in its place",
     "PLO",
     false,
     {{Act::Select, 1}, {Act::MenuRemove}},
     {{"Look Index 00:", "panelLook"}, {"Look Index 01:", "panelLook"}},
     1,
     true,
     false,
     {Given(0), Given(2)}},
    {"copying look 0 to row 3 shares entry 0 there, the selection kept",
     "LPPO",
     false,
     {{Act::Select, 0}, {Act::CopyTo, 3}},
     {{"Look Index 00:", "labelLook"},
      {"Look Index 01:", "panelLook"},
      {"Look Index 02:", "panelLook"},
      {"Look Index 03:", "labelLook"}},
     0,
     true,
     false,
     {Given(0), Given(1), Given(2), Given(0)}},
    {"copying from row 0 replaces the selected row's look",
     "LPO",
     true,
     {{Act::Select, 2}, {Act::CopyFrom, 0}},
     {{"Face 0", "labelLook"}, {"Face 1", "panelLook"}, {"Face 2", "labelLook"}},
     2,
     true,
     false,
     {Given(0), Given(1), Given(0)}},
    {"a row changed to another look becomes a plain entry, an empty later row stays empty",
     "O-P",
     false,
     {{Act::Choose, 0, u"labelLook"}},
     {{"Look Index 00:", "labelLook"}, {"Look Index 01:", "< No Look Defined >"}, {"Look Index 02:", "panelLook"}},
     0,
     true,
     false,
     {Plain("labelLook"), kEmpty, Given(2)}},
    {"an empty first entry left alone stays empty beside a changed row",
     "-P",
     false,
     {{Act::Choose, 1, u"labelLook"}},
     {{"Look Index 00:", kFirstLook}, {"Look Index 01:", "labelLook"}},
     1,
     true,
     false,
     {kEmpty, Plain("labelLook")}},
    {"a row with overrides changed to no look becomes the empty entry",
     "PO",
     false,
     {{Act::Choose, 1, u"< No Look Defined >"}},
     {{"Look Index 00:", "panelLook"}, {"Look Index 01:", "< No Look Defined >"}},
     1,
     true,
     false,
     {Given(0), kEmpty}},
    {"a right click on a row that is not selected removes that row",
     "PLO",
     false,
     {{Act::MenuRemoveOn, 2}},
     {{"Look Index 00:", "panelLook"}, {"Look Index 01:", "labelLook"}},
     0,
     true,
     false,
     {Given(0), Given(1)}},
    {"a right click on row 0 while row 2 is selected inserts after row 0",
     "PLO",
     false,
     {{Act::Select, 2}, {Act::MenuInsertOn, 0}},
     {{"Look Index 00:", "panelLook"},
      {"Look Index 01:", "panelLook"},
      {"Look Index 02:", "labelLook"},
      {"Look Index 03:", "panelLook"}},
     0,
     true,
     false,
     {Given(0), Given(0), Given(1), Given(2)}},
    {"an insert undone by a remove hands back the very list given",
     "PL",
     false,
     {{Act::InsertButton}, {Act::RemoveButton}},
     {{"Look Index 00:", "panelLook"}, {"Look Index 01:", "labelLook"}},
     0,
     true,
     true,
     {Given(0), Given(1)}},
};

// Performs one step with clicks on the real controls, so the dialog's own handlers do the work. A
// failed ASSERT in here ends this step alone, and the caller goes on with the next one.
void RunAction(TestSupport::EditorKit& kit, QS::LDialog& dialog, QS::LMultiColumnListBox& list, const Action& action)
{
    // Rows are clicked in the label column, since a click in column 1 would open that row's choice
    // editor.
    const RCPtr<QS::LControl> labels(list.GetColumn(0).Get());
    // The right click opens the row menu as the dialog's context popup; each item of the
    // path is clicked, a cascade item opening its sub-menu.
    auto chooseFromMenuOn = [&](int32_t row, std::initializer_list<std::u16string_view> path) {
        kit.RightClickRow(labels, row);
        // The reference is held over the clicks below, so the menu can still be asked afterwards
        // whether it is closing.
        RCPtr<QS::LPopupMenu> menuRCPtr = RCPtr<QS::LPopupMenu>::Downcast(dialog.GetChild(QSW("contextMenu")));
        ASSERT_TRUE(menuRCPtr && menuRCPtr->IsVisible(true)) << "the right click opened no menu";
        for (const std::u16string_view text : path)
            kit.ChooseMenuItem(text);
        EXPECT_TRUE(menuRCPtr->IsClosing()) << "the clicks reached no item";
    };
    auto chooseFromMenu = [&](std::initializer_list<std::u16string_view> path) {
        // Falls back to row 0 when nothing is selected, because a right click needs some row to
        // land on.
        chooseFromMenuOn(list.GetSelectedIndex() >= 0 ? list.GetSelectedIndex() : 0, path);
    };
    // The sub-menu items carry the row labels, so the target is looked up by the text in column 0:
    // copying to row 3 picks "Look Index 03:", and with a labelling control row 0 is "Face 0". The
    // text is copied because the menu path holds views into it. Steps without a row use index 0,
    // and their label goes unused.
    const std::u16string rowLabel = [&] {
        const QS::WString text = list.GetCellText(0, static_cast<uint32_t>(std::max(action.row, 0)));
        return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
    }();
    switch (action.act) {
    case Act::Select:
        kit.ClickRow(labels, action.row);
        break;
    case Act::InsertButton:
        kit.Click(kit.Find(dialog, u"buttonAddLook"));
        break;
    case Act::RemoveButton:
        kit.Click(kit.Find(dialog, u"buttonRemoveLook"));
        break;
    case Act::MenuInsert:
        chooseFromMenu({u"Insert After"});
        break;
    case Act::MenuRemove:
        chooseFromMenu({u"Remove Selected"});
        break;
    case Act::MenuInsertOn:
        chooseFromMenuOn(action.row, {u"Insert After"});
        // The insert keeps the selection on the row it started from, so this shows that the right
        // click moved the selection there. MenuRemoveOn has no such check, as the removal itself
        // changes the selection.
        EXPECT_EQ(list.GetSelectedIndex(), action.row) << "the right click did not select its row";
        break;
    case Act::MenuRemoveOn:
        chooseFromMenuOn(action.row, {u"Remove Selected"});
        break;
    case Act::CopyTo:
        chooseFromMenu({u"Copy Look To (Replaces Look)", rowLabel});
        break;
    case Act::CopyFrom:
        chooseFromMenu({u"Copy Look From (Replaces Look)", rowLabel});
        break;
    case Act::Choose: {
        const RCPtr<QS::LListBox> choicesRCPtr = list.GetColumn(1);
        // The click in the choice column makes the row's editor appear, which the assertion
        // further down confirms before an item is picked.
        kit.ClickRow(RCPtr<QS::LControl>(choicesRCPtr.Get()), action.row);
        // Item controls are addressed by slot, not by row, so the row has to be translated first.
        // A negative slot means that the row has no control at present.
        const int32_t slot = choicesRCPtr->GetItemControlSlot(action.row);
        ASSERT_GE(slot, 0);
        const RCPtr<QS::LListBoxItem> rowRCPtr = choicesRCPtr->GetItemControl(static_cast<uint32_t>(slot));
        ASSERT_TRUE(rowRCPtr && rowRCPtr->GetEditor());
        ASSERT_TRUE(rowRCPtr->GetEditor()->IsVisible(true)) << "the row's editor did not show";
        kit.PickItem(rowRCPtr->GetEditor(), action.look);
        break;
    }
    }
}

TEST_F(EditLookListDlgTest, TheUsersEditsShowInTheRowsAndOKHandsBackTheirListKeepingUntouchedEntries)
{
    // Done once, before the first dialog opens, because the menu steps look for a context menu on
    // the dialog.
    kit.AddContextMenuToSkin();
    RCPtr<QS::LControl> labellingRCPtr(new NamedLooksControl);
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.name);
        RCPtr<QS::LEditLookListDlg> dialogRCPtr = Open();
        ASSERT_TRUE(dialogRCPtr);
        const RCPtr<QS::LookDescriptorList> givenRCPtr = MakeLooks(c.looks);
        // Remembers the entries in their order. Holding references also keeps the objects alive,
        // so a new entry cannot get the address of a released one and be mistaken for it.
        std::vector<RCPtr<QS::LLookDescriptor>> givenEntries;
        for (uint32_t i = 0; i < givenRCPtr->GetCount(); ++i)
            givenEntries.push_back((*givenRCPtr)[i]);
        ASSERT_EQ(dialogRCPtr->SetLookList(givenRCPtr, c.labelled ? labellingRCPtr : RCPtr<QS::LControl>()),
                  QS::QS_S_OK);
        // The script runs inside RunModal below: it plays the case's steps in order, and its final
        // click on OK ends the modal loop.
        kit.ExpectModal(u"dialogEditLookList", [&](QS::LDialog& dialog, TestSupport::EditorKit& scriptKit) {
            RCPtr<QS::LMultiColumnListBox> listRCPtr = List(dialog);
            ASSERT_TRUE(listRCPtr);
            for (const Action& action : c.actions)
                RunAction(scriptKit, dialog, *listRCPtr, action);
            scriptKit.Click(scriptKit.Find(dialog, u"buttonOK"));
        });
        ASSERT_EQ(dialogRCPtr->RunModal(), QS::LDialog::kResultOK);

        // The dialog is still held after the modal loop, so its rows, selection and button can be
        // read as OK left them.
        RCPtr<QS::LMultiColumnListBox> listRCPtr = List(*dialogRCPtr);
        EXPECT_EQ(ShownRows(*listRCPtr), c.rows);
        EXPECT_EQ(listRCPtr->GetSelectedIndex(), c.selected);
        EXPECT_EQ(kit.FindAs<QS::LButton>(*dialogRCPtr, u"buttonRemoveLook")->IsEnabled(false), c.removeEnabled);

        RCPtr<QS::LookDescriptorList> handedRCPtr;
        ASSERT_EQ(dialogRCPtr->GetLookList(handedRCPtr), QS::QS_S_OK);
        ASSERT_TRUE(handedRCPtr);
        EXPECT_EQ(handedRCPtr.Get() == givenRCPtr.Get(), c.sameList);
        // The given list is never changed.
        ASSERT_EQ(givenRCPtr->GetCount(), givenEntries.size());
        for (uint32_t i = 0; i < givenRCPtr->GetCount(); ++i)
            EXPECT_EQ((*givenRCPtr)[i].Get(), givenEntries[i].Get()) << "given entry " << i;
        ASSERT_EQ(handedRCPtr->GetCount(), c.handedBack.size());
        for (uint32_t i = 0; i < handedRCPtr->GetCount(); ++i) {
            SCOPED_TRACE("entry " + std::to_string(i));
            const RCPtr<QS::LLookDescriptor>& entryRCPtr = (*handedRCPtr)[i];
            const HandedBack& expected = c.handedBack[i];
            // Three kinds of expectation: the same object as a given entry, the null entry, or a
            // new entry on a named look.
            if (expected.given >= 0) {
                EXPECT_EQ(entryRCPtr.Get(), givenEntries[static_cast<size_t>(expected.given)].Get());
            } else if (*expected.look == '\0') {
                EXPECT_FALSE(entryRCPtr);
            } else {
                ASSERT_TRUE(entryRCPtr && entryRCPtr->GetBase());
                EXPECT_EQ(Utf8(entryRCPtr->GetBase()->GetName()), expected.look);
                EXPECT_FALSE(entryRCPtr->GetClientPartOverride());
                EXPECT_FALSE(entryRCPtr->GetNonClientListOverride());
                EXPECT_FALSE(entryRCPtr->GetTextOverride());
                // A look chosen in the editor must not be written into a given descriptor; the
                // slot gets an object of its own.
                for (const RCPtr<QS::LLookDescriptor>& given : givenEntries)
                    EXPECT_NE(entryRCPtr.Get(), given.Get());
            }
        }
        // Both references go before the next round opens its dialog, as Open would otherwise
        // replace the window while the old dialog is still held.
        mDialogRCPtr = nullptr;
        mWindowRCPtr = nullptr;
    }
}

// A reference that already holds a list: the given list is never written into, even
// when the caller hands it back as the reference; a list of the caller's own takes the
// rows' entries.
TEST_F(EditLookListDlgTest, GetLookListNeverWritesIntoTheGivenListAndFillsAnotherList)
{
    RCPtr<QS::LEditLookListDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    const RCPtr<QS::LookDescriptorList> givenRCPtr = MakeLooks("PL");
    const RCPtr<QS::LLookDescriptor> first = (*givenRCPtr)[0];
    const RCPtr<QS::LLookDescriptor> second = (*givenRCPtr)[1];
    ASSERT_EQ(dialogRCPtr->SetLookList(givenRCPtr, RCPtr<QS::LControl>()), QS::QS_S_OK);

    // The reference starts out pointing at the given list. With nothing edited, the same list
    // comes back.
    RCPtr<QS::LookDescriptorList> referenceRCPtr = givenRCPtr;
    ASSERT_EQ(dialogRCPtr->GetLookList(referenceRCPtr), QS::QS_S_OK);
    EXPECT_EQ(referenceRCPtr.Get(), givenRCPtr.Get());

    // The first argument is the source row and the second the target: row 1's look goes to row 0,
    // so both rows now share the second entry.
    ASSERT_EQ(dialogRCPtr->CopyLook(1, 0), QS::QS_S_OK);
    ASSERT_EQ(dialogRCPtr->GetLookList(referenceRCPtr), QS::QS_S_OK);
    // After the edit the reference must be pointed at another list, because writing the new rows
    // through it would change the caller's original.
    ASSERT_NE(referenceRCPtr.Get(), givenRCPtr.Get());
    ASSERT_EQ(referenceRCPtr->GetCount(), 2u);
    EXPECT_EQ((*referenceRCPtr)[0].Get(), second.Get());
    EXPECT_EQ((*referenceRCPtr)[1].Get(), second.Get());
    ASSERT_EQ(givenRCPtr->GetCount(), 2u);
    EXPECT_EQ((*givenRCPtr)[0].Get(), first.Get());
    EXPECT_EQ((*givenRCPtr)[1].Get(), second.Get());

    // Five entries against the dialog's two rows, so filling this list also has to drop the
    // surplus entries.
    RCPtr<QS::LookDescriptorList> ownRCPtr = MakeLooks("PPPPP");
    // The raw address shows that the caller's list was filled in place and not exchanged for a new
    // one.
    QS::LookDescriptorList* own = ownRCPtr.Get();
    ASSERT_EQ(dialogRCPtr->GetLookList(ownRCPtr), QS::QS_S_OK);
    EXPECT_EQ(ownRCPtr.Get(), own);
    ASSERT_EQ(ownRCPtr->GetCount(), 2u);
    EXPECT_EQ((*ownRCPtr)[0].Get(), second.Get());
    EXPECT_EQ((*ownRCPtr)[1].Get(), second.Get());
}

// --- The row menu ------------------------------------------------------------------------------

// One item of the menu, flattened: depth 1 for the items of a sub-menu.
struct MenuRow {
    int depth;
    std::string text;
    std::string command;
    bool enabled;
    bool separator;
};

bool operator==(const MenuRow& a, const MenuRow& b)
{
    return a.depth == b.depth && a.text == b.text && a.command == b.command && a.enabled == b.enabled &&
           a.separator == b.separator;
}

std::ostream& operator<<(std::ostream& out, const MenuRow& row)
{
    return out << "(" << row.depth << ", " << row.text << ", " << row.command << ", " << row.enabled << ", "
               << row.separator << ")";
}

// Walks the menu depth first, so the items of a sub-menu come right after the item that opens it.
// An item descriptor is itself a menu descriptor, which is why the recursion takes the item; one
// without sub-items ends it. With three rows in the dialog this gives 5 top-level items and 3 in
// each copy sub-menu, 11 in all.
void Flatten(const QS::LMenuDescriptor& menu, int depth, std::vector<MenuRow>& rows)
{
    for (uint32_t i = 0; i < menu.GetItemCount(); ++i) {
        const RCPtr<QS::LMenuItemDescriptor> itemRCPtr = menu.GetItem(i);
        rows.push_back({depth, Utf8(itemRCPtr->GetText()), Utf8(itemRCPtr->GetCommandId()), itemRCPtr->IsEnabled(),
                        itemRCPtr->IsSeparator()});
        // Checked here for each item, so MenuRow needs no field for it.
        EXPECT_FALSE(itemRCPtr->IsChecked());
        Flatten(*itemRCPtr, depth + 1, rows);
    }
}

TEST_F(EditLookListDlgTest, TheRowMenuOffersInsertRemoveAndACopyToAndFromEveryOtherRow)
{
    struct Case {
        const char* name;
        std::string_view looks;
        int32_t selected;
        std::vector<MenuRow> menu;
    };
    const char* to = "NID_COPY_TO_LOOK_REQ";
    const char* from = "NID_COPY_FROM_LOOK_REQ";
    // The selected row is listed in both copy sub-menus but disabled, so an item's position there
    // always equals its row. With one row, "Copy Look To" itself stays enabled although its single
    // item is not.
    const Case kCases[] = {
        {"no row, so no selection", "", -1, {}},
        {"row 1 of 3",
         "PLO",
         1,
         {{0, "Insert After", "NID_INSERT_LOOK_REQ", true, false},
          {0, "Remove Selected", "NID_REMOVE_LOOK_REQ", true, false},
          {0, "", "", true, true},
          {0, "Copy Look To (Replaces Look)", "", true, false},
          {1, "Look Index 00:", to, true, false},
          {1, "Look Index 01:", to, false, false},
          {1, "Look Index 02:", to, true, false},
          {0, "Copy Look From (Replaces Look)", "", true, false},
          {1, "Look Index 00:", from, true, false},
          {1, "Look Index 01:", from, false, false},
          {1, "Look Index 02:", from, true, false}}},
        {"the only row: removable from the menu, nothing to copy with",
         "P",
         0,
         {{0, "Insert After", "NID_INSERT_LOOK_REQ", true, false},
          {0, "Remove Selected", "NID_REMOVE_LOOK_REQ", true, false},
          {0, "", "", true, true},
          {0, "Copy Look To (Replaces Look)", "", true, false},
          {1, "Look Index 00:", to, false, false},
          {0, "Copy Look From (Replaces Look)", "", true, false},
          {1, "Look Index 00:", from, false, false}}},
    };
    RCPtr<QS::LEditLookListDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    RCPtr<QS::LMultiColumnListBox> listRCPtr = List(*dialogRCPtr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(dialogRCPtr->SetLookList(MakeLooks(c.looks), RCPtr<QS::LControl>()), QS::QS_S_OK);
        // SetLookList has already selected row 0, so this matters for the case that expects row 1.
        // The case without rows passes -1 and skips it.
        if (c.selected >= 0)
            listRCPtr->SetSelection(c.selected, c.selected, true);
        RCPtr<QS::LMenuDescriptor> menuRCPtr;
        dialogRCPtr->BuildContextMenu(menuRCPtr);
        ASSERT_TRUE(menuRCPtr);
        std::vector<MenuRow> rows;
        Flatten(*menuRCPtr, 0, rows);
        EXPECT_EQ(rows, c.menu);
    }
}

// Without a selection there is nothing to insert after or remove; a copy command whose
// item stands for no row changes nothing.
TEST_F(EditLookListDlgTest, CommandsWithoutASelectionOrForARowThatIsNotThereChangeNothing)
{
    RCPtr<QS::LEditLookListDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    RCPtr<QS::LMultiColumnListBox> listRCPtr = List(*dialogRCPtr);
    ASSERT_EQ(dialogRCPtr->SetLookList(MakeLooks(""), RCPtr<QS::LControl>()), QS::QS_S_OK);
    // Both commands need a selected row, and an empty list has none, so they fail and add no row.
    EXPECT_EQ(dialogRCPtr->InsertLook(), QS::QS_E_FAIL);
    EXPECT_EQ(dialogRCPtr->RemoveSelectedLook(), QS::QS_E_FAIL);
    EXPECT_EQ(listRCPtr->GetRowCount(), 0);

    ASSERT_EQ(dialogRCPtr->SetLookList(MakeLooks("PL"), RCPtr<QS::LControl>()), QS::QS_S_OK);
    // With two rows the valid indices are 0 and 1: 2 is the first target past the end, and -1
    // below is a source before the start.
    EXPECT_EQ(dialogRCPtr->CopyLook(0, 2), QS::QS_E_INVALIDARG);
    EXPECT_EQ(dialogRCPtr->CopyLook(-1, 1), QS::QS_E_INVALIDARG);
    RCPtr<QS::LMenuDescriptor> menuRCPtr;
    dialogRCPtr->BuildContextMenu(menuRCPtr);
    for (const QS::WChar* id : {QSW("NID_COPY_TO_LOOK_REQ"), QSW("NID_COPY_FROM_LOOK_REQ")}) {
        // The item number of a copy command is the row it stands for. Of two rows, -1 lies before
        // the first, 2 just past the last and 7 well beyond.
        for (int32_t item : {-1, 2, 7}) {
            // The notification is handed straight to the dialog with an empty distributor, as a
            // menu click could not produce these item numbers.
            dialogRCPtr->ReceiveNotification(
                QS::NotificationDistributorRCPtr(),
                QS::LNotification::Create(id, QS::LMenuActivationParam::Create(QS::ConstRCPtr<QS::LMenuDescriptor>(menuRCPtr), item)));
        }
    }
    EXPECT_EQ(ShownRows(*listRCPtr), (std::vector<ShownRow>{{"Look Index 00:", "panelLook"}, {"Look Index 01:", "labelLook"}}));
    EXPECT_EQ(listRCPtr->GetSelectedIndex(), 0);
}

// The caller fills the title from the dialog's own "LABEL" through the safe helper; the
// dialog shows that text as it is, on itself and its window, whatever it holds.
TEST_F(EditLookListDlgTest, TheTitleShowsAHostileTextAsTheSafeHelperFilledIt)
{
    RCPtr<QS::LEditLookListDlg> dialogRCPtr = Open();
    ASSERT_TRUE(dialogRCPtr);
    const QS::WString hostile(QSW("%n%x %s %02u %s %s %%s"));
    // The template has three "%s" and gets two arguments. The first two are filled in order and
    // the third stays as text. The "%s" inside the first argument is not filled in turn, and "%n",
    // "%x", "%02u" and "%%s" come through unchanged.
    const QS::WString filled =
        QS::FillTextTemplate(hostile, {QS::TemplateArgument::String(QS::WString(QSW("Framework.Button:%s"))),
                                       QS::TemplateArgument::String(QS::WString(QSW("buttonOK")))});
    const std::string expected = "%n%x Framework.Button:%s %02u buttonOK %s %%s";
    ASSERT_EQ(Utf8(filled), expected);
    // SetText has to take the filled text literally; treating it as a template once more would
    // alter the percent signs left in it.
    dialogRCPtr->SetText(filled);
    EXPECT_EQ(Utf8(dialogRCPtr->GetLabelText()), expected);
    QS::IWindowOSServices* services = mWindowRCPtr->GetWindowServices();
    ASSERT_NE(services, nullptr);
    // Reads the title from the in-memory window system, which shows what reached the window and
    // not just what the dialog stores as its label.
    const std::u16string title = kit.System().GetTitle(services->GetWindowHandle());
    EXPECT_EQ(Utf8(QS::WString(title.c_str())), expected);
}

} // namespace EditLookListDlgTests
