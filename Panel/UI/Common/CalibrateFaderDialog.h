#pragma once
// The crossfader calibration dialog ("ControlPanel.CalibrateFaderDialog"). It opens the
// mixer's MIDI ports by name, sends the calibration request, waits up to 30 s for the
// mixer's reply and then shows the crossfader's live position on a slider and as a
// number. The device view creates it, tells it whether the mixer is attached and runs
// it modally, passing on every attach change while it runs.
//
//   RCPtr<LCalibrateFaderDialog> dialogRCPtr = ...CreateDialogWindow(...) downcast;
//   dialogRCPtr->SetDeviceConnected(attached);   // starts a calibration when attached
//   dialogRCPtr->RunModal();
//
// Threading: the user-interface thread. The captured MIDI data reaches a relay of the
// dialog's on the MIDI object's delivery thread; the two share only the atomic capture
// state, and the dialog is never a client of the MIDI object: a delivery under way keeps
// its client alive, and a control must never end on the delivery thread.
#include <cstdint>
#include <memory>

#include "Panel/UI/Common/CalibrationCapture.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Midi/MidiCommInterface.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LButton;
class LLabel;
class LSlider;

class LCalibrateFaderDialog : public LDialog {
public:
    LCalibrateFaderDialog(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LCalibrateFaderDialog() override;

    // Its own handlers first (once initialised), then the dialog's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the dialog's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds the children (a missing one raises its Runtime Error, so the dialog is not
    // made), registers for the retry click and the captured MIDI data, and takes idle
    // passes. The dialog base's result.
    Result Initialize() override;
    // Idle passes while the dialog is visible.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    void OnAttachedToRootWindow() override;
    // Ends the wait on a reply or after 30 s; afterwards shows the live value.
    void OnIdle() override;

    // Acts on the first call and on changes only: 0 when nothing changed, else the
    // result of starting the calibration (attached) or of showing the text (not).
    Result SetDeviceConnected(bool connected);
    bool IsDeviceConnected() const { return mConnected; }

protected:
    // Hides the retry button and starts again. 1.
    NHRESULT OnRetryClick(const NotificationDistributorRCPtr& distributorRCPtr,
                          const ConstNotificationRCPtr& notificationRCPtr);
    // The relay lets go of the MIDI object with the dialog's other registrations.
    Result ReleaseInternalReferences() override;

private:
    // The children in the descriptor's required order; a missing one raises a Runtime
    // Error reported as from `prettyFunction`, a failed registration a Failed Result.
    void BindChildren(const char* prettyFunction);
    // Opens the ports (one more attempt after 100 ms), arms the wait and sends the
    // request: QS_S_OK testing, QS_E_FAIL when the ports or the send failed.
    Result StartCalibration();
    // Lets the ports held go and opens both by name; whether both are open.
    bool OpenMidiPorts();
    // The request on the render port, sent once more on reopened ports when it fails;
    // the last send's result.
    Result SendCalibrationRequest();
    void FinishCalibration(bool success);
    // The instructions label's own text for the key.
    Result ShowInstructions(const WChar* key);
    // The slider and the five value labels.
    void ShowValueControls(bool visible);

    RCPtr<LNotificationHandler<LCalibrateFaderDialog>> mHandlerRCPtr;
    RCPtr<LSlider> mFaderSliderRCPtr;
    RCPtr<LLabel> mMidiValueLabelRCPtr;
    RCPtr<LLabel> mInstructionsLabelRCPtr;
    RCPtr<LLabel> mMinValueLabelRCPtr;
    RCPtr<LLabel> mMaxValueLabelRCPtr;
    RCPtr<LLabel> mMinPositionLabelRCPtr;
    RCPtr<LLabel> mMaxPositionLabelRCPtr;
    RCPtr<LButton> mRetryButtonRCPtr;
    RCPtr<LMidiCommInterface> mMidiRCPtr;
    RefCountedObjectRCPtr mCapturePortRCPtr;
    RefCountedObjectRCPtr mRenderPortRCPtr;
    // Waiting, result and live value, shared with the relay on the MIDI delivery thread.
    std::shared_ptr<CalibrationCaptureState> mCapture = std::make_shared<CalibrationCaptureState>();
    RCPtr<LNotificationClient> mCaptureRelayRCPtr;
    uint32_t mStartTime = 0;
    bool mConnected = false;
    bool mFirstState = true;
};

} // namespace QS
