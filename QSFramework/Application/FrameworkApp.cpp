#include "QSFramework/Application/FrameworkApp.h"

#include "QSFramework/Notification/NotificationCenter.h"

namespace QS {

LFrameworkApp::LFrameworkApp()
{
    GetApplicationNotificationCenter();
}

LFrameworkApp::~LFrameworkApp()
{
    UnregisterAll();
    LNotification::SetPoolingEnabled(false);
}

Result LFrameworkApp::RunApplicationStartup()
{
    LNotification::SetPoolingEnabled(true);
    return QS_S_OK;
}

bool LFrameworkApp::OnIdle(bool firstPass)
{
    return LNotificationCenterManager::GetInstance()->ProcessAllQueues(firstPass);
}

} // namespace QS
