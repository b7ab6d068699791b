// The multi-column list box over tables made in code (MultiColumnListBoxFixture.h):
// which children become columns and headers, the row operations and their range
// checks, sorting by header clicks and by the program (order, flags, the selection and
// the alternate marks carried along, silence towards the clients, refusals, and a
// failure that leaves the table as it was), selection and hover kept in step across
// the columns, the columns' item notifications re-sent with (column, row), the
// columns scrolled as one, focusability and size limits, and a skin without the first
// column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "tests/QSFramework/Controls/MultiColumnListBoxFixture.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace MultiColumnListBoxTests {

using namespace QS;
using MultiColumnTesting::Cells;
using MultiColumnTesting::TableShape;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

const WChar* const kSelectionChange = QSW("NID_SELECTION_CHANGE");
const WChar* const kExtentChange = QSW("NID_CLIENT_EXTENT_CHANGE");

using TestSupport::Utf8;

// Keeps the pair payloads of the ids it listens to, in order.
class PairCatcher : public LNotificationClient {
public:
    struct Caught {
        std::string id;
        int column;
        int row;
        std::string text;
        bool operator==(const Caught&) const = default;
    };
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const auto* pair =
            dynamic_cast<const LMultiColumnListBox::CellIndexParam*>(notificationRCPtr->GetPayload().Get());
        caught.push_back({Utf8(WString(notificationRCPtr->GetId())), pair ? pair->first : -99,
                          pair ? pair->second : -99, pair ? Utf8(pair->ToString()) : ""});
    }
    std::vector<Caught> caught;
};

std::ostream& operator<<(std::ostream& stream, const PairCatcher::Caught& c)
{
    return stream << "{" << c.id << ", " << c.column << ", " << c.row << ", \"" << c.text << "\"}";
}

class MultiColumnListBoxTest : public ::testing::Test {
protected:
    RCPtr<LMultiColumnListBox> Make(const TableShape& shape = {})
    {
        RCPtr<LControl> controlRCPtr;
        scene.Factory()->CreateChildControl(controlRCPtr, MultiColumnTesting::TableDescriptor(*scene.Factory(), shape),
                                            scene.Root());
        scene.Settle();
        return RCPtr<LMultiColumnListBox>::Downcast(controlRCPtr);
    }

    // Rows of texts, one string per row with the cells separated by '|'.
    static void Fill(LMultiColumnListBox& table, const std::vector<std::vector<const char*>>& rows)
    {
        for (const auto& row : rows) {
            RCPtrArray<LTaggableObject> cells;
            for (const char* text : row)
                cells.Add(CreateStringTag(WString(text)));
            ASSERT_GE(table.InsertRow(static_cast<uint32_t>(table.GetRowCount()), cells), 0);
        }
    }

    static std::vector<std::string> Column(LMultiColumnListBox& table, uint32_t column)
    {
        std::vector<std::string> texts;
        for (int32_t r = 0; r < table.GetRowCount(); ++r)
            texts.push_back(Utf8(table.GetCellText(column, static_cast<uint32_t>(r))));
        return texts;
    }

    // The selected rows of every column.
    static std::vector<std::vector<uint32_t>> Selections(LMultiColumnListBox& table)
    {
        std::vector<std::vector<uint32_t>> all;
        for (uint32_t c = 0; c < table.GetColumnCount(); ++c) {
            const ArrayBuffer<uint32_t>& rows = table.GetColumn(c)->GetSelectedIndices();
            std::vector<uint32_t> selected;
            for (uint32_t i = 0; i < rows.GetCount(); ++i)
                selected.push_back(rows[i]);
            all.push_back(selected);
        }
        return all;
    }

    static std::vector<std::vector<bool>> Alternates(LMultiColumnListBox& table)
    {
        std::vector<std::vector<bool>> all;
        for (uint32_t c = 0; c < table.GetColumnCount(); ++c) {
            std::vector<bool> marks;
            for (int32_t r = 0; r < table.GetRowCount(); ++r)
                marks.push_back(table.GetColumn(c)->IsItemAlternate(static_cast<uint32_t>(r)));
            all.push_back(marks);
        }
        return all;
    }

    static IntPoint Middle(const LControl& control)
    {
        const DoublePoint origin = control.GetRootPosition();
        const DoubleRect& rect = control.GetRect();
        return {static_cast<int32_t>(origin.x + rect.width / 2), static_cast<int32_t>(origin.y + rect.height / 2)};
    }

    // The middle of the row that shows the item in a column.
    IntPoint RowPoint(LMultiColumnListBox& table, uint32_t column, uint32_t row)
    {
        const RCPtr<LListBox> columnRCPtr = table.GetColumn(column);
        const int32_t slot = columnRCPtr->GetItemControlSlot(static_cast<int32_t>(row));
        EXPECT_GE(slot, 0) << "row " << row << " is not shown";
        if (slot < 0)
            return {0, 0};
        return Middle(*columnRCPtr->GetItemControl(static_cast<uint32_t>(slot)));
    }

    void Click(const IntPoint& at)
    {
        scene.Play({Input::Move(at.x, at.y), Input::Press(1, at.x, at.y), Input::Release(1, at.x, at.y),
                    Input::Idle(500)});
    }

    StandardControlScene scene;
};

// Columns and headers are the gapless runs of their numbers; a list numbered past a
// gap stays an ordinary child.
TEST_F(MultiColumnListBoxTest, BindsTheGaplessRunsOfColumnsAndHeaders)
{
    struct Case {
        const char* name;
        TableShape shape;
        uint32_t columns;
        uint32_t headers;
    };
    const Case kCases[] = {
        {"lists 1, 2 and 4", {{1, 2, 4}, {1, 2}}, 2, 2},
        {"headers 1 and 3", {{1, 2}, {1, 3}}, 2, 1},
        {"more headers than columns", {{1}, {1, 2, 3}}, 1, 3},
        {"no first column", {{2, 3}, {1, 2}}, 0, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LMultiColumnListBox> tableRCPtr = Make(c.shape);
        ASSERT_TRUE(tableRCPtr);
        EXPECT_EQ(tableRCPtr->GetColumnCount(), c.columns);
        EXPECT_EQ(tableRCPtr->GetColumnHeaderCount(), c.headers);
        EXPECT_EQ(tableRCPtr->mNextSortAscending.GetCount(), c.columns);
        for (uint32_t i = 0; i < c.columns; ++i) {
            EXPECT_TRUE(tableRCPtr->mNextSortAscending[i]);
            EXPECT_TRUE(tableRCPtr->GetColumn(i)->GetLayout()->docked[1]) << "column " << i;
        }
        for (uint32_t i = 0; i < c.headers; ++i)
            EXPECT_TRUE(tableRCPtr->GetColumnHeader(i)->GetLayout()->docked[1]) << "header " << i;
        EXPECT_EQ(tableRCPtr->mSortColumn, -1);
    }
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make({{1, 2, 4}, {1, 2}});
    ASSERT_TRUE(tableRCPtr);
    EXPECT_TRUE(scene.Find<LListBox>(tableRCPtr, "listboxNoScroll4")) << "the list past the gap is still a child";
}

TEST_F(MultiColumnListBoxTest, RowOperationsCheckTheirRangesAndChangeNothingWhenTheyRefuse)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make();
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    Fill(table, {{"a", "1"}, {"b", "2"}});

    EXPECT_EQ(table.InsertRow(2, *Cells({"c", "3"})), 2) << "the row count appends";
    EXPECT_EQ(table.InsertRow(4, *Cells({"x", "9"})), QS_E_INVALIDARG);
    EXPECT_EQ(table.InsertRow(0, *Cells({"x"})), QS_E_INVALIDARG);
    EXPECT_EQ(table.InsertRow(0, *Cells({"x", "9", "extra"})), QS_E_INVALIDARG);
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(table.InsertRow(0, *Cells({"z", "0"})), 0) << "the front inserts";
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"0", "1", "2", "3"}));

    EXPECT_EQ(table.SetRowObjects(1, *Cells({"A", "one"})), QS_S_OK);
    EXPECT_EQ(table.SetRowObjects(4, *Cells({"x", "9"})), QS_E_INVALIDARG);
    EXPECT_EQ(table.SetRowObjects(0, *Cells({"x"})), QS_E_INVALIDARG);
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"z", "A", "b", "c"}));
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"0", "one", "2", "3"}));

    // Cells and searches outside the table answer the empty value.
    EXPECT_FALSE(table.GetCellObject(2, 0));
    EXPECT_FALSE(table.GetCellObject(0, 4));
    EXPECT_EQ(Utf8(table.GetCellText(1, 9)), "");
    EXPECT_EQ(table.FindRowByText(WString(QSW("ONE")), 1, false), 1);
    EXPECT_EQ(table.FindRowByText(WString(QSW("ONE")), 1, true), -1);
    EXPECT_EQ(table.FindRowByText(WString(QSW("one")), 2, false), -1);
    EXPECT_EQ(table.SetColumnHeaderText(1, WString(QSW("Value"))), QS_S_OK);
    EXPECT_EQ(Utf8(table.GetColumnHeader(1)->GetLabelText()), "Value");
    EXPECT_EQ(table.SetColumnHeaderText(2, WString(QSW("None"))), QS_E_INVALIDARG);

    EXPECT_EQ(table.SetRowAlternate(3, true), 1);
    EXPECT_EQ(table.SetRowAlternate(4, true), 0);
    EXPECT_EQ(Alternates(table), (std::vector<std::vector<bool>>{{false, false, false, true},
                                                                  {false, false, false, true}}));

    EXPECT_EQ(table.RemoveRow(4), QS_E_INVALIDARG);
    EXPECT_EQ(table.RemoveRow(0), 3);
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"one", "2", "3"}));
    EXPECT_EQ(table.SetRowCount(5), 5);
    EXPECT_EQ(table.GetColumn(1)->GetItemCount(), 5u);
    EXPECT_TRUE(table.RemoveAllRows());
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.GetColumn(1)->GetItemCount(), 0u);
    EXPECT_TRUE(table.RemoveAllRows()) << "an empty table counts as done";
}

// The extent is as wide as the last column reaches and as high as the first column's
// rows; removing the last row takes a row off the height, with its notification.
TEST_F(MultiColumnListBoxTest, TheExtentFollowsTheLastColumnAndTheFirstColumnsRows)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make({{1, 2, 3}, {1, 2, 3}, 90.0});
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    for (int32_t i = 0; i < 12; ++i)
        Fill(table, {{"a", "b", "c"}});
    scene.Settle();
    EXPECT_EQ(table.GetClientExtent().x, 270.0);
    EXPECT_EQ(table.GetClientExtent().y, 12 * 14.0);
    EXPECT_EQ(table.GetClientExtent().y, table.GetColumn(0)->GetClientExtent().y);

    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(tableRCPtr, {kExtentChange});
    EXPECT_EQ(table.RemoveRow(11), 11);
    EXPECT_EQ(table.GetClientExtent().y, 11 * 14.0);
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_CLIENT_EXTENT_CHANGE"}));
}

// Header clicks sort ascending, descending, ascending; SortByColumn(k, false) sorts
// descending and leaves the flag for the next one ascending.
TEST_F(MultiColumnListBoxTest, HeaderClicksAlternateTheOrderAndSortByColumnSetsIt)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make();
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    Fill(table, {{"b", "two"}, {"c", "three"}, {"a", "one"}});
    const IntPoint header = Middle(*table.GetColumnHeader(0));

    const std::vector<std::string> ascending{"a", "b", "c"};
    const std::vector<std::string> descending{"c", "b", "a"};
    for (const auto& [expected, flagAfter] :
         std::vector<std::pair<std::vector<std::string>, bool>>{{ascending, false}, {descending, true},
                                                                {ascending, false}}) {
        Click(header);
        EXPECT_EQ(Column(table, 0), expected);
        EXPECT_EQ(table.mNextSortAscending[0], flagAfter);
        EXPECT_EQ(table.mSortColumn, 0);
    }
    // The second column travelled with the first.
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"one", "two", "three"}));

    EXPECT_EQ(table.SortByColumn(1, false), QS_S_OK);
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"two", "three", "one"}));
    EXPECT_TRUE(table.mNextSortAscending[1]);
    EXPECT_EQ(table.mSortColumn, 1);
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(MultiColumnListBoxTest, KeysCompareWithoutCaseAndAnEmptyTextComesFirst)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make();
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    Fill(table, {{"b", "1"}, {"A", "2"}, {"a", "3"}, {"", "4"}});
    ASSERT_EQ(table.PerformSort(0), QS_S_OK);
    const std::vector<std::string> sorted = Column(table, 0);
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0], "");
    EXPECT_TRUE((sorted[1] == "A" && sorted[2] == "a") || (sorted[1] == "a" && sorted[2] == "A"));
    EXPECT_EQ(sorted[3], "b");

    // An empty cell object sorts as the empty text too.
    const RCPtr<ItemObjectArray> cellsRCPtr = Cells({"x", "5"});
    (*cellsRCPtr)[0] = nullptr;
    ASSERT_EQ(table.InsertRow(4, *cellsRCPtr), 4);
    ASSERT_EQ(table.SortByColumn(0, true), QS_S_OK);
    EXPECT_EQ(Column(table, 0)[0], "");
    EXPECT_EQ(Column(table, 0)[1], "");
    EXPECT_EQ(Column(table, 0)[4], "b");
}

// The selection of the sort column and the first column's alternate marks move with
// their rows; the clients hear nothing of the sort.
TEST_F(MultiColumnListBoxTest, SelectionAndAlternateMarksTravelWithTheirRowsSilently)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make({{1, 2, 3}, {1, 2, 3}, 90.0});
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    Fill(table, {{"d", "x", "4"}, {"b", "y", "2"}, {"a", "z", "1"}, {"c", "w", "3"}});
    table.GetColumn(0)->mMultipleSelection = true;
    table.GetColumn(2)->mMultipleSelection = true;
    // Rows "b" and "c" selected in the sort column; "d" and "a" alternate.
    ASSERT_GE(table.GetColumn(2)->SetSelection(1, -1, true), 0);
    ASSERT_GE(table.GetColumn(2)->SetSelection(3, -1, false), 0);
    ASSERT_EQ(table.SetRowAlternate(0, true), 1);
    ASSERT_EQ(table.SetRowAlternate(2, true), 1);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(tableRCPtr, {kSelectionChange});

    ASSERT_EQ(table.PerformSort(2), QS_S_OK);
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"z", "y", "w", "x"}));
    EXPECT_EQ(Selections(table), (std::vector<std::vector<uint32_t>>{{1, 2}, {1, 2}, {1, 2}}));
    EXPECT_EQ(Alternates(table), (std::vector<std::vector<bool>>{{true, false, false, true},
                                                                  {true, false, false, true},
                                                                  {true, false, false, true}}));
    EXPECT_TRUE(recorderRCPtr->Ids().empty());

    // The registrations are back: a click is mirrored and told once.
    Click(RowPoint(table, 1, 0));
    EXPECT_EQ(Selections(table), (std::vector<std::vector<uint32_t>>{{0}, {0}, {0}}));
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_SELECTION_CHANGE"}));
}

// A column that is not there is refused before anything changes; a header without a
// column does nothing on a click.
TEST_F(MultiColumnListBoxTest, AColumnThatIsNotThereIsRefusedAndItsHeaderDoesNothing)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make({{1, 2}, {1, 2, 3}});
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    Fill(table, {{"b", "2"}, {"a", "1"}});
    ASSERT_GE(table.SetSelection(0, -1, true), 0);
    for (const int32_t column : {2, 3, -1, 1000}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(table.PerformSort(column), QS_E_INVALIDARG);
        EXPECT_EQ(table.SortByColumn(column, false), QS_E_INVALIDARG);
    }
    Click(Middle(*table.GetColumnHeader(2)));
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(Selections(table), (std::vector<std::vector<uint32_t>>{{0}, {0}}));
    EXPECT_EQ(table.mSortColumn, -1);
    EXPECT_TRUE(table.mNextSortAscending[0] && table.mNextSortAscending[1]);
}

// With the first column's selection registration (taken off last) detached by the
// owner, the sort fails there; the registrations taken off before are back and no row
// moved.
TEST_F(MultiColumnListBoxTest, ASortThatCannotSilenceAColumnLeavesTheTableAsItWas)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make({{1, 2, 3}, {1, 2, 3}, 90.0});
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    Fill(table, {{"c", "3", "z"}, {"a", "1", "x"}, {"b", "2", "y"}});
    ASSERT_EQ(table.Detach(table.GetColumn(0), kSelectionChange), QS_S_OK);

    EXPECT_THROW(table.PerformSort(1), FailedResultException);
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(table.mSortColumn, -1);
    EXPECT_TRUE(table.mNextSortAscending[1]);

    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(tableRCPtr, {kSelectionChange});
    ASSERT_GE(table.GetColumn(2)->SetSelection(1, -1, true), 0);
    EXPECT_EQ(Selections(table), (std::vector<std::vector<uint32_t>>{{1}, {1}, {1}}));
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_SELECTION_CHANGE"})) << "mirrored once";
    recorderRCPtr->Clear();
    ASSERT_GE(table.GetColumn(1)->SetSelection(2, -1, true), 0);
    EXPECT_EQ(Selections(table), (std::vector<std::vector<uint32_t>>{{2}, {2}, {2}}));
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_SELECTION_CHANGE"}));
}

// A column the owner filled with a row more than the others cannot be permuted with
// them: the sort fails, the column sorted before it goes back, and no row, selection,
// flag or registration has changed.
TEST_F(MultiColumnListBoxTest, ASortThatCannotPermuteAColumnFailsAndLeavesTheOrderAsItWas)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make({{1, 2, 3}, {1, 2, 3}, 90.0});
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    Fill(table, {{"c", "3", "z"}, {"a", "1", "x"}, {"b", "2", "y"}});
    ASSERT_GE(table.GetColumn(1)->InsertItem(3, CreateStringTag(WString("4"))), 0);
    ASSERT_GE(table.SetSelection(0, -1, true), 0);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(tableRCPtr, {kSelectionChange});

    EXPECT_EQ(table.PerformSort(0), QS_E_INVALIDARG);
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(Column(table, 2), (std::vector<std::string>{"z", "x", "y"}));
    EXPECT_EQ(Selections(table), (std::vector<std::vector<uint32_t>>{{0}, {0}, {0}}));
    EXPECT_EQ(table.mSortColumn, -1);
    EXPECT_TRUE(table.mNextSortAscending[0]);
    EXPECT_TRUE(recorderRCPtr->Ids().empty());

    // The registrations are back: a selection is mirrored and told once.
    ASSERT_GE(table.GetColumn(2)->SetSelection(2, -1, true), 0);
    EXPECT_EQ(Selections(table), (std::vector<std::vector<uint32_t>>{{2}, {2}, {2}}));
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_SELECTION_CHANGE"}));
}

// A row selected in one column is selected in all, exclusively for single-selection
// lists and added for multiple ones; every column notification is told once, and every
// column's caret is on the row of the sender's caret, also after a range.
TEST_F(MultiColumnListBoxTest, ASelectionInOneColumnIsMirroredInTheOthers)
{
    struct Case {
        const char* name;
        bool multiple;
        int32_t first;
        int32_t last;
        bool exclusive;
        std::vector<uint32_t> selected;
        int32_t caret;
    };
    const Case kCases[] = {
        {"single selection", false, 3, -1, true, {3}, 3},
        {"multiple selection", true, 3, -1, false, {1, 3}, 3},
        {"multiple selection, a range down", true, 2, 4, true, {2, 3, 4}, 4},
        {"multiple selection, a range up", true, 4, 2, true, {2, 3, 4}, 2},
        {"multiple selection, a range over the selected row", true, 0, 2, false, {0, 1, 2}, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LMultiColumnListBox> tableRCPtr = Make({{1, 2, 3}, {1, 2, 3}, 90.0});
        ASSERT_TRUE(tableRCPtr);
        LMultiColumnListBox& table = *tableRCPtr;
        for (int32_t i = 0; i < 6; ++i)
            Fill(table, {{"a", "b", "c"}});
        for (uint32_t i = 0; i < 3; ++i)
            table.GetColumn(i)->mMultipleSelection = c.multiple;
        ASSERT_GE(table.GetColumn(0)->SetSelection(1, -1, true), 0);
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(tableRCPtr, {kSelectionChange});

        ASSERT_GE(table.GetColumn(1)->SetSelection(c.first, c.last, c.exclusive), 0);
        const std::vector<std::vector<uint32_t>> expected(3, c.selected);
        EXPECT_EQ(Selections(table), expected);
        EXPECT_EQ(recorderRCPtr->Entries(),
                  (std::vector<NotificationRecorder::Entry>{{"NID_SELECTION_CHANGE", tableRCPtr.Get(), ""}}));
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(table.GetColumn(i)->GetCaret(), c.caret) << "column " << i;
        EXPECT_EQ(table.GetSelectedIndex(), c.caret);
        EXPECT_EQ(table.GetSelectedRows().GetCount(), c.selected.size());
    }
}

// The pointer over row 2 of one column highlights row 2 in the others; leaving takes
// the highlight away again, and the exchange ends.
TEST_F(MultiColumnListBoxTest, HoverHighlightsTheRowAcrossTheColumnsAndLeavingRemovesIt)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make({{1, 2, 3}, {1, 2, 3}, 90.0});
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    for (int32_t i = 0; i < 5; ++i)
        Fill(table, {{"a", "b", "c"}});
    scene.Settle();
    auto highlighted = [&table](uint32_t row) {
        std::vector<bool> lit;
        for (uint32_t c = 0; c < 3; ++c) {
            const RCPtr<LListBox> columnRCPtr = table.GetColumn(c);
            const int32_t slot = columnRCPtr->GetItemControlSlot(static_cast<int32_t>(row));
            lit.push_back(slot >= 0 &&
                          (columnRCPtr->GetItemControl(static_cast<uint32_t>(slot))->GetConditions() & 0x1000) != 0);
        }
        return lit;
    };
    const IntPoint row2 = RowPoint(table, 1, 2);
    scene.Play({Input::Move(row2.x, row2.y), Input::Idle(20)});
    EXPECT_EQ(highlighted(2), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(highlighted(1), (std::vector<bool>{false, false, false}));

    const IntPoint row3 = RowPoint(table, 2, 3);
    scene.Play({Input::Move(row3.x, row3.y), Input::Idle(20)});
    EXPECT_EQ(highlighted(2), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(highlighted(3), (std::vector<bool>{true, true, true}));

    scene.Play({Input::Move(600, 400), Input::Idle(20)});
    EXPECT_EQ(highlighted(3), (std::vector<bool>{false, false, false}));
}

// The columns' item notifications reach the clients with (column, row), whose text is
// the column's digits; the double click carries no row.
TEST_F(MultiColumnListBoxTest, ItemNotificationsArriveWithTheColumnAndRow)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make();
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    for (int32_t i = 0; i < 8; ++i)
        Fill(table, {{"a", "b"}});
    scene.Settle();
    RCPtr<PairCatcher> catcherRCPtr(new PairCatcher);
    for (const WChar* id : {QSW("NID_ITEM_RIGHT_CLICK"), QSW("NID_ITEM_DOUBLE_CLICKED"), QSW("NID_ITEM_ACTIVATED")})
        ASSERT_TRUE(catcherRCPtr->RegisterForNotification(tableRCPtr, id, 0));

    const IntPoint row5 = RowPoint(table, 1, 5);
    scene.Play({Input::Move(row5.x, row5.y), Input::Press(4, row5.x, row5.y), Input::Release(4, row5.x, row5.y),
                Input::Idle(500)});
    const IntPoint row2 = RowPoint(table, 0, 2);
    scene.Play({Input::Move(row2.x, row2.y), Input::Press(1, row2.x, row2.y), Input::Release(1, row2.x, row2.y),
                Input::DoubleClick(1, row2.x, row2.y), Input::Release(1, row2.x, row2.y), Input::Idle(500)});
    table.GetColumn(1)->ActivateItem(4);
    EXPECT_EQ(catcherRCPtr->caught, (std::vector<PairCatcher::Caught>{{"NID_ITEM_RIGHT_CLICK", 1, 5, "1"},
                                                                      {"NID_ITEM_DOUBLE_CLICKED", 0, -1, "0"},
                                                                      {"NID_ITEM_ACTIVATED", 1, -1, "1"}}));
}

// The first column scrolling by itself takes the others and the bar along; the bar
// scrolls every column; another column scrolling by itself is not followed until the
// table scrolls next.
TEST_F(MultiColumnListBoxTest, TheColumnsScrollAsOneThroughTheFirstColumnAndTheBar)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make({{1, 2, 3}, {1, 2, 3}, 90.0});
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    for (int32_t i = 0; i < 30; ++i)
        Fill(table, {{"a", "b", "c"}});
    scene.Settle();
    const RCPtr<LScrollbar> barRCPtr = table.GetVerticalBar();
    ASSERT_TRUE(barRCPtr);
    ASSERT_TRUE(barRCPtr->IsVisible(false)) << "30 rows do not fit 10";
    auto offsets = [&table] {
        std::vector<double> y{table.GetScrollOffset().y};
        for (uint32_t c = 0; c < 3; ++c)
            y.push_back(table.GetColumn(c)->GetScrollOffset().y);
        return y;
    };

    ASSERT_EQ(table.GetColumn(0)->EnsureItemVisible(25), QS_S_OK);
    const double shown = table.GetColumn(0)->GetScrollOffset().y;
    EXPECT_GT(shown, 0.0);
    EXPECT_EQ(offsets(), std::vector<double>(4, shown));
    EXPECT_DOUBLE_EQ(barRCPtr->NormalizedToValue(barRCPtr->GetValue()) * 14.0, shown) << "the bar counts rows";

    barRCPtr->SetValue(0.0);
    EXPECT_EQ(offsets(), std::vector<double>(4, 0.0));

    ASSERT_EQ(table.GetColumn(2)->EnsureItemVisible(20), QS_S_OK);
    EXPECT_GT(table.GetColumn(2)->GetScrollOffset().y, 0.0);
    EXPECT_EQ(table.GetScrollOffset().y, 0.0) << "only the first column is followed";
    barRCPtr->SetValue(1.0);
    const double end = table.GetScrollOffset().y;
    EXPECT_EQ(end, 20 * 14.0);
    EXPECT_EQ(offsets(), std::vector<double>(4, end));
}

// Columns with editable rows leave the focus to their rows; the first column gives it
// up too when a later one is editable, and is left as the skin made it otherwise.
TEST_F(MultiColumnListBoxTest, EditableColumnsTakeNoFocusAndTheFirstFollowsTheLaterOnes)
{
    struct Case {
        const char* name;
        bool firstEditable;
        bool secondEditable;
        bool firstFocusable;
        bool secondFocusable;
    };
    const Case kCases[] = {
        {"plain", false, false, true, true},
        {"second editable", false, true, false, false},
        {"only the first editable", true, false, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LControlDescriptor> descriptorRCPtr = MultiColumnTesting::TableDescriptor(*scene.Factory());
        const LControlFactory& factory = *scene.Factory();
        for (uint32_t i = 0; i < 2; ++i) {
            if (!(i == 0 ? c.firstEditable : c.secondEditable))
                continue;
            const WString name = WString::Format(QSW("listboxNoScroll%u"), i + 1);
            const int32_t at = descriptorRCPtr->GetControlSkin()->FindChild(name);
            ASSERT_GE(at, 0);
            RCPtr<LControlDescriptor> removed;
            descriptorRCPtr->RemoveChildAt(static_cast<uint32_t>(at), removed);
            RCPtr<LControlDescriptor> editableRCPtr;
            factory.CloneControlDescriptor(editableRCPtr,
                                           factory.FindControlDescriptor(WString(QSW("listBoxEditable")), nullptr),
                                           removed->GetLayout(), name);
            descriptorRCPtr->InsertChild(editableRCPtr);
        }
        RCPtr<LControl> controlRCPtr;
        scene.Factory()->CreateChildControl(controlRCPtr, descriptorRCPtr, scene.Root());
        const RCPtr<LMultiColumnListBox> tableRCPtr = RCPtr<LMultiColumnListBox>::Downcast(controlRCPtr);
        ASSERT_TRUE(tableRCPtr);
        ASSERT_EQ(tableRCPtr->GetColumnCount(), 2u);
        EXPECT_EQ(tableRCPtr->GetColumn(0)->IsEditable(), c.firstEditable);
        EXPECT_EQ(tableRCPtr->GetColumn(1)->IsEditable(), c.secondEditable);
        EXPECT_EQ(tableRCPtr->GetColumn(0)->IsFocusable(), c.firstFocusable);
        EXPECT_EQ(tableRCPtr->GetColumn(1)->IsFocusable(), c.secondFocusable);
        tableRCPtr->Destroy();
    }
}

// The editable column takes no focus, yet a click on one of its rows focuses that row
// and shows the row's editor.
TEST_F(MultiColumnListBoxTest, AClickOnAnEditableRowFocusesItAndShowsItsEditor)
{
    RCPtr<LControlDescriptor> descriptorRCPtr = MultiColumnTesting::TableDescriptor(*scene.Factory());
    const LControlFactory& factory = *scene.Factory();
    const int32_t at = descriptorRCPtr->GetControlSkin()->FindChild(WString(QSW("listboxNoScroll2")));
    ASSERT_GE(at, 0);
    RCPtr<LControlDescriptor> removed;
    descriptorRCPtr->RemoveChildAt(static_cast<uint32_t>(at), removed);
    RCPtr<LControlDescriptor> editableRCPtr;
    factory.CloneControlDescriptor(editableRCPtr, factory.FindControlDescriptor(WString(QSW("listBoxEditable")), nullptr),
                                   removed->GetLayout(), WString(QSW("listboxNoScroll2")));
    descriptorRCPtr->InsertChild(editableRCPtr);
    RCPtr<LControl> controlRCPtr;
    scene.Factory()->CreateChildControl(controlRCPtr, descriptorRCPtr, scene.Root());
    scene.Settle();
    const RCPtr<LMultiColumnListBox> tableRCPtr = RCPtr<LMultiColumnListBox>::Downcast(controlRCPtr);
    ASSERT_TRUE(tableRCPtr);
    Fill(*tableRCPtr, {{"a", "1"}, {"b", "2"}});
    scene.Settle();
    ASSERT_FALSE(tableRCPtr->GetColumn(1)->IsFocusable());

    Click(RowPoint(*tableRCPtr, 1, 1));
    const RCPtr<LListBox> columnRCPtr = tableRCPtr->GetColumn(1);
    const RCPtr<LListBoxItem> rowRCPtr = RCPtr<LListBoxItem>::Downcast(
        columnRCPtr->GetItemControl(static_cast<uint32_t>(columnRCPtr->GetItemControlSlot(1))));
    ASSERT_TRUE(rowRCPtr && rowRCPtr->GetEditor());
    EXPECT_TRUE(rowRCPtr->GetConditionFlags().hasFocus || rowRCPtr->GetConditionFlags().containsFocus);
    EXPECT_TRUE(rowRCPtr->GetEditor()->IsVisible(true));
    EXPECT_EQ(tableRCPtr->GetSelectedIndex(), 1);
    tableRCPtr->Destroy();
}

// A column whose skin gives no y minimum keeps at least one row; no maximum stays none.
TEST_F(MultiColumnListBoxTest, ColumnsKeepAtLeastOneRow)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make();
    ASSERT_TRUE(tableRCPtr);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        LControl::SizeLimitRecord minimum, maximum;
        ASSERT_EQ(tableRCPtr->GetColumn(i)->GetSizeLimits(1, minimum, maximum), QS_S_OK);
        EXPECT_EQ(minimum.absOffset, 14.0);
        EXPECT_EQ(maximum.absOffset, 0.0);
        ASSERT_EQ(tableRCPtr->GetColumn(i)->GetSizeLimits(0, minimum, maximum), QS_S_OK);
        EXPECT_EQ(maximum.absOffset, 0.0);
    }
}

// Without the first column the table has no rows and every operation answers its
// failure or empty value.
TEST_F(MultiColumnListBoxTest, ATableWithoutItsFirstColumnHasNoRowsAndFailsSafely)
{
    const RCPtr<LMultiColumnListBox> tableRCPtr = Make({{2}, {1}});
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    ASSERT_EQ(table.GetColumnCount(), 0u);
    RCPtrArray<LTaggableObject> none;
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.InsertRow(0, none), QS_E_FAIL);
    EXPECT_EQ(table.SetRowObjects(0, none), QS_E_FAIL);
    EXPECT_EQ(table.RemoveRow(0), QS_E_FAIL);
    EXPECT_EQ(table.SetRowCount(3), QS_E_FAIL);
    EXPECT_EQ(table.SetSelection(0, -1, true), QS_E_FAIL);
    EXPECT_EQ(table.SetRowAlternate(0, true), 0);
    EXPECT_TRUE(table.RemoveAllRows());
    EXPECT_EQ(table.GetSelectedIndex(), -1);
    EXPECT_EQ(table.GetSelectedRows().GetCount(), 0u);
    EXPECT_FALSE(table.GetCellObject(0, 0));
    EXPECT_EQ(table.FindRowByText(WString(QSW("a")), 0, false), -1);
    EXPECT_EQ(table.PerformSort(0), QS_E_INVALIDARG);
    EXPECT_EQ(table.UpdateClientExtent(), QS_E_FAIL);
    const DoubleRect client = table.GetClientRect();
    EXPECT_EQ(client.width, 0.0);
    EXPECT_EQ(client.height, 0.0);
    Click(Middle(*table.GetColumnHeader(0)));
    EXPECT_EQ(table.mSortColumn, -1);
}

} // namespace MultiColumnListBoxTests
