#pragma once
// What the server's pipe benchmarks need beside the server: a client's two pipes, a
// one-record set message as a client sends it, and the baseline they are measured
// against, a bare round trip of a message over a message-mode pipe to a thread that
// echoes it.
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Common/PipeMessageReader.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Platform/NamedPipe.h"
#include "Platform/Time.h"

namespace BenchSupport {

inline constexpr uint32_t kPipeWaitMs = 5000;

inline std::vector<uint8_t> SetMessage(int32_t id, int32_t value)
{
    QS::Variant number;
    number.SetInt32(value);
    const QS::ParamValue record(QS::ParamDescriptor(id), number);
    QS::ParamValues values;
    values.Set(&record, 1);
    std::vector<uint8_t> message;
    QS::BuildValuesMessage(values, message);
    return message;
}

// Opens a client's command and notification pipes to the server of `deviceId`, waiting
// (bounded) for the server to listen; false when it never does.
inline bool ConnectClient(const QS::WString& deviceId, Platform::PipeConnection& commands,
                          Platform::PipeConnection& notifications)
{
    const QS::WString sanitized = QS::SanitizeDeviceId(deviceId);
    const uint64_t deadline = Platform::MonotonicMilliseconds() + kPipeWaitMs;
    while (Platform::ConnectPipe(QS::CommandPipeName(sanitized).GetString(), Platform::PipeMode::Message, commands) !=
           Platform::PipeStatus::Ok) {
        if (Platform::MonotonicMilliseconds() > deadline)
            return false;
        Platform::SleepMilliseconds(5);
    }
    return Platform::ConnectPipe(QS::NotificationPipeName(sanitized).GetString(), Platform::PipeMode::Byte,
                                 notifications) == Platform::PipeStatus::Ok;
}

// Echoes every message back on the same connection until it ends.
class PipeEcho {
public:
    PipeEcho()
    {
        if (mListener.Create("\\\\.\\pipe\\Secho", Platform::PipeMode::Message) != Platform::PipeStatus::Ok ||
            Platform::ConnectPipe("\\\\.\\pipe\\Secho", Platform::PipeMode::Message, mClient) != Platform::PipeStatus::Ok ||
            mListener.Accept(mServer, kPipeWaitMs) != Platform::PipeStatus::Ok)
            std::abort();
        mThread = std::thread([this] {
            QS::PipeMessageReader reader;
            while (reader.ReadMessage(mServer) == QS::PipeMessageReader::Status::Message &&
                   QS::WritePipeMessage(mServer, reader.GetMessage()) == Platform::PipeStatus::Ok) {
            }
        });
    }
    ~PipeEcho()
    {
        mClient.Disconnect();
        mThread.join();
    }
    PipeEcho(const PipeEcho&) = delete;
    PipeEcho& operator=(const PipeEcho&) = delete;

    bool RoundTrip(const std::vector<uint8_t>& message)
    {
        return QS::WritePipeMessage(mClient, message) == Platform::PipeStatus::Ok &&
               mReader.ReadMessage(mClient, kPipeWaitMs) == QS::PipeMessageReader::Status::Message;
    }

private:
    Platform::PipeListener mListener;
    Platform::PipeConnection mClient, mServer;
    QS::PipeMessageReader mReader;
    std::thread mThread;
};

} // namespace BenchSupport
