#pragma once
// The OpenGL renderer's render context: one window's drawing surface, or an offscreen
// target. A window context draws into the window's default framebuffer and presents
// by swapping its device. An offscreen context draws into a texture of its own through
// a framebuffer object; a second texture of the same size lets DrawContext redraw the
// previous content moved, by swapping the two, so that no pass samples the texture it
// draws into.
//
// The framebuffer object and its textures are made at the first frame, when the
// renderer's GL context is current, and made again when the viewport's size changes.
// They are deleted with the context, which needs the renderer's GL context current
// then (the renderer's contexts share textures; the framebuffer object is the one
// GL context's own).
//
// Threading: the window's user-interface thread only; no locks.
#include <cstdint>

#include "Platform/OpenGLContext.h"
#include "Platform/Windowing.h"
#include "QSFramework/Renderer/RenderContextInfo.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

class LGLRenderContextInfo : public LRenderContextInfo {
public:
    // Takes the window's device (none without a window) and a second handle of it to
    // present with, and reads the largest viewport when a GL context is current.
    LGLRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen);
    ~LGLRenderContextInfo() override;

    // Presents the frame through the swap device; an offscreen context presents nothing.
    bool SwapBuffers() const;
    // (GL_MAX_VIEWPORT_DIMS), or (0, 0) when it could not be read.
    IntPoint GetMaxViewportSize() const override;
    // Reads the largest viewport again; the renderer calls it once its context is current.
    void ReadMaxViewportSize();

    Platform::OpenGL::Device GetDevice() const { return mDevice; }

    // Offscreen drawing, with the renderer's GL context current. Binds the context's
    // framebuffer (made or remade for the viewport's size first) for drawing; a window
    // context binds the default framebuffer. False when the framebuffer cannot be made.
    bool BindFramebuffer() const;
    // The texture holding the offscreen content; 0 for a window context or before the
    // first offscreen frame.
    uint32_t GetOffscreenTexture() const { return mTextures[mCurrent]; }
    // The texture DrawContext draws the previous content into, and makes current by
    // SwapTextures; made with the framebuffer.
    uint32_t GetSecondTexture() const { return mTextures[1 - mCurrent]; }
    // Exchanges the two textures and attaches the new current one to the framebuffer.
    void SwapTextures() const;
    // The size the textures were made for; (0, 0) before.
    IntPoint GetTextureSize() const { return mTextureSize; }

private:
    void DeleteFramebuffer() const;

    Platform::OpenGL::Device mDevice = nullptr;
    Platform::OpenGL::Device mSwapDevice = nullptr;
    IntPoint mMaxViewportSize{0, 0};
    mutable uint32_t mFramebuffer = 0;
    mutable uint32_t mTextures[2] = {0, 0};
    mutable int32_t mCurrent = 0;
    mutable IntPoint mTextureSize{0, 0};
};

} // namespace QS
