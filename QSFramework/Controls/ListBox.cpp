#include "QSFramework/Controls/ListBox.h"

#include <algorithm>
#include <limits>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

bool IsSelectedValue(double value)
{
    return value >= 0.5;
}

} // namespace

LListBox::LListBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LListBox::~LListBox() = default;

void LListBox::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mListBoxHandlerRCPtr &&
        mListBoxHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LScrollView::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LListBox::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mListBoxHandlerRCPtr)
        mListBoxHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LScrollView::Detach(distributorRCPtr, id);
}

Result LListBox::Initialize()
{
    const Result result = LScrollView::Initialize();
    if (Failed(result))
        return result;
    mListBoxHandlerRCPtr = new LNotificationHandler<LListBox>(this);
    return result;
}

// --- Items ---------------------------------------------------------------------------------

uint32_t LListBox::GetItemCount() const
{
    return mItemRecords.GetCount();
}

LListBox::ItemRecord& LListBox::GetItemRecord(uint32_t index)
{
    return mItemRecords[index];
}

Result LListBox::InsertItemRecord(uint32_t index)
{
    mItemRecords.InsertAt(index, ItemRecord());
    return QS_S_OK;
}

Result LListBox::RemoveItemRecord(uint32_t index)
{
    mItemRecords.RemoveCount(index, 1);
    return QS_S_OK;
}

bool LListBox::IsItemSelectable(uint32_t) const
{
    return true;
}

int32_t LListBox::SetItemCount(uint32_t count)
{
    if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return QS_E_INVALIDARG;
    while (GetItemCount() < count) {
        const uint32_t before = GetItemCount();
        if (Failed(InsertItemRecord(before)) || GetItemCount() == before)
            break;
    }
    while (GetItemCount() > count)
        RemoveItem(GetItemCount() - 1);
    const int32_t reached = static_cast<int32_t>(GetItemCount());
    return GetItemCount() == count ? reached : -reached;
}

Result LListBox::SetItemTexts(const StringArrayT<WChar, char>& texts)
{
    return SetItemObjects(CreateStringTagArray(texts));
}

Result LListBox::SetItemObjects(const RCPtr<ItemObjectArray>& objectsRCPtr)
{
    if (!objectsRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t count = objectsRCPtr->GetCount();
    SetItemCount(count);
    // Item controls are bound once, after the last object is in.
    const bool wasBulk = mBulkUpdate;
    mBulkUpdate = true;
    Result result = QS_S_OK;
    for (uint32_t i = count; i-- > 0;) {
        result = SetItemObject(i, (*objectsRCPtr)[i]);
        if (Failed(result))
            break;
    }
    mBulkUpdate = wasBulk;
    return result;
}

Result LListBox::SetItemObject(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr)
{
    if (index < GetItemCount())
        GetItemRecord(index).object = objectRCPtr;
    return QS_S_OK;
}

RCPtr<LTaggableObject> LListBox::GetItemObjectAt(uint32_t index)
{
    return index < GetItemCount() ? GetItemRecord(index).object : RCPtr<LTaggableObject>();
}

Result LListBox::RemoveItems(uint32_t start, uint32_t count)
{
    if (count == 0)
        return QS_S_FALSE;
    if (static_cast<uint64_t>(start) + count > GetItemCount())
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    for (uint32_t i = start + count; i-- > start;)
        RemoveItem(i);
    return QS_S_OK;
}

bool LListBox::RemoveAllItems()
{
    return RemoveItems(0, GetItemCount()) >= 0;
}

void LListBox::RemoveItem(uint32_t index)
{
    DeselectItem(index);
    RemoveItemRecord(index);
    const int32_t removed = static_cast<int32_t>(index);
    if (removed < mCaret) {
        if (removed < mAnchor) {
            --mCaret;
            --mAnchor;
        } else {
            mCaret = mAnchor = -1;
        }
    } else if (removed < mAnchor) {
        mCaret = mAnchor = -1;
    }
}

// --- Selection -----------------------------------------------------------------------------

bool LListBox::IsItemSelected(uint32_t index)
{
    return index < GetItemCount() && IsSelectedValue(GetItemRecord(index).selectionValue);
}

void LListBox::SetItemSelectionValue(uint32_t index, double value)
{
    if (index >= GetItemCount())
        return;
    ItemRecord& record = GetItemRecord(index);
    const bool was = IsSelectedValue(record.selectionValue);
    const bool now = IsSelectedValue(value);
    if (was != now)
        mSelectedCount += now ? 1 : -1;
    record.selectionValue = value;
}

int32_t LListBox::SetSelection(int32_t first, int32_t last, bool exclusive)
{
    const int32_t count = static_cast<int32_t>(GetItemCount());
    if (first < 0 || first >= count)
        return QS_E_INVALIDARG;
    if (last < 0)
        last = first;
    last = std::min(last, count - 1);
    if (first == last && IsItemSelected(static_cast<uint32_t>(first)) && (!exclusive || mSelectedCount == 1))
        return first;
    RCPtr<LControl> holdRCPtr(this);
    mAnchor = first;
    mCaret = last;
    bool changed = false;
    if (exclusive) {
        const int32_t low = std::min(first, last);
        const int32_t high = std::max(first, last);
        for (int32_t i = count - 1; i >= 0; --i) {
            const bool inside = i >= low && i <= high;
            if (inside != IsItemSelected(static_cast<uint32_t>(i))) {
                SetItemSelectionValue(static_cast<uint32_t>(i), inside ? 1.0 : 0.0);
                changed = true;
            }
        }
    } else {
        const int32_t step = last >= first ? 1 : -1;
        for (int32_t i = first;; i += step) {
            mCaret = i;
            if (!IsItemSelected(static_cast<uint32_t>(i))) {
                SetItemSelectionValue(static_cast<uint32_t>(i), 1.0);
                changed = true;
            }
            if (i == last)
                break;
        }
    }
    if (changed)
        NotifySelectionChanged();
    return first;
}

Result LListBox::DeselectItem(uint32_t index)
{
    if (!IsItemSelected(index))
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    SetItemSelectionValue(index, 0.0);
    const int32_t item = static_cast<int32_t>(index);
    auto selected = [this](int32_t i) { return i >= 0 && IsItemSelected(static_cast<uint32_t>(i)); };
    if (mSelectedCount == 0) {
        mCaret = mAnchor = -1;
    } else if (item != mCaret) {
        if (mAnchor == item)
            mAnchor = selected(item + 1) ? item + 1 : (selected(item - 1) ? item - 1 : -1);
    } else {
        const int32_t oldCaret = mCaret;
        int32_t caret;
        if (selected(item + 1)) {
            caret = item + 1;
        } else if (selected(item - 1)) {
            caret = item - 1;
        } else if (mAnchor >= 0 && mAnchor < static_cast<int32_t>(GetItemCount()) && mAnchor != item) {
            caret = mAnchor;
        } else {
            caret = -1;
            for (int32_t i = static_cast<int32_t>(GetItemCount()) - 1; i >= 0 && caret < 0; --i) {
                if (selected(i))
                    caret = i;
            }
            mAnchor = caret;
        }
        if (mAnchor == oldCaret)
            mAnchor = caret;
        mCaret = caret;
    }
    NotifySelectionChanged();
    return QS_S_OK;
}

void LListBox::DeselectAll()
{
    RCPtr<LControl> holdRCPtr(this);
    bool changed = false;
    for (uint32_t i = GetItemCount(); i-- > 0;) {
        if (IsItemSelected(i)) {
            SetItemSelectionValue(i, 0.0);
            changed = true;
        }
    }
    mCaret = mAnchor = -1;
    if (changed)
        NotifySelectionChanged();
}

void LListBox::NotifySelectionChanged()
{
    if (!mDropDownMode)
        Distribute(LNotification::Create(QSW("NID_SELECTION_CHANGE"), nullptr));
}

} // namespace QS
