/*
 * Exercises the named notification centres and the manager that hands them out. A test asks the
 * shared manager for a centre by name, registers recording clients there, posts notifications and
 * then drains the queue, either through the manager's pump over the centres or on one centre
 * directly. Since centres are shared by name, tests use names of their own and unregister their
 * clients before the captured locals go away. The threaded tests check that posting, draining and
 * creating centres hold up under concurrency.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/QSFramework/Notification/NotificationTestSupport.h"

namespace QS {
namespace NotificationCenterTests {

using Testing::DeliveryLog;
using Testing::RecordingClient;
using Testing::RecordingClientRCPtr;

const WChar* const kPing = QSW("NID_TEST_PING");

TEST(NotificationCenter, CentresAreFoundByExactName)
{
    RCPtr<LNotificationCenterManager> managerRCPtr = LNotificationCenterManager::GetInstance();
    EXPECT_EQ(managerRCPtr.Get(), LNotificationCenterManager::GetInstance().Get());
    NotificationCenterRCPtr centerRCPtr = managerRCPtr->GetNotificationCenter(QSW("test.names"));
    ASSERT_TRUE(centerRCPtr);
    EXPECT_EQ(managerRCPtr->GetNotificationCenter(QSW("test.names")).Get(), centerRCPtr.Get());
    EXPECT_EQ(managerRCPtr->FindNotificationCenter(QSW("test.names")).Get(), centerRCPtr.Get());
    EXPECT_TRUE(centerRCPtr->GetName().Equals(QSW("test.names")));
    // Find does not create: an unknown name gives a null pointer, where Get made the centre above.
    EXPECT_FALSE(managerRCPtr->FindNotificationCenter(QSW("test.nobody")));
    EXPECT_FALSE(managerRCPtr->GetNotificationCenter(QSW("")));

    NotificationCenterRCPtr applicationRCPtr = GetApplicationNotificationCenter();
    ASSERT_TRUE(applicationRCPtr);
    EXPECT_TRUE(applicationRCPtr->GetName().Equals(QSW("application")));
    // Names are compared with case, so this makes a second centre beside the application one.
    EXPECT_NE(managerRCPtr->GetNotificationCenter(QSW("Application")).Get(), applicationRCPtr.Get());
}

// The idle pump drains the centres the last created first, each followed by its own
// idle notification.
TEST(NotificationCenter, TheIdlePumpDrainsEveryCentreThenSendsItsIdle)
{
    RCPtr<LNotificationCenterManager> managerRCPtr = LNotificationCenterManager::GetInstance();
    NotificationCenterRCPtr older = managerRCPtr->GetNotificationCenter(QSW("test.pump.older"));
    NotificationCenterRCPtr newer = managerRCPtr->GetNotificationCenter(QSW("test.pump.newer"));
    DeliveryLog log;
    RecordingClientRCPtr olderClient(new RecordingClient("older", &log));
    RecordingClientRCPtr newerClient(new RecordingClient("newer", &log));
    // Each client listens in its own centre for both ids, so the log shows the centre order as
    // well as where the idle notification falls.
    for (const WChar* id : {kPing, QSW("NID_IDLE")}) {
        olderClient->RegisterForNotification(older, id, 0);
        newerClient->RegisterForNotification(newer, id, 0);
    }
    older->Post(LNotification::Create(kPing));
    newer->Post(LNotification::Create(kPing));

    EXPECT_FALSE(managerRCPtr->ProcessAllQueues(true));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"newer:NID_TEST_PING", "newer:NID_IDLE",
                                                       "older:NID_TEST_PING", "older:NID_IDLE"}));
    log.Clear();
    // With false the pump sends no idle notification, and as both queues are empty nothing is
    // logged.
    EXPECT_FALSE(managerRCPtr->ProcessAllQueues(false));
    EXPECT_TRUE(log.Entries().empty());

    // What a handler posts into the centre being drained makes the pump ask for
    // another pass.
    bool posted = false;
    // The flag limits this to one repost; without it each drain would queue another ping and the
    // pump would keep asking for a further pass. Comparing ids with == works because interning
    // gives equal text the same id.
    newerClient->SetAction([&](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& deliveredRCPtr) {
        if (!posted && deliveredRCPtr->GetId() == InternNotificationId(kPing)) {
            posted = true;
            newer->Post(LNotification::Create(kPing));
        }
    });
    newer->Post(LNotification::Create(kPing));
    EXPECT_TRUE(managerRCPtr->ProcessAllQueues(false));
    EXPECT_FALSE(managerRCPtr->ProcessAllQueues(false));
    olderClient->UnregisterAll();
    newerClient->UnregisterAll();
}

// Many threads post into one centre while another thread drains it: every notification
// arrives once, and each poster's notifications arrive in the order it posted them.
void PostWhileDraining(bool recycling)
{
    constexpr int kPosters = 6;
    constexpr int kPerPoster = 2000;
    LNotification::SetPoolingEnabled(recycling);
    NotificationCenterRCPtr centerRCPtr =
        LNotificationCenterManager::GetInstance()->GetNotificationCenter(recycling ? QSW("test.stress.recycling")
                                                                                   : QSW("test.stress"));
    // Plain ints are enough here, since the action runs on the one thread that drains the queue.
    std::vector<int> next(kPosters, 0);
    std::atomic<int> delivered{0};
    std::atomic<bool> inOrder{true};
    RecordingClientRCPtr clientRCPtr(new RecordingClient("R", nullptr));
    clientRCPtr->SetAction([&](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& deliveredRCPtr) {
        const auto& payload = dynamic_cast<const LHolder<int>&>(*deliveredRCPtr->GetPayload());
        // The payload is poster * 2000 + sequence: 4001 comes apart into poster 2 and sequence 1.
        int poster = payload.GetValue() / kPerPoster;
        int sequence = payload.GetValue() % kPerPoster;
        if (sequence != next[static_cast<size_t>(poster)])
            inOrder.store(false);
        next[static_cast<size_t>(poster)] = sequence + 1;
        delivered.fetch_add(1);
    });
    clientRCPtr->RegisterForNotification(centerRCPtr, kPing, 0);

    std::atomic<int> postersDone{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPerPoster; ++i) {
                NotificationRCPtr notificationRCPtr =
                    LNotification::Create(kPing, RCPtr<LRefCountedObject>(new LHolder<int>(p * kPerPoster + i)));
                EXPECT_GT(centerRCPtr->Post(notificationRCPtr), 0);
            }
            postersDone.fetch_add(1);
        });
    }
    std::thread drain([&] {
        for (;;) {
            // Read before the drain on purpose. If this is true, all posts were made before the
            // pass below, so an empty queue is final; read afterwards, a post landing between the
            // two steps could be left behind.
            bool finished = postersDone.load() == kPosters;
            bool remaining = centerRCPtr->ProcessQueue(true);
            if (finished && !remaining)
                break;
            std::this_thread::yield();
        }
    });
    for (std::thread& poster : posters)
        poster.join();
    drain.join();
    // 6 posters with 2000 notifications each make 12000 deliveries; a lost or repeated one changes
    // the sum.
    EXPECT_EQ(delivered.load(), kPosters * kPerPoster);
    EXPECT_TRUE(inOrder.load());
    clientRCPtr->UnregisterAll();
    // The switch is static and affects later tests too, so it goes back to off.
    LNotification::SetPoolingEnabled(false);
}

TEST(NotificationCenter, ManyThreadsPostWhileOneDrains)
{
    PostWhileDraining(false);
}

TEST(NotificationCenter, ManyThreadsPostWhileOneDrainsWithRecycling)
{
    PostWhileDraining(true);
}

TEST(NotificationCenter, CentresCreatedFromManyThreadsAtOnceAreOnePerName)
{
    constexpr int kThreads = 8;
    // Sized up front, so each thread writes its own element without a lock or a reallocation.
    std::vector<const LNotificationCenter*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            seen[static_cast<size_t>(t)] =
                LNotificationCenterManager::GetInstance()->GetNotificationCenter(QSW("test.race")).Get();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const LNotificationCenter* center : seen)
        EXPECT_EQ(center, seen[0]);
}

} // namespace NotificationCenterTests
} // namespace QS
