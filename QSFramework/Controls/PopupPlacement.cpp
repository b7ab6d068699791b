#include "QSFramework/Controls/PopupPlacement.h"

#include <cmath>

namespace QS {

Result PlaceAtWindowPoint(LControl& control, const IntPoint& windowPoint)
{
    LControl::PositionRecord position[2];
    LControl::SizeRecord size[2];
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (control.GetPlacement(axis, position[axis], size[axis]) != QS_S_OK)
            return QS_E_FAIL;
        position[axis].anchor = 0.0f;
        position[axis].reference = PositionReference::Parent;
        position[axis].name = WString();
        position[axis].relOffset = 0.0f;
        position[axis].absOffset = 0.0;
        position[axis].docked = true;
    }
    // The parent's own origin, its look's client offset and its scrolling all stand
    // between an offset and the window: measure where offset 0 lands instead of
    // repeating those rules here.
    control.SetPlacements(position[0], size[0], position[1], size[1]);
    const DoublePoint origin = control.GetRootPosition();
    position[0].absOffset = windowPoint.x - std::round(origin.x);
    position[1].absOffset = windowPoint.y - std::round(origin.y);
    control.SetPlacements(position[0], size[0], position[1], size[1]);
    return QS_S_OK;
}

IntPoint FitInsideWindow(const IntPoint& wanted, const IntPoint& size, const IntPoint& windowSize)
{
    auto fit = [](int32_t v, int32_t extent, int32_t limit) {
        if (static_cast<int64_t>(v) + extent > limit)
            v = limit - extent;
        return v < 0 ? 0 : v;
    };
    return {fit(wanted.x, size.x, windowSize.x), fit(wanted.y, size.y, windowSize.y)};
}

} // namespace QS
