#pragma once
// The sample-rate picker ("ControlPanel.Panel.SampleRate"): an optional combo box of
// every offered rate and up to eight radio buttons, one per rate the panel knows. A
// rate the user picks goes to the listeners as NID_SAMPLE_RATE_CHANGE (a
// LHolder<double>); the list and the current rate come from the driver properties
// panel and are shown without a notification. Rates compare exactly; their texts are
// the same in every locale.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"
#include "QSFramework/Utilities/Storage/Array.h"

namespace QS {

class LButton;
class LComboBox;

inline constexpr const WChar* kNidSampleRateChange = QSW("NID_SAMPLE_RATE_CHANGE");

class LSampleRatePanel : public LPanel {
public:
    static constexpr int kKnownRateCount = 8;
    // The rates that have a button, in the buttons' order.
    static const double kKnownRates[kKnownRateCount];

    LSampleRatePanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LSampleRatePanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds whichever of the combo box and the buttons exist. The panel's result.
    Result Initialize() override;

    // QS_E_INVALIDARG for an empty list or an index past it, QS_E_NOTIMPL without any
    // input, 0 when the list or the index changed, 1 when neither did.
    Result SetSampleRateList(const Array<double>& rates, uint32_t index, bool changeable);
    // Stored always; QS_E_NOTIMPL without any input, else 0. Never notifies.
    Result SetSampleRate(double rate);
    double GetSampleRate() const { return mCurrentRate; }
    uint32_t GetCurrentIndex() const { return mCurrentIndex; }
    const Array<double>& GetSampleRateList() const { return mRates; }
    bool HasRateButton() const;

protected:
    NHRESULT OnComboSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnRateButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);
    void UpdateRateButtons(bool restrict);
    void ShowRateNotSupported(double rate);

private:
    RCPtr<LNotificationHandler<LSampleRatePanel>> mHandlerRCPtr;
    RCPtr<LComboBox> mComboBoxRCPtr;
    RCPtr<LButton> mRateButtonRCPtrs[kKnownRateCount];
    Array<double> mRates;
    uint32_t mCurrentIndex = 0;
    double mCurrentRate = 0.0;
    bool mUpdating = false;
};

} // namespace QS
