#pragma once
// Paints a control tree the way its root window does: the top control and its clipping
// subtree in tree order, then the non-clipping controls it handed on, on top, ordered
// by their own zOrder (a stable sort, so equal values keep the order they were listed
// in), each with its parent's content origin and its own opacity as the alpha.
//
//   LRegion dirty;
//   dirty.AddRect({0, 0, 64, 48});
//   renderer.RenderStart(context);
//   PaintTree(renderer, *topRCPtr, dirty, {0, 0, 64, 48});
//   renderer.RenderFinish(context);
//
// Header only, so that benchmarks, which link no test library, paint the same way.
//
// Threading: the user-interface thread, as every control.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Region.h"

namespace TestSupport {

inline void PaintControl(QS::LRenderer& renderer, QS::LControl& control, const QS::LRegion& dirty, bool deferredPass)
{
    QS::RCPtrArray<QS::LControl> deferred;
    control.DrawChildren(renderer, dirty, deferred, deferredPass);
    std::vector<QS::RCPtr<QS::LControl>> overlays;
    for (uint32_t i = 0; i < deferred.GetCount(); ++i)
        overlays.push_back(deferred[i]);
    std::stable_sort(overlays.begin(), overlays.end(), [](const auto& a, const auto& b) {
        return a->GetLayout()->zOrder < b->GetLayout()->zOrder;
    });
    for (const QS::RCPtr<QS::LControl>& overlayRCPtr : overlays) {
        const QS::LControl& parent = *overlayRCPtr->GetParent();
        const QS::DoublePoint root = parent.GetRootPosition();
        const QS::DoubleRect client = parent.GetLookClientRect(-1);
        const QS::DoublePoint origin{QS::RoundHalfAwayToWhole(root.x) + QS::RoundHalfAwayToWhole(client.x) -
                                         parent.GetScrollOffset().x,
                                     QS::RoundHalfAwayToWhole(root.y) + QS::RoundHalfAwayToWhole(client.y) -
                                         parent.GetScrollOffset().y};
        // The overlay's opacity replaces whatever its ancestors multiplied in, and no
        // ancestor's stencil masks it.
        QS::RenderState& state = renderer.GetCurrentState();
        state.alpha = overlayRCPtr->GetOpacity();
        state.stencilActive = false;
        renderer.PushClipRect({origin.x, origin.y, 0.0, 0.0}, overlayRCPtr->GetRect(), nullptr, false);
        PaintControl(renderer, *overlayRCPtr, dirty, true);
        renderer.PopState();
    }
}

// The whole paint of a window of the size: clipped to the bounds of the dirty region,
// then the tree.
inline void PaintTree(QS::LRenderer& renderer, QS::LControl& topControl, const QS::LRegion& dirty,
                      const QS::IntRect& window)
{
    QS::RegionRect bounds;
    dirty.GetBounds(bounds);
    const double left = std::max(bounds.left, window.x);
    const double top = std::max(bounds.top, window.y);
    const double right = std::min(bounds.right, window.x + window.width);
    const double bottom = std::min(bounds.bottom, window.y + window.height);
    renderer.PushClipRect({0.0, 0.0, static_cast<double>(window.width), static_cast<double>(window.height)},
                          {left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)}, nullptr, false);
    PaintControl(renderer, topControl, dirty, false);
    renderer.PopState();
}

} // namespace TestSupport
