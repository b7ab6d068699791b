#include "QSFramework/Controls/PopupMenu.h"

#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/PopupPlacement.h"

namespace QS {

namespace {

// A full-width row at its place in the list.
RCPtr<LLayoutDescriptor> RowLayout(uint32_t index)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    layoutRCPtr->position[0].reference = PositionReference::Parent;
    layoutRCPtr->size[0].reference = SizeReference::Parent;
    layoutRCPtr->size[0].relOffset = 1.0f;
    layoutRCPtr->position[1].reference = PositionReference::Parent;
    layoutRCPtr->position[1].absOffset = index * LPopupMenu::kItemHeight;
    layoutRCPtr->size[1].reference = SizeReference::Self;
    layoutRCPtr->size[1].absOffset = LPopupMenu::kItemHeight;
    return layoutRCPtr;
}

} // namespace

LPopupMenu::ItemControl::ItemControl(const RCPtr<LControl>& parentRCPtr, const WString& name, uint32_t index)
    : LControl(parentRCPtr, name), mIndex(index)
{
}

RCPtr<LPopupMenu::ItemControl> LPopupMenu::ItemControl::Make(const RCPtr<LPopupMenu>& popupRCPtr, uint32_t index)
{
    RCPtr<ItemControl> controlRCPtr(new ItemControl(nullptr, WString::Format(QSW("menuItem%u"), index), index));
    controlRCPtr->mLayoutRCPtr = RowLayout(index);
    controlRCPtr->Initialize();
    controlRCPtr->mInitialized = true;
    if (controlRCPtr->SetParent(popupRCPtr) != QS_S_OK)
        return nullptr;
    return controlRCPtr;
}

void LPopupMenu::ItemControl::HandleLeftClick(const RCPtr<LMouseButtonParam>&)
{
    if (RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(GetParent()))
        popupRCPtr->ActivateMenuItem(mIndex);
}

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

bool LPopupMenu::IsItemSelectable(uint32_t index) const
{
    const RCPtr<LMenuItemDescriptor> itemRCPtr =
        mMenuRCPtr && index < mMenuRCPtr->GetItemCount() ? mMenuRCPtr->GetItem(index) : nullptr;
    return itemRCPtr && itemRCPtr->IsEnabled() && !itemRCPtr->IsSeparator();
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

RCPtr<LPopupMenu::ItemControl> LPopupMenu::GetItemControl(uint32_t index) const
{
    return index < mItemControls.GetCount() ? mItemControls[index] : RCPtr<ItemControl>();
}

void LPopupMenu::RemoveItemControls()
{
    RCPtr<ItemControl> itemRCPtr;
    while (mItemControls.RemoveLast(itemRCPtr) >= 0 && itemRCPtr) {
        itemRCPtr->Destroy();
        itemRCPtr = nullptr;
    }
}

Result LPopupMenu::SetMenuDescriptor(const RCPtr<LMenuDescriptor>& menuRCPtr)
{
    if (!menuRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LPopupMenu> holdRCPtr(this);
    RemoveItemControls();
    mMenuRCPtr = menuRCPtr;
    const uint32_t count = menuRCPtr->GetItemCount();
    for (uint32_t i = 0; i < count; ++i) {
        const RCPtr<LMenuItemDescriptor> itemRCPtr = menuRCPtr->GetItem(i);
        RCPtr<ItemControl> controlRCPtr = ItemControl::Make(holdRCPtr, i);
        if (!controlRCPtr)
            continue;
        if (!itemRCPtr->IsSeparator())
            controlRCPtr->SetLabelText(itemRCPtr->GetText(), false);
        controlRCPtr->SetEnabled(itemRCPtr->IsEnabled());
        mItemControls.Add(controlRCPtr);
    }
    // The popup is as tall as its rows.
    PositionRecord position;
    SizeRecord size;
    if (GetPlacement(1, position, size) == QS_S_OK) {
        size.reference = SizeReference::Self;
        size.relOffset = 0.0f;
        size.absOffset = (count > 0 ? count : 1) * kItemHeight * GetScale();
        SetPlacement(1, position, size);
    }
    // Rows are placed in the popup as it now is.
    for (uint32_t i = 0; i < mItemControls.GetCount(); ++i)
        mItemControls[i]->UpdateLayout();
    return QS_S_OK;
}

void LPopupMenu::ShowAtMousePosition()
{
    RCPtr<LControl> holdRCPtr(this);
    if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow()) {
        const IntPoint cursor = rootWindowRCPtr->GetCursorPosition();
        const IntRect window = rootWindowRCPtr->GetWindowRect();
        PlaceAtWindowPoint(*this, FitInsideWindow(cursor, GetRect().GetSize(), {window.width, window.height}));
    }
    SetVisible(true);
    if (!mConditions.hasFocus)
        SetFocus(true);
}

Result LPopupMenu::ActivateMenuItem(uint32_t index)
{
    const RCPtr<LMenuItemDescriptor> itemRCPtr = mMenuRCPtr ? mMenuRCPtr->GetItem(index) : nullptr;
    if (!itemRCPtr || itemRCPtr->IsSeparator() || !itemRCPtr->IsEnabled())
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    SetVisible(false);
    if (mNotificationTargetRCPtr) {
        SendNotificationTo(mNotificationTargetRCPtr, itemRCPtr->GetCommandId().GetString(),
                           LMenuActivationParam::Create(mMenuRCPtr, static_cast<int32_t>(index)));
    }
    CloseMenu();
    return QS_S_OK;
}

void LPopupMenu::CloseMenu()
{
    if (mClosing)
        return;
    mClosing = true;
    RCPtr<LControl> holdRCPtr(this);
    if (RCPtr<LControl> parentRCPtr = GetParent())
        parentRCPtr->ScheduleDestroyChild(holdRCPtr);
    else
        SetVisible(false);
}

void LPopupMenu::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LControl::OnConditionsChanged(conditionsRCPtr);
    constexpr uint32_t kFocus = kConditionHasFocus | kConditionContainsFocus;
    // Only a loss counts: the popup is shown before it takes the focus.
    const bool lostFocus =
        (conditionsRCPtr->GetPreviousMask() & kFocus) != 0 && (conditionsRCPtr->GetCurrentMask() & kFocus) == 0;
    if (lostFocus && !mClosing && IsVisible(false))
        CloseMenu();
}

} // namespace QS
