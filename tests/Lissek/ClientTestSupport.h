#pragma once
// What the client library's tests share: a scripted server that listens on a device's
// two pipes and answers as the test tells it (malformed answers included), a log of
// the callbacks a host receives, instance records written as the service writes them,
// and value builders. Every wait is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Common/DeviceIdentifier.h"
#include "Lissek/Common/PipeMessageReader.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Lissek/Include/Lissek/Lissek.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Platform/NamedPipe.h"
#include "Platform/Time.h"
#include "tests/Support/HostCallbackLog.h"
#include "tests/Support/VariantBuilders.h"
#include "tests/Support/Deadlines.h"

namespace ClientTest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kWaitMs = TestSupport::DeadlineMs(5000);

// ---- values ----

using TestValues::Bool;
using TestValues::Int32;
using TestValues::Int64;
using TestValues::List;
using TestValues::Text;

using Record = TestSupport::CallbackRecord;
using TestSupport::CallbackLog;
using TestSupport::RecordsOf;

inline QS::ParamValues Values(const std::vector<Record>& records)
{
    std::vector<QS::ParamValue> values;
    for (const Record& record : records)
        values.emplace_back(QS::ParamDescriptor(record.id, record.subAddress), record.value);
    QS::ParamValues list;
    if (!values.empty())
        list.Set(values.data(), static_cast<uint32_t>(values.size()));
    return list;
}


inline Bytes Message(QS::PipeMessageKind kind, int32_t command, const QS::Variant& payload)
{
    Bytes bytes;
    QS::BuildPipeMessage(kind, command, payload, bytes);
    return bytes;
}

inline Bytes ValuesMessage(const QS::Variant& values)
{
    return Message(QS::PipeMessageKind::Values, QS::kPipeCommandValues, values);
}

// The mixer's first instance, as the service names it.
inline QS::DeviceIdentifier MixerIdentifier(uint8_t ordinal = 1)
{
    return QS::DeviceIdentifier::FromGuids(QS::MakeProductGuid(0x2F6B, 0x0025), QS::MakeInstanceGuid(ordinal));
}

// ---- records ----

// An instance record of the mixer under the drivers key, as the service keeps it.
inline QS::RegistryKeyRCPtr WriteInstance(const QS::GuidBytes& instanceGuid, bool attached, int64_t lastAttach,
                                          int64_t lastDetach, const char* userName = nullptr,
                                          uint32_t productId = 0x0025)
{
    const QS::GuidBytes product = QS::MakeProductGuid(0x2F6B, productId);
    QS::RegistryKeyRCPtr instancesRCPtr = Obrelle::RecordKey(Obrelle::InstancesKeyPath(product));
    QS::RegistryKeyRCPtr instanceRCPtr = Obrelle::CreateInstanceKey(*instancesRCPtr, instanceGuid);
    EXPECT_TRUE(instanceRCPtr);
    Obrelle::WriteAttached(*instanceRCPtr, attached);
    instanceRCPtr->SetValue(QS::WString(Obrelle::kLastAttachTimeValue), Int64(lastAttach));
    instanceRCPtr->SetValue(QS::WString(Obrelle::kLastDetachTimeValue), Int64(lastDetach));
    if (userName != nullptr)
        Obrelle::ChildKey(*instanceRCPtr, Obrelle::kUserDefinedNameKey)->SetValue(QS::WString(), Text(userName));
    return instanceRCPtr;
}

// "SoftwarePath" and "DriverInterface": where the library finds the server to start.
inline void WriteInstallPath(const std::string& folder, const std::string& file)
{
    QS::RegistryKeyRCPtr suiteRCPtr = Obrelle::RecordKey(Obrelle::DriversGuidKeyPath());
    suiteRCPtr->SetValue(QS::WString("SoftwarePath"), Text(folder.c_str()));
    suiteRCPtr->SetValue(QS::WString("DriverInterface"), Text(file.c_str()));
}

// ---- a scripted server ----

// Listens on the device's two pipes in this process and serves one client at a time
// (a client that goes is followed by the next). Synchronous requests are answered from
// a table of values, or by `answer` when the test sets it; -4 also pushes this
// client's connection-state change, as the real server does. Everything else the
// client sends is kept for the test to look at.
class ScriptedServer {
public:
    struct Received {
        QS::PipeMessageHeader header;
        QS::Variant payload;
    };
    // Raw bytes to write as the reply to a synchronous request (none at all when
    // empty), or nothing for the table's answer.
    using Answer = std::function<std::optional<Bytes>(int32_t command, const QS::Variant& payload)>;

    static constexpr int64_t kHandle = 0x0000700012345678;

    explicit ScriptedServer(const QS::DeviceIdentifier& identifier)
    {
        const QS::WString sanitized = QS::SanitizeDeviceId(identifier.GetDeviceIdString());
        EXPECT_EQ(mCommands.Create(QS::CommandPipeName(sanitized).GetString(), Platform::PipeMode::Message),
                  Platform::PipeStatus::Ok);
        EXPECT_EQ(mNotifications.Create(QS::NotificationPipeName(sanitized).GetString(), Platform::PipeMode::Byte),
                  Platform::PipeStatus::Ok);
        Put(kParamVendorName, Text("Vosk"));
        Put(kParamProductName, Text("KOLDIVANT"));
        Put(kParamUserDefinedName, Text("Deck A"));
        mThread = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() { Stop(); }

    // Stops serving and removes the pipes, as a server that ends.
    void Stop()
    {
        mStopping.store(true);
        DropClient();
        if (mThread.joinable())
            mThread.join();
        mCommands.Close();
        mNotifications.Close();
    }

    void Put(int32_t id, const QS::Variant& value)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mValues[id] = value;
    }
    void SetDriverOpen(bool open) { mDriverOpen.store(open); }
    // Whether a -4 request pushes the client's connection-state change.
    void SetAnnounceConnection(bool announce) { mAnnounce.store(announce); }
    void SetAnswer(Answer answer)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mAnswer = std::move(answer);
    }

    bool WaitForClient(uint32_t timeoutMs = kWaitMs)
    {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return mConnected; });
    }
    // Waits until the client has gone (its command pipe closed).
    bool WaitForClientGone(uint32_t timeoutMs = kWaitMs)
    {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !mConnected; });
    }
    size_t Sessions()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mSessions;
    }

    // Writes on the current client's notification pipe.
    bool Notify(const Bytes& bytes)
    {
        std::lock_guard<std::mutex> guard(mWriteLock);
        return QS::WritePipeMessage(mNotificationPipe, bytes) == Platform::PipeStatus::Ok;
    }
    bool NotifyValues(const QS::Variant& values) { return Notify(ValuesMessage(values)); }
    // The connection-state change for a client handle, as every client receives it.
    bool NotifyConnectionState(int64_t handle, bool open)
    {
        return NotifyValues(Values({{QS::kPipeCommandConnectionState, List({Int64(handle), Bool(open)}), {}}}));
    }

    // Ends the current client's pipes from the server's side.
    void DropClient()
    {
        std::lock_guard<std::mutex> guard(mWriteLock);
        mCommandPipe.Disconnect();
        mNotificationPipe.Disconnect();
    }

    // The next message the client sent that was no synchronous request.
    bool NextReceived(Received& out, uint32_t timeoutMs = kWaitMs)
    {
        std::unique_lock<std::mutex> guard(mLock);
        if (!mChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !mReceived.empty(); }))
            return false;
        out = mReceived.front();
        mReceived.erase(mReceived.begin());
        return true;
    }
    size_t ReceivedCount()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mReceived.size();
    }

private:
    void Serve()
    {
        while (!mStopping.load()) {
            Platform::PipeConnection command, notification;
            if (mCommands.Accept(command, 20) != Platform::PipeStatus::Ok)
                continue;
            if (mNotifications.Accept(notification, kWaitMs) != Platform::PipeStatus::Ok)
                continue;
            {
                std::lock_guard<std::mutex> guard(mWriteLock);
                mCommandPipe = std::move(command);
                mNotificationPipe = std::move(notification);
            }
            SetConnected(true);
            QS::PipeMessageReader reader;
            while (reader.ReadMessage(mCommandPipe) == QS::PipeMessageReader::Status::Message) {
                QS::Variant payload;
                QS::ReadPipePayload(reader.GetMessage(), payload);
                const QS::PipeMessageHeader header = reader.GetHeader();
                if (header.kind == QS::PipeMessageKind::SyncRequest)
                    AnswerRequest(header.command, payload);
                else
                    Keep({header, payload});
            }
            {
                std::lock_guard<std::mutex> guard(mWriteLock);
                mNotificationPipe.Disconnect();
            }
            SetConnected(false);
        }
    }

    void AnswerRequest(int32_t command, const QS::Variant& payload)
    {
        Answer answer;
        {
            std::lock_guard<std::mutex> guard(mLock);
            answer = mAnswer;
        }
        std::optional<Bytes> raw = answer ? answer(command, payload) : std::nullopt;
        Bytes reply = raw ? *raw : ValuesMessage(TableAnswer(command, payload));
        if (!reply.empty()) {
            std::lock_guard<std::mutex> guard(mWriteLock);
            QS::WritePipeMessage(mCommandPipe, reply);
        }
        if (command == QS::kPipeCommandConnectionState && mAnnounce.load())
            NotifyConnectionState(kHandle, mDriverOpen.load());
    }

    QS::ParamValues TableAnswer(int32_t command, const QS::Variant& payload)
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (command == QS::kPipeCommandClientHandle)
            return Values({{command, Int64(kHandle), payload}});
        if (command == QS::kPipeCommandConnectionState)
            return Values({{command, Bool(mDriverOpen.load()), payload}});
        std::vector<Record> records;
        if (command == QS::kPipeCommandRanges) {
            QS::ParamRanges ranges;
            ranges.Assign(payload);
            QS::ParamRange range;
            for (uint32_t i = 0; ranges.GetAt(i, range) == 0; ++i)
                for (int32_t id = range.mFirstID; id < range.mFirstID + range.mCount; ++id)
                    records.push_back({id, mValues[id], {}});
        } else if (command == QS::kPipeCommandDescriptors) {
            QS::ParamDescriptors descriptors;
            descriptors.Assign(payload);
            int32_t id = 0;
            QS::Variant subAddress;
            for (uint32_t i = 0; descriptors.GetAt(i, id, subAddress) == 0; ++i)
                records.push_back({id, mValues[id], subAddress});
        } else {
            records.push_back({command, mValues[command], payload});
        }
        return Values(records);
    }

    void Keep(const Received& received)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mReceived.push_back(received);
        mChanged.notify_all();
    }

    void SetConnected(bool connected)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mConnected = connected;
        if (connected)
            ++mSessions;
        mChanged.notify_all();
    }

    Platform::PipeListener mCommands;
    Platform::PipeListener mNotifications;
    std::mutex mWriteLock; // the current client's pipes
    Platform::PipeConnection mCommandPipe;
    Platform::PipeConnection mNotificationPipe;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::map<int32_t, QS::Variant> mValues;
    Answer mAnswer;
    std::vector<Received> mReceived;
    bool mConnected = false;
    size_t mSessions = 0;
    std::atomic<bool> mDriverOpen{true};
    std::atomic<bool> mAnnounce{true};
    std::atomic<bool> mStopping{false};
    std::thread mThread;
};

} // namespace ClientTest
