// A client's set reaching every client as a change notification, through a running
// connection manager, with 1 and with 64 clients connected; behind the manager either
// a device held in memory (what the pipes and the fan-out cost) or the real served
// device (its module tree and cache, which writes every change through to the instance
// record on disk; no driver). The baseline, in the same run and on the same message: a
// bare round trip of that message over a socket to an echoing thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Common/DeviceIdentifier.h"
#include "Lissek/Common/PipeMessageReader.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Pardune/ServerApp/ConnectionManager.h"
#include "Pardune/ServerApp/EngineInterface.h"
#include "Platform/NamedPipe.h"
#include "Platform/Time.h"
#include "tests/Platform/TempRoots.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kWaitMs = 5000;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

struct Client {
    Platform::PipeConnection commands;
    Platform::PipeConnection notifications;
    QS::PipeMessageReader inbox;
};

bool Connect(const QS::WString& deviceId, Client& client)
{
    const QS::WString sanitized = QS::SanitizeDeviceId(deviceId);
    const uint64_t deadline = Platform::MonotonicMilliseconds() + kWaitMs;
    while (Platform::ConnectPipe(QS::CommandPipeName(sanitized).GetString(), Platform::PipeMode::Message,
                                 client.commands) != Platform::PipeStatus::Ok) {
        if (Platform::MonotonicMilliseconds() > deadline)
            return false;
        Platform::SleepMilliseconds(5);
    }
    return Platform::ConnectPipe(QS::NotificationPipeName(sanitized).GetString(), Platform::PipeMode::Byte,
                                 client.notifications) == Platform::PipeStatus::Ok;
}

std::vector<uint8_t> SetMessage(int32_t id, int32_t value)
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

// Takes every set as a change and reports it at once, as the served device does for a
// value it keeps itself.
class MemoryDevice : public LConnectedDevice {
public:
    explicit MemoryDevice(IDeviceNotificationReceiver* receiver) : mReceiver(receiver) {}
    int32_t CollectParamValues(int32_t, int32_t) override { return 0; }
    int32_t GetParamValue(const QS::ParamDescriptor&, QS::Variant& outValue) override
    {
        outValue.Clear();
        return QS::QS_E_FAIL;
    }
    int32_t SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value) override
    {
        const QS::ParamValue record(descriptor, value);
        QS::ParamValues changes;
        changes.Set(&record, 1);
        mReceiver->OnParamValuesChanged(this, changes, 0);
        return 0;
    }
    bool IsConnected() override { return false; }
    bool IsMeterParam(int32_t) override { return false; }
    uint32_t GetNotifyDelay() override { return 50; }
    int32_t SetNotifyDelay(uint32_t) override { return 0; }
    int32_t GetDeviceIdentifier(QS::DeviceIdentifier&) override { return 0; }
    QS::WString GetUserDefinedName() override { return QS::WString(); }

private:
    IDeviceNotificationReceiver* mReceiver;
};

// Echoes every message back on the same connection until it ends.
class Echo {
public:
    Echo()
    {
        if (mListener.Create("\\\\.\\pipe\\Secho", Platform::PipeMode::Message) != Platform::PipeStatus::Ok ||
            Platform::ConnectPipe("\\\\.\\pipe\\Secho", Platform::PipeMode::Message, mClient) != Platform::PipeStatus::Ok ||
            mListener.Accept(mServer, kWaitMs) != Platform::PipeStatus::Ok)
            std::abort();
        mThread = std::thread([this] {
            QS::PipeMessageReader reader;
            while (reader.ReadMessage(mServer) == QS::PipeMessageReader::Status::Message &&
                   QS::WritePipeMessage(mServer, reader.GetMessage()) == Platform::PipeStatus::Ok) {
            }
        });
    }
    ~Echo()
    {
        mClient.Disconnect();
        mThread.join();
    }
    bool RoundTrip(const std::vector<uint8_t>& message)
    {
        return QS::WritePipeMessage(mClient, message) == Platform::PipeStatus::Ok &&
               mReader.ReadMessage(mClient, kWaitMs) == QS::PipeMessageReader::Status::Message;
    }

private:
    Platform::PipeListener mListener;
    Platform::PipeConnection mClient, mServer;
    QS::PipeMessageReader mReader;
    std::thread mThread;
};

void SetToNotification(benchmark::State& state)
{
    const size_t clientCount = static_cast<size_t>(state.range(0));
    const bool servedDevice = state.range(1) != 0;
    // Private state and runtime roots for the run.
    TestSupport::TempRoots roots;
    const QS::GuidBytes product = QS::MakeProductGuid(0x2F6B, 0x0025), instance = QS::MakeInstanceGuid(1);
    QS::RegistryKeyRCPtr instances = Obrelle::RecordKey(Obrelle::InstancesKeyPath(product));
    if (Obrelle::CreateInstanceKey(*instances, instance).IsNull()) {
        state.SkipWithError("no instance record");
        return;
    }
    const QS::WString deviceId = QS::MakeDeviceIdString(product, instance);
    QS::RCPtr<QS::LConnectionManager> managerRCPtr(new QS::LConnectionManager(deviceId));
    if (servedDevice)
        managerRCPtr->SetServedDevice(CreateServedDevice(QS::DeviceIdentifier::FromGuids(product, instance), managerRCPtr.Get()));
    else
        managerRCPtr->SetServedDevice(QS::RCPtr<LConnectedDevice>(new MemoryDevice(managerRCPtr.Get())));
    std::thread server([&] { managerRCPtr->Run(); });

    std::vector<std::unique_ptr<Client>> clients;
    for (size_t i = 0; i < clientCount; ++i) {
        clients.push_back(std::make_unique<Client>());
        if (!Connect(deviceId, *clients.back()))
            std::abort();
    }
    while (managerRCPtr->GetClientCount() < clientCount)
        Platform::SleepMilliseconds(1);
    Echo echo;

    // The hardware configuration: a value the server keeps itself, so every new one
    // is a change without a driver.
    constexpr int32_t kHardwareConfig = 11;
    double oursSeconds = 0, baselineSeconds = 0;
    int32_t value = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> message = SetMessage(kHardwareConfig, ++value);
        const Clock::time_point start = Clock::now();
        QS::WritePipeMessage(clients[0]->commands, message);
        for (const std::unique_ptr<Client>& client : clients)
            if (client->inbox.ReadMessage(client->notifications, kWaitMs) != QS::PipeMessageReader::Status::Message) {
                state.SkipWithError("a client heard nothing");
                break;
            }
        const double ours = Seconds(start, Clock::now());
        oursSeconds += ours;
        state.SetIterationTime(ours);

        const Clock::time_point bare = Clock::now();
        if (!echo.RoundTrip(message))
            state.SkipWithError("the echo failed");
        baselineSeconds += Seconds(bare, Clock::now());
    }
    state.counters["ratio_vs_socket_round_trip"] = baselineSeconds > 0 ? oursSeconds / baselineSeconds : 0;

    for (const std::unique_ptr<Client>& client : clients) {
        client->commands.Close();
        client->notifications.Close();
    }
    server.join();
    managerRCPtr->TakeServedDevice();
}

} // namespace

// Clients 1 and 64; the device in memory (0) or the served device (1).
BENCHMARK(SetToNotification)->ArgsProduct({{1, 64}, {0, 1}})->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
