#include "Panel/UI/Common/MainControl.h"

#include <new>
#include <stdexcept>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "Panel/UI/Common/Application.h"
#include "Panel/UI/Common/DeviceView.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/StatusView.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {

namespace {

// What the status view is told of the device link; it shows neither.
constexpr int32_t kStatusLinkUnavailable = 0;
constexpr int32_t kStatusLinkAvailable = 2;

// The pseudo ids the main control handles itself.
constexpr int32_t kConnectionStateID = -4;
constexpr int32_t kWatchedParamID = -2;
constexpr int32_t kDeviceNameID = -8;

// An error icon with an OK button.
constexpr uint32_t kErrorBoxStyle = 16;

} // namespace

LMainControl::LMainControl(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LControl(parentRCPtr, name), IRootModule(false)
{
    mApplyingDescriptor.mID = -1;
}

LMainControl::~LMainControl() = default;

void LMainControl::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                       const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LMainControl::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

int32_t LMainControl::OnDescriptorApplied(DoubleRect&)
{
    // The engine answers an unchanged flag at once, so a skin change binds nothing again.
    EnableEngine();
    return 0;
}

Result LMainControl::Initialize()
{
    Result result = LControl::Initialize();
    if (result >= 0) {
        try {
            mHandlerRCPtr = new LNotificationHandler<LMainControl>(this);
        } catch (const std::bad_alloc&) {
            result = QS_E_FAIL;
        }
    }
    if (result >= 0) {
        // Without the device view the values have nowhere to go, but the engine's changes
        // are still taken: the check of the hardware configuration needs no screen.
        try {
            mDeviceViewRCPtr = RCPtr<LDeviceView>::Downcast(GetChild(QSW("viewDevice")));
            THROW_IF_NULL(mDeviceViewRCPtr, "LMainControl couldn't find viewDevice");
        } catch (const std::runtime_error&) {
        }
        try {
            mStatusPanelRCPtr = RCPtr<LPanel>::Downcast(GetChild(QSW("viewStatus")));
            mDeviceSelectorPanelRCPtr = RCPtr<LPanel>::Downcast(GetChild(QSW("panelDeviceSelector")));
            const NotificationCenterRCPtr centerRCPtr = GetApplicationNotificationCenter();
            const Result registered =
                centerRCPtr ? mHandlerRCPtr->RegisterForNotification(&LMainControl::OnParamModuleStateChange,
                                                                     NotificationDistributorRCPtr(centerRCPtr),
                                                                     kNidParamModuleStateChange, 0)
                            : QS_E_INVALIDARG;
            if (Failed(registered))
                QS_THROW(FailedResult, FormatResultCode(registered));
            const Result stateRegistered =
                mHandlerRCPtr->RegisterForNotification(&LMainControl::OnDeviceConnectionStateChange,
                                                       NotificationDistributorRCPtr(centerRCPtr),
                                                       kNidDeviceConnectionStateChange, 0);
            if (Failed(stateRegistered))
                QS_THROW(FailedResult, FormatResultCode(stateRegistered));
        } catch (const std::runtime_error&) {
        }
        const RCPtr<LRootModuleEngine> engineRCPtr = Engine();
        SetFirstParamID(nullptr, engineRCPtr ? engineRCPtr->GetRootFirstParamID() : 0, 0);
    }
    EnableEngine();
    return result;
}

int32_t LMainControl::NotifyParamValueChanged(const ParamDescriptor& descriptor, const Variant& value, int32_t)
{
    // Nothing is being applied while the id is -1, and then no request is an echo.
    if (mApplyingDescriptor.mID != -1 && descriptor.mID == mApplyingDescriptor.mID &&
        descriptor.mSubAddress.Equals(mApplyingDescriptor.mSubAddress))
        return 1;
    const RCPtr<LRootModuleEngine> engineRCPtr = Engine();
    return engineRCPtr ? engineRCPtr->SetParamValue(descriptor, value) : QS_E_FAIL;
}

RCPtr<IDevice> LMainControl::GetDeviceModule()
{
    return RCPtr<IDevice>(mDeviceViewRCPtr.Get());
}

void LMainControl::ApplyParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    mApplyingDescriptor.mID = descriptor.mID;
    mApplyingDescriptor.mSubAddress.Assign(descriptor.mSubAddress);
    switch (descriptor.mID) {
    case kConnectionStateID: {
        Variant state;
        (void)value.GetArrayItem(1, state); // not an array, or no second item: empty, so false
        if (mDeviceViewRCPtr)
            mDeviceViewRCPtr->SetAttached(state.ToBool());
        break;
    }
    case kWatchedParamID:
        if (mDeviceViewRCPtr)
            mDeviceViewRCPtr->SetAttached(value.ToBool());
        // An empty value is the signal to check that a device list can be had at all.
        if (value.IsEmpty())
            CheckHardwareConfiguration();
        break;
    case kDeviceNameID:
        if (value.GetType() == VariantType::String && mDeviceViewRCPtr) {
            WString name;
            name.AssignUtf8(value.GetString(), -1);
            mDeviceViewRCPtr->SetStatusText(name);
        }
        break;
    default:
        // An empty value says nothing about the parameter; the screen keeps what it shows.
        if (!value.IsEmpty()) {
            if (const RCPtr<LParameterizedModule> moduleRCPtr = GetModuleForParamID(descriptor.mID))
                moduleRCPtr->SetParamValueLocal(mApplyingDescriptor, value, true);
        }
        break;
    }
    mApplyingDescriptor.mID = -1;
    mApplyingDescriptor.mSubAddress.Clear();
}

NHRESULT LMainControl::OnParamModuleStateChange(const NotificationDistributorRCPtr&,
                                                const ConstNotificationRCPtr& notificationRCPtr)
{
    const RefCountedObjectRCPtr& payloadRCPtr = notificationRCPtr->GetPayload();
    if (const auto changeRCPtr = RCPtr<LRootModuleEngine::ParamChange>::Downcast(payloadRCPtr)) {
        ApplyParamValue(changeRCPtr->first, changeRCPtr->second);
    } else if (const auto listRCPtr = RCPtr<LRootModuleEngine::ParamChangeList>::Downcast(payloadRCPtr)) {
        // One pass over the records, in their order; a value that is not an array holds
        // none, and a record that cannot be read is passed over.
        ParamValuesCursor records(listRCPtr->GetValue());
        ParamDescriptor descriptor;
        Variant value;
        for (int32_t read; (read = records.Next(value, descriptor.mID, descriptor.mSubAddress)) != kParamMissing;) {
            if (read == 0)
                ApplyParamValue(descriptor, value);
        }
    }
    return 1;
}

NHRESULT LMainControl::OnDeviceConnectionStateChange(const NotificationDistributorRCPtr&,
                                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    // A dead server sends nothing more, so its last word may have been "attached": the
    // panel must not keep saying so while the engine has no link. The reconnect brings
    // the server's own report of the state back.
    const auto stateRCPtr = RCPtr<LRootModuleEngine::ConnectionStateHolder>::Downcast(notificationRCPtr->GetPayload());
    if (stateRCPtr && stateRCPtr->GetValue() != LRootModuleEngine::kConnected && mDeviceViewRCPtr)
        mDeviceViewRCPtr->SetAttached(false);
    return 1;
}

RCPtr<LRootModuleEngine> LMainControl::Engine()
{
    const auto* app = dynamic_cast<const LApplication*>(LFrameworkApp::GetInstance());
    return app != nullptr ? app->GetEngine() : nullptr;
}

void LMainControl::EnableEngine()
{
    const RCPtr<LRootModuleEngine> engineRCPtr = Engine();
    // A link lost with its server (killed, restarted) is made again by the engine's
    // worker; connecting starts the server again.
    if (engineRCPtr)
        engineRCPtr->EnableAutoReconnect(true);
    const int32_t enabled = engineRCPtr ? engineRCPtr->Enable(true) : QS_E_FAIL;
    if (mDeviceViewRCPtr) {
        if (const RCPtr<LStatusView> statusRCPtr = mDeviceViewRCPtr->GetStatusView())
            statusRCPtr->SetStatus(enabled < 0 ? kStatusLinkUnavailable : kStatusLinkAvailable);
    }
    // Without the client library no device can ever be shown: an empty panel, or one
    // saying the mixer is not attached, would tell the user something untrue.
    if (engineRCPtr && enabled < 0 && !mLinkFailureReported) {
        mLinkFailureReported = true;
        EndForMissingDeviceLink();
    }
}

void LMainControl::CheckHardwareConfiguration()
{
    const RCPtr<LRootModuleEngine> engineRCPtr = Engine();
    Array<Variant> devices;
    if (engineRCPtr && engineRCPtr->GetDeviceList(devices) >= 0) {
        if (mDeviceViewRCPtr) {
            if (const RCPtr<LStatusView> statusRCPtr = mDeviceViewRCPtr->GetStatusView())
                statusRCPtr->SetStatus(kStatusLinkAvailable);
        }
        return;
    }
    // Without the server the panel can show nothing true: say so, then end.
    EndForMissingDeviceLink();
}

void LMainControl::EndForMissingDeviceLink()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app != nullptr) {
        // The panel ends because it cannot work, not because the user chose to.
        app->MarkEndingOnError();
        app->ShowMessageBox(GetControlOrApplicationString(*this, QSW("HARDWARE_CONFIG_ERROR_MESSAGE")),
                            GetControlOrApplicationString(*this, QSW("HARDWARE_CONFIG_ERROR_TITLE")), kErrorBoxStyle);
    }
    if (const NotificationCenterRCPtr centerRCPtr = GetApplicationNotificationCenter())
        (void)centerRCPtr->Post(LNotification::Create(QSW("NID_APP_EXIT_REQ"), RefCountedObjectRCPtr(app)));
}

} // namespace QS
