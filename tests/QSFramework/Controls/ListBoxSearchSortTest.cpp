// Text search, sorting and the "ITEM." string-table loader of the list, and receivers
// that change the list inside its own notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "tests/QSFramework/Controls/ListBoxTestList.h"
#include "tests/Support/StandardControlSkin.h"

namespace ListBoxSearchSortTests {

using namespace QS;
using ListBoxTesting::Receiver;
using ListBoxTesting::Selected;
using ListBoxTesting::TestList;
using ListBoxTesting::TextOf;
using TestSupport::StandardControlScene;

using Indices = std::vector<uint32_t>;

// Each test runs with its own scene, list and receiver. The receiver records just the two
// notifications named in SetUp, and its action hook lets a test change the list from inside a
// notification.
class ListBoxSearchSortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listRCPtr = ListBoxTesting::MakeTestList(scene);
        // A fatal assertion here ends SetUp early, so Listen is not reached with a null list.
        ASSERT_TRUE(listRCPtr);
        receiverRCPtr = Receiver::Create();
        receiverRCPtr->Listen(listRCPtr, {QSW("NID_SELECTION_CHANGE"), QSW("NID_ITEM_ACTIVATED")});
    }

    // Fills the list and then wipes the receiver's record, so later counts cover only what the
    // test itself triggers. Selection and flags are not reset here; a test that needs them gone
    // empties the list first with SetItemCount(0).
    void SetTexts(const std::vector<const char*>& texts)
    {
        StringArrayT<WChar, char> array;
        for (const char* text : texts)
            array.Add(WString(text));
        // A negative result means failure. The assertion leaves only this helper, not the calling
        // test, which then goes on with whatever the list holds.
        ASSERT_GE(listRCPtr->SetItemTexts(array), 0);
        receiverRCPtr->Clear();
    }

    // Reads the texts back in index order. An item without an object shows up as "", the same as
    // an item with an empty text, so tests that must tell them apart compare the objects instead.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < listRCPtr->GetItemCount(); ++i)
            texts.push_back(TextOf(*listRCPtr, i));
        return texts;
    }

    // What must hold after any operation, whatever the receivers did.
    void ExpectInvariants()
    {
        // A receiver may drop the list during a notification, and then there is no state left to
        // check.
        if (!listRCPtr)
            return;
        // Caret and anchor are signed and use -1 for none. The count is cast to signed as well,
        // since against an unsigned count -1 would convert to a huge value.
        const int32_t count = static_cast<int32_t>(listRCPtr->GetItemCount());
        // The count the list reports is compared with the indices gathered by Selected, which
        // reveals a total that was not adjusted when items went away.
        EXPECT_EQ(listRCPtr->GetSelectedCount(), static_cast<int32_t>(Selected(*listRCPtr).size()));
        EXPECT_TRUE(listRCPtr->GetCaret() == -1 || (listRCPtr->GetCaret() >= 0 && listRCPtr->GetCaret() < count))
            << listRCPtr->GetCaret();
        EXPECT_TRUE(listRCPtr->GetAnchor() == -1 || (listRCPtr->GetAnchor() >= 0 && listRCPtr->GetAnchor() < count))
            << listRCPtr->GetAnchor();
    }

    // Members are destroyed in reverse order, so the receiver and list handles are released before
    // the scene. Keep the scene first.
    StandardControlScene scene;
    RCPtr<TestList> listRCPtr;
    RCPtr<Receiver> receiverRCPtr;
};

TEST_F(ListBoxSearchSortTest, FindItemByTextTakesTheHighestMatch)
{
    // Item 6 has no object, item 8 an empty text.
    SetTexts({"Alpha", "beta", "Ärger", "alpha", "Σ", "ärger", "-", "ς", ""});
    // Item 6 loses the object that carried "-", so the search for "-" below must find nothing and
    // must cope with the missing object.
    listRCPtr->SetItemObject(6, RCPtr<LTaggableObject>());
    struct Row {
        const char* text;
        bool caseSensitive;
        int32_t index;
    };
    // The whole text must match, so "alph" finds nothing. Without case, "alpha" fits items 0 and 3
    // and the answer is 3. Folding covers non-ASCII letters, but the final sigma stays apart: "σ"
    // matches "Σ" at 4 and not "ς" at 7, although 7 is higher.
    const Row rows[] = {
        {"alpha", true, 3},  {"Alpha", true, 0},   {"ALPHA", true, -1}, {"ALPHA", false, 3},
        {"Ärger", true, 2},  {"ärger", true, 5},   {"ÄRGER", false, 5}, {"ärger", false, 5},
        {"Σ", true, 4},      {"σ", true, -1},      {"σ", false, 4},     {"ς", false, 7},
        {"", true, 8},       {"gamma", false, -1}, {"-", true, -1},     {"alph", false, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(listRCPtr->FindItemByText(WString(row.text), row.caseSensitive), row.index)
            << row.text << (row.caseSensitive ? " (case)" : " (no case)");
    }
    // Finding is a pure query: it neither selects an item nor notifies.
    EXPECT_EQ(Selected(*listRCPtr), Indices{});
    EXPECT_EQ(receiverRCPtr->Count("NID_SELECTION_CHANGE"), 0);
}

TEST_F(ListBoxSearchSortTest, SelectItemByTextWrapsAfterTheGivenIndex)
{
    struct Row {
        const char* name;
        std::vector<const char*> texts;
        int32_t after;
        int32_t index;
    };
    // The search begins one past the given index, wraps at the end and tries the given index last.
    // With six items and 2 given, the order is 3, 4, 5, 0, 1, 2. An index outside the list counts
    // as -1, so 3 in a list of three starts at 0 and finds the match at 1.
    const std::vector<Row> rows{
        {"the next match after", {"m", "x", "m", "x", "m", "x"}, 2, 4},
        {"wraps to the start", {"m", "x", "m", "x", "x", "x"}, 2, 0},
        {"wraps past the start", {"x", "m", "m", "x", "x", "x"}, 2, 1},
        {"ends at the given index", {"x", "x", "m", "x", "x", "x"}, 2, 2},
        {"after -1 starts at 0", {"m", "x", "m"}, -1, 0},
        {"after past the end is -1", {"x", "m", "m"}, 3, 1},
        {"after below -1 is -1", {"x", "x", "m"}, -7, 2},
        {"the last index", {"m", "x", "m"}, 2, 0},
        {"no match", {"x", "y"}, 0, -1},
        {"an empty list", {}, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptying the list drops the selection of the previous row, so a match is a real change
        // and must notify exactly once.
        listRCPtr->SetItemCount(0);
        SetTexts(row.texts);
        EXPECT_EQ(listRCPtr->SelectItemByText(WString("M"), row.after, false), row.index);
        EXPECT_EQ(Selected(*listRCPtr), row.index < 0 ? Indices{} : Indices{static_cast<uint32_t>(row.index)});
        EXPECT_EQ(receiverRCPtr->Count("NID_SELECTION_CHANGE"), row.index < 0 ? 0 : 1);
    }
    // Case-sensitive: "M" is no "m".
    SetTexts({"m", "M"});
    // Starting at 0, the search has to pass over "m" to reach the exact match at 1.
    EXPECT_EQ(listRCPtr->SelectItemByText(WString("M"), -1, true), 1);
}

TEST_F(ListBoxSearchSortTest, SortKeepsEqualTextsInOrderAndMovesCaretAndAnchor)
{
    SetTexts({"pear", "Apple", "fig", "apple", "Banana", "fig"});
    // Two items read "fig", so the texts alone can't show which came first. The object pointers
    // serve as identities and are compared, not dereferenced.
    std::vector<const LTaggableObject*> objects;
    for (uint32_t i = 0; i < listRCPtr->GetItemCount(); ++i)
        objects.push_back(listRCPtr->GetItemObjectAt(i).Get());
    // Item 4 is "Banana", which sorts to index 2, where the flag is looked up afterwards.
    listRCPtr->SetItemAlternate(4, true);
    listRCPtr->SetItemSeparator(4, true);
    // Anchor on "pear", caret on the lower-case "apple".
    ASSERT_EQ(listRCPtr->SetSelection(0, 3, true), 0);
    receiverRCPtr->Clear();

    EXPECT_TRUE(listRCPtr->SortItems());
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Apple", "apple", "Banana", "fig", "fig", "pear"}));
    // Equal texts (case aside) keep their order.
    const std::vector<const LTaggableObject*> expected{objects[1], objects[3], objects[4],
                                                       objects[2], objects[5], objects[0]};
    for (uint32_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(listRCPtr->GetItemObjectAt(i).Get(), expected[i]) << i;
    // The selection and the flags travel with their items.
    EXPECT_EQ(Selected(*listRCPtr), (Indices{0, 1, 3, 5}));
    EXPECT_EQ(listRCPtr->GetAnchor(), 5);
    EXPECT_EQ(listRCPtr->GetCaret(), 1);
    EXPECT_TRUE(listRCPtr->IsItemAlternate(2));
    EXPECT_EQ(listRCPtr->GetSelectedCount(), 4);
    // The same items stay selected and only their indices change, so sorting sends no selection
    // notification.
    EXPECT_EQ(receiverRCPtr->Count("NID_SELECTION_CHANGE"), 0);
}

TEST_F(ListBoxSearchSortTest, SortItemRange)
{
    SetTexts({"d", "c", "b", "a", "e"});
    // Selecting backwards puts the anchor at 4, outside the range sorted below, and the caret at
    // 3, inside it. Sorting items 1 to 3 moves "a" from 3 to 1 and the caret goes with it, while
    // the anchor stays.
    listRCPtr->SetSelection(4, 3, true);
    ASSERT_EQ(listRCPtr->GetAnchor(), 4);
    ASSERT_EQ(listRCPtr->GetCaret(), 3);
    EXPECT_EQ(listRCPtr->SortItemRange(1, 3), QS_S_OK);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"d", "a", "b", "c", "e"}));
    EXPECT_EQ(listRCPtr->GetCaret(), 1);
    EXPECT_EQ(listRCPtr->GetAnchor(), 4);
    EXPECT_EQ(Selected(*listRCPtr), (Indices{1, 4}));

    struct Row {
        uint32_t first;
        uint32_t count;
        Result result;
    };
    // An empty range is accepted even at first = 5, the item count, and yields QS_S_FALSE. A range
    // of 3 from index 3 would end at 6, past the five items. In the row with 0xFFFFFFFF, first +
    // count wraps to 0 in 32 bits, so a plain check of the sum would let it through.
    const Row rows[] = {{0, 0, QS_S_FALSE}, {5, 0, QS_S_FALSE}, {3, 3, QS_E_INVALIDARG}, {6, 1, QS_E_INVALIDARG},
                        {1, 0xFFFFFFFFu, QS_E_INVALIDARG}, {4, 1, QS_S_OK}};
    for (const Row& row : rows)
        EXPECT_EQ(listRCPtr->SortItemRange(row.first, row.count), row.result) << row.first << " " << row.count;
    EXPECT_EQ(Texts(), (std::vector<std::string>{"d", "a", "b", "c", "e"}));

    listRCPtr->SetItemCount(0);
    // Sorting an empty list counts as success.
    EXPECT_TRUE(listRCPtr->SortItems());
}

TEST_F(ListBoxSearchSortTest, SortedListSortsEveryInsertion)
{
    listRCPtr->mSorted = true;
    const char* texts[] = {"m", "c", "x", "a"};
    // The answer is the index asked for, wherever the sort then puts the item.
    for (const char* text : texts) {
        // The count is read before the insertion because it is both the index asked for and the
        // expected answer. For "a" that is 3, although the sort then puts the item at 0.
        const uint32_t end = listRCPtr->GetItemCount();
        EXPECT_EQ(listRCPtr->InsertItem(end, CreateStringTag(WString(text))), static_cast<int32_t>(end));
    }
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "c", "m", "x"}));
}

TEST_F(ListBoxSearchSortTest, InsertAndObjects)
{
    SetTexts({"a", "b"});
    // The highest valid insertion index is the item count itself, which appends. With two items, 3
    // is refused and the list stays as it was.
    EXPECT_EQ(listRCPtr->InsertItem(3, CreateStringTag(WString("z"))), QS_E_INVALIDARG);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(listRCPtr->InsertItem(0, CreateStringTag(WString("first"))), 0);
    EXPECT_EQ(listRCPtr->InsertItem(3, RCPtr<LTaggableObject>()), 3);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "a", "b", ""}));
    // The result codes don't tell whether something was stored. Index 9 lies outside the four
    // items and gives QS_S_OK with no effect, while setting a flag on the existing item 1 gives
    // QS_S_FALSE.
    EXPECT_EQ(listRCPtr->SetItemObject(9, CreateStringTag(WString("no"))), QS_S_OK);
    EXPECT_FALSE(listRCPtr->GetItemObjectAt(9));
    EXPECT_EQ(listRCPtr->SetItemAlternate(9, true), QS_S_OK);
    EXPECT_EQ(listRCPtr->SetItemAlternate(1, true), QS_S_FALSE);
    EXPECT_EQ(listRCPtr->SetItemSeparator(9, true), QS_S_OK);
    EXPECT_EQ(listRCPtr->SetItemSeparator(1, true), QS_S_FALSE);
    EXPECT_FALSE(listRCPtr->IsItemAlternate(9));
    EXPECT_EQ(listRCPtr->SetItems(RCPtr<ItemObjectArray>()), QS_E_INVALIDARG);
    // Shrinking cuts items from the end, so the first two survive.
    EXPECT_EQ(listRCPtr->SetItemCount(2), 2);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "a"}));
    // This count does not fit into a signed 32-bit index or result, so it is refused.
    EXPECT_EQ(listRCPtr->SetItemCount(0x80000000u), QS_E_INVALIDARG);
    EXPECT_EQ(GetObjectText(RCPtr<LTaggableObject>()).GetLength(), 0);
}

TEST_F(ListBoxSearchSortTest, StringTableItems)
{
    // Builds a table whose texts exist only under the English locale. If an id appears twice, the
    // later text replaces the earlier one.
    auto table = [](const std::vector<std::pair<const char*, const char*>>& entries) {
        LStringTable::EntryMap map;
        for (const auto& [id, text] : entries)
            map[WString(id)].texts[LStringTable::kEnglishLocale] = WString(text);
        return LStringTable::Create(map);
    };
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, const char*>> entries;
        std::vector<std::string> texts;
    };
    // The highest accepted number decides the item count, and gaps become items with empty text: 0
    // and 3 give four items. Parsing skips a leading blank and stops at the first non-digit, so
    // "ITEM. 1x" is item 1, and "ITEM." without digits is item 0.
    const std::vector<Row> rows{
        {"numbers 0 and 3 give four items", {{"ITEM.0", "zero"}, {"ITEM.3", "three"}, {"OTHER", "x"}},
         {"zero", "", "", "three"}},
        {"the prefix is case-sensitive and must start the key",
         {{"item.0", "a"}, {"X.ITEM.1", "b"}, {"ITEM.1", "one"}},
         {"", "one"}},
        {"negative, huge and too high numbers are ignored",
         {{"ITEM.-1", "neg"}, {"ITEM.99999999999", "huge"}, {"ITEM.65536", "high"}, {"ITEM.2", "two"}},
         {"", "", "two"}},
        {"the number is read as far as it goes", {{"ITEM. 1x", "one"}, {"ITEM.", "zero"}}, {"zero", "one"}},
        {"no items", {{"LABEL", "x"}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Old items and a selection are put in place first, so each row also shows that loading
        // replaces both. With no matching keys the list ends up empty.
        SetTexts({"old", "older"});
        listRCPtr->SetSelection(1, -1, true);
        EXPECT_EQ(listRCPtr->LoadItemsFromStringTable(table(row.entries)), QS_S_OK);
        EXPECT_EQ(Texts(), row.texts);
        ExpectInvariants();
        EXPECT_EQ(listRCPtr->GetSelectedCount(), 0);
    }
    EXPECT_EQ(listRCPtr->LoadItemsFromStringTable(RCPtr<LStringTable>()), QS_E_INVALIDARG);
}

// --- Receivers that change the list ------------------------------------------------------

TEST_F(ListBoxSearchSortTest, SelectionReceiverClearsTheList)
{
    SetTexts({"a", "b", "c", "d", "e"});
    int calls = 0;
    // RemoveAllItems can itself raise a selection change, which would enter this action again. The
    // counter lets only the first one act.
    receiverRCPtr->action = [&](const std::string& id) {
        if (id == "NID_SELECTION_CHANGE" && calls++ == 0)
            listRCPtr->RemoveAllItems();
    };
    // The call still answers 1, although the items it selected are gone by the time it returns.
    EXPECT_EQ(listRCPtr->SetSelection(1, 3, true), 1);
    EXPECT_EQ(listRCPtr->GetItemCount(), 0u);
    EXPECT_EQ(listRCPtr->GetCaret(), -1);
    EXPECT_EQ(listRCPtr->GetAnchor(), -1);
    ExpectInvariants();
}

TEST_F(ListBoxSearchSortTest, SelectionReceiverRemovesItemsDuringRemoval)
{
    struct Row {
        const char* name;
        std::function<void(TestList&)> operation;
    };
    // Each operation touches the selected items 3 and 4, or replaces the whole content, so that
    // the selection changes and the receiver steps in while the operation is under way.
    const std::vector<Row> rows{
        {"RemoveItem", [](TestList& list) { list.RemoveItem(4); }},
        {"RemoveItems", [](TestList& list) { list.RemoveItems(1, 4); }},
        {"SetItemCount", [](TestList& list) { list.SetItemCount(1); }},
        {"RemoveAllItems", [](TestList& list) { list.RemoveAllItems(); }},
        {"SetItemHidden", [](TestList& list) { list.SetItemHidden(4, true); }},
        {"DeselectItem", [](TestList& list) { list.DeselectItem(4); }},
        {"SetItemTexts", [](TestList& list) {
             StringArrayT<WChar, char> texts;
             texts.Add(WString("n"));
             list.SetItemTexts(texts);
         }},
        {"LoadItemsFromStringTable", [](TestList& list) {
             LStringTable::EntryMap map;
             map[WString("ITEM.0")].texts[LStringTable::kEnglishLocale] = WString("s");
             list.LoadItemsFromStringTable(LStringTable::Create(map));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The action is removed before the setup, or the receiver would shorten the list while it
        // is being filled and selected.
        receiverRCPtr->action = nullptr;
        listRCPtr->SetItemCount(0);
        SetTexts({"a", "b", "c", "d", "e", "f"});
        listRCPtr->SetSelection(3, 4, true);
        // Each change takes the last two items away, while any are left.
        receiverRCPtr->action = [this](const std::string& id) {
            // The check for two items keeps the unsigned subtraction from wrapping. It also ends
            // the nesting, since each nested removal leaves two items fewer, for example 6, 4, 2,
            // 0.
            if (id == "NID_SELECTION_CHANGE" && listRCPtr->GetItemCount() >= 2)
                listRCPtr->RemoveItems(listRCPtr->GetItemCount() - 2, 2);
        };
        row.operation(*listRCPtr);
        receiverRCPtr->action = nullptr;
        // Only the general rules are checked, because how many items remain depends on the
        // operation.
        ExpectInvariants();
    }
}

TEST_F(ListBoxSearchSortTest, ActivationReceiverClearsTheList)
{
    SetTexts({"a", "b", "c"});
    listRCPtr->SetSelection(2, -1, true);
    receiverRCPtr->Clear();
    receiverRCPtr->action = [this](const std::string& id) {
        if (id == "NID_ITEM_ACTIVATED")
            listRCPtr->RemoveAllItems();
    };
    KeyCode enter;
    enter.code = 0x200d0000;
    EXPECT_EQ(listRCPtr->HandleKey(RCPtr<LKeyParam>(new LKeyParam(enter, true))), QS_S_OK);
    // The activation is recorded first. The selection change follows from RemoveAllItems, called
    // while the activation is still being delivered, so HandleKey has to finish on an empty list.
    EXPECT_EQ(receiverRCPtr->ids, (std::vector<std::string>{"NID_ITEM_ACTIVATED", "NID_SELECTION_CHANGE"}));
    EXPECT_EQ(listRCPtr->GetItemCount(), 0u);
    ExpectInvariants();
    // Enter again: no caret, nothing.
    EXPECT_EQ(listRCPtr->HandleKey(RCPtr<LKeyParam>(new LKeyParam(enter, true))), QS_S_OK);
    EXPECT_EQ(receiverRCPtr->Count("NID_ITEM_ACTIVATED"), 1);
}

TEST_F(ListBoxSearchSortTest, ActivationRules)
{
    SetTexts({"a", "b", "c"});
    // Three activations must be ignored: item 1 because it is marked unselectable, 3 because it
    // equals the item count, and -1 because it is no item.
    listRCPtr->unselectable = {1};
    listRCPtr->ActivateItem(1);
    listRCPtr->ActivateItem(3);
    listRCPtr->ActivateItem(-1);
    EXPECT_EQ(receiverRCPtr->Count("NID_ITEM_ACTIVATED"), 0);
    listRCPtr->ActivateItem(2);
    EXPECT_EQ(receiverRCPtr->Count("NID_ITEM_ACTIVATED"), 1);
    // Outside drop-down mode, activation leaves the list visible.
    EXPECT_TRUE(listRCPtr->IsVisible(false));
    // A drop-down list hides before it reports.
    listRCPtr->SetDropDownMode(true);
    // Starts as true, so the check below also fails if the receiver is never called.
    bool visibleInside = true;
    receiverRCPtr->action = [&](const std::string&) { visibleInside = listRCPtr->IsVisible(false); };
    listRCPtr->ActivateItem(0);
    EXPECT_EQ(receiverRCPtr->Count("NID_ITEM_ACTIVATED"), 2);
    EXPECT_FALSE(visibleInside);
}

TEST_F(ListBoxSearchSortTest, ReceiverDestroysTheList)
{
    SetTexts({"a", "b", "c"});
    receiverRCPtr->action = [this](const std::string& id) {
        if (id != "NID_SELECTION_CHANGE" || !listRCPtr)
            return;
        // The local handle keeps the list alive until Destroy returns. The fixture's handle is
        // emptied first, so a selection change raised by Destroy finds it null and returns at
        // once.
        RCPtr<TestList> lastRCPtr = listRCPtr;
        listRCPtr = RCPtr<TestList>();
        lastRCPtr->Destroy();
    };
    // The action empties listRCPtr while SetSelection is still running, so the call is made
    // through a plain pointer taken beforehand. It must still return its normal answer, 1.
    TestList* list = listRCPtr.Get();
    EXPECT_EQ(list->SetSelection(1, -1, true), 1);
    EXPECT_FALSE(listRCPtr);
}

} // namespace ListBoxSearchSortTests
