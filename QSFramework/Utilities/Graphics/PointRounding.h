#pragma once
// Layout coordinates (doubles) as pixel coordinates: each rounded half away from zero and
// saturated to the 32-bit range, NaN to INT_MIN. Window rectangles built from control
// rectangles go through this, so a window lands on the pixels its controls are drawn at.
//
//   IntPoint corner = DoublePointToIntPoint({12.5, -2.5});   // {13, -3}
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

constexpr IntPoint DoublePointToIntPoint(const DoublePoint& point)
{
    return {LCoordToInt(point.x), LCoordToInt(point.y)};
}

} // namespace QS
