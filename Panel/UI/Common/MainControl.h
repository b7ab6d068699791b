#pragma once
// The root control of the panel's main window ("ControlPanel.MainControl"), and the
// root of the screens' mirror of the parameter module tree: the device view hangs
// under it as the device module, the driver properties panel under that. It applies
// the engine's value changes to the screen that owns each id, handles the connection
// pseudo ids itself, and passes the screens' set requests to the engine, dropping the
// echo of the value it is applying at that moment.
//
// Threading: the user-interface thread only; the engine's thread only posts.
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Notification/NotificationHandler.h"

class LRootModuleEngine;

namespace QS {

class LDeviceView;
class LPanel;

class LMainControl : public LControl, public IRootModule {
public:
    LMainControl(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LMainControl() override;

    // Its own handlers first (once initialised), then the control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the control's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // A skin change: enables the engine again (a no-op when it is). 0.
    int32_t OnDescriptorApplied(DoubleRect& windowRect) override;
    // Binds the children, registers for the engine's changes, places the module tree
    // and enables the engine. The control's result.
    Result Initialize() override;

    // A screen's set request: 1 for the echo of the value being applied, else the
    // engine's answer (QS_E_FAIL without an engine).
    int32_t NotifyParamValueChanged(const ParamDescriptor& descriptor, const Variant& value, int32_t kind) override;
    // The device view, or null.
    RCPtr<IDevice> GetDeviceModule() override;

    // The panel never objects to closing.
    bool CanClose() const { return true; }
    // Applies one value from the device.
    void ApplyParamValue(const ParamDescriptor& descriptor, const Variant& value);
    const RCPtr<LDeviceView>& GetDeviceView() const { return mDeviceViewRCPtr; }

protected:
    // One change or a batch, applied in record order. 1.
    NHRESULT OnParamModuleStateChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr);
    // The engine's link left the connected state: the hardware shows detached. 1.
    NHRESULT OnDeviceConnectionStateChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr);

private:
    // The application's engine, or null.
    static RCPtr<LRootModuleEngine> Engine();
    // Enables the engine with its reconnect on and tells the status view how that went;
    // an engine that cannot bind the client library ends the program with the message
    // of a missing device link, once.
    void EnableEngine();
    // After an empty -2: ends the program with a message when no device list can be had.
    void CheckHardwareConfiguration();
    // The hardware-configuration error box, then the exit request; the application ends
    // on an error.
    void EndForMissingDeviceLink();

    RCPtr<LNotificationHandler<LMainControl>> mHandlerRCPtr;
    ParamDescriptor mApplyingDescriptor; // id -1 when nothing is being applied
    RCPtr<LDeviceView> mDeviceViewRCPtr;
    RCPtr<LPanel> mStatusPanelRCPtr;
    RCPtr<LPanel> mDeviceSelectorPanelRCPtr;
    // A failed binding answers every later enable alike: the user hears of it once.
    bool mLinkFailureReported = false;
};

} // namespace QS
