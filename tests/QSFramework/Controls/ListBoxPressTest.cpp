// Presses on the rows of the test skin's "listBox" played through the window: single
// selection, Shift and Ctrl in extended selection with the press on a selected item
// waiting for the release, double and right presses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "tests/QSFramework/Controls/ListBoxTestList.h"
#include "tests/Support/StandardControlSkin.h"

namespace ListBoxPressTests {

using namespace QS;
using ListBoxTesting::Receiver;
using ListBoxTesting::Selected;
using ListBoxTesting::TestList;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

using Indices = std::vector<uint32_t>;

// Fixture for the press tests: one list of eight items in a scene, and a receiver that records the
// ids and payloads of the notifications it listens to. Tests find a row with RowPoint, play input
// there and compare the selection, caret, anchor and recorded ids.
class ListBoxPressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listRCPtr = ListBoxTesting::MakeTestList(scene);
        ASSERT_TRUE(listRCPtr);
        ListBoxTesting::FillList(*listRCPtr, std::vector<double>(8, 0.0));
        // Settling comes before any press because RowPoint reads the rows' laid-out positions. The
        // receiver is made only afterwards, so filling the list leaves nothing in its record.
        scene.Settle();
        receiverRCPtr = Receiver::Create();
        receiverRCPtr->Listen(listRCPtr, {QSW("NID_SELECTION_CHANGE"), QSW("NID_ITEM_DOUBLE_CLICKED"),
                                          QSW("NID_ITEM_RIGHT_CLICK")});
    }

    // A point inside the row that shows the item, in window coordinates.
    IntPoint RowPoint(uint32_t index)
    {
        const int32_t slot = listRCPtr->GetItemControlSlot(static_cast<int32_t>(index));
        EXPECT_GE(slot, 0) << index;
        // EXPECT rather than ASSERT, since a fatal gtest assertion needs a function returning
        // void. Slot 0 stands in for an item without a row, so the failure is recorded and the
        // test goes on.
        const RCPtr<LListBoxItem> rowRCPtr = listRCPtr->GetItemControl(static_cast<uint32_t>(slot < 0 ? 0 : slot));
        EXPECT_TRUE(rowRCPtr);
        if (!rowRCPtr)
            return {0, 0};
        const DoublePoint origin = rowRCPtr->GetRootPosition();
        return {static_cast<int32_t>(origin.x) + 10, static_cast<int32_t>(origin.y) + 7};
    }

    // The same modifiers go with the press and the release, because in extended selection either
    // of them can be the one that changes the selection.
    void Click(uint32_t index, uint32_t modifiers = 0)
    {
        const IntPoint p = RowPoint(index);
        scene.Play({Input::Move(p.x, p.y), Input::Press(1, p.x, p.y, modifiers), Input::Release(1, p.x, p.y, modifiers),
                    Input::Idle(500)});
    }

    // Declared first and so destroyed last: the references to the receiver and the list are
    // released while the scene still exists.
    StandardControlScene scene;
    RCPtr<TestList> listRCPtr;
    RCPtr<Receiver> receiverRCPtr;
};

TEST_F(ListBoxPressTest, SingleSelectionClick)
{
    Click(3);
    EXPECT_EQ(Selected(*listRCPtr), Indices{3});
    // Modifiers mean nothing to a single-selection list.
    Click(5, Input::kShift);
    Click(6, Input::kCtrl);
    // In extended selection Ctrl would have added 6 to what was selected; here each click replaces
    // the selection. Each of the three clicks reports one change.
    EXPECT_EQ(Selected(*listRCPtr), Indices{6});
    EXPECT_EQ(receiverRCPtr->ids, (std::vector<std::string>(3, "NID_SELECTION_CHANGE")));
    EXPECT_EQ(listRCPtr->GetCaret(), 6);
    EXPECT_EQ(listRCPtr->PendingPressItem(), -1);
}

TEST_F(ListBoxPressTest, ExtendedSelectionWithPendingPress)
{
    listRCPtr->mMultipleSelection = true;
    Click(1);
    // The plain click put the anchor on 1. Shift selects from there to the pressed item, 1 to 4,
    // and moves only the caret.
    Click(4, Input::kShift);
    EXPECT_EQ(Selected(*listRCPtr), (Indices{1, 2, 3, 4}));
    EXPECT_EQ(listRCPtr->GetAnchor(), 1);
    EXPECT_EQ(listRCPtr->GetCaret(), 4);

    // Ctrl on a selected item: nothing at the press, the toggle at the release.
    const IntPoint p = RowPoint(2);
    // Press and release are played separately so that the state between them can be checked.
    scene.Play({Input::Move(p.x, p.y), Input::Press(1, p.x, p.y, Input::kCtrl)});
    EXPECT_EQ(Selected(*listRCPtr), (Indices{1, 2, 3, 4}));
    // PendingPressItem is -1 although this press still waits for its release. It names an item
    // whose press has already taken effect, as with item 6 below, and not one whose press is still
    // to be acted on.
    EXPECT_EQ(listRCPtr->PendingPressItem(), -1);
    scene.Play({Input::Release(1, p.x, p.y, Input::kCtrl), Input::Idle(500)});
    EXPECT_EQ(Selected(*listRCPtr), (Indices{1, 3, 4}));

    // A plain press on an unselected item takes effect at once and is not repeated at
    // the release.
    const IntPoint q = RowPoint(6);
    scene.Play({Input::Move(q.x, q.y), Input::Press(1, q.x, q.y)});
    EXPECT_EQ(Selected(*listRCPtr), Indices{6});
    EXPECT_EQ(listRCPtr->PendingPressItem(), 6);
    // Drops the change reported at the press, so that the empty record below shows the release
    // reported none of its own.
    receiverRCPtr->Clear();
    scene.Play({Input::Release(1, q.x, q.y), Input::Idle(500)});
    EXPECT_EQ(Selected(*listRCPtr), Indices{6});
    EXPECT_EQ(listRCPtr->PendingPressItem(), -1);
    EXPECT_TRUE(receiverRCPtr->ids.empty());

    // A plain press on one of several selected items selects it alone at the release.
    Click(7, Input::kCtrl);
    // Fatal, because the next press means something only while 6 is selected together with another
    // item.
    ASSERT_EQ(Selected(*listRCPtr), (Indices{6, 7}));
    const IntPoint r = RowPoint(6);
    // Selecting 6 alone at once would drop 7 at the press; both must stay selected until the
    // button comes up.
    scene.Play({Input::Move(r.x, r.y), Input::Press(1, r.x, r.y)});
    EXPECT_EQ(Selected(*listRCPtr), (Indices{6, 7}));
    scene.Play({Input::Release(1, r.x, r.y), Input::Idle(500)});
    EXPECT_EQ(Selected(*listRCPtr), Indices{6});
}

TEST_F(ListBoxPressTest, DoubleAndRightPresses)
{
    const IntPoint p = RowPoint(2);
    scene.Play({Input::Move(p.x, p.y), Input::Press(1, p.x, p.y), Input::Release(1, p.x, p.y),
                Input::DoubleClick(1, p.x, p.y), Input::Release(1, p.x, p.y), Input::Idle(500)});
    // Two presses on one item give one selection change: the second is reported as the double
    // click alone.
    EXPECT_EQ(receiverRCPtr->ids, (std::vector<std::string>{"NID_SELECTION_CHANGE", "NID_ITEM_DOUBLE_CLICKED"}));

    receiverRCPtr->Clear();
    const IntPoint q = RowPoint(5);
    scene.Play({Input::Move(q.x, q.y), Input::Press(4, q.x, q.y), Input::Release(4, q.x, q.y), Input::Idle(500)});
    // Fatal, so that payloads[0] is read only when a notification has arrived. Its payload holds
    // the item's index.
    ASSERT_EQ(receiverRCPtr->ids, std::vector<std::string>{"NID_ITEM_RIGHT_CLICK"});
    const auto* holder = dynamic_cast<LHolder<int>*>(receiverRCPtr->payloads[0].Get());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetValue(), 5);
    // The right press on item 5 leaves the selection made by the earlier double click on item 2.
    EXPECT_EQ(Selected(*listRCPtr), Indices{2});
}

TEST_F(ListBoxPressTest, PressThatScrollsMovesThePressToTheRowNowShowingTheItem)
{
    // Nine and a half rows: the tenth row is cut, so pressing it scrolls by one row.
    ListBoxTesting::FillList(*listRCPtr, std::vector<double>(20, 0.0));
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    ASSERT_GE(listRCPtr->GetPlacement(1, position, size), 0);
    // 2 for the frame, nine rows of 14 and 7 more make 135, so the tenth row shows only its upper
    // 7 pixels.
    size.absOffset = 2 + 14 * 9 + 7;
    listRCPtr->SetPlacement(1, position, size);
    scene.Settle();
    // Both rows are fetched before the press, while slot 9 still shows item 9. After the scroll
    // the same item is shown by the row in slot 8.
    const RCPtr<LListBoxItem> tenthRCPtr = listRCPtr->GetItemControl(9);
    const RCPtr<LListBoxItem> ninthRCPtr = listRCPtr->GetItemControl(8);
    ASSERT_TRUE(tenthRCPtr);
    ASSERT_TRUE(ninthRCPtr);
    ASSERT_EQ(listRCPtr->GetItemControlSlot(7), 7);
    const DoublePoint origin = tenthRCPtr->GetRootPosition();
    // 3 pixels down instead of RowPoint's 7, which would fall just below the 7 visible pixels of
    // the cut row.
    const IntPoint p{static_cast<int32_t>(origin.x) + 10, static_cast<int32_t>(origin.y) + 3};
    scene.Play({Input::Move(p.x, p.y), Input::Press(1, p.x, p.y)});
    EXPECT_EQ(Selected(*listRCPtr), Indices{9});
    EXPECT_EQ(listRCPtr->GetFirstShownItem(), 1);
    EXPECT_EQ(listRCPtr->GetItemControlSlot(9), 8);
    const RCPtr<LRootWindow> rootWindowRCPtr = listRCPtr->GetRootWindow();
    ASSERT_TRUE(rootWindowRCPtr);
    EXPECT_EQ(rootWindowRCPtr->GetHoverControl().Get(), static_cast<LControl*>(ninthRCPtr.Get()));
    // The release comes at the same window point after the rows have moved on by one item, and
    // must not select another item.
    scene.Play({Input::Release(1, p.x, p.y), Input::Idle(500)});
    EXPECT_EQ(Selected(*listRCPtr), Indices{9});
}

// The pressed row would take the capture back after its press notification, since it
// was not captured when the notification went out; it declines a press that its list
// handed to another row.
TEST_F(ListBoxPressTest, PressThatScrollsMovesTheCaptureToo)
{
    ListBoxTesting::FillList(*listRCPtr, std::vector<double>(20, 0.0));
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    ASSERT_GE(listRCPtr->GetPlacement(1, position, size), 0);
    size.absOffset = 2 + 14 * 9 + 7;
    listRCPtr->SetPlacement(1, position, size);
    scene.Settle();
    const RCPtr<LListBoxItem> tenthRCPtr = listRCPtr->GetItemControl(9);
    const RCPtr<LListBoxItem> ninthRCPtr = listRCPtr->GetItemControl(8);
    ASSERT_TRUE(tenthRCPtr && ninthRCPtr);
    const DoublePoint origin = tenthRCPtr->GetRootPosition();
    const IntPoint p{static_cast<int32_t>(origin.x) + 10, static_cast<int32_t>(origin.y) + 3};
    scene.Play({Input::Move(p.x, p.y), Input::Press(1, p.x, p.y)});
    // Checked between press and release, while the button is still down.
    EXPECT_EQ(listRCPtr->GetRootWindow()->GetCaptureControl().Get(), static_cast<LControl*>(ninthRCPtr.Get()));
    scene.Play({Input::Release(1, p.x, p.y), Input::Idle(500)});
}

TEST_F(ListBoxPressTest, DropDownListIgnoresPressesForSelection)
{
    listRCPtr->SetDropDownMode(true);
    scene.Settle();
    // Clears whatever the switch to drop-down mode reported, so only the input below counts.
    receiverRCPtr->Clear();
    const IntPoint p = RowPoint(1);
    // The same button 4 press reports NID_ITEM_RIGHT_CLICK in an ordinary list. The move onto the
    // row is played too, so hovering must also leave the record empty.
    scene.Play({Input::Move(p.x, p.y), Input::Press(4, p.x, p.y), Input::Release(4, p.x, p.y), Input::Idle(500)});
    EXPECT_TRUE(receiverRCPtr->ids.empty());
}

TEST_F(ListBoxPressTest, DropDownHoverSelectsQuietlyAndReportsTheRow)
{
    listRCPtr->SetDropDownMode(true);
    scene.Settle();
    receiverRCPtr->Listen(listRCPtr, {QSW("NID_ITEM_HOVER_CONDITION_CHANGE")});
    receiverRCPtr->Clear();
    const IntPoint p = RowPoint(3);
    scene.Play({Input::Move(p.x, p.y), Input::Idle(100)});
    EXPECT_EQ(Selected(*listRCPtr), Indices{3});
    EXPECT_EQ(receiverRCPtr->Count("NID_SELECTION_CHANGE"), 0);
    // At least one, as the number of hover reports is not fixed; the last one is examined. The
    // check is fatal because back() needs a payload to exist.
    ASSERT_GE(receiverRCPtr->Count("NID_ITEM_HOVER_CONDITION_CHANGE"), 1);
    const auto* param = dynamic_cast<LItemConditionsParam*>(receiverRCPtr->payloads.back().Get());
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->GetItemIndex(), 3);
    EXPECT_TRUE(param->IsHover());
    EXPECT_NE(param->GetCurrentMask() & LControl::kConditionHoverOrHighlighted, 0u);
}

TEST_F(ListBoxPressTest, ListLooks)
{
    // Looks 0 plain, 1 disabled, 2 focused.
    listRCPtr->SetFocus(true);
    scene.Settle();
    EXPECT_EQ(listRCPtr->GetCurrentLookIndex(), 2);
    // Disabled straight from the focused look: the disabled look must replace it.
    listRCPtr->SetEnabled(false);
    scene.Settle();
    EXPECT_EQ(listRCPtr->GetCurrentLookIndex(), 1);
    listRCPtr->SetEnabled(true);
    scene.Settle();
    // Only the disabled look is ruled out, so the list may come back either plain or focused.
    EXPECT_NE(listRCPtr->GetCurrentLookIndex(), 1);
}

} // namespace ListBoxPressTests
