/*
 * Runs the device page: it binds the skin's child controls, shows attached and streaming states
 * and the installed driver's version, and opens the support page or the calibration dialog on a
 * click. Initialize creates the click handler, binds the children through it, makes the versions
 * and audio-status modules and then reads the version from the registry. After that, parameter
 * values arrive through SetParamValueChild and attach changes through SetAttached, which also
 * forwards them to the driver properties panel and to a running calibration dialog. Binding can
 * stop part way, so the child members may be null and the methods that use them later test for
 * that.
 */
#include "Panel/UI/Common/DeviceView.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "DeviceControl/GeneratedCode/Engine/Inc/AudioStatus.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/LissekInterface.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/Versions.h"
#include "Panel/UI/Common/CalibrateFaderDialog.h"
#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Platform/DebugOutput.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/ShellOpen.h"
#include "QSFramework/Controls/StatusView.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/System/RegistryKey.h"

namespace QS {

namespace {

// The lines the failures of this view are reported at; support looks them up by number.
constexpr int kDriverPropertiesLine = 38;
constexpr int kProductNameLine = 41;
constexpr int kStreamingStatusLine = 49;
constexpr int kAttachedStateLine = 58;
constexpr int kVersionNumberLine = 62;
constexpr int kSupportButtonLine = 65;
constexpr int kSupportRegistrationLine = 66;
constexpr int kCalibrateButtonLine = 70;
constexpr int kCalibrateRegistrationLine = 71;
constexpr int kParamOffsetLine = 191;

// Device-module offsets of the two children whose values the view hears of.
constexpr int64_t kVersionsFirstOffset = 0;
// These offsets count from the view's first parameter id: with a first id of 20, a value for id 29
// has offset 9 and is the streaming state.
constexpr int64_t kVersionsSecondOffset = 1;
constexpr int64_t kStreamingOffset = 9;
constexpr int64_t kAudioStatusSecondOffset = 10;

// The product code is appended to this path as a subkey name, which is why it must pass
// IsBracedGuid first.
constexpr const WChar* kUninstallKeyPath = QSW("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
constexpr const WChar* kLeftClickId = QSW("NID_LEFT_CLICK");

// Runtime Error, Null Pointer, for a child the skin does not give.
void RequireChild(bool found, const char* text, int line, const char* prettyFunction)
{
    // The throw site carries the caller's function name and line number, so a failure is reported
    // at the binding step and not at this helper.
    if (!found)
        Detail::ThrowFailure(FailureKind::RuntimeError, "Null Pointer", text,
                             Detail::ThrowSite{prettyFunction, Detail::SourcePath(__FILE__), line});
}

void VerifyRegistered(Result result, int line, const char* prettyFunction)
{
    if (Failed(result))
        Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(result),
                             Detail::ThrowSite{prettyFunction, Detail::SourcePath(__FILE__), line});
}

// Accepts the ASCII digits and both letter cases, so a GUID passes in upper, lower or mixed case.
bool IsHexDigit(WChar unit)
{
    return (unit >= QSW('0') && unit <= QSW('9')) || (unit >= QSW('a') && unit <= QSW('f')) ||
           (unit >= QSW('A') && unit <= QSW('F'));
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}". The product code becomes part of a registry
// path, so a separator or a ".." in it must never get that far.
bool IsBracedGuid(const WString& text)
{
    // Two braces, 32 hex digits and four hyphens make 38 units.
    constexpr int32_t kLength = 38;
    // The length is tested before any unit is read, so the loop's fixed count stays inside the
    // text; an empty string is refused here too.
    if (text.GetLength() != kLength)
        return false;
    const WChar* units = text.GetString();
    for (int32_t i = 0; i < kLength; ++i) {
        // The opening brace is at 0 and eight digits fill 1 to 8, so the first hyphen is at 9;
        // groups of four digits put the others at 14, 19 and 24, and the last twelve digits fill
        // 25 to 36 before the closing brace at 37.
        const WChar unit = units[i];
        bool fits;
        if (i == 0)
            fits = unit == QSW('{');
        else if (i == kLength - 1)
            fits = unit == QSW('}');
        else if (i == 9 || i == 14 || i == 19 || i == 24)
            fits = unit == QSW('-');
        else
            fits = IsHexDigit(unit);
        if (!fits)
            return false;
    }
    return true;
}

} // namespace

// Looks the key up in the current skin's table first and in the application's table second.
// Without an application, with a null key, or when neither table has the key, the text stays
// empty, and callers show it as it is.
WString GetApplicationString(const WChar* key)
{
    WString text;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr || key == nullptr)
        return text;
    // The skin-wide table follows the skin the user picked; the application's own table
    // holds what every skin shares.
    if (const RCPtr<LControlFactory>& factoryRCPtr = app->GetControlFactory()) {
        const RCPtr<LStringTable> skinTableRCPtr = factoryRCPtr->GetCurrentSkinStringTable();
        if (skinTableRCPtr && skinTableRCPtr->GetString(key, text))
            return text;
    }
    if (const RCPtr<LStringTable>& tableRCPtr = app->GetApplicationStringTable())
        tableRCPtr->GetString(key, text);
    return text;
}

WString GetControlOrApplicationString(const LControl& control, const WChar* key)
{
    WString text = control.GetString(key);
    // An empty text from the control counts as no override, so a skin can't blank a text for one
    // control this way.
    return text.IsEmpty() ? GetApplicationString(key) : text;
}

LDeviceView::LDeviceView(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LDeviceView::~LDeviceView() = default;

void LDeviceView::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    // Until the handler exists and the view is initialised, every notification goes straight to
    // the scroll view. Afterwards the scroll view sees just those for which the handler returns
    // NH_FORWARD_TO_BASE.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LScrollView::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LDeviceView::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // The handler is null before Initialize has created it, and a detach can be asked for that
    // early.
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LScrollView::Detach(distributorRCPtr, id);
}

Result LDeviceView::Initialize()
{
    if (Succeeded(LScrollView::Initialize())) {
        // The handler must exist before BindChildren runs, because the button registrations go
        // through it.
        mHandlerRCPtr = new LNotificationHandler<LDeviceView>(this);
        try {
            BindChildren(__PRETTY_FUNCTION__);
        } catch (const std::runtime_error& failure) {
            // A skin without one of the children still gives a page: what was bound
            // before it works, the rest is left out.
            Platform::WriteDebugOutput(std::string(failure.what()) + "\n");
        }
    }
    // The modules are made whether or not the binding reached its end, so their values can still
    // arrive while some controls are unbound.
    mVersionsRCPtr = LVersions::Create();
    mAudioStatusRCPtr = LAudioStatus::Create();
    return ReadDriverVersion();
}

// The order of the steps matters: the first missing child throws, and every member after it stays
// null. A skin without labelVersionNumber, for example, still shows the streaming and attached
// states, but neither button is bound or registered, so clicks on them do nothing here.
void LDeviceView::BindChildren(const char* prettyFunction)
{
    mDriverPropertiesRCPtr =
        RCPtr<LDriverStandardPropertiesPanel>::Downcast(GetChild(QSW("panelDriverStandardProperties")));
    RequireChild(bool(mDriverPropertiesRCPtr), "LDeviceView couldn't find panelDriverStandardProperties",
                 kDriverPropertiesLine, prettyFunction);

    mProductNameRCPtr = RCPtr<LLabel>::Downcast(GetChild(QSW("labelProductName")));
    RequireChild(bool(mProductNameRCPtr), "LDeviceView couldn't find labelProductName", kProductNameLine,
                 prettyFunction);

    // The two states show in a label or, in skins that want a lamp, in a two-state
    // button; either only displays, so it takes no input.
    mStreamingStatusRCPtr = GetChild(QSW("labelStreamingStatus"));
    if (!mStreamingStatusRCPtr)
        mStreamingStatusRCPtr = GetChild(QSW("buttonStreamingStatus"));
    RequireChild(bool(mStreamingStatusRCPtr), "LDeviceView couldn't find StreamingStatus control",
                 kStreamingStatusLine, prettyFunction);
    mStreamingStatusRCPtr->SetEnabled(false);

    mAttachedStateRCPtr = GetChild(QSW("labelAttachedState"));
    if (!mAttachedStateRCPtr)
        mAttachedStateRCPtr = GetChild(QSW("buttonHardwareAttachedState"));
    RequireChild(bool(mAttachedStateRCPtr), "LDeviceView couldn't find HardwareAttachedState control",
                 kAttachedStateLine, prettyFunction);
    mAttachedStateRCPtr->SetEnabled(false);

    mVersionNumberRCPtr = RCPtr<LLabel>::Downcast(GetChild(QSW("labelVersionNumber")));
    RequireChild(bool(mVersionNumberRCPtr), "LDeviceView couldn't find labelVersionNumber", kVersionNumberLine,
                 prettyFunction);

    mSupportButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonSupport")));
    RequireChild(bool(mSupportButtonRCPtr), "LDeviceView couldn't find buttonSupport", kSupportButtonLine,
                 prettyFunction);
    // Both buttons register the same method, which tells them apart by the sender.
    VerifyRegistered(mHandlerRCPtr->RegisterForNotification(&LDeviceView::OnButtonLeftClick, mSupportButtonRCPtr,
                                                            kLeftClickId, 0),
                     kSupportRegistrationLine, prettyFunction);
    if (LFrameworkApp* app = LFrameworkApp::GetInstance())
        mSupportButtonRCPtr->SetCursor(app->GetCursor(QSW("UI_CURSOR_HAND")));

    mCalibrateButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("CalibrateFaderButton")));
    RequireChild(bool(mCalibrateButtonRCPtr), "LDeviceView couldn't find CalibrateFaderButton", kCalibrateButtonLine,
                 prettyFunction);
    VerifyRegistered(mHandlerRCPtr->RegisterForNotification(&LDeviceView::OnButtonLeftClick, mCalibrateButtonRCPtr,
                                                            kLeftClickId, 0),
                     kCalibrateRegistrationLine, prettyFunction);
}

int32_t LDeviceView::SetParamValueChild(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    // Both ids are widened to 64 bits before the subtraction, so an id below the view's first one
    // gives a negative offset and ends in the default case instead of wrapping round to a valid
    // one.
    const int64_t offset = int64_t(descriptor.mID) - int64_t(GetFirstParamID());
    switch (offset) {
    case kStreamingOffset:
        if (mStreamingStatusRCPtr) {
            const bool streaming = value.ToBool();
            mStreamingStatusRCPtr->SetText(GetApplicationString(streaming ? QSW("STREAMING_STATUS_STREAMING")
                                                                          : QSW("STREAMING_STATUS_NOT_STREAMING")));
            // The normalised position: a two-state button shows its on or off look.
            mStreamingStatusRCPtr->SetValue(streaming ? 1.0 : 0.0);
        }
        return 0;
    // These values are accepted without being shown; without the cases they would raise the Logic
    // Error below.
    case kVersionsFirstOffset:
    case kVersionsSecondOffset:
    case kAudioStatusSecondOffset:
        return 0;
    default:
        // Only the versions and audio-status modules report here, and only their own ids.
        Detail::ThrowFailure(FailureKind::LogicError, {}, {},
                             Detail::ThrowSite{__PRETTY_FUNCTION__, Detail::SourcePath(__FILE__), kParamOffsetLine});
    }
}

RCPtr<IVersions> LDeviceView::GetVersionsModule()
{
    return mVersionsRCPtr;
}

RCPtr<IDriverStandardProperties> LDeviceView::GetDriverStandardPropertiesModule()
{
    // The panel is a child control and the module at once, so this is null when the binding did
    // not find it.
    return mDriverPropertiesRCPtr;
}

RCPtr<IAudioStatus> LDeviceView::GetAudioStatusModule()
{
    return mAudioStatusRCPtr;
}

void LDeviceView::SetAttached(bool attached)
{
    // The label or lamp is rewritten on a change only, counted from the initial state of not
    // attached.
    if (attached != mAttached) {
        mAttached = attached;
        if (mAttachedStateRCPtr) {
            mAttachedStateRCPtr->SetText(GetApplicationString(attached ? QSW("ATTACHED_STATE_ATTACHED")
                                                                       : QSW("ATTACHED_STATE_NOT_ATTACHED")));
            mAttachedStateRCPtr->SetValue(attached ? 1.0 : 0.0);
        }
    }
    // Passed on whether or not it changed: a dialog opened meanwhile restarts or stops
    // its calibration on every report.
    if (mCalibrationDialogRCPtr)
        mCalibrationDialogRCPtr->SetDeviceConnected(attached);
    if (mDriverPropertiesRCPtr)
        mDriverPropertiesRCPtr->SetAttached(attached);
}

RCPtr<LStatusView> LDeviceView::GetStatusView() const
{
    // The status view is a sibling of this page, so the search starts at the parent and is
    // repeated on each call rather than kept in a member.
    const RCPtr<LControl>& parentRCPtr = LControl::GetParent();
    if (!parentRCPtr)
        return nullptr;
    return RCPtr<LStatusView>::Downcast(parentRCPtr->GetChild(QSW("viewStatus")));
}

void LDeviceView::SetStatusText(const WString& text)
{
    if (const RCPtr<LStatusView> statusRCPtr = GetStatusView())
        statusRCPtr->SetStatusText(text);
}

NHRESULT LDeviceView::OnButtonLeftClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                        const ConstNotificationRCPtr&)
{
    const auto* sender = dynamic_cast<const LControl*>(distributorRCPtr.Get());
    // This test also keeps a null sender from matching a button member that was never bound.
    if (sender == nullptr)
        return 1;
    if (sender == mSupportButtonRCPtr.Get()) {
        // Nothing to tell the user when no browser starts: the address is on the button.
        (void)ShellOpen(GetApplicationString(QSW("URL_SUPPORT")));
    } else if (sender == mCalibrateButtonRCPtr.Get()) {
        RunCalibrationDialog();
    }
    return 1;
}

void LDeviceView::RunCalibrationDialog()
{
    // The modal run nests a message loop; the window may close the view meanwhile.
    RCPtr<LControl> holdRCPtr(this);
    RCPtr<LDialog> dialogRCPtr;
    try {
        dialogRCPtr = CreateDialogWindow(WString(QSW("dialogCalibrateFader")));
    } catch (const std::runtime_error& failure) {
        // A skin without the dialog: the button does nothing.
        Platform::WriteDebugOutput(std::string(failure.what()) + "\n");
        return;
    }
    // Keeping the dialog in the member is what lets SetAttached reach it from inside the nested
    // message loop.
    mCalibrationDialogRCPtr = RCPtr<LCalibrateFaderDialog>::Downcast(dialogRCPtr);
    if (!mCalibrationDialogRCPtr) {
        // Some other dialog under that name: its window is not left open.
        if (dialogRCPtr && dialogRCPtr->GetRootWindow())
            dialogRCPtr->GetRootWindow()->EndModal(0);
        return;
    }
    // The guard holds a reference to the member and clears it on a normal return and on an
    // exception alike. Locals are destroyed in reverse order, so it runs before holdRCPtr lets the
    // view go, and the member it writes to still exists.
    struct DropWhenDone {
        RCPtr<LCalibrateFaderDialog>& dialogRCPtr;
        ~DropWhenDone() { dialogRCPtr = nullptr; }
    } dropWhenDone{mCalibrationDialogRCPtr};
    // A reference of its own keeps the dialog alive through both calls, whatever happens to the
    // member during the run.
    const RCPtr<LCalibrateFaderDialog> runningRCPtr = mCalibrationDialogRCPtr;
    // The state has to go in before RunModal, which does not return until the dialog ends; later
    // changes come through SetAttached.
    runningRCPtr->SetDeviceConnected(mAttached);
    runningRCPtr->RunModal();
}

// Works in two steps: the drivers key gives the installer's product code, and the uninstall record
// named by that code gives the version text.
Result LDeviceView::ReadDriverVersion()
{
    WString driversPath(LissekInterface::kDriversKeyPath);
    driversPath.Append(WString(QSW("\\")));
    driversPath.Append(WString(LissekInterface::kDriversGuidKey));
    // Without the 64-bit view: a 32-bit panel reads the installer's redirected records.
    const RegistryKeyRCPtr driversKeyRCPtr(new LRegistryKey(LRegistryKey::kLocalMachine, driversPath, false));
    Variant productCodeValue;
    if (Failed(driversKeyRCPtr->GetValue(WString(QSW("ProductCode")), productCodeValue)))
        return QS_E_FAIL;
    // A value of another type becomes an empty string, which the GUID test then refuses.
    const WString productCode =
        productCodeValue.GetType() == VariantType::String ? WString(productCodeValue.GetString()) : WString();
    if (!IsBracedGuid(productCode))
        return QS_E_FAIL;

    // The uninstall records are the system's own: a 32-bit panel reads them in the
    // 64-bit view.
    WString uninstallPath(kUninstallKeyPath);
    uninstallPath.Append(WString(QSW("\\")));
    uninstallPath.Append(productCode);
    const RegistryKeyRCPtr uninstallKeyRCPtr(
        new LRegistryKey(LRegistryKey::kLocalMachine, uninstallPath, LRegistryKey::IsWow64()));
    Variant version;
    // A missing DisplayVersion leaves the label as it was and does not change the result; a value
    // that is not a string clears the label.
    if (Succeeded(uninstallKeyRCPtr->GetValue(WString(QSW("DisplayVersion")), version)) && mVersionNumberRCPtr)
        mVersionNumberRCPtr->SetText(version.GetType() == VariantType::String ? WString(version.GetString())
                                                                              : WString());
    return QS_S_OK;
}

} // namespace QS
