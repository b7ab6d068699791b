// The list box's row control on its own, made from the standard-control skin: the look
// it picks from its entry and conditions, what binding an entry shows, the refused
// label, the tooltip of a clipped text, template measuring, the parameters a numeric
// editor takes from the row's parent, and a drop-down row handing its press on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestControl.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace ListBoxItemTests {

using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;

using TestSupport::Utf8;

// Reads the UTF-8 up to its terminator (length -1), so the pointer must not be null; Entry checks
// for that before it calls.
RCPtr<LTaggableObject> Text(const char* text)
{
    WString wide;
    wide.AssignUtf8(text, -1);
    return RCPtr<LTaggableObject>(new LTaggableString(wide));
}

// A null text leaves the entry without an object, which a row shows as disabled. That differs from
// an empty text, which still gives the entry an object.
LListBox::ItemEntry Entry(const char* text, double selection, bool alternate = false, bool separator = false)
{
    LListBox::ItemEntry entry;
    if (text != nullptr)
        entry.object = Text(text);
    entry.selectionValue = selection;
    entry.alternate = alternate;
    entry.separator = separator;
    return entry;
}

// A row whose conditions a test sets as input would have left them.
class ProbeRow : public LListBoxItem {
public:
    using LListBoxItem::LListBoxItem;

    // Only stores the flags. The look on display stays as it was until the test calls UpdateLook,
    // so a test can compare the computed look with the applied one.
    void SetConditions(bool captured, bool leftDrag, bool hover, bool highlighted)
    {
        mConditions.captured = captured;
        mConditions.leftDrag = leftDrag;
        mConditions.hover = hover;
        mConditions.highlighted = highlighted;
    }
};

// Stands where a list would: it takes the presses its rows hand on.
class PressTaker : public TestSupport::LTestControl {
public:
    // The defaulted comparison lets a test hold the whole recorded vector against an expected one,
    // order included.
    struct Press {
        int32_t button;
        int32_t x;
        int32_t y;
        bool operator==(const Press&) const = default;
    };

    // Built with new instead of from a skin descriptor, so it gives itself a layout here.
    explicit PressTaker(const WChar* name) : LTestControl(name) { mLayoutRCPtr = new LLayoutDescriptor; }
    Result BeginMouseDrag(int32_t button, int32_t x, int32_t y) override
    {
        presses.push_back({button, x, y});
        // An arbitrary value that the rows' tests look for: getting it back from the row's own
        // BeginMouseDrag shows that the row returns its parent's result.
        return 7;
    }

    std::vector<Press> presses;
};

// Each test gets its own fixture, and so its own scene and skin; nothing a test does to a row
// carries over to the next test.
class ListBoxItemTest : public testing::Test {
protected:
    // Creates the control as a T from the named descriptor, under the scene's root unless a parent
    // is given. Naming the class here is what lets a ProbeRow be made from the same descriptor as
    // an ordinary row. The downcast gives null if no T came of it, so callers assert the result
    // before using it.
    template <class T = LListBoxItem>
    RCPtr<T> Make(const WChar* descriptorName, const RCPtr<LControl>& parentRCPtr = nullptr)
    {
        RCPtr<LControl> controlRCPtr;
        LControl::Create<T>(controlRCPtr, parentRCPtr ? parentRCPtr : mScene.Root(),
                            mScene.Factory()->FindControlDescriptor(WString(descriptorName), nullptr), nullptr);
        mScene.Settle();
        return RCPtr<T>::Downcast(controlRCPtr);
    }
    // Reads the placement on axis 1, replaces only the absolute part of the size and writes it
    // back, so the position and the rest of the size stay as the skin set them. The ASSERT needs a
    // void function and leaves only this helper, not the test that called it.
    static void SetHeight(const RCPtr<LControl>& controlRCPtr, double height)
    {
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        ASSERT_EQ(controlRCPtr->GetPlacement(1, position, size), QS_S_OK);
        size.absOffset = height;
        controlRCPtr->SetPlacement(1, position, size);
    }

    // A fixture member, so it outlives the row pointers that are local to a test body.
    StandardControlScene mScene;
};

// The order matters beyond the names: the unselected looks are 0 to 6 and the selected ones 7 to
// 13, and the tests below use these numbers directly.
TEST_F(ListBoxItemTest, NamesItsFourteenLooksAndFallsBackToTheDebugNames)
{
    const RCPtr<LListBoxItem> rowRCPtr = Make(QSW("listBoxEditableRowPlain"));
    ASSERT_TRUE(rowRCPtr);
    const char* const expected[] = {
        "LB_ITEM_UNSELECTED",          "LB_ITEM_UNSELECTED_HOVER",     "LB_ITEM_UNSELECTED_PRESSED",
        "LB_ITEM_UNSELECTED_ALT",      "LB_ITEM_UNSELECTED_ALT_HOVER", "LB_ITEM_UNSELECTED_ALT_PRESSED",
        "LB_ITEM_UNSELECTED_DISABLED", "LB_ITEM_SELECTED",             "LB_ITEM_SELECTED_HOVER",
        "LB_ITEM_SELECTED_PRESSED",    "LB_ITEM_SELECTED_ALT",         "LB_ITEM_SELECTED_ALT_HOVER",
        "LB_ITEM_SELECTED_ALT_PRESSED", "LB_ITEM_SELECTED_DISABLED"};
    for (uint32_t i = 0; i < 14; ++i)
        EXPECT_EQ(Utf8(rowRCPtr->GetLookName(i)), expected[i]) << i;
    // The skin gives fourteen looks, so there is none past them.
    EXPECT_EQ(Utf8(rowRCPtr->GetLookName(14)), "Undefined Look Index 14:");
}

// The table follows a sum: 7 if selected, plus 3 if alternate, plus 1 for hovered or 2 for
// pressed. Selected, alternate and highlighted is 7 + 3 + 1 = 11. Disabled drops the other parts
// and adds 6, giving 6 or 13, and a separator is 13 whatever else is set.
TEST_F(ListBoxItemTest, PicksItsLookFromTheEntryAndTheConditions)
{
    struct Case {
        const char* name;
        bool selected;
        bool alternate;
        bool separator;
        bool enabled; // an entry without object disables the row
        bool captured;
        bool leftDrag;
        bool hover;
        bool highlighted;
        uint32_t look;
    };
    // Pressed needs capture, left drag and hover together. With capture and drag but the pointer
    // off the row, the look falls back to hovered. Capture without a drag suppresses even the
    // hover, so an alternate row stays at 3, while a drag flag without capture counts for nothing
    // and the hover shows as 4.
    const Case cases[] = {
        {"plain", false, false, false, true, false, false, false, false, 0},
        {"hovered", false, false, false, true, false, false, true, false, 1},
        {"highlighted counts as hovered", false, false, false, true, false, false, false, true, 1},
        {"pressed on the row", false, false, false, true, true, true, true, false, 2},
        {"pressed, dragged off the row", false, false, false, true, true, true, false, false, 1},
        {"alternate", false, true, false, true, false, false, false, false, 3},
        {"alternate, captured without drag, hovered", false, true, false, true, true, false, true, false, 3},
        {"alternate, captured without drag", false, true, false, true, true, false, false, false, 3},
        {"alternate, pressed on the row", false, true, false, true, true, true, true, false, 5},
        {"alternate, pressed, dragged off", false, true, false, true, true, true, false, false, 4},
        {"alternate, drag flag without capture, hovered", false, true, false, true, false, true, true, false, 4},
        {"disabled", false, false, false, false, false, false, false, false, 6},
        {"disabled, hovered and alternate", false, true, false, false, false, false, true, false, 6},
        {"selected", true, false, false, true, false, false, false, false, 7},
        {"selected, hovered", true, false, false, true, false, false, true, false, 8},
        {"selected, pressed on the row", true, false, false, true, true, true, true, false, 9},
        {"selected, pressed, dragged off", true, false, false, true, true, true, false, false, 8},
        {"selected alternate", true, true, false, true, false, false, false, false, 10},
        {"selected alternate, highlighted", true, true, false, true, false, false, false, true, 11},
        {"selected alternate, captured without drag", true, true, false, true, true, false, true, false, 10},
        {"selected alternate, pressed on the row", true, true, false, true, true, true, true, false, 12},
        {"selected, disabled", true, false, false, false, false, false, false, false, 13},
        {"separator", false, false, true, true, false, false, false, false, 13},
        {"selected separator, hovered", true, true, true, true, false, false, true, false, 13},
    };
    // One row serves all the cases, so each case also checks that nothing of the one before it
    // sticks.
    const RCPtr<ProbeRow> rowRCPtr = Make<ProbeRow>(QSW("listBoxEditableRowPlain"));
    ASSERT_TRUE(rowRCPtr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rowRCPtr->SetItemEntry(Entry(c.enabled ? "Row" : nullptr, c.selected ? 1.0 : 0.0, c.alternate, c.separator),
                               true);
        // Set after the binding, which therefore picks its look with no conditions set; the case's
        // flags come into play only from here.
        rowRCPtr->SetConditions(c.captured, c.leftDrag, c.hover, c.highlighted);
        // Computed from the entry and the flags as they stand, before UpdateLook has applied
        // anything.
        EXPECT_EQ(rowRCPtr->GetLookIndex(), c.look);
        rowRCPtr->UpdateLook();
        EXPECT_EQ(rowRCPtr->GetCurrentLookIndex(), static_cast<int32_t>(c.look));
        // Cleared so that the next case binds its entry to a row without conditions.
        rowRCPtr->SetConditions(false, false, false, false);
    }
}

// Goes through SetItemEntry alone, with no call to UpdateLook: binding by itself must bring the
// text, the enabled state, the value and the look up to date.
TEST_F(ListBoxItemTest, ShowsTheBoundEntry)
{
    struct Case {
        const char* name;
        LListBox::ItemEntry entry;
        const char* text;
        bool enabled;
        double value;
        int32_t look;
    };
    // A value counts as selected from 0.5 on, yet the row reports it unrounded: 0.49 stays 0.49
    // with look 0. A separator hides its text and disables the row but keeps its value, so a
    // selected one still reports 1.0. The last case follows a separator to show that text and
    // enabled state come back.
    const Case cases[] = {
        {"selected text", Entry("Alpha", 1.0), "Alpha", true, 1.0, 7},
        {"just below selected", Entry("Bravo", 0.49), "Bravo", true, 0.49, 0},
        {"selected from one half", Entry("Bravo", 0.5), "Bravo", true, 0.5, 7},
        {"alternate", Entry("Charlie", 0.0, true), "Charlie", true, 0.0, 3},
        {"no object", Entry(nullptr, 0.0), "", false, 0.0, 6},
        {"separator", Entry("Delta", 0.0, false, true), "", false, 0.0, 13},
        {"selected separator", Entry("Delta", 1.0, false, true), "", false, 1.0, 13},
        {"after a separator", Entry("Echo", 0.0), "Echo", true, 0.0, 0},
    };
    const RCPtr<LListBoxItem> rowRCPtr = Make(QSW("listBoxEditableRowPlain"));
    ASSERT_TRUE(rowRCPtr);
    // Not bound yet, a row is what a row past the last item is.
    EXPECT_FALSE(rowRCPtr->IsEnabled(false));
    // Look 6 is the unselected disabled one.
    EXPECT_EQ(rowRCPtr->GetCurrentLookIndex(), 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowRCPtr->SetItemEntry(c.entry, true), QS_S_OK);
        EXPECT_EQ(Utf8(rowRCPtr->GetLabelText()), c.text);
        EXPECT_EQ(Utf8(rowRCPtr->GetDisplayText()), c.text);
        EXPECT_EQ(rowRCPtr->IsEnabled(false), c.enabled);
        EXPECT_DOUBLE_EQ(rowRCPtr->GetValue(), c.value);
        EXPECT_EQ(rowRCPtr->GetCurrentLookIndex(), c.look);
    }
}

// Both entries have the value 0.0 and no flags, so a row that compared only those would skip the
// update and go on showing "Alpha", enabled.
TEST_F(ListBoxItemTest, ANewObjectWithTheSameValueAndFlagsStillUpdatesTheRow)
{
    const RCPtr<LListBoxItem> rowRCPtr = Make(QSW("listBoxEditableRowPlain"));
    ASSERT_TRUE(rowRCPtr);
    rowRCPtr->SetItemEntry(Entry("Alpha", 0.0), true);
    // Past the end: no object, nothing else differs.
    rowRCPtr->SetItemEntry(Entry(nullptr, 0.0), true);
    EXPECT_FALSE(rowRCPtr->IsEnabled(false));
    EXPECT_EQ(rowRCPtr->GetCurrentLookIndex(), 6);
    EXPECT_EQ(Utf8(rowRCPtr->GetLabelText()), "");
    // The way back: gaining an object must enable the row again and take it from look 6 to look 0.
    rowRCPtr->SetItemEntry(Entry("Bravo", 0.0), true);
    EXPECT_TRUE(rowRCPtr->IsEnabled(false));
    EXPECT_EQ(rowRCPtr->GetCurrentLookIndex(), 0);
    EXPECT_EQ(Utf8(rowRCPtr->GetLabelText()), "Bravo");
}

TEST_F(ListBoxItemTest, TogglesTheSeparatorAndMeasuresItsHeight)
{
    const RCPtr<LListBoxItem> rowRCPtr = Make(QSW("listBoxEditableRowPlain"));
    ASSERT_TRUE(rowRCPtr);
    rowRCPtr->SetItemEntry(Entry("Alpha", 1.0), true);
    // QS_S_FALSE tells that the flag already had this value and nothing changed; QS_S_OK tells of
    // a real toggle.
    EXPECT_EQ(rowRCPtr->SetSeparator(false), QS_S_FALSE);
    EXPECT_EQ(rowRCPtr->SetSeparator(true), QS_S_OK);
    EXPECT_EQ(Utf8(rowRCPtr->GetLabelText()), "");
    EXPECT_EQ(rowRCPtr->GetCurrentLookIndex(), 13);
    EXPECT_EQ(rowRCPtr->SetSeparator(true), QS_S_FALSE);
    // The toggle only hides the entry's object and selection. Turned off again, the row shows
    // "Alpha" and the selected look 7 without a new binding.
    EXPECT_EQ(rowRCPtr->SetSeparator(false), QS_S_OK);
    EXPECT_EQ(Utf8(rowRCPtr->GetLabelText()), "Alpha");
    EXPECT_EQ(rowRCPtr->GetCurrentLookIndex(), 7);

    // Asked of a row that is not a separator at the moment. The checks after it make sure that
    // measuring leaves both the flag and the label as they were.
    EXPECT_DOUBLE_EQ(rowRCPtr->GetSeparatorHeight(), 14.0);
    EXPECT_FALSE(rowRCPtr->GetItemEntry().separator);
    EXPECT_EQ(Utf8(rowRCPtr->GetLabelText()), "Alpha");
}

TEST_F(ListBoxItemTest, RefusesALabelFromOutsideAndShowsAClippedTextAsItsTip)
{
    const RCPtr<LListBoxItem> rowRCPtr = Make(QSW("listBoxEditableRowPlain"));
    ASSERT_TRUE(rowRCPtr);
    rowRCPtr->SetItemEntry(Entry("Ab", 0.0), true);
    // A row's label comes from its entry alone, so a text set from outside fails and "Ab" stays.
    EXPECT_EQ(rowRCPtr->SetText(WString(QSW("Other"))), QS_E_FAIL);
    EXPECT_EQ(Utf8(rowRCPtr->GetLabelText()), "Ab");
    // The row is 40 wide: a short text fits and the row has no tip of its own.
    EXPECT_EQ(Utf8(rowRCPtr->GetToolTipText()), "");

    // The same row with a text too wide for it: the tip is now the full label, with no tip text
    // set by anyone.
    rowRCPtr->SetItemEntry(Entry("A text far wider than the row", 0.0), true);
    EXPECT_EQ(Utf8(rowRCPtr->GetToolTipText()), "A text far wider than the row");
}

// The row measured here is a bound one, so a label changed for the measuring and not put back
// would show up as something other than "Alpha".
TEST_F(ListBoxItemTest, MeasuresATemplateAndRestoresItsLabel)
{
    struct Case {
        double height;
        int32_t rowHeight;
        Result result;
    };
    // The height is rounded first and must then be at least 1. So 0.5 becomes 1 and passes, while
    // 0.4 becomes 0, which fails and yields the fallback height of 14.
    const Case cases[] = {
        {14.0, 14, QS_S_OK},
        {3.0, 3, QS_S_OK},
        {0.5, 1, QS_S_OK}, // rounded half away from zero
        {0.4, 14, QS_E_FAIL},
        {0.0, 14, QS_E_FAIL},
    };
    const RCPtr<LListBoxItem> rowRCPtr = Make(QSW("listBoxEditableRowPlain"));
    ASSERT_TRUE(rowRCPtr);
    rowRCPtr->SetItemEntry(Entry("Alpha", 0.0), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        SetHeight(rowRCPtr, c.height);
        // Starting both at -1 shows that the call writes them even when it fails: the margin is 40
        // in the failing cases too.
        int32_t margin = -1;
        int32_t height = -1;
        EXPECT_EQ(LListBoxItem::MeasureTemplate(rowRCPtr, margin, height), c.result);
        EXPECT_EQ(margin, 40);
        EXPECT_EQ(height, c.rowHeight);
        EXPECT_EQ(Utf8(rowRCPtr->GetLabelText()), "Alpha");
    }
}

// The mark has a tab stop of its own in the skin and the plain row none, so a skin
// applied again would make both focusable if the row did not keep its rule.
TEST_F(ListBoxItemTest, BindsItsEditorAndKeepsItsOtherChildrenOutOfTheFocus)
{
    const RCPtr<LListBoxItem> rowRCPtr = Make(QSW("listBoxEditableRow"));
    const RCPtr<LListBoxItem> plainRCPtr = Make(QSW("listBoxEditableRowPlain"));
    ASSERT_TRUE(rowRCPtr && plainRCPtr);
    // The first pass checks the rows as created, the second after their descriptors have been
    // applied again.
    for (const bool reapplied : {false, true}) {
        SCOPED_TRACE(reapplied ? "after the skin again" : "as made");
        if (reapplied) {
            ASSERT_EQ(rowRCPtr->ApplyDescriptor(rowRCPtr->GetDescriptor()), QS_S_OK);
            ASSERT_EQ(plainRCPtr->ApplyDescriptor(plainRCPtr->GetDescriptor()), QS_S_OK);
        }
        // Looked up anew in each pass, so the checks hold for the children the row has after the
        // skin was applied again.
        const RCPtr<LControl> editorRCPtr = mScene.FindControl(rowRCPtr, "editable");
        const RCPtr<LControl> markRCPtr = mScene.FindControl(rowRCPtr, "mark");
        ASSERT_TRUE(editorRCPtr && markRCPtr);
        EXPECT_EQ(rowRCPtr->GetEditor(), editorRCPtr);
        // The editor stays hidden as long as the row is not being edited.
        EXPECT_FALSE(editorRCPtr->IsVisible(false));
        EXPECT_FALSE(markRCPtr->IsFocusable());
        // The row with an editor can take the focus, the plain one below cannot: having an editor
        // is what makes the difference.
        EXPECT_TRUE(rowRCPtr->IsFocusable());
        EXPECT_FALSE(rowRCPtr->HasComboBoxEditor());
        // Asks for the focus outright, since not being focusable must also hold against a direct
        // call. Where the focus ends up instead is left open.
        markRCPtr->SetFocus(true);
        EXPECT_NE(mScene.Window().rootRCPtr->GetFocusControl(), markRCPtr);

        EXPECT_FALSE(plainRCPtr->GetEditor());
        EXPECT_FALSE(plainRCPtr->IsFocusable());
    }
}

// The parameters belong to the host, the row's parent, while the values are read from the editor
// inside the row, so they must have passed through the row to get there.
TEST_F(ListBoxItemTest, ANumericEditorTakesTheParentsListItemParameters)
{
    const RCPtr<LControl> hostRCPtr = mScene.Create(QSW("listBoxEditableNumeric"));
    ASSERT_TRUE(hostRCPtr);
    const RCPtr<LListBoxItem> rowRCPtr = mScene.Find<LListBoxItem>(hostRCPtr, "row");
    const RCPtr<LNumericUpDown> editorRCPtr = mScene.Find<LNumericUpDown>(hostRCPtr, "row/editable");
    ASSERT_TRUE(rowRCPtr && editorRCPtr);
    // The prefix is matched with its case: the miscased ids give nothing.
    EXPECT_EQ(editorRCPtr->GetDecimalPlaces(), 2);
    EXPECT_DOUBLE_EQ(editorRCPtr->GetIncrement(), 0.25);
    EXPECT_DOUBLE_EQ(editorRCPtr->GetMinValue(), -10.0);
    EXPECT_DOUBLE_EQ(editorRCPtr->GetMaxValue(), 10.0);
    // A range type of 2 is no taper.
    EXPECT_EQ(editorRCPtr->GetTaper(), 0);
}

TEST_F(ListBoxItemTest, WritesANumericEditorQuietlyAndReportsItsCommits)
{
    const RCPtr<LControl> hostRCPtr = mScene.Create(QSW("listBoxEditableNumeric"));
    ASSERT_TRUE(hostRCPtr);
    const RCPtr<LListBoxItem> rowRCPtr = mScene.Find<LListBoxItem>(hostRCPtr, "row");
    const RCPtr<LNumericUpDown> editorRCPtr = mScene.Find<LNumericUpDown>(hostRCPtr, "row/editable");
    ASSERT_TRUE(rowRCPtr && editorRCPtr);
    const auto recorderRCPtr = NotificationRecorder::Create();
    // Listens before the first write, so that an edit wrongly reported by any of the quiet writes
    // below would be recorded.
    ASSERT_TRUE(recorderRCPtr->Listen(rowRCPtr, {QSW("NID_ITEM_EDITED")}));

    EXPECT_EQ(rowRCPtr->SetEditorText(WString(QSW("7.5"))), QS_S_OK);
    // The editor's value is normalized, so it is turned back into the editor's own range before it
    // is compared.
    EXPECT_DOUBLE_EQ(editorRCPtr->NormalizedToValue(editorRCPtr->GetValue()), 7.5);
    // An empty text is accepted but writes nothing: the editor keeps 7.5.
    EXPECT_EQ(rowRCPtr->SetEditorText(WString()), QS_S_OK);
    EXPECT_DOUBLE_EQ(editorRCPtr->NormalizedToValue(editorRCPtr->GetValue()), 7.5);
    // Binding an entry writes the editor the same way.
    rowRCPtr->SetItemEntry(Entry("-4", 0.0), true);
    EXPECT_DOUBLE_EQ(editorRCPtr->NormalizedToValue(editorRCPtr->GetValue()), -4.0);
    EXPECT_TRUE(recorderRCPtr->Entries().empty());

    // A change made on the editor itself is a commit, unlike the row's writes above. It is
    // reported once, as the text with the editor's two decimal places, hence "3.00".
    editorRCPtr->SetValueInRange(3.0);
    EXPECT_EQ(recorderRCPtr->Entries(),
              (std::vector<NotificationRecorder::Entry>{{"NID_ITEM_EDITED", rowRCPtr.Get(), "3.00"}}));
}

// The list sees presses in its own coordinates: the row adds its position to the point, rounds the
// sum and passes it to its parent.
TEST_F(ListBoxItemTest, ADropDownRowHandsItsPressToTheList)
{
    RCPtr<PressTaker> listRCPtr(new PressTaker(QSW("list")));
    listRCPtr->SetParent(mScene.Root());
    listRCPtr->SetTestRect({0.0, 0.0, 200.0, 100.0});
    const RCPtr<LListBoxItem> rowRCPtr = Make(QSW("listBoxEditableRowPlain"), listRCPtr);
    ASSERT_TRUE(rowRCPtr);
    // Set directly: a layout places on whole pixels.
    const DoubleRect& rect = rowRCPtr->GetRect();
    // Fractions in the position make the rounding visible; the width and height stay as they were.
    rowRCPtr->SetRect({10.5, 20.25, rect.width, rect.height});
    ASSERT_DOUBLE_EQ(rowRCPtr->GetRect().x, 10.5);
    ASSERT_DOUBLE_EQ(rowRCPtr->GetRect().y, 20.25);

    rowRCPtr->SetDropDownMode(true);
    // 3 + 10.5 = 13.5 gives 14, and 4 + 20.25 = 24.25 gives 24.
    EXPECT_EQ(rowRCPtr->BeginMouseDrag(1, 3, 4), 7);
    // -20 + 10.5 = -9.5 gives -10 and -41 + 20.25 = -20.75 gives -21, so halves move away from
    // zero on the negative side too.
    EXPECT_EQ(rowRCPtr->BeginMouseDrag(1, -20, -41), 7);
    // The sum lies beyond the 32-bit range and must be held at its upper end instead of wrapping.
    EXPECT_EQ(rowRCPtr->BeginMouseDrag(1, INT32_MAX, 4), 7);
    const std::vector<PressTaker::Press> expected = {
        {1, 14, 24},            // 13.5 rounds away from zero
        {1, -10, -21},          // -9.5 and -20.75
        {1, INT32_MAX, 24},     // saturated
    };
    EXPECT_EQ(listRCPtr->presses, expected);

    // Out of drop-down mode the row keeps the press to itself, so the list's count stays at three.
    rowRCPtr->SetDropDownMode(false);
    rowRCPtr->BeginMouseDrag(1, 3, 4);
    EXPECT_EQ(listRCPtr->presses.size(), 3u);
    // The test made this list itself, so it also ends it, while the scene it hangs in still
    // exists.
    listRCPtr->Destroy();
}

} // namespace ListBoxItemTests
} // namespace QS
