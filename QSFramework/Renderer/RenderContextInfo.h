#pragma once
// One drawing target of a renderer: a window, or an offscreen target that is drawn but
// never presented. It carries the drawing state the renderer works on while the
// context is active: the viewport, the current state and the stack of saved states.
//
// Contexts are handed around read-only (the window keeps one, the renderer's calls
// take one), yet drawing into one changes that state; the state is the renderer's
// working memory, so it is reachable for change through a read-only reference.
//
// Threading: the user-interface thread only.
#include <vector>

#include "Platform/Windowing.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Renderer/RenderState.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Graphics/Region.h"

namespace QS {

class LRenderContextInfo : public LRefCountedObject {
public:
    // The drawing target is the window's, taken by the window layer; null for an
    // offscreen context or a window that has none yet.
    LRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen,
                       Platform::DrawTarget drawTarget = nullptr)
        : mWindow(window), mOffscreen(offscreen), mViewport(viewport), mDrawTarget(drawTarget)
    {
    }

    // The largest drawing surface the implementation supports: (width, height).
    virtual IntPoint GetMaxViewportSize() const = 0;

    Platform::WindowHandle GetWindow() const { return mWindow; }
    bool IsOffscreen() const { return mOffscreen; }
    Platform::DrawTarget GetDrawTarget() const { return mDrawTarget; }

    // The area the window layer marks for repaint; presentation copies only this.
    LRegion& GetUpdateRegion() const { return mUpdateRegion; }
    // The drawing area in window pixels.
    IntRect& GetViewport() const { return mViewport; }
    RenderState& GetCurrentState() const { return mCurrentState; }
    // Saved states, last in first out. It keeps its room when states are popped, so
    // balanced pushes and pops allocate nothing in steady state (a deque's pop may give
    // its block back, and the next push take one again).
    std::vector<RenderState>& GetStateStack() const { return mStateStack; }

private:
    Platform::WindowHandle mWindow;
    bool mOffscreen;
    mutable LRegion mUpdateRegion;
    mutable IntRect mViewport;
    mutable RenderState mCurrentState;
    mutable std::vector<RenderState> mStateStack;
    Platform::DrawTarget mDrawTarget;
};

} // namespace QS
