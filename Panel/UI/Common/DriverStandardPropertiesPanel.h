#pragma once
// The driver settings the user can change ("ControlPanel.Panel.DriverStandardProperties"):
// the buffer-size and sample-rate panels with an information label. It is the screens'
// driver-standard-properties module: the main control's routing hands it the device's
// values for its seven ids, which it translates for the two sub-panels, and it turns a
// size or rate picked in them into a set request to the main control.
//
// Relative ids: 0 buffer size (int32), 1 size range [minimum, maximum, granularity
// (-1 powers of two)], 2 sample rate (double, Hz), 3 rate list [default index, current
// index, rates...]; 4 to 6 are not shown.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LBufferSizePanel;
class LLabel;
class LSampleRatePanel;

inline constexpr const WChar* kNidSampleRateChanged = QSW("NID_SAMPLE_RATE_CHANGED");

class LDriverStandardPropertiesPanel : public LPanel, public IDriverStandardProperties {
public:
    static constexpr uint32_t kParamCount = 7;
    // Relative ids.
    static constexpr int32_t kBufferSize = 0;
    static constexpr int32_t kBufferSizeRange = 1;
    static constexpr int32_t kSampleRate = 2;
    static constexpr int32_t kSampleRateList = 3;

    LDriverStandardPropertiesPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LDriverStandardPropertiesPanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds the children and registers for the sub-panels' picks. The panel's result.
    Result Initialize() override;
    // Shows "labelBufferInfo". 0.
    int32_t OnInitialized() override;

    // A value from the device for one of the module's ids, passed to the sub-panel that
    // shows it. 0.
    int32_t SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;

    void SetAttached(bool attached) { mAttached = attached; }
    bool IsAttached() const { return mAttached; }
    bool IsRangeKnown() const { return mRangeKnown; }
    int32_t GetPendingBufferSize() const { return mPendingBufferSize; }
    const RCPtr<LBufferSizePanel>& GetBufferSizePanel() const { return mBufferSizePanelRCPtr; }
    const RCPtr<LSampleRatePanel>& GetSampleRatePanel() const { return mSampleRatePanelRCPtr; }

protected:
    // A size picked in the buffer-size panel, as a request for root id + 2. 1.
    NHRESULT OnBufferSizeChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);
    // A rate picked in the sample-rate panel, as a request for root id + 4. 1.
    NHRESULT OnSampleRateChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);

private:
    RCPtr<LNotificationHandler<LDriverStandardPropertiesPanel>> mHandlerRCPtr;
    RCPtr<LLabel> mInfoLabelRCPtr;
    RCPtr<LSampleRatePanel> mSampleRatePanelRCPtr;
    RCPtr<LBufferSizePanel> mBufferSizePanelRCPtr;
    int32_t mPendingBufferSize = 0;
    bool mRangeKnown = false;
    bool mAttached = false;
};

} // namespace QS
