/*
 * Supplies value text, a look number and a placement to controls with a drop-down part.
 * KeepInsideRoot carries the hosted control's offset from the combo's coordinates into the root's,
 * compares it with the root's extent there, and brings a correction back into the combo's
 * coordinates before writing the placement.
 */
#include "QSFramework/Controls/HostedDropDown.h"

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS::HostedDropDown {

WString ValueText(const LControl& control)
{
    return WString::Format(QSW("%0.0f"), control.NormalizedToValue(control.GetValue()));
}

uint32_t LookIndex(const LControl& control, bool open)
{
    // Tested first, so a disabled control gets 6 even while it is open or hovered.
    if (!control.IsEnabled(true))
        return 6;
    const bool hover = control.GetConditionFlags().hover;
    if (open)
        return hover ? 5 : 4;
    return (hover ? 2 : 0) + (control.HasOrContainsFocus() ? 1 : 0);
}

namespace {

// The offset the skin gives the hosted control, unscaled; the control's own layout when
// it was made without a descriptor.
double SkinOffset(const LControl& hosted, uint32_t axis)
{
    const RCPtr<LControlDescriptor>& descriptorRCPtr = hosted.GetDescriptor();
    const RCPtr<LLayoutDescriptor> layoutRCPtr =
        descriptorRCPtr && descriptorRCPtr->GetLayout() ? descriptorRCPtr->GetLayout() : hosted.GetLayout();
    return layoutRCPtr ? layoutRCPtr->position[axis].absOffset : 0.0;
}

int32_t& Along(IntPoint& point, uint32_t axis) { return axis == 0 ? point.x : point.y; }

double Extent(const LControl& control, uint32_t axis)
{
    return axis == 0 ? control.GetRect().width : control.GetRect().height;
}

} // namespace

void KeepInsideRoot(LControl& combo, LControl& hosted, uint32_t axis, bool keepNearEdge)
{
    RCPtr<LControl> rootRCPtr = combo.GetRootControl();
    const double offset = combo.GetScale() * SkinOffset(hosted, axis);
    // The hosted control lies in the combo; the comparison is made in the root's
    // coordinates.
    IntPoint point{0, 0};
    // The other coordinate stays 0; only this axis is read after the conversion.
    Along(point, axis) = RoundHalfAway<int32_t>(offset);
    rootRCPtr->ConvertPointFromControl(combo, point);
    const double rootExtent = Extent(*rootRCPtr, axis);
    const double hostedExtent = Extent(hosted, axis);
    double placed = offset;
    // For a combo at 690 in a root 800 wide, an offset of 10 and a hosted width of 200 start at
    // 700 and would end at 900. The start becomes 600, which is -90 in the combo's coordinates.
    if (Along(point, axis) + hostedExtent > rootExtent) {
        const double start = rootExtent - hostedExtent;
        point = {0, 0};
        Along(point, axis) = start < 0.0 ? 0 : RoundHalfAway<int32_t>(start);
        combo.ConvertPointFromControl(*rootRCPtr, point);
        placed = Along(point, axis);
    } else if (keepNearEdge && Along(point, axis) < 0) {
        // An offset of 10 that lands at -15 in the root becomes 25, which lands at 0.
        placed = offset - Along(point, axis);
    }

    LControl::PositionRecord position;
    LControl::SizeRecord size;
    if (hosted.GetPlacement(axis, position, size) != QS_S_OK || position.absOffset == placed)
        return;
    position.absOffset = placed;
    hosted.SetPlacement(axis, position, size);
}

} // namespace QS::HostedDropDown
