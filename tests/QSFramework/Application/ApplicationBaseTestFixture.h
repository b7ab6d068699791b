#pragma once
// The ground of the application base's and the OS window's tests: fresh state, runtime
// and configuration roots (the placement lives in the user's registry there), the
// in-memory window system installed, and an application of the base whose choices the
// test sets: its exit and close answers, company name, root control and its layout.
//
//   ApplicationBaseFixture::SetUp();
//   RCPtr<LProbeApplication> appRCPtr = MakeApplication(FixedSize(324, 200));
//   appRCPtr->RunApplicationStartup();
//   appRCPtr->CreateMainWindow(2);
//   Platform::WindowHandle main = MainHandle(*appRCPtr);
//
// Threading: the test's thread only.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/Dialog.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/SkinBuilder.h"

namespace QS {

class LPlainControl : public LControl {
public:
    using LControl::LControl;
};

class LProbeApplication : public LApplicationBase<LProbeApplication> {
public:
    explicit LProbeApplication(const RCPtr<LControlFactory>& factoryRCPtr)
        : LApplicationBase<LProbeApplication>(factoryRCPtr, nullptr, WString(QSW("koldivant")))
    {
    }

    bool CanClose() override { return closeAllowed; }
    bool CanExit() override { return exitAllowed && LApplicationBase<LProbeApplication>::CanExit(); }
    void GetCompanyName(WString& text) override { text = QSW("Vosk"); }
    void GetRootControlName(WString& text) override { text = QSW("mainControl"); }
    Result OnSecondInstanceCommandLine(const WString& commandLine) override
    {
        handedOver.push_back(commandLine.ToUtf8().GetString());
        return QS_S_OK;
    }

    bool closeAllowed = true;
    bool exitAllowed = true;
    std::vector<std::string> handedOver;
};

// Limits equal to the size on both axes: the fixed-size window the panel has.
inline RCPtr<LLayoutDescriptor> FixedSizeLayout(double x, double y, double width, double height)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr = TestSupport::FixedLayout(x, y, width, height);
    for (int axis = 0; axis < 2; ++axis) {
        layoutRCPtr->minSize[axis].absOffset = axis == 0 ? width : height;
        layoutRCPtr->maxSize[axis].absOffset = axis == 0 ? width : height;
    }
    return layoutRCPtr;
}

class ApplicationBaseFixture : public ::testing::Test {
protected:
    void SetUp() override { Platform::InstallWindowSystem(&mSystem); }
    void TearDown() override
    {
        mAppRCPtr = nullptr;
        Platform::InstallWindowSystem(nullptr);
    }

    // A factory whose current skin holds "mainControl" with the layout, and a dialog
    // descriptor "dialog" with a label.
    static RCPtr<LControlFactory> MakeFactory(const RCPtr<LLayoutDescriptor>& mainLayoutRCPtr)
    {
        RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
        factoryRCPtr->RegisterControlClass(QSW("Test.Panel"), &LControl::Create<LPlainControl>);
        factoryRCPtr->RegisterControlClass(QSW("Test.Dialog"), &LControl::Create<LDialog>);
        RCPtrArray<LControlDescriptor> topLevel;
        topLevel.Add(TestSupport::ControlSpec(QSW("Test.Panel"), QSW("mainControl")).Layout(mainLayoutRCPtr).Build());
        topLevel.Add(TestSupport::ControlSpec(QSW("Test.Dialog"), QSW("dialog"))
                         .Layout(TestSupport::FixedLayout(0, 0, 200, 120))
                         .Text(QSW("LABEL"), QSW("Settings"))
                         .Build());
        RCPtrArray<LAppSkin> skins;
        skins.Add(LAppSkin::Create(AppSkinName(QSW("Main")), nullptr, nullptr, topLevel));
        factoryRCPtr->SetApplicationDescriptor(LApplicationDescriptor::Create(QSW("Koldivant"), skins));
        factoryRCPtr->SetCurrentSkinIndex(0);
        return factoryRCPtr;
    }

    LProbeApplication& MakeApplication(const RCPtr<LLayoutDescriptor>& mainLayoutRCPtr)
    {
        mAppRCPtr = nullptr;
        mAppRCPtr = RCPtr<LProbeApplication>(new LProbeApplication(MakeFactory(mainLayoutRCPtr)));
        return *mAppRCPtr;
    }

    // The application with its start-up run and a main window of the null renderer.
    LProbeApplication& StartWithMainWindow(const RCPtr<LLayoutDescriptor>& mainLayoutRCPtr)
    {
        LProbeApplication& app = MakeApplication(mainLayoutRCPtr);
        EXPECT_EQ(app.RunApplicationStartup(), QS_S_OK);
        EXPECT_EQ(app.CreateMainWindow(2), QS_S_OK);
        return app;
    }

    static Platform::WindowHandle HandleOf(const RCPtr<LRootWindow>& rootRCPtr)
    {
        return rootRCPtr && rootRCPtr->GetWindowServices() != nullptr ? rootRCPtr->GetWindowServices()->GetWindowHandle()
                                                                      : nullptr;
    }

    // A control whose window the application base makes: a dialog at that rectangle of
    // the owner's client area.
    static RCPtr<LControl> DialogControl(const WChar* name, const DoubleRect& rect)
    {
        RCPtr<LControl> controlRCPtr(new LDialog(nullptr, WString(name)));
        controlRCPtr->SetRect(rect);
        return controlRCPtr;
    }

    // Sends a message to the window's handler now; the handler's answer.
    static int64_t Send(Platform::WindowHandle window, uint32_t message, uint64_t wParam = 0,
                        std::vector<uint8_t> payload = {})
    {
        Platform::WindowMessage m;
        m.window = window;
        m.message = message;
        m.wParam = wParam;
        m.payload = std::move(payload);
        return Platform::DispatchWindowMessage(m);
    }

    // Everything queued, in order, as (window, message) pairs; the queue is left empty.
    std::vector<std::pair<Platform::WindowHandle, uint32_t>> DrainQueue()
    {
        std::vector<std::pair<Platform::WindowHandle, uint32_t>> out;
        Platform::WindowMessage message;
        while (mSystem.PeekMessage(message, true))
            out.emplace_back(message.window, message.message);
        return out;
    }

    TestSupport::TempRoots mRoots;
    TestSupport::MemoryWindowSystem mSystem;
    RCPtr<LProbeApplication> mAppRCPtr;
};

} // namespace QS
