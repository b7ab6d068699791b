#pragma once
// A control the user picks up and drops, as the dropper (Dropper.h), registered under
// a class name of its own. Files dragged from outside the program do not concern it:
// they go to the controls under the pointer through the root window.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LFileDropper : public LControl {
public:
    LFileDropper(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LFileDropper() override;

    int32_t OnInitialized() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // The control base's end of the move, then the destruction scheduled.
    Result EndDragMove() override;
};

} // namespace QS
