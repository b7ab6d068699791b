// The control filter's direct sets as a program reaches them through the driver host:
// buffers shared with the driver and streamed through half by half on the virtual
// clock, a client that goes mid-stream leaving the host whole and holding none of its
// memory, waits answered while the handle goes on, and device requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "Platform/DeviceInterfaces.h"
#include "Platform/DeviceIo.h"
#include "Platform/Event.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/SharedMemory.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/ControlFilter/DirectSets.h"
#include "tests/DriverHost/HostProcess.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/WireBytes.h"

namespace DriverHostTest {
namespace DirectSetsE2eTests {

namespace Ks = Kernel::Ks;
using namespace Streaming;

const Platform::InterfaceClass kTopology{0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};
constexpr uint32_t kInputs = 12;
constexpr uint32_t kOutputs = 14;
constexpr uint32_t kSamples = 512; // per half: two periods of 256

std::vector<uint8_t> Property(const Kernel::Guid& set, uint32_t id, uint32_t flags, size_t size = Ks::IdentifierSize)
{
    std::vector<uint8_t> bytes(size, 0);
    Ks::WriteIdentifier(bytes.data(), {set, id, flags});
    return bytes;
}

using TestBytes::Words;

// A program streaming through direct buffers: both banks in one shared memory.
struct DirectClient {
    Platform::DeviceHandle handle;
    Platform::SharedMemory memory;
    Platform::Event events[2] = {Platform::Event(Platform::EventReset::Auto), Platform::Event(Platform::EventReset::Auto)};

    static size_t Offset(bool input, uint32_t channel, uint32_t half)
    {
        return ((input ? 0 : 2 * kInputs) + 2 * channel + half) * kSamples * 4;
    }
    const int32_t* Captured(uint32_t channel, uint32_t half) const
    {
        return reinterpret_cast<const int32_t*>(memory.Bytes().data() + Offset(true, channel, half));
    }

    int32_t Set(uint32_t id, std::vector<uint8_t> data = std::vector<uint8_t>(4, 0),
                std::span<Platform::Event* const> withEvents = {}, bool withMemory = false)
    {
        Platform::SharedMemory* shared[1] = {&memory};
        return handle.Control(Ks::IoctlProperty, Property(kDirectBufferSet, id, Ks::PropertyTypeSet), data,
                              withEvents, withMemory ? std::span<Platform::SharedMemory* const>(shared)
                                                     : std::span<Platform::SharedMemory* const>())
            .status;
    }
    uint32_t Get(uint32_t id)
    {
        std::vector<uint8_t> data(4, 0);
        const auto result = handle.Control(Ks::IoctlProperty, Property(kDirectBufferSet, id, Ks::PropertyTypeGet), data);
        return result.Succeeded() ? Ks::ReadU32(data.data()) : 0xDEADBEEF;
    }

    // Opens the filter, registers events, an own buffer size of kSamples and both banks.
    void Prepare(const std::string& path)
    {
        ASSERT_EQ(handle.Open(path), Platform::kDeviceIoSuccess);
        ASSERT_EQ(memory.Create(2 * (kInputs + kOutputs) * kSamples * 4), Platform::kDeviceIoSuccess);
        Platform::Event* both[2] = {&events[0], &events[1]};
        ASSERT_EQ(Set(kDirectBufferEvents, Words({events[0].KernelHandle(), events[1].KernelHandle(), 0, 0}), both), 0);
        std::vector<uint8_t> size = Words({kSamples});
        ASSERT_EQ(handle.Control(Ks::IoctlProperty, Property(kDeviceControlSet, kPropertyBufferSize, Ks::PropertyTypeSet),
                                 size)
                      .status,
                  0);
        for (bool input : {true, false}) {
            std::vector<uint8_t> bank(kBufferBankSize, 0);
            for (uint32_t c = 0; c < (input ? kInputs : kOutputs); ++c)
                for (uint32_t h = 0; h < 2; ++h)
                    Ks::WriteU32(bank.data() + 4 * (2 * c + h), memory.Address(Offset(input, c, h)));
            Ks::WriteU32(bank.data() + kBufferBankBytesOffset, kSamples * 4);
            ASSERT_EQ(Set(input ? kDirectBufferInputBuffers : kDirectBufferOutputBuffers, bank, {}, true), 0);
        }
    }
};

class DirectSetsE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<HostProcess>(std::vector<std::string>{"--virtual-clock", "--plug", "mixer"});
        ASSERT_TRUE(host->WaitReady());
        const std::vector<std::string> paths = Platform::ListDeviceInterfaces(kTopology);
        ASSERT_EQ(paths.size(), 1u);
        path = paths.front();
        ASSERT_EQ(host->Command("signal 1 ramp"), "ok");
    }

    void TearDown() override
    {
        // Pulled out, the mixer's stream ends at once instead of waiting for frames
        // that only steps would bring.
        if (host != nullptr)
            host->Command("surprise 1");
    }

    // Steps the host's clock until one of the client's events is set: its index, or -1.
    int NextSwitch(DirectClient& client, int limitFrames = 200)
    {
        for (int frame = 0; frame < limitFrames; frame += 2) {
            if (host->Command("step 2") != "ok")
                return -1;
            for (int e = 0; e < 2; ++e)
                if (client.events[e].Wait(0) == Platform::kWaitSignalled)
                    return e;
        }
        return -1;
    }

    // Mappings of shared memory the host holds.
    size_t HostSharedMappings()
    {
        std::ifstream maps("/proc/" + std::to_string(host->Pid()) + "/maps");
        size_t count = 0;
        for (std::string line; std::getline(maps, line);)
            count += line.find("koldivant-shared") != std::string::npos ? 1 : 0;
        return count;
    }

    TestSupport::TempRoots roots;
    std::unique_ptr<HostProcess> host;
    std::string path;
};

TEST_F(DirectSetsE2e, CapturedSamplesArriveExactlyInTheSharedHalves)
{
    DirectClient client;
    ASSERT_NO_FATAL_FAILURE(client.Prepare(path));
    ASSERT_EQ(client.Set(kDirectBufferStart), 0);
    EXPECT_EQ(client.Get(kDirectBufferRunning), 1u);

    // Each captured sample holds its running sample number and its channel.
    std::vector<int32_t> numbers;
    for (int s = 0; s < 6; ++s) {
        const int event = NextSwitch(client);
        ASSERT_NE(event, -1) << "switch " << s;
        const uint32_t half = event == 1 ? 0 : 1;
        EXPECT_EQ(half, uint32_t(s % 2));
        // The stream starts in the last period of half 0.
        for (uint32_t i = s == 0 ? kSamples / 2 : 0; i < kSamples; ++i) {
            const int32_t sample = client.Captured(0, half)[i];
            numbers.push_back(sample >> 8);
            for (uint32_t c = 1; c < kInputs; ++c)
                ASSERT_EQ(client.Captured(c, half)[i], (sample & ~0xFF) | int32_t(c)) << "channel " << c;
        }
        EXPECT_EQ(client.Set(kDirectBufferBufferReady), 0) << "switch " << s;
    }
    for (size_t i = 1; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "sample " << i;
    EXPECT_EQ(client.Get(kDirectBufferErrorFlags), 0u);
}

TEST_F(DirectSetsE2e, AClientThatGoesMidStreamLeavesTheHostWholeAndHoldingNothingOfIt)
{
    {
        DirectClient gone;
        ASSERT_NO_FATAL_FAILURE(gone.Prepare(path));
        ASSERT_EQ(gone.Set(kDirectBufferStart), 0);
        ASSERT_NE(NextSwitch(gone), -1);
        EXPECT_EQ(HostSharedMappings(), 2u) << "one mapping per bank the driver holds";
        // Its handle and memory go without a word to the driver.
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (HostSharedMappings() != 0 && std::chrono::steady_clock::now() < deadline)
        ASSERT_EQ(host->Command("step 1"), "ok");
    EXPECT_EQ(HostSharedMappings(), 0u);

    DirectClient next;
    ASSERT_NO_FATAL_FAILURE(next.Prepare(path));
    ASSERT_EQ(next.Set(kDirectBufferStart), 0);
    EXPECT_EQ(NextSwitch(next), 1);
}

TEST_F(DirectSetsE2e, AWaitIsAnsweredWhileTheHandleServesOtherRequests)
{
    Platform::DeviceHandle handle;
    ASSERT_EQ(handle.Open(path), Platform::kDeviceIoSuccess);
    std::atomic<bool> done{false};
    Platform::DeviceIoResult waited;
    std::thread waiter([&] {
        std::vector<uint8_t> data(kWaitSize, 0);
        waited = handle.ControlPending(Ks::IoctlProperty, Property(kDirectBufferSet, kDirectBufferWait, Ks::PropertyTypeGet),
                                       data);
        done = true;
    });
    // RELEASE_WAIT until the wait has arrived and been released (each round trip paces
    // the next); none pending is no error.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::vector<uint8_t> data(4, 0);
        EXPECT_EQ(handle.Control(Ks::IoctlProperty, Property(kDirectBufferSet, kDirectBufferReleaseWait, Ks::PropertyTypeSet),
                                 data)
                      .status,
                  0);
    }
    ASSERT_TRUE(done.load());
    waiter.join();
    EXPECT_EQ(waited.status, 0);
    EXPECT_EQ(waited.information, 0u);
}

TEST_F(DirectSetsE2e, DeviceRequestsReachTheMixer)
{
    Platform::DeviceHandle handle;
    ASSERT_EQ(handle.Open(path), Platform::kDeviceIoSuccess);
    auto transfer = [&](uint32_t code, uint32_t length, std::vector<uint8_t>& data) {
        std::vector<uint8_t> property = Property(kDeviceRequestSet, kPropertyDeviceRequestTransfer, Ks::PropertyTypeGet,
                                                 kDeviceRequestPropertySize);
        Ks::WriteU32(property.data() + 24, code);
        property[28] = 0x01;                     // CUR
        Ks::WriteU16(property.data() + 30, 0x0100); // sampling frequency
        Ks::WriteU16(property.data() + 32, 0x2900); // the clock source
        Ks::WriteU32(property.data() + kDeviceRequestLengthOffset, length);
        return handle.Control(Ks::IoctlProperty, property, data);
    };
    std::vector<uint8_t> data(kDeviceRequestDataSize, 0);
    const Platform::DeviceIoResult rate = transfer(0x1000, 4, data);
    ASSERT_EQ(rate.status, 0);
    EXPECT_EQ(rate.information, kDeviceRequestDataSize);
    EXPECT_EQ(Ks::ReadU32(data.data()), 48000u);
    EXPECT_EQ(transfer(0, 4, data).status, int32_t(0xC0000001));
    EXPECT_EQ(transfer(0x1000, kDeviceRequestDataSize + 1, data).status, int32_t(0xC000000D));
}

} // namespace DirectSetsE2eTests
} // namespace DriverHostTest
