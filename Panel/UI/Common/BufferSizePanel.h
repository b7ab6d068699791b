#pragma once
// The buffer-size picker ("ControlPanel.Panel.BufferSize"). The device's range becomes a
// list of steps: from the minimum, each step twice the last (granularity -1: a combo
// box lists the sizes) or the last plus the granularity (a slider with a value label
// and two auto-repeating buttons), capped at the maximum. A size the user picks goes
// to the listeners as NID_BUFFER_SIZE_CHANGE (a LHolder<long>); sizes from the device
// are shown without a notification.
//
//   panelRCPtr->SetSizeRange(range);   // [64, 1000, 100]: 11 steps, linear
//   panelRCPtr->SetBufferSize(500);    // shows 564, the next step up
//
// Sizes are unsigned 32-bit sample counts; steps are counted by arithmetic, so no range
// costs a loop over its steps.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

class LButton;
class LComboBox;
class LLabel;
class LSlider;

inline constexpr const WChar* kNidBufferSizeChange = QSW("NID_BUFFER_SIZE_CHANGE");

class LBufferSizePanel : public LPanel {
public:
    LBufferSizePanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LBufferSizePanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds the children, sets up the buttons and the slider, registers the handlers and
    // shows the empty range (one size, 0). 0 when every child was bound, else the
    // panel's result.
    Result Initialize() override;
    // The visibility of the current mode. 0.
    int32_t OnInitialized() override;

    // [minimum, maximum, granularity]: 0 changed, 1 the same range, QS_E_INVALIDARG for
    // anything else or a range whose steps never reach the maximum (nothing changes).
    Result SetSizeRange(const Variant& range);
    // A size from the device: 0 shown, 1 already shown. Never notifies.
    Result SetBufferSize(int32_t size);

    uint32_t SizeForStep(uint32_t step) const;
    // The step whose size is the first at or above `size`; the last step above it.
    uint32_t StepForSize(uint32_t size) const;
    uint32_t GetStepCount() const;
    uint32_t GetCurrentStep() const { return mCurrentStep; }
    bool IsLinear() const { return mLinear != 0; }
    int32_t GetIncrement() const { return mIncrement; }
    uint32_t GetMinimum() const { return mMinimum; }
    uint32_t GetMaximum() const { return mMaximum; }

    Result SetStepCount(uint32_t count);
    Result SetStep(uint32_t step);
    void ShowModeControls();
    Result NotifyBufferSize(int32_t size);

protected:
    NHRESULT OnComboSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnButtonAutoRepeat(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnSliderValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr);

private:
    RCPtr<LNotificationHandler<LBufferSizePanel>> mHandlerRCPtr;
    uint32_t mCurrentStep = 0;
    int32_t mLinear = 0;
    int32_t mIncrement = 0;
    uint32_t mMinimum = 0;
    uint32_t mMaximum = 0;
    RCPtr<LComboBox> mComboBoxRCPtr;
    RCPtr<LSlider> mSliderRCPtr;
    RCPtr<LButton> mIncButtonRCPtr;
    RCPtr<LButton> mDecButtonRCPtr;
    RCPtr<LLabel> mValueLabelRCPtr;
    RCPtr<LLabel> mPow2LabelRCPtr;
    RCPtr<LLabel> mSizeLabelRCPtr;
    bool mNotify = false;
    // Set while the panel puts a step on its children: what they report back of it is
    // no pick of the user.
    bool mUpdatingChildren = false;
};

} // namespace QS
