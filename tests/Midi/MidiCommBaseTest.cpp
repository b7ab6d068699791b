// Delivery of captured MIDI data by the communication object's base: the walk over the
// registered clients with their filters, the capture centre, the filters and centres
// kept, and the intake between the capture thread and the delivery thread (order, no
// concurrency, a capture side that never waits, destruction with records queued).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "QSFramework/Midi/MidiCommBase.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Midi/MidiTestData.h"
#include "tests/Support/Deadlines.h"

namespace MidiCommBaseTests {

using QS::LMidiCaptureNotificationData;
using QS::LMidiCommBase;
using QS::MidiCaptureDataRCPtr;
using QS::RCPtr;
using QS::Result;
using QS::WString;

// The system-dependent operations are not the base's: they answer "not implemented".
class TestMidiComm : public LMidiCommBase {
public:
    Result RescanInputPorts(const QS::RefCountedObjectRCPtr&) override { return QS::QS_E_NOTIMPL; }
    Result RescanOutputPorts(const QS::RefCountedObjectRCPtr&) override { return QS::QS_E_NOTIMPL; }
    Result RescanAllPorts() override { return QS::QS_E_NOTIMPL; }
    Result OpenCapturePort(const WString&, QS::RefCountedObjectRCPtr&, bool) override { return QS::QS_E_NOTIMPL; }
    Result OpenRenderPort(const WString&, QS::RefCountedObjectRCPtr&, bool) override { return QS::QS_E_NOTIMPL; }
    Result SendBuffer(const QS::RefCountedObjectRCPtr&, const QS::ConstRCPtr<QS::LIBuffer>&) override
    {
        return QS::QS_E_NOTIMPL;
    }
    Result SendBytes(const QS::RefCountedObjectRCPtr&, const QS::Array<signed char>&) override
    {
        return QS::QS_E_NOTIMPL;
    }

    // For the tests: the status centre's posting, which the rescans use.
    void PostStatus(const QS::WChar* id, const QS::RefCountedObjectRCPtr& payloadRCPtr)
    {
        PostToStatusCenter(id, payloadRCPtr);
    }
};
using TestMidiCommRCPtr = RCPtr<TestMidiComm>;

using MidiTestData::kCaptured;

// Bounded wait for a condition another thread makes true.
bool WaitUntil(const std::function<bool()>& condition, int ms = TestSupport::DeadlineMs(10000))
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

MidiCaptureDataRCPtr MakeRecord(std::vector<uint8_t> bytes, uint32_t time = 0)
{
    MidiCaptureDataRCPtr recordRCPtr = LMidiCaptureNotificationData::Create(nullptr, WString("Test Port"));
    recordRCPtr->SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    recordRCPtr->SetTime(time);
    return recordRCPtr;
}

std::vector<uint8_t> BytesOf(const LMidiCaptureNotificationData& record)
{
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < record.GetCount(); ++i)
        bytes.push_back(static_cast<uint8_t>(record.GetData()[i]));
    return bytes;
}

// A client that keeps what it receives, notes whether two deliveries ever overlapped,
// and runs an optional action inside its handler.
class CaptureClient : public QS::LNotificationClient {
public:
    static RCPtr<CaptureClient> Create(std::string name) { return RCPtr<CaptureClient>(new CaptureClient(std::move(name))); }

    void ReceiveNotification(const QS::NotificationDistributorRCPtr& distributorRCPtr,
                             const QS::ConstNotificationRCPtr& notificationRCPtr) override
    {
        if (mInside.exchange(true))
            mOverlapped.store(true);
        {
            std::lock_guard<std::mutex> guard(mLock);
            mNotifications.push_back(notificationRCPtr.Get());
            auto* record = dynamic_cast<const LMidiCaptureNotificationData*>(notificationRCPtr->GetPayload().Get());
            mMessages.push_back(record != nullptr ? BytesOf(*record) : std::vector<uint8_t>());
            if (mOrder != nullptr)
                mOrder->push_back(mName);
            mSenders.push_back(distributorRCPtr.Get());
        }
        if (mAction)
            mAction();
        mInside.store(false);
        mReceived.fetch_add(1);
    }

    std::vector<std::vector<uint8_t>> Messages() const
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mMessages;
    }
    std::vector<const QS::LNotification*> Notifications() const
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mNotifications;
    }
    std::vector<const QS::LNotificationDistributor*> Senders() const
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mSenders;
    }
    int Received() const { return mReceived.load(); }
    bool Overlapped() const { return mOverlapped.load(); }

    // Shared log of client names, written under the client's lock (one delivery thread).
    std::vector<std::string>* mOrder = nullptr;
    std::function<void()> mAction;

private:
    explicit CaptureClient(std::string name) : mName(std::move(name)) {}

    std::string mName;
    mutable std::mutex mLock;
    std::vector<std::vector<uint8_t>> mMessages;
    std::vector<const QS::LNotification*> mNotifications;
    std::vector<const QS::LNotificationDistributor*> mSenders;
    std::atomic<int> mReceived{0};
    std::atomic<bool> mInside{false};
    std::atomic<bool> mOverlapped{false};
};
using CaptureClientRCPtr = RCPtr<CaptureClient>;

// Refuses messages whose status byte is its own; counts its calls and notes the
// record's reference count at each (to see whether a notification holds it yet).
class StatusFilter : public QS::LIMidiFilter {
public:
    struct Log {
        std::atomic<int> calls{0};
        std::vector<int32_t> payloadRefCounts;
    };

    StatusFilter(uint8_t refused, Log* log, const LMidiCaptureNotificationData* watched = nullptr)
        : mRefused(refused), mLog(log), mWatched(watched)
    {
    }
    StatusFilter(const StatusFilter& other)
        : LRefCountedObject(), LIMidiFilter(), mThrows(other.mThrows), mRefused(other.mRefused), mLog(other.mLog),
          mWatched(other.mWatched)
    {
    }

    bool Accept(const signed char* bytes, uint32_t count) const override
    {
        if (mThrows)
            throw std::runtime_error("filter failed");
        if (mLog != nullptr) {
            mLog->calls.fetch_add(1);
            if (mWatched != nullptr)
                mLog->payloadRefCounts.push_back(mWatched->GetRefCount());
        }
        return count == 0 || static_cast<uint8_t>(bytes[0]) != mRefused;
    }
    QS::ConstRCPtr<QS::LRefCountedObject, const QS::LRefCountedObject*> CreateCopy() const override
    {
        return QS::ConstRCPtr<QS::LRefCountedObject, const QS::LRefCountedObject*>(new StatusFilter(*this));
    }

    uint8_t Refused() const { return mRefused; }
    void SetRefused(uint8_t refused) { mRefused = refused; }
    bool mThrows = false;

private:
    uint8_t mRefused;
    Log* mLog;
    const LMidiCaptureNotificationData* mWatched;
};

uint8_t RefusedBy(const QS::MidiFilterRCPtr& filterRCPtr)
{
    auto* filter = dynamic_cast<const StatusFilter*>(filterRCPtr.Get());
    return filter != nullptr ? filter->Refused() : 0;
}

class MidiCommBaseTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const CaptureClientRCPtr& clientRCPtr : mClients)
            clientRCPtr->UnregisterAll();
        mClients.clear();
        mCommRCPtr = nullptr;
    }

    CaptureClientRCPtr AddClient(const std::string& name)
    {
        CaptureClientRCPtr clientRCPtr = CaptureClient::Create(name);
        clientRCPtr->mOrder = &mOrder;
        EXPECT_NE(clientRCPtr->RegisterForNotification(mCommRCPtr, kCaptured, 0), nullptr);
        mClients.push_back(clientRCPtr);
        return clientRCPtr;
    }

    // Delivers one record on the test's thread, as the delivery job does.
    void Deliver(const MidiCaptureDataRCPtr& recordRCPtr)
    {
        QS::RefCountedObjectRCPtr parameterRCPtr(recordRCPtr);
        EXPECT_EQ(mCommRCPtr->DoWork(&parameterRCPtr), 0);
    }

    TestMidiCommRCPtr mCommRCPtr{new TestMidiComm};
    std::vector<CaptureClientRCPtr> mClients;
    std::vector<std::string> mOrder;
};

TEST_F(MidiCommBaseTest, RecordKeepsBytesTimeAndDeviceAndComesBackToItsPool)
{
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* name;
        std::vector<Bytes> parts; // SetBytes with the first, AppendBytes with the rest
        Bytes expected;
    };
    const Case cases[] = {
        {"empty", {{}}, {}},
        {"one byte", {{0xF8}}, {0xF8}},
        {"short inline", {{0x90, 0x40, 0x7F}}, {0x90, 0x40, 0x7F}},
        {"four inline then appended to the heap", {{0xF0, 0x00, 0x00, 0x17}, {0x0D, 0xF7}},
         {0xF0, 0x00, 0x00, 0x17, 0x0D, 0xF7}},
        {"set replaces what was there", {{0xC5, 0x2A}}, {0xC5, 0x2A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiCaptureDataRCPtr recordRCPtr = LMidiCaptureNotificationData::Create(mCommRCPtr.Get(), WString("Dev A"));
        recordRCPtr->SetBytes(c.parts[0].data(), static_cast<uint32_t>(c.parts[0].size()));
        for (size_t i = 1; i < c.parts.size(); ++i)
            recordRCPtr->AppendBytes(c.parts[i].data(), static_cast<uint32_t>(c.parts[i].size()));
        EXPECT_EQ(BytesOf(*recordRCPtr), c.expected);
        EXPECT_EQ(recordRCPtr->GetTime(), 0u);
        EXPECT_EQ(recordRCPtr->GetSource(), mCommRCPtr.Get());
        EXPECT_EQ(recordRCPtr->GetDeviceName(), WString("Dev A"));
    }
    // SetBytes after a long message goes back to the given bytes.
    MidiCaptureDataRCPtr recordRCPtr = MakeRecord({0xF0, 1, 2, 3, 4, 5, 0xF7}, 0);
    const uint8_t shortMessage[] = {0xBF, 0x08, 0x40};
    recordRCPtr->SetBytes(shortMessage, 3);
    recordRCPtr->SetTime(1234);
    EXPECT_EQ(BytesOf(*recordRCPtr), (std::vector<uint8_t>{0xBF, 0x08, 0x40}));
    EXPECT_EQ(recordRCPtr->GetTime(), 1234u);
    EXPECT_NE(recordRCPtr->ToString().ToUtf8().GetString(), std::string());
    recordRCPtr = nullptr;

    // A warm pool hands the freed block out again: no new block for a new record.
    auto& pool = LMidiCaptureNotificationData::GetPool();
    { MidiCaptureDataRCPtr warmRCPtr = MakeRecord({0xF8}); }
    const uint32_t blocks = pool.GetBlockCount();
    const uint32_t free = pool.GetFreeCount();
    for (int i = 0; i < 100; ++i)
        MidiCaptureDataRCPtr churnRCPtr = MakeRecord({0x90, 0x40, 0x7F});
    EXPECT_EQ(pool.GetBlockCount(), blocks);
    EXPECT_EQ(pool.GetFreeCount(), free);
}

TEST_F(MidiCommBaseTest, ClientsReceiveTheLastRegisteredFirstEachThroughItsFilter)
{
    CaptureClientRCPtr aRCPtr = AddClient("A");
    CaptureClientRCPtr bRCPtr = AddClient("B");
    CaptureClientRCPtr cRCPtr = AddClient("C");
    // B refuses note-on messages.
    StatusFilter::Log log;
    const StatusFilter refuseNoteOn(0x90, &log);
    EXPECT_EQ(mCommRCPtr->SetFilter(bRCPtr.Get(), &refuseNoteOn), QS::QS_S_OK);
    RCPtr<QS::LNotificationCenter> centerRCPtr =
        QS::LNotificationCenterManager::GetInstance()->GetNotificationCenter(WString("MidiCommBaseTest capture"));
    RCPtr<QS::LNotificationCenter> previousRCPtr;
    EXPECT_EQ(mCommRCPtr->SetCaptureNotificationCenter(previousRCPtr, centerRCPtr), QS::QS_S_OK);
    EXPECT_FALSE(previousRCPtr);

    Deliver(MakeRecord({0xB0, 0x08, 0x10}));
    EXPECT_EQ(mOrder, (std::vector<std::string>{"C", "B", "A"}));
    // One notification for the whole walk, from the MIDI object.
    EXPECT_EQ(aRCPtr->Notifications(), cRCPtr->Notifications());
    EXPECT_EQ(bRCPtr->Notifications(), cRCPtr->Notifications());
    EXPECT_EQ(cRCPtr->Senders(), (std::vector<const QS::LNotificationDistributor*>{mCommRCPtr.Get()}));

    mOrder.clear();
    Deliver(MakeRecord({0x90, 0x40, 0x7F}));
    EXPECT_EQ(mOrder, (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(bRCPtr->Messages(), (std::vector<std::vector<uint8_t>>{{0xB0, 0x08, 0x10}}));
    EXPECT_EQ(aRCPtr->Messages(), (std::vector<std::vector<uint8_t>>{{0xB0, 0x08, 0x10}, {0x90, 0x40, 0x7F}}));
    EXPECT_EQ(log.calls.load(), 2);

    // A filter that fails counts as refusing; the walk goes on to the others.
    StatusFilter failing(0x00, &log);
    failing.mThrows = true;
    mCommRCPtr->SetFilter(cRCPtr.Get(), &failing);
    mOrder.clear();
    Deliver(MakeRecord({0xB0, 0x08, 0x11}));
    EXPECT_EQ(mOrder, (std::vector<std::string>{"B", "A"}));
    mCommRCPtr->SetFilter(cRCPtr.Get(), nullptr);

    // The centre got every message, unfiltered, in its queue.
    EXPECT_EQ(centerRCPtr->GetQueuedCount(), 3);
    centerRCPtr->ClearQueue();
    EXPECT_EQ(mCommRCPtr->SetCaptureNotificationCenter(previousRCPtr, nullptr), QS::QS_S_OK);
    EXPECT_EQ(previousRCPtr, centerRCPtr);
}

TEST_F(MidiCommBaseTest, NotificationIsMadeOnlyOnceSomeClientAccepts)
{
    MidiCaptureDataRCPtr recordRCPtr = MakeRecord({0xF8});
    StatusFilter::Log log;
    const StatusFilter refuseClock(0xF8, &log, recordRCPtr.Get());
    const StatusFilter refuseNothing(0x00, &log, recordRCPtr.Get());
    CaptureClientRCPtr aRCPtr = AddClient("A");
    CaptureClientRCPtr bRCPtr = AddClient("B");
    CaptureClientRCPtr cRCPtr = AddClient("C");
    mCommRCPtr->SetFilter(cRCPtr.Get(), &refuseClock);
    mCommRCPtr->SetFilter(bRCPtr.Get(), &refuseClock);
    mCommRCPtr->SetFilter(aRCPtr.Get(), &refuseNothing);

    Deliver(recordRCPtr);
    // C and B refused before anything held the record beside the test and the walk;
    // A, asked last, still sees no notification holding it.
    ASSERT_EQ(log.payloadRefCounts.size(), 3u);
    EXPECT_EQ(log.payloadRefCounts[0], log.payloadRefCounts[1]);
    EXPECT_EQ(log.payloadRefCounts[1], log.payloadRefCounts[2]);
    EXPECT_EQ(mOrder, (std::vector<std::string>{"A"}));

    // Nobody accepts: no notification ever held the record.
    mCommRCPtr->SetFilter(aRCPtr.Get(), &refuseClock);
    log.payloadRefCounts.clear();
    Deliver(recordRCPtr);
    ASSERT_EQ(log.payloadRefCounts.size(), 3u);
    EXPECT_EQ(log.payloadRefCounts[0], log.payloadRefCounts[2]);
    EXPECT_EQ(aRCPtr->Received(), 1);
}

TEST_F(MidiCommBaseTest, FiltersAreKeptAsCopiesOnePerClient)
{
    CaptureClientRCPtr aRCPtr = CaptureClient::Create("A");
    CaptureClientRCPtr bRCPtr = CaptureClient::Create("B");
    QS::MidiFilterRCPtr gotRCPtr;

    // Removing a filter that is not there changes nothing.
    EXPECT_EQ(mCommRCPtr->SetFilter(aRCPtr.Get(), nullptr), QS::QS_S_OK);
    EXPECT_EQ(mCommRCPtr->GetFilter(gotRCPtr, aRCPtr.Get()), QS::QS_S_OK);
    EXPECT_FALSE(gotRCPtr);

    StatusFilter first(0x90, nullptr);
    StatusFilter second(0xB0, nullptr);
    EXPECT_EQ(mCommRCPtr->SetFilter(aRCPtr.Get(), &first), QS::QS_S_OK);
    EXPECT_EQ(mCommRCPtr->SetFilter(aRCPtr.Get(), &second), QS::QS_S_OK);
    EXPECT_EQ(mCommRCPtr->SetFilter(bRCPtr.Get(), &first), QS::QS_S_OK);
    // The caller's objects change; the copies kept do not.
    second.SetRefused(0xC0);
    first.SetRefused(0xD0);
    EXPECT_EQ(mCommRCPtr->GetFilter(gotRCPtr, aRCPtr.Get()), QS::QS_S_OK);
    EXPECT_EQ(RefusedBy(gotRCPtr), 0xB0);
    EXPECT_NE(gotRCPtr.Get(), static_cast<const QS::LIMidiFilter*>(&second));
    // What GetFilter hands out is a copy too.
    dynamic_cast<StatusFilter*>(gotRCPtr.Get())->SetRefused(0xE0);
    EXPECT_EQ(mCommRCPtr->GetFilter(gotRCPtr, aRCPtr.Get()), QS::QS_S_OK);
    EXPECT_EQ(RefusedBy(gotRCPtr), 0xB0);
    EXPECT_EQ(mCommRCPtr->GetFilter(gotRCPtr, bRCPtr.Get()), QS::QS_S_OK);
    EXPECT_EQ(RefusedBy(gotRCPtr), 0x90);

    // Removing A's entry leaves B's; removing it again changes nothing.
    EXPECT_EQ(mCommRCPtr->SetFilter(aRCPtr.Get(), nullptr), QS::QS_S_OK);
    EXPECT_EQ(mCommRCPtr->SetFilter(aRCPtr.Get(), nullptr), QS::QS_S_OK);
    EXPECT_EQ(mCommRCPtr->GetFilter(gotRCPtr, aRCPtr.Get()), QS::QS_S_OK);
    EXPECT_FALSE(gotRCPtr);
    EXPECT_EQ(mCommRCPtr->GetFilter(gotRCPtr, bRCPtr.Get()), QS::QS_S_OK);
    EXPECT_EQ(RefusedBy(gotRCPtr), 0x90);

    // A filter is applied to its client even while that client is not registered yet.
    mCommRCPtr->SetFilter(aRCPtr.Get(), &second); // refuses 0xC0 now
    mOrder.clear();
    aRCPtr->mOrder = &mOrder;
    aRCPtr->RegisterForNotification(mCommRCPtr, kCaptured, 0);
    mClients.push_back(aRCPtr);
    Deliver(MakeRecord({0xC0, 0x01}));
    Deliver(MakeRecord({0xC1, 0x01}));
    EXPECT_EQ(aRCPtr->Messages(), (std::vector<std::vector<uint8_t>>{{0xC1, 0x01}}));
}

TEST_F(MidiCommBaseTest, CentresAndQueryDouble)
{
    double value = 1.5;
    EXPECT_EQ(mCommRCPtr->QueryDouble(value), QS::QS_E_NOTIMPL);
    EXPECT_EQ(value, 0.0);

    auto manager = QS::LNotificationCenterManager::GetInstance();
    RCPtr<QS::LNotificationCenter> statusRCPtr = manager->GetNotificationCenter(WString("MidiCommBaseTest status"));
    RCPtr<QS::LNotificationCenter> otherRCPtr = manager->GetNotificationCenter(WString("MidiCommBaseTest other"));
    RCPtr<QS::LNotificationCenter> gotRCPtr;
    RCPtr<QS::LNotificationCenter> previousRCPtr;
    EXPECT_EQ(mCommRCPtr->GetStatusNotificationCenter(gotRCPtr), QS::QS_S_OK);
    EXPECT_FALSE(gotRCPtr);
    // Without a centre a status post goes nowhere.
    mCommRCPtr->PostStatus(QSW("NID_MIDI_INPUT_CONNECTION_STATUS_CHANGED"), nullptr);

    EXPECT_EQ(mCommRCPtr->SetStatusNotificationCenter(previousRCPtr, statusRCPtr), QS::QS_S_OK);
    EXPECT_FALSE(previousRCPtr);
    EXPECT_EQ(mCommRCPtr->SetStatusNotificationCenter(previousRCPtr, otherRCPtr), QS::QS_S_OK);
    EXPECT_EQ(previousRCPtr, statusRCPtr);
    EXPECT_EQ(mCommRCPtr->GetStatusNotificationCenter(gotRCPtr), QS::QS_S_OK);
    EXPECT_EQ(gotRCPtr, otherRCPtr);
    // The capture centre is a separate slot.
    EXPECT_EQ(mCommRCPtr->GetCaptureNotificationCenter(gotRCPtr), QS::QS_S_OK);
    EXPECT_FALSE(gotRCPtr);

    RCPtr<QS::LMidiConnectionStatusChangedNotificationData> payloadRCPtr(
        new QS::LMidiConnectionStatusChangedNotificationData(nullptr, WString("Dev"), 1));
    mCommRCPtr->PostStatus(QSW("NID_MIDI_INPUT_CONNECTION_STATUS_CHANGED"), payloadRCPtr);
    EXPECT_EQ(otherRCPtr->GetQueuedCount(), 1);
    EXPECT_EQ(statusRCPtr->GetQueuedCount(), 0);
    otherRCPtr->ClearQueue();
    EXPECT_EQ(mCommRCPtr->SetStatusNotificationCenter(previousRCPtr, nullptr), QS::QS_S_OK);
    EXPECT_EQ(previousRCPtr, otherRCPtr);
}

TEST_F(MidiCommBaseTest, CapturedWithoutClientOrCentreIsDroppedAndItsRecordFreed)
{
    // Each record comes back to the pool once delivery has let it go; once the pool
    // has grown to what is alive at once, capturing takes no new block.
    // Other tests' records may still live (a centre's queue): count only ours.
    auto& pool = LMidiCaptureNotificationData::GetPool();
    const auto live = [&] { return pool.GetBlockCount() - pool.GetFreeCount(); };
    std::vector<MidiCaptureDataRCPtr> warm;
    for (int i = 0; i < 10; ++i)
        warm.push_back(MakeRecord({0xF8}));
    warm.clear();
    const uint32_t liveBefore = live();
    const auto allFree = [&] { return live() == liveBefore; };
    const uint32_t blocks = pool.GetBlockCount();
    for (int i = 0; i < 10; ++i)
        mCommRCPtr->OnDataCaptured(MakeRecord({0xF8}));
    EXPECT_TRUE(WaitUntil(allFree));
    EXPECT_EQ(pool.GetBlockCount(), blocks);

    // With a centre alone, the centre's queue gets every message.
    RCPtr<QS::LNotificationCenter> centerRCPtr =
        QS::LNotificationCenterManager::GetInstance()->GetNotificationCenter(WString("MidiCommBaseTest only centre"));
    RCPtr<QS::LNotificationCenter> previousRCPtr;
    mCommRCPtr->SetCaptureNotificationCenter(previousRCPtr, centerRCPtr);
    mCommRCPtr->OnDataCaptured(MakeRecord({0xB0, 0x08, 0x01}));
    mCommRCPtr->OnDataCaptured(MakeRecord({0xB0, 0x08, 0x02}));
    EXPECT_TRUE(WaitUntil([&] { return centerRCPtr->GetQueuedCount() == 2; }));
    centerRCPtr->ClearQueue();
    mCommRCPtr->SetCaptureNotificationCenter(previousRCPtr, nullptr);
}

TEST_F(MidiCommBaseTest, ClientRegisteringAndUnregisteringOthersDuringItsCallDoesNotDerailTheWalk)
{
    CaptureClientRCPtr aRCPtr = AddClient("A");
    CaptureClientRCPtr bRCPtr = AddClient("B");
    CaptureClientRCPtr cRCPtr = AddClient("C");
    CaptureClientRCPtr lateRCPtr = CaptureClient::Create("late");
    lateRCPtr->mOrder = &mOrder;
    mClients.push_back(lateRCPtr);
    // C, called first, takes B out and adds a newcomer: A is still called once, B not,
    // and the newcomer only from the next message on.
    cRCPtr->mAction = [&] {
        if (cRCPtr->Received() == 0) {
            bRCPtr->UnregisterForNotification(mCommRCPtr, kCaptured);
            lateRCPtr->RegisterForNotification(mCommRCPtr, kCaptured, 0);
        }
    };
    Deliver(MakeRecord({0x80, 0x40, 0x00}));
    EXPECT_EQ(mOrder, (std::vector<std::string>{"C", "A"}));
    mOrder.clear();
    Deliver(MakeRecord({0x80, 0x41, 0x00}));
    EXPECT_EQ(mOrder, (std::vector<std::string>{"late", "C", "A"}));

    // A client that takes itself out while the walk is on it.
    mOrder.clear();
    lateRCPtr->mAction = [&] { lateRCPtr->UnregisterForNotification(mCommRCPtr, kCaptured); };
    Deliver(MakeRecord({0x80, 0x42, 0x00}));
    EXPECT_EQ(mOrder, (std::vector<std::string>{"late", "C", "A"}));
    mOrder.clear();
    Deliver(MakeRecord({0x80, 0x43, 0x00}));
    EXPECT_EQ(mOrder, (std::vector<std::string>{"C", "A"}));
}

TEST_F(MidiCommBaseTest, ManyMessagesFromAnotherThreadArriveInOrderOneAtATime)
{
    constexpr int kMessages = 100000;
    CaptureClientRCPtr clientRCPtr = AddClient("A");
    clientRCPtr->mOrder = nullptr;
    std::thread capture([&] {
        for (int i = 0; i < kMessages; ++i) {
            const uint8_t bytes[] = {0xB0, static_cast<uint8_t>((i >> 7) & 0x7F), static_cast<uint8_t>(i & 0x7F)};
            MidiCaptureDataRCPtr recordRCPtr = LMidiCaptureNotificationData::Create(nullptr, WString("Dev"));
            recordRCPtr->SetBytes(bytes, 3);
            recordRCPtr->SetTime(static_cast<uint32_t>(i));
            mCommRCPtr->OnDataCaptured(recordRCPtr);
        }
    });
    capture.join();
    ASSERT_TRUE(WaitUntil([&] { return clientRCPtr->Received() == kMessages; }, TestSupport::DeadlineMs(60000)));
    EXPECT_FALSE(clientRCPtr->Overlapped());
    const auto messages = clientRCPtr->Messages();
    int outOfOrder = 0;
    for (int i = 0; i < kMessages; ++i) {
        const std::vector<uint8_t> expected{0xB0, static_cast<uint8_t>((i >> 7) & 0x7F), static_cast<uint8_t>(i & 0x7F)};
        if (messages[static_cast<size_t>(i)] != expected)
            ++outOfOrder;
    }
    EXPECT_EQ(outOfOrder, 0);
}

TEST_F(MidiCommBaseTest, BlockedClientNeverHoldsUpTheCaptureSide)
{
    constexpr int kMessages = 1000;
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool open = false;
    std::atomic<bool> blocked{false};
    CaptureClientRCPtr clientRCPtr = AddClient("A");
    clientRCPtr->mOrder = nullptr;
    clientRCPtr->mAction = [&] {
        std::unique_lock<std::mutex> lock(gateLock);
        blocked.store(true);
        gateChanged.wait(lock, [&] { return open; });
    };
    mCommRCPtr->OnDataCaptured(MakeRecord({0xB0, 0x00, 0x00}));
    ASSERT_TRUE(WaitUntil([&] { return blocked.load(); }));

    // The handler is stuck; every capture call still comes back.
    std::atomic<int> returned{0};
    std::thread capture([&] {
        for (int i = 1; i <= kMessages; ++i) {
            mCommRCPtr->OnDataCaptured(MakeRecord({0xB0, static_cast<uint8_t>(i >> 7), static_cast<uint8_t>(i & 0x7F)}));
            returned.fetch_add(1);
        }
    });
    const bool allReturned = WaitUntil([&] { return returned.load() == kMessages; });
    EXPECT_EQ(clientRCPtr->Received(), 0);
    {
        std::lock_guard<std::mutex> lock(gateLock);
        open = true;
    }
    gateChanged.notify_all();
    capture.join();
    EXPECT_TRUE(allReturned);

    ASSERT_TRUE(WaitUntil([&] { return clientRCPtr->Received() == kMessages + 1; }));
    const auto messages = clientRCPtr->Messages();
    for (int i = 0; i <= kMessages; ++i) {
        const std::vector<uint8_t> expected{0xB0, static_cast<uint8_t>(i >> 7), static_cast<uint8_t>(i & 0x7F)};
        ASSERT_EQ(messages[static_cast<size_t>(i)], expected) << "message " << i;
    }
}

TEST_F(MidiCommBaseTest, DestructionWithRecordsInTheIntakeFreesThemAndDeliversNothingMore)
{
    auto& pool = LMidiCaptureNotificationData::GetPool();
    { MidiCaptureDataRCPtr warmRCPtr = MakeRecord({0xF8}); }
    const uint32_t liveBefore = pool.GetBlockCount() - pool.GetFreeCount();

    // A capture centre sees whatever is delivered, whoever is registered.
    RCPtr<QS::LNotificationCenter> centerRCPtr =
        QS::LNotificationCenterManager::GetInstance()->GetNotificationCenter(WString("MidiCommBaseTest ending"));
    centerRCPtr->ClearQueue();
    RCPtr<QS::LNotificationCenter> previousRCPtr;
    mCommRCPtr->SetCaptureNotificationCenter(previousRCPtr, centerRCPtr);

    // The client's handler blocks the delivery thread while more records queue up.
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool open = false;
    std::atomic<bool> blocked{false};
    CaptureClientRCPtr clientRCPtr = AddClient("A");
    clientRCPtr->mAction = [&] {
        std::unique_lock<std::mutex> lock(gateLock);
        blocked.store(true);
        gateChanged.wait(lock, [&] { return open; });
    };
    mCommRCPtr->OnDataCaptured(MakeRecord({0xFE}));
    ASSERT_TRUE(WaitUntil([&] { return blocked.load(); }));
    for (int i = 0; i < 20; ++i)
        mCommRCPtr->OnDataCaptured(MakeRecord({0xF8}));

    // The client and then the test let go of the object while the handler still runs:
    // the delivery thread holds the last reference, and the object ends on that thread
    // once the handler returns, with the 20 records still in its intake.
    clientRCPtr->UnregisterAll();
    mCommRCPtr = nullptr;
    {
        std::lock_guard<std::mutex> lock(gateLock);
        open = true;
    }
    gateChanged.notify_all();
    // Every record is back in the pool but the first, which the centre's queue holds:
    // nothing after it was delivered.
    ASSERT_TRUE(WaitUntil([&] { return pool.GetBlockCount() - pool.GetFreeCount() == liveBefore + 1; }));
    EXPECT_EQ(centerRCPtr->GetQueuedCount(), 1);
    EXPECT_EQ(clientRCPtr->Received(), 1);
    centerRCPtr->ClearQueue();
    EXPECT_EQ(pool.GetBlockCount() - pool.GetFreeCount(), liveBefore);

    // Let go at once after a burst, on the test's thread: whatever delivery had not
    // reached yet is freed with the object.
    for (int round = 0; round < 20; ++round) {
        TestMidiCommRCPtr commRCPtr(new TestMidiComm);
        for (int i = 0; i < 200; ++i)
            commRCPtr->OnDataCaptured(MakeRecord({0xF8}));
        commRCPtr = nullptr;
        EXPECT_EQ(pool.GetBlockCount() - pool.GetFreeCount(), liveBefore);
    }
}

// The walk finds its client and runs the client's filter; meanwhile the client leaves and
// the owner lets go of the last reference, so the object is ending when the walk wants
// a reference to it to deliver. It delivers nothing more: a reference taken from a count
// of 0 would end the object a second time once the walk let it go.
TEST_F(MidiCommBaseTest, AWalkOverAnEndingObjectTakesNoReferenceAndDeliversNothing)
{
    // Lets the walk go on only once the object's count has reached 0 (the object's end
    // waits for the delivery job, so the count stays readable); bounded, so a walk
    // that never sees it still ends.
    class LWaitForEnd : public QS::LIMidiFilter {
    public:
        // The count is read through the counted base found here, as the walk does: the
        // way from the object to it is rewritten while the object ends.
        LWaitForEnd(const QS::LRefCountedObject* comm, std::atomic<bool>* entered) : mComm(comm), mEntered(entered) {}
        bool Accept(const signed char*, uint32_t) const override
        {
            mEntered->store(true);
            WaitUntil([&] { return mComm->GetRefCount() == 0; }, TestSupport::DeadlineMs(5000));
            return true;
        }
        QS::ConstRCPtr<QS::LRefCountedObject, const QS::LRefCountedObject*> CreateCopy() const override
        {
            return QS::ConstRCPtr<QS::LRefCountedObject, const QS::LRefCountedObject*>(new LWaitForEnd(mComm, mEntered));
        }

    private:
        const QS::LRefCountedObject* mComm;
        std::atomic<bool>* mEntered;
    };
    mCommRCPtr = nullptr;
    for (int round = 0; round < 20; ++round) {
        TestMidiCommRCPtr commRCPtr(new TestMidiComm);
        CaptureClientRCPtr clientRCPtr = CaptureClient::Create("leaving");
        ASSERT_NE(clientRCPtr->RegisterForNotification(commRCPtr, kCaptured, 0), nullptr);
        std::atomic<bool> entered{false};
        const LWaitForEnd filter(commRCPtr.Get(), &entered);
        ASSERT_EQ(commRCPtr->SetFilter(clientRCPtr.Get(), &filter), QS::QS_S_OK);
        commRCPtr->OnDataCaptured(MakeRecord({0xF8}));
        ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
        clientRCPtr->UnregisterAll();
        commRCPtr = nullptr; // ends the object here, once the walk has let go
        EXPECT_EQ(clientRCPtr->Received(), 0) << "round " << round;
    }
}

} // namespace MidiCommBaseTests
