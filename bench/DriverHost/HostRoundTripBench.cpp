// A property read through the driver host against a bare Unix-domain socket round
// trip of the same size, timed in the same run: the host's cost per request (message
// coding, the session, the kernel-streaming dispatch and the handler) as x_baseline.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/DeviceInterfaces.h"
#include "Platform/DeviceIo.h"
#include "DriverHost/DriverHost.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Paths.h"
#include "Platform/Posix/DeviceIoWire.h"
#include "Platform/Posix/UnixSocket.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "bench/Support/InRunBaseline.h"

namespace {

namespace Ks = Kernel::Ks;

// A peer that answers every message with a reply of the size the host's would have.
class EchoPeer {
public:
    EchoPeer()
    {
        ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, mFds);
        mThread = std::thread([this] {
            std::vector<uint8_t> bytes;
            std::vector<int> descriptors;
            const std::vector<uint8_t> reply(Platform::Posix::kWireReplyHeader + 4, 0);
            while (Platform::Posix::ReceivePacket(mFds[1], 4096, 0, bytes, descriptors) ==
                   Platform::Posix::ReceiveResult::Message)
                Platform::Posix::SendPacket(mFds[1], reply, {});
        });
    }
    ~EchoPeer()
    {
        ::shutdown(mFds[0], SHUT_RDWR);
        mThread.join();
        ::close(mFds[0]);
        ::close(mFds[1]);
    }
    void RoundTrip(const std::vector<uint8_t>& request)
    {
        Platform::Posix::SendPacket(mFds[0], request, {});
        std::vector<uint8_t> bytes;
        std::vector<int> descriptors;
        Platform::Posix::ReceivePacket(mFds[0], 4096, 0, bytes, descriptors);
    }

private:
    int mFds[2] = {-1, -1};
    std::thread mThread;
};

void PropertyGetThroughTheHost(benchmark::State& state)
{
    const std::string root = (std::filesystem::temp_directory_path() / ("koldivant-bench-" + std::to_string(::getpid()))).string();
    ::setenv(Platform::kStateDirVariable, (root + "/state").c_str(), 1);
    ::setenv(Platform::kRuntimeDirVariable, (root + "/run").c_str(), 1);
    {
        DriverHost::DriverHost host({.virtualClock = true, .plugAtStart = {"mixer"}});
        if (!host.Start()) {
            state.SkipWithError("the driver host did not start");
            return;
        }
        const Platform::InterfaceClass topology{0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};
        Platform::DeviceHandle handle;
        if (handle.Open(Platform::ListDeviceInterfaces(topology).at(0)) != 0) {
            state.SkipWithError("the control filter did not open");
            return;
        }
        std::vector<uint8_t> request(Ks::IdentifierSize);
        Ks::WriteIdentifier(request.data(), {Streaming::kDeviceControlSet, Streaming::kPropertyBufferSize, Ks::PropertyTypeGet});
        std::vector<uint8_t> data(4);
        const std::vector<uint8_t> bareRequest =
            Platform::Posix::EncodeRequest(Platform::Posix::WireKind::Control, Ks::IoctlProperty, {}, request, data);
        EchoPeer peer;
        // Batches of 16 requests back to back: one request alone pays for waking the
        // answering thread, which is the scheduler's cost, not the request's, and on a busy
        // machine swamps the difference being measured.
        BenchSupport::ReportAgainstBaseline(
            state, [&] { benchmark::DoNotOptimize(handle.Control(Ks::IoctlProperty, request, data)); },
            [&] { peer.RoundTrip(bareRequest); }, 16);
        handle.Close();
        host.Shutdown();
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(PropertyGetThroughTheHost);

} // namespace

BENCHMARK_MAIN();
