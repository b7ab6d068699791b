#pragma once
// The scrolling container: a client area that shows a window onto a larger content
// area, with optional bars and a corner piece from its own skin children.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LScrollView : public LControl {
public:
    LScrollView(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LScrollView() override;

    // Its own handlers first; an answer other than NH_FORWARD_TO_BASE ends the delivery.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the control's entry and registration.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    Result Initialize() override;

protected:
    RCPtr<LNotificationHandler<LScrollView>> mScrollViewHandlerRCPtr;
};

} // namespace QS
