// A property read through the driver host against a bare Unix-domain socket round
// trip of the same size, timed in the same run: the host's cost per request (message
// coding, the session, the kernel-streaming dispatch and the handler) as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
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

namespace {

namespace Ks = Kernel::Ks;
using Clock = std::chrono::steady_clock;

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
    double hostSeconds = 0, bareSeconds = 0;
    {
        DriverHost::DriverHost host({true, {"mixer"}});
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
        for (auto _ : state) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(handle.Control(Ks::IoctlProperty, request, data));
            const auto t1 = Clock::now();
            peer.RoundTrip(bareRequest);
            const auto t2 = Clock::now();
            hostSeconds += std::chrono::duration<double>(t1 - t0).count();
            bareSeconds += std::chrono::duration<double>(t2 - t1).count();
        }
        handle.Close();
        host.Shutdown();
    }
    std::filesystem::remove_all(root);
    state.counters["host_us"] = hostSeconds * 1e6 / double(state.iterations());
    state.counters["bare_socket_us"] = bareSeconds * 1e6 / double(state.iterations());
    state.counters["ratio_vs_bare_socket"] = bareSeconds > 0 ? hostSeconds / bareSeconds : 0;
}
BENCHMARK(PropertyGetThroughTheHost)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
