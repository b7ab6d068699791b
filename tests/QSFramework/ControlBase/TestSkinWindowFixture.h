#pragma once
// What the tests of controls made from the test skin share: an application whose
// factory holds the skin built in code (skin 0 current), a window at the DPI a test
// asks for, and the check that every skin-model registry empties once the test lets go.
//
//   TEST_F(MyTest, ...) { RCPtr<LControl> mainRCPtr = OpenRoot(QSW("main"), 144); ... }
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "tests/Support/NotificationRecorder.h"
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

    // A control of the skin's "main" by its name: "main" itself, "led" inside "panel",
    // any other a child of "main".
    static RCPtr<LControl> FindInMain(const RCPtr<LControl>& mainRCPtr, const std::string& name)
    {
        if (name == "main")
            return mainRCPtr;
        if (name == "led")
            return mainRCPtr->GetChild(QSW("panel"))->GetChild(QSW("led"));
        const std::u16string wide(name.begin(), name.end()); // the names are ASCII
        return mainRCPtr->GetChild(WString(wide.c_str()));
    }

    // What a recorder heard, without "NID_", a mouse notification with its point:
    // "MOUSE_DOWN point(24, 24), LEFT_CLICK point(24, 24)".
    static std::string HeardText(const TestSupport::NotificationRecorder& recorder)
    {
        std::string text;
        for (const TestSupport::NotificationRecorder::Entry& entry : recorder.Entries()) {
            if (!text.empty())
                text += ", ";
            text += entry.id.substr(4);
            if (entry.payload.rfind("point(", 0) == 0)
                text += " " + entry.payload.substr(0, entry.payload.find(')') + 1);
        }
        return text;
    }

    RCPtr<LControlFactory> mFactoryRCPtr;
    RCPtr<TestSupport::TestApplication> mAppRCPtr;
    TestSupport::TestWindow* mWindow = nullptr;
};

} // namespace QS::SkinModelTesting
