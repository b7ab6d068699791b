// A client's set reaching every client as a change notification, through a running
// connection manager: the time from the set to the last client's receipt, with 1, 8,
// 64 and 256 clients connected. Behind the manager either a device held in memory
// (what the pipes and the fan-out cost) or the real served device (its module tree and
// cache, and its instance store on a folder under the build directory, a disk; no
// driver). The clients' notification pipes are all watched by one wait and each read
// as soon as it is ready, so no client waits for another to be read first. The
// baseline, in the same run and on the same message: a bare round trip of that message
// over a socket to an echoing thread. x_fan_out_syscalls sets the same time against the
// system calls a fan-out cannot avoid, timed in the same run: the message written without
// blocking into one socket pair per client, and read from each pair's other end; the
// three are timed in turn at every iteration.
// per_extra_client_us is the cost of each further client: the difference to the next
// smaller number of clients of the same device, per client.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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
#include "bench/Pardune/PipeBaseline.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Platform/TempRoots.h"

namespace {

struct Client {
    Platform::PipeConnection commands;
    Platform::PipeConnection notifications;
    QS::PipeMessageReader inbox;
};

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

// Waits until every client has a whole message, watching all the pipes that have none
// yet in one wait and reading each as soon as it is ready; false when one ends or
// stays silent.
bool EveryClientHears(std::vector<std::unique_ptr<Client>>& clients)
{
    std::vector<Client*> waiting;
    for (const std::unique_ptr<Client>& client : clients)
        waiting.push_back(client.get());
    std::vector<const Platform::PipeConnection*> pipes;
    std::vector<bool> ready;
    while (!waiting.empty()) {
        pipes.clear();
        for (Client* client : waiting)
            pipes.push_back(&client->notifications);
        if (!Platform::PipeConnection::WaitReady(pipes, Platform::PipeReadiness::Readable, nullptr, BenchSupport::kPipeWaitMs, ready))
            return false;
        size_t kept = 0, heard = 0;
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (ready[i]) {
                ++heard;
                // Ready, and written whole by one write: a plain read takes it, with no
                // second wait of its own.
                if (waiting[i]->inbox.ReadMessage(waiting[i]->notifications) != QS::PipeMessageReader::Status::Message)
                    return false;
            } else {
                waiting[kept++] = waiting[i];
            }
        }
        if (heard == 0)
            return false; // the wait ran out
        waiting.resize(kept);
    }
    return true;
}

// One non-blocking socket pair per client: a write of the message into each, then the
// read of it from each other end. What a fan-out to that many clients cannot do without.
class FanOutSyscalls {
public:
    explicit FanOutSyscalls(size_t clients) : mPairs(clients)
    {
        for (std::array<int, 2>& pair : mPairs) {
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair.data()) != 0)
                std::abort();
        }
    }
    ~FanOutSyscalls()
    {
        for (const std::array<int, 2>& pair : mPairs) {
            ::close(pair[0]);
            ::close(pair[1]);
        }
    }
    FanOutSyscalls(const FanOutSyscalls&) = delete;
    FanOutSyscalls& operator=(const FanOutSyscalls&) = delete;

    // False when a write or a read did not move the whole message.
    bool WriteAndReadAll(const std::vector<uint8_t>& message)
    {
        mBuffer.resize(message.size());
        bool whole = true;
        for (const std::array<int, 2>& pair : mPairs)
            whole &= ::write(pair[0], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        for (const std::array<int, 2>& pair : mPairs)
            whole &= ::read(pair[1], mBuffer.data(), mBuffer.size()) == static_cast<ssize_t>(mBuffer.size());
        return whole;
    }

private:
    std::vector<std::array<int, 2>> mPairs;
    std::vector<uint8_t> mBuffer;
};

// The convention of the common helper (one timing of each per iteration, the order
// turned each time, medians of the per-iteration ratios), with the fan-out's system calls
// as a second baseline beside the round trip: x_baseline and x_fan_out_syscalls.
template <class Ours, class RoundTrip, class Syscalls>
void ReportAgainstBothBaselines(benchmark::State& state, Ours& ours, RoundTrip& roundTrip, Syscalls& syscalls)
{
    const auto time = [](auto& body) {
        const auto start = std::chrono::steady_clock::now();
        body();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> oursNs, roundTripNs, syscallsNs, overRoundTrip, overSyscalls;
    size_t turn = 0;
    for (auto _ : state) {
        double times[3] = {};
        for (size_t k = 0; k < 3; ++k) {
            const size_t which = (turn + k) % 3;
            times[which] = which == 0 ? time(ours) : which == 1 ? time(roundTrip) : time(syscalls);
        }
        ++turn;
        oursNs.push_back(times[0]);
        roundTripNs.push_back(times[1]);
        syscallsNs.push_back(times[2]);
        overRoundTrip.push_back(times[1] > 0 ? times[0] / times[1] : 0);
        overSyscalls.push_back(times[2] > 0 ? times[0] / times[2] : 0);
    }
    const auto median = [](std::vector<double>& values) {
        if (values.empty())
            return 0.0;
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    state.counters["x_baseline"] = median(overRoundTrip);
    state.counters["x_fan_out_syscalls"] = median(overSyscalls);
    state.counters["ns"] = median(oursNs);
    state.counters["baseline_ns"] = median(roundTripNs);
    state.counters["fan_out_syscalls_ns"] = median(syscallsNs);
}

// The file system a folder lies on, from the system's table of mounts where it has one.
std::string FileSystemOf(const std::filesystem::path& folder)
{
    std::ifstream mounts("/proc/self/mounts");
    const std::string path = std::filesystem::weakly_canonical(folder).string();
    std::string line, best, type = "unknown";
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, kind;
        fields >> device >> mountPoint >> kind;
        const bool under = path == mountPoint || mountPoint == "/" ||
                           (path.rfind(mountPoint, 0) == 0 && path.size() > mountPoint.size() && path[mountPoint.size()] == '/');
        if (under && mountPoint.size() >= best.size()) {
            best = mountPoint;
            type = kind;
        }
    }
    return type;
}

// The store's folder: under the build folder, so on a disk.
std::filesystem::path ScratchFolder()
{
    std::filesystem::path folder = std::filesystem::path(QS_BENCH_SCRATCH_DIR) / "bench-scratch";
    std::filesystem::create_directories(folder);
    return folder;
}

// Nanoseconds per set by device kind and number of clients (the latest run of each),
// for the per-client figure.
std::map<std::pair<bool, size_t>, double> gFigures;

// Whether the process may hold the descriptors of `clientCount` clients: two pipes at
// each end, and two socket pairs for the system-call baseline. A login's usual soft
// limit of 1024 is short of 256 clients; the soft limit is raised as far as the hard
// one allows.
bool EnoughDescriptorsFor(size_t clientCount)
{
    constexpr rlim_t kBesides = 64;
    const rlim_t needed = static_cast<rlim_t>(clientCount) * 6 + kBesides;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed;
}

void SetToNotification(benchmark::State& state)
{
    const size_t clientCount = static_cast<size_t>(state.range(0));
    const bool servedDevice = state.range(1) != 0;
    if (!EnoughDescriptorsFor(clientCount)) {
        state.SkipWithError("too few file descriptors allowed for this many clients");
        return;
    }
    // Private state and runtime roots for the run; the served device's on a disk.
    const std::filesystem::path scratch = ScratchFolder();
    if (servedDevice)
        ::setenv("TMPDIR", scratch.c_str(), 1);
    TestSupport::TempRoots roots;
    ::unsetenv("TMPDIR");
    if (servedDevice)
        state.SetLabel("store on " + FileSystemOf(roots.Folder()));
    const QS::GuidBytes product = QS::MakeProductGuid(0x2F6B, 0x0025), instance = QS::MakeInstanceGuid(1);
    QS::RegistryKeyRCPtr instances = Obrelle::RecordKey(Obrelle::InstancesKeyPath(product));
    if (Obrelle::CreateInstanceKey(*instances, instance).IsNull()) {
        state.SkipWithError("no instance record");
        return;
    }
    const QS::WString deviceId = QS::MakeDeviceIdString(product, instance);
    QS::RCPtr<QS::LConnectionManager> managerRCPtr(new QS::LConnectionManager(deviceId));
    managerRCPtr->SetClientsPerUser(static_cast<uint32_t>(clientCount));
    if (servedDevice)
        managerRCPtr->SetServedDevice(CreateServedDevice(QS::DeviceIdentifier::FromGuids(product, instance), managerRCPtr.Get()));
    else
        managerRCPtr->SetServedDevice(QS::RCPtr<LConnectedDevice>(new MemoryDevice(managerRCPtr.Get())));
    std::thread server([&] { managerRCPtr->Run(); });

    std::vector<std::unique_ptr<Client>> clients;
    for (size_t i = 0; i < clientCount; ++i) {
        clients.push_back(std::make_unique<Client>());
        if (!BenchSupport::ConnectClient(deviceId, clients.back()->commands, clients.back()->notifications))
            std::abort();
    }
    while (managerRCPtr->GetClientCount() < clientCount)
        Platform::SleepMilliseconds(1);
    BenchSupport::PipeEcho echo;

    // The hardware configuration: a value the server keeps itself, so every new one
    // is a change without a driver.
    constexpr int32_t kHardwareConfig = 11;
    int32_t value = 0;
    std::vector<uint8_t> message = BenchSupport::SetMessage(kHardwareConfig, value);
    bool failed = false;
    const auto ours = [&] {
        message = BenchSupport::SetMessage(kHardwareConfig, ++value);
        if (QS::WritePipeMessage(clients[0]->commands, message) != Platform::PipeStatus::Ok || !EveryClientHears(clients))
            failed = true;
    };
    const auto baseline = [&] {
        if (!echo.RoundTrip(message))
            failed = true;
    };
    FanOutSyscalls fanOut(clientCount);
    const auto syscalls = [&] {
        if (!fanOut.WriteAndReadAll(message))
            failed = true;
    };
    ReportAgainstBothBaselines(state, ours, baseline, syscalls);
    if (failed)
        state.SkipWithError("a client heard nothing, or the echo or a socket pair failed");
    const auto smaller = gFigures.lower_bound({servedDevice, clientCount});
    if (smaller != gFigures.begin() && std::prev(smaller)->first.first == servedDevice) {
        const auto& [kind, fewer] = std::prev(smaller)->first;
        state.counters["per_extra_client_us"] =
            (state.counters["ns"] - std::prev(smaller)->second) / 1000.0 / static_cast<double>(clientCount - fewer);
    }
    gFigures[{servedDevice, clientCount}] = state.counters["ns"];

    for (const std::unique_ptr<Client>& client : clients) {
        client->commands.Close();
        client->notifications.Close();
    }
    server.join();
    managerRCPtr->TakeServedDevice();
}

} // namespace

// The device in memory (0) with 1, 8, 64 and 256 clients, then the served device (1)
// with 1 and 64.
BENCHMARK(SetToNotification)->ArgsProduct({{1, 8, 64, 256}, {0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(SetToNotification)->ArgsProduct({{1, 64}, {1}})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
