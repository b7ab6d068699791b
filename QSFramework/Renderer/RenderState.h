#pragma once
// The drawing state of a render context: where the current coordinate space starts on
// the device, the clip in that space, the control layer's alpha factor and the stencil.
// Copied whole on every push, so a copy shares the stencil by reference.
#include "QSFramework/Renderer/Stencil.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

// The unbounded clip: the single-precision constants -5e15 and 1e16 widened to double,
// so a clip stored in floats elsewhere compares equal to it.
inline constexpr double kUnboundedClipOrigin = -5000000136282112.0;
inline constexpr double kUnboundedClipExtent = 10000000272564224.0;
static_assert(kUnboundedClipOrigin == static_cast<double>(-5e15f));
static_assert(kUnboundedClipExtent == static_cast<double>(1e16f));

struct RenderState {
    RenderState() = default;
    RenderState(const RenderState&) = default;
    RenderState(RenderState&&) = default;
    RenderState& operator=(const RenderState&) = default;
    RenderState& operator=(RenderState&&) = default;
    virtual ~RenderState() = default;

    // Origin of the current coordinate space, in device pixels.
    DoublePoint translation{0.0, 0.0};
    // Clip in the current coordinate space (relative to the translation).
    DoubleRect clipRect{kUnboundedClipOrigin, kUnboundedClipOrigin, kUnboundedClipExtent, kUnboundedClipExtent};
    // Multiplied by each control's own factor while its subtree draws; every blended
    // drawing operation scales its colours' alpha by it.
    float alpha = 1.0f;
    // Set when a clip push installed a caller's stencil.
    bool stencilActive = false;
    ConstRCPtr<LStencil> stencil;
};

} // namespace QS
