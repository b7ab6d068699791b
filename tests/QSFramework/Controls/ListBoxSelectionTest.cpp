// The list's selection model on the test skin's "listBox": SetSelection's walks and
// its shortcut, DeselectItem's caret and anchor rules, removal around the caret and
// anchor, the key table, presses by mode and modifiers, and the selected count.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "tests/QSFramework/Controls/ListBoxTestList.h"
#include "tests/Support/StandardControlSkin.h"

namespace ListBoxSelectionTests {

using namespace QS;
using ListBoxTesting::Receiver;
using ListBoxTesting::Selected;
using ListBoxTesting::TestList;
using TestSupport::StandardControlScene;

using Indices = std::vector<uint32_t>;

// A list's state after an operation, and the operation's answer.
struct Outcome {
    // What the operation returned, which depends on the call: SetSelection and InsertItem answer
    // an item index, RemoveItem the number of items left, others a result code, so a 1 can be an
    // index in one row and "nothing done" in another.
    int32_t result;
    Indices selected;
    // -1 stands for no caret, and likewise for no anchor below.
    int32_t caret;
    int32_t anchor;
    // Counts NID_SELECTION_CHANGE only, from the moment the row's start state was in place.
    int notifications;
};

struct Row {
    const char* name;
    // One selection value per item, so the length sets the item count; an item counts as selected
    // from 0.5 up.
    std::vector<double> values;
    int32_t caret;
    int32_t anchor;
    std::function<int32_t(TestList&)> operation;
    Outcome expected;
};

// Each test gets a fresh list and receiver from SetUp. Tables go through RunRows, which resets
// that one list between rows, so a row must not lean on the row before it.
class ListBoxSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listRCPtr = ListBoxTesting::MakeTestList(scene);
        // A fatal failure here keeps the test body from running, so the bodies use listRCPtr
        // without checking it again.
        ASSERT_TRUE(listRCPtr);
        receiverRCPtr = Receiver::Create();
        receiverRCPtr->Listen(listRCPtr, {QSW("NID_SELECTION_CHANGE")});
    }

    // The order matters: the fill comes first, then the caret and anchor are written straight into
    // the list's fields, and the receiver is cleared last so that nothing sent during the setup
    // counts against the operation.
    void Prepare(const std::vector<double>& values, int32_t caret, int32_t anchor)
    {
        ListBoxTesting::FillList(*listRCPtr, values);
        // Place bypasses the selection rules, so a row may start from a state such as a caret on
        // an unselected item.
        listRCPtr->Place(caret, anchor);
        receiverRCPtr->Clear();
    }

    // Every row starts from its own list.
    void RunRows(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            // Puts the row's name into each failure message; the checks sit in Check, whose own
            // line numbers would not tell the rows apart.
            SCOPED_TRACE(row.name);
            // Operations switch these modes on and leave them on, so they are put back before each
            // row. mSelectionStyle is not reset here: an operation that depends on it has to set
            // it, as Presses does.
            listRCPtr->SetDropDownMode(false);
            listRCPtr->mMultipleSelection = false;
            // Emptying the list before the fill keeps the last row's items and selection from
            // carrying over.
            listRCPtr->SetItemCount(0);
            Prepare(row.values, row.caret, row.anchor);
            const int32_t result = row.operation(*listRCPtr);
            Check(row.expected, result);
        }
    }

    // Compares the whole state, also after a refused call, so a row with QS_E_INVALIDARG proves
    // that selection, caret and anchor stayed as they were.
    void Check(const Outcome& expected, int32_t result)
    {
        EXPECT_EQ(result, expected.result);
        EXPECT_EQ(Selected(*listRCPtr), expected.selected);
        EXPECT_EQ(listRCPtr->GetCaret(), expected.caret);
        EXPECT_EQ(listRCPtr->GetAnchor(), expected.anchor);
        // The count is asked for separately from the index list, so the two must agree after each
        // operation.
        EXPECT_EQ(listRCPtr->GetSelectedCount(), static_cast<int32_t>(expected.selected.size()));
        EXPECT_EQ(receiverRCPtr->Count("NID_SELECTION_CHANGE"), expected.notifications);
    }

    // Declared first and therefore destroyed last: the references to the receiver and the list are
    // let go before the scene goes.
    StandardControlScene scene;
    RCPtr<TestList> listRCPtr;
    RCPtr<Receiver> receiverRCPtr;
};

// Builds a row's operation. The arguments are captured by value because the function object
// outlives this call. A last of -1 means the single item first.
std::function<int32_t(TestList&)> Select(int32_t first, int32_t last, bool exclusive)
{
    return [=](TestList& list) { return list.SetSelection(first, last, exclusive); };
}

// The operation answers 0 when the item was deselected and 1 when it was not selected or the index
// is out of range.
std::function<int32_t(TestList&)> Deselect(uint32_t index)
{
    return [=](TestList& list) { return list.DeselectItem(index); };
}

// The operation answers the number of items left, or QS_E_INVALIDARG for an index past the end.
std::function<int32_t(TestList&)> Remove(uint32_t index)
{
    return [=](TestList& list) { return list.RemoveItem(index); };
}

const std::vector<double> kNone8(8, 0.0);

// After a range, first is the anchor and last the caret, whichever is larger: Select(5, 2, true)
// selects 2 to 5 with caret 2 and anchor 5, and answers 5. However many items change, one
// notification goes out, and none if no item changes. The additive shortcut for a single selected
// item leaves even the anchor alone: with caret 1 and anchor 0, Select(1, -1, false) keeps anchor
// 0, where the exclusive call moves it to 1.
TEST_F(ListBoxSelectionTest, SetSelectionWalksAndShortcut)
{
    RunRows({
        {"a reversed exclusive range", kNone8, -1, -1, Select(5, 2, true), {5, {2, 3, 4, 5}, 2, 5, 1}},
        {"the only selected item again sends nothing", {0, 1, 0}, 1, 1, Select(1, -1, true), {1, {1}, 1, 1, 0}},
        {"with two selected the other goes, one notification", {1, 1, 0}, 1, 0, Select(1, -1, true),
         {1, {1}, 1, 1, 1}},
        {"adding a selected item is the shortcut", {1, 1, 0}, 1, 0, Select(1, -1, false), {1, {0, 1}, 1, 0, 0}},
        {"an additive range keeps the rest", {1, 0, 0, 0, 0}, 0, 0, Select(1, 3, false),
         {1, {0, 1, 2, 3}, 3, 1, 1}},
        {"an additive range walks backwards", kNone8, -1, -1, Select(3, 1, false), {3, {1, 2, 3}, 1, 3, 1}},
        {"an additive range already selected moves caret and anchor only", {0, 1, 1, 0}, -1, -1,
         Select(1, 2, false), {1, {1, 2}, 2, 1, 0}},
        {"an exclusive range already alone sends nothing", {0, 1, 1}, 2, 1, Select(1, 2, true), {1, {1, 2}, 2, 1, 0}},
        {"0.49 is not selected, 0.5 is", {0.49, 0.5}, 1, 1, Select(0, -1, true), {0, {0}, 0, 0, 1}},
        {"first past the end", {0, 1, 0}, 1, 1, Select(3, -1, true), {QS_E_INVALIDARG, {1}, 1, 1, 0}},
        {"first negative", {0, 1, 0}, 1, 1, Select(-1, 1, true), {QS_E_INVALIDARG, {1}, 1, 1, 0}},
        {"last past the end changes nothing", {0, 1, 0}, 1, 1, Select(0, 3, true), {QS_E_INVALIDARG, {1}, 1, 1, 0}},
        {"last past the end, additive", {0, 1, 0}, 1, 1, Select(0, 7, false), {QS_E_INVALIDARG, {1}, 1, 1, 0}},
        {"a drop-down list sends nothing", {1, 0, 0}, 0, 0,
         [](TestList& list) {
             // Switched on inside the operation because RunRows turns the mode off before each
             // row. Selection, caret and anchor still move; only the notification is missing.
             list.SetDropDownMode(true);
             return list.SetSelection(2, -1, true);
         },
         {2, {2}, 2, 2, 0}},
    });
}

// The count may change only when a stored value crosses 0.5, not on each write, and writing values
// sends no notification.
TEST_F(ListBoxSelectionTest, SelectionValuesKeepTheCount)
{
    Prepare({0.0, 0.0, 0.0, 0.0}, -1, -1);
    struct Step {
        uint32_t index;
        double value;
        int32_t count;
    };
    // The steps build on each other. Item 0 goes 0.49, 0.5, 0.75 and the count 0, 1, 1; item 1
    // makes it 2; 0.4999 takes item 0 out again. Index 9 lies past the four items and changes
    // nothing.
    const Step steps[] = {{0, 0.49, 0}, {0, 0.5, 1}, {0, 0.75, 1}, {1, 1.0, 2}, {0, 0.4999, 1},
                          {9, 1.0, 1},  {1, 0.0, 0}, {2, 2.0, 1},  {2, -1.0, 0}};
    for (const Step& step : steps) {
        listRCPtr->SetItemSelectionValue(step.index, step.value);
        EXPECT_EQ(listRCPtr->GetSelectedCount(), step.count) << step.index << " = " << step.value;
    }
    // Values are stored as given, not clamped to 0..1; an index past the end reads as 0.0.
    EXPECT_EQ(listRCPtr->GetItemSelectionValue(2), -1.0);
    EXPECT_EQ(listRCPtr->GetItemSelectionValue(9), 0.0);
    EXPECT_FALSE(listRCPtr->IsItemSelected(9));

    // Entry values (the popup menu's way to fill a row) follow the same rule on every
    // path: select, keep, deselect, and a value that stays below.
    Prepare({0.0, 1.0, 0.0}, 1, 1);
    const RCPtr<LTaggableObject> objectRCPtr = CreateStringTag(WString(QSW("x")));
    struct EntryStep {
        uint32_t index;
        double value;
        int32_t count;
    };
    // Starts with item 1 selected, so the count runs from 1: item 0 joins (2) and stays at 0.6
    // (2), item 1 leaves (1), 0.3 does not select item 2 (1), item 0 leaves (0), and index 5 is
    // ignored.
    const EntryStep entrySteps[] = {{0, 1.0, 2}, {0, 0.6, 2}, {1, 0.0, 1}, {2, 0.3, 1}, {0, 0.0, 0}, {5, 1.0, 0}};
    for (const EntryStep& step : entrySteps) {
        listRCPtr->SetItemEntryValues(step.index, objectRCPtr, step.value, true, false);
        EXPECT_EQ(listRCPtr->GetSelectedCount(), step.count) << step.index << " = " << step.value;
        EXPECT_EQ(listRCPtr->GetSelectedCount(), static_cast<int32_t>(Selected(*listRCPtr).size()));
    }
    EXPECT_TRUE(listRCPtr->IsItemAlternate(0));
    // The fill named this item "i2", so "x" shows that the object is replaced even when the value
    // does not select the item.
    EXPECT_EQ(ListBoxTesting::TextOf(*listRCPtr, 2), "x");
    // Covers the entry steps only, since the second Prepare cleared the receiver.
    EXPECT_EQ(receiverRCPtr->Count("NID_SELECTION_CHANGE"), 0);
}

// Only the items directly beside the deselected one count as neighbours. An anchor on it goes to
// the next, then the previous, else to -1: in {0, 1, 0, 1} deselecting 1 leaves no anchor although
// 3 is selected. A caret on it tries next and previous too, then an anchor elsewhere, then the
// last selected item, and an anchor that was lost or missing follows it there.
TEST_F(ListBoxSelectionTest, DeselectItemMovesCaretAndAnchor)
{
    RunRows({
        {"not selected", {1, 0, 0}, 0, 0, Deselect(1), {1, {0}, 0, 0, 0}},
        {"out of range", {1, 0, 0}, 0, 0, Deselect(7), {1, {0}, 0, 0, 0}},
        {"the last selected item", {0, 1, 0}, 1, 1, Deselect(1), {0, {}, -1, -1, 1}},
        {"the anchor moves to the next selected", {1, 1, 1, 0}, 2, 0, Deselect(0), {0, {1, 2}, 2, 1, 1}},
        {"the anchor moves to the previous selected", {1, 1, 0, 1}, 3, 1, Deselect(1), {0, {0, 3}, 3, 0, 1}},
        {"the anchor with no selected neighbour", {0, 1, 0, 1}, 3, 1, Deselect(1), {0, {3}, 3, -1, 1}},
        {"neither caret nor anchor", {1, 1, 1}, 2, 0, Deselect(1), {0, {0, 2}, 2, 0, 1}},
        {"the caret moves to the next selected", {1, 1, 1, 1}, 1, 0, Deselect(1), {0, {0, 2, 3}, 2, 0, 1}},
        {"the caret moves to the previous selected", {1, 1, 0}, 1, 0, Deselect(1), {0, {0}, 0, 0, 1}},
        {"an anchor on the caret follows it", {0, 1, 1, 0}, 2, 2, Deselect(2), {0, {1}, 1, 1, 1}},
        {"the caret goes to a valid anchor", {1, 0, 1, 0}, 2, 0, Deselect(2), {0, {0}, 0, 0, 1}},
        {"without an anchor the caret goes to the last selected", {1, 0, 1, 0, 1}, 2, -1, Deselect(2),
         {0, {0, 4}, 4, 4, 1}},
        {"an anchor on the item itself", {1, 0, 1, 0, 1}, 2, 2, Deselect(2), {0, {0, 4}, 4, 4, 1}},
        {"deselect all", {1, 0, 1}, 2, 0,
         [](TestList& list) {
             // The 0 in this row and the next deselect-all row comes from the lambda, not from
             // DeselectAll.
             list.DeselectAll();
             return 0;
         },
         {0, {}, -1, -1, 1}},
        {"deselect all with nothing selected", {0, 0}, 1, 1,
         [](TestList& list) {
             // Caret and anchor are dropped even though nothing was selected, but no notification
             // is sent.
             list.DeselectAll();
             return 0;
         },
         {0, {}, -1, -1, 0}},
    });
}

// An inserted item moves the caret and the anchor with the items they stand on, so the
// selected index still names the item the user chose.
TEST_F(ListBoxSelectionTest, InsertionAroundCaretAndAnchor)
{
    // Items 2..4 selected, anchor 2, caret 4 (or the reverse).
    const std::vector<double> values{0, 0, 1, 1, 1, 0};
    // Inserts an item with an empty object; the new item comes in unselected, and the answer is
    // its index.
    const auto insert = [](uint32_t index) {
        return [=](TestList& list) { return list.InsertItem(index, RCPtr<LTaggableObject>()); };
    };
    // An index at or above the caret's item pushes it down: with caret 4, inserting at 4 gives 5
    // and inserting at 5 leaves 4. Selected indices shift in the same way without a notification,
    // since the chosen items are still the same.
    RunRows({
        {"above both", values, 4, 2, insert(0), {0, {3, 4, 5}, 5, 3, 0}},
        {"between them", values, 4, 2, insert(3), {3, {2, 4, 5}, 5, 2, 0}},
        {"at the caret", values, 4, 2, insert(4), {4, {2, 3, 5}, 5, 2, 0}},
        {"below both", values, 4, 2, insert(5), {5, {2, 3, 4}, 4, 2, 0}},
        {"at the end", values, 4, 2, insert(6), {6, {2, 3, 4}, 4, 2, 0}},
        {"between a reversed pair", values, 2, 4, insert(3), {3, {2, 4, 5}, 2, 5, 0}},
        {"out of range", values, 4, 2, insert(7), {QS_E_INVALIDARG, {2, 3, 4}, 4, 2, 0}},
        {"no caret", {0, 0, 0}, -1, -1, insert(0), {0, {}, -1, -1, 0}},
    });
}

TEST_F(ListBoxSelectionTest, RemovalAroundCaretAndAnchor)
{
    // Items 2..4 selected, anchor 2, caret 4 (or the reverse).
    const std::vector<double> values{0, 0, 1, 1, 1, 0};
    // Removing an unselected item only shifts indices and is silent. Removing the selected item 3
    // between anchor and caret drops both to -1, while removing the caret's item 4 first hands the
    // caret to the selected neighbour 3. RemoveItems takes a start and a count: (1, 3) takes out
    // items 1 to 3 and notifies twice, for the selected 2 and 3, whereas RemoveAllItems notifies
    // once for all three.
    RunRows({
        {"above both", values, 4, 2, Remove(0), {5, {1, 2, 3}, 3, 1, 0}},
        {"between them", values, 4, 2, Remove(3), {5, {2, 3}, -1, -1, 1}},
        {"below both", values, 4, 2, Remove(5), {5, {2, 3, 4}, 4, 2, 0}},
        {"the caret", values, 4, 2, Remove(4), {5, {2, 3}, 3, 2, 1}},
        {"between a reversed pair", values, 2, 4, Remove(3), {5, {2, 3}, -1, -1, 1}},
        {"out of range", values, 4, 2, Remove(6), {QS_E_INVALIDARG, {2, 3, 4}, 4, 2, 0}},
        {"a caret on an unselected last item", {0, 0, 0}, 2, 2, Remove(2), {2, {}, -1, -1, 0}},
        {"a range", values, 4, 2,
         [](TestList& list) { return list.RemoveItems(1, 3); },
         {0, {1}, -1, -1, 2}},
        {"a range past the end", values, 4, 2,
         [](TestList& list) { return list.RemoveItems(4, 3); },
         {QS_E_INVALIDARG, {2, 3, 4}, 4, 2, 0}},
        {"an empty range", values, 4, 2,
         [](TestList& list) { return list.RemoveItems(0, 0); },
         {1, {2, 3, 4}, 4, 2, 0}},
        {"all", values, 4, 2,
         [](TestList& list) { return list.RemoveAllItems(); },
         {0, {}, -1, -1, 1}},
        {"all of an empty list", {}, -1, -1,
         [](TestList& list) { return list.RemoveAllItems(); },
         {1, {}, -1, -1, 0}},
    });
}

// Builds an operation that sends one key straight to HandleKey, with the given items unselectable
// and the given selection mode.
std::function<int32_t(TestList&)> Key(uint32_t code, std::vector<uint32_t> unselectable = {},
                                      bool multiple = false)
{
    return [=](TestList& list) {
        // TestList's IsItemSelectable reads this set.
        list.unselectable = std::set<uint32_t>(unselectable.begin(), unselectable.end());
        list.mMultipleSelection = multiple;
        KeyCode key;
        key.code = code;
        const Result result = list.HandleKey(RCPtr<LKeyParam>(new LKeyParam(key, true)));
        // RunRows does not reset this set, so it is emptied here; otherwise the items barred in
        // one row would stay barred in the next. The result is kept first for that reason.
        list.unselectable.clear();
        return result;
    };
}

constexpr uint32_t kUp = 0x20260000;
// Not to be confused with KeyCode::kDown: this is the complete code of the Down key, while that
// one is the flag for a press, which the table clears to make a key release.
constexpr uint32_t kDown = 0x20280000;
constexpr uint32_t kShiftUp = 0x22260000;
constexpr uint32_t kShiftDown = 0x22280000;
constexpr uint32_t kEnter = 0x200d0000;

// A result of 0 means the key was handled, even if nothing could move, and 1 that it was left to
// others.
TEST_F(ListBoxSelectionTest, KeyTable)
{
    const std::vector<double> none(5, 0.0);
    const std::vector<double> at2{0, 0, 1, 0, 0};
    // Down searches onward from the caret: from 2 with 3 barred it lands on 4, and with 3 and 4
    // barred it stays on 2 without a notification. With no caret Down starts the search at 0, but
    // Up does nothing. Shift extends only in multiple selection, where the anchor stays at 2 while
    // the caret moves.
    RunRows({
        {"Down moves to the next item", at2, 2, 2, Key(kDown), {0, {3}, 3, 3, 1}},
        {"Down skips unselectable items", at2, 2, 2, Key(kDown, {3}), {0, {4}, 4, 4, 1}},
        {"Down with only unselectable items below", at2, 2, 2, Key(kDown, {3, 4}), {0, {2}, 2, 2, 0}},
        {"Down without a caret starts at 0", none, -1, -1, Key(kDown), {0, {0}, 0, 0, 1}},
        {"Down without a caret skips an unselectable 0", none, -1, -1, Key(kDown, {0}), {0, {1}, 1, 1, 1}},
        {"Down at the end", {0, 0, 0, 0, 1}, 4, 4, Key(kDown), {0, {4}, 4, 4, 0}},
        {"Up moves to the previous item", at2, 2, 2, Key(kUp), {0, {1}, 1, 1, 1}},
        {"Up skips unselectable items", at2, 2, 2, Key(kUp, {1}), {0, {0}, 0, 0, 1}},
        {"Up at 0", {1, 0, 0}, 0, 0, Key(kUp), {0, {0}, 0, 0, 0}},
        {"Up without a caret", none, -1, -1, Key(kUp), {0, {}, -1, -1, 0}},
        {"Shift+Down in single selection", at2, 2, 2, Key(kShiftDown), {0, {3}, 3, 3, 1}},
        {"Shift+Down in multiple selection adds", at2, 2, 2, Key(kShiftDown, {}, true), {0, {2, 3}, 3, 2, 1}},
        {"Shift+Up in multiple selection adds", at2, 2, 2, Key(kShiftUp, {}, true), {0, {1, 2}, 1, 2, 1}},
        {"Ctrl+Down is no table key", at2, 2, 2, Key(kDown | KeyCode::kCtrl), {1, {2}, 2, 2, 0}},
        {"a key release is no table key", at2, 2, 2, Key(kDown & ~KeyCode::kDown), {1, {2}, 2, 2, 0}},
        {"Enter with no caret", none, -1, -1, Key(kEnter), {0, {}, -1, -1, 0}},
        {"a letter is not handled", at2, 2, 2, Key(0x41), {1, {2}, 2, 2, 0}},
    });
}

TEST_F(ListBoxSelectionTest, HiddenItemsAreSkippedByKeys)
{
    Prepare({0, 0, 1, 0, 0}, 2, 2);
    ASSERT_EQ(listRCPtr->SetItemHidden(3, true), QS_S_OK);
    // Hiding a hidden item again reports that nothing changed; index 5 is just past the five
    // items.
    EXPECT_EQ(listRCPtr->SetItemHidden(3, true), QS_S_FALSE);
    EXPECT_EQ(listRCPtr->SetItemHidden(5, true), QS_E_INVALIDARG);
    Key(kDown)(*listRCPtr);
    EXPECT_EQ(Selected(*listRCPtr), Indices{4});
    // Hiding a selected item deselects it.
    ASSERT_EQ(listRCPtr->SetItemHidden(4, true), QS_S_OK);
    EXPECT_EQ(Selected(*listRCPtr), Indices{});
    // Item 4 was the only selected one, so no item is left for the caret to move to.
    EXPECT_EQ(listRCPtr->GetCaret(), -1);
    EXPECT_EQ(listRCPtr->SetItemHidden(4, false), QS_S_OK);
}

// Presses straight to the handlers, with the row that shows the item; the ten rows
// show items 0..9 unscrolled.
class ListBoxPressModelTest : public ListBoxSelectionTest {
protected:
    // Returns -1 when no row shows the item. EXPECT with an explicit return is used because
    // gtest's ASSERT macros need a function returning void.
    int32_t Press(uint32_t index, uint32_t modifiers)
    {
        const RCPtr<LListBoxItem> rowRCPtr = listRCPtr->GetItemControl(index);
        EXPECT_TRUE(rowRCPtr);
        if (!rowRCPtr)
            return -1;
        listRCPtr->HandleItemPress(rowRCPtr, LMouseButtonParam::Create(1, {5, 5}, modifiers, false, 1, 1));
        return 0;
    }
};

// Plays presses of (item, modifiers) in order, in multiple selection with the given style. An item
// without a row gives -1, which no table row expects, so it shows up as a failure.
std::function<int32_t(TestList&)> Presses(std::vector<std::pair<uint32_t, uint32_t>> presses, int32_t style)
{
    return [=](TestList& list) {
        list.mMultipleSelection = true;
        list.mSelectionStyle = style;
        for (const auto& [index, modifiers] : presses) {
            const RCPtr<LListBoxItem> rowRCPtr = list.GetItemControl(index);
            if (!rowRCPtr)
                return -1;
            list.HandleItemPress(rowRCPtr, LMouseButtonParam::Create(1, {5, 5}, modifiers, false, 1, 1));
        }
        return 0;
    };
}

// Modifier bits for mouse presses, combined with |; key codes carry their modifiers in KeyCode's
// own flags.
constexpr uint32_t kCtrl = 0x1;
constexpr uint32_t kShift = 0x8;

TEST_F(ListBoxPressModelTest, ExtendedAndTogglePresses)
{
    const std::vector<double> none(8, 0.0);
    const std::vector<double> at2{0, 0, 1, 0, 0, 0, 0, 0};
    // Style 1 obeys the modifiers; styles 0 and 2 toggle. In style 1, Shift on 5 with anchor 2
    // selects 2 to 5, and Shift on 0 then replaces that with 0 to 2, the anchor still 2. Ctrl on
    // the selected 5 of {2, 5} leaves 2 with caret and anchor, as DeselectItem's rules give. In
    // style 0, Shift on 4 gives {2, 4} and a press on 2 leaves {4}.
    RunRows({
        {"a plain press selects alone", {1, 0, 1, 0, 0, 0, 0, 0}, 2, 2, Presses({{4, 0}}, 1), {0, {4}, 4, 4, 1}},
        {"Shift extends from the anchor", at2, 2, 2, Presses({{5, kShift}}, 1), {0, {2, 3, 4, 5}, 5, 2, 1}},
        {"Shift again re-ranges from the same anchor", at2, 2, 2, Presses({{5, kShift}, {0, kShift}}, 1),
         {0, {0, 1, 2}, 0, 2, 2}},
        {"Shift without an anchor moves only the caret", none, -1, -1, Presses({{3, kShift}}, 1),
         {0, {}, 3, -1, 0}},
        {"Ctrl toggles on", at2, 2, 2, Presses({{5, kCtrl}}, 1), {0, {2, 5}, 5, 5, 1}},
        {"Ctrl toggles off", {0, 0, 1, 0, 0, 1, 0, 0}, 5, 5, Presses({{5, kCtrl}}, 1), {0, {2}, 2, 2, 1}},
        {"Shift+Ctrl adds the item and anchors there", at2, 2, 2, Presses({{6, kShift | kCtrl}}, 1),
         {0, {2, 6}, 6, 6, 1}},
        {"toggle style ignores modifiers", at2, 2, 2, Presses({{4, kShift}, {2, 0}}, 0), {0, {4}, 4, 4, 2}},
        {"toggle style adds", at2, 2, 2, Presses({{4, 0}, {6, 0}}, 2), {0, {2, 4, 6}, 6, 6, 2}},
    });
}

TEST_F(ListBoxPressModelTest, SinglePressAndDoubleClick)
{
    Prepare(std::vector<double>(6, 0.0), -1, -1);
    // Adds to the NID_SELECTION_CHANGE registration made in SetUp, so all three ids land in one
    // list and their order can be checked.
    receiverRCPtr->Listen(listRCPtr, {QSW("NID_ITEM_DOUBLE_CLICKED"), QSW("NID_ITEM_RIGHT_CLICK")});
    ASSERT_EQ(Press(3, kShift | kCtrl), 0);
    // In single selection Shift and Ctrl make no difference: the pressed item is selected alone.
    EXPECT_EQ(Selected(*listRCPtr), Indices{3});
    const RCPtr<LListBoxItem> rowRCPtr = listRCPtr->GetItemControl(1);
    ASSERT_TRUE(rowRCPtr);
    listRCPtr->HandleItemPress(rowRCPtr, LMouseButtonParam::Create(1, {5, 5}, 0, true, 1, 2));
    EXPECT_EQ(Selected(*listRCPtr), Indices{1});
    // The double press on item 1 first selects it and then reports the double click, so a receiver
    // of the latter already sees the new selection.
    EXPECT_EQ(receiverRCPtr->ids, (std::vector<std::string>{"NID_SELECTION_CHANGE", "NID_SELECTION_CHANGE",
                                                            "NID_ITEM_DOUBLE_CLICKED"}));

    // A right press reports the item and leaves the selection; a right double press
    // reports nothing.
    receiverRCPtr->Clear();
    const RCPtr<LListBoxItem> fourthRCPtr = listRCPtr->GetItemControl(4);
    ASSERT_TRUE(fourthRCPtr);
    listRCPtr->HandleItemRightPress(fourthRCPtr, LMouseButtonParam::Create(4, {5, 5}, 0, false, 4, 1));
    listRCPtr->HandleItemRightPress(fourthRCPtr, LMouseButtonParam::Create(4, {5, 5}, 0, true, 4, 2));
    // Fatal on a mismatch, because payloads[0] below exists only if a notification arrived; ids
    // and payloads grow together.
    ASSERT_EQ(receiverRCPtr->ids, std::vector<std::string>{"NID_ITEM_RIGHT_CLICK"});
    // The payload carries the item's index in an LHolder<int>; another type would give null and
    // stop at the next line.
    const auto* holder = dynamic_cast<LHolder<int>*>(receiverRCPtr->payloads[0].Get());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetValue(), 4);
    EXPECT_EQ(Selected(*listRCPtr), Indices{1});
}

} // namespace ListBoxSelectionTests
