#pragma once
// A drop-down control whose drop-down part is the skin child "dropDownPanel", a panel
// that holds a "slider".
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/DropDownControl.h"

namespace QS {

class LPanel;

class LComboSlider : public LDropDownControl {
public:
    LComboSlider(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LComboSlider() override;

    // Its own handlers first, then the drop-down control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the drop-down control's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds "dropDownPanel" and closes it.
    Result Initialize() override;

    bool IsDropDownVisible() const override;
    Result ShowDropDown(bool show) override;
    const RCPtr<LPanel>& GetDropDownPanel() const { return mDropDownPanelRCPtr; }

protected:
    // Declared in reverse of the order in which the destructor releases them: the panel,
    // then the handler table.
    RCPtr<LNotificationHandler<LComboSlider>> mComboSliderHandlerRCPtr;
    RCPtr<LPanel> mDropDownPanelRCPtr;
    int32_t mSliderState = 0;
};

} // namespace QS
