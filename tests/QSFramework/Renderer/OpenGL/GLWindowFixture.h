#pragma once
// A renderer of type 0 on the system's GL drawing into an in-memory window: frames of
// the whole window, read back as the window shows them and left as PNG files under the
// build tree's test-images/gl-frames/.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Platform/Windowing.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/Support/ImageCompare.h"

namespace QS {

class GLWindowTest : public ::testing::Test {
protected:
    ~GLWindowTest() override
    {
        // The context holds the window's device, which goes with the window.
        mContext.Reset();
        mRenderer.Reset();
        if (mWindow != nullptr)
            Platform::DestroyWindow(mWindow);
    }

    void Open(int32_t width, int32_t height)
    {
        mWindow = Platform::CreateMemoryWindow(width, height);
        mRenderer = LRenderer::Create(kRendererTypeOpenGL, {0, 0, width, height}, mWindow);
        OnRendererMade();
        ASSERT_EQ(mRenderer->InitRenderContextInfo({0, 0, width, height}, mWindow, false, mContext), QS_S_OK);
        mWidth = width;
        mHeight = height;
    }

    // Between the renderer's making and its window context's.
    virtual void OnRendererMade() {}

    // One frame of the whole window; what the window shows afterwards.
    TestSupport::Image Frame(const std::string& name, const std::function<void(LRenderer&)>& draw)
    {
        mRenderer->RenderStart(mContext);
        draw(*mRenderer);
        mRenderer->RenderFinish(mContext);
        TestSupport::Image shown{mWidth, mHeight, Platform::GetWindowPixels(mWindow)};
        const std::string folder = TestSupport::TestImageDirectory() + "/gl-frames";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        EXPECT_TRUE(TestSupport::WritePng(shown, folder + "/" + name + ".png"));
        return shown;
    }

    Platform::WindowHandle mWindow = nullptr;
    RCPtr<LRenderer> mRenderer;
    ConstRCPtr<LRenderContextInfo> mContext;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

} // namespace QS
