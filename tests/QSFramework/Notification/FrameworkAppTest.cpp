/*
 * Checks the application object through its public calls: the notification centre it provides, the
 * idle pass that delivers posted notifications, its registration as the process-wide instance and
 * its millisecond clock. Each test holds its own application in a counted pointer. One test
 * expects no instance at its start, so an application must not outlive the test that made it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/QSFramework/Notification/NotificationTestSupport.h"
#include "tests/Support/RecordingRenderer.h"

namespace QS {
namespace FrameworkAppTests {

using Testing::DeliveryLog;
using Testing::RecordingClient;
using Testing::RecordingClientRCPtr;

TEST(FrameworkApp, OwnsTheApplicationCentreRecyclingAndTheIdlePump)
{
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp);
    // Looked up before startup runs, so the centre must be there once the application is
    // constructed.
    NotificationCenterRCPtr centerRCPtr = LNotificationCenterManager::GetInstance()->FindNotificationCenter(QSW("application"));
    ASSERT_TRUE(centerRCPtr);

    EXPECT_EQ(appRCPtr->RunApplicationStartup(), QS_S_OK);
    NotificationRCPtr firstRCPtr = LNotification::Create(QSW("NID_TEST_APP"));
    const LNotification* first = firstRCPtr.Get();
    // Drops the only reference held here, so the next Create can reuse the object. The raw pointer
    // is kept just to compare addresses and is never dereferenced.
    firstRCPtr = nullptr;
    EXPECT_EQ(LNotification::Create(QSW("NID_TEST_APP")).Get(), first); // recycled

    DeliveryLog log;
    RecordingClientRCPtr clientRCPtr(new RecordingClient("R", &log));
    clientRCPtr->RegisterForNotification(centerRCPtr, QSW("NID_APP_EXIT_REQ"), 0);
    clientRCPtr->RegisterForNotification(centerRCPtr, QSW("NID_IDLE"), 0);
    centerRCPtr->Post(LNotification::Create(QSW("NID_APP_EXIT_REQ")));
    // The posted request must arrive before the idle notification of the same pass.
    EXPECT_FALSE(appRCPtr->OnIdle(true));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"R:NID_APP_EXIT_REQ", "R:NID_IDLE"}));
    log.Clear();
    // Later passes of the same idle period send no idle notification.
    EXPECT_FALSE(appRCPtr->OnIdle(false));
    EXPECT_TRUE(log.Entries().empty());
    // Ends the registrations while the client and its log still exist.
    clientRCPtr->UnregisterAll();
}

TEST(FrameworkApp, IsTheProcessApplicationForItsLifetime)
{
    EXPECT_EQ(LFrameworkApp::GetInstance(), nullptr);
    {
        RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp);
        EXPECT_EQ(LFrameworkApp::GetInstance(), appRCPtr.Get());
        EXPECT_TRUE(appRCPtr->GetMeasurementRenderer().IsNull());
        RCPtr<TestSupport::LRecordingRenderer> rendererRCPtr(new TestSupport::LRecordingRenderer);
        appRCPtr->SetMeasurementRenderer(rendererRCPtr);
        EXPECT_EQ(appRCPtr->GetMeasurementRenderer(), rendererRCPtr);
    }
    EXPECT_EQ(LFrameworkApp::GetInstance(), nullptr);
}

TEST(FrameworkApp, MillisecondsFollowTheSourceAcrossTheWrap)
{
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp);
    // The platform's clock: monotonic, so a later read is never behind by the unsigned
    // difference that callers take.
    const uint32_t before = appRCPtr->GetMilliseconds();
    const uint32_t after = appRCPtr->GetMilliseconds();
    // A clock that stepped back by one would give 0xFFFFFFFF here and fail.
    EXPECT_LT(static_cast<uint32_t>(after - before), 1000u);

    uint32_t now = 0xFFFFFFF0u;
    // Captured by reference, so changing the variable moves the clock.
    appRCPtr->SetMillisecondSource([&] { return now; });
    const uint32_t start = appRCPtr->GetMilliseconds();
    // 0xFFFFFFF0 + 0x20 wraps to 0x10, and the unsigned difference 0x10 - 0xFFFFFFF0 is still
    // 0x20.
    now += 0x20; // past the wrap
    EXPECT_EQ(appRCPtr->GetMilliseconds(), 0x10u);
    EXPECT_EQ(static_cast<uint32_t>(appRCPtr->GetMilliseconds() - start), 0x20u);

    // An empty source brings back the platform's clock, and drops the lambda before the variable
    // it refers to goes away.
    appRCPtr->SetMillisecondSource({});
    EXPECT_LT(static_cast<uint32_t>(appRCPtr->GetMilliseconds() - after), 1000u);
}

} // namespace FrameworkAppTests
} // namespace QS
