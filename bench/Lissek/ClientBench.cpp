// The client library's hot paths, each against a baseline timed in the same run:
// a synchronous read through a connected device (message built, written under the
// device's lock, the reply read whole and decoded) against a bare round trip of the
// same bytes over a socket to an answering thread; and the block gain operations on
// one second of stereo samples against memcpy of those bytes. Each reports x_baseline.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Common/FaderCurves.h"
#include "Lissek/Common/PipeMessageReader.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Lissek/Device/DeviceLocal.h"
#include "Platform/NamedPipe.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Platform/TempRoots.h"

namespace {

// Answers every message on a command pipe with the same reply, as a server answers a
// synchronous request for one parameter.
class Answerer {
public:
    Answerer(const std::string& commandName, const std::string& notificationName, std::vector<uint8_t> reply)
        : mReply(std::move(reply))
    {
        mCommands.Create(commandName, Platform::PipeMode::Message);
        if (!notificationName.empty())
            mNotifications.Create(notificationName, Platform::PipeMode::Byte);
        mThread = std::thread([this, withNotifications = !notificationName.empty()] {
            if (mCommands.Accept(mCommandPipe, 5000) != Platform::PipeStatus::Ok ||
                (withNotifications && mNotifications.Accept(mNotificationPipe, 5000) != Platform::PipeStatus::Ok))
                return;
            QS::PipeMessageReader reader;
            while (reader.ReadMessage(mCommandPipe) == QS::PipeMessageReader::Status::Message)
                if (reader.GetHeader().kind == QS::PipeMessageKind::SyncRequest)
                    QS::WritePipeMessage(mCommandPipe, mReply);
        });
    }
    ~Answerer()
    {
        mCommandPipe.Disconnect();
        mThread.join();
    }

private:
    std::vector<uint8_t> mReply;
    Platform::PipeListener mCommands;
    Platform::PipeListener mNotifications;
    Platform::PipeConnection mCommandPipe;
    Platform::PipeConnection mNotificationPipe;
    std::thread mThread;
};

std::vector<uint8_t> BufferSizeReply()
{
    QS::Variant size;
    size.SetInt32(256);
    const QS::ParamValue record(QS::ParamDescriptor(2), size);
    QS::ParamValues values;
    values.Set(&record, 1);
    std::vector<uint8_t> message;
    QS::BuildValuesMessage(values, message);
    return message;
}

void BM_SynchronousRead(benchmark::State& state)
{
    TestSupport::TempRoots roots;
    const std::vector<uint8_t> reply = BufferSizeReply();
    std::vector<uint8_t> request;
    QS::BuildPipeMessage(QS::PipeMessageKind::SyncRequest, 2, QS::Variant(), request);

    // The baseline: the same request and reply over a bare socket.
    Answerer echo("\\\\.\\pipe\\Sbare", "", reply);
    Platform::PipeConnection client;
    Platform::ConnectPipe("\\\\.\\pipe\\Sbare", Platform::PipeMode::Message, client);
    std::vector<uint8_t> room(4096);
    const auto bareRoundTrip = [&] {
        size_t got = 0;
        client.Write(request);
        client.Read(room, got);
    };

    const QS::DeviceIdentifier identifier =
        QS::DeviceIdentifier::FromGuids(QS::MakeProductGuid(0x2F6B, 0x0025), QS::MakeInstanceGuid(1));
    const QS::WString sanitized = QS::SanitizeDeviceId(identifier.GetDeviceIdString());
    Answerer server(QS::CommandPipeName(sanitized).GetString(), QS::NotificationPipeName(sanitized).GetString(), reply);
    QS::RCPtr<QS::LDeviceLocal> deviceRCPtr = QS::LDeviceLocal::Create(identifier);
    if (deviceRCPtr->Connect(nullptr, nullptr) < 0) {
        state.SkipWithError("no connection");
        return;
    }
    const QS::ParamDescriptor descriptor(2);
    QS::Variant value;
    const auto read = [&] {
        if (deviceRCPtr->GetParamValue(descriptor, value) <= 0)
            state.SkipWithError("read failed");
    };
    // Batches of 16 requests back to back: one request alone pays for waking the
    // answering thread, which is the scheduler's cost, not the request's, and on a busy
    // machine swamps the difference being measured.
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            read();
            benchmark::DoNotOptimize(value);
        },
        bareRoundTrip, 16);
    deviceRCPtr->Disconnect();
}
BENCHMARK(BM_SynchronousRead);

// One second of interleaved stereo at 48 kHz.
constexpr int32_t kFrames = 48000;

void BM_StereoGains(benchmark::State& state)
{
    std::vector<float> samples(2 * kFrames, 0.5f);
    std::vector<float> target(samples.size());
    std::vector<float> left(kFrames, 0.9f);
    std::vector<float> right(kFrames, 0.7f);
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            QS::ApplyStereoGains(target.data(), samples.data(), left.data(), right.data(), kFrames);
            benchmark::ClobberMemory();
        },
        [&] {
            std::memcpy(target.data(), samples.data(), samples.size() * sizeof(float));
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_StereoGains);

void BM_Fades(benchmark::State& state)
{
    std::vector<float> samples(2 * kFrames, 0.5f);
    std::vector<float> target(samples.size());
    // Gains of 1: the fade runs on one buffer again and again, and any other gain would
    // soon leave only denormal samples, which time something else.
    const std::vector<float> ramp(kFrames / 2, 1.0f);
    float* buffers[] = {target.data()};
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            // Half the block rising, half falling: every sample is multiplied once.
            QS::ApplyFades(buffers, 1, 2, kFrames, 0, kFrames, kFrames / 2, ramp.data(), kFrames / 2, ramp.data());
            benchmark::ClobberMemory();
        },
        [&] {
            std::memcpy(target.data(), samples.data(), samples.size() * sizeof(float));
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_Fades);

} // namespace

BENCHMARK_MAIN();
