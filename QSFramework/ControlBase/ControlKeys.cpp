// Keys at a control: its own and its siblings' local hot keys, HandleKey, Tab, and the
// window's and the application's hot keys; menu commands bound to hot keys; tooltips.
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

Result LControl::OnKeyEvent(const RCPtr<LKeyParam>&) { return 1; }
Result LControl::HandleKey(const RCPtr<LKeyParam>&) { return 1; }
Result LControl::OnSiblingKey(const RCPtr<LKeyParam>&) { return 1; }
NHRESULT LControl::OnSiblingKeyNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 1;
}
Result LControl::ProcessHotKey(const RCPtr<LKeyParam>&) { return 1; }
void LControl::SortByTabOrder(const RCPtr<LKeyParam>&, const RCPtrArray<LNotificationReceiver>&,
                              ArrayBuffer<uint32_t>& order)
{
    order.SetCount(0);
}
KeyCode LControl::GetLocalHotKey(const WChar*) const { return KeyCode(); }
NHRESULT LControl::ForwardMenuCommand(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 1; }
Result LControl::ShowToolTip(bool) { return 0; }

} // namespace QS
