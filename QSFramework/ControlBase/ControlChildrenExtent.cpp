// The far edge of a range of a control's children, kept beside the layout solver whose
// Child size limits are its only users.
#include <algorithm>
#include <cmath>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"

namespace QS {

namespace {

constexpr double kEmptyExtent = 2.220446049250313e-16;
constexpr double kMarginLimit = 4503599627370496.0; // 2^52

// A control without a layout is docked on neither axis, as a default layout would be.
bool DockedOn(const LControl& child, bool vertical)
{
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = child.GetLayout();
    return layoutRCPtr && layoutRCPtr->docked[vertical ? 1 : 0];
}

// What the current look puts after its client area on the axis. The look is sized to
// the control, so its total extent is the control's; without a look the client rectangle
// is the whole control and the margin is 0.
double FarNonClientMargin(const LControl& control, bool vertical)
{
    const DoubleRect client = control.GetLookClientRect(-1);
    const DoubleRect& rect = control.GetRect();
    const double margin = vertical ? rect.height - client.height - client.y : rect.width - client.width - client.x;
    if (std::isnan(margin))
        return 0;
    return std::clamp(margin, -kMarginLimit, kMarginLimit);
}

} // namespace

double LControl::GetChildrenExtent(int32_t first, int32_t last, bool vertical) const
{
    if (first < 0 || last < 0 || last < first)
        return 0;
    const double scroll = vertical ? GetScrollOffset().y : GetScrollOffset().x;
    const DoubleRect client = GetLookClientRect(-1);
    const double clientOffset = vertical ? client.y : client.x;
    // Among several children only the clipped ones count: the others are drawn over
    // whatever lies around the control and do not ask it to grow.
    const bool severalChildren = last > first;

    double extent = 0;
    for (int32_t index = last; index >= first; --index) {
        const LControl& child = *GetChildAt(static_cast<uint32_t>(index));
        if (severalChildren && !child.Clips())
            continue;
        const DoubleRect& rect = child.GetRect();
        double nearEdge = (vertical ? rect.y : rect.x) - scroll + clientOffset;
        // A docked child's position already follows the scroll.
        if (DockedOn(child, vertical))
            nearEdge -= scroll;
        const double farEdge = nearEdge + (vertical ? rect.height : rect.width);
        if (farEdge > extent)
            extent = farEdge;
    }
    if (!(extent > kEmptyExtent))
        return 0;
    return extent + FarNonClientMargin(*this, vertical);
}

} // namespace QS
