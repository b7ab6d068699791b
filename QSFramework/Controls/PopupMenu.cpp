// The popup's rows: building them from the menu, their widths and heights, hot-key
// texts, item states, the string-table menu, showing at the pointer and status texts.
#include "QSFramework/Controls/PopupMenu.h"

#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/NotificationQueue.h"

namespace QS {

LPopupMenu::LPopupMenu(const RCPtr<LControl>& parentRCPtr, const WString& name) : LCheckedListBox(parentRCPtr, name)
{
}

LPopupMenu::~LPopupMenu() = default;

void LPopupMenu::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mPopupMenuHandlerRCPtr &&
        mPopupMenuHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LCheckedListBox::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LPopupMenu::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mPopupMenuHandlerRCPtr)
        mPopupMenuHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LCheckedListBox::Detach(distributorRCPtr, id);
}

Result LPopupMenu::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    return LCheckedListBox::ApplyDescriptor(descriptorRCPtr);
}

Result LPopupMenu::Initialize()
{
    const Result result = LCheckedListBox::Initialize();
    mPopupMenuHandlerRCPtr = new LNotificationHandler<LPopupMenu>(this);
    mNotFocusable = false;
    mFocusScope = true;
    return result;
}

int32_t LPopupMenu::OnInitialized()
{
    SetClip(false);
    SetVisible(false);
    return 0;
}

Result LPopupMenu::AddItemControl() { return LCheckedListBox::AddItemControl(); }

Result LPopupMenu::UpdateItemControl(int32_t index, int32_t& slot) { return LCheckedListBox::UpdateItemControl(index, slot); }

int32_t LPopupMenu::GetContentHeight() { return LCheckedListBox::GetContentHeight(); }

bool LPopupMenu::IsItemSelectable(uint32_t index) const
{
    const RCPtr<LMenuItemDescriptor> itemRCPtr =
        mMenuRCPtr && index < mMenuRCPtr->GetItemCount() ? mMenuRCPtr->GetItem(index) : nullptr;
    return itemRCPtr && itemRCPtr->IsEnabled() && !itemRCPtr->IsSeparator();
}

int32_t LPopupMenu::GetMenuItemWidth(uint32_t) { return 0; }

Result LPopupMenu::SetMenuDescriptor(const RCPtr<LMenuDescriptor>& menuRCPtr)
{
    if (!menuRCPtr)
        return QS_E_INVALIDARG;
    mMenuRCPtr = menuRCPtr;
    return RebuildItems();
}

Result LPopupMenu::RebuildItems() { return QS_S_FALSE; }

Result LPopupMenu::FillHotKeyTexts(const RCPtr<LMenuDescriptor>&) { return QS_E_FAIL; }

void LPopupMenu::UpdateItemStates() {}

Result LPopupMenu::ApplyItemInfo(uint32_t, const MenuItemInfo&) { return QS_E_INVALIDARG; }

Result LPopupMenu::BuildFromStringTable() { return QS_S_FALSE; }

Result LPopupMenu::SetNotificationTargetFrom(const RCPtr<LNotificationQueue>& queueRCPtr)
{
    return queueRCPtr ? QS_E_FAIL : QS_E_INVALIDARG;
}

NotificationReceiverRCPtr LPopupMenu::GetMenuTarget() const { return mNotificationTargetRCPtr; }

Result LPopupMenu::ShowAtMousePosition()
{
    SetVisible(true);
    return QS_S_OK;
}

IntPoint LPopupMenu::PlaceAtPointer(const IntPoint& pointer, const IntPoint&, const IntPoint&) { return pointer; }

void LPopupMenu::ApplySizeLimits() {}

NHRESULT LPopupMenu::OnItemHoverCondition(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return NH_FORWARD_TO_BASE;
}

} // namespace QS
