#pragma once
// The skinned push, toggle and radio button, with optional auto-repeat while held.
// Its value is 0 (off) or 1 (on); it counts as on from 0.5. Other controls set the
// public flags directly (the scroll bar's step buttons repeat, its thumb keeps the
// pressed look while captured, check buttons of lists are passive).
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LButton : public LControl {
public:
    LButton(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LButton() override;

    virtual Result SetAutoValueSet(bool autoValueSet);
    virtual Result SetRadio(bool radio);
    // Sets the value to 1 or 0; whether the button is then on.
    virtual bool SetChecked(bool checked);
    virtual Result UpdateLook();
    // Shows the pressed look and clicks from the idle pass once it has been seen.
    virtual void SimulateClick();

    // A left click changes the value.
    bool mAutoValueSet = false;
    bool mIsRadio = false;
    // "NID_BUTTON_AUTOREPEAT" at the press and while held.
    bool mAutoRepeat = false;
    // Only the plain off and on looks, and never hit by the mouse.
    bool mPassive = false;
    // The pressed look stays while the button holds the capture, pointer inside or not.
    bool mKeepPressedWhileCaptured = false;
    double mRepeatInterval = 0.1;
    double mRepeatDelay = 0.3;
    double mSimulatedClickDuration = 0.15;
};

} // namespace QS
