/*
 * Presents numbered child list boxes as one table whose rows run across all of them, with optional
 * header buttons that sort. Initialize finds the columns and headers by name and registers the
 * handlers; until then the notification table is null and the column arrays are empty. Column 0 is
 * the reference for row count, caret, scroll offset and row height, so row operations visit it
 * last. A selection, hover or scroll change in one column is copied to the others, with the echo
 * muted where it would come back, and item notifications are sent on with the cell they came from.
 */
#include "QSFramework/Controls/MultiColumnListBox.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "Platform/DebugOutput.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/Controls/ControlNotificationIds.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

using namespace ControlNotificationIds;

// The lines the sort's registration failures are reported from.
constexpr int kSelectionDetachLine = 879;
constexpr int kSelectionReattachLine = 922;

const WChar* const kItemHoverChangeId = QSW("NID_ITEM_HOVER_CONDITION_CHANGE");
const WChar* const kItemDoubleClickedId = QSW("NID_ITEM_DOUBLE_CLICKED");
const WChar* const kItemRightClickId = QSW("NID_ITEM_RIGHT_CLICK");
const WChar* const kScrollOffsetChangeId = QSW("NID_SCROLL_OFFSET_CHANGE");
const WChar* const kClientExtentChangeId = QSW("NID_CLIENT_EXTENT_CHANGE");

// Numbering starts at 1 while the arrays start at 0: "listboxNoScroll3" is mColumns[2], and
// "buttonColumnHeader3" is the header that sorts it.
const WChar* const kColumnNameFormat = QSW("listboxNoScroll%d");
const WChar* const kHeaderNameFormat = QSW("buttonColumnHeader%d");

// The line comes from the caller as a constant, so the reported site stays the same when code
// above it moves.
[[noreturn]] void ThrowSortFailure(Result result, const char* function, int line)
{
    Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(result),
                         Detail::ThrowSite{function, Detail::SourcePath(__FILE__), line});
}

// Docks the control on y, so the panel's vertical offset leaves it where it is.
void DockOnY(LControl& control)
{
    // Placement is read first and written back whole, so nothing but the docked flag changes. If
    // it can't be read, the control is left as it is.
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    if (control.GetPlacement(1, position, size) != QS_S_OK)
        return;
    position.docked = true;
    control.SetPlacement(1, position, size);
}

} // namespace

WString LMultiColumnListBox::SIndexToString(const int& index) { return WString(static_cast<int32_t>(index), -1); }

LMultiColumnListBox::LMultiColumnListBox(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name)
{
}

LMultiColumnListBox::~LMultiColumnListBox() = default;

// The table's handlers come first; the panel sees a notification if they answer
// NH_FORWARD_TO_BASE, or if the control isn't initialised yet.
void LMultiColumnListBox::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                              const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mNotificationHandler &&
        mNotificationHandler->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

// Both sides must forget the distributor: the handler table here, then the base's own
// registration. The table is null when a detach comes before Initialize.
Result LMultiColumnListBox::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mNotificationHandler)
        mNotificationHandler->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

// --- Creation --------------------------------------------------------------------------------

Result LMultiColumnListBox::Initialize()
{
    // The base runs first because the loops below look up children by name. Its result is kept and
    // returned at the end, whatever columns are found.
    const Result result = LPanel::Initialize();
    mNotificationHandler = new LNotificationHandler<LMultiColumnListBox>(this);
    LNotificationHandler<LMultiColumnListBox>& table = *mNotificationHandler;

    // The search stops at the first number that is missing or isn't a list box, so columns must be
    // numbered without gaps: with children 1, 2 and 4, the table has two columns.
    for (int32_t n = 1;; ++n) {
        const RCPtr<LListBox> columnRCPtr = RCPtr<LListBox>::Downcast(GetChild(WString::Format(kColumnNameFormat, n)));
        if (!columnRCPtr)
            break;
        mColumns.Add(columnRCPtr);
        // A column that refuses a registration still shows its rows; the control only
        // hears less of it.
        table.RegisterForNotification(&LMultiColumnListBox::OnItemHoverChange, columnRCPtr, kItemHoverChangeId, 0);
        table.RegisterForNotification(&LMultiColumnListBox::OnColumnSelectionChange, columnRCPtr, kSelectionChangeId,
                                      0);
        table.RegisterForNotification(&LMultiColumnListBox::OnItemActivated, columnRCPtr, kItemActivatedId, 0);
        table.RegisterForNotification(&LMultiColumnListBox::OnItemDoubleClicked, columnRCPtr, kItemDoubleClickedId,
                                      0);
        table.RegisterForNotification(&LMultiColumnListBox::OnItemRightClick, columnRCPtr, kItemRightClickId, 0);
        table.RegisterForNotification(&LMultiColumnListBox::OnItemEdited, columnRCPtr, kItemEditedId, 0);
        // The first column alone reports scrolling and extent changes, since its offset and row
        // area stand for the whole table. A second source would have the columns driving each
        // other.
        if (n == 1) {
            table.RegisterForNotification(&LMultiColumnListBox::OnFirstColumnScrollOffsetChange, columnRCPtr,
                                          kScrollOffsetChangeId, 0);
            table.RegisterForNotification(&LMultiColumnListBox::OnFirstColumnClientExtentChange, columnRCPtr,
                                          kClientExtentChangeId, 0);
        }
        // The columns scroll their own rows in ScrollCache; if the panel moved them as well, the
        // rows would shift twice.
        DockOnY(*columnRCPtr);
    }
    // Headers are counted separately from columns, so the two arrays may differ in length. Code
    // that goes from a header to a column has to check the index again.
    for (int32_t n = 1;; ++n) {
        const RCPtr<LButton> headerRCPtr = RCPtr<LButton>::Downcast(GetChild(WString::Format(kHeaderNameFormat, n)));
        if (!headerRCPtr)
            break;
        mColumnHeaders.Add(headerRCPtr);
        table.RegisterForNotification(&LMultiColumnListBox::OnHeaderClick, headerRCPtr, kLeftClickId, 0);
        DockOnY(*headerRCPtr);
    }

    // One flag per column holds the direction its next sort will take. Starting at true makes the
    // first click on a header sort ascending.
    mNextSortAscending.SetCount(mColumns.GetCount());
    for (uint32_t i = 0; i < mNextSortAscending.GetCount(); ++i)
        mNextSortAscending[i] = true;
    // Only the columns decide the extent: the first one's rows, the last one's edge.
    SetAutoClientExtent(0, 0, 0);
    mVerticalItemMode = 1;
    return result;
}

// Finishes the setup that needs the columns' final state: focus, row height, size limits and
// extent. Without columns there is nothing to measure, and mColumns[0] must not be touched.
int32_t LMultiColumnListBox::OnInitialized()
{
    const uint32_t count = mColumns.GetCount();
    if (count == 0)
        return 0;
    // Holds a reference to this control for the length of the call, so that a handler run by one
    // of the calls below can't destroy it midway. The other methods that change columns do the
    // same.
    RCPtr<LControl> holdRCPtr(this);
    // Editable rows take the focus themselves; their column must not take it from them.
    bool anyEditable = false;
    for (uint32_t i = count; i-- > 1;) {
        const bool editable = mColumns[i]->IsEditable();
        mColumns[i]->SetFocusable(editable);
        anyEditable = anyEditable || editable;
    }
    // The first column is left out of the loop above and is made focusable here if another column
    // is editable; otherwise it keeps the setting it came with.
    if (anyEditable)
        mColumns[0]->SetFocusable(true);
    // The row height has to be set before the scroll bar ranges are worked out, and the limits
    // come before the extent, which reads the last column's rectangle.
    mVerticalItemSize = mColumns[0]->GetItemHeight();
    UpdateScrollBarRanges();
    ApplyColumnSizeLimits();
    UpdateClientExtent();
    return 0;
}

// Fills in size limits the skin left at zero, per column. Index 0 is the width and index 1 the
// height; a limit the skin did set is left alone, and so is a column without a descriptor or
// layout.
void LMultiColumnListBox::ApplyColumnSizeLimits()
{
    for (uint32_t i = mColumns.GetCount(); i-- > 0;) {
        LListBox& column = *mColumns[i];
        const RCPtr<LControlDescriptor>& descriptorRCPtr = column.GetDescriptor();
        const RCPtr<LLayoutDescriptor> skinLayoutRCPtr =
            descriptorRCPtr ? descriptorRCPtr->GetLayout() : RCPtr<LLayoutDescriptor>();
        if (!skinLayoutRCPtr)
            continue;
        const LLayoutDescriptor& skin = *skinLayoutRCPtr;
        SizeLimitRecord minimum;
        SizeLimitRecord maximum;
        // The current limits are read back first so that the minimum width, which isn't meant to
        // change, is written again with its own value.
        if (skin.maxSize[0].absOffset == 0.0 && column.GetSizeLimits(0, minimum, maximum) == QS_S_OK) {
            maximum.relOffset = 0.0f;
            maximum.absOffset = 0.0;
            column.SetSizeLimits(0, minimum, maximum);
        }
        const bool noMinimum = skin.minSize[1].absOffset == 0.0;
        const bool noMaximum = skin.maxSize[1].absOffset == 0.0;
        if ((noMinimum || noMaximum) && column.GetSizeLimits(1, minimum, maximum) == QS_S_OK) {
            // A column with no minimum height in the skin gets one row as its minimum: with rows
            // 18 high, the minimum becomes 18. The maximum is handled separately, so a skin may
            // set either one without the other.
            if (noMinimum) {
                minimum.relOffset = 0.0f;
                minimum.absOffset = column.GetItemHeight();
            }
            if (noMaximum) {
                maximum.relOffset = 0.0f;
                maximum.absOffset = 0.0;
            }
            column.SetSizeLimits(1, minimum, maximum);
        }
    }
}

// --- Geometry and scrolling ------------------------------------------------------------------

DoubleRect LMultiColumnListBox::GetClientRect() const
{
    if (mColumns.GetCount() == 0)
        return {0.0, 0.0, 0.0, 0.0};
    const LListBox& first = *mColumns[0];
    const DoubleRect& rect = first.GetRect();
    // The area mixes two sources: position and height come from the first column, while the width
    // is the whole table's, less the space the scroll bars take.
    return {rect.x, rect.y, GetLookClientRect(-1).width - GetScrollBarSpace().x,
            first.GetLookClientRect(-1).height};
}

void LMultiColumnListBox::OnChildRectChanged(const RCPtr<LControl>& childRCPtr)
{
    // The name built from the count is that of the last column, "listboxNoScroll3" for three
    // columns. Its right edge is the one column edge the extent depends on, so moves of other
    // children are ignored.
    const uint32_t count = mColumns.GetCount();
    if (childRCPtr && count > 0 && childRCPtr->GetName().Equals(WString::Format(kColumnNameFormat, count)))
        UpdateClientExtent();
}

Result LMultiColumnListBox::UpdateClientExtent()
{
    if (mColumns.GetCount() == 0)
        return QS_E_FAIL;
    // The width is the last column's right edge and the height is the first column's row area: a
    // last column at x 200 and 80 wide, with 500 of rows, gives 280 by 500.
    const DoubleRect& last = mColumns[mColumns.GetCount() - 1]->GetRect();
    return SetClientExtent({last.x + last.width, mColumns[0]->GetClientExtent().y});
}

bool LMultiColumnListBox::IsListening(const LNotificationDistributor* distributor, const WChar* id) const
{
    // FindHandler wants somewhere to put the handler it finds; here just its answer counts.
    LNotificationHandler<LMultiColumnListBox>::Handler handler = nullptr;
    return mNotificationHandler && mNotificationHandler->FindHandler(distributor, id, handler);
}

// Runs a change on a column while this table's own handler for that notification is held off, so
// the table doesn't react to what it did itself. The muting covers one column and one id; other
// listeners are not touched by it.
template <class Change>
void LMultiColumnListBox::ChangeQuietly(const RCPtr<LListBox>& columnRCPtr, const WChar* id, Change&& change)
{
    // An owner may have detached the registration: then there is no echo to hold back.
    if (!IsListening(columnRCPtr.Get(), id)) {
        change();
        return;
    }
    // The disabler lives until the end of the function, so change() must run inside its scope.
    CAutoNotificationDisabler<LMultiColumnListBox> quiet(this, columnRCPtr, id);
    change();
}

// Carries the table's vertical offset to the columns, then lets the panel do its own part. Setting
// the first column's offset would otherwise come back through OnFirstColumnScrollOffsetChange; the
// other columns have no such registration, so muting the first is enough.
Result LMultiColumnListBox::ScrollCache(const DoublePoint& delta)
{
    RCPtr<LControl> holdRCPtr(this);
    if (mColumns.GetCount() > 0) {
        const double y = GetScrollOffset().y;
        ChangeQuietly(mColumns[0], kScrollOffsetChangeId, [this, y] {
            for (uint32_t i = 0; i < mColumns.GetCount(); ++i) {
                const RCPtr<LListBox> columnRCPtr = mColumns[i];
                // Each column keeps its own horizontal offset and shares just y, which keeps the
                // cells of a row level.
                columnRCPtr->SetScrollOffset({columnRCPtr->GetScrollOffset().x, y});
            }
        });
    }
    return LPanel::ScrollCache(delta);
}

// --- Rows ------------------------------------------------------------------------------------

int32_t LMultiColumnListBox::GetRowCount() const
{
    // Every row check in this class rests on the first column's count, so an owner that fills
    // columns directly must keep them equally long.
    return mColumns.GetCount() > 0 ? static_cast<int32_t>(mColumns[0]->GetItemCount()) : 0;
}

// Puts one cell into each column. A row equal to the count appends: with 5 rows, 0 to 5 are
// accepted. There must be exactly one cell per column.
int32_t LMultiColumnListBox::InsertRow(uint32_t row, const CellArray& cells)
{
    if (mColumns.GetCount() == 0)
        return QS_E_FAIL;
    if (row > static_cast<uint32_t>(GetRowCount()) || cells.GetCount() != mColumns.GetCount())
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    int32_t result = QS_S_OK;
    // Going last to first means the first column, which defines the row count, takes the row once
    // all the others have accepted it. The first failure ends the loop and is returned.
    for (uint32_t i = mColumns.GetCount(); i-- > 0;) {
        result = mColumns[i]->InsertItem(row, cells[i]);
        if (result < 0)
            break;
    }
    UpdateClientExtent();
    return result;
}

Result LMultiColumnListBox::SetRowObjects(uint32_t row, const CellArray& cells)
{
    if (mColumns.GetCount() == 0)
        return QS_E_FAIL;
    // Unlike InsertRow, the row must exist already: with 5 rows, 5 is refused. The number of rows
    // doesn't change, so the extent isn't worked out again.
    if (row >= static_cast<uint32_t>(GetRowCount()) || cells.GetCount() != mColumns.GetCount())
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    Result result = QS_S_OK;
    for (uint32_t i = mColumns.GetCount(); i-- > 0;) {
        result = mColumns[i]->SetItemObject(row, cells[i]);
        if (result < 0)
            break;
    }
    return result;
}

int32_t LMultiColumnListBox::RemoveRow(uint32_t row)
{
    if (mColumns.GetCount() == 0)
        return QS_E_FAIL;
    if (row >= static_cast<uint32_t>(GetRowCount()))
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    int32_t result = QS_S_OK;
    for (uint32_t i = mColumns.GetCount(); i-- > 0;) {
        result = mColumns[i]->RemoveItem(row);
        if (result < 0)
            break;
    }
    UpdateClientExtent();
    return result;
}

bool LMultiColumnListBox::RemoveAllRows()
{
    // A table without columns has no rows to remove: as for an empty column.
    RCPtr<LControl> holdRCPtr(this);
    // This starting value isn't negative, so a table without columns reports success.
    Result result = QS_S_FALSE;
    for (uint32_t i = mColumns.GetCount(); i-- > 0;) {
        result = mColumns[i]->RemoveAllItems();
        if (result < 0)
            break;
    }
    return result >= 0;
}

int32_t LMultiColumnListBox::SetRowCount(uint32_t count)
{
    if (mColumns.GetCount() == 0)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    int32_t result = 0;
    for (uint32_t i = mColumns.GetCount(); i-- > 0;) {
        result = mColumns[i]->SetItemCount(count);
        if (result < 0)
            break;
    }
    UpdateClientExtent();
    return result;
}

Result LMultiColumnListBox::SetRowAlternate(uint32_t row, bool alternate)
{
    RCPtr<LControl> holdRCPtr(this);
    Result result = 0;
    // No failure stops this loop; the value returned is the first column's, as it is visited last.
    for (uint32_t i = mColumns.GetCount(); i-- > 0;)
        result = mColumns[i]->SetItemAlternate(row, alternate);
    return result;
}

int32_t LMultiColumnListBox::SetSelection(int32_t first, int32_t last, bool exclusive)
{
    if (mColumns.GetCount() == 0)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    int32_t result = QS_S_OK;
    for (uint32_t i = mColumns.GetCount(); i-- > 0;) {
        // These changes are not muted, so a column that reports its new selection reaches
        // OnColumnSelectionChange, which passes the news on to the table's clients.
        result = mColumns[i]->SetSelection(first, last, exclusive);
        if (result < 0)
            break;
    }
    return result;
}

int32_t LMultiColumnListBox::GetSelectedIndex() const
{
    if (mColumns.GetCount() == 0)
        return -1;
    const int32_t caret = mColumns[0]->GetCaret();
    // The caret is checked against the count as well as for being negative, so a caller gets
    // either a row that exists or -1.
    return caret >= 0 && static_cast<uint32_t>(caret) < mColumns[0]->GetItemCount() ? caret : -1;
}

const ArrayBuffer<uint32_t>& LMultiColumnListBox::GetSelectedRows()
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call. With columns, the result follows the first column's selection; copy it before changing
    // the selection, as PerformSort does.
    static const ArrayBuffer<uint32_t> none;
    return mColumns.GetCount() > 0 ? mColumns[0]->GetSelectedIndices() : none;
}

// --- Cells and headers -----------------------------------------------------------------------

RCPtr<LListBox> LMultiColumnListBox::GetColumn(uint32_t column) const
{
    return column < mColumns.GetCount() ? mColumns[column] : RCPtr<LListBox>();
}

RCPtr<LButton> LMultiColumnListBox::GetColumnHeader(uint32_t header) const
{
    return header < mColumnHeaders.GetCount() ? mColumnHeaders[header] : RCPtr<LButton>();
}

RCPtr<LTaggableObject> LMultiColumnListBox::GetCellObject(uint32_t column, uint32_t row) const
{
    // The row is checked against the first column's count, not the asked column's. A null result
    // means a bad index or whatever the column gives for an empty cell.
    if (column >= mColumns.GetCount() || row >= static_cast<uint32_t>(GetRowCount()))
        return RCPtr<LTaggableObject>();
    return mColumns[column]->GetItemObjectAt(row);
}

WString LMultiColumnListBox::GetCellText(uint32_t column, uint32_t row) const
{
    return GetObjectText(GetCellObject(column, row));
}

int32_t LMultiColumnListBox::FindRowByText(const WString& text, uint32_t column, bool caseSensitive)
{
    if (column >= mColumns.GetCount())
        return -1;
    return mColumns[column]->FindItemByText(text, caseSensitive);
}

Result LMultiColumnListBox::SetColumnHeaderText(uint32_t header, const WString& text)
{
    if (header >= mColumnHeaders.GetCount())
        return QS_E_INVALIDARG;
    mColumnHeaders[header]->SetLabelText(text, true);
    return QS_S_OK;
}

// --- Sorting ---------------------------------------------------------------------------------

Result LMultiColumnListBox::SortByColumn(int32_t column, bool ascending)
{
    // The index must be checked before it is used on mNextSortAscending; PerformSort checks again
    // because header clicks go there directly.
    if (column < 0 || static_cast<uint32_t>(column) >= mColumns.GetCount())
        return QS_E_INVALIDARG;
    // PerformSort takes its direction from this flag and flips it on success. After
    // SortByColumn(2, true) the flag is false, so a click on that column's header then sorts
    // descending.
    mNextSortAscending[static_cast<uint32_t>(column)] = ascending;
    return PerformSort(column);
}

// Sorts all columns by the texts of one. It records the order, looks and selection, takes off the
// selection handlers, moves the objects, then restores looks and selection at the new places.
// Returns a failure for a bad column or a refused move; throws when a registration can't be taken
// off or put back.
Result LMultiColumnListBox::PerformSort(int32_t column)
{
    const uint32_t columnCount = mColumns.GetCount();
    if (column < 0 || static_cast<uint32_t>(column) >= columnCount)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t k = static_cast<uint32_t>(column);
    LListBox& sortColumn = *mColumns[k];
    const uint32_t rows = static_cast<uint32_t>(GetRowCount());

    // Texts are read once into the records, so comparing doesn't fetch cells again, and each key
    // keeps the number of the row it came from.
    struct Record {
        uint32_t formerRow;
        WString key;
    };
    std::vector<Record> records;
    records.reserve(rows);
    std::vector<bool> alternate(rows);
    for (uint32_t r = 0; r < rows; ++r) {
        records.push_back({r, GetCellText(k, r)});
        alternate[r] = mColumns[0]->IsItemAlternate(r);
    }
    // The selection is copied into flags by old row number, because DeselectAll below empties the
    // list it is read from. Indices past the row count are skipped to stay inside the vector.
    std::vector<bool> wasSelected(rows);
    const ArrayBuffer<uint32_t>& selected = sortColumn.GetSelectedIndices();
    for (uint32_t i = 0; i < selected.GetCount(); ++i) {
        if (selected[i] < rows)
            wasSelected[selected[i]] = true;
    }

    // The sort's own selection changes are no news to the clients, nor to be mirrored.
    for (uint32_t i = columnCount; i-- > 0;) {
        const RCPtr<LListBox>& columnRCPtr = mColumns[i];
        // A registration has two halves, the client's with the column and the entry in the handler
        // table, and both must go. The loop runs from the last column down, so on a failure at i
        // the columns after i have lost both.
        const Result unregistered = LNotificationClient::UnregisterForNotification(columnRCPtr, kSelectionChangeId);
        Result result = unregistered;
        if (Succeeded(result) && !mNotificationHandler->Unregister(columnRCPtr, kSelectionChangeId))
            result = QS_E_FAIL;
        if (Failed(result)) {
            // Nothing has moved yet: put back what was taken off, so the table stays as
            // it was, and report.
            if (unregistered == QS_S_OK)
                LNotificationClient::RegisterForNotification(columnRCPtr, kSelectionChangeId, 0);
            for (uint32_t j = i + 1; j < columnCount; ++j)
                mNotificationHandler->RegisterForNotification(&LMultiColumnListBox::OnColumnSelectionChange,
                                                              mColumns[j], kSelectionChangeId, 0);
            ThrowSortFailure(result, __PRETTY_FUNCTION__, kSelectionDetachLine);
        }
    }

    // Taken outside the lambda because inside it the macro would name the lambda's call operator
    // rather than this method.
    const char* const function = __PRETTY_FUNCTION__;
    auto reattach = [this, columnCount, function] {
        for (uint32_t i = columnCount; i-- > 0;) {
            const Result registered = mNotificationHandler->RegisterForNotification(
                &LMultiColumnListBox::OnColumnSelectionChange, mColumns[i], kSelectionChangeId, 0);
            if (Failed(registered))
                ThrowSortFailure(registered, function, kSelectionReattachLine);
        }
    };

    const bool ascending = mNextSortAscending[k];
    std::stable_sort(records.begin(), records.end(), [ascending](const Record& a, const Record& b) {
        // Descending swaps the operands instead of reversing the result, so rows with equal keys
        // keep their present order in both directions.
        return ascending ? a.key.Compare(b.key, false) < 0 : b.key.Compare(a.key, false) < 0;
    });

    // The two maps are inverses. Keys c, a, b sorted ascending give formerRows {1, 2, 0}, the old
    // row for each new place, and newRows {2, 0, 1}, the new place of each old row. Applying the
    // second after the first restores the starting order.
    std::vector<uint32_t> formerRows(rows);
    std::vector<uint32_t> newRows(rows);
    for (uint32_t n = 0; n < rows; ++n) {
        formerRows[n] = records[n].formerRow;
        newRows[records[n].formerRow] = n;
    }
    for (uint32_t i = columnCount; i-- > 0;) {
        const Result permuted = mColumns[i]->PermuteItemObjects(formerRows);
        if (Failed(permuted)) {
            // A column the owner filled out of step with the first cannot follow: the
            // columns already sorted go back, so no row leaves its neighbours.
            for (uint32_t j = i + 1; j < columnCount; ++j)
                mColumns[j]->PermuteItemObjects(newRows);
            reattach();
            return permuted;
        }
    }
    // The direction flips once every column has moved, so a refused sort can be tried again in the
    // same direction.
    mNextSortAscending[k] = !ascending;

    // Old selections belong to the old positions and must be cleared before the rows are selected
    // at their new ones.
    for (uint32_t i = columnCount; i-- > 0;)
        mColumns[i]->DeselectAll();
    for (uint32_t n = rows; n-- > 0;) {
        const uint32_t former = records[n].formerRow;
        for (uint32_t i = columnCount; i-- > 0;)
            mColumns[i]->SetItemAlternate(n, alternate[former]);
        if (wasSelected[former]) {
            for (uint32_t i = columnCount; i-- > 0;)
                mColumns[i]->SetSelection(static_cast<int32_t>(n), -1, false);
        }
    }

    reattach();
    mSortColumn = column;
    return QS_S_OK;
}

// --- Handlers --------------------------------------------------------------------------------

int32_t LMultiColumnListBox::FindColumn(const NotificationDistributorRCPtr& distributorRCPtr, bool fromLast) const
{
    // Returns the index of the column that sent a notification, or -1 for a null or unknown
    // sender. Columns are compared as distributors, so both pointers refer to the same base part
    // of the object.
    const LNotificationDistributor* sender = distributorRCPtr.Get();
    const uint32_t count = mColumns.GetCount();
    for (uint32_t step = 0; sender != nullptr && step < count; ++step) {
        const uint32_t i = fromLast ? count - 1 - step : step;
        if (static_cast<const LNotificationDistributor*>(mColumns[i].Get()) == sender)
            return static_cast<int32_t>(i);
    }
    return -1;
}

NHRESULT LMultiColumnListBox::OnHeaderClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                            const ConstNotificationRCPtr&)
{
    const LNotificationDistributor* sender = distributorRCPtr.Get();
    // A header's index is used directly as the column to sort. The result is ignored, and a
    // standard exception goes to the debug output instead of leaving the notification handler.
    for (uint32_t n = mColumnHeaders.GetCount(); n-- > 0;) {
        if (static_cast<const LNotificationDistributor*>(mColumnHeaders[n].Get()) != sender)
            continue;
        RCPtr<LControl> holdRCPtr(this);
        try {
            // A header without a column of its own sorts nothing (PerformSort refuses).
            PerformSort(static_cast<int32_t>(n));
        } catch (const std::exception& failure) {
            // The click ends here; the table is as the failure left it.
            Platform::WriteDebugOutput(std::string(failure.what()) + "\n");
        }
        break;
    }
    return 1;
}

NHRESULT LMultiColumnListBox::OnColumnSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                      const ConstNotificationRCPtr&)
{
    // A sender that isn't a list box ends here, and the table's clients hear nothing.
    if (dynamic_cast<LListBox*>(distributorRCPtr.Get()) == nullptr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const int32_t sender = FindColumn(distributorRCPtr, true);
    const int32_t rows = GetRowCount();
    if (sender >= 0 && rows > 0) {
        const RCPtr<LListBox> sourceRCPtr = mColumns[static_cast<uint32_t>(sender)];
        // The first column's mode decides for all, so a mirrored row replaces the old selection in
        // a single-selection table and adds to it in a multiple-selection one.
        const bool exclusive = !mColumns[0]->mMultipleSelection;
        for (int32_t r = rows; r-- > 0;) {
            const uint32_t row = static_cast<uint32_t>(r);
            for (uint32_t i = mColumns.GetCount(); i-- > 0;) {
                if (static_cast<int32_t>(i) == sender)
                    continue;
                const bool selected = sourceRCPtr->IsItemSelected(row);
                const RCPtr<LListBox> columnRCPtr = mColumns[i];
                // Cells that already agree are skipped, so a change that reached several columns
                // by itself isn't applied twice.
                if (selected == columnRCPtr->IsItemSelected(row))
                    continue;
                ChangeQuietly(columnRCPtr, kSelectionChangeId, [&columnRCPtr, selected, r, row, exclusive] {
                    if (selected)
                        columnRCPtr->SetSelection(r, -1, exclusive);
                    else
                        columnRCPtr->DeselectItem(row);
                });
            }
        }
        // Rows are mirrored last to first, so a range leaves the other columns' carets on
        // its lowest row; the table's selected index is the first column's caret, which
        // must be the row the user's caret is on.
        const int32_t caret = sourceRCPtr->GetCaret();
        if (caret >= 0 && caret < rows && sourceRCPtr->IsItemSelected(static_cast<uint32_t>(caret))) {
            for (uint32_t i = mColumns.GetCount(); i-- > 0;) {
                const RCPtr<LListBox> columnRCPtr = mColumns[i];
                if (static_cast<int32_t>(i) == sender || columnRCPtr->GetCaret() == caret)
                    continue;
                // A row already selected takes no caret from SetSelection; taken off and
                // put back, it does, and the selection ends as it was.
                ChangeQuietly(columnRCPtr, kSelectionChangeId, [&columnRCPtr, caret, exclusive] {
                    columnRCPtr->DeselectItem(static_cast<uint32_t>(caret));
                    columnRCPtr->SetSelection(caret, -1, exclusive);
                });
            }
        }
    }
    // The table sends its own notification after the columns agree, so a client that asks for the
    // selected rows in its handler gets the new state.
    static const NotificationId kSelectionChange(kSelectionChangeId);
    Distribute(LNotification::Create(kSelectionChange));
    return 1;
}

NHRESULT LMultiColumnListBox::OnItemHoverChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                const ConstNotificationRCPtr& notificationRCPtr)
{
    const int32_t sender = FindColumn(distributorRCPtr, true);
    const auto* conditions =
        notificationRCPtr ? dynamic_cast<const LItemConditionsParam*>(notificationRCPtr->GetPayload().Get()) : nullptr;
    // The item index must not be negative, since it is converted to an unsigned row below.
    if (sender < 0 || conditions == nullptr || conditions->GetItemIndex() < 0)
        return 1;
    // Only a change between lit and unlit matters. Going from hover to highlighted, say, leaves
    // both masks lit and ends here.
    const bool before = (conditions->GetPreviousMask() & kConditionHoverOrHighlighted) != 0;
    const bool now = (conditions->GetCurrentMask() & kConditionHoverOrHighlighted) != 0;
    // Only a pointer over a row lights its row up; a highlight the control gave, which
    // is no hover, goes no further, so the exchange between the columns ends.
    bool highlight = false;
    if (now && !before && conditions->IsHover())
        highlight = true;
    else if (!(before && !now))
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t row = static_cast<uint32_t>(conditions->GetItemIndex());
    for (uint32_t i = mColumns.GetCount(); i-- > 0;) {
        if (static_cast<int32_t>(i) == sender)
            continue;
        const RCPtr<LListBox> columnRCPtr = mColumns[i];
        columnRCPtr->SetItemHighlighted(row, highlight);
    }
    return 1;
}

void LMultiColumnListBox::ResendItemNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                 const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!notificationRCPtr)
        return;
    // Both halves start at -1, which stays for whatever can't be told: a sender that is no column,
    // or a payload without a row number. Item 4 of "listboxNoScroll2" is sent on as column 1, row
    // 4, under the id it came with.
    RCPtr<CellIndexParam> cellRCPtr(new CellIndexParam(-1, -1));
    if (const auto* row = dynamic_cast<const LHolder<int>*>(notificationRCPtr->GetPayload().Get()))
        cellRCPtr->second = row->GetValue();
    cellRCPtr->first = FindColumn(distributorRCPtr, false);
    RCPtr<LControl> holdRCPtr(this);
    Distribute(LNotification::Create(notificationRCPtr->GetId(), RCPtr<LRefCountedObject>(cellRCPtr)));
}

NHRESULT LMultiColumnListBox::OnItemActivated(const NotificationDistributorRCPtr& distributorRCPtr,
                                              const ConstNotificationRCPtr& notificationRCPtr)
{
    ResendItemNotification(distributorRCPtr, notificationRCPtr);
    return 1;
}

NHRESULT LMultiColumnListBox::OnItemDoubleClicked(const NotificationDistributorRCPtr& distributorRCPtr,
                                                  const ConstNotificationRCPtr& notificationRCPtr)
{
    ResendItemNotification(distributorRCPtr, notificationRCPtr);
    return 1;
}

NHRESULT LMultiColumnListBox::OnItemRightClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                               const ConstNotificationRCPtr& notificationRCPtr)
{
    ResendItemNotification(distributorRCPtr, notificationRCPtr);
    return 1;
}

NHRESULT LMultiColumnListBox::OnItemEdited(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    ResendItemNotification(distributorRCPtr, notificationRCPtr);
    return 1;
}

NHRESULT LMultiColumnListBox::OnFirstColumnScrollOffsetChange(const NotificationDistributorRCPtr&,
                                                              const ConstNotificationRCPtr&)
{
    if (mColumns.GetCount() == 0)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    // The first column has moved by itself, for example to show its caret, so the table takes over
    // its offset; ScrollCache is the step that hands an offset to the other columns.
    SetScrollOffset(mColumns[0]->GetScrollOffset());
    return 1;
}

NHRESULT LMultiColumnListBox::OnFirstColumnClientExtentChange(const NotificationDistributorRCPtr&,
                                                              const ConstNotificationRCPtr&)
{
    if (mColumns.GetCount() == 0)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    // The list box scrolls by its rows; so does the control's bar.
    mVerticalItemSize = mColumns[0]->GetItemHeight();
    UpdateScrollBarRanges();
    // The first column's row area is the height of the table's extent, so it must be taken over
    // whenever that column reports a change.
    UpdateClientExtent();
    return 1;
}

} // namespace QS
