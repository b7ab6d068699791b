#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/QSFramework/Notification/NotificationTestSupport.h"

namespace QS {
namespace {

using Testing::DeliveryLog;
using Testing::RecordingClient;
using Testing::RecordingClientRCPtr;

TEST(FrameworkApp, OwnsTheApplicationCentreRecyclingAndTheIdlePump)
{
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp);
    NotificationCenterRCPtr centerRCPtr = LNotificationCenterManager::GetInstance()->FindNotificationCenter(QSW("application"));
    ASSERT_TRUE(centerRCPtr);

    EXPECT_EQ(appRCPtr->RunApplicationStartup(), QS_S_OK);
    NotificationRCPtr firstRCPtr = LNotification::Create(QSW("NID_TEST_APP"));
    const LNotification* first = firstRCPtr.Get();
    firstRCPtr = nullptr;
    EXPECT_EQ(LNotification::Create(QSW("NID_TEST_APP")).Get(), first); // recycled

    DeliveryLog log;
    RecordingClientRCPtr clientRCPtr(new RecordingClient("R", &log));
    clientRCPtr->RegisterForNotification(centerRCPtr, QSW("NID_APP_EXIT_REQ"), 0);
    clientRCPtr->RegisterForNotification(centerRCPtr, QSW("NID_IDLE"), 0);
    centerRCPtr->Post(LNotification::Create(QSW("NID_APP_EXIT_REQ")));
    EXPECT_FALSE(appRCPtr->OnIdle(true));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"R:NID_APP_EXIT_REQ", "R:NID_IDLE"}));
    log.Clear();
    // Later passes of the same idle period send no idle notification.
    EXPECT_FALSE(appRCPtr->OnIdle(false));
    EXPECT_TRUE(log.Entries().empty());
    clientRCPtr->UnregisterAll();

}

} // namespace
} // namespace QS
