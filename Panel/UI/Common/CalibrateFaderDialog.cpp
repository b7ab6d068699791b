/*
 * Runs the mixer's crossfader calibration over MIDI and shows how it went. A connection or a click
 * on retry opens the ports, arms the shared capture state and sends the request; the relay then
 * walks incoming MIDI blocks into that state on the delivery thread. The dialog's idle pass polls
 * the state, ends the wait with success, failure or a timeout, and after a success keeps the label
 * and slider at the latest fader value. Initialize has to come first, since it binds the children,
 * fetches the MIDI object and registers the relay.
 */
#include "Panel/UI/Common/CalibrateFaderDialog.h"

#include <span>

#include "Platform/Time.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Midi/WinmmMidiComm.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {

namespace {

// The failures of this dialog are reported from this source and these lines; support
// looks them up by number.
constexpr std::string_view kSource = "Panel\\Panel\\UI\\CalibrateFaderDialog";
// Written out as constants and not taken from __LINE__, so edits to this file leave the reported
// numbers unchanged.
constexpr int kFaderSliderLine = 49;
constexpr int kMidiValueLabelLine = 53;
constexpr int kMinPositionLabelLine = 56;
constexpr int kMaxPositionLabelLine = 59;
constexpr int kMinValueLabelLine = 62;
constexpr int kMaxValueLabelLine = 65;
constexpr int kInstructionsLabelLine = 68;
constexpr int kRetryButtonLine = 76;
constexpr int kRetryRegistrationLine = 77;

// The mixer's MIDI ports: the brand word and the product word.
constexpr const WChar* kPortName = QSW("Vosk KOLDIVANT");
// StartCalibration waits this long between its two attempts to open the ports, and the calling
// thread waits with it.
constexpr uint32_t kReopenPauseMs = 100;
constexpr int32_t kReplyTimeoutMs = 30000;
// The top of a 7-bit MIDI data value, so a captured value fits the slider's range without scaling.
constexpr double kFaderMaximum = 127.0;

// Goes out whole as one system-exclusive message: 0xF0 has to stay first, 0xF7 last, and each byte
// between them below 0x80.
constexpr uint8_t kCalibrationRequest[] = {0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};

// These are string keys, which ShowInstructions looks up through the label before showing them.
constexpr const WChar* kTestingText = QSW("LABEL_TESTING_CROSSFADER");
constexpr const WChar* kSuccessText = QSW("LABEL_SUCCESS");
constexpr const WChar* kFailureText = QSW("LABEL_FAILURE");
constexpr const WChar* kMidiFailureText = QSW("LABEL_MIDI_FAILURE");
constexpr const WChar* kNotConnectedText = QSW("LABEL_DEVICE_NOT_CONNECTED");

// Runtime Error, Null Pointer, for a child the descriptor does not give.
template <class T>
RCPtr<T> RequireChild(const LControl& dialog, const WChar* name, const char* text, int line,
                      const char* prettyFunction)
{
    // The caller passes its own function name and line, so a failure points at the binding that
    // failed and not at this helper.
    RCPtr<T> childRCPtr = RCPtr<T>::Downcast(dialog.GetChild(name));
    if (!childRCPtr)
        Detail::ThrowFailure(FailureKind::RuntimeError, "Null Pointer", text,
                             Detail::ThrowSite{prettyFunction, kSource, line});
    return childRCPtr;
}

// The MIDI object's client for the captured data: walks each block, on the delivery
// thread, into the capture state it shares with the dialog, and may end on that thread.
class LCaptureRelay : public LNotificationClient {
public:
    explicit LCaptureRelay(std::shared_ptr<CalibrationCaptureState> capture) : mCapture(std::move(capture)) {}

    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const auto* data = dynamic_cast<const LMidiCaptureNotificationData*>(notificationRCPtr->GetPayload().Get());
        // Another kind of payload makes the cast null and is dropped, as is an empty block. The
        // bytes are handed on as unsigned, so values from 0x80 up do not turn negative in the
        // walk.
        if (data != nullptr && data->GetCount() > 0)
            WalkCapturedBlock(std::span(reinterpret_cast<const uint8_t*>(data->GetData()), data->GetCount()),
                              *mCapture);
    }

private:
    // Shared ownership keeps the state alive for a block that is still being walked when the
    // dialog is gone.
    const std::shared_ptr<CalibrationCaptureState> mCapture;
};

} // namespace

LCalibrateFaderDialog::LCalibrateFaderDialog(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LDialog(parentRCPtr, name)
{
}

LCalibrateFaderDialog::~LCalibrateFaderDialog() = default;

void LCalibrateFaderDialog::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                const ConstNotificationRCPtr& notificationRCPtr)
{
    // The dialog's own handlers, such as the retry click, get the first look; what they forward,
    // and whatever comes before initialisation, goes to the base.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LDialog::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LCalibrateFaderDialog::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LDialog::Detach(distributorRCPtr, id);
}

Result LCalibrateFaderDialog::Initialize()
{
    const Result result = LDialog::Initialize();
    if (Failed(result))
        return result;
    mHandlerRCPtr = new LNotificationHandler<LCalibrateFaderDialog>(this);
    if (!mHandlerRCPtr)
        return QS_E_FAIL;

    // A missing child throws out of Initialize, so neither the relay nor the idle client is set up
    // in that case.
    BindChildren(__PRETTY_FUNCTION__);

    mMidiRCPtr = LWinmmMidiComm::GetInstance();
    // Nothing to do about a refused registration: the dialog then never hears a reply
    // and says so after the wait.
    mCaptureRelayRCPtr = new LCaptureRelay(mCapture);
    (void)mCaptureRelayRCPtr->RegisterForNotification(mMidiRCPtr, QSW("NID_MIDI_DATA_CAPTURED"), 0);
    // An idle pass before the first request must not count from the timer's zero.
    mStartTime = Platform::TimerMilliseconds();
    // The idle pass is where replies, timeouts and live values reach the screen; without it the
    // dialog would stay at its testing text.
    AddIdleClient();
    return result;
}

void LCalibrateFaderDialog::BindChildren(const char* prettyFunction)
{
    mFaderSliderRCPtr = RequireChild<LSlider>(*this, QSW("crossFaderSlider"), "Cannot find child crossFaderSlider",
                                              kFaderSliderLine, prettyFunction);
    // OnIdle converts raw fader values with ValueToNormalized, which depends on this range being
    // set.
    mFaderSliderRCPtr->SetValueRange(0.0, kFaderMaximum, 0);
    mMidiValueLabelRCPtr = RequireChild<LLabel>(*this, QSW("midiValueLabel"), "Cannot find child midiValueLabel",
                                                kMidiValueLabelLine, prettyFunction);
    mMinPositionLabelRCPtr = RequireChild<LLabel>(*this, QSW("minPositionLabel"),
                                                  "Cannot find child minPositionLabel", kMinPositionLabelLine,
                                                  prettyFunction);
    mMaxPositionLabelRCPtr = RequireChild<LLabel>(*this, QSW("maxPositionLabel"),
                                                  "Cannot find child maxPositionLabel", kMaxPositionLabelLine,
                                                  prettyFunction);
    mMinValueLabelRCPtr = RequireChild<LLabel>(*this, QSW("minValueLabel"), "Cannot find child minValueLabel",
                                               kMinValueLabelLine, prettyFunction);
    mMaxValueLabelRCPtr = RequireChild<LLabel>(*this, QSW("maxValueLabel"), "Cannot find child maxValueLabel",
                                               kMaxValueLabelLine, prettyFunction);
    mInstructionsLabelRCPtr = RequireChild<LLabel>(*this, QSW("instructionsTextLabel"),
                                                   "Cannot find child instructionsTextLabel", kInstructionsLabelLine,
                                                   prettyFunction);
    // Has to follow the binding of the instructions label; before it, ShowInstructions would
    // return QS_E_FAIL and show nothing.
    ShowInstructions(kTestingText);
    mRetryButtonRCPtr = RequireChild<LButton>(*this, QSW("retryButton"), "Cannot find child retryButton",
                                              kRetryButtonLine, prettyFunction);
    // Needs the handler object that Initialize creates before it calls this method. A refusal here
    // throws, because without the click a failed calibration could not be repeated.
    const Result registered = mHandlerRCPtr->RegisterForNotification(&LCalibrateFaderDialog::OnRetryClick,
                                                                     mRetryButtonRCPtr, QSW("NID_LEFT_CLICK"), 0);
    if (Failed(registered))
        Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(registered),
                             Detail::ThrowSite{prettyFunction, kSource, kRetryRegistrationLine});
}

void LCalibrateFaderDialog::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LDialog::OnConditionsChanged(conditionsRCPtr);
    if (!conditionsRCPtr)
        return;
    const uint32_t previous = conditionsRCPtr->GetPreviousMask();
    const uint32_t current = conditionsRCPtr->GetCurrentMask();
    // Acts on a change of the visible bit alone; a mask that keeps it set or clear leaves the idle
    // client as it is. While hidden the wait goes on being timed, so a calibration unanswered for
    // over 30 seconds can fail on the first pass after the dialog is shown again.
    if ((previous & kConditionVisible) == 0 && (current & kConditionVisible) != 0)
        AddIdleClient();
    else if ((previous & kConditionVisible) != 0 && (current & kConditionVisible) == 0)
        RemoveIdleClient();
}

void LCalibrateFaderDialog::OnAttachedToRootWindow()
{
    LDialog::OnAttachedToRootWindow();
    // Covers a dialog that is already visible when it is attached, where the visible bit need not
    // change.
    if (IsVisible(true))
        AddIdleClient();
}

Result LCalibrateFaderDialog::SetDeviceConnected(bool connected)
{
    // Repeating the same state does not restart a calibration. The first call passes even when it
    // matches the initial mConnected, so that a device absent from the start still gets its text.
    if (connected == mConnected && !mFirstState)
        return 0;
    mFirstState = false;
    mConnected = connected;
    ShowValueControls(false);
    if (mRetryButtonRCPtr)
        mRetryButtonRCPtr->SetVisible(false);
    if (connected)
        return StartCalibration();
    // A reply still on its way is no longer looked at.
    mCapture->waiting.store(false);
    return ShowInstructions(kNotConnectedText);
}

Result LCalibrateFaderDialog::StartCalibration()
{
    ShowInstructions(kTestingText);
    // Forgets the value of an earlier run, so OnIdle leaves the label and slider alone until a new
    // one is captured.
    mCapture->liveValue.store(kNoLiveValue);
    bool open = OpenMidiPorts();
    if (!open) {
        Platform::PauseMilliseconds(kReopenPauseMs);
        open = OpenMidiPorts();
    }
    if (open) {
        // Armed before the request goes out: a mixer may answer before the send returns.
        mStartTime = Platform::TimerMilliseconds();
        mCapture->Arm();
        // A refused send falls through to the same ending as ports that would not open: MIDI
        // failure text, retry button and QS_E_FAIL.
        if (SendCalibrationRequest() >= 0)
            return QS_S_OK;
    }
    // Were the wait left on, OnIdle would later time out and replace the MIDI failure text with
    // the calibration one.
    mCapture->waiting.store(false);
    ShowInstructions(kMidiFailureText);
    if (mRetryButtonRCPtr)
        mRetryButtonRCPtr->SetVisible(true);
    return QS_E_FAIL;
}

bool LCalibrateFaderDialog::OpenMidiPorts()
{
    // Both held ports are let go before either is opened again, so a partial success from an
    // earlier attempt cannot count towards this one.
    mCapturePortRCPtr = nullptr;
    mRenderPortRCPtr = nullptr;
    if (!mMidiRCPtr)
        return false;
    // Which match was taken is of no interest: only whether both ports are now held.
    (void)mMidiRCPtr->OpenCapturePort(WString(kPortName), mCapturePortRCPtr, true);
    (void)mMidiRCPtr->OpenRenderPort(WString(kPortName), mRenderPortRCPtr, true);
    return mCapturePortRCPtr && mRenderPortRCPtr;
}

Result LCalibrateFaderDialog::SendCalibrationRequest()
{
    Array<signed char> request;
    for (const uint8_t byte : kCalibrationRequest)
        request.Add(static_cast<signed char>(byte));
    Result result = mMidiRCPtr->SendBytes(mRenderPortRCPtr, request);
    // A failed send gets one more try on freshly opened ports. If they do not open, the first
    // error is returned; otherwise the second send decides.
    if (result < 0 && OpenMidiPorts())
        result = mMidiRCPtr->SendBytes(mRenderPortRCPtr, request);
    return result;
}

Result LCalibrateFaderDialog::ReleaseInternalReferences()
{
    // Stops deliveries to the relay before the base lets go of its references.
    if (mCaptureRelayRCPtr)
        mCaptureRelayRCPtr->UnregisterAll();
    return LDialog::ReleaseInternalReferences();
}

void LCalibrateFaderDialog::OnIdle()
{
    if (mCapture->waiting.load()) {
        const uint32_t result = mCapture->result.load();
        // The result is looked at before the clock, so a reply found on a late pass still counts.
        // At exactly 30000 ms the wait goes on; at 30001 it fails.
        if (result != kCalibrationNoResult)
            FinishCalibration(result == kCalibrationSucceeded);
        else if (static_cast<int32_t>(Platform::TimerMilliseconds() - mStartTime) > kReplyTimeoutMs)
            FinishCalibration(false);
        return;
    }
    // Holds just the latest value, so movements between two idle passes are skipped and not
    // queued.
    const uint8_t value = mCapture->liveValue.load();
    if (value == kNoLiveValue)
        return;
    if (mMidiValueLabelRCPtr)
        mMidiValueLabelRCPtr->SetText(WString::Format(QSW("%d"), static_cast<int>(value)));
    if (mFaderSliderRCPtr)
        mFaderSliderRCPtr->SetValue(mFaderSliderRCPtr->ValueToNormalized(value));
}

void LCalibrateFaderDialog::FinishCalibration(bool success)
{
    // With the wait over, the next idle pass goes on to the live value instead of judging the
    // result again.
    mCapture->waiting.store(false);
    ShowInstructions(success ? kSuccessText : kFailureText);
    ShowValueControls(success);
    if (!success && mRetryButtonRCPtr)
        mRetryButtonRCPtr->SetVisible(true);
}

NHRESULT LCalibrateFaderDialog::OnRetryClick(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (mRetryButtonRCPtr)
        mRetryButtonRCPtr->SetVisible(false);
    // The result can be dropped: on failure StartCalibration has already shown the text and
    // brought the retry button back.
    StartCalibration();
    return 1;
}

Result LCalibrateFaderDialog::ShowInstructions(const WChar* key)
{
    if (!mInstructionsLabelRCPtr)
        return QS_E_FAIL;
    return mInstructionsLabelRCPtr->SetText(mInstructionsLabelRCPtr->GetString(key));
}

void LCalibrateFaderDialog::ShowValueControls(bool visible)
{
    // The instructions label and retry button are left out because their visibility does not
    // follow the success of a calibration in the same way.
    const RCPtr<LControl> controls[] = {mMidiValueLabelRCPtr, mMinPositionLabelRCPtr, mMaxPositionLabelRCPtr,
                                        mMinValueLabelRCPtr,  mMaxValueLabelRCPtr,    mFaderSliderRCPtr};
    for (const RCPtr<LControl>& controlRCPtr : controls) {
        if (controlRCPtr)
            controlRCPtr->SetVisible(visible);
    }
}

} // namespace QS
