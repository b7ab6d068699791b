#pragma once
// The device page of the panel ("ControlPanel.View.Device"): whether the hardware is
// attached and streaming, the installed driver package's version, a support button
// and the crossfader calibration. It is also the device module of the screens' module
// tree: its versions and audio-status modules report the values set on them through
// SetParamValueChild, and the driver properties panel is its standard-properties child.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LAudioStatus;
class LButton;
class LCalibrateFaderDialog;
class LDriverStandardPropertiesPanel;
class LLabel;
class LStatusView;
class LVersions;

// The text of a key in the running application's string table; empty when missing.
WString GetApplicationString(const WChar* key);
// The control's own text for the key, else the application's: a skin may override a
// text for one control, and keeps the rest skin-wide.
WString GetControlOrApplicationString(const LControl& control, const WChar* key);

class LDeviceView : public LScrollView, public IDevice {
public:
    LDeviceView(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LDeviceView() override;

    // Its own handlers first (once initialised), then the scroll view's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the scroll view's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds the children, makes the two modules and reads the driver package's version:
    // 0, or QS_E_FAIL when the drivers key has no usable product code.
    Result Initialize() override;

    // A value set on the versions or audio-status module: offset 9 shows streaming,
    // 0, 1 and 10 show nothing (0); any other offset is a Logic Error.
    int32_t SetParamValueChild(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    RCPtr<IVersions> GetVersionsModule() override;
    RCPtr<IDriverStandardProperties> GetDriverStandardPropertiesModule() override;
    RCPtr<IAudioStatus> GetAudioStatusModule() override;
    RCPtr<IHardwareConfig> GetHardwareConfigModule() override { return nullptr; }

    // Shows the state when it changed; always passes it to a running calibration dialog
    // and to the driver properties panel.
    void SetAttached(bool attached);
    bool IsAttached() const { return mAttached; }
    // The parent's "viewStatus", or null.
    RCPtr<LStatusView> GetStatusView() const;
    // Handed to the status view, which shows nothing of it.
    void SetStatusText(const WString& text);

    const RCPtr<LDriverStandardPropertiesPanel>& GetDriverStandardPropertiesPanel() const
    {
        return mDriverPropertiesRCPtr;
    }
    // Set only while the calibration dialog runs.
    const RCPtr<LCalibrateFaderDialog>& GetRunningCalibrationDialog() const { return mCalibrationDialogRCPtr; }

protected:
    // The support button opens "URL_SUPPORT"; the calibrate button runs the dialog. 1.
    NHRESULT OnButtonLeftClick(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);

private:
    // The children in the skin's required order; a missing one raises a Runtime Error
    // reported as from `prettyFunction`, a failed registration a Failed Result.
    void BindChildren(const char* prettyFunction);
    // Creates "dialogCalibrateFader", tells it the attached state and runs it modally;
    // it is the running calibration dialog for the length of the run.
    void RunCalibrationDialog();
    // The driver package's version into the version label; the result of reading the
    // product code (QS_E_FAIL also for one that is not a braced GUID).
    Result ReadDriverVersion();

    RCPtr<LNotificationHandler<LDeviceView>> mHandlerRCPtr;
    RCPtr<LDriverStandardPropertiesPanel> mDriverPropertiesRCPtr;
    RCPtr<LVersions> mVersionsRCPtr;
    RCPtr<LAudioStatus> mAudioStatusRCPtr;
    RCPtr<LLabel> mProductNameRCPtr;
    RCPtr<LControl> mStreamingStatusRCPtr;
    RCPtr<LControl> mAttachedStateRCPtr;
    RCPtr<LLabel> mVersionNumberRCPtr;
    RCPtr<LButton> mSupportButtonRCPtr;
    RCPtr<LButton> mCalibrateButtonRCPtr;
    RCPtr<LCalibrateFaderDialog> mCalibrationDialogRCPtr;
    bool mAttached = false;
};

} // namespace QS
