#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationQueue.h"

namespace QS {
namespace NotificationTests {

TEST(NotificationId, EqualTextsInternToOnePointer)
{
    const WChar* idle = InternNotificationId(QSW("NID_IDLE"));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(InternNotificationId(QSW("NID_IDLE")), idle);
    EXPECT_EQ(InternNotificationId(idle), idle);
    EXPECT_EQ(InternNotificationId(WString(QSW("NID_IDLE"))), idle);
    EXPECT_NE(InternNotificationId(QSW("nid_idle")), idle);
    EXPECT_EQ(InternNotificationId(static_cast<const WChar*>(nullptr)), nullptr);
    EXPECT_EQ(InternNotificationId(QSW("")), nullptr);
}

// Interning the same buffer again is quick, but the buffer is read each time: one that
// now holds another text interns that text.
TEST(NotificationId, ABufferReusedForAnotherTextInternsThatText)
{
    std::u16string buffer(u"NID_TEST_BUFFER_A");
    const WChar* text = reinterpret_cast<const WChar*>(buffer.c_str());
    const WChar* first = InternNotificationId(text);
    EXPECT_EQ(InternNotificationId(text), first);
    buffer.back() = u'B';
    const WChar* second = InternNotificationId(text);
    EXPECT_NE(second, first);
    EXPECT_EQ(second, InternNotificationId(QSW("NID_TEST_BUFFER_B")));
    buffer.back() = u'A';
    EXPECT_EQ(InternNotificationId(text), first);
    // Another character among the first ones, and a shorter text, in the same buffer.
    buffer[2] = u'X';
    EXPECT_EQ(InternNotificationId(text), InternNotificationId(QSW("NIX_TEST_BUFFER_A")));
    buffer[2] = u'D';
    EXPECT_EQ(InternNotificationId(text), first);
    buffer[9] = u'\0';
    EXPECT_EQ(InternNotificationId(text), InternNotificationId(QSW("NID_TEST_")));
    buffer[9] = u'B';
    EXPECT_EQ(InternNotificationId(text), first);
}

// The table grows; the ids it handed out earlier must not move.
TEST(NotificationId, InternedIdsStayPutWhileTheTableGrows)
{
    const WChar* first = InternNotificationId(QSW("NID_TEST_STAYS_PUT"));
    std::u16string before(first);
    for (int i = 0; i < 2000; ++i) {
        std::string text = "NID_TEST_GROWTH_" + std::to_string(i);
        std::u16string wide(text.begin(), text.end());
        ASSERT_NE(InternNotificationId(reinterpret_cast<const WChar*>(wide.c_str())), nullptr);
    }
    EXPECT_EQ(InternNotificationId(QSW("NID_TEST_STAYS_PUT")), first);
    EXPECT_EQ(std::u16string(first), before);

    Array<WString> table = GetNotificationIdTable();
    bool found = false;
    for (uint32_t i = 0; i < table.GetCount(); ++i)
        found = found || table[i].GetString() == first;
    EXPECT_TRUE(found);
}

TEST(Notification, CreateNeedsAnId)
{
    EXPECT_FALSE(LNotification::Create(QSW("")));
    EXPECT_FALSE(LNotification::Create(nullptr));
    EXPECT_FALSE(LNotification::Create(NotificationId(QSW(""))));
    EXPECT_FALSE(LNotification::Allocate(QSW("")));
    RCPtr<LRefCountedObject> payloadRCPtr(new LHolder<int>(7));
    NotificationRCPtr notificationRCPtr = LNotification::Create(QSW("NID_TEST_CREATE"), payloadRCPtr);
    ASSERT_TRUE(notificationRCPtr);
    EXPECT_EQ(notificationRCPtr->GetId(), InternNotificationId(QSW("NID_TEST_CREATE")));
    EXPECT_EQ(notificationRCPtr->GetPayload().Get(), payloadRCPtr.Get());
    EXPECT_FALSE(notificationRCPtr->IsQueued());
    // An id interned beforehand names the same id.
    const NotificationId id(QSW("NID_TEST_CREATE"));
    EXPECT_EQ(id.Get(), notificationRCPtr->GetId());
    NotificationRCPtr byIdRCPtr = LNotification::Create(id, payloadRCPtr);
    ASSERT_TRUE(byIdRCPtr);
    EXPECT_EQ(byIdRCPtr->GetId(), notificationRCPtr->GetId());
    EXPECT_EQ(byIdRCPtr->GetPayload().Get(), payloadRCPtr.Get());
}

class RecyclingTest : public ::testing::Test {
protected:
    RecyclingTest() { LNotification::SetPoolingEnabled(true); }
    ~RecyclingTest() override { LNotification::SetPoolingEnabled(false); }
};

TEST_F(RecyclingTest, AReleasedNotificationComesBackWithTheNewIdAndPayload)
{
    bool payloadGone = false;
    struct Payload : LRefCountedObject {
        explicit Payload(bool* gone) : mGone(gone) {}
        ~Payload() override { *mGone = true; }
        bool* mGone;
    };
    NotificationRCPtr firstRCPtr = LNotification::Create(QSW("NID_TEST_ONE"), RCPtr<LRefCountedObject>(new Payload(&payloadGone)));
    const LNotification* first = firstRCPtr.Get();
    firstRCPtr = nullptr;
    // The pool keeps the notification, not its payload.
    EXPECT_TRUE(payloadGone);

    RCPtr<LRefCountedObject> payloadRCPtr(new LHolder<int>(3));
    NotificationRCPtr againRCPtr = LNotification::Create(QSW("NID_TEST_TWO"), payloadRCPtr);
    EXPECT_EQ(againRCPtr.Get(), first);
    EXPECT_EQ(againRCPtr->GetId(), InternNotificationId(QSW("NID_TEST_TWO")));
    EXPECT_EQ(againRCPtr->GetPayload().Get(), payloadRCPtr.Get());

    // Allocate never takes from the pool.
    againRCPtr = nullptr;
    EXPECT_NE(LNotification::Allocate(QSW("NID_TEST_ONE")).Get(), first);
}

// A notification that sits in a queue is never handed out by Create, even after its
// poster let go of it.
TEST_F(RecyclingTest, AQueuedNotificationIsNotHandedOutAgain)
{
    NotificationDistributorRCPtr distributorRCPtr(new LNotificationDistributor);
    NotificationQueueRCPtr queueRCPtr(new LNotificationQueue);
    queueRCPtr->SetDistributor(distributorRCPtr);
    RCPtr<LRefCountedObject> payloadRCPtr(new LHolder<int>(5));
    NotificationRCPtr queuedRCPtr = LNotification::Create(QSW("NID_TEST_QUEUED"), payloadRCPtr);
    const LNotification* queued = queuedRCPtr.Get();
    ASSERT_EQ(queueRCPtr->Post(queuedRCPtr), 1);
    queuedRCPtr = nullptr;
    for (int i = 0; i < 4; ++i) {
        NotificationRCPtr otherRCPtr = LNotification::Create(QSW("NID_TEST_OTHER"));
        EXPECT_NE(otherRCPtr.Get(), queued);
    }
    EXPECT_EQ(queued->GetId(), InternNotificationId(QSW("NID_TEST_QUEUED")));
    EXPECT_EQ(queued->GetPayload().Get(), payloadRCPtr.Get());
    queueRCPtr->Detach();
}

// Each thread keeps recycled notifications of its own; what a thread kept goes to the
// shared pool when it ends, where other threads find it.
TEST_F(RecyclingTest, WhatAnEndedThreadKeptIsHandedOutElsewhere)
{
    // More than a thread keeps by itself, so some reach the pool before the thread ends.
    constexpr int kCount = 100;
    std::set<const LNotification*> released;
    std::thread worker([&released] {
        std::vector<NotificationRCPtr> held;
        for (int i = 0; i < kCount; ++i)
            held.push_back(LNotification::Create(QSW("NID_TEST_WORKER")));
        for (const NotificationRCPtr& notificationRCPtr : held)
            released.insert(notificationRCPtr.Get());
        held.clear();
    });
    worker.join();
    ASSERT_EQ(released.size(), static_cast<size_t>(kCount));
    // A thread that only takes one brings a batch into its own keeping, which goes back
    // when it ends.
    NotificationRCPtr takenElsewhereRCPtr;
    std::thread taker([&takenElsewhereRCPtr] { takenElsewhereRCPtr = LNotification::Create(QSW("NID_TEST_TAKER")); });
    taker.join();
    EXPECT_EQ(released.count(takenElsewhereRCPtr.Get()), 1u);
    std::vector<NotificationRCPtr> taken;
    for (int i = 1; i < kCount; ++i) {
        taken.push_back(LNotification::Create(QSW("NID_TEST_MAIN")));
        EXPECT_EQ(released.count(taken.back().Get()), 1u);
        EXPECT_EQ(taken.back()->GetId(), InternNotificationId(QSW("NID_TEST_MAIN")));
        EXPECT_FALSE(taken.back()->GetPayload());
    }
    // The pool is empty now: the next one is new.
    EXPECT_EQ(released.count(LNotification::Create(QSW("NID_TEST_MAIN")).Get()), 0u);
}

// With recycling off, what a thread still keeps ends at its next Create or release, and
// when the thread ends.
TEST_F(RecyclingTest, TurningRecyclingOffEndsWhatEachThreadKept)
{
    struct Counted : LNotification {
        explicit Counted(std::atomic<int>* ended)
            : LNotification(InternNotificationId(QSW("NID_TEST_COUNTED")), nullptr), mEnded(ended)
        {
        }
        ~Counted() override { mEnded->fetch_add(1); }
        std::atomic<int>* mEnded;
    };
    constexpr int kCount = 10;
    for (bool endsWithTheThread : {false, true}) {
        SCOPED_TRACE(endsWithTheThread ? "the thread ends" : "the thread makes another");
        LNotification::SetPoolingEnabled(true);
        std::atomic<int> ended{0};
        std::mutex lock;
        std::condition_variable changed;
        bool kept = false;
        bool off = false;
        std::thread worker([&] {
            {
                std::vector<NotificationRCPtr> held;
                for (int i = 0; i < kCount; ++i)
                    held.push_back(NotificationRCPtr(new Counted(&ended)));
            }
            std::unique_lock<std::mutex> guard(lock);
            kept = true;
            changed.notify_all();
            changed.wait(guard, [&] { return off; });
            if (!endsWithTheThread) {
                EXPECT_TRUE(LNotification::Create(QSW("NID_TEST_AFTER")));
                EXPECT_EQ(ended.load(), kCount);
            }
        });
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return kept; });
            EXPECT_EQ(ended.load(), 0); // recycled, not ended
            LNotification::SetPoolingEnabled(false);
            off = true;
            changed.notify_all();
        }
        worker.join();
        EXPECT_EQ(ended.load(), kCount);
    }
}

} // namespace NotificationTests
} // namespace QS
