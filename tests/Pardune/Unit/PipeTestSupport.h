#pragma once
// What the pipe tests share: a served device that keeps its values in memory and
// behaves as the real one towards its clients, a client that speaks the protocol on
// real pipes with bounded waits, a connection manager running on its own thread, and
// builders for golden bytes written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "Lissek/Common/PipeProtocol.h"
#include "Pardune/ServerApp/ConnectedDevice.h"
#include "Pardune/ServerApp/ConnectionManager.h"
#include "Platform/NamedPipe.h"
#include "Platform/TempRoots.h"
#include "Platform/Time.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/VariantBuilders.h"
#include "tests/Support/WireBytes.h"

namespace TestSupport {

// ---- golden bytes ----

using Bytes = std::vector<uint8_t>;
using TestBytes::Words;

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// ---- values ----

using TestValues::Double;
using TestValues::Int32;
using TestValues::Text;

inline QS::ParamValues Values(const std::vector<QS::ParamValue>& records)
{
    QS::ParamValues values;
    if (!records.empty())
        values.Set(records.data(), static_cast<uint32_t>(records.size()));
    return values;
}

struct Record {
    int32_t id;
    QS::Variant subAddress;
    QS::Variant value;
};

// The records of a kind-0, -6 message; fails the test for anything else.
inline std::vector<Record> RecordsOf(const Bytes& message)
{
    QS::PipeMessageHeader header;
    EXPECT_EQ(QS::CheckPipeHeader(message, header), QS::PipeHeaderCheck::Complete);
    EXPECT_EQ(header.kind, QS::PipeMessageKind::Values);
    EXPECT_EQ(header.command, QS::kPipeCommandValues);
    QS::ParamValues values;
    QS::ReadPipePayload(message, values);
    std::vector<Record> records;
    for (uint32_t i = 0; i < values.GetArrayCount(); ++i) {
        Record record;
        EXPECT_EQ(values.GetAt(i, record.value, record.id, record.subAddress), 0);
        records.push_back(record);
    }
    return records;
}

inline std::vector<int32_t> IdsOf(const Bytes& message)
{
    std::vector<int32_t> ids;
    for (const Record& record : RecordsOf(message))
        ids.push_back(record.id);
    return ids;
}

// ---- the served device ----

// Values in memory. Sets of a new value are reported to the receiver as the real
// served device reports them; a -4 set reports the connection state to everyone.
class FakeServedDevice : public LConnectedDevice {
public:
    struct Set {
        int32_t id;
        QS::Variant value;
    };

    void SetReceiver(IDeviceNotificationReceiver* receiver) { mReceiver = receiver; }
    void SetConnected(bool connected) { mConnected.store(connected); }
    // Sets of this id fail.
    void Refuse(int32_t id) { mRefused = id; }
    void Put(const QS::ParamDescriptor& descriptor, const QS::Variant& value)
    {
        std::lock_guard<std::mutex> guard(mLock);
        Entry* entry = Find(descriptor);
        if (entry != nullptr)
            entry->value = value;
        else
            mEntries.push_back({descriptor, value});
    }
    std::vector<Set> Sets()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mSets;
    }
    // Reports a change from the device side, as the driver would.
    void Report(const QS::ParamValues& changes) { mReceiver->OnParamValuesChanged(this, changes, 0); }

    int32_t CollectParamValues(int32_t, int32_t) override { return 0; }
    int32_t GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        const Entry* entry = Find(descriptor);
        outValue.Clear();
        if (entry == nullptr)
            return QS::QS_E_FAIL;
        outValue = entry->value;
        return 0;
    }
    int32_t SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value) override
    {
        if (descriptor.mID == QS::kPipeCommandConnectionState) {
            QS::Variant items[2];
            items[0].SetInt64(value.ToInt64());
            items[1].SetBool(mConnected.load());
            QS::Variant state;
            state.SetArray(items, 2);
            Report(Values({QS::ParamValue(QS::ParamDescriptor(QS::kPipeCommandConnectionState), state)}));
            return mConnected.load() ? 0 : 1;
        }
        {
            std::lock_guard<std::mutex> guard(mLock);
            mSets.push_back({descriptor.mID, value});
            if (descriptor.mID == mRefused)
                return QS::QS_E_FAIL;
            Entry* entry = Find(descriptor);
            if (entry != nullptr && entry->value.Equals(value))
                return 0;
        }
        Put(descriptor, value);
        Report(Values({QS::ParamValue(descriptor, value)}));
        return 0;
    }
    bool IsConnected() override { return mConnected.load(); }
    bool IsMeterParam(int32_t) override { return false; }
    uint32_t GetNotifyDelay() override { return 50; }
    int32_t SetNotifyDelay(uint32_t) override { return 0; }
    int32_t GetDeviceIdentifier(QS::DeviceIdentifier&) override { return 0; }
    QS::WString GetUserDefinedName() override { return QS::WString(); }

private:
    struct Entry {
        QS::ParamDescriptor descriptor;
        QS::Variant value;
    };
    Entry* Find(const QS::ParamDescriptor& descriptor)
    {
        for (Entry& entry : mEntries)
            if (entry.descriptor.mID == descriptor.mID && entry.descriptor.mSubAddress.Equals(descriptor.mSubAddress))
                return &entry;
        return nullptr;
    }

    std::mutex mLock;
    std::vector<Entry> mEntries;
    std::vector<Set> mSets;
    IDeviceNotificationReceiver* mReceiver = nullptr;
    std::atomic<bool> mConnected{true};
    int32_t mRefused = INT32_MIN;
};

// ---- the client side ----

using TestSupport::kSlowdown;
inline constexpr uint32_t kWaitMs = TestSupport::DeadlineMs(5000);

// Whether `condition` holds within the time, looked at every few milliseconds: for
// states nothing announces (a count of clients, a peer that hung up).
template <class Condition>
bool WaitUntil(Condition condition, uint32_t timeoutMs = kWaitMs)
{
    const uint64_t deadline = Platform::MonotonicMilliseconds() + timeoutMs;
    while (!condition()) {
        if (Platform::MonotonicMilliseconds() >= deadline)
            return false;
        Platform::SleepMilliseconds(2);
    }
    return true;
}

// How many of the connections the other end has closed.
inline size_t CountHungUp(const std::vector<Platform::PipeConnection>& pipes)
{
    return static_cast<size_t>(
        std::count_if(pipes.begin(), pipes.end(), [](const Platform::PipeConnection& pipe) { return pipe.HasPeerHungUp(); }));
}

// Reads whole messages off one pipe with a bound on every wait; bytes after a message
// stay for the next.
class MessageInbox {
public:
    // True with one whole message; false when none came in time or the pipe ended.
    bool Next(Platform::PipeConnection& pipe, Bytes& message, uint32_t timeoutMs = kWaitMs)
    {
        const uint64_t deadline = Platform::MonotonicMilliseconds() + timeoutMs;
        for (;;) {
            QS::PipeMessageHeader header;
            const QS::PipeHeaderCheck check = QS::CheckPipeHeader(mHeld, header);
            if (check == QS::PipeHeaderCheck::Complete) {
                message.assign(mHeld.begin(), mHeld.begin() + header.totalLength);
                mHeld.erase(mHeld.begin(), mHeld.begin() + header.totalLength);
                return true;
            }
            if (check == QS::PipeHeaderCheck::Invalid)
                return false;
            const uint64_t now = Platform::MonotonicMilliseconds();
            if (now >= deadline)
                return false;
            Bytes room(65536);
            size_t got = 0;
            const Platform::PipeStatus status = pipe.Read(room, got, static_cast<uint32_t>(deadline - now));
            if (status != Platform::PipeStatus::Ok && status != Platform::PipeStatus::MoreData)
                return false;
            mHeld.insert(mHeld.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(got));
        }
    }
    // True when the pipe ends (or breaks) within the time.
    bool WaitForEnd(Platform::PipeConnection& pipe, uint32_t timeoutMs = kWaitMs)
    {
        const uint64_t deadline = Platform::MonotonicMilliseconds() + timeoutMs;
        Bytes room(65536);
        for (;;) {
            const uint64_t now = Platform::MonotonicMilliseconds();
            if (now >= deadline)
                return false;
            size_t got = 0;
            const Platform::PipeStatus status = pipe.Read(room, got, static_cast<uint32_t>(deadline - now));
            if (status == Platform::PipeStatus::Closed || status == Platform::PipeStatus::Failed)
                return true;
            if (status == Platform::PipeStatus::TimedOut)
                return false;
        }
    }

private:
    Bytes mHeld;
};

class PipeClient {
public:
    // Connects both pipes of the device id, command pipe first, as the client library
    // does: a server that is starting gets a moment to make its pipes.
    bool Connect(const QS::WString& deviceId)
    {
        const QS::WString sanitized = QS::SanitizeDeviceId(deviceId);
        return ConnectCommandPipe(deviceId) &&
               Platform::ConnectPipe(QS::NotificationPipeName(sanitized).GetString(), Platform::PipeMode::Byte,
                                     mNotifications) == Platform::PipeStatus::Ok;
    }
    // A server that is starting may have its name in place before anyone but its own
    // user may connect to it: like the client library, try again until the time is up.
    bool ConnectCommandPipe(const QS::WString& deviceId)
    {
        const QS::NString name = QS::CommandPipeName(QS::SanitizeDeviceId(deviceId));
        return WaitUntil([&] {
            return Platform::ConnectPipe(name.GetString(), Platform::PipeMode::Message, mCommands) == Platform::PipeStatus::Ok;
        });
    }

    bool Send(const Bytes& message) { return QS::WritePipeMessage(mCommands, message) == Platform::PipeStatus::Ok; }
    bool Send(QS::PipeMessageKind kind, int32_t command, const QS::Variant& payload)
    {
        Bytes message;
        QS::BuildPipeMessage(kind, command, payload, message);
        return Send(message);
    }
    // A synchronous request and its reply.
    Bytes Ask(int32_t command, const QS::Variant& payload = QS::Variant())
    {
        Bytes reply;
        EXPECT_TRUE(Send(QS::PipeMessageKind::SyncRequest, command, payload));
        EXPECT_TRUE(mReplies.Next(mCommands, reply)) << "no reply to " << command;
        return reply;
    }
    bool NextReply(Bytes& message, uint32_t timeoutMs = kWaitMs) { return mReplies.Next(mCommands, message, timeoutMs); }
    bool NextNotification(Bytes& message, uint32_t timeoutMs = kWaitMs)
    {
        return mNotices.Next(mNotifications, message, timeoutMs);
    }
    // The handle the server gave this client.
    int64_t Handle()
    {
        const std::vector<Record> records = RecordsOf(Ask(QS::kPipeCommandClientHandle));
        return records.size() == 1 ? records[0].value.ToInt64() : -1;
    }
    // Asks for the connection state and takes the notification it causes. The device's
    // own reports (its status flag, say) may come first: they are passed over.
    void TakeConnectionState()
    {
        Ask(QS::kPipeCommandConnectionState);
        Bytes notice;
        do
            ASSERT_TRUE(NextNotification(notice)) << "no connection state came";
        while (IdsOf(notice) != std::vector<int32_t>{QS::kPipeCommandConnectionState});
    }
    // Whether the server ended this client: both pipes close.
    bool WaitUntilDropped()
    {
        return mReplies.WaitForEnd(mCommands) && mNotices.WaitForEnd(mNotifications);
    }
    void Close()
    {
        mCommands.Close();
        mNotifications.Close();
    }

    Platform::PipeConnection& Commands() { return mCommands; }
    Platform::PipeConnection& Notifications() { return mNotifications; }

private:
    Platform::PipeConnection mCommands;
    Platform::PipeConnection mNotifications;
    MessageInbox mReplies;
    MessageInbox mNotices;
};

// ---- a running server ----

inline const QS::WString kDeviceId(QSW("DeviceID010203046B2F000025000000DECAFBAD00000000000000000000000000000001"));

// A connection manager serving a fake device on its own thread. The device reports an
// open driver, so the manager runs until the end of the test, which closes the
// driver and lets the last client go.
class RunningServer {
public:
    explicit RunningServer(uint32_t clientsPerUser = QS::LConnectionManager::kDefaultClientsPerUser)
        : mManagerRCPtr(new QS::LConnectionManager(kDeviceId)), mDeviceRCPtr(new FakeServedDevice)
    {
        mDeviceRCPtr->SetReceiver(mManagerRCPtr.Get());
        mManagerRCPtr->SetServedDevice(mDeviceRCPtr);
        mManagerRCPtr->SetClientsPerUser(clientsPerUser);
        mThread = std::thread([this] {
            mManagerRCPtr->Run();
            mEnded.store(true);
        });
    }
    ~RunningServer() { Stop(); }

    // Ends the manager: the driver closes and the clients go (one comes and goes when
    // none ever came, so that nothing waits for the idle stop). A manager whose clients
    // are all gone already ends as the driver closes, and then takes none.
    void Stop()
    {
        if (!mThread.joinable())
            return;
        mDeviceRCPtr->SetConnected(false);
        const QS::WString sanitized = QS::SanitizeDeviceId(kDeviceId);
        PipeClient last;
        const auto connected = [&] {
            return Platform::ConnectPipe(QS::CommandPipeName(sanitized).GetString(), Platform::PipeMode::Message,
                                         last.Commands()) == Platform::PipeStatus::Ok &&
                   Platform::ConnectPipe(QS::NotificationPipeName(sanitized).GetString(), Platform::PipeMode::Byte,
                                         last.Notifications()) == Platform::PipeStatus::Ok;
        };
        if (WaitUntil([&] { return mEnded.load() || connected(); }))
            (void)WaitUntil([&] { return mEnded.load() || mManagerRCPtr->GetClientCount() >= 1; });
        last.Close();
        mThread.join();
    }

    bool IsRunning() const { return mThread.joinable(); }
    // Whether Run returns within the time.
    bool WaitForEnd(uint32_t timeoutMs = kWaitMs)
    {
        if (!WaitUntil([this] { return !mManagerRCPtr->IsRunning(); }, timeoutMs))
            return false;
        mThread.join();
        return true;
    }
    // Waits until the manager serves at least (or, with exact, exactly) `count` clients.
    bool WaitForClients(size_t count, bool exact = false)
    {
        return WaitUntil([&] {
            const size_t live = mManagerRCPtr->GetClientCount();
            return exact ? live == count : live >= count;
        });
    }

    QS::LConnectionManager& Manager() { return *mManagerRCPtr; }
    const TempRoots& Roots() const { return mRoots; }
    FakeServedDevice& Device() { return *mDeviceRCPtr; }

private:
    TempRoots mRoots;
    QS::RCPtr<QS::LConnectionManager> mManagerRCPtr;
    QS::RCPtr<FakeServedDevice> mDeviceRCPtr;
    std::atomic<bool> mEnded{false};
    std::thread mThread;
};

} // namespace TestSupport
