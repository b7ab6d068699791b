#include "QSFramework/Controls/ComboMenu.h"

#include "QSFramework/Controls/PopupMenu.h"

namespace QS {

LComboMenu::LComboMenu(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDropDownControl(parentRCPtr, name) {}

LComboMenu::~LComboMenu() = default;

void LComboMenu::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    LDropDownControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LComboMenu::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return LDropDownControl::Detach(distributorRCPtr, id);
}

Result LComboMenu::Initialize() { return LDropDownControl::Initialize(); }

int32_t LComboMenu::OnInitialized() { return 0; }

void LComboMenu::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LDropDownControl::OnConditionsChanged(conditionsRCPtr);
}

bool LComboMenu::IsDropDownVisible() const { return false; }

Result LComboMenu::ShowDropDown(bool) { return 0; }

RCPtr<LPopupMenu> LComboMenu::GetPopupMenuChild() const
{
    return RCPtr<LPopupMenu>::Downcast(GetChild(QSW("popupMenu")));
}

} // namespace QS
