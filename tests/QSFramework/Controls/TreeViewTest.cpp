// The tree view made from the test skin's checked list (TreeViewFixture.h): structure
// queries, expand boxes clicked through the window, ExpandItem, removal of subtrees with
// the selection, checks, caret and anchor kept right, insertion and reparenting keeping
// the pre-order, the expand box's state and indent, binding that never reports, push
// mode, refused sorting, icons, the idle hook, and random operation sequences under the
// tree's invariants.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/TreeView.h"
#include "QSFramework/Controls/TreeViewItem.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/QSFramework/Controls/TreeViewFixture.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"

namespace TreeViewTests {

using namespace QS;
using TestSupport::FillTree;
using TestSupport::HiddenRows;
using TestSupport::NotificationRecorder;
using TestSupport::Parents;
using TestSupport::StandardControlScene;
using TestSupport::Texts;
using TestSupport::TreeInvariantFault;
namespace Input = TestSupport::Input;

// The tests on expand boxes listen for this id and the next together, so a report under the wrong
// one fails the comparison as surely as a missing one. A click in toggle mode is expected under
// the first, a click in push mode under the second.
const WChar* const kCheckChange = QSW("NID_ITEM_CHECK_CHANGE");
const WChar* const kCheckBoxClicked = QSW("NID_ITEM_CHECKBOX_CLICKED");
const WChar* const kSelectionChange = QSW("NID_SELECTION_CHANGE");

// Builds the text the recorder is expected to hold for an indexed report. The value comes in
// already formatted with six decimals: Payload(1, "0.000000") gives "LIndexedDataParam: Index = 1,
// Data =  Value = 0.000000". The two spaces after "Data =" belong to the compared text.
std::string Payload(int32_t index, const char* value)
{
    return "LIndexedDataParam: Index = " + std::to_string(index) + ", Data =  Value = " + value;
}

// The Part's example: A, B under A, C under B, D.
const std::vector<int32_t> kExample = {-1, 0, 1, -1};
// Runs parallel to kExample, where entry i is the row index of row i's parent and -1 marks a root.
const std::vector<const char*> kExampleTexts = {"A", "B", "C", "D"};

// Each test builds its tree with Make, finds a row's control with RowOf and its expand box with
// BoxOf, and plays the mouse on that box with ClickBox. A row index and a control slot are
// different numbers, so the helpers take row indexes and translate them.
class TreeViewTest : public ::testing::Test {
protected:
    // Creates the tree through the scene's factory, fills it and settles the scene, so callers can
    // read row controls and extents at once. Without texts the rows are named "R0", "R1" and so
    // on. The result is null when the factory's control is no tree view, which is why callers
    // assert on it first.
    RCPtr<LTreeView> Make(const std::vector<int32_t>& parents, const std::vector<const char*>& texts = {},
                          double boxWidth = 12, const WChar* from = QSW("checkedListBox"))
    {
        RCPtr<LControl> controlRCPtr;
        scene.Factory()->CreateChildControl(
            controlRCPtr, TestSupport::TreeViewDescriptor(*scene.Factory(), QSW("tree"), 0, 0, boxWidth, from),
            scene.Root());
        RCPtr<LTreeView> treeRCPtr = RCPtr<LTreeView>::Downcast(controlRCPtr);
        // A fatal assertion needs a function returning void, so the failure is only recorded here
        // and the null pointer is handed back.
        EXPECT_TRUE(treeRCPtr);
        if (!treeRCPtr)
            return treeRCPtr;
        EXPECT_TRUE(FillTree(*treeRCPtr, parents, texts));
        scene.Settle();
        return treeRCPtr;
    }

    // Goes from row index to slot to control. A negative slot means that no control shows the row,
    // because it is hidden or out of view, and gives a null pointer.
    static RCPtr<LTreeViewItem> RowOf(LTreeView& tree, uint32_t index)
    {
        const int32_t slot = tree.GetItemControlSlot(static_cast<int32_t>(index));
        return slot < 0 ? RCPtr<LTreeViewItem>() : tree.GetTreeItemControl(static_cast<uint32_t>(slot));
    }
    // Null when the row has no control. Tests that use the result without checking it must know
    // that the row is shown.
    static RCPtr<LButton> BoxOf(LTreeView& tree, uint32_t index)
    {
        const RCPtr<LTreeViewItem> rowRCPtr = RowOf(tree, index);
        return rowRCPtr ? rowRCPtr->GetCheckBox() : RCPtr<LButton>();
    }

    // Sends a move, a press and a release to the window at the box, so hit testing and the
    // button's own handling take part. The row must be shown. The assertion leaves only this
    // helper, not the calling test, which goes on after the failure.
    void ClickBox(LTreeView& tree, uint32_t index)
    {
        const RCPtr<LButton> boxRCPtr = BoxOf(tree, index);
        ASSERT_TRUE(boxRCPtr) << "row " << index << " is not shown";
        const DoublePoint at = boxRCPtr->GetRootPosition();
        // Six in from the box's corner is the middle of the default width of 12 and still inside
        // the 16 used by the indent test.
        const int32_t x = static_cast<int32_t>(at.x) + 6;
        const int32_t y = static_cast<int32_t>(at.y) + 6;
        scene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Release(1, x, y), Input::Idle(500)});
    }

    // Which rows have a row control, in order.
    static std::vector<bool> ShownRows(LTreeView& tree)
    {
        std::vector<bool> shown;
        for (uint32_t i = 0; i < tree.GetItemCount(); ++i)
            shown.push_back(tree.GetItemControlSlot(static_cast<int32_t>(i)) >= 0);
        return shown;
    }

    // The test framework makes a new fixture for each test, so no tree carries over from one test
    // to the next. Within a test that calls Make in a loop, the trees are added under the same
    // root.
    StandardControlScene scene;
};

TEST_F(TreeViewTest, RowsKnowTheirDepthDescendantsAndAncestry)
{
    const RCPtr<LTreeView> treeRCPtr = Make(kExample, kExampleTexts);
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    EXPECT_EQ(Parents(tree), (std::vector<int32_t>{-1, 0, 1, -1}));
    struct Row {
        uint32_t depth;
        uint32_t descendants;
    };
    // Descendants count the whole subtree and not just direct children: A has B and, below it, C,
    // which makes 2, while B has only C.
    const Row expected[] = {{0, 2}, {1, 1}, {2, 0}, {0, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tree.GetDepth(i), expected[i].depth);
        EXPECT_EQ(tree.GetDescendantCount(i), expected[i].descendants);
    }
    struct Ancestry {
        int32_t ancestor;
        int32_t row;
        bool is;
    };
    // A row is not its own ancestor ({2, 2}), and the relation does not run upwards ({2, 1}). An
    // index of -1 or 4, one past the last row, gives false on either side.
    const Ancestry ancestry[] = {{0, 1, true}, {0, 2, true}, {1, 2, true}, {2, 2, false}, {2, 1, false},
                                 {0, 3, false}, {-1, 2, false}, {0, 4, false}, {4, 0, false}};
    for (const Ancestry& a : ancestry) {
        SCOPED_TRACE(std::to_string(a.ancestor) + " of " + std::to_string(a.row));
        EXPECT_EQ(tree.IsAncestorOf(a.ancestor, a.row), a.is);
    }
    // Out of range.
    EXPECT_EQ(tree.GetParentIndex(4), -1);
    // Index 4 is one past the end. The structure queries answer it like a childless root instead
    // of failing, and a slot equal to the control count gives a null control.
    EXPECT_EQ(tree.GetDepth(4), 0u);
    EXPECT_EQ(tree.GetDescendantCount(4), 0u);
    EXPECT_FALSE(tree.GetTreeItemControl(tree.GetItemControlCount()));
    // Every parent was expanded as it got its child.
    EXPECT_TRUE(tree.IsItemChecked(0));
    EXPECT_TRUE(tree.IsItemChecked(1));
    // The check flag of a row is its expanded state, so A and B count and the childless C and D do
    // not.
    EXPECT_EQ(tree.GetCheckedCount(), 2);
    EXPECT_EQ(TreeInvariantFault(tree), "");
}

// Collapsing A hides B and C; B collapsed under a collapsed A stays collapsed, so
// expanding A again shows B and keeps C hidden. Each click selects its row and reports.
TEST_F(TreeViewTest, ExpandBoxClicksHideAndShowTheSubtree)
{
    const RCPtr<LTreeView> treeRCPtr = Make(kExample, kExampleTexts);
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(treeRCPtr, {kCheckChange, kCheckBoxClicked});

    struct Step {
        const char* name;
        uint32_t row;
        std::vector<bool> hidden;
        const char* value;
    };
    // Each step works on the state the previous one left, so the order matters. The value is the
    // box's value after the click, 0 for collapsed and 1 for expanded.
    const Step steps[] = {
        {"collapse B", 1, {false, false, true, false}, "0.000000"},
        {"collapse A", 0, {false, true, true, false}, "0.000000"},
        {"expand A", 0, {false, false, true, false}, "1.000000"},
        {"expand B", 1, {false, false, false, false}, "1.000000"},
        {"collapse A again", 0, {false, true, true, false}, "0.000000"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        recorderRCPtr->Clear();
        ClickBox(tree, step.row);
        EXPECT_EQ(HiddenRows(tree), step.hidden);
        std::vector<bool> shown;
        for (const bool hidden : step.hidden)
            shown.push_back(!hidden);
        // The four rows fit the view, so a row that is not hidden must have a control and a hidden
        // one must have none.
        EXPECT_EQ(ShownRows(tree), shown);
        uint32_t visible = 0;
        for (const bool hidden : step.hidden)
            visible += hidden ? 0 : 1;
        // Hidden rows take no height: with A collapsed only A and D count, giving twice the item
        // height. The scrollable extent has to follow in the same step.
        EXPECT_EQ(tree.GetContentHeight(), static_cast<int32_t>(visible) * tree.GetItemHeight());
        EXPECT_DOUBLE_EQ(tree.GetClientExtent().y, static_cast<double>(tree.GetContentHeight()));
        EXPECT_TRUE(tree.IsItemSelected(step.row));
        // The click replaces the earlier selection instead of adding to it, so one row is selected
        // even after a step on another row.
        EXPECT_EQ(tree.GetSelectedCount(), 1);
        // Comparing the complete list proves that the click gave one report, with the row's index
        // and new value, and none under the push mode id.
        EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                                {"NID_ITEM_CHECK_CHANGE", treeRCPtr.Get(), Payload(step.row, step.value)}}));
        EXPECT_EQ(TreeInvariantFault(tree), "");
    }
}

// A shown row is expanded through its box (and so reported like a click); a row no
// control shows is expanded directly, silently.
TEST_F(TreeViewTest, ExpandItemGoesThroughTheBoxOnlyWhenTheRowIsShown)
{
    const RCPtr<LTreeView> treeRCPtr = Make(kExample, kExampleTexts);
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    // B has to be collapsed first: once A is collapsed no control shows B, and ClickBox would have
    // no box to click.
    ClickBox(tree, 1);
    ClickBox(tree, 0);
    ASSERT_EQ(HiddenRows(tree), (std::vector<bool>{false, true, true, false}));
    // Recording starts after the two preparing clicks, whose reports would otherwise stand in the
    // list.
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(treeRCPtr, {kCheckChange, kCheckBoxClicked});

    // B is hidden under A: no control shows it.
    tree.ExpandItem(1);
    // The flag changes although nothing on screen does, since a row stays hidden as long as one of
    // its ancestors is collapsed.
    EXPECT_TRUE(tree.IsItemChecked(1));
    EXPECT_EQ(HiddenRows(tree), (std::vector<bool>{false, true, true, false})) << "A still collapsed";
    EXPECT_TRUE(recorderRCPtr->Entries().empty());

    tree.ExpandItem(0);
    // Expanding A brings back C as well as B, because B's flag was already set while it was
    // hidden.
    EXPECT_EQ(HiddenRows(tree), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(ShownRows(tree), (std::vector<bool>{true, true, true, true}));
    EXPECT_DOUBLE_EQ(BoxOf(tree, 0)->GetValue(), 1.0);
    EXPECT_TRUE(tree.IsItemSelected(0));
    EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                            {"NID_ITEM_CHECK_CHANGE", treeRCPtr.Get(), Payload(0, "1.000000")}}));
    // Out of range does nothing.
    tree.ExpandItem(4);
    EXPECT_EQ(TreeInvariantFault(tree), "");
}

// Removing B takes C; D stays a root and E under D ends two lower. The selected and
// checked counts, caret and anchor follow the whole subtree.
TEST_F(TreeViewTest, RemovingARowTakesItsSubtreeAndKeepsTheCounts)
{
    struct Case {
        const char* name;
        // The range selected before the removal (anchor first, caret last); none for -1.
        int32_t first;
        int32_t last;
        int32_t caret;
        int32_t anchor;
        int32_t selectedAfter;
        bool reportsSelection;
    };
    // For "anchor after, caret before" the range 4 to 0 selects all five rows. Removing B and C
    // leaves three selected, the caret stays at 0 and the anchor moves from 4 to 2. A caret or
    // anchor inside the removed subtree becomes -1. A selection report is due only when a removed
    // row was selected, so shifting rows 3 and 4 to 1 and 2 gives none.
    const Case cases[] = {
        {"nothing selected", -1, -1, -1, -1, 0, false},
        {"the removed row", 1, 1, -1, -1, 0, true},
        {"a descendant", 2, 2, -1, -1, 0, true},
        {"rows after the subtree", 3, 4, 2, 1, 2, false},
        {"anchor before, caret inside", 0, 2, -1, 0, 1, true},
        {"anchor inside, caret after", 2, 4, 2, -1, 2, true},
        {"anchor after, caret before", 4, 0, 0, 2, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LTreeView> treeRCPtr = Make({-1, 0, 1, -1, 3}, {"A", "B", "C", "D", "E"});
        ASSERT_TRUE(treeRCPtr);
        LTreeView& tree = *treeRCPtr;
        // Filling selected each parent as it was expanded.
        tree.DeselectAll();
        if (c.first >= 0)
            tree.SetSelection(c.first, c.last, true);
        // A, B and D are expanded (they have children); C is checked as well.
        tree.SetItemChecked(2, true);
        ASSERT_EQ(tree.GetCheckedCount(), 4);
        auto recorderRCPtr = NotificationRecorder::Create();
        recorderRCPtr->Listen(treeRCPtr, {kSelectionChange});

        // The result is the number of rows left: five less B and C.
        EXPECT_EQ(tree.RemoveItem(1), 3);
        EXPECT_EQ(Texts(tree), (std::vector<std::string>{"A", "D", "E"}));
        // E's parent index drops from 3 to 1, because D itself moved up by the two removed rows.
        EXPECT_EQ(Parents(tree), (std::vector<int32_t>{-1, -1, 1}));
        EXPECT_EQ(tree.GetCheckedCount(), 2) << "A and D";
        EXPECT_EQ(tree.GetSelectedCount(), c.selectedAfter);
        EXPECT_EQ(tree.GetCaret(), c.caret);
        EXPECT_EQ(tree.GetAnchor(), c.anchor);
        // One removal gives at most one report, even when both B and C were selected, as in the
        // range 0 to 2.
        EXPECT_EQ(recorderRCPtr->Ids().size(), c.reportsSelection ? 1u : 0u);
        EXPECT_EQ(ShownRows(tree), (std::vector<bool>{true, true, true}));
        EXPECT_DOUBLE_EQ(tree.GetClientExtent().y, 3.0 * tree.GetItemHeight());
        EXPECT_EQ(TreeInvariantFault(tree), "");
    }
}

// Hidden rows leaving keep the hidden count: the rows after them still get controls.
TEST_F(TreeViewTest, RemovingACollapsedSubtreeKeepsTheRowsBelowShown)
{
    // Row 0 has three children and two roots follow it. Removing row 0 while it is collapsed takes
    // four rows, three of them hidden.
    const RCPtr<LTreeView> treeRCPtr = Make({-1, 0, 0, 0, -1, -1});
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    ClickBox(tree, 0);
    ASSERT_EQ(HiddenRows(tree), (std::vector<bool>{false, true, true, true, false, false}));
    EXPECT_EQ(tree.RemoveItem(0), 2);
    // If the three hidden rows were still counted after leaving, the height would come out too
    // small and the remaining roots could lose their controls.
    EXPECT_EQ(tree.GetContentHeight(), 2 * tree.GetItemHeight());
    EXPECT_EQ(ShownRows(tree), (std::vector<bool>{true, true}));
    // With two rows left, index 2 is just past the end. RemoveItem returns either a row count or
    // an error code in the same integer, hence the cast.
    EXPECT_EQ(tree.RemoveItem(2), static_cast<int32_t>(QS_E_INVALIDARG));
    EXPECT_EQ(tree.RemoveItemEntry(2), QS_E_INVALIDARG);
    EXPECT_EQ(TreeInvariantFault(tree), "");
}

// A new row comes in as a root, and parent indexes at or after its place move up by one. Inserting
// at 2 into {-1, -1, 1, 2, ...} leaves B's parent at 1, because A stands before the new row, but
// turns C's parent from 2 into 3, because B has moved.
TEST_F(TreeViewTest, InsertingKeepsEveryRowsParent)
{
    const RCPtr<LTreeView> treeRCPtr = Make(kExample, kExampleTexts);
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    struct Case {
        uint32_t at;
        std::vector<int32_t> parents;
    };
    // Each on the tree the previous left.
    const Case cases[] = {
        {3, {-1, 0, 1, -1, -1}}, // before D: nothing after points into the tree above
        {0, {-1, -1, 1, 2, -1, -1}},
        {6, {-1, -1, 1, 2, -1, -1, -1}},
        {2, {-1, -1, -1, 1, 3, -1, -1, -1}}, // inside a subtree: B and C keep A
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(tree.InsertItem(c.at, CreateStringTag(QSW("new"))), static_cast<int32_t>(c.at));
        EXPECT_EQ(Parents(tree), c.parents);
        EXPECT_EQ(GetObjectText(tree.GetItemObjectAt(c.at)), WString(QSW("new")));
    }
    // The row put in the middle joins the subtree it stands in.
    EXPECT_EQ(tree.SetItemParent(2, 1), 2);
    // The invariants are checked only here: after the last insertion a root stood between A and
    // its child B, and the reparenting above restores the pre-order.
    EXPECT_EQ(TreeInvariantFault(tree), "");
}

// SetItemParent returns the row's index afterwards. A row that can take the new parent where it
// stands keeps its place; otherwise it moves with its subtree behind the last descendant of the
// new parent, or to the end of the list as a root. A refused call changes nothing and returns the
// index it was given.
TEST_F(TreeViewTest, SetItemParentKeepsThePreOrder)
{
    struct Case {
        const char* name;
        std::vector<int32_t> before;
        uint32_t row;
        int32_t parent;
        // Equal to the row both when it stays in place and when the call is refused; the parents
        // afterwards tell the two apart.
        int32_t result;
        // The row texts ("R<n>" of the rows as made) and parents afterwards.
        std::vector<std::string> texts;
        std::vector<int32_t> after;
    };
    // In "to a later parent" R1 leaves index 1 and goes behind R3, the last row under R2. R2 and
    // R3 each move up by one, so R1 ends at 3 and its parent index is 1 although 2 was passed in.
    // In "to a root at the end" the -5 shows that a negative parent other than -1 also means a
    // root.
    const Case cases[] = {
        {"directly after the parent", {-1, -1, -1}, 1, 0, 1, {"R0", "R1", "R2"}, {-1, 0, -1}},
        {"after a sibling", {-1, 0, -1}, 2, 0, 2, {"R0", "R1", "R2"}, {-1, 0, 0}},
        {"after a descendant", {-1, 0, 1, -1}, 3, 0, 3, {"R0", "R1", "R2", "R3"}, {-1, 0, 1, 0}},
        {"deeper, followed by a sibling", {-1, 0, 0, 0}, 2, 1, 2, {"R0", "R1", "R2", "R3"}, {-1, 0, 1, 0}},
        {"to a later parent", {-1, 0, -1, 2}, 1, 2, 3, {"R0", "R2", "R3", "R1"}, {-1, -1, 1, 1}},
        {"with its subtree", {-1, 0, 1, -1}, 1, 3, 2, {"R0", "R3", "R1", "R2"}, {-1, -1, 1, 2}},
        {"up, with a sibling after it", {-1, 0, 1, 1}, 2, 0, 3, {"R0", "R1", "R3", "R2"}, {-1, 0, 1, 0}},
        {"to a root, followed by a sibling", {-1, 0, 0, -1}, 1, -1, 3, {"R0", "R2", "R3", "R1"}, {-1, 0, -1, -1}},
        {"to a root at the end", {-1, 0, 1}, 1, -5, 1, {"R0", "R1", "R2"}, {-1, -1, 1}},
        {"row 0", {-1, -1}, 0, 1, 0, {"R0", "R1"}, {-1, -1}},
        {"the parent it has", {-1, 0}, 1, 0, 1, {"R0", "R1"}, {-1, 0}},
        {"itself", {-1, -1}, 1, 1, 1, {"R0", "R1"}, {-1, -1}},
        {"inside its subtree", {-1, -1, 1}, 1, 2, 1, {"R0", "R1", "R2"}, {-1, -1, 1}},
        {"a parent out of range", {-1, -1}, 1, 2, 1, {"R0", "R1"}, {-1, -1}},
        {"a row out of range", {-1, -1}, 2, 0, 2, {"R0", "R1"}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LTreeView> treeRCPtr = Make(c.before);
        ASSERT_TRUE(treeRCPtr);
        LTreeView& tree = *treeRCPtr;
        // The case with a row out of range passes row 2 of a two-row tree, so the selected row is
        // held to the last valid index.
        tree.SetSelection(static_cast<int32_t>(std::min<uint32_t>(c.row, tree.GetItemCount() - 1)), -1, true);
        // Expanded already, so expanding it selects and reports nothing and the caret
        // can be followed.
        if (c.parent >= 0)
            tree.SetItemChecked(static_cast<uint32_t>(c.parent), true);
        const RCPtr<LTaggableObject> movedRCPtr = tree.GetItemObjectAt(c.row);
        EXPECT_EQ(tree.SetItemParent(c.row, c.parent), c.result);
        EXPECT_EQ(Texts(tree), c.texts);
        EXPECT_EQ(Parents(tree), c.after);
        // Only a row whose index changed shows whether the caret and the selection travelled with
        // it. The null check covers the row out of range, which has no object to move.
        if (movedRCPtr && c.result != static_cast<int32_t>(c.row)) {
            EXPECT_EQ(tree.GetCaret(), c.result) << "the caret stays on its row";
            EXPECT_TRUE(tree.IsItemSelected(static_cast<uint32_t>(c.result)));
        }
        EXPECT_EQ(TreeInvariantFault(tree), "");
    }
}

// A collapsed parent getting a child is expanded, and its new child shows; a row made a
// root under a collapsed ancestor shows again.
TEST_F(TreeViewTest, SetItemParentShowsTheMovedRow)
{
    const RCPtr<LTreeView> treeRCPtr = Make({-1, 0, 1, -1});
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    // Collapsing A hides B and C while their own flags stay set, so C reappears together with B
    // once B is a root.
    ClickBox(tree, 0);
    ASSERT_EQ(HiddenRows(tree), (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(tree.SetItemParent(1, -1), 1) << "B's subtree is already last under A";
    EXPECT_EQ(HiddenRows(tree), (std::vector<bool>{false, false, false, false}));
    EXPECT_FALSE(BoxOf(tree, 0)->IsEnabled(false)) << "A has no children left";
    // Losing its last child does not expand a row: the box is disabled and the flag keeps its
    // value.
    EXPECT_FALSE(tree.IsItemChecked(0)) << "A stays collapsed";
    ClickBox(tree, 1);
    ASSERT_EQ(HiddenRows(tree), (std::vector<bool>{false, false, true, false}));
    // D already stands right after B's subtree, so it becomes B's child without moving. Expanding
    // B for it also shows C, which the click above had hidden.
    EXPECT_EQ(tree.SetItemParent(3, 1), 3);
    EXPECT_TRUE(tree.IsItemChecked(1));
    EXPECT_EQ(HiddenRows(tree), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(TreeInvariantFault(tree), "");
}

TEST_F(TreeViewTest, TheExpandBoxIsEnabledForParentsAndIndentedByDepth)
{
    // Rows 0 to 3 form one chain, giving the depths 0 to 3, and row 4 is a root without children.
    // The width of 16 differs from the default, so a fixed indent would be noticed.
    const RCPtr<LTreeView> treeRCPtr = Make({-1, 0, 1, 2, -1}, {}, 16);
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    const bool enabled[] = {true, true, true, false, false};
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const RCPtr<LButton> boxRCPtr = BoxOf(tree, i);
        ASSERT_TRUE(boxRCPtr);
        EXPECT_EQ(boxRCPtr->IsEnabled(false), enabled[i]);
        EXPECT_DOUBLE_EQ(boxRCPtr->GetRect().width, 16.0);
        // The indent is one box width per level, so the box of a root starts at 0 and that of row
        // 2 at 32.
        EXPECT_DOUBLE_EQ(boxRCPtr->GetRect().x, 16.0 * tree.GetDepth(i));
    }
    EXPECT_DOUBLE_EQ(BoxOf(tree, 3)->GetRect().x, 48.0) << "depth 3";
    // A disabled box takes no click: the row stays as it was and nothing is reported.
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(treeRCPtr, {kCheckChange, kCheckBoxClicked});
    ClickBox(tree, 3);
    EXPECT_FALSE(tree.IsItemChecked(3));
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
}

// Scrolling rebinds the row controls (boxes going on and off with their rows) and
// SetItemChecked refreshes one; neither is a user's change.
TEST_F(TreeViewTest, BindingRowsNeverReports)
{
    // Makes ten groups of four, each a root with three children: rows 4 to 7 get the parents -1,
    // 4, 4, 4.
    std::vector<int32_t> parents;
    for (int32_t i = 0; i < 40; ++i)
        parents.push_back(i % 4 == 0 ? -1 : i - i % 4);
    const RCPtr<LTreeView> treeRCPtr = Make(parents);
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    // Collapses every second root, rows 0, 8, 16, 24 and 32, by setting the flag directly. The
    // calls after it hide the children, bind the controls again and correct the extent, which
    // leaves 25 of the 40 rows visible.
    for (uint32_t i = 0; i < 40; i += 8) {
        tree.SetItemChecked(i, false);
        tree.UpdateSubtreeVisibility(i);
    }
    tree.RefreshItemControlsFrom(0);
    tree.UpdateClientExtent();
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(treeRCPtr, {kCheckChange, kCheckBoxClicked});
    // The offsets go down, back up to the top and far down again, so a control changes between
    // expanded, collapsed and childless rows.
    for (const double y : {70.0, 140.0, 14.0, 0.0, 200.0}) {
        SCOPED_TRACE(y);
        tree.SetScrollOffset({0.0, y});
        scene.Settle();
        // Walks the controls and not the rows, since only bound controls have a box to compare. A
        // control that shows no row has a negative index and is passed over.
        for (uint32_t slot = 0; slot < tree.GetItemControlCount(); ++slot) {
            const int32_t index = tree.GetIndexOfItemControl(RCPtr<LControl>(tree.GetTreeItemControl(slot)));
            if (index >= 0 && index < 40) {
                EXPECT_DOUBLE_EQ(tree.GetTreeItemControl(slot)->GetCheckBox()->GetValue(),
                                 tree.IsItemChecked(static_cast<uint32_t>(index)) ? 1.0 : 0.0);
            }
        }
    }
    // The first shown row has a control, so changing its flag refreshes a live box, which is where
    // a false report could arise.
    const uint32_t top = static_cast<uint32_t>(tree.GetFirstShownItem());
    tree.SetItemChecked(top, !tree.IsItemChecked(top));
    tree.UpdateSubtreeVisibility(top);
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
    EXPECT_EQ(TreeInvariantFault(tree), "");
}

// In push mode the tree's own handler reports the click and leaves the row; back in
// toggle mode a click collapses the subtree again, which only the tree's handler does.
TEST_F(TreeViewTest, SwitchingTheBoxModeKeepsTheTreesHandlers)
{
    const RCPtr<LTreeView> treeRCPtr = Make(kExample, kExampleTexts);
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(treeRCPtr, {kCheckChange, kCheckBoxClicked});

    // From here the button no longer flips its value on a click, so the report carries 1.000000,
    // the row's unchanged state, and goes out under the other id.
    tree.SetCheckBoxesToggle(false);
    ClickBox(tree, 0);
    EXPECT_TRUE(tree.IsItemChecked(0));
    EXPECT_EQ(HiddenRows(tree), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(tree.IsItemSelected(0));
    EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                            {"NID_ITEM_CHECKBOX_CLICKED", treeRCPtr.Get(), Payload(0, "1.000000")}}));
    // The owner decides: ExpandItem and a collapse by the flag still work in push mode.
    tree.SetItemChecked(1, false);
    tree.UpdateSubtreeVisibility(1);
    EXPECT_EQ(HiddenRows(tree), (std::vector<bool>{false, false, true, false}));
    tree.ExpandItem(1);
    EXPECT_EQ(HiddenRows(tree), (std::vector<bool>{false, false, false, false}));

    tree.SetCheckBoxesToggle(true);
    // Drops what the push mode steps recorded, so that the list below holds the last click alone.
    recorderRCPtr->Clear();
    ClickBox(tree, 0);
    EXPECT_EQ(HiddenRows(tree), (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                            {"NID_ITEM_CHECK_CHANGE", treeRCPtr.Get(), Payload(0, "0.000000")}}));
    EXPECT_EQ(TreeInvariantFault(tree), "");
}

// The texts start in descending order, so any sorting would change them. Both ways of sorting
// refuse, one with an error code and one with false.
TEST_F(TreeViewTest, SortingIsRefusedAndTheOrderKept)
{
    const RCPtr<LTreeView> treeRCPtr = Make({-1, 0, -1, -1}, {"d", "c", "b", "a"});
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    EXPECT_EQ(tree.SortItemRange(0, 4), QS_E_NOTIMPL);
    EXPECT_FALSE(tree.SortItems());
    // With the sorted flag on, an ordered insertion would put "0" in front of "a"; it has to stay
    // at the index asked for.
    tree.mSorted = true;
    EXPECT_EQ(tree.InsertItem(4, CreateStringTag(QSW("0"))), 4);
    EXPECT_EQ(Texts(tree), (std::vector<std::string>{"d", "c", "b", "a", "0"}));
    EXPECT_EQ(Parents(tree), (std::vector<int32_t>{-1, 0, -1, -1, -1}));
}

// A tree over the checked list whose fourth look holds an icon set keeps per-row icons,
// and its boxes stay active.
TEST_F(TreeViewTest, RowsKeepTheirOwnIcons)
{
    const RCPtr<LTreeView> treeRCPtr = Make({-1, 0, -1}, {}, 12, QSW("checkedListBoxIcons"));
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    EXPECT_FALSE(tree.HasIconSet());
    EXPECT_FALSE(tree.AreCheckBoxesPassive());
    const RCPtr<LBitmap> iconRCPtr = LBitmap::CreateFilledBitmap({4, 4}, Color().SetFromARGB(0xFF00FFFF));
    ASSERT_EQ(tree.SetItemIcon(1, iconRCPtr), QS_S_OK);
    // The pointers are compared, so the row must hand back the very bitmap it was given and not a
    // copy. Row 0 still has none, and index 3 is past the last row.
    EXPECT_EQ(tree.GetItemIcon(1).Get(), iconRCPtr.Get());
    EXPECT_FALSE(tree.GetItemIcon(0));
    EXPECT_EQ(tree.SetItemIcon(3, iconRCPtr), QS_E_FAIL);
}

TEST_F(TreeViewTest, AnIdlePassDropsOneIdleRegistration)
{
    const RCPtr<LTreeView> treeRCPtr = Make({-1});
    ASSERT_TRUE(treeRCPtr);
    treeRCPtr->AddIdleClient();
    treeRCPtr->AddIdleClient();
    // Read after both registrations, so the checks hold whatever number the tree keeps for itself.
    // Each pass takes away one and not all of them.
    const int32_t before = treeRCPtr->GetIdleClientCount();
    scene.IdlePass(16);
    EXPECT_EQ(treeRCPtr->GetIdleClientCount(), before - 1);
    scene.IdlePass(16);
    EXPECT_EQ(treeRCPtr->GetIdleClientCount(), before - 2);
}

// Random inserts, reparentings, removals, clicks on expand boxes, ExpandItem, selections
// and scrolls; after every step the invariants hold.
TEST_F(TreeViewTest, RandomOperationsKeepTheInvariants)
{
    // The seeds are fixed and the generator's sequence is set by the standard, so a failing seed
    // and step can be run again with the same operations.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Gives a number from 0 to n - 1, or 0 when n is 0, which avoids a division by zero when
        // the tree has no row controls.
        auto below = [&random](uint32_t n) { return n == 0 ? 0u : static_cast<uint32_t>(random() % n); };
        const RCPtr<LTreeView> treeRCPtr = Make({});
        ASSERT_TRUE(treeRCPtr);
        LTreeView& tree = *treeRCPtr;
        tree.mMultipleSelection = seed % 2 == 0;
        for (uint32_t step = 0; step < 150; ++step) {
            const uint32_t count = tree.GetItemCount();
            std::string what;
            // With fewer than three rows only the insert cases can be drawn, so the other cases
            // always have rows to pick from. A removal can shrink the tree below three again, and
            // inserting then resumes.
            switch (below(count < 3 ? 2 : 8)) {
            case 0:
            case 1: {
                // At a boundary between top-level subtrees, then anywhere by reparenting.
                std::vector<uint32_t> boundaries{count};
                // A new row is a root, so placing it before another root or at the end splits no
                // subtree. For the parents {-1, 0, -1} the places are 3, 0 and 2.
                for (uint32_t i = 0; i < count; ++i) {
                    if (tree.GetParentIndex(i) < 0)
                        boundaries.push_back(i);
                }
                const uint32_t at = boundaries[below(static_cast<uint32_t>(boundaries.size()))];
                tree.InsertItem(at, CreateStringTag(WString::Format(QSW("S%u"), step)));
                // Ranges from -1, a root, to the last row. It can hit the new row itself, which
                // SetItemParent must refuse without damage.
                const int32_t parent = static_cast<int32_t>(below(tree.GetItemCount() + 1)) - 1;
                tree.SetItemParent(at, parent);
                what = "insert at " + std::to_string(at) + " under " + std::to_string(parent);
                break;
            }
            case 2: {
                const uint32_t row = below(count);
                // The parent may be the row itself or one of its descendants, so refused calls are
                // part of the mix.
                const int32_t parent = static_cast<int32_t>(below(count + 1)) - 1;
                tree.SetItemParent(row, parent);
                what = "reparent " + std::to_string(row) + " to " + std::to_string(parent);
                break;
            }
            case 3: {
                const uint32_t row = below(count);
                tree.RemoveItem(row);
                what = "remove " + std::to_string(row);
                break;
            }
            case 4: {
                const uint32_t slot = below(tree.GetItemControlCount());
                const RCPtr<LTreeViewItem> rowRCPtr = tree.GetTreeItemControl(slot);
                const RCPtr<LButton> boxRCPtr = rowRCPtr ? rowRCPtr->GetCheckBox() : RCPtr<LButton>();
                // Boxes of childless rows are disabled and unused controls may be hidden; a user
                // could click neither, so such a step does nothing.
                if (boxRCPtr && boxRCPtr->IsVisible(true) && boxRCPtr->IsEnabled(true)) {
                    // Sets the opposite value directly on the box, without mouse input, so the
                    // tree learns of it from the button as a change of value.
                    boxRCPtr->SetValue(boxRCPtr->GetValue() >= 0.5 ? 0.0 : 1.0);
                    what = "box of slot " + std::to_string(slot);
                }
                break;
            }
            case 5: {
                const uint32_t row = below(count);
                tree.ExpandItem(row);
                what = "expand " + std::to_string(row);
                break;
            }
            case 6: {
                const int32_t first = static_cast<int32_t>(below(count));
                const int32_t last = static_cast<int32_t>(below(count));
                tree.SetSelection(first, last, below(2) == 0);
                what = "select " + std::to_string(first) + ".." + std::to_string(last);
                break;
            }
            default: {
                // The offset can reach the full row count times the item height, which lies past
                // the end of the content, more so when rows are hidden.
                const double y = below(count + 1) * static_cast<double>(tree.GetItemHeight());
                tree.SetScrollOffset({0.0, y});
                what = "scroll";
                break;
            }
            }
            const std::string fault = TreeInvariantFault(tree);
            // The run stops at the first fault, because later steps on a damaged tree would tell
            // nothing. The message names the step and the operation that caused it.
            ASSERT_EQ(fault, "") << "step " << step << ": " << what;
        }
    }
}

} // namespace TreeViewTests
