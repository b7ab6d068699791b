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
};

} // namespace QS
