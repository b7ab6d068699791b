#include "QSFramework/Controls/CheckedListBoxItem.h"

#include "QSFramework/Controls/Button.h"

namespace QS {

LCheckedListBoxItem::LCheckedListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LListBoxItem(parentRCPtr, name) {}

LCheckedListBoxItem::~LCheckedListBoxItem() = default;

void LCheckedListBoxItem::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                              const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mCheckedListBoxItemHandlerRCPtr &&
        mCheckedListBoxItemHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LListBoxItem::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LCheckedListBoxItem::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mCheckedListBoxItemHandlerRCPtr)
        mCheckedListBoxItemHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LListBoxItem::Detach(distributorRCPtr, id);
}

Result LCheckedListBoxItem::Initialize()
{
    const Result result = LListBoxItem::Initialize();
    mCheckedListBoxItemHandlerRCPtr = new LNotificationHandler<LCheckedListBoxItem>(this);
    return result;
}

Result LCheckedListBoxItem::SetItemEntry(const LListBox::ItemEntry& entry, bool notify)
{
    return LListBoxItem::SetItemEntry(entry, notify);
}

bool LCheckedListBoxItem::SelectLookState(uint32_t lookIndex, bool)
{
    return SetLookWeight(lookIndex, 1.0f, true) >= 0;
}

RCPtr<LButton> LCheckedListBoxItem::GetCheckBox() const { return RCPtr<LButton>::Downcast(GetChild(QSW("checkBox"))); }

Result LCheckedListBoxItem::SelectCheckBoxLook(uint32_t, bool) { return QS_S_FALSE; }

void LCheckedListBoxItem::SetCheckBoxValue(bool) {}

void LCheckedListBoxItem::SetCheckBoxIcon(const RCPtr<LBitmap>&) {}

void LCheckedListBoxItem::ShowCheckBox(bool) {}

NHRESULT LCheckedListBoxItem::OnCheckBoxHoverChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return NH_FORWARD_TO_BASE;
}

} // namespace QS
