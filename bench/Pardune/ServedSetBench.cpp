// A client's set reaching it again as a change notification, through a running
// connection manager and the real served device (its module tree, cache and instance
// store, no driver), with the store's record on an ordinary disk-backed folder under
// the build folder, never a tmpfs: the figure must show what a set costs where the
// settings really go to disk. The baseline, in the same run and on the same message: a
// bare round trip of that message over a socket to an echoing thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/vfs.h>
#include <thread>
#include <vector>

#include "Lissek/Common/DeviceIdentifier.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Pardune/ServerApp/ConnectionManager.h"
#include "Pardune/ServerApp/EngineInterface.h"
#include "bench/Pardune/PipeBaseline.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Platform/TempRoots.h"

namespace {

using BenchSupport::kPipeWaitMs;
using BenchSupport::SetMessage;

// The file system a folder lies on, by name where it is a common one.
std::string FileSystemOf(const std::string& folder, bool& inMemory)
{
    struct statfs status {};
    inMemory = false;
    if (::statfs(folder.c_str(), &status) != 0)
        return "unknown (statfs failed)";
    const auto type = static_cast<unsigned long>(status.f_type);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", type);
    struct Known {
        unsigned long type;
        const char* name;
        bool inMemory;
    };
    constexpr Known kKnown[] = {
        {0xEF53, "ext2/3/4", false}, {0x58465342, "xfs", false},      {0x9123683E, "btrfs", false},
        {0x2FC12FC1, "zfs", false},  {0x794C7630, "overlayfs", false}, {0x01021994, "tmpfs", true},
        {0x858458F6, "ramfs", true},
    };
    for (const Known& known : kKnown)
        if (known.type == type) {
            inMemory = known.inMemory;
            return std::string(known.name) + " (f_type " + hex + ")";
        }
    return std::string("f_type ") + hex;
}

void ServedSetToNotification(benchmark::State& state)
{
    // The roots in a folder under the build folder, which lies on the machine's disk.
    const std::filesystem::path scratch = std::filesystem::path(QS_BENCH_SCRATCH_FOLDER);
    std::filesystem::create_directories(scratch);
    ::setenv("TMPDIR", scratch.c_str(), 1);
    TestSupport::TempRoots roots;
    bool inMemory = false;
    const std::string fileSystem = FileSystemOf(roots.Folder().string(), inMemory);
    std::printf("instance store under %s on %s\n", roots.Folder().c_str(), fileSystem.c_str());
    if (inMemory) {
        state.SkipWithError("the build folder is held in memory: the store would never touch a disk");
        return;
    }

    const QS::GuidBytes product = QS::MakeProductGuid(0x2F6B, 0x0025), instance = QS::MakeInstanceGuid(1);
    QS::RegistryKeyRCPtr instances = Obrelle::RecordKey(Obrelle::InstancesKeyPath(product));
    if (Obrelle::CreateInstanceKey(*instances, instance).IsNull()) {
        state.SkipWithError("no instance record");
        return;
    }
    const QS::WString deviceId = QS::MakeDeviceIdString(product, instance);
    QS::RCPtr<QS::LConnectionManager> managerRCPtr(new QS::LConnectionManager(deviceId));
    managerRCPtr->SetServedDevice(CreateServedDevice(QS::DeviceIdentifier::FromGuids(product, instance), managerRCPtr.Get()));
    std::thread server([&] { managerRCPtr->Run(); });

    Platform::PipeConnection commands, notifications;
    if (!BenchSupport::ConnectClient(deviceId, commands, notifications))
        std::abort();
    while (managerRCPtr->GetClientCount() < 1)
        Platform::SleepMilliseconds(1);
    QS::PipeMessageReader inbox;
    BenchSupport::PipeEcho echo;

    // The hardware configuration: a value the server keeps itself and persists, so
    // every new one is a change without a driver.
    constexpr int32_t kHardwareConfig = 11;
    // Two values in turn: every set is a change, and no message is built while timed.
    const std::vector<uint8_t> sets[2] = {SetMessage(kHardwareConfig, 1), SetMessage(kHardwareConfig, 2)};
    size_t turn = 0;
    // A first change outside the timing, from whatever the record held.
    bool failed = QS::WritePipeMessage(commands, SetMessage(kHardwareConfig, 12345)) != Platform::PipeStatus::Ok ||
                  inbox.ReadMessage(notifications, kPipeWaitMs) != QS::PipeMessageReader::Status::Message;
    const std::vector<uint8_t>& echoed = sets[0];
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            if (failed)
                return; // one wait for what never comes is enough
            turn ^= 1;
            if (QS::WritePipeMessage(commands, sets[turn]) != Platform::PipeStatus::Ok ||
                inbox.ReadMessage(notifications, kPipeWaitMs) != QS::PipeMessageReader::Status::Message)
                failed = true;
        },
        [&] {
            if (!echo.RoundTrip(echoed))
                failed = true;
        },
        20);
    if (failed)
        state.SkipWithError("a set or the echo went unanswered");

    commands.Close();
    notifications.Close();
    server.join();
    managerRCPtr->TakeServedDevice();
}

} // namespace

BENCHMARK(ServedSetToNotification)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
