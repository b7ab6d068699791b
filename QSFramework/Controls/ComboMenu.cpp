#include "QSFramework/Controls/ComboMenu.h"

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/HostedDropDown.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

LComboMenu::LComboMenu(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDropDownControl(parentRCPtr, name) {}

LComboMenu::~LComboMenu() = default;

void LComboMenu::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    DispatchThenDropDown(mComboMenuHandlerRCPtr, distributorRCPtr, notificationRCPtr);
}

Result LComboMenu::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return DetachThenDropDown(mComboMenuHandlerRCPtr, distributorRCPtr, id);
}

Result LComboMenu::Initialize()
{
    if (Failed(LDropDownControl::Initialize()))
        return QS_E_FAIL;
    mComboMenuHandlerRCPtr = new LNotificationHandler<LComboMenu>(this);
    // Without its menu the control is a button that never opens.
    const RCPtr<LPopupMenu> popupRCPtr = GetPopupMenuChild();
    if (!popupRCPtr)
        return QS_S_OK;
    // A failed registration costs only that reaction of the look.
    mComboMenuHandlerRCPtr->RegisterForNotification(&LComboMenu::OnPopupItemActivated, popupRCPtr,
                                                    QSW("NID_ITEM_ACTIVATED"), 0);
    mComboMenuHandlerRCPtr->RegisterForNotification(&LComboMenu::OnPopupVisibilityChange, popupRCPtr,
                                                    QSW("NID_VISIBLITY_CONDITION_CHANGE"), 0);
    // The popup stays this control's child for its whole life: a choice, Escape or the
    // focus leaving must not close and destroy it; this control hides it instead.
    popupRCPtr->SetCloseOnActivation(false);
    return QS_S_OK;
}

void LComboMenu::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    UpdateLook();
    if (conditionsRCPtr) {
        const uint32_t previous = conditionsRCPtr->GetPreviousMask();
        const uint32_t current = conditionsRCPtr->GetCurrentMask();
        // An open menu moves to the entry the pointer reaches, without a click, as in
        // a menu bar.
        if ((current & kConditionHover) != 0 && (previous & kConditionHover) == 0 && IsEnabled(true)) {
            const RCPtr<LComboMenu> openRCPtr = FindOpenSibling();
            if (openRCPtr && openRCPtr.Get() != this) {
                openRCPtr->ShowDropDown(false);
                ShowDropDown(true);
            }
        }
        if ((current & kConditionLeftPressed) != 0 && (previous & kConditionLeftPressed) == 0) {
            // The conditions carry the press in the parent's coordinates.
            const RCPtr<LPopupMenu> popupRCPtr = GetPopupMenuChild();
            const DoublePoint popupPosition =
                popupRCPtr ? DoublePoint{popupRCPtr->GetRect().x, popupRCPtr->GetRect().y} : DoublePoint{0.0, 0.0};
            mPopupPressPoint = {conditionsRCPtr->GetPoint().x - GetRect().x - popupPosition.x,
                                conditionsRCPtr->GetPoint().y - GetRect().y - popupPosition.y};
        }
    }
    LDropDownControl::OnConditionsChanged(conditionsRCPtr);
}

bool LComboMenu::IsDropDownVisible() const
{
    const RCPtr<LPopupMenu> popupRCPtr = GetPopupMenuChild();
    return IsPartOpen(popupRCPtr);
}

Result LComboMenu::ShowDropDown(bool show)
{
    const RCPtr<LPopupMenu> popupRCPtr = GetPopupMenuChild();
    if (!popupRCPtr)
        return QS_S_OK;
    RCPtr<LControl> holdRCPtr(this);
    if (!show) {
        popupRCPtr->SetVisible(false);
        UpdateLook();
        return QS_S_OK;
    }

    // The popup keeps inside the root control's right edge, and goes back to the skin's
    // offset as soon as it fits there again.
    const DoublePoint popupBefore{popupRCPtr->GetRect().x, popupRCPtr->GetRect().y};
    HostedDropDown::KeepInsideRoot(*this, *popupRCPtr, 0, false);

    popupRCPtr->SetVisible(true);
    popupRCPtr->SetFocus(true);
    UpdateLook();
    // The press that opened the menu goes on in it, so that it can be dragged onto an
    // item and released there. It was measured against where the popup lay then.
    if (GetConditionFlags().leftPressed) {
        const DoublePoint handOver{mPopupPressPoint.x + popupBefore.x - popupRCPtr->GetRect().x,
                                   mPopupPressPoint.y + popupBefore.y - popupRCPtr->GetRect().y};
        popupRCPtr->BeginMouseDrag(LRootWindow::kLeftButton, RoundHalfAway<int32_t>(handOver.x),
                                   RoundHalfAway<int32_t>(handOver.y));
    }
    return QS_S_OK;
}

RCPtr<LPopupMenu> LComboMenu::GetPopupMenuChild() const
{
    return RCPtr<LPopupMenu>::Downcast(GetChild(QSW("popupMenu")));
}

NHRESULT LComboMenu::OnPopupItemActivated(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    RCPtr<LControl> holdRCPtr(this);
    if (const RCPtr<LPopupMenu> popupRCPtr = GetPopupMenuChild())
        popupRCPtr->SetVisible(false);
    UpdateLook();
    return 1;
}

NHRESULT LComboMenu::OnPopupVisibilityChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    UpdateLook();
    return 0;
}

void LComboMenu::UpdateLook()
{
    uint32_t index = 0;
    if (!IsEnabled(true))
        index = 3;
    else if (IsDropDownVisible())
        index = 2;
    else if (GetConditionFlags().hover)
        index = 1;
    SelectLook(index);
}

RCPtr<LComboMenu> LComboMenu::FindOpenSibling() const
{
    const RCPtr<LControl>& parentRCPtr = GetParent();
    if (!parentRCPtr)
        return nullptr;
    for (uint32_t i = parentRCPtr->GetChildCount(); i-- > 0;) {
        const RCPtr<LComboMenu> siblingRCPtr = RCPtr<LComboMenu>::Downcast(parentRCPtr->GetChildAt(i));
        if (siblingRCPtr && siblingRCPtr->IsDropDownVisible())
            return siblingRCPtr;
    }
    return nullptr;
}

} // namespace QS
