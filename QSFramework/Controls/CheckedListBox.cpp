#include "QSFramework/Controls/CheckedListBox.h"

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CheckedListBoxItem.h"

namespace QS {

WString LIndexedDataParam::ToString() const { return WString(); }

WString LIndexedDataWithValueParam::ToString() const { return LIndexedDataParam::ToString(); }

LCheckedListBox::LCheckedListBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LListBox(parentRCPtr, name)
{
}

LCheckedListBox::~LCheckedListBox() = default;

void LCheckedListBox::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mCheckedListBoxHandlerRCPtr &&
        mCheckedListBoxHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LListBox::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LCheckedListBox::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mCheckedListBoxHandlerRCPtr)
        mCheckedListBoxHandlerRCPtr->Unregister(distributorRCPtr, id);
    if (mListBoxHandlerRCPtr)
        mListBoxHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LScrollView::Detach(distributorRCPtr, id);
}

Result LCheckedListBox::Initialize()
{
    const Result result = LListBox::Initialize();
    if (Failed(result))
        return result;
    mCheckedListBoxHandlerRCPtr = new LNotificationHandler<LCheckedListBox>(this);
    return result;
}

uint32_t LCheckedListBox::GetItemCount() const
{
    return mCheckedItemEntries.GetCount();
}

int32_t LCheckedListBox::SetItemCount(uint32_t count)
{
    const int32_t result = LListBox::SetItemCount(count);
    RecountCheckedItems();
    return result;
}

Result LCheckedListBox::AddItemControl() { return LListBox::AddItemControl(); }

Result LCheckedListBox::UpdateItemControl(int32_t index, int32_t& slot) { return LListBox::UpdateItemControl(index, slot); }

Result LCheckedListBox::SwapItemEntries(uint32_t a, uint32_t b)
{
    std::swap(mCheckedItemEntries[a], mCheckedItemEntries[b]);
    return QS_S_OK;
}

LCheckedListBox::CheckedItemEntry& LCheckedListBox::GetItemEntry(uint32_t index)
{
    return mCheckedItemEntries[index];
}

Result LCheckedListBox::InsertItemEntry(uint32_t index)
{
    mCheckedItemEntries.InsertAt(index, CheckedItemEntry());
    return QS_S_OK;
}

Result LCheckedListBox::RemoveItemEntry(uint32_t index)
{
    mCheckedItemEntries.RemoveCount(index, 1);
    return QS_S_OK;
}

void LCheckedListBox::SetCheckBoxesToggle(bool toggle) { mCheckBoxesToggle = toggle; }

void LCheckedListBox::RecountCheckedItems()
{
    int32_t checked = 0;
    for (uint32_t i = 0; i < mCheckedItemEntries.GetCount(); ++i) {
        if (mCheckedItemEntries[i].checked)
            ++checked;
    }
    mCheckedCount = checked;
}

LCheckedListBox::CheckedItemEntry& LCheckedListBox::GetCheckedItemEntry(uint32_t index) { return GetItemEntry(index); }

void LCheckedListBox::SetCheckBoxesPassive(bool passive) { mCheckBoxesPassive = passive; }

bool LCheckedListBox::IsItemChecked(uint32_t index)
{
    return index < GetItemCount() && GetCheckedItemEntry(index).checked;
}

void LCheckedListBox::SetItemChecked(uint32_t, bool) {}

Result LCheckedListBox::SetItemIcon(uint32_t, const RCPtr<LBitmap>&) { return QS_E_FAIL; }

RCPtr<LBitmap> LCheckedListBox::GetItemIcon(uint32_t) { return nullptr; }

Result LCheckedListBox::GetIconSize(int32_t& width, int32_t& height)
{
    width = 16;
    height = 16;
    return QS_E_FAIL;
}

RCPtr<LCheckedListBoxItem> LCheckedListBox::GetCheckedItemControl(uint32_t slot)
{
    return RCPtr<LCheckedListBoxItem>::Downcast(GetItemControl(slot));
}

NHRESULT LCheckedListBox::OnItemCheckChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 1; }

NHRESULT LCheckedListBox::OnItemCheckBoxClicked(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 1; }

} // namespace QS
