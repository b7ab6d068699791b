/*
 * Keeps the devices of a window, or the framebuffer and two textures of an offscreen target, that
 * one render context draws through. The renderer calls BindFramebuffer as each frame starts; it
 * builds the offscreen objects on first use, after a size change, or when GL no longer knows their
 * names. SwapTextures then exchanges the attached texture for the spare one. The GL names, the
 * texture size and the current index change together, and DeleteFramebuffer returns them all to
 * zero.
 */
#include "QSFramework/Renderer/OpenGL/GLRenderContextInfo.h"

#include "Platform/OpenGL.h"
#include "QSFramework/Renderer/OpenGL/GLErrors.h"

namespace QS {

LGLRenderContextInfo::LGLRenderContextInfo(const IntRect& viewport, Platform::WindowHandle window, bool offscreen)
    : LRenderContextInfo(viewport, window, offscreen)
{
    Platform::OpenGL::IContextFacility& gl = Platform::OpenGL::Contexts();
    if (window != nullptr) {
        mDevice = gl.GetWindowDevice(window);
        mSwapDevice = gl.GetWindowDevice(window);
    }
    ReadMaxViewportSize();
}

LGLRenderContextInfo::~LGLRenderContextInfo()
{
    // The GL objects go first, while the devices are still held. After that each GetWindowDevice
    // call is matched by one ReleaseDevice.
    DeleteFramebuffer();
    Platform::OpenGL::IContextFacility& gl = Platform::OpenGL::Contexts();
    if (mSwapDevice != nullptr)
        gl.ReleaseDevice(mSwapDevice);
    if (mDevice != nullptr)
        gl.ReleaseDevice(mDevice);
}

bool LGLRenderContextInfo::SwapBuffers() const
{
    if (IsOffscreen() || mSwapDevice == nullptr)
        return false;
    return Platform::OpenGL::Contexts().SwapBuffers(mSwapDevice);
}

IntPoint LGLRenderContextInfo::GetMaxViewportSize() const
{
    return mMaxViewportSize;
}

void LGLRenderContextInfo::ReadMaxViewportSize()
{
    // Without a current context the query writes nothing, which leaves (0, 0).
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    DiscardGLErrors();
    mMaxViewportSize = {dims[0], dims[1]};
}

bool LGLRenderContextInfo::BindFramebuffer() const
{
    if (!IsOffscreen()) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return true;
    }
    const IntRect& viewport = GetViewport();
    // A texture with a zero side would leave the framebuffer incomplete, so each side is at least
    // 1: a viewport of 0 by 30 gets a texture of 1 by 30.
    const IntPoint size{viewport.width > 0 ? viewport.width : 1, viewport.height > 0 ? viewport.height : 1};
    const bool sameSize = size.x == mTextureSize.x && size.y == mTextureSize.y;
    // The size alone is not enough: a framebuffer object belongs to one GL context, so its number
    // may mean nothing in the one current now.
    if (mFramebuffer != 0 && sameSize && glIsFramebufferEXT(mFramebuffer) && glIsTexture(mTextures[0]) &&
        glIsTexture(mTextures[1])) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer);
        return true;
    }
    DeleteFramebuffer();
    DiscardGLErrors();
    GLuint textures[2] = {0, 0};
    glGenTextures(2, textures);
    GLint previous = 0;
    // The 2D binding is saved here and put back after the loop, so that building the textures does
    // not change what later drawing samples.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    for (GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        // Nearest sampling: the content is copied pixel for pixel, never scaled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    mTextures[0] = textures[0];
    mTextures[1] = textures[1];
    mCurrent = 0;
    mTextureSize = size;

    GLuint framebuffer = 0;
    glGenFramebuffersEXT(1, &framebuffer);
    mFramebuffer = framebuffer;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer);
    // Both start transparent black, as a fresh surface of the frame-buffer renderer.
    for (int32_t i = 1; i >= 0; --i) {
        // The loop runs from 1 down to 0 so that texture 0 is the one left attached, which matches
        // mCurrent.
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, mTextures[i], 0);
        // The scissor also cuts glClear, so one left by earlier drawing would keep part of the
        // texture uncleared.
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
    }
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    DiscardGLErrors();
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        // Zeroing the names makes the next call try to build everything again.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        DeleteFramebuffer();
        return false;
    }
    return true;
}

void LGLRenderContextInfo::SwapTextures() const
{
    mCurrent = 1 - mCurrent;
    if (mFramebuffer == 0)
        return;
    // Attaching needs this framebuffer bound, so the binding found here is restored afterwards,
    // whichever it was.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, mTextures[mCurrent], 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(bound));
    DiscardGLErrors();
}

void LGLRenderContextInfo::DeleteFramebuffer() const
{
    if (mFramebuffer != 0) {
        GLuint framebuffer = mFramebuffer;
        if (glIsFramebufferEXT(framebuffer))
            glDeleteFramebuffersEXT(1, &framebuffer);
        mFramebuffer = 0;
    }
    for (uint32_t& texture : mTextures) {
        if (texture != 0 && glIsTexture(texture)) {
            GLuint name = texture;
            glDeleteTextures(1, &name);
        }
        texture = 0;
    }
    // A zero size matches no requested size, whose sides are at least 1, so the next
    // BindFramebuffer builds afresh.
    mTextureSize = {0, 0};
    mCurrent = 0;
    DiscardGLErrors();
}

} // namespace QS
