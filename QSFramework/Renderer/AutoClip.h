#pragma once
// Scoped push of the render state: the constructor saves the state (and sets a clip or
// an origin, by flavour), leaving the scope pops it again, so pushes and pops always
// pair up.
//
//   CAutoClip clip(renderer, ClipSpec::Clip(bounds, bounds, nullptr, true));
#include <cstdint>

#include "QSFramework/Renderer/Renderer.h"

namespace QS {

struct ClipSpec {
    enum Flavor : int32_t {
        kState = 0,  // PushState
        kClip = 1,   // PushClipRect(originRect, clipRect, stencil, intersect)
        kOrigin = 2, // PushOrigin(point)
    };

    static ClipSpec State() { return {}; }
    static ClipSpec Clip(const DoubleRect& originRect, const DoubleRect& clipRect,
                                  const ConstRCPtr<LStencil>& stencil, bool intersect)
    {
        ClipSpec spec;
        spec.flavor = kClip;
        spec.originRect = originRect;
        spec.clipRect = clipRect;
        spec.stencil = stencil;
        spec.intersect = intersect;
        return spec;
    }
    static ClipSpec Origin(const DoublePoint& point)
    {
        ClipSpec spec;
        spec.flavor = kOrigin;
        spec.point = point;
        return spec;
    }

    int32_t flavor = kState;
    DoubleRect originRect;
    DoubleRect clipRect;
    ConstRCPtr<LStencil> stencil;
    bool intersect = false;
    DoublePoint point;
};

class CAutoClip {
public:
    // Runtime Error "Unknown PushClip flavor" for any other flavour; nothing is pushed
    // then.
    CAutoClip(LRenderer& renderer, const ClipSpec& spec);
    ~CAutoClip() { mRendererRCPtr->PopState(); }
    CAutoClip(const CAutoClip&) = delete;
    CAutoClip& operator=(const CAutoClip&) = delete;

private:
    RCPtr<LRenderer> mRendererRCPtr;
};

} // namespace QS
