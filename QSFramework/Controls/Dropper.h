#pragma once
// A control the user picks up and drops: a left press starts moving it with the mouse
// at once, on both axes, and when the move ends the drop control under the pointer is
// told (the control base's drag protocol); then the control is destroyed at its
// parent's next idle pass, whether a drop control took it or not. The file dropper is
// the same control under its own class name.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

// The behaviour both droppers share.
namespace Dropping {

// Focusable and visible. 0.
int32_t MakePickable(LControl& control);
// A left press that has just gone down moves the control from the first movement on.
void PickUpOnLeftPress(LControl& control, const LConditionsParam& conditions);
// After the move: gone at the parent's next idle pass.
void DestroyAfterDrop(LControl& control);

} // namespace Dropping

class LDropper : public LControl {
public:
    LDropper(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LDropper() override;

    int32_t OnInitialized() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // The control base's end of the move, then the destruction scheduled.
    Result EndDragMove() override;
};

} // namespace QS
