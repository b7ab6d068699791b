#pragma once
// A sortable table made of one list box per column. The columns are the skin children
// "listboxNoScroll1", "listboxNoScroll2", ... and each may have a header button
// "buttonColumnHeader1", ...; both numberings stop at the first missing number. Row r
// of the table is item r of every column, and the control keeps the columns in step:
// the same rows, the same selection, the same hover highlight across a row and one
// vertical offset. A header click sorts every column by the texts of its own.
//
//   RCPtrArray<LTaggableObject> cells;
//   cells.Add(CreateStringTag(QSW("name")));
//   cells.Add(CreateStringTag(QSW("value")));
//   tableRCPtr->InsertRow(tableRCPtr->GetRowCount(), cells);
//   tableRCPtr->SortByColumn(1, true);
//
// The columns' item notifications reach the control's clients again with an LPair of
// (column, row), whose text is the column's digits. A change the control makes to a
// column in answer to that column's own notification runs with the control's
// registration for it suspended, so the column's echo does not come back in.
//
// A skin without the first column gives a table without rows: the row operations
// answer QS_E_FAIL or their empty value, and a sort QS_E_INVALIDARG.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Utilities/Storage/ArrayBuffer.h"
#include "QSFramework/Utilities/Storage/Pair.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {

class LMultiColumnListBox : public LPanel {
public:
    // The payload of the re-sent item notifications: column, then row, -1 when unknown.
    static WString SIndexToString(const int& index);
    using CellIndexParam = LPair<int, int, &LMultiColumnListBox::SIndexToString, LTaggableObject>;
    using CellArray = RCPtrArray<LTaggableObject>;

    LMultiColumnListBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LMultiColumnListBox() override;

    // Its own handlers first, then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's and the scroll view's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Every column takes the new vertical offset (each keeps its own horizontal one),
    // then the bars follow.
    Result ScrollCache(const DoublePoint& delta) override;
    // Only the last column's rectangle counts: it sets the width of the extent.
    void OnChildRectChanged(const RCPtr<LControl>& childRCPtr) override;
    // From the first column's position: the control's own client width less the
    // vertical bar's space, the first column's client height. Empty without a column.
    DoubleRect GetClientRect() const override;
    // The panel's, then the columns and headers bound and docked on y, the sort flags
    // and the bar in item mode. The panel's result.
    Result Initialize() override;
    // Focusability of the columns, the bar's item size, the columns' size limits and
    // the extent. 0.
    int32_t OnInitialized() override;

    // --- Rows ------------------------------------------------------------------------
    // The first column's item count; 0 without a column.
    int32_t GetRowCount() const;
    // The index; QS_E_INVALIDARG (nothing changed) for an index above the row count or
    // a cell array of another size than the columns.
    int32_t InsertRow(uint32_t row, const CellArray& cells);
    // 0; QS_E_INVALIDARG for an index not below the row count or a wrong array size.
    Result SetRowObjects(uint32_t row, const CellArray& cells);
    // The new row count; QS_E_INVALIDARG for an index not below the row count.
    int32_t RemoveRow(uint32_t row);
    // Whether the last column call succeeded (an empty column counts).
    bool RemoveAllRows();
    // The count reached, negative when a column could not reach it.
    int32_t SetRowCount(uint32_t count);
    // The first column's answer: 0 for a row that is not there, else 1.
    Result SetRowAlternate(uint32_t row, bool alternate);
    // The list box's selection on every column; the last answer.
    int32_t SetSelection(int32_t first, int32_t last, bool exclusive);
    // The first column's caret when it is a row, else -1.
    int32_t GetSelectedIndex() const;
    // The first column's selected rows, ascending (its own array, refilled).
    const ArrayBuffer<uint32_t>& GetSelectedRows();

    // --- Cells -----------------------------------------------------------------------
    // Empty outside the table.
    RCPtr<LTaggableObject> GetCellObject(uint32_t column, uint32_t row) const;
    WString GetCellText(uint32_t column, uint32_t row) const;
    // The list box's search in that column; -1 for a column that is not there.
    int32_t FindRowByText(const WString& text, uint32_t column, bool caseSensitive);
    // 0; QS_E_INVALIDARG for a header that is not there.
    Result SetColumnHeaderText(uint32_t header, const WString& text);

    // --- Sorting ---------------------------------------------------------------------
    // Sorts every row by the texts of the column, case-insensitively, ascending or
    // descending as the column's flag says, then turns the flag over. Selection and
    // alternate marks travel with their rows; the clients hear nothing. 0;
    // QS_E_INVALIDARG (nothing changed) for a column that is not there, or for a table
    // whose columns hold different numbers of items (no row moves). Raises Failed
    // Result when the selection registrations cannot be taken off or put back; a
    // failure to take them off leaves the table as it was.
    Result PerformSort(int32_t column);
    // The column's flag set, then PerformSort.
    Result SortByColumn(int32_t column, bool ascending);
    // (x + width of the last column, the first column's content height): 1 unchanged,
    // 0 when it changed and NID_CLIENT_EXTENT_CHANGE went out; QS_E_FAIL without a
    // column.
    Result UpdateClientExtent();

    uint32_t GetColumnCount() const { return mColumns.GetCount(); }
    uint32_t GetColumnHeaderCount() const { return mColumnHeaders.GetCount(); }
    RCPtr<LListBox> GetColumn(uint32_t column) const;
    RCPtr<LButton> GetColumnHeader(uint32_t header) const;
    // The control's own table, for CAutoNotificationDisabler<LMultiColumnListBox>.
    const RCPtr<LNotificationHandler<LMultiColumnListBox>>& GetNotificationHandler() const
    {
        return mNotificationHandler;
    }

    // The owner reads these to sort again the same way after refilling the rows: the
    // last sort was ascending when the column's flag is false now.
    ArrayBuffer<bool> mNextSortAscending;
    int32_t mSortColumn = -1;

protected:
    // The handlers. Each answers 1 (handled).
    NHRESULT OnItemHoverChange(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnColumnSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnItemActivated(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnItemDoubleClicked(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnItemRightClick(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnItemEdited(const NotificationDistributorRCPtr& distributorRCPtr,
                          const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnFirstColumnScrollOffsetChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                             const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnFirstColumnClientExtentChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                             const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnHeaderClick(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);

    // The columns' sizes as their skin descriptors allow: no x maximum unless the skin
    // gives one; on y at least one row, and no maximum unless the skin gives one.
    void ApplyColumnSizeLimits();

    // Declared in reverse of the order in which the destructor releases them: the
    // arrays, then the handler table.
    RCPtr<LNotificationHandler<LMultiColumnListBox>> mNotificationHandler;
    RCPtrArray<LListBox> mColumns;
    RCPtrArray<LButton> mColumnHeaders;

private:
    // The column whose distributor sent a notification, searched from the last (or the
    // first); -1 when it is none of them.
    int32_t FindColumn(const NotificationDistributorRCPtr& distributorRCPtr, bool fromLast) const;
    // The four item notifications' one behaviour: the id again, with (column, row).
    void ResendItemNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);
    // Whether the control's handler for (distributor, id) is in its table.
    bool IsListening(const LNotificationDistributor* distributor, const WChar* id) const;
    // A column's answer to a change of the control, made while the control does not
    // hear that column's id (or at once when it does not listen for it).
    template <class Change>
    void ChangeQuietly(const RCPtr<LListBox>& columnRCPtr, const WChar* id, Change&& change);
};

} // namespace QS
