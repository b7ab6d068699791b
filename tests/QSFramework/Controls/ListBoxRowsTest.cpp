// The list box's rows on the standard-control test skin: "listBox" is 160 x 142 with a
// one-pixel frame (so its client area is 140 high and shows ten rows of 14) and a
// 16-wide bar; "listBoxAdopted" has three rows of its own; "listBoxExpand" widens to
// its items. The kit's renderer measures a 9-point text at 6 pixels a character.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <set>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/Scrollbar.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "tests/Support/StandardControlSkin.h"

namespace ListBoxRowsTests {

using namespace QS;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

constexpr int32_t kRowHeight = 14;
constexpr uint32_t kRowsInView = 10;

// A list whose row table and layout flags a test can reach.
class RowsProbe : public LListBox {
public:
    RowsProbe(const RCPtr<LControl>& parentRCPtr, const WString& name) : LListBox(parentRCPtr, name) {}

    std::vector<uint32_t> Table() const
    {
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < mItemControlIndices.GetCount(); ++k)
            out.push_back(mItemControlIndices[k]);
        return out;
    }
    void SuspendLayout(bool suspended) { mLayoutSuspended = suspended; }
    Result AddItemControl() override
    {
        ++rowAttempts;
        return LListBox::AddItemControl();
    }
    uint32_t rowAttempts = 0;
    int32_t TextMargin() const { return mItemTextMargin; }
    using LListBox::CreateOrApplyChild;
};

RCPtr<RowsProbe> MakeList(StandardControlScene& scene, const WChar* descriptorName)
{
    RCPtr<LControl> controlRCPtr;
    LControl::Create<RowsProbe>(controlRCPtr, scene.Root(),
                                scene.Factory()->FindControlDescriptor(WString(descriptorName), nullptr), nullptr);
    scene.Settle();
    return RCPtr<RowsProbe>::Downcast(controlRCPtr);
}

void FillTexts(LListBox& list, uint32_t count, const char* prefix = "i")
{
    StringArrayT<WChar, char> texts;
    for (uint32_t i = 0; i < count; ++i)
        texts.Add(WString((prefix + std::to_string(i)).c_str()));
    list.SetItemTexts(texts);
}

// The text the row in a slot shows ("" for an empty row).
std::string RowText(LListBox& list, uint32_t slot)
{
    RCPtr<LListBoxItem> rowRCPtr = list.GetItemControl(slot);
    if (!rowRCPtr)
        return "<none>";
    return GetObjectText(rowRCPtr->GetItemEntry().object).ToUtf8().GetString();
}

std::string ItemText(LListBox& list, uint32_t index)
{
    return GetObjectText(list.GetItemObjectAt(index)).ToUtf8().GetString();
}

// Each slot names a distinct row of the list.
void ExpectTableConsistent(RowsProbe& list)
{
    std::set<const LControl*> seen;
    for (uint32_t slot = 0; slot < list.GetItemControlCount(); ++slot) {
        RCPtr<LListBoxItem> rowRCPtr = list.GetItemControl(slot);
        ASSERT_TRUE(rowRCPtr) << "slot " << slot;
        EXPECT_EQ(rowRCPtr->GetParent().Get(), static_cast<LControl*>(&list)) << "slot " << slot;
        EXPECT_TRUE(seen.insert(rowRCPtr.Get()).second) << "slot " << slot << " repeats a row";
    }
}

class ListBoxRowsTest : public ::testing::Test {
protected:
    StandardControlScene scene;
};

TEST_F(ListBoxRowsTest, EmptyListShowsBlankDisabledRowsFillingTheView)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
    ASSERT_TRUE(listRCPtr);
    EXPECT_EQ(listRCPtr->GetItemHeight(), kRowHeight);
    ASSERT_EQ(listRCPtr->GetItemControlCount(), kRowsInView);
    ExpectTableConsistent(*listRCPtr);
    for (uint32_t slot = 0; slot < kRowsInView; ++slot) {
        RCPtr<LListBoxItem> rowRCPtr = listRCPtr->GetItemControl(slot);
        EXPECT_FALSE(rowRCPtr->GetItemEntry().object) << slot;
        EXPECT_FALSE(rowRCPtr->IsEnabled(false)) << slot;
        // Stacked from the client area's top (in client coordinates, inside the frame),
        // as wide as the client area (the bar hidden while nothing needs it).
        const DoubleRect& rect = rowRCPtr->GetRect();
        EXPECT_EQ(rect.y, static_cast<double>(kRowHeight * slot)) << slot;
        EXPECT_EQ(rect.height, kRowHeight) << slot;
        EXPECT_EQ(rect.width, 158.0) << slot;
    }
    EXPECT_EQ(listRCPtr->GetFullyVisibleRowCount(), kRowsInView);
    // No template: nothing past the view is ever made.
    EXPECT_FALSE(listRCPtr->GetChild(QSW("templateItem")));
    EXPECT_EQ(listRCPtr->GetItemControl(kRowsInView).Get(), nullptr);
}

TEST_F(ListBoxRowsTest, HundredThousandItemsKeepTheRowsOfTheViewWhileScrolling)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
    ASSERT_TRUE(listRCPtr);
    FillTexts(*listRCPtr, 100000);
    scene.Settle();
    const uint32_t children = listRCPtr->GetChildCount();
    ASSERT_EQ(listRCPtr->GetItemControlCount(), kRowsInView);
    EXPECT_EQ(RowText(*listRCPtr, 0), "i0");
    EXPECT_EQ(RowText(*listRCPtr, 9), "i9");

    auto expectTop = [&](int32_t top, const char* step) {
        EXPECT_EQ(listRCPtr->GetFirstShownItem(), top) << step;
        EXPECT_EQ(listRCPtr->GetItemControlCount(), kRowsInView) << step;
        EXPECT_EQ(listRCPtr->GetChildCount(), children) << step;
        EXPECT_EQ(RowText(*listRCPtr, 0), "i" + std::to_string(top)) << step;
        EXPECT_EQ(RowText(*listRCPtr, 9), "i" + std::to_string(top + 9)) << step;
        EXPECT_EQ(listRCPtr->GetScrollOffset().y, static_cast<double>(top) * kRowHeight) << step;
    };

    // The wheel moves one row a notch.
    scene.Play({Input::Move(60, 60), Input::Wheel(0, 60, 60), Input::Wheel(0, 60, 60), Input::Wheel(0, 60, 60)});
    expectTop(3, "wheel down");
    scene.Play({Input::Wheel(1, 60, 60)});
    expectTop(2, "wheel up");

    // The bar to its end: the last item in the last row.
    RCPtr<LScrollbar> barRCPtr = listRCPtr->GetVerticalBar();
    ASSERT_TRUE(barRCPtr);
    barRCPtr->SetValue(1.0);
    expectTop(99990, "bar at the end");

    EXPECT_EQ(listRCPtr->EnsureItemVisible(50000), QS_S_OK);
    expectTop(50000, "ensure an item above the view: it becomes the top row");
    EXPECT_EQ(listRCPtr->EnsureItemVisible(50020), QS_S_OK);
    expectTop(50011, "ensure an item below the view: it becomes the bottom row");
    EXPECT_EQ(listRCPtr->EnsureItemVisible(50015), QS_S_OK);
    expectTop(50011, "an item in view stays where it is");
    EXPECT_EQ(listRCPtr->EnsureItemVisible(99999), QS_S_OK);
    expectTop(99990, "the last item");
    EXPECT_EQ(listRCPtr->EnsureItemVisible(0), QS_S_OK);
    expectTop(0, "the first item");
    EXPECT_EQ(listRCPtr->EnsureItemVisible(100000), QS_E_INVALIDARG);
}

TEST_F(ListBoxRowsTest, HiddenItemsHaveNoRow)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
    ASSERT_TRUE(listRCPtr);
    FillTexts(*listRCPtr, 30);
    listRCPtr->SetItemHidden(2, true);
    listRCPtr->SetItemHidden(3, true);
    listRCPtr->RefreshItemControlsFrom(0);
    scene.Settle();

    // At the top, the third row shows item 4, and every mapping agrees.
    EXPECT_EQ(RowText(*listRCPtr, 1), "i1");
    EXPECT_EQ(RowText(*listRCPtr, 2), "i4");
    EXPECT_EQ(listRCPtr->GetItemControlSlot(4), 2);
    EXPECT_EQ(listRCPtr->GetItemControlSlot(2), -1);
    EXPECT_EQ(listRCPtr->GetIndexOfItemControl(RCPtr<LControl>(listRCPtr->GetItemControl(2))), 4);
    EXPECT_EQ(listRCPtr->FindItemIndexOfItemControl(listRCPtr->GetItemControl(2)), 4);
    EXPECT_EQ(listRCPtr->GetRowOfItem(4), 2);
    EXPECT_EQ(listRCPtr->GetItemIndexAtPoint({50.0, 1.0 + 2 * kRowHeight + 5}), 4);
    EXPECT_EQ(listRCPtr->GetItemRect(4).y, 2.0 * kRowHeight);
    EXPECT_EQ(listRCPtr->GetItemRect(2).height, 0.0);
    int32_t slot = 99;
    EXPECT_EQ(listRCPtr->UpdateItemControl(3, slot), QS_S_FALSE);
    EXPECT_EQ(slot, -1);

    // Row 2 is item 4: scrolled there, it shows in the first row.
    listRCPtr->SetScrollOffset({0.0, 2.0 * kRowHeight});
    EXPECT_EQ(listRCPtr->GetFirstShownItem(), 4);
    EXPECT_EQ(RowText(*listRCPtr, 0), "i4");
    EXPECT_EQ(RowText(*listRCPtr, 1), "i5");
    EXPECT_EQ(listRCPtr->GetItemIndexAtPoint({50.0, 1.0 + 2 * kRowHeight + 5}), 6);

    // Item 15 lies below the view (4..13): it becomes the bottom row, so the top is the
    // item nine shown items above it, item 6 -- whose row (4) equals the old top's item
    // number, which must not pass for "already there".
    EXPECT_EQ(listRCPtr->EnsureItemVisible(15), QS_S_OK);
    EXPECT_EQ(listRCPtr->GetFirstShownItem(), 6);
    EXPECT_EQ(RowText(*listRCPtr, 9), "i15");
    EXPECT_EQ(listRCPtr->GetScrollOffset().y, 4.0 * kRowHeight);

    // A hidden item stands for the nearest shown one before it.
    listRCPtr->SetScrollOffset({0.0, 0.0});
    EXPECT_EQ(listRCPtr->EnsureItemVisible(3), QS_S_OK);
    EXPECT_EQ(listRCPtr->GetFirstShownItem(), 0);
}

TEST_F(ListBoxRowsTest, AllItemsHiddenKeepTheFirstAsTop)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
    ASSERT_TRUE(listRCPtr);
    FillTexts(*listRCPtr, 5);
    for (uint32_t i = 0; i < 5; ++i)
        listRCPtr->SetItemHidden(i, true);
    listRCPtr->SetScrollOffset({0.0, 2.0 * kRowHeight});
    EXPECT_EQ(listRCPtr->GetFirstShownItem(), 0);
    EXPECT_EQ(listRCPtr->EnsureItemVisible(3), QS_S_FALSE);
    EXPECT_EQ(listRCPtr->GetItemIndexAtPoint({50.0, 8.0}), -1);
    EXPECT_EQ(listRCPtr->GetContentHeight(), 0);
}

// Hiding the top item moves the top off it and binds the rows again, also when the
// view stays where it was (the new top lies on the old top's row) and when no item is
// left to show: no row goes on showing the hidden item.
TEST_F(ListBoxRowsTest, HidingTheTopLeavesNoRowOnIt)
{
    struct Case {
        const char* name;
        uint32_t items;
        int32_t scrolledRows;
        std::vector<uint32_t> hideInOrder;
        int32_t top;
        std::vector<std::string> firstRows;
    };
    const Case kCases[] = {
        {"the only item", 1, 0, {0}, 0, {"", ""}},
        {"the first of three, the view unmoved", 3, 0, {0}, 1, {"i1", "i2", ""}},
        {"every item, the top last", 3, 0, {2, 1, 0}, 0, {"", "", ""}},
        {"the top of a scrolled list, the view moving up a row", 30, 5, {5}, 4, {"i4", "i6", "i7"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
        ASSERT_TRUE(listRCPtr);
        FillTexts(*listRCPtr, c.items);
        listRCPtr->SetScrollOffset({0.0, static_cast<double>(c.scrolledRows * kRowHeight)});
        scene.Settle();
        ASSERT_EQ(listRCPtr->GetFirstShownItem(), c.scrolledRows);
        for (uint32_t index : c.hideInOrder)
            ASSERT_EQ(listRCPtr->SetItemHidden(index, true), QS_S_OK);
        scene.Settle();

        EXPECT_EQ(listRCPtr->GetFirstShownItem(), c.top);
        for (uint32_t slot = 0; slot < c.firstRows.size(); ++slot)
            EXPECT_EQ(RowText(*listRCPtr, slot), c.firstRows[slot]) << "slot " << slot;
        // Every row shows the item its slot maps to, never a hidden one, or nothing past
        // the end.
        const int32_t count = static_cast<int32_t>(listRCPtr->GetItemCount());
        for (uint32_t slot = 0; slot < listRCPtr->GetItemControlCount(); ++slot) {
            const RCPtr<LListBoxItem> rowRCPtr = listRCPtr->GetItemControl(slot);
            const int32_t index = listRCPtr->GetIndexOfItemControl(RCPtr<LControl>(rowRCPtr));
            if (index >= 0 && index < count) {
                EXPECT_FALSE(listRCPtr->GetItemEntry(static_cast<uint32_t>(index)).hidden) << "slot " << slot;
                EXPECT_EQ(rowRCPtr->GetItemEntry().object.Get(),
                          listRCPtr->GetItemObjectAt(static_cast<uint32_t>(index)).Get())
                    << "slot " << slot;
            } else {
                EXPECT_FALSE(rowRCPtr->GetItemEntry().object) << "slot " << slot;
                EXPECT_FALSE(rowRCPtr->IsEnabled(false)) << "slot " << slot;
            }
        }
        listRCPtr->Destroy();
    }
}

// The top is an index: removing items under an offset that stays leaves it on what the
// offset shows, also when a hidden item lay before it.
TEST_F(ListBoxRowsTest, RemovingItemsUnderAHiddenFirstItemKeepsTheTopOnAnItem)
{
    struct Case {
        const char* name;
        bool removeAll;
        int32_t top;
        std::vector<std::string> firstRows;
    };
    const Case kCases[] = {
        {"every item removed", true, 0, {"", ""}},
        {"the hidden first item removed", false, 0, {"i1", "i2", ""}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
        ASSERT_TRUE(listRCPtr);
        FillTexts(*listRCPtr, 3);
        ASSERT_EQ(listRCPtr->SetItemHidden(0, true), QS_S_OK);
        ASSERT_EQ(listRCPtr->GetFirstShownItem(), 1);
        if (c.removeAll)
            EXPECT_EQ(listRCPtr->RemoveAllItems(), QS_S_OK);
        else
            EXPECT_EQ(listRCPtr->RemoveItem(0), 2);
        scene.Settle();
        EXPECT_EQ(listRCPtr->GetFirstShownItem(), c.top);
        for (uint32_t slot = 0; slot < c.firstRows.size(); ++slot)
            EXPECT_EQ(RowText(*listRCPtr, slot), c.firstRows[slot]) << "slot " << slot;
        listRCPtr->Destroy();
    }
}

// A range removed at once leaves the list as removing its items one by one from the
// last does: items, hidden flags, selection, caret and anchor, the top and every row.
// Every third item is hidden, so rows map to items through the flags throughout.
TEST_F(ListBoxRowsTest, RemovingARangeWithHiddenItemsEndsAsRemovingItsItemsOneByOne)
{
    struct Case {
        const char* name;
        int32_t scrolledRows;
        std::vector<uint32_t> selected; // the first and last selected, the caret last
        uint32_t start;
        uint32_t count;
    };
    const Case kCases[] = {
        {"a range below the view", 0, {}, 20, 15},
        {"a range above the view", 20, {}, 2, 12},
        {"the range under the top", 12, {}, 15, 10},
        {"to the end, scrolled to the bottom", 25, {}, 30, 30},
        {"every item", 25, {}, 0, 60},
        {"around the caret and the anchor", 0, {36, 41}, 30, 4},
        {"past the caret and the anchor", 0, {36, 41}, 40, 6},
        {"holding selected items", 5, {10, 14}, 8, 10},
    };
    const auto make = [&](const Case& c) {
        RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
        FillTexts(*listRCPtr, 60);
        for (uint32_t i = 0; i < 60; i += 3)
            listRCPtr->SetItemHidden(i, true);
        if (!c.selected.empty())
            listRCPtr->SetSelection(static_cast<int32_t>(c.selected[0]), static_cast<int32_t>(c.selected[1]), true);
        listRCPtr->SetScrollOffset({0.0, static_cast<double>(c.scrolledRows * kRowHeight)});
        scene.Settle();
        return listRCPtr;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<RowsProbe> rangeRCPtr = make(c);
        RCPtr<RowsProbe> oneByOneRCPtr = make(c);
        ASSERT_TRUE(rangeRCPtr && oneByOneRCPtr);
        EXPECT_EQ(rangeRCPtr->RemoveItems(c.start, c.count), QS_S_OK);
        for (uint32_t i = c.start + c.count; i-- > c.start;)
            oneByOneRCPtr->RemoveItem(i);
        scene.Settle();

        LListBox& range = *rangeRCPtr;
        LListBox& oneByOne = *oneByOneRCPtr;
        ASSERT_EQ(range.GetItemCount(), 60u - c.count);
        ASSERT_EQ(range.GetItemCount(), oneByOne.GetItemCount());
        for (uint32_t i = 0; i < range.GetItemCount(); ++i) {
            EXPECT_EQ(ItemText(range, i), ItemText(oneByOne, i)) << "item " << i;
            EXPECT_EQ(range.GetItemEntry(i).hidden, oneByOne.GetItemEntry(i).hidden) << "item " << i;
            EXPECT_EQ(range.IsItemSelected(i), oneByOne.IsItemSelected(i)) << "item " << i;
        }
        EXPECT_EQ(range.GetSelectedCount(), oneByOne.GetSelectedCount());
        EXPECT_EQ(range.GetCaret(), oneByOne.GetCaret());
        EXPECT_EQ(range.GetAnchor(), oneByOne.GetAnchor());
        EXPECT_EQ(range.GetContentHeight(), oneByOne.GetContentHeight()) << "the hidden items counted";
        EXPECT_EQ(range.GetFirstShownItem(), oneByOne.GetFirstShownItem());
        EXPECT_EQ(range.GetScrollOffset().y, oneByOne.GetScrollOffset().y);
        ASSERT_EQ(range.GetItemControlCount(), oneByOne.GetItemControlCount());
        for (uint32_t slot = 0; slot < range.GetItemControlCount(); ++slot)
            EXPECT_EQ(RowText(range, slot), RowText(oneByOne, slot)) << "slot " << slot;
        rangeRCPtr->Destroy();
        oneByOneRCPtr->Destroy();
    }
}

TEST_F(ListBoxRowsTest, ScrollingPastTheLastShownItemStopsThere)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
    ASSERT_TRUE(listRCPtr);
    FillTexts(*listRCPtr, 5);
    listRCPtr->SetItemHidden(4, true);
    // Row 7 does not exist: the top is the last shown item.
    listRCPtr->SetScrollOffset({0.0, 7.0 * kRowHeight});
    EXPECT_EQ(listRCPtr->GetFirstShownItem(), 3);
    EXPECT_EQ(RowText(*listRCPtr, 0), "i3");
    EXPECT_EQ(RowText(*listRCPtr, 1), "");
    EXPECT_FALSE(listRCPtr->GetItemControl(1)->IsEnabled(false));
}

TEST_F(ListBoxRowsTest, AdoptedRowsStayThreeAtAnyHeight)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBoxAdopted"));
    ASSERT_TRUE(listRCPtr);
    ASSERT_EQ(listRCPtr->GetItemCount(), 3u);
    ASSERT_EQ(listRCPtr->GetItemControlCount(), 3u);
    ExpectTableConsistent(*listRCPtr);
    const char* const names[] = {"item1", "item2", "item3"};
    const char* const texts[] = {"One", "Two", "Three"};
    for (uint32_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(listRCPtr->GetItemControl(slot)->GetName().ToUtf8().GetString(), std::string(names[slot]));
        EXPECT_EQ(RowText(*listRCPtr, slot), texts[slot]);
        EXPECT_TRUE(listRCPtr->GetItemControl(slot)->IsEnabled(false));
    }
    EXPECT_EQ(listRCPtr->FillWithItemControls(), QS_S_FALSE);

    for (double height : {400.0, 30.0, 142.0}) {
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        ASSERT_EQ(listRCPtr->GetPlacement(1, position, size), QS_S_OK);
        size.absOffset = height;
        listRCPtr->SetPlacement(1, position, size);
        scene.Settle();
        EXPECT_EQ(listRCPtr->GetItemControlCount(), 3u) << height;
        EXPECT_EQ(listRCPtr->GetChildCount(), 4u) << height;
        // No row size: the adopted rows scroll as plain children, the top stays.
        listRCPtr->SetScrollOffset({0.0, 14.0});
        EXPECT_EQ(listRCPtr->GetFirstShownItem(), 0) << height;
        listRCPtr->SetScrollOffset({0.0, 0.0});
    }
}

TEST_F(ListBoxRowsTest, AnItemChildTakesTheSlotOfItsNumber)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBoxAdopted"));
    ASSERT_TRUE(listRCPtr);
    const std::vector<uint32_t> before = listRCPtr->Table();
    ASSERT_EQ(before.size(), 3u);
    const RCPtr<LControlDescriptor> descriptorRCPtr = listRCPtr->GetItemControl(0)->GetDescriptor();

    struct Case {
        const WChar* name;
        int32_t slot; // -1: no slot
    };
    // A number past the three rows names no slot, up to one that saturates the parse.
    const Case cases[] = {{QSW("item0"), -1},          {QSW("item-2"), -1},     {QSW("itemX"), -1},
                          {QSW("item 2"), 1},          {QSW("item4"), -1},      {QSW("item65536"), -1},
                          {QSW("item2147483647"), -1}, {QSW("item99999999999"), -1}};
    for (const Case& c : cases) {
        RCPtr<LControlDescriptor> cloneRCPtr;
        scene.Factory()->CloneControlDescriptor(cloneRCPtr, descriptorRCPtr, descriptorRCPtr->GetLayout(), WString(c.name));
        RCPtr<LControl> childRCPtr;
        scene.Factory()->CreateChildControl(childRCPtr, cloneRCPtr, RCPtr<LControl>(listRCPtr));
        ASSERT_TRUE(childRCPtr);
        std::vector<uint32_t> expected = listRCPtr->Table();
        EXPECT_GE(listRCPtr->CreateOrApplyChild(childRCPtr, cloneRCPtr), 0);
        const int32_t index = listRCPtr->GetChildIndex(childRCPtr, LControl::kInsertionOrder);
        ASSERT_GE(index, 0);
        if (c.slot >= 0)
            expected[static_cast<size_t>(c.slot)] = static_cast<uint32_t>(index);
        EXPECT_EQ(listRCPtr->Table(), expected) << WString(c.name).ToUtf8().GetString();
    }
    // Without a descriptor nothing is done.
    EXPECT_EQ(listRCPtr->CreateOrApplyChild(RCPtr<LControl>(listRCPtr->GetItemControl(0)), nullptr), QS_S_OK);
    // No child but the template is ever made from a descriptor.
    EXPECT_EQ(listRCPtr->CreateOrApplyChild(nullptr, descriptorRCPtr), QS_E_FAIL);
}

TEST_F(ListBoxRowsTest, RemovedRowsLeaveTheTableRight)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
    ASSERT_TRUE(listRCPtr);
    FillTexts(*listRCPtr, 20);
    ASSERT_EQ(listRCPtr->GetItemControlCount(), kRowsInView);
    RCPtr<LListBoxItem> fifthRCPtr = listRCPtr->GetItemControl(4);
    RCPtr<LListBoxItem> sixthRCPtr = listRCPtr->GetItemControl(5);
    fifthRCPtr->Destroy();
    EXPECT_EQ(listRCPtr->GetItemControlCount(), kRowsInView - 1);
    ExpectTableConsistent(*listRCPtr);
    EXPECT_EQ(listRCPtr->GetItemControl(4).Get(), sixthRCPtr.Get());

    // A child that is no row moves the rows' indices but keeps every slot.
    RCPtr<LListBoxItem> firstRCPtr = listRCPtr->GetItemControl(0);
    listRCPtr->GetVerticalBar()->Destroy();
    EXPECT_EQ(listRCPtr->GetItemControlCount(), kRowsInView - 1);
    ExpectTableConsistent(*listRCPtr);
    EXPECT_EQ(listRCPtr->GetItemControl(0).Get(), firstRCPtr.Get());
}

// Removing an item that is not the widest still takes its row out of the extent, so the
// bar's range and a table built on the list follow.
TEST_F(ListBoxRowsTest, TheExtentLosesARemovedItemsRow)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
    ASSERT_TRUE(listRCPtr);
    FillTexts(*listRCPtr, 12);
    ASSERT_EQ(listRCPtr->GetClientExtent().y, 12.0 * kRowHeight);
    for (const uint32_t index : {0u, 5u, 9u}) {
        SCOPED_TRACE(index);
        const uint32_t before = listRCPtr->GetItemCount();
        ASSERT_EQ(listRCPtr->RemoveItem(index), static_cast<int32_t>(before - 1));
        EXPECT_EQ(listRCPtr->GetClientExtent().y, (before - 1) * static_cast<double>(kRowHeight));
    }
}

// A reordering moves every object to its new item and binds the shown rows again; an
// order that misses, repeats or invents an item moves nothing.
TEST_F(ListBoxRowsTest, PermutingObjectsMovesEveryItemOrNone)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
    ASSERT_TRUE(listRCPtr);
    FillTexts(*listRCPtr, 4);
    const std::vector<uint32_t> refused[] = {{0, 1, 2}, {0, 1, 2, 2}, {0, 1, 2, 4}, {0, 1, 2, 3, 0}};
    for (const std::vector<uint32_t>& order : refused) {
        EXPECT_EQ(listRCPtr->PermuteItemObjects(order), QS_E_INVALIDARG);
        EXPECT_EQ(RowText(*listRCPtr, 0), "i0");
        EXPECT_EQ(RowText(*listRCPtr, 3), "i3");
    }
    const int32_t width = listRCPtr->GetContentWidth();
    ASSERT_EQ(listRCPtr->PermuteItemObjects(std::vector<uint32_t>{2, 0, 3, 1}), QS_S_OK);
    const char* const expected[] = {"i2", "i0", "i3", "i1"};
    for (uint32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(RowText(*listRCPtr, slot), expected[slot]) << slot;
    EXPECT_EQ(listRCPtr->GetContentWidth(), width);
}

TEST_F(ListBoxRowsTest, ASkinChangeRemakesTheRowsFromTheNewTemplate)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
    ASSERT_TRUE(listRCPtr);
    FillTexts(*listRCPtr, 30);
    listRCPtr->SetScrollOffset({0.0, 3.0 * kRowHeight});
    ASSERT_EQ(listRCPtr->GetFirstShownItem(), 3);

    const RCPtr<LControlDescriptor> otherRCPtr =
        scene.Factory()->FindControlDescriptor(WString(QSW("listBoxDropDown")), nullptr);
    ASSERT_TRUE(otherRCPtr);
    EXPECT_GE(listRCPtr->ApplyDescriptor(otherRCPtr), 0);
    scene.Settle();
    ASSERT_EQ(listRCPtr->GetItemControlCount(), kRowsInView);
    ExpectTableConsistent(*listRCPtr);
    EXPECT_FALSE(listRCPtr->GetChild(QSW("templateItem")));
    const uint32_t top = static_cast<uint32_t>(listRCPtr->GetFirstShownItem());
    for (uint32_t slot = 0; slot < kRowsInView; ++slot)
        EXPECT_EQ(RowText(*listRCPtr, slot), "i" + std::to_string(top + slot)) << slot;
}

// A skin whose template list also holds a row named by a number past its rows: given
// its descriptor again (a skin change), the list keeps the rows that fill its view and
// its items, whatever the number.
TEST_F(ListBoxRowsTest, ARowNamedPastTheRowsMakesNoRowsWhenTheSkinIsAppliedAgain)
{
    const RCPtr<LControlDescriptor> skinListRCPtr =
        scene.Factory()->FindControlDescriptor(WString(QSW("listBoxItems")), nullptr);
    ASSERT_TRUE(skinListRCPtr && skinListRCPtr->GetControlSkin());
    const int32_t templateAt = skinListRCPtr->GetControlSkin()->FindChild(WString(QSW("templateItem")));
    ASSERT_GE(templateAt, 0);
    const RCPtr<LControlDescriptor> templateRCPtr =
        skinListRCPtr->GetControlSkin()->GetChildren().GetAt(static_cast<uint32_t>(templateAt));

    for (const WChar* name : {QSW("item11"), QSW("item65536"), QSW("item99999999999")}) {
        SCOPED_TRACE(WString(name).ToUtf8().GetString());
        const RCPtr<LControlDescriptor> descriptorRCPtr = skinListRCPtr->Clone(WString());
        RCPtr<LControlDescriptor> rowRCPtr;
        scene.Factory()->CloneControlDescriptor(rowRCPtr, templateRCPtr, templateRCPtr->GetLayout(), WString(name));
        ASSERT_TRUE(rowRCPtr);
        descriptorRCPtr->InsertChild(rowRCPtr);

        RCPtr<LControl> controlRCPtr;
        LControl::Create<RowsProbe>(controlRCPtr, scene.Root(), descriptorRCPtr, nullptr);
        scene.Settle();
        RCPtr<RowsProbe> listRCPtr = RCPtr<RowsProbe>::Downcast(controlRCPtr);
        ASSERT_TRUE(listRCPtr);
        ASSERT_TRUE(listRCPtr->GetChild(name));
        ASSERT_EQ(listRCPtr->GetItemCount(), 5u);
        ASSERT_EQ(listRCPtr->GetItemControlCount(), kRowsInView);

        for (int again = 0; again < 2; ++again) {
            EXPECT_GE(listRCPtr->ApplyDescriptor(descriptorRCPtr), 0);
            scene.Settle();
            EXPECT_EQ(listRCPtr->GetItemCount(), 5u);
            EXPECT_EQ(listRCPtr->GetItemControlCount(), kRowsInView);
            ExpectTableConsistent(*listRCPtr);
        }
        listRCPtr->Destroy();
    }
}

// A template that makes no row (a slider in its place) leaves the list without rows; a
// bulk change of items, up to the loader's limit, tries to make a row once for the items
// and once more as the extent changes, not once per item.
TEST_F(ListBoxRowsTest, ATemplateThatMakesNoRowIsTriedOncePerBulkChange)
{
    const RCPtr<LControlDescriptor> sliderRCPtr =
        scene.Factory()->FindControlDescriptor(WString(QSW("slider")), nullptr);
    const RCPtr<LControlDescriptor> descriptorRCPtr =
        scene.Factory()->FindControlDescriptor(WString(QSW("listBox")), nullptr)->Clone(WString());
    ASSERT_TRUE(sliderRCPtr && descriptorRCPtr->GetControlSkin());
    const int32_t templateAt = descriptorRCPtr->GetControlSkin()->FindChild(WString(QSW("templateItem")));
    ASSERT_GE(templateAt, 0);
    RCPtr<LControlDescriptor> removedRCPtr;
    descriptorRCPtr->RemoveChildAt(static_cast<uint32_t>(templateAt), removedRCPtr);
    RCPtr<LControlDescriptor> notARowRCPtr;
    scene.Factory()->CloneControlDescriptor(notARowRCPtr, sliderRCPtr, sliderRCPtr->GetLayout(),
                                            WString(QSW("templateItem")));
    ASSERT_TRUE(notARowRCPtr);
    descriptorRCPtr->InsertChild(notARowRCPtr);

    LStringTable::EntryMap entries;
    entries[WString(QSW("ITEM.65535"))].texts[LStringTable::kEnglishLocale] = WString(QSW("last"));
    const RCPtr<LStringTable> tableRCPtr = LStringTable::Create(entries);

    struct Case {
        const char* name;
        std::function<void(LListBox&)> change;
        uint32_t items;
    };
    const Case cases[] = {
        {"the count", [](LListBox& list) { list.SetItemCount(65536); }, 65536},
        {"texts", [](LListBox& list) { FillTexts(list, 300); }, 300},
        {"a string table at the loader's limit", [&](LListBox& list) { list.LoadItemsFromStringTable(tableRCPtr); },
         65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LControl> controlRCPtr;
        LControl::Create<RowsProbe>(controlRCPtr, scene.Root(), descriptorRCPtr, nullptr);
        scene.Settle();
        RCPtr<RowsProbe> listRCPtr = RCPtr<RowsProbe>::Downcast(controlRCPtr);
        ASSERT_TRUE(listRCPtr);
        ASSERT_EQ(listRCPtr->GetItemControlCount(), 0u);

        listRCPtr->rowAttempts = 0;
        c.change(*listRCPtr);
        EXPECT_EQ(listRCPtr->GetItemCount(), c.items);
        EXPECT_EQ(listRCPtr->GetItemControlCount(), 0u);
        EXPECT_LE(listRCPtr->rowAttempts, 2u);
        listRCPtr->Destroy();
    }
}

TEST_F(ListBoxRowsTest, DropDownHeightFollowsTheRowsUpToTheRootControl)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBoxDropDown"));
    ASSERT_TRUE(listRCPtr);
    listRCPtr->SetDropDownMode(true);
    for (uint32_t slot = 0; slot < listRCPtr->GetItemControlCount(); ++slot)
        EXPECT_TRUE(listRCPtr->GetItemControl(slot)->IsDropDownMode()) << slot;

    struct Case {
        uint32_t items;
        double height;
    };
    // Rows plus the frame's 2; never more rows than the root control (480) holds.
    const Case cases[] = {{3, 44.0}, {1, 16.0}, {200, 482.0}, {34, 478.0}};
    for (const Case& c : cases) {
        FillTexts(*listRCPtr, c.items);
        scene.Settle();
        EXPECT_EQ(listRCPtr->GetRect().height, c.height) << c.items;
    }

    // Directly, and not while the layout is suspended.
    EXPECT_EQ(listRCPtr->FitHeightToContent(28), QS_S_OK);
    scene.Settle();
    EXPECT_EQ(listRCPtr->GetRect().height, 30.0);
    listRCPtr->SuspendLayout(true);
    EXPECT_EQ(listRCPtr->FitHeightToContent(70), QS_S_FALSE);
    EXPECT_EQ(listRCPtr->UpdateClientExtent(), QS_S_FALSE);
    EXPECT_EQ(listRCPtr->RecomputeContentWidth(), QS_S_FALSE);
    EXPECT_EQ(listRCPtr->SetContentWidth(500), QS_S_FALSE);
    listRCPtr->SuspendLayout(false);
    scene.Settle();
    EXPECT_EQ(listRCPtr->GetRect().height, 30.0);
}

TEST_F(ListBoxRowsTest, SnapHeightToRowsKeepsWholeRows)
{
    struct Case {
        double height;
        double minimum;
        double maximum;
        double snappedHeight;
        double snappedMinimum;
        double snappedMaximum;
    };
    // nc 2, rows of 14: a size becomes 2 + 14 x trunc(size / 14), a limit above 2
    // 2 + 14 x trunc((limit - 2) / 14), each at least one row (16).
    const Case cases[] = {
        {142, 0, 0, 142, 0, 0},    {100, 31, 200, 100, 30, 198}, {50, 2, 0, 44, 2, 0},
        {5, 10, 0, 16, 16, 0},     {29, 0, 17, 30, 0, 16},
    };
    for (const Case& c : cases) {
        StandardControlScene local;
        RCPtr<RowsProbe> listRCPtr = MakeList(local, QSW("listBox"));
        ASSERT_TRUE(listRCPtr);
        LControl::SizeLimitRecord minimum;
        LControl::SizeLimitRecord maximum;
        listRCPtr->GetSizeLimits(1, minimum, maximum);
        minimum.absOffset = c.minimum;
        maximum.absOffset = c.maximum;
        listRCPtr->SetSizeLimits(1, minimum, maximum);
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        listRCPtr->GetPlacement(1, position, size);
        size.absOffset = c.height;
        listRCPtr->SetPlacement(1, position, size);
        local.Settle();

        listRCPtr->SnapHeightToRows();
        listRCPtr->GetSizeLimits(1, minimum, maximum);
        listRCPtr->GetPlacement(1, position, size);
        EXPECT_EQ(size.absOffset, c.snappedHeight) << c.height;
        EXPECT_EQ(minimum.absOffset, c.snappedMinimum) << c.height;
        EXPECT_EQ(maximum.absOffset, c.snappedMaximum) << c.height;
    }
}

TEST_F(ListBoxRowsTest, AnExpandingTemplateWidensToTheWidestItem)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBoxExpand"));
    ASSERT_TRUE(listRCPtr);
    ASSERT_EQ(listRCPtr->GetRect().width, 60.0);
    // The template is 4 wide with an empty label.
    EXPECT_EQ(listRCPtr->TextMargin(), 4);

    // Short items fit: the skin's width stays as the minimum.
    FillTexts(*listRCPtr, 3, "ab");
    scene.Settle();
    EXPECT_EQ(listRCPtr->GetItemWidth(0), 4 + 18);
    EXPECT_EQ(listRCPtr->GetContentWidth(), 22);
    EXPECT_EQ(listRCPtr->GetRect().width, 60.0);
    EXPECT_EQ(listRCPtr->GetItemControl(0)->GetRect().width, 22.0);

    // One of twenty characters: 4 + 120, plus the frame's 2; no bar while 3 rows fit.
    listRCPtr->SetItemObject(1, CreateStringTag(WString(QSW("WWWWWWWWWWWWWWWWWWWW"))));
    listRCPtr->RecomputeContentWidth();
    scene.Settle();
    EXPECT_EQ(listRCPtr->GetContentWidth(), 124);
    EXPECT_EQ(listRCPtr->GetRect().width, 126.0);
    for (uint32_t slot = 0; slot < listRCPtr->GetItemControlCount(); ++slot)
        EXPECT_EQ(listRCPtr->GetItemControl(slot)->GetRect().width, 124.0) << slot;

    // Twenty items need the bar: its 16 more.
    StringArrayT<WChar, char> texts;
    for (int i = 0; i < 20; ++i)
        texts.Add(WString(i == 7 ? QSW("WWWWWWWWWWWWWWWWWWWW") : QSW("ab")));
    listRCPtr->SetItemTexts(texts);
    scene.Settle();
    EXPECT_EQ(listRCPtr->GetContentWidth(), 124);
    EXPECT_EQ(listRCPtr->GetRect().width, 142.0);

    // Back to short items: never narrower than the skin made it.
    FillTexts(*listRCPtr, 2, "a");
    scene.Settle();
    EXPECT_EQ(listRCPtr->GetRect().width, 60.0);
}

// The content width is the widest item's after every change, however many items share
// that width: one of several widest items going leaves it, the last one shrinks it.
TEST_F(ListBoxRowsTest, ContentWidthFollowsTheWidestItemThroughRemovalsAndNewTexts)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBoxExpand"));
    ASSERT_TRUE(listRCPtr);
    StringArrayT<WChar, char> texts;
    for (const WChar* text : {QSW("abcd"), QSW("ab"), QSW("abcd"), QSW("abcdef"), QSW("abcdef")})
        texts.Add(WString(text));
    listRCPtr->SetItemTexts(texts);
    const auto widest = [](LListBox& list) {
        int32_t width = 0;
        for (uint32_t i = 0; i < list.GetItemCount(); ++i)
            width = std::max(width, list.GetItemWidth(i));
        return width;
    };
    const auto text = [](const WChar* t) { return CreateStringTag(WString(t)); };
    const int32_t six = widest(*listRCPtr);

    struct Step {
        const char* name;
        std::function<void(LListBox&)> change;
        bool shrinks;
    };
    const Step steps[] = {
        {"one of two widest goes", [](LListBox& list) { list.RemoveItem(4); }, false},
        {"the last widest goes", [](LListBox& list) { list.RemoveItem(3); }, true},
        {"a widest item's text shrinks while another keeps the width",
         [&](LListBox& list) { list.SetItemObject(0, text(QSW("a"))); }, false},
        {"a new text as wide as the widest", [&](LListBox& list) { list.SetItemObject(1, text(QSW("abdc"))); }, false},
        {"one of the two widest shrinks", [&](LListBox& list) { list.SetItemObject(2, text(QSW("a"))); }, false},
        {"the last widest goes again", [](LListBox& list) { list.RemoveItem(1); }, true},
        {"an insertion wider than all", [&](LListBox& list) { list.InsertItem(0, text(QSW("abcdefgh"))); }, false},
    };
    int32_t before = six;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(*listRCPtr);
        EXPECT_EQ(listRCPtr->GetContentWidth(), widest(*listRCPtr));
        EXPECT_EQ(listRCPtr->GetContentWidth() < before, step.shrinks);
        before = listRCPtr->GetContentWidth();
    }
}

TEST_F(ListBoxRowsTest, ItemWidthOutOfRangeOrWithoutRowsIsZero)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
    ASSERT_TRUE(listRCPtr);
    FillTexts(*listRCPtr, 2);
    EXPECT_EQ(listRCPtr->GetItemWidth(2), 0);
    EXPECT_GT(listRCPtr->GetItemWidth(1), 0);
    // The list's rows are as wide as its client area: the extent has no width.
    EXPECT_EQ(listRCPtr->GetClientExtent().x, 0.0);
    EXPECT_EQ(listRCPtr->GetClientExtent().y, 2.0 * kRowHeight);
}

TEST_F(ListBoxRowsTest, HighlightAndLookReachOnlyShownItems)
{
    RCPtr<RowsProbe> listRCPtr = MakeList(scene, QSW("listBox"));
    ASSERT_TRUE(listRCPtr);
    FillTexts(*listRCPtr, 30);
    EXPECT_EQ(listRCPtr->SetItemHighlighted(2, true), QS_S_OK);
    EXPECT_TRUE(listRCPtr->GetItemControl(2)->GetConditionFlags().highlighted);
    EXPECT_EQ(listRCPtr->SetItemHighlighted(20, true), QS_S_FALSE);
    EXPECT_EQ(listRCPtr->SelectItemControlLook(3, 7), QS_S_OK);
    EXPECT_EQ(listRCPtr->SelectItemControlLook(3, 14), QS_S_FALSE);
    EXPECT_EQ(listRCPtr->SelectItemControlLook(25, 7), QS_S_FALSE);
}

} // namespace ListBoxRowsTests
