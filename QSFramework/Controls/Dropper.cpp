#include "QSFramework/Controls/Dropper.h"

#include "QSFramework/ControlBase/EventParams.h"

namespace QS {

namespace Dropping {

int32_t MakePickable(LControl& control)
{
    control.SetFocusable(false);
    control.SetVisible(true);
    return 0;
}

void PickUpOnLeftPress(LControl& control, const LConditionsParam& conditions)
{
    constexpr uint32_t kLeftDown = LControl::kConditionLeftPressed;
    constexpr int32_t kBothAxes = 3;
    if ((conditions.GetCurrentMask() & kLeftDown) == 0 || (conditions.GetPreviousMask() & kLeftDown) != 0)
        return;
    control.SetDragMode(1, kBothAxes);
    // No dead zone: the control is in the hand from the first movement.
    control.SetDragThreshold(0);
}

void DestroyAfterDrop(LControl& control)
{
    // The parent after the drop: a drop control may have taken the control in.
    if (RCPtr<LControl> parentRCPtr = control.GetParent())
        parentRCPtr->ScheduleDestroyChild(RCPtr<LControl>(&control));
}

} // namespace Dropping

LDropper::LDropper(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LDropper::~LDropper() = default;

int32_t LDropper::OnInitialized() { return Dropping::MakePickable(*this); }

void LDropper::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    if (conditionsRCPtr)
        Dropping::PickUpOnLeftPress(*this, *conditionsRCPtr);
}

Result LDropper::EndDragMove()
{
    RCPtr<LControl> holdRCPtr(this);
    const Result result = LControl::EndDragMove();
    Dropping::DestroyAfterDrop(*this);
    return result;
}

} // namespace QS
