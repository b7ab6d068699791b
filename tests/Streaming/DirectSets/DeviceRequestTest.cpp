// Device requests passed through the control filter to the mixer: what reaches the
// device, what comes back, what is refused before anything reaches the bus, and the
// event that tells clients the device has started.
#include <gtest/gtest.h>

#include <thread>

#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "tests/Streaming/DirectSets/DirectBench.h"

namespace Streaming::DirectTest {
namespace DeviceRequestTests {

// Packs a transfer behind a property identifier, sends it through a control handle of the started
// bench, and judges the outcome twice: by the reply, and by how far the simulated bus's counters
// moved. The counters run on across requests, so each check reads one just before the step it
// tests and compares the difference. Reply buffers prefilled with 0xCD show which bytes were
// written. The last test adds a power cycle, during which requests must fail and after which an
// enabled event must have been set.
constexpr uint32_t kClassRequestCode = 0x1000;
constexpr uint8_t kRequestCur = 0x01;
constexpr uint8_t kRequestRange = 0x02;
// The mixer's clock source, entity 0x29, its sampling-frequency control.
constexpr uint16_t kFrequencyControl = 0x0100;
// In USB Audio Class 2 requests the entity ID is the index's high byte and the interface number
// its low byte, so 0x2900 is entity 0x29 on interface 0.
constexpr uint16_t kClockSourceIndex = 0x2900;

// The tests fill this by position, so the order of the members matters. The direction isn't kept
// here: the get or set flag passed to TransferProperty decides it.
struct Transfer {
    uint32_t code = kClassRequestCode;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint32_t length = 0;
};

std::vector<uint8_t> TransferProperty(const Transfer& t, uint32_t flags, size_t size = kDeviceRequestPropertySize)
{
    std::vector<uint8_t> property = Identifier(kDeviceRequestSet, kPropertyDeviceRequestTransfer, flags, size);
    // A block cut short, such as the 95-byte case, stays without its fields: writing them could
    // run past the end of the vector, and the refusal is expected for the size alone.
    if (size < kDeviceRequestPropertySize)
        return property;
    uint8_t* block = property.data() + kDeviceRequestBlockOffset;
    Ks::WriteU32(block, t.code);
    block[4] = t.request;
    Ks::WriteU16(block + 6, t.value);
    Ks::WriteU16(block + 8, t.index);
    Ks::WriteU32(block + 12, t.length);
    return property;
}

class DeviceRequestTest : public StartedBench {
protected:
    // Each call opens another handle, which stays open until TearDown.
    Reply Get(const Transfer& t, size_t dataSize = kDeviceRequestDataSize)
    {
        return Open().Send(Ks::IoctlProperty, TransferProperty(t, Ks::PropertyTypeGet),
                           std::vector<uint8_t>(dataSize, 0xCD));
    }
    Reply Set(const Transfer& t, std::vector<uint8_t> data = std::vector<uint8_t>(kDeviceRequestDataSize, 0))
    {
        return Open().Send(Ks::IoctlProperty, TransferProperty(t, Ks::PropertyTypeSet), std::move(data));
    }
    uint32_t ControlRequests() { return bench.bus.Counters().controlRequests; }
};

TEST_F(DeviceRequestTest, AClassRequestReachesTheMixerAndItsAnswerComesBack)
{
    Reply rate = Get({kClassRequestCode, kRequestCur, kFrequencyControl, kClockSourceIndex, 4});
    ASSERT_EQ(rate.status, 0);
    // The count covers the whole data block, although only 4 bytes were transferred.
    EXPECT_EQ(rate.information, kDeviceRequestDataSize);
    EXPECT_EQ(rate.U32(), 48000u);
    // 48000 arrives as 80 BB 00 00 in bytes 0 to 3, so byte 4 is the first that must keep its
    // fill.
    EXPECT_EQ(rate.data[4], 0xCD) << "nothing past the transfer";

    // The range answer is shorter than asked for: a short transfer is fine.
    Reply range = Get({kClassRequestCode, kRequestRange, kFrequencyControl, kClockSourceIndex, 128});
    ASSERT_EQ(range.status, 0);
    const std::vector<uint32_t>& rates = bench.bus.Device().Profile().rates;
    // The answer is a 2-byte count, then 12 bytes per rate: minimum, maximum and resolution. Rate
    // 1 thus has its minimum at 14 and its maximum at 18. Ten rates take 122 bytes and fit; eleven
    // would take 134, and the reads below would pass the end of the block.
    ASSERT_LE(2 + 12 * rates.size(), kDeviceRequestDataSize);
    EXPECT_EQ(Ks::ReadU16(range.data.data()), rates.size());
    for (size_t i = 0; i < rates.size(); ++i) {
        EXPECT_EQ(range.U32(2 + 12 * i), rates[i]) << "minimum " << i;
        EXPECT_EQ(range.U32(6 + 12 * i), rates[i]) << "maximum " << i;
    }

    // Request 0 out with no data stage: the mixer's mode switch.
    const uint32_t switches = bench.bus.Device().ModeSwitches();
    Reply set = Set({kClassRequestCode, 0, 0, 0, 0});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.information, 0u);
    EXPECT_EQ(bench.bus.Device().ModeSwitches(), switches + 1);
}

TEST_F(DeviceRequestTest, ALengthOfZeroSendsNoDataStageAndWritesNothing)
{
    const uint32_t before = ControlRequests();
    Reply reply = Get({kClassRequestCode, kRequestCur, kFrequencyControl, kClockSourceIndex, 0});
    EXPECT_EQ(ControlRequests(), before + 1);
    // The status is left open, as the device may refuse a read without data. What is fixed is that
    // one request goes out and that a success leaves all the fill in place.
    if (reply.status == 0) {
        EXPECT_EQ(std::count(reply.data.begin(), reply.data.end(), 0xCD), ptrdiff_t(kDeviceRequestDataSize));
    }
}

struct TransferRefusal {
    const char* name;
    Transfer transfer;
    size_t propertySize;
    size_t dataSize;
    Kernel::NtStatus status;
};

TEST_F(DeviceRequestTest, BadRequestsAreRefusedBeforeAnythingReachesTheBus)
{
    // Each row breaks one rule and keeps the rest well formed, so the status tells which check
    // refused it. The limit is the 128-byte block, not the caller's buffer: 200 bytes would fit in
    // 256 and are still refused. 0xFFFFFFFF catches a check that adds to the length in 32 bits,
    // where even adding 1 gives 0.
    const TransferRefusal cases[] = {
        {"request code 0", {0, kRequestCur, kFrequencyControl, kClockSourceIndex, 4}, kDeviceRequestPropertySize,
         kDeviceRequestDataSize, Kernel::StatusUnsuccessful},
        {"a code other than the class request", {0x1001, kRequestCur, kFrequencyControl, kClockSourceIndex, 4},
         kDeviceRequestPropertySize, kDeviceRequestDataSize, Kernel::StatusUnsuccessful},
        {"a transfer longer than the data block", {kClassRequestCode, kRequestRange, kFrequencyControl, kClockSourceIndex, 129},
         kDeviceRequestPropertySize, kDeviceRequestDataSize, Kernel::StatusInvalidParameter},
        {"longer than the data block even with a larger buffer",
         {kClassRequestCode, kRequestRange, kFrequencyControl, kClockSourceIndex, 200}, kDeviceRequestPropertySize, 256,
         Kernel::StatusInvalidParameter},
        {"a length that wraps", {kClassRequestCode, kRequestCur, kFrequencyControl, kClockSourceIndex, 0xFFFFFFFF},
         kDeviceRequestPropertySize, kDeviceRequestDataSize, Kernel::StatusInvalidParameter},
        {"a property block too short", {kClassRequestCode, kRequestCur, kFrequencyControl, kClockSourceIndex, 4}, 95,
         kDeviceRequestDataSize, Ks::StatusInvalidBufferSize},
        {"a data block too short", {kClassRequestCode, kRequestCur, kFrequencyControl, kClockSourceIndex, 4},
         kDeviceRequestPropertySize, 127, Kernel::StatusBufferTooSmall},
    };
    for (const TransferRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        // The same refusals must hold in both directions.
        for (uint32_t flags : {Ks::PropertyTypeGet, Ks::PropertyTypeSet}) {
            const uint32_t before = ControlRequests();
            Reply reply = Open().Send(Ks::IoctlProperty, TransferProperty(c.transfer, flags, c.propertySize),
                                      std::vector<uint8_t>(c.dataSize, 0xCD));
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.information, 0u);
            EXPECT_EQ(ControlRequests(), before) << "nothing sent";
            // A refused request must leave the caller's buffer as it was, for a set as well as a
            // get.
            EXPECT_EQ(std::count(reply.data.begin(), reply.data.end(), 0xCD), ptrdiff_t(c.dataSize));
        }
    }
}

TEST_F(DeviceRequestTest, RequestsFromSeveralHandlesAllReachTheDevice)
{
    constexpr int kPerHandle = 40;
    // Both handles are opened before the thread starts, because Open appends to a vector without a
    // lock. The references survive later growth, since the vector holds pointers to the handles.
    DirectHandle& first = Open();
    DirectHandle& second = Open();
    const uint32_t before = ControlRequests();
    std::atomic<int> answered{0};
    auto run = [&](DirectHandle& handle) {
        for (int i = 0; i < kPerHandle; ++i) {
            Reply reply = handle.Send(Ks::IoctlProperty,
                                      TransferProperty({kClassRequestCode, kRequestCur, kFrequencyControl, kClockSourceIndex, 4},
                                                       Ks::PropertyTypeGet),
                                      std::vector<uint8_t>(kDeviceRequestDataSize, 0));
            // Workers only count good answers; the expectation is checked once, after the join.
            answered += reply.status == 0 && reply.U32() == 48000u ? 1 : 0;
        }
    };
    std::thread other([&] { run(second); });
    run(first);
    other.join();
    EXPECT_EQ(answered, 2 * kPerHandle);
    // Exactly 80 requests: none lost, repeated or merged between the handles.
    EXPECT_EQ(ControlRequests(), before + 2 * kPerHandle);
}

TEST_F(DeviceRequestTest, ClientsAreToldWhenTheDeviceHasStartedAgain)
{
    DirectHandle& handle = Open();
    TestEvent started;
    // The 7 in the event data names the entry that started.Handle(7) puts in the request's handle
    // table, which is how the driver finds the event.
    Reply enabled = handle.Send(Ks::IoctlEnableEvent, Identifier(kDeviceRequestSet, 0, Ks::EventTypeEnable),
                                U32Bytes({Ks::EventNotifyEventHandle, 7, 0, 0}), {started.Handle(7)});
    ASSERT_EQ(enabled.status, 0);

    // The new state comes first, then the old one.
    bench.device->SetPower(Ks::DevicePowerState::D3, Ks::DevicePowerState::D0);
    // Powered down: the device answers nothing.
    EXPECT_EQ(Get({kClassRequestCode, kRequestCur, kFrequencyControl, kClockSourceIndex, 4}).status,
              Kernel::StatusUnsuccessful);
    // Read after the power-down, so that only a signal from the return to D0 counts.
    const uint32_t before = started.Sets();
    bench.device->SetPower(Ks::DevicePowerState::D0, Ks::DevicePowerState::D3);
    // The event must be set, once, by the time SetPower returns; nothing here waits for it.
    EXPECT_EQ(started.Sets(), before + 1);
    EXPECT_EQ(Get({kClassRequestCode, kRequestCur, kFrequencyControl, kClockSourceIndex, 4}).status, 0);
}

} // namespace DeviceRequestTests
} // namespace Streaming::DirectTest
