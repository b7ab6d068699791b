#pragma once
// What the tests of controls made from the test skin share: an application whose
// factory holds the skin built in code (skin 0 current), a window at the DPI a test
// asks for, and the check that every skin-model registry empties once the test lets go.
//
//   TEST_F(MyTest, ...) { RCPtr<LControl> mainRCPtr = OpenRoot(QSW("main"), 144); ... }
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestSkin.h"

namespace QS::SkinModelTesting {

class TestSkinWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFactoryRCPtr = LControlFactory::Create(WString(TestSupport::kTestSkinApplicationName));
        RegisterClassesFirst(*mFactoryRCPtr);
        TestSupport::RegisterTestSkinClasses(*mFactoryRCPtr);
        mFactoryRCPtr->SetApplicationDescriptor(TestSupport::BuildTestSkin());
        mFactoryRCPtr->SetCurrentSkinIndex(0);
        mAppRCPtr = new TestSupport::TestApplication(mFactoryRCPtr);
    }
    void TearDown() override
    {
        ReleaseTestObjects();
        mWindow = nullptr;
        mAppRCPtr = nullptr;
        mFactoryRCPtr = nullptr;
        EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
    }
    // What a test keeps of the skin beyond the window, let go before the application.
    virtual void ReleaseTestObjects() {}
    // Classes of the test's own, registered before the skin's so that theirs stay.
    virtual void RegisterClassesFirst(LControlFactory&) {}

    // A new window at that DPI, drawing through the given renderer (the kit's without).
    TestSupport::TestWindow& OpenWindowAt(uint32_t dpi, const RCPtr<LRenderer>& rendererRCPtr = nullptr)
    {
        mWindow = rendererRCPtr ? &mAppRCPtr->OpenWindow(rendererRCPtr) : &mAppRCPtr->OpenWindow();
        mWindow->services.dpiX = dpi;
        mWindow->services.dpiY = dpi;
        mWindow->rootRCPtr->SetDpi(dpi, dpi);
        return *mWindow;
    }

    // The current skin's control of that name as the root of the open window, with its
    // layouts settled; null when the skin cannot make it.
    RCPtr<LControl> CreateRoot(const WChar* name)
    {
        RCPtr<LControl> controlRCPtr;
        mFactoryRCPtr->CreateNamedControl(controlRCPtr, WString(name), nullptr, mWindow->rootRCPtr);
        if (controlRCPtr) {
            mWindow->rootRCPtr->SetRootControl(controlRCPtr);
            Settle();
        }
        return controlRCPtr;
    }

    RCPtr<LControl> OpenRoot(const WChar* name, uint32_t dpi)
    {
        OpenWindowAt(dpi);
        return CreateRoot(name);
    }

    void Settle() { mWindow->rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max()); }

    RCPtr<LControlFactory> mFactoryRCPtr;
    RCPtr<TestSupport::TestApplication> mAppRCPtr;
    TestSupport::TestWindow* mWindow = nullptr;
};

} // namespace QS::SkinModelTesting
