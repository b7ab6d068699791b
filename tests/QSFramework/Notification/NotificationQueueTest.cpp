/*
 * Drives a notification queue through posting, counting, draining and detaching. Notifications go
 * in through Post and come out in ProcessQueue, which hands them to the receivers registered at
 * the bound distributor; here that is a recording client that logs each delivery and then runs an
 * optional action. Many cases use that action to call back into the queue in the middle of a
 * drain, by posting, clearing, draining again or throwing. Results are read from the log, from
 * what Post and ProcessQueue return, and from the IsQueued mark on the notification. A queue must
 * be given a distributor before it accepts posts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "QSFramework/Notification/NotificationQueue.h"
#include "tests/QSFramework/Notification/NotificationTestSupport.h"

namespace QS {
namespace NotificationQueueTests {

using Testing::DeliveryLog;
using Testing::RecordingClient;
using Testing::RecordingClientRCPtr;

// Handlers compare GetId() with InternNotificationId(kPing) and not with kPing itself, because ids
// are compared as pointers and only the interned pointer stands for the text.
const WChar* const kPing = QSW("NID_TEST_PING");
const WChar* const kPong = QSW("NID_TEST_PONG");

// A queue bound to a distributor, with one recording receiver for kPing, kPong and
// "NID_IDLE".
class QueueTest : public ::testing::Test {
protected:
    QueueTest()
    {
        mQueueRCPtr->SetDistributor(mDistributorRCPtr);
        // NID_IDLE is registered as well, so that the notification ProcessQueue(true) adds shows
        // up in the log; drains called with false do not send it.
        for (const WChar* id : {kPing, kPong, QSW("NID_IDLE")})
            mClientRCPtr->RegisterForNotification(mDistributorRCPtr, id, 0);
    }
    ~QueueTest() override
    {
        // This runs in the destructor body, while the distributor, the queue and the log all still
        // exist; the members are destroyed only afterwards.
        mClientRCPtr->UnregisterAll();
        mQueueRCPtr->Detach();
    }

    // Declared first and so destroyed last: the recording client keeps a plain pointer to it.
    DeliveryLog mLog;
    NotificationDistributorRCPtr mDistributorRCPtr{new LNotificationDistributor};
    NotificationQueueRCPtr mQueueRCPtr{new LNotificationQueue};
    RecordingClientRCPtr mClientRCPtr{new RecordingClient("R", &mLog)};
};

TEST_F(QueueTest, DeliversOnTheDrainOldestFirstThenIdle)
{
    // Post answers how many are queued after it, hence 1 and then 2.
    EXPECT_EQ(mQueueRCPtr->Post(LNotification::Create(kPing)), 1);
    EXPECT_EQ(mQueueRCPtr->Post(LNotification::Create(kPong)), 2);
    EXPECT_TRUE(mLog.Entries().empty());
    // False means that nothing is left waiting. The idle notification follows the two posted ones
    // and does not count as left over.
    EXPECT_FALSE(mQueueRCPtr->ProcessQueue(true));
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"R:NID_TEST_PING", "R:NID_TEST_PONG", "R:NID_IDLE"}));
    mLog.Clear();
    EXPECT_FALSE(mQueueRCPtr->ProcessQueue(false));
    EXPECT_TRUE(mLog.Entries().empty());
}

TEST_F(QueueTest, ANotificationIsQueuedOnceUntilItHasBeenDelivered)
{
    NotificationRCPtr notificationRCPtr = LNotification::Create(kPing);
    EXPECT_EQ(mQueueRCPtr->Post(notificationRCPtr), 1);
    EXPECT_TRUE(notificationRCPtr->IsQueued());
    // One mark on the notification covers both refusals, here and at the second queue below: while
    // it is set, Post answers QS_E_INVALIDARG.
    EXPECT_EQ(mQueueRCPtr->Post(notificationRCPtr), QS_E_INVALIDARG);
    // Nor into another queue.
    NotificationQueueRCPtr otherRCPtr(new LNotificationQueue);
    // Bound first, so that the refusal comes from the notification's mark; an unbound queue would
    // answer QS_E_FAIL instead.
    otherRCPtr->SetDistributor(mDistributorRCPtr);
    EXPECT_EQ(otherRCPtr->Post(notificationRCPtr), QS_E_INVALIDARG);
    otherRCPtr->Detach();

    // A handler that posts the very notification it is handed is refused too.
    Result repost = QS_S_OK;
    // The result starts as QS_S_OK, so the check after the drain also fails if this handler never
    // ran.
    mClientRCPtr->SetAction([&](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& deliveredRCPtr) {
        if (deliveredRCPtr.Get() == notificationRCPtr.Get())
            repost = mQueueRCPtr->Post(deliveredRCPtr);
    });
    mQueueRCPtr->ProcessQueue(false);
    EXPECT_EQ(repost, QS_E_INVALIDARG);
    // The mark stays set while the handlers run, which is why the repost was refused, and is gone
    // once the drain has returned.
    EXPECT_FALSE(notificationRCPtr->IsQueued());
    mClientRCPtr->SetAction(nullptr);
    EXPECT_EQ(mQueueRCPtr->Post(notificationRCPtr), 1);
    EXPECT_EQ(mQueueRCPtr->Post(nullptr), QS_E_INVALIDARG);
}

TEST_F(QueueTest, WhatAHandlerPostsWaitsForTheNextDrain)
{
    bool posted = false;
    mClientRCPtr->SetAction([&](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& deliveredRCPtr) {
        if (!posted && deliveredRCPtr->GetId() == InternNotificationId(kPing)) {
            posted = true;
            mQueueRCPtr->Post(LNotification::Create(kPong));
        }
    });
    mQueueRCPtr->Post(LNotification::Create(kPing));
    // True, because the pong posted by the handler is still waiting: a drain delivers what was
    // queued when it began.
    EXPECT_TRUE(mQueueRCPtr->ProcessQueue(false));
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"R:NID_TEST_PING"}));
    EXPECT_FALSE(mQueueRCPtr->ProcessQueue(false));
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"R:NID_TEST_PING", "R:NID_TEST_PONG"}));
}

TEST_F(QueueTest, ADrainFromInsideADrainDeliversOnlyTheIdleNotification)
{
    bool nested = false;
    mClientRCPtr->SetAction([&](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& deliveredRCPtr) {
        if (!nested && deliveredRCPtr->GetId() == InternNotificationId(kPing)) {
            nested = true;
            // The inner call sends its idle notification at once but leaves the pong to the outer
            // drain, which goes on with it after this handler returns.
            mQueueRCPtr->ProcessQueue(true);
        }
    });
    mQueueRCPtr->Post(LNotification::Create(kPing));
    mQueueRCPtr->Post(LNotification::Create(kPong));
    mQueueRCPtr->ProcessQueue(false);
    // The client logs before it runs its action, so the ping stands ahead of the idle notification
    // sent from within its own delivery.
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"R:NID_TEST_PING", "R:NID_IDLE", "R:NID_TEST_PONG"}));
}

TEST_F(QueueTest, AHandlerThatClearsTheQueueEndsTheDrain)
{
    mClientRCPtr->SetAction([&](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) {
        mQueueRCPtr->ClearQueue();
    });
    // Held here so that its mark can still be read after the queue has let go of it.
    NotificationRCPtr secondRCPtr = LNotification::Create(kPong);
    mQueueRCPtr->Post(LNotification::Create(kPing));
    mQueueRCPtr->Post(secondRCPtr);
    // The clear happens during the ping's delivery, with the pong still undelivered. The drain
    // then finds nothing more to hand out and nothing is left for a later one.
    EXPECT_FALSE(mQueueRCPtr->ProcessQueue(false));
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"R:NID_TEST_PING"}));
    EXPECT_FALSE(secondRCPtr->IsQueued());
}

// A receiver registered for an id that had none, by a handler in the middle of a
// drain, gets the notifications of that id that follow in the same drain.
TEST_F(QueueTest, AReceiverRegisteredDuringADrainGetsTheRestOfIt)
{
    // The fixture registers no receiver for this id, so its client never sees it and the action
    // below runs only for the ping.
    const WChar* const kLate = QSW("NID_TEST_LATE");
    DeliveryLog lateLog;
    RecordingClientRCPtr lateRCPtr(new RecordingClient("L", &lateLog));
    mClientRCPtr->SetAction([&](const NotificationDistributorRCPtr& distributorRCPtr, const ConstNotificationRCPtr&) {
        lateRCPtr->RegisterForNotification(distributorRCPtr, kLate, 0);
    });
    // This one is drained before the ping, when the id has no receiver yet, so it reaches nobody.
    // Of the three late ones only the two behind the ping are logged.
    mQueueRCPtr->Post(LNotification::Create(kLate));
    mQueueRCPtr->Post(LNotification::Create(kPing));
    mQueueRCPtr->Post(LNotification::Create(kLate));
    mQueueRCPtr->Post(LNotification::Create(kLate));
    EXPECT_FALSE(mQueueRCPtr->ProcessQueue(false));
    EXPECT_EQ(lateLog.Entries(), (std::vector<std::string>{"L:NID_TEST_LATE", "L:NID_TEST_LATE"}));
    // The late client points to a log local to this test, while the distributor belongs to the
    // fixture and lives longer, so the registration must end here.
    lateRCPtr->UnregisterAll();
}

// While a drain runs, the count still includes what it has not delivered yet, and a
// post answers the count after it.
TEST_F(QueueTest, TheCountIncludesWhatTheDrainHasNotDelivered)
{
    std::vector<int32_t> counts;
    mClientRCPtr->SetAction([&](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& deliveredRCPtr) {
        // The notification being delivered is already out of the count: with three posted, the
        // first call gives 2.
        counts.push_back(mQueueRCPtr->GetQueuedCount());
        if (deliveredRCPtr->GetId() == InternNotificationId(kPing))
            counts.push_back(mQueueRCPtr->Post(LNotification::Create(kPong)));
    });
    mQueueRCPtr->Post(LNotification::Create(kPing));
    mQueueRCPtr->Post(LNotification::Create(kPong));
    mQueueRCPtr->Post(LNotification::Create(kPong));
    EXPECT_TRUE(mQueueRCPtr->ProcessQueue(false));
    // At the ping: two behind it; the post makes three; then one, then none left of
    // the drain, and the one posted during it waits.
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 3, 2, 1}));
    EXPECT_EQ(mQueueRCPtr->GetQueuedCount(), 1);
}

TEST_F(QueueTest, AFullRingGrowsAndKeepsEveryNotificationInOrder)
{
    // Enough posts to make the queue's storage grow while it is filled, without a drain in
    // between.
    constexpr int kPosts = 300;
    std::vector<ConstNotificationRCPtr> posted;
    for (int i = 0; i < kPosts; ++i) {
        // The payload carries the running number, so the order can be checked across both ids:
        // post 4 is a ping holding 4, post 5 a pong holding 5.
        posted.push_back(LNotification::Create(i % 2 == 0 ? kPing : kPong, RCPtr<LRefCountedObject>(new LHolder<int>(i))));
        EXPECT_EQ(mQueueRCPtr->Post(posted.back()), i + 1);
    }
    std::vector<int> order;
    mClientRCPtr->SetAction([&](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& deliveredRCPtr) {
        // A cast to a reference throws on a mismatch instead of giving null, so a payload of
        // another type cannot pass as a number.
        order.push_back(dynamic_cast<const LHolder<int>&>(*deliveredRCPtr->GetPayload()).GetValue());
    });
    EXPECT_FALSE(mQueueRCPtr->ProcessQueue(false));
    // Asserted and not just expected, because the loop below indexes up to kPosts.
    ASSERT_EQ(order.size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST_F(QueueTest, ALatestOnlyReceiverGetsOnlyTheLastOfItsIdPostedBeforeTheDrain)
{
    DeliveryLog latestLog;
    RecordingClientRCPtr latestRCPtr(new RecordingClient("L", &latestLog));
    // Same id as the fixture's client, which registered with 0 and therefore still gets every
    // ping.
    latestRCPtr->RegisterForNotification(mDistributorRCPtr, kPing, kNotificationLatestOnly);
    std::vector<const LNotification*> seenByLatest;
    latestRCPtr->SetAction([&](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& deliveredRCPtr) {
        seenByLatest.push_back(deliveredRCPtr.Get());
    });
    NotificationRCPtr lastRCPtr;
    for (int i = 0; i < 3; ++i) {
        // Each pass lets go of the previous ping, leaving it to the queue; after the loop this
        // names the third, the only one the latest-only receiver may see.
        lastRCPtr = LNotification::Create(kPing);
        mQueueRCPtr->Post(lastRCPtr);
    }
    mQueueRCPtr->ProcessQueue(false);
    // Pointers are compared, since all three pings carry the same id and the log could not tell
    // them apart.
    EXPECT_EQ(seenByLatest, (std::vector<const LNotification*>{lastRCPtr.Get()}));
    EXPECT_EQ(mLog.Entries().size(), 3u);
    latestRCPtr->UnregisterAll();
}

TEST_F(QueueTest, ClearQueueDropsWithoutDelivering)
{
    NotificationRCPtr notificationRCPtr = LNotification::Create(kPing);
    mQueueRCPtr->Post(notificationRCPtr);
    mQueueRCPtr->Post(LNotification::Create(kPong));
    EXPECT_FALSE(mQueueRCPtr->ClearQueue());
    // Dropping clears the mark just as delivery does, so a dropped notification is free to be
    // posted again.
    EXPECT_FALSE(notificationRCPtr->IsQueued());
    EXPECT_FALSE(mQueueRCPtr->ProcessQueue(false));
    EXPECT_TRUE(mLog.Entries().empty());
}

// A handler that throws leaves the queue able to drain and the notification able to
// be posted again.
TEST_F(QueueTest, AThrowingHandlerDoesNotJamTheQueue)
{
    NotificationRCPtr notificationRCPtr = LNotification::Create(kPing);
    mClientRCPtr->SetAction([](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) {
        throw std::runtime_error("handler failed");
    });
    mQueueRCPtr->Post(notificationRCPtr);
    mQueueRCPtr->Post(LNotification::Create(kPong));
    // The handler's exception passes out of ProcessQueue to the caller. The ping counts as
    // delivered by then, while the pong stays queued.
    EXPECT_THROW(mQueueRCPtr->ProcessQueue(false), std::runtime_error);
    EXPECT_FALSE(notificationRCPtr->IsQueued());
    mClientRCPtr->SetAction(nullptr);
    EXPECT_FALSE(mQueueRCPtr->ProcessQueue(false));
    // The ping appears once: it was logged before its action threw, and the second drain brings
    // only the pong.
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"R:NID_TEST_PING", "R:NID_TEST_PONG"}));
    EXPECT_EQ(mQueueRCPtr->Post(notificationRCPtr), 1);
}

TEST_F(QueueTest, APostingReceiverPostsACopy)
{
    NotificationReceiverRCPtr receiverRCPtr = mQueueRCPtr->GetPostingReceiver();
    ASSERT_TRUE(receiverRCPtr);
    RCPtr<LRefCountedObject> payloadRCPtr(new LHolder<int>(9));
    NotificationRCPtr originalRCPtr = LNotification::Create(kPing, payloadRCPtr);
    std::vector<const LNotification*> delivered;
    mClientRCPtr->SetAction([&](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& deliveredRCPtr) {
        if (deliveredRCPtr->GetId() == InternNotificationId(kPing)) {
            delivered.push_back(deliveredRCPtr.Get());
            // The copy shares the payload object; only the notification around it is new.
            EXPECT_EQ(deliveredRCPtr->GetPayload().Get(), payloadRCPtr.Get());
        }
    });
    // Called directly and with no distributor, which is enough for the receiver to queue its copy.
    receiverRCPtr->ReceiveNotification(nullptr, originalRCPtr);
    // The original never gets the mark, so it could still be posted to a queue itself.
    EXPECT_FALSE(originalRCPtr->IsQueued());
    EXPECT_EQ(mQueueRCPtr->GetQueuedCount(), 1);
    mQueueRCPtr->ProcessQueue(false);
    ASSERT_EQ(delivered.size(), 1u);
    // The original is still held, so a different address proves a different object.
    EXPECT_NE(delivered[0], originalRCPtr.Get());
    EXPECT_EQ(receiverRCPtr->Detach(mDistributorRCPtr, InternNotificationId(kPing)), QS_E_FAIL);
}

TEST(NotificationQueue, UnboundAndDetachedQueuesRefuse)
{
    NotificationDistributorRCPtr distributorRCPtr(new LNotificationDistributor);
    NotificationQueueRCPtr queueRCPtr(new LNotificationQueue);
    NotificationRCPtr notificationRCPtr = LNotification::Create(kPing);
    EXPECT_EQ(queueRCPtr->Post(notificationRCPtr), QS_E_FAIL);
    // A failed post must leave no mark behind, or the post after binding would be refused.
    EXPECT_FALSE(notificationRCPtr->IsQueued());
    // Null is accepted but does not bind: the next call can still set a distributor, and only
    // after that does another one fail.
    EXPECT_EQ(queueRCPtr->SetDistributor(nullptr), QS_S_OK);
    EXPECT_EQ(queueRCPtr->SetDistributor(distributorRCPtr), QS_S_OK);
    EXPECT_EQ(queueRCPtr->SetDistributor(distributorRCPtr), QS_E_FAIL);
    EXPECT_EQ(queueRCPtr->Post(notificationRCPtr), 1);

    // Taken before Detach, because a detached queue hands out no receiver.
    NotificationReceiverRCPtr receiverRCPtr = queueRCPtr->GetPostingReceiver();
    // Detach drops what is queued and clears its mark. It is final: neither Post nor
    // SetDistributor works afterwards.
    queueRCPtr->Detach();
    EXPECT_FALSE(notificationRCPtr->IsQueued());
    EXPECT_EQ(queueRCPtr->GetQueuedCount(), 0);
    EXPECT_EQ(queueRCPtr->Post(notificationRCPtr), QS_E_FAIL);
    EXPECT_EQ(queueRCPtr->SetDistributor(distributorRCPtr), QS_E_FAIL);
    EXPECT_FALSE(queueRCPtr->GetPostingReceiver());
    // The receiver outlived its queue's binding: it drops what it is handed.
    receiverRCPtr->ReceiveNotification(nullptr, notificationRCPtr);
    EXPECT_EQ(queueRCPtr->GetQueuedCount(), 0);
}

TEST(NotificationQueue, ADetachedQueueDiesWithItsLastReference)
{
    struct CountedQueue : LNotificationQueue {
        explicit CountedQueue(bool* destroyed) : mDestroyed(destroyed) {}
        ~CountedQueue() override { *mDestroyed = true; }
        bool* mDestroyed;
    };
    bool destroyed = false;
    NotificationQueueRCPtr queueRCPtr(new CountedQueue(&destroyed));
    // Still held when the queue's last reference goes, to show that a receiver does not keep a
    // detached queue alive.
    NotificationReceiverRCPtr receiverRCPtr = queueRCPtr->GetPostingReceiver();
    queueRCPtr->Detach();
    queueRCPtr = nullptr;
    EXPECT_TRUE(destroyed);
}

} // namespace NotificationQueueTests
} // namespace QS
