#pragma once
// The crossfader calibration dialog ("ControlPanel.CalibrateFaderDialog").
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Dialog.h"

namespace QS {

class LCalibrateFaderDialog : public LDialog {
public:
    LCalibrateFaderDialog(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LCalibrateFaderDialog() override;

    // Whether the mixer is attached, told by the device view when the dialog starts and
    // at every change while it runs.
    void SetDeviceConnected(bool connected) { mDeviceConnected = connected; }
    bool IsDeviceConnected() const { return mDeviceConnected; }

private:
    bool mDeviceConnected = false;
};

} // namespace QS
