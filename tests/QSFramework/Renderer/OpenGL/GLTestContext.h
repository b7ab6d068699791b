#pragma once
// A current OpenGL compatibility context for tests, on an offscreen device of the
// system's context facility, with a framebuffer object of width x height RGBA pixels
// bound for drawing and reading back. The projection maps pixels with y downwards
// (0, 0 at the top-left), as the renderers draw, and ReadPixel reads in the same
// orientation.
//
//   GLTestContext gl(64, 32);
//   ASSERT_TRUE(gl.IsReady()) << gl.GetFailure();
//   ... draw ...
//   EXPECT_EQ(gl.ReadPixel(3, 4), GLTestContext::Rgba(255, 0, 0, 255));
//
// Release() and MakeCurrent() take the context away and give it back, for code that
// must meet no current context. Blending is on (source alpha, one minus source alpha),
// the framebuffer starts cleared to transparent black, and the destructor releases
// everything it made.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/OpenGL.h"
#include "Platform/OpenGLContext.h"

namespace QS::Testing {

class GLTestContext {
public:
    explicit GLTestContext(int32_t width = 64, int32_t height = 64) : mWidth(width), mHeight(height) {
        Platform::OpenGL::IContextFacility& facility = Platform::OpenGL::Contexts();
        mDevice = facility.CreateOffscreenDevice();
        if (mDevice == nullptr) {
            Fail("no offscreen device");
            return;
        }
        Platform::OpenGL::PixelFormatRequest request;
        request.flags = Platform::OpenGL::kSupportOpenGL;
        request.colorBits = 32;
        int32_t format = facility.ChoosePixelFormat(mDevice, request);
        if (format == 0)
            format = 1;
        if (!facility.SetPixelFormat(mDevice, format)) {
            Fail("cannot set a pixel format");
            return;
        }
        mContext = facility.CreateContext(mDevice);
        if (mContext == nullptr) {
            Fail("cannot create a context");
            return;
        }
        if (!MakeCurrent()) {
            Fail("cannot make the context current");
            return;
        }

        glGenFramebuffers(1, &mFramebuffer);
        glGenRenderbuffers(1, &mColor);
        glBindRenderbuffer(GL_RENDERBUFFER, mColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColor);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Fail("framebuffer incomplete");
            return;
        }

        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        Clear();
        mReady = glGetError() == GL_NO_ERROR;
        if (!mReady)
            mFailure = "OpenGL error while setting up";
    }

    ~GLTestContext() {
        Platform::OpenGL::IContextFacility& facility = Platform::OpenGL::Contexts();
        if (mContext != nullptr) {
            MakeCurrent();
            if (mFramebuffer != 0) {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glDeleteFramebuffers(1, &mFramebuffer);
            }
            if (mColor != 0)
                glDeleteRenderbuffers(1, &mColor);
            facility.MakeCurrent(nullptr, nullptr);
            facility.DeleteContext(mContext);
        }
        if (mDevice != nullptr)
            facility.ReleaseDevice(mDevice);
    }

    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool IsReady() const { return mReady; }
    const std::string& GetFailure() const { return mFailure; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }

    bool MakeCurrent() { return Platform::OpenGL::Contexts().MakeCurrent(mDevice, mContext); }
    void Release() { Platform::OpenGL::Contexts().MakeCurrent(nullptr, nullptr); }

    // Packs a pixel as it reads back: red in the low byte, alpha in the high one.
    static constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return r | (g << 8) | (b << 16) | (a << 24);
    }

    void Clear(float r = 0.0f, float g = 0.0f, float b = 0.0f, float a = 0.0f) {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The pixel in column x of row y counted from the top.
    uint32_t ReadPixel(int32_t x, int32_t y) const
    {
        uint8_t rgba[4] = {};
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, mHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return Rgba(rgba[0], rgba[1], rgba[2], rgba[3]);
    }

    // Every pixel, rows from the top, as Rgba values.
    std::vector<uint32_t> ReadAll() const
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<uint32_t> pixels(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight));
        for (int32_t y = 0; y < mHeight; ++y) {
            const uint8_t* row = bytes.data() + static_cast<size_t>(mHeight - 1 - y) * static_cast<size_t>(mWidth) * 4;
            for (int32_t x = 0; x < mWidth; ++x) {
                const uint8_t* p = row + static_cast<size_t>(x) * 4;
                pixels[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)] =
                    Rgba(p[0], p[1], p[2], p[3]);
            }
        }
        return pixels;
    }

private:
    void Fail(const char* why) {
        mFailure = why;
        mReady = false;
    }

    int32_t mWidth;
    int32_t mHeight;
    Platform::OpenGL::Device mDevice = nullptr;
    Platform::OpenGL::Context mContext = nullptr;
    GLuint mFramebuffer = 0;
    GLuint mColor = 0;
    bool mReady = false;
    std::string mFailure;
};

} // namespace QS::Testing
