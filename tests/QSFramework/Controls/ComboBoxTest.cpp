// The combo box's items, selection, text, looks and creation on the standard-control
// test skin: "comboBox" (120 x 20, looks look0 ... look6, a hidden "listBox" of 14-high
// rows), "comboBoxMax" (a skin maximum height of 72), "comboBoxItems" ("Alpha" ...
// "Foxtrot" and INITIAL_SELECTED_INDEX 3) and "comboBoxEditable" (with a "textBox").
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace ComboBoxTests {

using namespace QS;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

using TestSupport::Utf8;

// Keeps the order and any duplicates of the texts, so a position in the braces is the item's index
// in the combo.
StringArrayT<WChar, char> Texts(std::initializer_list<const char*> texts)
{
    StringArrayT<WChar, char> array;
    for (const char* text : texts)
        array.Add(WString(text));
    return array;
}

int Count(const NotificationRecorder& recorder, const std::string& id)
{
    int n = 0;
    for (const std::string& each : recorder.Ids())
        n += each == id ? 1 : 0;
    return n;
}

class ComboBoxTest : public ::testing::Test {
protected:
    // Yields null when the control is not made or is no combo box, which is why the tests assert
    // the result first. Combos made here within one test share the fixture's scene.
    RCPtr<LComboBox> Make(const WChar* descriptor = QSW("comboBox"))
    {
        return RCPtr<LComboBox>::Downcast(mScene.Create(descriptor));
    }

    StandardControlScene mScene;
};

// --- Selection --------------------------------------------------------------------------------

// Rows start from items a, b, same, c, d, same with item 1 ("b") selected and apply one
// operation; then the selected index, the combo's text, the item the list shows
// selected (-1 none) and the number of NID_SELECTION_CHANGE told.
TEST_F(ComboBoxTest, SelectionRowsKeepTheComboTheListAndTheNotificationsInStep)
{
    // The operation checks its own return value, and the other fields describe the combo
    // afterwards. A told of 0 matters as much as a 1: losing the selection is silent, and so is an
    // index that moves only because an item was inserted before the selected one.
    struct Row {
        const char* name;
        std::function<void(LComboBox&)> operation;
        int32_t selected;
        std::string text;
        int32_t listSelected;
        int told;
    };
    // Return values differ by call: SetSelectedIndex gives the index now selected or -1,
    // InsertItem and AddItem give the new item's index, and SetText gives 1 when the text is
    // already shown. Valid indexes are 0 to 5, so 6 counts as past the end. Inserting at 1 pushes
    // "b" from 1 to 2, and the selection follows the item, not the number.
    const Row kRows[] = {
        {"none: silent, the text cleared", [](LComboBox& c) { EXPECT_EQ(c.SetSelectedIndex(-1), -1); }, -1, "", -1, 0},
        {"the same index again", [](LComboBox& c) { EXPECT_EQ(c.SetSelectedIndex(1), 1); }, 1, "b", 1, 0},
        {"another index", [](LComboBox& c) { EXPECT_EQ(c.SetSelectedIndex(3), 3); }, 3, "c", 3, 1},
        {"past the end", [](LComboBox& c) { EXPECT_EQ(c.SetSelectedIndex(6), -1); }, -1, "", -1, 0},
        {"a text of two items selects the last, case ignored",
         [](LComboBox& c) { EXPECT_EQ(c.SetText(WString("SAME")), QS_S_OK); }, 5, "same", 5, 1},
        {"none after a text of no item keeps that text",
         [](LComboBox& c) {
             // The unmatched text has already dropped the selection, so asking for none changes
             // nothing and "zzz" stays. In the first row an item was still selected, and there the
             // same call clears the text.
             c.SetText(WString("zzz"));
             EXPECT_EQ(c.SetSelectedIndex(-1), -1);
         },
         -1, "zzz", -1, 0},
        {"a text of no item selects none",
         [](LComboBox& c) { EXPECT_EQ(c.SetText(WString("zzz")), QS_S_OK); }, -1, "zzz", -1, 0},
        {"the text it has already", [](LComboBox& c) { EXPECT_EQ(c.SetText(WString("b")), 1); }, 1, "b", 1, 0},
        {"inserting before the selected item keeps the item",
         [](LComboBox& c) { EXPECT_EQ(c.InsertItem(0, CreateStringTag(WString("new"))), 0); }, 2, "b", 2, 0},
        {"inserting at the selected index keeps the item",
         [](LComboBox& c) { EXPECT_EQ(c.InsertItem(1, CreateStringTag(WString("new"))), 1); }, 2, "b", 2, 0},
        {"inserting after it changes nothing",
         [](LComboBox& c) { EXPECT_EQ(c.InsertItem(2, CreateStringTag(WString("b"))), 2); }, 1, "b", 1, 0},
        {"adding the text with nothing selected selects the new item",
         [](LComboBox& c) {
             // This leaves no selection but keeps "new" on show, the state in which an added item
             // can be matched to the text. The item becomes index 6, after the six at 0 to 5, and
             // the one notification comes from AddItem, as selecting none tells nothing.
             c.SetText(WString("new"));
             EXPECT_EQ(c.AddItem(WString("new")), 6);
         },
         6, "new", 6, 1},
        {"adding the text in other case does not",
         [](LComboBox& c) {
             // Adding compares the text exactly, whereas SetText ignores case: "SAME" finds an
             // item above, but "NEW" does not match the shown "new" here.
             c.SetText(WString("new"));
             EXPECT_EQ(c.AddItem(WString("NEW")), 6);
         },
         -1, "new", -1, 0},
        {"renaming the selected item shows the new text",
         [](LComboBox& c) { EXPECT_EQ(c.SetItemText(1, WString("bee")), QS_S_OK); }, 1, "bee", 1, 0},
        {"renaming another item leaves the text",
         [](LComboBox& c) { EXPECT_EQ(c.SetItemText(0, WString("ay")), QS_S_OK); }, 1, "b", 1, 0},
        {"renaming past the end is refused",
         [](LComboBox& c) { EXPECT_EQ(c.SetItemText(6, WString("x")), QS_E_INVALIDARG); }, 1, "b", 1, 0},
        {"no item object is refused",
         [](LComboBox& c) { EXPECT_EQ(c.InsertItem(0, nullptr), QS_E_INVALIDARG); }, 1, "b", 1, 0},
        {"a smaller count keeping the item", [](LComboBox& c) { EXPECT_EQ(c.SetItemCount(2), 2); }, 1, "b", 1, 0},
        {"a smaller count dropping the item", [](LComboBox& c) { EXPECT_EQ(c.SetItemCount(1), 1); }, -1, "", -1, 0},
        {"new items without the shown text", [](LComboBox& c) { EXPECT_EQ(c.SetItemTexts(Texts({"x", "y"})), QS_S_OK); },
         -1, "", -1, 0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        RCPtr<LComboBox> comboRCPtr = Make();
        ASSERT_TRUE(comboRCPtr);
        // The items come first, since index 1 must exist before it can be selected, and the
        // recorder comes last, so the setup's own selection change is not counted in told.
        ASSERT_EQ(comboRCPtr->SetItemTexts(Texts({"a", "b", "same", "c", "d", "same"})), QS_S_OK);
        ASSERT_EQ(comboRCPtr->SetSelectedIndex(1), 1);
        RCPtr<NotificationRecorder> recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(comboRCPtr, {QSW("NID_SELECTION_CHANGE")});

        row.operation(*comboRCPtr);

        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), row.selected);
        EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), row.text);
        RCPtr<LListBox> listRCPtr = comboRCPtr->GetListBox();
        // The count is checked as well as the item, so a previous item left selected beside the
        // new one would fail. The guard below keeps -1 from being cast to the index 4294967295.
        EXPECT_EQ(listRCPtr->GetSelectedCount(), row.listSelected < 0 ? 0 : 1);
        if (row.listSelected >= 0) {
            EXPECT_TRUE(listRCPtr->IsItemSelected(static_cast<uint32_t>(row.listSelected)));
        }
        EXPECT_EQ(Count(*recorderRCPtr, "NID_SELECTION_CHANGE"), row.told);
        recorderRCPtr->StopListening();
    }
}

// An activated item of the open list becomes the combo's selection; the list hides.
TEST_F(ComboBoxTest, AnActivatedItemIsSelectedAndTheListCloses)
{
    RCPtr<LComboBox> comboRCPtr = Make();
    ASSERT_TRUE(comboRCPtr);
    comboRCPtr->SetItemTexts(Texts({"a", "b", "c", "d"}));
    ASSERT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
    // Listening starts after the opening, so the exact comparison below covers only what the
    // activation causes.
    RCPtr<NotificationRecorder> recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(comboRCPtr, {QSW("NID_SELECTION_CHANGE")});

    RCPtr<LListBox> listRCPtr = comboRCPtr->GetListBox();
    // Selecting in the list and activating are separate steps. The two calls together may tell
    // just one change on the combo.
    listRCPtr->SetSelection(2, -1, true);
    listRCPtr->ActivateItem(2);

    // Nothing is settled or played after the activation, so the combo has to take the item over
    // and hide the list before ActivateItem returns.
    EXPECT_EQ(comboRCPtr->GetSelectedIndex(), 2);
    EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), "c");
    EXPECT_FALSE(comboRCPtr->IsDropDownVisible());
    EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{"NID_SELECTION_CHANGE"});
    recorderRCPtr->StopListening();
}

// "INITIAL_SELECTED_INDEX" over the six "ITEM." texts, read as the framework reads
// integers: the item's text shown and its index selected, without a notification.
TEST_F(ComboBoxTest, TheInitialSelectedIndexPicksAnItemOfTheStringTable)
{
    struct Row {
        const char* name;
        // A null value leaves the descriptor as the skin defines it; any other replaces the
        // parameter before the combo is made.
        const WChar* value;
        int32_t selected;
        std::string text;
    };
    // The six texts have the indexes 0 to 5, so "6" is the first value past them and picks none. A
    // value without digits is not the same as none: it reads as 0 and selects "Alpha".
    const Row kRows[] = {
        {"the skin's 3", nullptr, 3, "Delta"},
        {"the last", QSW("5"), 5, "Foxtrot"},
        {"past the last", QSW("6"), -1, ""},
        {"negative: none", QSW("-1"), -1, ""},
        {"leading blanks are skipped", QSW("  2"), 2, "Charlie"},
        {"no digits reads 0", QSW("x"), 0, "Alpha"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // The parameter is changed in the descriptor, which every later combo made from that
        // factory would read. A scene for each row keeps one row's value out of the next.
        StandardControlScene scene;
        if (row.value != nullptr) {
            const RCPtr<LControlDescriptor>& descriptorRCPtr =
                scene.Factory()->FindControlDescriptor(WString(QSW("comboBoxItems")), nullptr);
            ASSERT_TRUE(descriptorRCPtr);
            // This has to happen before Create, because the initial index is applied while the
            // combo is being made.
            descriptorRCPtr->GetCreateParams()->SetParam(WString(QSW("INITIAL_SELECTED_INDEX")), WString(row.value),
                                                         CreateParamType::Integer);
        }
        RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(scene.Create(QSW("comboBoxItems")));
        ASSERT_TRUE(comboRCPtr);
        RCPtr<LListBox> listRCPtr = comboRCPtr->GetListBox();
        // The item count is the same in every row: an index that picks nothing must not keep the
        // string table from being loaded.
        EXPECT_EQ(listRCPtr->GetItemCount(), 6u);
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), row.selected);
        EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), row.text);
        EXPECT_EQ(listRCPtr->GetSelectedCount(), row.selected < 0 ? 0 : 1);
    }
}

// --- Looks ------------------------------------------------------------------------------------

TEST_F(ComboBoxTest, TheLookFollowsTheStateOnEveryChange)
{
    // The four flags are inputs, applied one after another below; look is the index that has to
    // result.
    struct Row {
        const char* name;
        bool enabled;
        bool focused;
        bool hovered;
        bool open;
        int32_t look;
    };
    // For a closed combo the hover adds 2 and the focus adds 1, so both together give 3. An open
    // list starts at 4 and the hover adds 1, with no unfocused look because the open list holds
    // the focus. Disabled is 6, whatever the hover.
    const Row kRows[] = {
        {"closed", true, false, false, false, 0},
        {"closed, focused", true, true, false, false, 1},
        {"closed, hovered", true, false, true, false, 2},
        {"closed, hovered and focused", true, true, true, false, 3},
        {"open", true, true, false, true, 4},
        {"open and hovered", true, true, true, true, 5},
        {"disabled", false, false, false, false, 6},
        {"disabled and hovered", false, false, true, false, 6},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // Focus, pointer position and open list belong to a window, so each row gets its own scene
        // and starts with none of them.
        StandardControlScene scene;
        RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(scene.Create(QSW("comboBox")));
        ASSERT_TRUE(comboRCPtr);
        comboRCPtr->SetItemTexts(Texts({"a", "b"}));
        EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), 0) << "made closed";
        if (row.focused)
            comboRCPtr->SetFocus(true);
        if (row.open)
            comboRCPtr->ShowDropDown(true);
        // The middle of a 120 x 20 combo at the window's origin. An open list begins below y 20,
        // so the pointer is over the combo and not over a row.
        if (row.hovered)
            scene.Play({Input::Move(60, 10)});
        // Disabling comes last, so in the hovered row it has to replace a look that the hover has
        // already changed.
        if (!row.enabled)
            comboRCPtr->SetEnabled(false);
        EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), row.look);
    }
}

TEST_F(ComboBoxTest, TheListHidingItselfShowsTheClosedLook)
{
    RCPtr<LComboBox> comboRCPtr = Make();
    ASSERT_TRUE(comboRCPtr);
    comboRCPtr->SetItemTexts(Texts({"a", "b"}));
    comboRCPtr->SetFocus(true);
    comboRCPtr->ShowDropDown(true);
    ASSERT_EQ(comboRCPtr->GetCurrentLookIndex(), 4);

    // The list is hidden directly, not through ShowDropDown, so the combo has to notice the change
    // by itself.
    comboRCPtr->GetListBox()->SetVisible(false);

    // Look 1 and not 0: the focus the open list held is back with the combo.
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), 1);
}

TEST(ComboBoxLookNames, TheSevenStatesAreNamedAndTheRestNumbered)
{
    // Made without a descriptor, a parent or a scene, which is enough here because the names
    // depend on the index alone.
    const RCPtr<LComboBox> comboRCPtr(new LComboBox(nullptr, WString(QSW("combo"))));
    // The order is that of the look indexes, so position 4 names the look shown for an open list.
    const char* const kNames[] = {"COMBO_CLOSED",      "COMBO_CLOSED_FOCUSED",     "COMBO_CLOSED_HOVER",
                                  "COMBO_CLOSED_HOVER_FOCUSED", "COMBO_OPEN_FOCUSED", "COMBO_OPEN_HOVER_FOCUSED",
                                  "COMBO_DISABLED"};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(Utf8(comboRCPtr->GetLookName(i)), kNames[i]) << i;
    // Index 7 is the first without a name of its own. Only the numbered part, padded to two
    // digits, is searched for, so whatever follows it is left open.
    EXPECT_NE(Utf8(comboRCPtr->GetLookName(7)).find("Look Index 07:"), std::string::npos);
}

// A text too long for the combo is its tooltip; one that fits leaves the tooltip text.
TEST_F(ComboBoxTest, AClippedTextIsTheTooltip)
{
    RCPtr<LComboBox> comboRCPtr = Make();
    ASSERT_TRUE(comboRCPtr);
    const WString longText("a text far too long for a combo box one hundred and twenty pixels wide");
    // The short text is item 0 and the long one item 1, so the selection alone switches between a
    // text that fits and one that is clipped.
    comboRCPtr->SetItemTexts(Texts({"short"}));
    comboRCPtr->AddItem(longText);

    comboRCPtr->SetSelectedIndex(1);
    mScene.Settle();
    EXPECT_EQ(comboRCPtr->GetToolTipText(), longText);

    // Going from the long text back to the short one shows that the tooltip is taken away again,
    // not only set.
    comboRCPtr->SetSelectedIndex(0);
    mScene.Settle();
    EXPECT_EQ(comboRCPtr->GetToolTipText(), WString());
}

// --- Creation ---------------------------------------------------------------------------------

// OnInitialized gives the list the limits a skin left open: the combo's width as the
// least width, one row as the least height, and rows snapped when a maximum is set.
TEST_F(ComboBoxTest, TheListGetsDefaultLimitsWhereTheSkinLeavesThemOpen)
{
    // A maximum of 0 stands for no limit, as the list's maximum does when the whole content fits.
    struct Row {
        const WChar* descriptor;
        double minWidth;
        double maxWidth;
        double minHeight;
        double maxHeight;
    };
    // The minimum width of 120 is the combo's own. The 72 of the second row is already whole rows,
    // 5 x 14 + 2, so snapping leaves it as it is, while the minimum grows from 14 to 14 + 2 = 16.
    const Row kRows[] = {
        {QSW("comboBox"), 120, 0, 14, 0},
        // The maximum makes the limits whole rows: 14 becomes one row and the frame.
        {QSW("comboBoxMax"), 120, 0, 16, 72},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(Utf8(WString(row.descriptor)));
        RCPtr<LComboBox> comboRCPtr = Make(row.descriptor);
        ASSERT_TRUE(comboRCPtr);
        RCPtr<LListBox> listRCPtr = comboRCPtr->GetListBox();
        ASSERT_TRUE(listRCPtr);
        EXPECT_TRUE(listRCPtr->IsDropDownMode());
        EXPECT_FALSE(comboRCPtr->IsDropDownVisible()) << "made closed";
        LControl::SizeLimitRecord minimum;
        LControl::SizeLimitRecord maximum;
        // Axis 0 holds the width limits and axis 1 the height limits; the same two records are
        // filled again for the second query.
        ASSERT_EQ(listRCPtr->GetSizeLimits(0, minimum, maximum), QS_S_OK);
        EXPECT_EQ(minimum.absOffset, row.minWidth);
        EXPECT_EQ(maximum.absOffset, row.maxWidth);
        ASSERT_EQ(listRCPtr->GetSizeLimits(1, minimum, maximum), QS_S_OK);
        EXPECT_EQ(minimum.absOffset, row.minHeight);
        // The least height is a plain pixel count with no share relative to another size.
        EXPECT_EQ(minimum.relOffset, 0.0f);
        EXPECT_EQ(maximum.absOffset, row.maxHeight);
    }
}

// A combo whose skin has no "listBox" is made all the same and answers every operation
// that needs the list with a failure, never a crash.
TEST_F(ComboBoxTest, ACombosWithoutItsListFailsEveryOperationThatNeedsIt)
{
    RCPtr<LControl> controlRCPtr;
    // Creates the combo class directly on the "labels" descriptor, which has no "listBox" child,
    // so the class runs on a skin that was not meant for it.
    LControl::Create<LComboBox>(controlRCPtr, mScene.Root(),
                                mScene.Factory()->FindControlDescriptor(WString(QSW("labels")), nullptr), nullptr);
    RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(controlRCPtr);
    ASSERT_TRUE(comboRCPtr);
    mScene.Settle();
    EXPECT_FALSE(comboRCPtr->GetListBox());
    EXPECT_FALSE(comboRCPtr->IsDropDownVisible());
    // The failure is reported by OnInitialized alone; the control itself was still created and can
    // be used.
    EXPECT_EQ(comboRCPtr->OnInitialized(), QS_E_FAIL);
    EXPECT_EQ(comboRCPtr->ShowDropDown(true), QS_E_FAIL);
    EXPECT_EQ(comboRCPtr->ShowDropDown(false), QS_E_FAIL);
    EXPECT_EQ(comboRCPtr->SetItemCount(3), QS_E_FAIL);
    EXPECT_EQ(comboRCPtr->SetItemTexts(Texts({"a"})), QS_E_FAIL);
    // Arguments are checked before the list: a null argument gives QS_E_INVALIDARG even here,
    // while a valid one gets as far as the absent list and gives QS_E_FAIL.
    EXPECT_EQ(comboRCPtr->SetItems(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(comboRCPtr->SetSelectedIndex(0), -1);
    EXPECT_EQ(comboRCPtr->AddItem(WString("a")), QS_E_FAIL);
    EXPECT_EQ(comboRCPtr->InsertItem(0, CreateStringTag(WString("a"))), QS_E_FAIL);
    EXPECT_EQ(comboRCPtr->InsertItem(0, nullptr), QS_E_INVALIDARG);
    // Without a list there are no items, so index 0 is already out of range and the answer is the
    // one for a bad index.
    EXPECT_EQ(comboRCPtr->SetItemText(0, WString("a")), QS_E_INVALIDARG);
    EXPECT_FALSE(comboRCPtr->GetItemObjectAt(0));
    EXPECT_EQ(comboRCPtr->SetTextReadOnly(true), QS_E_FAIL);
    // The look and the text belong to the combo itself, so these two succeed without a list; the
    // text simply matches no item.
    EXPECT_EQ(comboRCPtr->UpdateLook(), QS_S_OK);
    EXPECT_EQ(comboRCPtr->SetText(WString("typed")), QS_S_OK);
    EXPECT_EQ(comboRCPtr->GetSelectedIndex(), -1);
    // The press cycle and the keys run without a list too.
    const DoublePoint origin = comboRCPtr->GetRootPosition();
    // Five pixels in from the corner puts the pointer inside the combo wherever it was placed. The
    // press comes first, and the Down and Escape keys follow it.
    const int32_t x = static_cast<int32_t>(origin.x) + 5;
    const int32_t y = static_cast<int32_t>(origin.y) + 5;
    mScene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Release(1, x, y), Input::KeyDown(0x28),
                 Input::KeyDown(0x1b)});
    EXPECT_FALSE(comboRCPtr->IsDropDownVisible());
}

// --- The editable combo -------------------------------------------------------------------

// Catches the payload object of what the combo passes on.
class PayloadCatcher : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        ids.push_back(Utf8(WString(notificationRCPtr->GetId())));
        // The cast gives null for a payload of another type, so a replaced payload fails the
        // comparison instead of crashing. The raw pointer owns nothing and serves only to compare
        // identity while the test still holds the object.
        payloads.push_back(dynamic_cast<const LTextValidationParams*>(notificationRCPtr->GetPayload().Get()));
    }
    std::vector<std::string> ids;
    std::vector<const LTextValidationParams*> payloads;
};

TEST_F(ComboBoxTest, TheTextBoxsNotificationsArePassedOnWithTheirOwnPayload)
{
    RCPtr<LComboBox> comboRCPtr = Make(QSW("comboBoxEditable"));
    ASSERT_TRUE(comboRCPtr);
    ASSERT_TRUE(comboRCPtr->HasTextBox());
    RCPtr<LTextBox> textBoxRCPtr = comboRCPtr->GetTextBox();
    RCPtr<PayloadCatcher> catcherRCPtr(new PayloadCatcher);
    for (const WChar* id : {QSW("NID_TEXTBOX_VALIDATING"), QSW("NID_TEXTBOX_VALIDATED"), QSW("NID_TEXTBOX_TEXT_CHANGE")})
        catcherRCPtr->RegisterForNotification(comboRCPtr, id, 0);

    for (const WChar* id : {QSW("NID_TEXTBOX_VALIDATING"), QSW("NID_TEXTBOX_VALIDATED"), QSW("NID_TEXTBOX_TEXT_CHANGE")}) {
        // Cleared for each id, so the size of 1 below means this notification was passed on
        // exactly once.
        catcherRCPtr->ids.clear();
        catcherRCPtr->payloads.clear();
        RCPtr<LTextValidationParams> paramsRCPtr(new LTextValidationParams(WString("t"), WString()));
        // Sent from the text box directly, without typing, so the test knows the very object that
        // must arrive.
        textBoxRCPtr->Distribute(LNotification::Create(id, paramsRCPtr));
        ASSERT_EQ(catcherRCPtr->ids.size(), 1u) << Utf8(WString(id));
        EXPECT_EQ(catcherRCPtr->ids[0], Utf8(WString(id)));
        EXPECT_EQ(catcherRCPtr->payloads[0], paramsRCPtr.Get()) << "the same object";
    }
    // Ends the registrations while the combo and the catcher are both still alive.
    catcherRCPtr->UnregisterAll();
}

// A validated text selects its item (case ignored) or, with mAddTypedText, is added and
// selected; an empty text is never added.
TEST_F(ComboBoxTest, AValidatedTextSelectsOrAddsItsItem)
{
    // The count tells whether an item was added, and selected which one was chosen; both are
    // needed to tell a match from an addition.
    struct Row {
        const char* name;
        bool addTypedText;
        const char* text;
        uint32_t count;
        int32_t selected;
    };
    // The combo starts with "alpha" at 0 and "bravo" at 1. An added text goes to the end, so
    // "charlie" becomes index 2 and the count 3. The last row has adding switched on and still
    // keeps 2 items, because a match is looked for first.
    const Row kRows[] = {
        {"an item's text, other case", false, "BRAVO", 2, 1},
        {"a new text without adding", false, "charlie", 2, -1},
        {"a new text, added", true, "charlie", 3, 2},
        {"an empty text is not added", true, "", 2, -1},
        {"an item's text is not added again", true, "alpha", 2, 0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        RCPtr<LComboBox> comboRCPtr = Make(QSW("comboBoxEditable"));
        ASSERT_TRUE(comboRCPtr);
        comboRCPtr->SetItemTexts(Texts({"alpha", "bravo"}));
        comboRCPtr->mAddTypedText = row.addTypedText;
        RCPtr<LTextValidationParams> paramsRCPtr(new LTextValidationParams(WString(row.text), WString()));

        // The text travels in the payload only; the text box itself is never given it, so the
        // combo has to work from the notification.
        comboRCPtr->GetTextBox()->Distribute(LNotification::Create(QSW("NID_TEXTBOX_VALIDATED"), paramsRCPtr));

        EXPECT_EQ(comboRCPtr->GetListBox()->GetItemCount(), row.count);
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), row.selected);
    }
}

TEST_F(ComboBoxTest, SettingTheTextOfAnEditableComboFillsItsTextBoxAndMayAddTheText)
{
    struct Row {
        const char* name;
        bool addTypedText;
        const char* text;
        uint32_t count;
        int32_t selected;
    };
    // These rows follow the same rule as a validated text, but reach it through SetText, which
    // also has to fill the text box.
    const Row kRows[] = {
        {"an item's text", false, "bravo", 2, 1},
        {"a new text without adding", false, "charlie", 2, -1},
        {"a new text, added", true, "charlie", 3, 2},
        {"an empty text is not added", true, "", 2, -1},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        RCPtr<LComboBox> comboRCPtr = Make(QSW("comboBoxEditable"));
        ASSERT_TRUE(comboRCPtr);
        comboRCPtr->SetItemTexts(Texts({"alpha", "bravo"}));
        // SetText does nothing when the text is already shown. A different label first makes every
        // row a real change, the empty text included, which would otherwise equal the label of a
        // combo with no selection.
        comboRCPtr->SetLabelText(WString("before"), false);
        comboRCPtr->mAddTypedText = row.addTypedText;

        comboRCPtr->SetText(WString(row.text));

        EXPECT_EQ(comboRCPtr->GetListBox()->GetItemCount(), row.count);
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), row.selected);
        // The label and the text box hold the text separately, so both are checked.
        EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), row.text);
        EXPECT_EQ(Utf8(comboRCPtr->GetTextBox()->GetValidatedText()), row.text);
    }
}

// A cleared selection clears the text box of an editable combo as well; a text typed or
// set that names no item stays where it was typed.
TEST_F(ComboBoxTest, AnEditableComboShowsNothingForAClearedSelectionButKeepsATextOfNoItem)
{
    struct Row {
        const char* name;
        std::function<void(LComboBox&)> operation;
        std::string text;
    };
    // With two items, index 2 is the first past the end and clears just as -1 does. The last two
    // rows also end with nothing selected, but there the text was given by the caller and has to
    // survive.
    const Row kRows[] = {
        {"none", [](LComboBox& c) { c.SetSelectedIndex(-1); }, ""},
        {"past the end", [](LComboBox& c) { c.SetSelectedIndex(2); }, ""},
        {"a set text of no item", [](LComboBox& c) { c.SetText(WString("charlie")); }, "charlie"},
        {"a validated text of no item",
         [](LComboBox& c) {
             // The box is filled before the notification is sent, as it would be after typing, so
             // the check can show that the combo does not wipe it.
             c.GetTextBox()->SetText(WString("charlie"));
             RCPtr<LTextValidationParams> paramsRCPtr(new LTextValidationParams(WString("charlie"), WString()));
             c.GetTextBox()->Distribute(LNotification::Create(QSW("NID_TEXTBOX_VALIDATED"), paramsRCPtr));
         },
         "charlie"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        RCPtr<LComboBox> comboRCPtr = Make(QSW("comboBoxEditable"));
        ASSERT_TRUE(comboRCPtr);
        comboRCPtr->SetItemTexts(Texts({"alpha", "bravo"}));
        ASSERT_EQ(comboRCPtr->SetSelectedIndex(1), 1);
        // The box must hold "bravo" at the start; were it empty, the clearing rows would pass
        // without anything being cleared.
        ASSERT_EQ(Utf8(comboRCPtr->GetTextBox()->GetValidatedText()), "bravo");

        row.operation(*comboRCPtr);

        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), -1);
        EXPECT_EQ(Utf8(comboRCPtr->GetTextBox()->GetValidatedText()), row.text);
        // The label is checked only where the selection was cleared; for the kept texts this test
        // looks at the text box alone.
        if (row.text.empty()) {
            EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), "");
        }
    }
}

TEST_F(ComboBoxTest, TheTextBoxTakingTheFocusClosesTheList)
{
    RCPtr<LComboBox> comboRCPtr = Make(QSW("comboBoxEditable"));
    ASSERT_TRUE(comboRCPtr);
    comboRCPtr->SetItemTexts(Texts({"alpha", "bravo"}));
    ASSERT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
    ASSERT_TRUE(comboRCPtr->IsDropDownVisible());

    // The text box is the combo's own, so the focus does not leave the combo as a whole, yet its
    // move away from the list is enough to close it.
    comboRCPtr->GetTextBox()->SetFocus(true);

    EXPECT_FALSE(comboRCPtr->IsDropDownVisible());
    // Succeeds here because there is a text box to change; the combo made without one answers the
    // same call with QS_E_FAIL.
    EXPECT_EQ(comboRCPtr->SetTextReadOnly(true), QS_S_OK);
}

} // namespace ComboBoxTests
