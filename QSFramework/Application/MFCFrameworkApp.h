#pragma once
// The panel process's platform application and its entry: it starts the process's
// services, loads the application descriptor, settles which start of the program is the
// running one, makes the application object of class T with its main window and root
// control, runs the message loop and takes everything down again in a fixed order. The
// process ends with exit code 0 when the user ends it and when a later start handed its
// command line over; it ends with kFailureExitCode when it ends on an error (a start
// that cannot go on, told in the start-up error box; an application that told the user
// it must end; a running start that did not take the command line), so whoever started
// it learns that it failed.
//
//   QS::MFCFrameworkApp<LApplication> theApp;          // one global object
//   int main() { return QS::RunFrameworkProcess(theApp); }
//
// Start-up, in order: InitApplication (control factory, descriptor from "::", framework
// strings, main window class name, single-instance decision), InitInstance (the debug
// output switch, the profile key), Run (the application object, its start-up, the main
// window, the root control, the loop, the shut-down). A later start of the program hands
// its whole command line to the running one, which receives it once its main window
// exists, and leaves.
//
// T derives from LFrameworkApp and is made as T(control factory, framework string table,
// wide command line).
//
// Threading: the process's main thread, which is the user-interface thread. The
// single-instance listener and the close-request watch post to that thread's queue.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Platform/CloseRequests.h"
#include "Platform/Locale.h"
#include "Platform/Process.h"
#include "Platform/SingleInstance.h"
#include "Platform/WindowSystem.h"
#include "QSFramework/Application/ApplicationFolders.h"
#include "QSFramework/Application/DebugConsoleOption.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/Application/PlatformApp.h"
#include "QSFramework/Application/SplashWindow.h"
#include "QSFramework/Application/StartupErrorBox.h"
#include "QSFramework/Application/Version.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/System/DebugOutput.h"

namespace QS {

// The class name of the panel's main window; with "Prevent" appended, the name of the
// lock that makes one start of the program the running one.
inline constexpr const WChar* kPanelMainWindowClassName = QSW("VoskKoldivantMainWindowClass");
// How long a later start waits for the running one to take its command line.
inline constexpr uint32_t kHandOverTimeoutMs = 10'000;
// The exit code of a process that ended on an error.
inline constexpr int kFailureExitCode = 1;

// The platform's start-up libraries that Windows needs and this system does not: the
// calls stay where start-up makes them, so both systems run one sequence.
inline bool StartGraphicsLibrary() { return true; }
inline void StopGraphicsLibrary() {}
inline void InitCommonControls() {}
inline bool InitObjectLibrary() { return true; }

template <class T>
class MFCFrameworkApp : public LPlatformApp {
public:
    MFCFrameworkApp() = default;
    // Releases the string table and the factory.
    ~MFCFrameworkApp() override
    {
        mStringTableRCPtr = nullptr;
        mControlFactoryRCPtr = nullptr;
    }

    // The process's start before the application object exists. False ends the process:
    // the start failed (the start-up error box was shown) or this start handed its
    // command line to the running one.
    virtual bool InitApplication()
    {
        try {
            mInitialised = true;
            StartGraphicsLibrary();
            ShowSplash();
            mControlFactoryRCPtr = LControlFactory::Create(Version().GetProductName());
            VERIFY_SUCCEEDED(mControlFactoryRCPtr->LoadSkins(GetFolder(1), mLanguageId));
            mStringTableRCPtr = RCPtr<LStringTable>::Downcast(mControlFactoryRCPtr->GetFrameworkStringTable());
            SetMainWindowClassName(WString(kPanelMainWindowClassName));
            return DecideInstance();
        } catch (...) {
            CloseSplash();
            ShowStartupErrorBox(mStringTableRCPtr);
            mExitCode = kFailureExitCode;
            return false;
        }
    }

    // The debug output switch and the profile key. False only when a start-up library
    // failed, after the start-up error box.
    virtual bool InitInstance()
    {
        InitCommonControls();
        ApplyDebugConsoleOption(ParseDebugConsoleOption(Platform::CurrentCommandLine()), GetDebugOutput());
        if (!InitObjectLibrary()) {
            ShowStartupErrorBox(mStringTableRCPtr);
            mExitCode = kFailureExitCode;
            return false;
        }
        mRegistryKey = GetCompanyName();
        return true;
    }

    // The application object's whole life: made, started, its main window and root
    // control made and shown, the loop, the shut-down. Failures of the start raise the
    // framework's exceptions; RunFrameworkProcess catches them. 1.
    virtual int32_t Run()
    {
        const std::string commandLineUtf8 = Platform::CurrentCommandLine();
        WString commandLine;
        commandLine.AssignUtf8(commandLineUtf8.c_str(), static_cast<int32_t>(commandLineUtf8.size()));

        RCPtr<T> applicationRCPtr(new T(mControlFactoryRCPtr, mStringTableRCPtr, commandLine));
        sApplication = applicationRCPtr;
        WString initializeLine;
        initializeLine.AssignUtf8(applicationRCPtr->GetCommandLine().GetString(), -1);
        applicationRCPtr->Initialize(initializeLine); // its answer does not stop the start
        VERIFY_SUCCEEDED(applicationRCPtr->RunApplicationStartup());
        applicationRCPtr->ProcessCommandLine(commandLine); // its answer does not stop the start
        VERIFY_SUCCEEDED(applicationRCPtr->CreateMainWindow(applicationRCPtr->GetRendererType()));
        const Platform::WindowHandle mainWindow = GetMainWindow();
        ReceiveHandOvers(mainWindow);

        const RCPtr<LRootWindow>& rootWindowRCPtr = applicationRCPtr->GetFirstRootWindow();
        THROW_IF_NULL(rootWindowRCPtr, "the main window made no root window");
        WString rootControlName;
        applicationRCPtr->GetRootControlName(rootControlName);
        VERIFY_SUCCEEDED(rootWindowRCPtr->CreateRootControl(rootControlName));

        Platform::IWindowSystem& windowSystem = Platform::GetWindowSystem();
        windowSystem.ShowWindow(mainWindow, Platform::kShow);
        windowSystem.UpdateWindow(mainWindow);
        CloseSplash();

        // A request to end the process from outside closes the main window as its close
        // box does, so the exit protocol and the shut-down order hold for it too.
        mCloseRequests.Start([mainWindow] {
            Platform::WindowMessage message;
            message.window = mainWindow;
            message.message = Platform::kMessageSysCommand;
            message.wParam = Platform::kSysCommandClose;
            Platform::GetWindowSystem().PostWindowMessage(std::move(message));
        });
        applicationRCPtr->RunMainLoop();
        if (applicationRCPtr->IsEndingOnError())
            mExitCode = kFailureExitCode;
        mCloseRequests.Stop();
        mSingleInstance.Stop();

        ShutDownApplication();
        return 1;
    }

    // At most two idle passes per idle period (counts 0 and 1), none without an
    // application or once it is exiting; the first marked as the first.
    bool OnIdle(int32_t idleCount) override { return DefaultIdleRule(sApplication.Get(), idleCount); }

    // Called when the loop received the quit message and when InitInstance failed;
    // nothing is released here. 1.
    int32_t ExitInstance() override { return 1; }

    // The splash image: the "::" resource or the file of the stored name in the
    // descriptor folder, when there is one; empty otherwise.
    virtual WString GetSplashImageName()
    {
        return mSplashImageName != nullptr ? FindSplashImage(GetFolder(1), WString(mSplashImageName)) : WString();
    }
    virtual void ShowSplash() { ShowSplashImage(mSplash, GetSplashImageName()); }
    virtual void CloseSplash() { CloseSplashWindow(mSplash); }

    // The factory and the string table (each cleared before its reference goes), the
    // single-instance listener, and the start-up libraries once they were started.
    void ReleaseResources()
    {
        mSingleInstance.Stop();
        RCPtr<LControlFactory> factoryRCPtr = std::move(mControlFactoryRCPtr);
        mControlFactoryRCPtr = nullptr;
        factoryRCPtr = nullptr;
        RCPtr<LStringTable> tableRCPtr = std::move(mStringTableRCPtr);
        mStringTableRCPtr = nullptr;
        tableRCPtr = nullptr;
        if (mInitialised)
            StopGraphicsLibrary();
    }

    // Ends a start that failed after the process's start-up (in InitInstance or Run):
    // the splash goes, the box tells the user, and the application, when it was made, is
    // shut down and released in the normal order, so every path ends the same way.
    void OnRunFailed()
    {
        mCloseRequests.Stop();
        CloseSplash();
        ShowStartupErrorBox(mStringTableRCPtr);
        mExitCode = kFailureExitCode;
        mSingleInstance.Stop();
        try {
            ShutDownApplication();
        } catch (...) {
            // Shut-down is best effort here: the process ends next either way.
            sApplication = nullptr;
        }
    }

    // The folders of the platform application: 0 the program's, 1 the embedded
    // resources ("::"), 4 the documents; 2 and 3 the base data folders.
    WString GetFolder(uint32_t folderId) const { return GetFrameworkFolder(folderId); }
    WString GetCompanyName() const { return Version().GetString("CompanyName"); }

    void SetLanguageId(uint32_t languageId) { mLanguageId = languageId; }
    void SetSplashImageName(const WChar* name) { mSplashImageName = name; }
    bool IsFirstInstance() const { return mFirstInstance; }
    // 0, or kFailureExitCode once the process is ending on an error.
    int GetExitCode() const { return mExitCode; }
    const RCPtr<LControlFactory>& GetControlFactory() const { return mControlFactoryRCPtr; }
    const RCPtr<LStringTable>& GetStringTable() const { return mStringTableRCPtr; }
    // The company name under which the profile is kept.
    const WString& GetRegistryKey() const { return mRegistryKey; }

    // The running application object; null outside Run.
    static const RCPtr<T>& GetApplication() { return sApplication; }

protected:
    // The main window: the first root window's OS window.
    static Platform::WindowHandle GetMainWindow()
    {
        if (!sApplication)
            return nullptr;
        const RCPtr<LRootWindow>& rootWindowRCPtr = sApplication->GetFirstRootWindow();
        if (!rootWindowRCPtr || rootWindowRCPtr->GetWindowServices() == nullptr)
            return nullptr;
        return rootWindowRCPtr->GetWindowServices()->GetWindowHandle();
    }

private:
    // The first start goes on; a later one hands over its whole command line and ends.
    // A start whose running one went away meanwhile becomes the running one itself.
    bool DecideInstance()
    {
        std::string lockName;
        const NString nameUtf8 = (WString(kPanelMainWindowClassName) + WString(QSW("Prevent"))).ToUtf8();
        lockName.assign(nameUtf8.GetString(), static_cast<size_t>(nameUtf8.GetLength()));
        // Without a lock (no session folder) nothing can be shared: this start runs alone.
        mFirstInstance = mSingleInstance.Start(lockName) != Platform::InstanceRole::Second;
        if (mFirstInstance)
            return true;
        switch (mSingleInstance.HandOver(Platform::CurrentCommandLine(), kHandOverTimeoutMs)) {
        case Platform::SingleInstance::HandOverResult::BecameFirst:
            mFirstInstance = true;
            return true;
        case Platform::SingleInstance::HandOverResult::Delivered:
            return false;
        case Platform::SingleInstance::HandOverResult::Failed:
            // A running instance that does not answer still holds the lock; a second
            // full instance beside it is what the lock is there to prevent. The command
            // line reached nobody, so this start failed.
            mExitCode = kFailureExitCode;
            return false;
        }
        return false;
    }

    // From now on hand-overs reach the main window as the copy-data message of code 1125
    // with the UTF-8 text and its NUL; the sender is answered once the window handled it.
    void ReceiveHandOvers(Platform::WindowHandle mainWindow)
    {
        if (mainWindow == nullptr)
            return;
        mSingleInstance.SetReceiver([mainWindow](std::string commandLineUtf8, std::function<void()> handled) {
            Platform::WindowMessage message;
            message.window = mainWindow;
            message.message = Platform::kMessageCopyData;
            message.wParam = kSecondInstanceCopyDataCode;
            message.payload.assign(commandLineUtf8.begin(), commandLineUtf8.end());
            message.payload.push_back(0);
            message.onHandled = [handled = std::move(handled)](int64_t) { handled(); };
            Platform::GetWindowSystem().PostWindowMessage(std::move(message));
        });
    }

    void ShutDownApplication()
    {
        RCPtr<T> applicationRCPtr = sApplication;
        if (!applicationRCPtr)
            return;
        applicationRCPtr->Shutdown();
        sApplication = nullptr;
        applicationRCPtr = nullptr;
    }

    bool mInitialised = false;
    RCPtr<LControlFactory> mControlFactoryRCPtr;
    RCPtr<LStringTable> mStringTableRCPtr;
    bool mFirstInstance = true;
    int mExitCode = 0;
    uint32_t mLanguageId = 0;
    const WChar* mSplashImageName = nullptr;
    std::unique_ptr<LSplashWindow> mSplash;
    WString mRegistryKey;
    Platform::SingleInstance mSingleInstance;
    Platform::CloseRequestWatch mCloseRequests;

    static inline RCPtr<T> sApplication;
};

// The process's entry: runs the platform application's start-up, loop and shut-down and
// releases its resources. The process's exit code: 0, or kFailureExitCode when it ended
// on an error.
template <class T>
int RunFrameworkProcess(MFCFrameworkApp<T>& application)
{
    application.SetLanguageId(Platform::UserDefaultLanguageId());
    application.SetSplashImageName(QSW("Splash.png"));
    if (application.InitApplication()) {
        // Nothing raised past here ends the process abnormally: the user is told, and
        // what was made is shut down in order.
        try {
            if (!application.InitInstance())
                application.ExitInstance();
            else
                application.Run();
        } catch (...) {
            application.OnRunFailed();
        }
    }
    application.ReleaseResources();
    return application.GetExitCode();
}

} // namespace QS
