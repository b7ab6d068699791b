#pragma once
// A drop-down control that shows a hosted view, its skin child "view", in its
// drop-down part.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/DropDownControl.h"

namespace QS {

class LScrollView;

class LComboView : public LDropDownControl {
public:
    LComboView(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LComboView() override;

    // Its own handlers first, then the drop-down control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the drop-down control's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds "view" and closes it.
    Result Initialize() override;
    // "COMBO_VIEW_CLOSED" ... "COMBO_VIEW_DISABLED" for the seven look states.
    WString GetLookName(uint32_t index) const override;

    bool IsDropDownVisible() const override;
    Result ShowDropDown(bool show) override;
    // The control shown in the drop-down part; null before Initialize or without one.
    const RCPtr<LScrollView>& GetView() const { return mViewRCPtr; }

protected:
    // Declared in reverse of the order in which the destructor releases them: the view,
    // then the handler table.
    RCPtr<LNotificationHandler<LComboView>> mComboViewHandlerRCPtr;
    RCPtr<LScrollView> mViewRCPtr;
    int32_t mViewState = 0;
};

} // namespace QS
