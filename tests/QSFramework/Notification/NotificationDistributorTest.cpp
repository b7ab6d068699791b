/*
 * Tests direct delivery, where a distributor keeps a pool of registered clients for each
 * notification id and calls them from the last registered to the first. The tests register
 * recording clients, distribute a notification and compare the log or the result code. Much of the
 * attention goes to what receivers may do in the middle of a delivery: register, unregister,
 * distribute again or drop their own last reference. The rest covers lifetimes, since a
 * registration keeps its distributor alive but does not keep a client alive once outside
 * references are gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Notification/NotificationDistributor.h"
#include "tests/QSFramework/Notification/NotificationTestSupport.h"

namespace QS {
namespace NotificationDistributorTests {

using Testing::DeliveryLog;
using Testing::RecordingClient;
using Testing::RecordingClientRCPtr;

const WChar* const kPing = QSW("NID_TEST_PING");
const WChar* const kPong = QSW("NID_TEST_PONG");

// GoogleTest builds a new fixture for each test, so each starts with an empty log and a
// distributor without clients.
class DistributorTest : public ::testing::Test {
protected:
    RecordingClientRCPtr MakeClient(const char* name)
    {
        RecordingClientRCPtr clientRCPtr(new RecordingClient(name, &mLog));
        return clientRCPtr;
    }
    // The order of calls to this sets the delivery order: the client registered last is called
    // first. The check on the returned id catches a refused registration here, before it shows up
    // as a puzzling gap in the log.
    RecordingClientRCPtr Registered(const char* name, const WChar* id = kPing, uint32_t flags = 0)
    {
        RecordingClientRCPtr clientRCPtr = MakeClient(name);
        EXPECT_NE(clientRCPtr->RegisterForNotification(mDistributorRCPtr, id, flags), nullptr);
        return clientRCPtr;
    }
    Result Send(const WChar* id = kPing) { return mDistributorRCPtr->Distribute(LNotification::Create(id)); }

    DeliveryLog mLog;
    NotificationDistributorRCPtr mDistributorRCPtr{new LNotificationDistributor};
};

TEST_F(DistributorTest, DeliversToTheLastRegisteredFirst)
{
    RecordingClientRCPtr a = Registered("A");
    RecordingClientRCPtr b = Registered("B");
    RecordingClientRCPtr c = Registered("C");
    EXPECT_EQ(Send(), QS_S_OK);
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"C:NID_TEST_PING", "B:NID_TEST_PING", "A:NID_TEST_PING"}));
    a->UnregisterAll();
    b->UnregisterAll();
    c->UnregisterAll();
}

TEST_F(DistributorTest, ReceiversChangingRegistrationsDuringADelivery)
{
    struct Case {
        const char* name;
        // What B (the middle one of A, B, C) does when it is called.
        std::function<void(const NotificationDistributorRCPtr&, RecordingClient& a, RecordingClient& b, RecordingClient& c)>
            action;
        // Expected receivers, by first letter: first for the delivery in which B acts, second for
        // the next one, which shows the registrations B left behind.
        std::vector<std::string> first;
        std::vector<std::string> second;
    };
    // Trace of the first case: the pool is A, B, C at indexes 0 to 2, walked downwards. Removing A
    // while B is called moves B from index 1 to 0, and the walk must notice, or it would call B a
    // second time.
    const Case cases[] = {
        {"B unregisters A, which is then not called",
         [](const NotificationDistributorRCPtr& d, RecordingClient& a, RecordingClient&, RecordingClient&) {
             a.UnregisterForNotification(d, kPing);
         },
         {"C", "B"},
         {"C", "B"}},
        {"B unregisters C, already called; A still is",
         [](const NotificationDistributorRCPtr& d, RecordingClient&, RecordingClient&, RecordingClient& c) {
             c.UnregisterForNotification(d, kPing);
         },
         {"C", "B", "A"},
         {"B", "A"}},
        {"B unregisters itself; A still is",
         [](const NotificationDistributorRCPtr& d, RecordingClient&, RecordingClient& b, RecordingClient&) {
             b.UnregisterForNotification(d, kPing);
         },
         {"C", "B", "A"},
         {"C", "A"}},
        {"B unregisters itself and A; nothing is repeated",
         [](const NotificationDistributorRCPtr& d, RecordingClient& a, RecordingClient& b, RecordingClient&) {
             b.UnregisterForNotification(d, kPing);
             a.UnregisterForNotification(d, kPing);
         },
         {"C", "B"},
         {"C"}},
    };
    // The cases share one distributor, so the clients are unregistered at the end of each round;
    // leftovers would appear in the next case's log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.Clear();
        RecordingClientRCPtr a = Registered("A");
        RecordingClientRCPtr b = Registered("B");
        RecordingClientRCPtr cc = Registered("C");
        // B acts in the first delivery alone; acting again in the second would blur which delivery
        // changed what.
        bool acted = false;
        // Raw pointers, because the action is stored in B: a counted pointer to B in there would
        // keep B alive through itself.
        RecordingClient* rawA = a.Get();
        RecordingClient* rawB = b.Get();
        RecordingClient* rawC = cc.Get();
        b->SetAction([&, rawA, rawB, rawC](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) {
            if (!acted) {
                acted = true;
                c.action(mDistributorRCPtr, *rawA, *rawB, *rawC);
            }
        });
        Send();
        std::vector<std::string> names;
        for (const std::string& entry : mLog.Entries())
            names.push_back(entry.substr(0, 1));
        EXPECT_EQ(names, c.first);
        mLog.Clear();
        Send();
        names.clear();
        for (const std::string& entry : mLog.Entries())
            names.push_back(entry.substr(0, 1));
        EXPECT_EQ(names, c.second);
        a->UnregisterAll();
        b->UnregisterAll();
        cc->UnregisterAll();
    }
}

TEST_F(DistributorTest, AReceiverRegisteredDuringADeliveryIsCalledFromTheNextOne)
{
    RecordingClientRCPtr a = Registered("A");
    RecordingClientRCPtr d = MakeClient("D");
    RecordingClientRCPtr b = Registered("B");
    RecordingClient* rawD = d.Get();
    // D joins at the top of the pool, above the point the walk has reached, and is still left out
    // of the running delivery. The action runs again in the second delivery, where D is registered
    // already and gets no second entry.
    b->SetAction([this, rawD](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) {
        rawD->RegisterForNotification(mDistributorRCPtr, kPing, 0);
    });
    Send();
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"B:NID_TEST_PING", "A:NID_TEST_PING"}));
    mLog.Clear();
    Send();
    EXPECT_EQ(mLog.Entries(),
              (std::vector<std::string>{"D:NID_TEST_PING", "B:NID_TEST_PING", "A:NID_TEST_PING"}));
    a->UnregisterAll();
    b->UnregisterAll();
    d->UnregisterAll();
}

// A delivery started from inside a delivery of the same id runs to its end, and the
// outer one then goes on with the receivers it had not reached.
TEST_F(DistributorTest, ANestedDeliveryOfTheSameIdDoesNotCutTheOuterOneShort)
{
    RecordingClientRCPtr a = Registered("A");
    RecordingClientRCPtr b = Registered("B");
    RecordingClientRCPtr c = Registered("C");
    bool nested = false;
    b->SetAction([&](const NotificationDistributorRCPtr& distributorRCPtr, const ConstNotificationRCPtr&) {
        if (!nested) {
            nested = true;
            distributorRCPtr->Distribute(LNotification::Create(kPing));
        }
    });
    Send();
    std::vector<std::string> names;
    for (const std::string& entry : mLog.Entries())
        names.push_back(entry.substr(0, 1));
    // Outer delivery: C, then B. B's nested delivery runs C, B, A to its end, and the outer one
    // then reaches A, hence the two A entries at the end.
    EXPECT_EQ(names, (std::vector<std::string>{"C", "B", "C", "B", "A", "A"}));
    a->UnregisterAll();
    b->UnregisterAll();
    c->UnregisterAll();
}

// Deliveries of one id on two threads at once each reach every receiver exactly once.
TEST_F(DistributorTest, ConcurrentDeliveriesEachReachEveryReceiverOnce)
{
    constexpr int kReceivers = 8;
    constexpr int kRounds = 200;
    std::atomic<int> calls[kReceivers] = {};
    std::vector<RCPtr<RecordingClient>> receivers;
    for (int i = 0; i < kReceivers; ++i) {
        RecordingClientRCPtr clientRCPtr(new RecordingClient("R", nullptr));
        // i is captured by value because each client needs its own counter index. The yield gives
        // the other thread a chance to step in halfway through a walk, so that two walks over one
        // pool overlap.
        clientRCPtr->SetAction([&calls, i](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) {
            calls[i].fetch_add(1);
            std::this_thread::yield();
        });
        clientRCPtr->RegisterForNotification(mDistributorRCPtr, kPing, 0);
        receivers.push_back(clientRCPtr);
    }
    auto deliver = [this] {
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(Send(), QS_S_OK);
    };
    std::thread first(deliver);
    std::thread second(deliver);
    first.join();
    second.join();
    // Two threads times 200 rounds gives 400 calls for each receiver; a skipped or doubled call
    // would change that.
    for (int i = 0; i < kReceivers; ++i)
        EXPECT_EQ(calls[i].load(), 2 * kRounds) << "receiver " << i;
    for (auto& receiver : receivers)
        receiver->UnregisterAll();
}

TEST_F(DistributorTest, RegisteringTwiceKeepsOneRegistrationWithTheNewFlags)
{
    RecordingClientRCPtr a = MakeClient("A");
    // QS_S_OK marks a new registration, QS_S_FALSE one that already existed. The third call still
    // replaces the flags, 0x4 by 0x2, even though it reports QS_S_FALSE like the second.
    EXPECT_EQ(mDistributorRCPtr->RegisterClient(a.Get(), kPing, 0x4), QS_S_OK);
    EXPECT_EQ(mDistributorRCPtr->RegisterClient(a.Get(), kPing, 0x4), QS_S_FALSE);
    EXPECT_EQ(mDistributorRCPtr->RegisterClient(a.Get(), kPing, 0x2), QS_S_FALSE);
    uint32_t flags = 0;
    EXPECT_EQ(mDistributorRCPtr->GetClientFlags(a.Get(), kPing, flags), QS_S_OK);
    EXPECT_EQ(flags, 0x2u);
    // The pool's flags follow the registrations when one changes.
    EXPECT_EQ(mDistributorRCPtr->FindClientPool(InternNotificationId(kPing))->GetFlags(), 0x2u);
    Send();
    EXPECT_EQ(mLog.Entries().size(), 1u);
    EXPECT_EQ(mDistributorRCPtr->UnregisterClient(a.Get(), kPing), QS_S_OK);
}

TEST_F(DistributorTest, ResultsOfRegistrationAndDelivery)
{
    RecordingClientRCPtr a = MakeClient("A");
    uint32_t flags = 0;
    EXPECT_EQ(mDistributorRCPtr->RegisterClient(nullptr, kPing, 0), QS_E_INVALIDARG);
    EXPECT_EQ(mDistributorRCPtr->RegisterClient(a.Get(), QSW(""), 0), QS_S_FALSE);
    EXPECT_EQ(mDistributorRCPtr->UnregisterClient(nullptr, kPing), QS_E_INVALIDARG);
    EXPECT_EQ(mDistributorRCPtr->UnregisterClient(a.Get(), QSW("")), QS_E_INVALIDARG);
    EXPECT_EQ(mDistributorRCPtr->UnregisterClient(a.Get(), kPing), QS_S_FALSE);
    EXPECT_EQ(mDistributorRCPtr->UnregisterClientFromAll(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(mDistributorRCPtr->GetClientFlags(a.Get(), QSW(""), flags), QS_E_FAIL);
    EXPECT_EQ(mDistributorRCPtr->GetClientFlags(a.Get(), kPing, flags), QS_E_FAIL);
    EXPECT_EQ(mDistributorRCPtr->Distribute(nullptr), QS_E_INVALIDARG);
    // No pool for the id, then an empty pool.
    EXPECT_EQ(Send(), QS_S_FALSE);
    a->RegisterForNotification(mDistributorRCPtr, kPing, 0);
    a->UnregisterForNotification(mDistributorRCPtr, kPing);
    EXPECT_EQ(Send(), QS_S_FALSE);
    EXPECT_TRUE(mLog.Entries().empty());
}

TEST_F(DistributorTest, ClientUnregistrationResults)
{
    RecordingClientRCPtr a = MakeClient("A");
    EXPECT_EQ(a->UnregisterForNotification(mDistributorRCPtr, kPing), QS_S_FALSE); // none at all
    EXPECT_EQ(a->RegisterForNotification(nullptr, kPing, 0), nullptr);
    EXPECT_EQ(a->RegisterForNotification(mDistributorRCPtr, QSW(""), 0), nullptr);
    // The returned pointer is the interned id, the same one that interning the text again gives; a
    // refused registration returns null.
    EXPECT_EQ(a->RegisterForNotification(mDistributorRCPtr, kPing, 0), InternNotificationId(kPing));
    EXPECT_EQ(a->UnregisterForNotification(nullptr, kPing), QS_E_INVALIDARG);
    EXPECT_EQ(a->UnregisterForNotification(mDistributorRCPtr, QSW("")), QS_E_INVALIDARG);
    EXPECT_EQ(a->UnregisterForNotification(mDistributorRCPtr, kPong), QS_S_FALSE); // not this one
    EXPECT_EQ(a->UnregisterForNotification(mDistributorRCPtr, kPing), QS_S_OK);
    EXPECT_EQ(a->GetRegistrationCount(), 0);
    EXPECT_FALSE(mDistributorRCPtr->HasClient(a.Get()));
}

TEST_F(DistributorTest, LatestOnlyReceiversGetNothingDistributedDirectly)
{
    RecordingClientRCPtr a = Registered("A", kPing, kNotificationLatestOnly);
    RecordingClientRCPtr b = Registered("B");
    // QS_S_OK tells that the pool has a registration, not that somebody was called: with A alone
    // below, nothing is delivered and the result stays the same. An empty pool gives QS_S_FALSE.
    EXPECT_EQ(Send(), QS_S_OK);
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"B:NID_TEST_PING"}));
    // Also when it is the pool's only registration.
    b->UnregisterAll();
    EXPECT_EQ(Send(), QS_S_OK);
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"B:NID_TEST_PING"}));
    a->UnregisterAll();
}

TEST_F(DistributorTest, DeliverToClientWalksAPoolFromTheTop)
{
    RecordingClientRCPtr a = Registered("A");
    RecordingClientRCPtr b = Registered("B");
    RecordingClientRCPtr c = Registered("C");
    // C unregisters A (below it) while it is called: the walk's index moves down.
    RecordingClient* rawA = a.Get();
    c->SetAction([this, rawA](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) {
        rawA->UnregisterForNotification(mDistributorRCPtr, kPing);
    });
    NotificationClientPoolRCPtr poolRCPtr = mDistributorRCPtr->FindClientPool(InternNotificationId(kPing));
    ConstNotificationRCPtr notificationRCPtr = LNotification::Create(kPing);
    // The result is the called client's index after the call. C starts at 2, and removing A shifts
    // it to 1, so a walk that goes on one below reaches B at 0. Index 5 calls nobody and returns
    // the pool size, now 2, from which such a walk starts over at the top.
    EXPECT_EQ(poolRCPtr->DeliverToClient(mDistributorRCPtr, 2, notificationRCPtr), 1);
    EXPECT_EQ(poolRCPtr->DeliverToClient(mDistributorRCPtr, 0, notificationRCPtr), 0);
    EXPECT_EQ(poolRCPtr->DeliverToClient(mDistributorRCPtr, 5, notificationRCPtr), 2); // out of range
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"C:NID_TEST_PING", "B:NID_TEST_PING"}));
    b->UnregisterAll();
    c->UnregisterAll();
}

TEST_F(DistributorTest, ADistributorLivesUntilItsLastRegistrationGoes)
{
    struct CountedDistributor : LNotificationDistributor {
        explicit CountedDistributor(std::atomic<bool>* destroyed) : mDestroyed(destroyed) {}
        ~CountedDistributor() override { mDestroyed->store(true); }
        std::atomic<bool>* mDestroyed;
    };
    std::atomic<bool> destroyed{false};
    NotificationDistributorRCPtr ownerRCPtr(new CountedDistributor(&destroyed));
    // Does not count as a reference; from the reset below on, the registrations alone keep the
    // object valid.
    LNotificationDistributor* distributor = ownerRCPtr.Get();
    RecordingClientRCPtr a = MakeClient("A");
    RecordingClientRCPtr b = MakeClient("B");
    a->RegisterForNotification(ownerRCPtr, kPing, 0);
    b->RegisterForNotification(ownerRCPtr, kPong, 0);
    ownerRCPtr = nullptr;
    EXPECT_FALSE(destroyed.load());
    EXPECT_EQ(distributor->Distribute(LNotification::Create(kPing)), QS_S_OK);
    EXPECT_EQ(mLog.Entries(), (std::vector<std::string>{"A:NID_TEST_PING"}));
    a->UnregisterAll();
    EXPECT_FALSE(destroyed.load());
    b->UnregisterAll();
    EXPECT_TRUE(destroyed.load());
}

TEST_F(DistributorTest, AClientThatOnlyItsRegistrationsHoldUnregistersAndDies)
{
    std::atomic<bool> destroyed{false};
    RecordingClientRCPtr a(new RecordingClient("A", &mLog, &destroyed));
    NotificationDistributorRCPtr other(new LNotificationDistributor);
    a->RegisterForNotification(mDistributorRCPtr, kPing, 0);
    a->RegisterForNotification(mDistributorRCPtr, kPong, 0);
    a->RegisterForNotification(other, kPing, 0);
    // A registration is counted per pair of distributor and id: two ids here and one on the other
    // distributor.
    EXPECT_EQ(a->GetRegistrationCount(), 3);
    // The last outside reference goes, and the three registrations do not hold the client back: it
    // is destroyed at once and no longer found by either distributor.
    a = nullptr;
    EXPECT_TRUE(destroyed.load());
    EXPECT_EQ(Send(kPing), QS_S_FALSE);
    EXPECT_EQ(other->Distribute(LNotification::Create(kPing)), QS_S_FALSE);
}

// A receiver whose last outside reference goes during its own delivery.
TEST_F(DistributorTest, AClientReleasedWhileItIsBeingCalledDiesAfterTheCall)
{
    std::atomic<bool> destroyed{false};
    RecordingClientRCPtr a(new RecordingClient("A", &mLog, &destroyed));
    a->RegisterForNotification(mDistributorRCPtr, kPing, 0);
    // The action reaches the test's own pointer by address; a copy of the counted pointer would be
    // one more reference and the client would not die.
    RecordingClientRCPtr* holder = &a;
    a->SetAction([holder, &destroyed](const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) {
        *holder = nullptr;
        // The running call still needs the client and its stored action, so destruction has to
        // wait until the delivery is done with it.
        EXPECT_FALSE(destroyed.load());
    });
    Send();
    EXPECT_TRUE(destroyed.load());
    EXPECT_EQ(Send(), QS_S_FALSE);
}

TEST_F(DistributorTest, DetachAllClientsUnregistersEveryClient)
{
    RecordingClientRCPtr a = Registered("A");
    RecordingClientRCPtr b = Registered("B", kPong);
    RecordingClientRCPtr c = Registered("C");
    // B is now in two pools, so detaching has to clear it from both.
    b->RegisterForNotification(mDistributorRCPtr, kPing, 0);
    EXPECT_EQ(mDistributorRCPtr->DetachAllClients(), QS_S_OK);
    // Both sides must agree afterwards: the client counts no registrations and the distributor no
    // longer knows the client.
    for (const RecordingClientRCPtr& client : {a, b, c}) {
        EXPECT_EQ(client->GetRegistrationCount(), 0);
        EXPECT_FALSE(mDistributorRCPtr->HasClient(client.Get()));
    }
    EXPECT_EQ(Send(kPing), QS_S_FALSE);
    EXPECT_EQ(Send(kPong), QS_S_FALSE);
}

} // namespace NotificationDistributorTests
} // namespace QS
