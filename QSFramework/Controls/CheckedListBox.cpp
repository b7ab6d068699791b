#include "QSFramework/Controls/CheckedListBox.h"

namespace QS {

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
    return mCheckedItemRecords.GetCount();
}

int32_t LCheckedListBox::SetItemCount(uint32_t count)
{
    const int32_t result = LListBox::SetItemCount(count);
    UpdateCheckedCount();
    return result;
}

LCheckedListBox::CheckedItemRecord& LCheckedListBox::GetItemEntry(uint32_t index)
{
    return mCheckedItemRecords[index];
}

Result LCheckedListBox::InsertItemEntry(uint32_t index)
{
    mCheckedItemRecords.InsertAt(index, CheckedItemRecord());
    return QS_S_OK;
}

Result LCheckedListBox::RemoveItemEntry(uint32_t index)
{
    mCheckedItemRecords.RemoveCount(index, 1);
    return QS_S_OK;
}

void LCheckedListBox::UpdateCheckedCount()
{
    int32_t checked = 0;
    for (uint32_t i = 0; i < mCheckedItemRecords.GetCount(); ++i) {
        if (mCheckedItemRecords[i].checked)
            ++checked;
    }
    mCheckedCount = checked;
}

} // namespace QS
