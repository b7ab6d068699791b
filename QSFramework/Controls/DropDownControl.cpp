#include "QSFramework/Controls/DropDownControl.h"

#include "QSFramework/Notification/Notification.h"

namespace QS {

LDropDownControl::LDropDownControl(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name)
{
}

LDropDownControl::~LDropDownControl() = default;

void LDropDownControl::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mDropDownHandlerRCPtr &&
        mDropDownHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LDropDownControl::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mDropDownHandlerRCPtr)
        mDropDownHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

Result LDropDownControl::Initialize()
{
    const Result result = LControl::Initialize();
    mDropDownHandlerRCPtr = new LNotificationHandler<LDropDownControl>(this);
    return result;
}

Result LDropDownControl::SetFocus(bool forward) { return LControl::SetFocus(forward); }

void LDropDownControl::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LControl::OnConditionsChanged(conditionsRCPtr);
}

bool LDropDownControl::KillFocus() { return LControl::KillFocus(); }

NHRESULT LDropDownControl::OnMouseDown(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

Result LDropDownControl::ShowPart(const RCPtr<LControl>& partRCPtr, bool show)
{
    if (!partRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    if (show) {
        // Only a placed control has a window to open in.
        if (GetParent())
            Distribute(LNotification::Create(QSW("NID_DROPDOWN_OPENING"), nullptr));
        partRCPtr->SetVisible(true);
    } else {
        partRCPtr->SetVisible(false);
    }
    return QS_S_OK;
}

} // namespace QS
