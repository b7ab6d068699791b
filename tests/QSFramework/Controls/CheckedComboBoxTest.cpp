// The checked combo box, made in code over the standard-control skin: a 120 x 20 combo
// with the fourteen button looks, four items from its "ITEM." texts, a "listBox" made
// from one of the document's checked lists and a 12 x 12 "checkBox" (a plain button, a
// multi-state button or none). Covers the second look set, the three-state summary,
// silent program checks against reported user checks, the check box mirroring the
// selected item, the passive box of a list with icons, and a list that is no checked
// list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CheckedComboBox.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/CheckedListBoxItem.h"
#include "QSFramework/Controls/MultiStateButton.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"

namespace CheckedComboBoxTests {

using namespace QS;
using TestSupport::ControlSpec;
using TestSupport::FixedLayout;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

const WChar* const kCheckChange = QSW("NID_ITEM_CHECK_CHANGE");
const WChar* const kValueChange = QSW("NID_VALUE_CHANGE");
const WChar* const kSelectionChange = QSW("NID_SELECTION_CHANGE");
// Must agree with the number of "ITEM." texts that Make puts in the descriptor, since the loops
// over the items run up to it.
constexpr uint32_t kItemCount = 4;

// Keeps the payload objects it is given, to show that a report is passed on as it came.
class PayloadCatcher : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        // Only the address is stored, without a reference, so the entries may be compared with
        // each other but not followed once the notification is over.
        payloads.push_back(notificationRCPtr->GetPayload().Get());
    }
    std::vector<const LRefCountedObject*> payloads;
};

// What varies between the combos of these tests. The tables fill it by position, so a new field
// belongs at the end, or the initialisers below have to change with it.
struct ComboSkin {
    const WChar* className = QSW("Framework.CheckedComboBox");
    // The document's descriptor that becomes the combo's "listBox".
    const WChar* list = QSW("checkedListBox");
    // The "checkBox" child's class; none when null.
    const WChar* checkBoxClass = QSW("Framework.Button");
    // The value for NUMBER_OF_STATES as text; null leaves the parameter out, as for a plain
    // button.
    const WChar* states = nullptr;
    // Passed on as INITIAL_SELECTED_INDEX; "-1" starts the combo with nothing selected.
    const WChar* initialSelection = QSW("-1");
};

// Three states give the box the values 0, 0.5 and 1, enough to tell none, some and all apart.
const ComboSkin kThreeState{QSW("Framework.CheckedComboBox"), QSW("checkedListBox"), QSW("Framework.MultiStateButton"),
                            QSW("3")};

class CheckedComboBoxTest : public ::testing::Test {
protected:
    // Builds the combo's descriptor by hand, borrows a list from the document and creates the
    // control under the root. It returns null on failure, and callers have to check that, because
    // the fatal gtest assertions cannot be used in a function that returns a value.
    RCPtr<LCheckedComboBox> Make(const ComboSkin& skin)
    {
        const RCPtr<LControlFactory>& factoryRCPtr = scene.Factory();
        ControlSpec spec(skin.className, QSW("checkedCombo"));
        spec.Layout(FixedLayout(0, 0, 120, 20)).Param(QSW("INITIAL_SELECTED_INDEX"), skin.initialSelection);
        spec.Text(QSW("ITEM.0"), QSW("Alpha")).Text(QSW("ITEM.1"), QSW("Bravo"));
        spec.Text(QSW("ITEM.2"), QSW("Charlie")).Text(QSW("ITEM.3"), QSW("Delta"));
        if (skin.checkBoxClass != nullptr) {
            ControlSpec box(skin.checkBoxClass, QSW("checkBox"));
            // With AUTO_VALUE_SET a click changes the box's own value, which the test of the
            // passive box relies on to tell a click that was taken from one that was left to the
            // combo.
            box.Layout(FixedLayout(2, 4, 12, 12)).Param(QSW("AUTO_VALUE_SET"), QSW("true"));
            if (skin.states != nullptr)
                box.Param(QSW("NUMBER_OF_STATES"), skin.states);
            spec.Child(box);
        }
        const RCPtr<LControlDescriptor> descriptorRCPtr = spec.Build();
        const RCPtr<LookDescriptorList> looksRCPtr = scene.ButtonLooks();
        descriptorRCPtr->GetControlSkin()->SetLooks(looksRCPtr);
        // At this point the check box is the only child, so it is child 0. The list is inserted
        // further down; putting it in first would give these looks to the wrong control.
        if (skin.checkBoxClass != nullptr)
            descriptorRCPtr->GetControlSkin()->GetChildren()[0]->GetControlSkin()->SetLooks(looksRCPtr);

        // The list lies where the document's combo box has its own: under the combo,
        // hidden, unclipped.
        const RCPtr<LControlDescriptor> plainComboRCPtr =
            factoryRCPtr->FindControlDescriptor(WString(QSW("comboBox")), nullptr);
        const RCPtr<LSkinDescriptor>& plainSkinRCPtr = plainComboRCPtr->GetControlSkin();
        const int32_t listIndex = plainSkinRCPtr->FindChild(WString(QSW("listBox")));
        EXPECT_GE(listIndex, 0);
        // A negative index would turn into a huge unsigned one in the lookup below, so the
        // function gives up here.
        if (listIndex < 0)
            return nullptr;
        RCPtr<LControlDescriptor> listRCPtr;
        // The list is cloned under the name "listBox", the one the plain combo uses for its list,
        // and gets its own copy of that list's layout. The document's descriptors therefore stay
        // as they are for the next combo.
        factoryRCPtr->CloneControlDescriptor(
            listRCPtr, factoryRCPtr->FindControlDescriptor(WString(skin.list), nullptr),
            LLayoutDescriptor::CreateCopy(*plainSkinRCPtr->GetChildren()[static_cast<uint32_t>(listIndex)]->GetLayout()),
            WString(QSW("listBox")));
        EXPECT_TRUE(listRCPtr);
        descriptorRCPtr->InsertChild(listRCPtr);

        // Siblings' names are unique: a combo of an earlier row goes first.
        if (const RCPtr<LControl> earlierRCPtr = scene.Root()->GetChild(QSW("checkedCombo")))
            earlierRCPtr->Destroy();
        RCPtr<LControl> controlRCPtr;
        factoryRCPtr->CreateChildControl(controlRCPtr, descriptorRCPtr, scene.Root());
        scene.Settle();
        RCPtr<LCheckedComboBox> comboRCPtr = RCPtr<LCheckedComboBox>::Downcast(controlRCPtr);
        EXPECT_TRUE(comboRCPtr);
        return comboRCPtr;
    }

    // The check box of the open list's row that shows the item.
    static RCPtr<LButton> RowCheckBox(LCheckedListBox& list, uint32_t index)
    {
        const int32_t slot = list.GetItemControlSlot(static_cast<int32_t>(index));
        const RCPtr<LCheckedListBoxItem> rowRCPtr =
            slot < 0 ? RCPtr<LCheckedListBoxItem>() : list.GetCheckedItemControl(static_cast<uint32_t>(slot));
        return rowRCPtr ? rowRCPtr->GetCheckBox() : RCPtr<LButton>();
    }

    // Opens the combo with a click and clicks the check box of the item's row, then
    // takes the pointer away so that no hover look remains.
    void UserToggles(LCheckedComboBox& combo, uint32_t index)
    {
        // The opening click is sent only while the list is closed, so several toggles in a row can
        // work on a list that is still open.
        if (!combo.IsDropDownVisible())
            scene.Play({Input::Move(60, 10), Input::Press(1, 60, 10), Input::Release(1, 60, 10), Input::Idle(50)});
        ASSERT_TRUE(combo.IsDropDownVisible());
        const RCPtr<LButton> boxRCPtr = RowCheckBox(*combo.GetCheckedListBox(), index);
        ASSERT_TRUE(boxRCPtr);
        const DoublePoint origin = boxRCPtr->GetRootPosition();
        // Aims six pixels inside the box's top left corner, rounding its position down to whole
        // pixels.
        const int32_t x = static_cast<int32_t>(origin.x) + 6;
        const int32_t y = static_cast<int32_t>(origin.y) + 6;
        scene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Release(1, x, y), Input::Idle(50),
                    Input::Move(500, 400)});
    }

    // The bitmap look 0 of the button shows in place of its face; null for none.
    static const LBitmap* ShownIcon(const RCPtr<LButton>& boxRCPtr)
    {
        const RCPtr<LLook>& lookRCPtr = boxRCPtr->GetLook(0);
        if (!lookRCPtr || !lookRCPtr->GetBitmapPart())
            return nullptr;
        return lookRCPtr->GetBitmapPart()->GetBitmap().Get();
    }

    // The centre colour of the icon look 0 shows; 0 for none.
    static uint32_t ShownColor(const RCPtr<LButton>& boxRCPtr)
    {
        const LBitmap* icon = ShownIcon(boxRCPtr);
        return icon != nullptr ? icon->GetPixelColor(icon->GetWidth() / 2, icon->GetHeight() / 2).ToARGB() : 0;
    }

    // Every look of the button shows that bitmap (or none).
    static bool EveryLookShows(const RCPtr<LButton>& boxRCPtr, const LBitmap* icon)
    {
        for (uint32_t i = 0; i < boxRCPtr->GetLooks().GetCount(); ++i) {
            const RCPtr<LLook>& lookRCPtr = boxRCPtr->GetLooks()[i];
            const LBitmap* shown = lookRCPtr && lookRCPtr->GetBitmapPart()
                                       ? lookRCPtr->GetBitmapPart()->GetBitmap().Get()
                                       : nullptr;
            if (shown != icon)
                return false;
        }
        return true;
    }

    StandardControlScene scene;
};

// The fourteen looks form two sets of seven. While at least one item is checked the combo uses the
// look seven places further on, so resting look 0 becomes 7.
TEST_F(CheckedComboBoxTest, TheSecondLookSetShowsWhileAnyItemIsChecked)
{
    const RCPtr<LCheckedComboBox> comboRCPtr = Make(ComboSkin());
    ASSERT_TRUE(comboRCPtr);
    ASSERT_TRUE(comboRCPtr->GetCheckedListBox());
    ASSERT_EQ(comboRCPtr->GetLooks().GetCount(), 14u);
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), 0);

    struct Step {
        const char* name;
        int32_t index;
        bool checked;
        int32_t look;
    };
    // Each step builds on the one before: item 1, then 1 and 3, then 3 alone, then none. Changing
    // the order changes the expected looks.
    const Step steps[] = {
        {"the first check switches to the second set", 1, true, 7},
        {"a second check changes nothing", 3, true, 7},
        {"unchecking one of two keeps it", 1, false, 7},
        {"unchecking the last switches back", 3, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        comboRCPtr->SetItemChecked(step.index, step.checked);
        EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), step.look);
    }

    // The open look (4) moves to its checked twin as well.
    comboRCPtr->SetItemChecked(0, true);
    ASSERT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), 4 + 7);
    ASSERT_EQ(comboRCPtr->ShowDropDown(false), QS_S_OK);
    comboRCPtr->SetEnabled(false);
    // Item 0 is still checked, so the disabled look 6 shows as 13. The offset applies to whichever
    // state look is current.
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), 6 + 7);
}

// Checks made with the pointer must switch the look set as program checks do, and in addition be
// reported by the combo itself.
TEST_F(CheckedComboBoxTest, UserChecksSwitchTheLookSetAndArePassedOnWithTheListsPayload)
{
    const RCPtr<LCheckedComboBox> comboRCPtr = Make(ComboSkin());
    ASSERT_TRUE(comboRCPtr);
    const RCPtr<LCheckedListBox> listRCPtr = comboRCPtr->GetCheckedListBox();
    ASSERT_TRUE(listRCPtr);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(comboRCPtr, {kCheckChange});
    // One catcher listens to the list and one to the combo, so the payloads that went in can be
    // compared with those that came out.
    RCPtr<PayloadCatcher> fromListRCPtr(new PayloadCatcher);
    RCPtr<PayloadCatcher> fromComboRCPtr(new PayloadCatcher);
    fromListRCPtr->RegisterForNotification(listRCPtr, kCheckChange, 0);
    fromComboRCPtr->RegisterForNotification(comboRCPtr, kCheckChange, 0);

    UserToggles(*comboRCPtr, 2);
    EXPECT_TRUE(listRCPtr->IsItemChecked(2));
    // The list is open and the pointer has been about, so the exact state look is left aside.
    // Dividing by 7 keeps only the set: 0 for looks 0 to 6, 1 for 7 to 13.
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex() / 7, 1) << comboRCPtr->GetCurrentLookIndex();
    UserToggles(*comboRCPtr, 2);
    EXPECT_FALSE(listRCPtr->IsItemChecked(2));
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex() / 7, 0) << comboRCPtr->GetCurrentLookIndex();

    // Both entries name the combo as the sender, not the list. The item's index stays 2 and the
    // value goes from 1 for the check to 0 for the uncheck.
    EXPECT_EQ(recorderRCPtr->Entries(),
              (std::vector<NotificationRecorder::Entry>{
                  {"NID_ITEM_CHECK_CHANGE", comboRCPtr.Get(), "LIndexedDataParam: Index = 2, Data =  Value = 1.000000"},
                  {"NID_ITEM_CHECK_CHANGE", comboRCPtr.Get(), "LIndexedDataParam: Index = 2, Data =  Value = 0.000000"}}));
    // Equal addresses in equal order show that the combo forwards the list's own payload objects
    // rather than making copies.
    EXPECT_EQ(fromComboRCPtr->payloads, fromListRCPtr->payloads);
    fromListRCPtr->UnregisterAll();
    fromComboRCPtr->UnregisterAll();
}

// The three-state box reads 0 for no checked item, 1 for all four and 0.5 for anything between,
// whether the program or the user did the checking.
TEST_F(CheckedComboBoxTest, AThreeStateCheckBoxSumsUpTheList)
{
    const RCPtr<LCheckedComboBox> comboRCPtr = Make(kThreeState);
    ASSERT_TRUE(comboRCPtr);
    ASSERT_TRUE(comboRCPtr->IsCheckBoxMultiState());
    const RCPtr<LButton> boxRCPtr = comboRCPtr->GetCheckBox();
    ASSERT_TRUE(boxRCPtr);
    // The maximum is counted in steps, so three states give 2, while GetValue runs from 0 to 1.
    ASSERT_EQ(boxRCPtr->GetMaxValue(), 2.0);

    struct Row {
        uint32_t checked;
        double value;
    };
    // The rows also go downwards: 3 after 4 shows the box leaving the full state, and 0 last
    // leaves the list unchecked for the clicks that follow.
    const Row rows[] = {{1, 0.5}, {2, 0.5}, {4, 1.0}, {3, 0.5}, {0, 0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.checked);
        // Sets every item on each pass, checking the first ones and unchecking the rest, so a row
        // does not depend on what the previous one left.
        for (uint32_t i = 0; i < kItemCount; ++i)
            comboRCPtr->SetItemChecked(static_cast<int32_t>(i), i < row.checked);
        EXPECT_EQ(comboRCPtr->GetCheckedListBox()->GetCheckedCount(), static_cast<int32_t>(row.checked));
        EXPECT_DOUBLE_EQ(boxRCPtr->GetValue(), row.value);
        EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), row.checked > 0 ? 7 : 0);
    }

    // The user's checks sum up the same way.
    for (uint32_t i = 0; i < kItemCount; ++i)
        UserToggles(*comboRCPtr, i);
    EXPECT_DOUBLE_EQ(boxRCPtr->GetValue(), 1.0);
    UserToggles(*comboRCPtr, 0);
    EXPECT_DOUBLE_EQ(boxRCPtr->GetValue(), 0.5);
}

// Two of four items are checked, which a summary box would show as 0.5. With no item selected
// there is nothing to mirror either, so the value must stay 0.
TEST_F(CheckedComboBoxTest, OnlyAThreeStateButtonIsASummary)
{
    struct Case {
        const char* name;
        ComboSkin skin;
    };
    const Case cases[] = {
        {"a plain check box", ComboSkin()},
        {"a two-state button", {QSW("Framework.CheckedComboBox"), QSW("checkedListBox"), QSW("Framework.MultiStateButton"),
                                QSW("2")}},
        {"a four-state button", {QSW("Framework.CheckedComboBox"), QSW("checkedListBox"),
                                 QSW("Framework.MultiStateButton"), QSW("4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LCheckedComboBox> comboRCPtr = Make(c.skin);
        ASSERT_TRUE(comboRCPtr);
        const RCPtr<LButton> boxRCPtr = comboRCPtr->GetCheckBox();
        ASSERT_TRUE(boxRCPtr);
        comboRCPtr->SetItemChecked(0, true);
        comboRCPtr->SetItemChecked(1, true);
        EXPECT_DOUBLE_EQ(boxRCPtr->GetValue(), 0.0);
    }
}

// SetItemChecked sends no notification from the combo or the list. A call that changes nothing
// must also leave the summary, the look and the box's value reports untouched.
TEST_F(CheckedComboBoxTest, ProgramChecksAreSilentAndAnUnchangedCheckChangesNothing)
{
    const RCPtr<LCheckedComboBox> comboRCPtr = Make(kThreeState);
    ASSERT_TRUE(comboRCPtr);
    const RCPtr<LButton> boxRCPtr = comboRCPtr->GetCheckBox();
    ASSERT_TRUE(boxRCPtr);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(comboRCPtr, {kCheckChange, kValueChange, kSelectionChange});
    recorderRCPtr->Listen(comboRCPtr->GetCheckedListBox(), {kCheckChange});

    comboRCPtr->SetItemChecked(1, true);
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
    auto boxRecorderRCPtr = NotificationRecorder::Create();
    // The box is listened to only after the first check, because that check does move its value,
    // from 0 to 0.5. From here on any report would come from a call that should have had no
    // effect.
    boxRecorderRCPtr->Listen(boxRCPtr, {kValueChange});

    struct Case {
        const char* name;
        int32_t index;
        bool checked;
    };
    // Valid indices are 0 to 3, so -1 and 4 are the nearest ones outside. They must be ignored,
    // leaving item 1 as the only checked item.
    const Case cases[] = {
        {"already checked", 1, true},
        {"already unchecked", 2, false},
        {"negative index", -1, true},
        {"past the end", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comboRCPtr->SetItemChecked(c.index, c.checked);
        EXPECT_EQ(comboRCPtr->GetCheckedListBox()->GetCheckedCount(), 1);
        EXPECT_DOUBLE_EQ(boxRCPtr->GetValue(), 0.5);
        EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), 7);
    }
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
    EXPECT_TRUE(boxRecorderRCPtr->Entries().empty());
}

// With a plain check box the combo shows the selected item's state on it: the value from the
// item's check, the bitmap in every look from the item's icon.
TEST_F(CheckedComboBoxTest, SelectingCopiesTheItemsCheckAndIconToTheCheckBox)
{
    const RCPtr<LCheckedComboBox> comboRCPtr = Make(ComboSkin());
    ASSERT_TRUE(comboRCPtr);
    const RCPtr<LCheckedListBox> listRCPtr = comboRCPtr->GetCheckedListBox();
    const RCPtr<LButton> boxRCPtr = comboRCPtr->GetCheckBox();
    ASSERT_TRUE(listRCPtr);
    ASSERT_TRUE(boxRCPtr);
    EXPECT_FALSE(comboRCPtr->ShowsIcons());
    EXPECT_FALSE(boxRCPtr->mPassive);
    const RCPtr<LBitmap> iconRCPtr = LBitmap::CreateFilledBitmap({4, 4}, Color().SetFromARGB(0xFF00FFFF));
    ASSERT_EQ(listRCPtr->SetItemIcon(1, iconRCPtr), QS_S_OK);
    comboRCPtr->SetItemChecked(1, true);

    struct Step {
        const char* name;
        int32_t index;
        double value;
        const LBitmap* icon;
    };
    // The order matters for the value. The last two rows select nothing and expect 1 only because
    // item 1, selected just before, left it there; the icon is cleared all the same.
    const Step steps[] = {
        {"a checked item with an icon", 1, 1.0, iconRCPtr.Get()},
        {"an unchecked item without", 2, 0.0, nullptr},
        {"back to the checked one", 1, 1.0, iconRCPtr.Get()},
        {"none clears the icon and keeps the value", -1, 1.0, nullptr},
        {"past the end as none", 9, 1.0, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        comboRCPtr->SetSelectedIndex(step.index);
        EXPECT_DOUBLE_EQ(boxRCPtr->GetValue(), step.value);
        EXPECT_TRUE(EveryLookShows(boxRCPtr, step.icon));
    }

    // A choice from the list takes the same road.
    scene.Play({Input::Move(60, 10), Input::Press(1, 60, 10), Input::Release(1, 60, 10), Input::Idle(50)});
    ASSERT_TRUE(comboRCPtr->IsDropDownVisible());
    const RCPtr<LButton> rowBoxRCPtr = RowCheckBox(*listRCPtr, 1);
    ASSERT_TRUE(rowBoxRCPtr);
    const DoublePoint row = rowBoxRCPtr->GetRootPosition();
    // Sixty pixels right of the check box the click lands on the row itself, so it selects the
    // item instead of toggling its check.
    const int32_t x = static_cast<int32_t>(row.x) + 60;
    const int32_t y = static_cast<int32_t>(row.y) + 6;
    scene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Release(1, x, y), Input::Idle(50)});
    EXPECT_EQ(comboRCPtr->GetSelectedIndex(), 1);
    // The value was already 1 before this choice, so it shows only that item 1 kept its check. The
    // selected index and the icon, both cleared by the last step, prove that the choice took
    // effect.
    EXPECT_DOUBLE_EQ(boxRCPtr->GetValue(), 1.0);
    EXPECT_EQ(ShownIcon(boxRCPtr), iconRCPtr.Get());
}

// Runs the same steps with and without an icon set. The set makes the box a passive display of the
// selected item's icon; without it the box is a button of its own.
TEST_F(CheckedComboBoxTest, WithAnIconSetTheCheckBoxShowsTheIconAndTakesNoClicks)
{
    struct Case {
        const char* name;
        ComboSkin skin;
        bool icons;
    };
    const Case cases[] = {
        {"icons", {QSW("Framework.ComboBoxWithIcons"), QSW("checkedListBoxIcons"), QSW("Framework.Button"), nullptr,
                   QSW("1")},
         true},
        {"no icons", {QSW("Framework.CheckedComboBox"), QSW("checkedListBox"), QSW("Framework.Button"), nullptr, QSW("1")},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LCheckedComboBox> comboRCPtr = Make(c.skin);
        ASSERT_TRUE(comboRCPtr);
        const RCPtr<LButton> boxRCPtr = comboRCPtr->GetCheckBox();
        ASSERT_TRUE(boxRCPtr);
        EXPECT_EQ(comboRCPtr->ShowsIcons(), c.icons);
        // Passive follows directly from whether the list has icons, although both rows use the
        // same button class.
        EXPECT_EQ(boxRCPtr->mPassive, c.icons);
        EXPECT_TRUE(boxRCPtr->UsesParentToolTip());
        // The initial selection's icon is on the box from the start.
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), 1);
        // The icon set's second colour.
        EXPECT_EQ(ShownColor(boxRCPtr), c.icons ? 0xFF40B040u : 0u);

        // A click on the box: a passive one leaves it to the combo, which opens.
        scene.Play({Input::Move(8, 10), Input::Press(1, 8, 10), Input::Release(1, 8, 10), Input::Idle(50)});
        // The box covers (2, 4) to (14, 16), so the click hits its middle. The plain box takes it,
        // goes to 1 and the list stays closed; the passive one keeps the 0 of the unchecked item.
        EXPECT_DOUBLE_EQ(boxRCPtr->GetValue(), c.icons ? 0.0 : 1.0);
        EXPECT_EQ(comboRCPtr->IsDropDownVisible(), c.icons);
        // Closes the list that the icon row opened and, with the move below, takes the pointer off
        // the box before the next combo appears in the same place.
        comboRCPtr->ShowDropDown(false);
        scene.Play({Input::Move(500, 400)});
    }
}

// Item 3 is both selected and checked, so cutting the count to 3, which leaves items 0 to 2, has
// to undo both at once.
TEST_F(CheckedComboBoxTest, SetItemCountClearsASelectionPastTheEndAndKeepsTheLook)
{
    const RCPtr<LCheckedComboBox> comboRCPtr = Make(kThreeState);
    ASSERT_TRUE(comboRCPtr);
    comboRCPtr->SetSelectedIndex(3);
    comboRCPtr->SetItemChecked(3, true);
    ASSERT_EQ(comboRCPtr->GetCurrentLookIndex(), 7);

    // The checked item goes with the shrinking: the count and the look follow.
    EXPECT_GE(comboRCPtr->SetItemCount(3), 0);
    // The selection is cleared rather than moved to the last remaining item.
    EXPECT_EQ(comboRCPtr->GetSelectedIndex(), -1);
    EXPECT_EQ(comboRCPtr->GetCheckedListBox()->GetCheckedCount(), 0);
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), 0);
}

// The combo gets the document's plain list box instead of a checked one. Initialize reports
// failure, but the control exists and the calls that concern checks do no harm.
TEST_F(CheckedComboBoxTest, AListThatIsNoCheckedListLeavesAPlainComboBox)
{
    const RCPtr<LCheckedComboBox> comboRCPtr =
        Make({QSW("Framework.CheckedComboBox"), QSW("listBox"), QSW("Framework.Button"), nullptr, QSW("0")});
    ASSERT_TRUE(comboRCPtr);
    EXPECT_FALSE(comboRCPtr->GetCheckedListBox());
    EXPECT_EQ(comboRCPtr->Initialize(), QS_E_FAIL);

    // With no checked list to hold the check this call has no effect, which the look index below
    // confirms by staying at 0.
    comboRCPtr->SetItemChecked(0, true);
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_EQ(comboRCPtr->GetIconSize(width, height), QS_E_FAIL);
    // Although the call fails, it fills in 16 x 16, so a caller that ignores the result still has
    // a usable size.
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), 0);
    // Still a combo: its items and selection work.
    EXPECT_EQ(comboRCPtr->SetSelectedIndex(2), 2);
    EXPECT_EQ(WString(comboRCPtr->GetLabelText()).ToUtf8().GetString(), std::string("Charlie"));
}

// The combo hands the question on to its list and returns the list's result along with the size.
TEST_F(CheckedComboBoxTest, TheIconSizeIsTheCheckedLists)
{
    const RCPtr<LCheckedComboBox> comboRCPtr = Make(ComboSkin());
    ASSERT_TRUE(comboRCPtr);
    // The list is opened and settled first, so it is laid out by the time it is asked.
    ASSERT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
    scene.Settle();
    int32_t width = 0;
    int32_t height = 0;
    int32_t listWidth = 0;
    int32_t listHeight = 0;
    const Result listResult = comboRCPtr->GetCheckedListBox()->GetIconSize(listWidth, listHeight);
    EXPECT_EQ(comboRCPtr->GetIconSize(width, height), listResult);
    EXPECT_EQ(listResult, QS_S_OK);
    // Twelve differs from the 16 that the combo fills in when it has no checked list, so the size
    // must have come from the list.
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 12);
}

} // namespace CheckedComboBoxTests
