#include "QSFramework/Application/PlatformApp.h"

#include "Platform/WindowSystem.h"
#include "QSFramework/Application/FrameworkApp.h"

namespace QS {

namespace {
LPlatformApp* gCurrent = nullptr;
} // namespace

LPlatformApp::LPlatformApp()
{
    gCurrent = this;
}

LPlatformApp::~LPlatformApp()
{
    if (gCurrent == this)
        gCurrent = nullptr;
}

LPlatformApp* LPlatformApp::GetCurrent()
{
    return gCurrent;
}

bool LPlatformApp::OnIdle(int32_t idleCount)
{
    return DefaultIdleRule(LFrameworkApp::GetInstance(), idleCount);
}

bool LPlatformApp::DefaultIdleRule(LFrameworkApp* application, int32_t idleCount)
{
    // A third call of the period would be a third pass: the loop waits for the next
    // message (the main window's timer at the latest) instead.
    if (application == nullptr || application->IsExiting() || idleCount >= 2)
        return false;
    return application->OnIdle(idleCount == 0);
}

int32_t RunPlatformMessageLoop()
{
    const int32_t exitCode = Platform::RunMessageLoop([](int32_t idleCount) {
        if (LPlatformApp* platformApp = LPlatformApp::GetCurrent())
            return platformApp->OnIdle(idleCount);
        return LPlatformApp::DefaultIdleRule(LFrameworkApp::GetInstance(), idleCount);
    });
    if (LPlatformApp* platformApp = LPlatformApp::GetCurrent())
        platformApp->ExitInstance();
    return exitCode;
}

} // namespace QS
