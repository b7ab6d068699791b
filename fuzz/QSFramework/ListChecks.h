#pragma once
// The invariants a list keeps between any two steps, for the targets that drive lists:
// the selected count equals a recount; caret and anchor are -1 or an item; every row is
// bound to what it shows (an item's object and selection, or nothing past the end), and
// its centre maps back to that item through GetItemIndexAtPoint while it lies within the
// client area; there are never more rows than the tallest view seen holds, plus two.
//
//   FuzzSupport::ListChecks checks;
//   checks.Check(*listRCPtr);   // after every step; aborts with a message when broken
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "fuzz/FuzzBytes.h"

namespace FuzzSupport {

class ListChecks {
public:
    void Check(QS::LListBox& list)
    {
        const uint32_t count = list.GetItemCount();
        int32_t selected = 0;
        for (uint32_t i = 0; i < count; ++i)
            selected += list.IsItemSelected(i) ? 1 : 0;
        Require(selected == list.GetSelectedCount(), "the selected count equals a recount", selected,
                list.GetSelectedCount());
        Require(InRange(list.GetCaret(), count), "the caret is -1 or an item", list.GetCaret(), count);
        Require(InRange(list.GetAnchor(), count), "the anchor is -1 or an item", list.GetAnchor(), count);
        Require(list.GetFirstShownItem() >= 0 &&
                    (count == 0 ? list.GetFirstShownItem() == 0 : list.GetFirstShownItem() < static_cast<int32_t>(count)),
                "the first shown item is an item, or 0 for an empty list", list.GetFirstShownItem(), count);

        // Rows are made for the view's height at the time; a drop-down list's height
        // follows its items up to the root control's, so the tallest seen bounds them.
        const QS::DoubleRect& rect = list.GetRect();
        mTallest = std::max(mTallest, rect.height);
        if (list.IsDropDownMode())
            mDropDownSeen = true;
        if (mDropDownSeen) {
            if (const QS::RCPtr<QS::LControl> rootRCPtr = list.GetRootControl()) {
                const double nonClient = rect.height - list.GetLookClientRect(-1).height;
                mTallest = std::max(mTallest, rootRCPtr->GetRect().height + std::max(0.0, nonClient));
            }
        }
        if (list.GetItemHeight() > 0)
            mShortestRow = std::min(mShortestRow, list.GetItemHeight());
        const uint32_t rows = list.GetItemControlCount();
        const double bound = std::floor(mTallest / std::max(1, mShortestRow)) + 2;
        Require(rows <= bound, "no more rows than the tallest view holds plus two", rows, bound);

        const QS::DoublePoint origin = list.GetRootPosition();
        const QS::DoubleRect client = list.GetLookClientRect(-1);
        for (uint32_t slot = 0; slot < rows; ++slot) {
            const QS::RCPtr<QS::LListBoxItem> rowRCPtr = list.GetItemControl(slot);
            Require(!rowRCPtr.IsNull(), "every slot holds a row", slot);
            const int32_t shown = list.GetIndexOfItemControl(QS::RCPtr<QS::LControl>(rowRCPtr));
            const bool isItem = shown >= 0 && shown < static_cast<int32_t>(count);
            const QS::LListBox::ItemEntry& bound = rowRCPtr->GetItemEntry();
            if (isItem) {
                const uint32_t index = static_cast<uint32_t>(shown);
                Require(!list.GetItemEntry(index).hidden, "a row shows no hidden item", slot, shown);
                Require(bound.object.Get() == list.GetItemObjectAt(index).Get(), "a row shows its item's object", slot,
                        shown);
                Require((bound.selectionValue >= 0.5) == list.IsItemSelected(index), "a row shows its item's selection",
                        slot, shown);
            } else {
                Require(bound.object.IsNull(), "a row past the end shows nothing", slot, shown);
            }
            const QS::DoublePoint at = rowRCPtr->GetRootPosition();
            const QS::DoubleRect& rowRect = rowRCPtr->GetRect();
            const QS::DoublePoint centre{at.x - origin.x + std::floor(rowRect.width / 2),
                                         at.y - origin.y + std::floor(rowRect.height / 2)};
            if (rowRect.width < 1 || rowRect.height < 1 || !std::isfinite(centre.x) || !std::isfinite(centre.y))
                continue;
            const bool inside = centre.x >= client.x && centre.x < client.x + client.width && centre.y >= client.y &&
                                centre.y < client.y + client.height;
            // Rows a skin placed over each other: the one drawn last (the later slot) takes
            // the point.
            int32_t expected = inside && isItem ? shown : -1;
            for (uint32_t later = rows; inside && later-- > slot + 1;) {
                const QS::RCPtr<QS::LListBoxItem> otherRCPtr = list.GetItemControl(later);
                if (!otherRCPtr)
                    continue;
                const QS::DoublePoint otherAt = otherRCPtr->GetRootPosition();
                const QS::DoubleRect& other = otherRCPtr->GetRect();
                const double x = centre.x + origin.x - otherAt.x;
                const double y = centre.y + origin.y - otherAt.y;
                if (x >= 0 && x < other.width && y >= 0 && y < other.height) {
                    const int32_t index = list.GetIndexOfItemControl(QS::RCPtr<QS::LControl>(otherRCPtr));
                    expected = index >= 0 && index < static_cast<int32_t>(count) ? index : -1;
                    break;
                }
            }
            const int32_t hit = list.GetItemIndexAtPoint(centre);
            Require(hit == expected, "a row's centre maps to the item the row shows", slot, hit, expected);
        }
    }

private:
    static bool InRange(int32_t index, uint32_t count)
    {
        return index == -1 || (index >= 0 && static_cast<uint32_t>(index) < count);
    }
    static void Require(bool condition, const char* invariant, double a = 0, double b = 0, double c = 0)
    {
        if (!condition)
            std::fprintf(stderr, "broken: %s (%g, %g, %g)\n", invariant, a, b, c);
        FuzzSupport::Check(condition);
    }

    double mTallest = 0;
    int32_t mShortestRow = 1 << 30;
    bool mDropDownSeen = false;
};

} // namespace FuzzSupport
