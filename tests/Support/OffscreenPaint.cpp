/*
 * Paints a window's control tree into a bitmap through a GDI renderer made for that one picture.
 * Fonts are pinned and pending layouts processed before the frame starts. The root control then
 * draws its tree and hands back overlays, which are sorted by layer and drawn on top; an overlay
 * may hand back more of its own, so DrawControl and DrawOverlays call each other until none are
 * left. A failure on the way is thrown as std::runtime_error rather than returned as a partial
 * picture.
 */
#include "tests/Support/OffscreenPaint.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/Renderer/AutoClip.h"
#include "QSFramework/Renderer/Gdi/GDIRenderContextInfo.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Region.h"
#include "tests/Support/DejaVuFonts.h"

namespace TestSupport {

using namespace QS;

namespace {

int32_t ZOrderOf(const LControl& control)
{
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = control.GetLayout();
    // A control without a layout descriptor sorts as layer 0.
    return layoutRCPtr ? layoutRCPtr->zOrder : 0;
}

void DrawOverlays(LRenderer& renderer, const LRegion& region, RCPtrArray<LControl>& overlays);

// One control in tree order or, for an overlay, the deferred pass; then the overlays it
// handed back.
void DrawControl(LRenderer& renderer, const RCPtr<LControl>& controlRCPtr, const LRegion& region, bool deferred)
{
    RCPtrArray<LControl> overlays;
    if (controlRCPtr->DrawChildren(renderer, region, overlays, deferred) != QS_S_OK)
        throw std::runtime_error("a control refused to draw");
    DrawOverlays(renderer, region, overlays);
}

// Overlays in layer order, each at its parent's client origin in window coordinates and
// clipped to its own rectangle only, with its own opacity: as the root window draws them.
void DrawOverlays(LRenderer& renderer, const LRegion& region, RCPtrArray<LControl>& overlays)
{
    std::vector<RCPtr<LControl>> ordered;
    for (uint32_t i = 0; i < overlays.GetCount(); ++i)
        ordered.push_back(overlays[i]);
    // The sort must be stable: overlays of equal layer keep the order they were handed back in, so
    // layers 5, 0, 5 draw as the second, the first, then the third.
    std::stable_sort(ordered.begin(), ordered.end(), [](const RCPtr<LControl>& a, const RCPtr<LControl>& b) {
        return ZOrderOf(*a) < ZOrderOf(*b);
    });
    for (const RCPtr<LControl>& overlayRCPtr : ordered) {
        // An overlay without a parent is placed from the window's own origin.
        DoublePoint origin{0.0, 0.0};
        if (const RCPtr<LControl>& parentRCPtr = overlayRCPtr->GetParent()) {
            const DoublePoint root = parentRCPtr->GetRootPosition();
            const DoubleRect client = parentRCPtr->GetLookClientRect(-1);
            const DoublePoint& scroll = parentRCPtr->GetScrollOffset();
            // Root and client offsets are rounded one by one and the scroll offset is subtracted
            // unrounded. With root 10.4, client 2.4 and scroll 5.5 this gives 10 + 2 - 5.5 = 6.5;
            // rounding the sum 12.8 would give 13 and shift the overlay by a pixel.
            origin = {RoundHalfAwayToWhole(root.x) + RoundHalfAwayToWhole(client.x) - scroll.x,
                      RoundHalfAwayToWhole(root.y) + RoundHalfAwayToWhole(client.y) - scroll.y};
        }
        // Comes before the changes to opacity and stencil, so that they are made on a state of
        // this overlay's own and not on the one its siblings start from.
        CAutoClip state(renderer, ClipSpec::State());
        renderer.GetCurrentState().alpha = overlayRCPtr->GetOpacity();
        renderer.GetCurrentState().stencilActive = false;
        CAutoClip clip(renderer,
                       ClipSpec::Clip({origin.x, origin.y, 0.0, 0.0}, overlayRCPtr->GetRect(), nullptr, false));
        DrawControl(renderer, overlayRCPtr, region, true);
    }
}

} // namespace

Image PaintTreeOffscreen(LRootWindow& window, const IntPoint& size)
{
    if (!UseDejaVuOnlyFonts())
        throw std::runtime_error("the kit's fonts cannot be pinned");
    const RCPtr<LRenderer> rendererRCPtr = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
    ConstRCPtr<LRenderContextInfo> contextRCPtr;
    if (!rendererRCPtr ||
        rendererRCPtr->InitRenderContextInfo({0, 0, size.x, size.y}, nullptr, true, contextRCPtr) != QS_S_OK)
        throw std::runtime_error("no offscreen context");
    window.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
    LRegion whole;
    whole.AddRect(0, 0, size.x, size.y);
    rendererRCPtr->RenderStart(contextRCPtr);
    // Blending is off so that the transparent colour replaces the pixels; blended, it would leave
    // them as they were.
    rendererRCPtr->FillRect({0, 0, size.x, size.y}, Color(0, 0, 0, 0), false);
    // Without a root control the picture stays fully transparent. The clip guard lives in this
    // block, so it ends before RenderFinish.
    if (const RCPtr<LControl> rootRCPtr = window.GetRootControl()) {
        CAutoClip frame(*rendererRCPtr,
                        ClipSpec::Clip({0.0, 0.0, static_cast<double>(size.x), static_cast<double>(size.y)},
                                       {0.0, 0.0, static_cast<double>(size.x), static_cast<double>(size.y)},
                                       nullptr, false));
        DrawControl(*rendererRCPtr, rootRCPtr, whole, false);
    }
    rendererRCPtr->RenderFinish(contextRCPtr);
    const auto& frame = dynamic_cast<const LGDIRenderContextInfo&>(*contextRCPtr);
    return ImageFromBitmap(frame.GetDrawingSurface()->GetBitmap());
}

std::string ArtifactPath(const std::string& name)
{
    const char* folder = std::getenv("TEST_ARTIFACT_DIR");
    // A variable that is set but empty counts as unset.
    const std::filesystem::path path = folder != nullptr && *folder != 0 ? std::filesystem::path(folder)
                                                                         : std::filesystem::path(TestImageDirectory());
    // A folder that can't be made raises no error here; the path is returned all the same.
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return (path / name).string();
}

} // namespace TestSupport
