#pragma once
// The plain container: a scroll view that routes keys through nested containers (local
// hot keys, unhandled keys, Tab navigation).
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/ScrollView.h"

namespace QS {

class LPanel : public LScrollView {
public:
    LPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LPanel() override;

    // Its own handlers first, then the scroll view's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the scroll view's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    Result Initialize() override;

protected:
    RCPtr<LNotificationHandler<LPanel>> mPanelHandlerRCPtr;
};

} // namespace QS
