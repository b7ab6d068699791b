// The USB audio device object: the stream gate, deferred requests, what it records
// once, the firmware version, device requests, and the callback delay kept per USB
// port in the driver's settings.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Kernel/Event.h"
#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/WorkItem.h"
#include "Platform/Kernel/Time.h"
#include "Platform/Registry.h"
#include "Streaming/Device/UsbAudioDevice.h"
#include "Streaming/Product/DeviceModel.h"
#include "tests/Streaming/Driver/DriverBench.h"

namespace Streaming::DriverTest {
namespace UsbAudioDeviceTests {

constexpr char16_t kServiceSubKey[] = u"System\\CurrentControlSet\\Services\\VoskKOLDIVANT";
// The simulated bus's port: PCI bus 0, device 20, function 0, root hub port 3, hub port 2.
constexpr char16_t kPortValue[] = u"0.20.0.3.2.0.0.0.0";
// Vendor 0x2F6B and product 0x0025, each as four bytes, least significant first.
constexpr char16_t kSettingsKey[] = u"System\\CurrentControlSet\\Services\\VoskKOLDIVANT\\010203046B2F000025000000DECAFBAD";

void WriteDword(const std::u16string& keyPath, const std::u16string& name, uint32_t value)
{
    Platform::RegistryKey key;
    ASSERT_EQ(Platform::RegistryKey::Open(Platform::RegistryRoot::LocalMachine, keyPath, Platform::RegistryAccess::Write, key),
              Platform::RegistryStatus::Ok);
    ASSERT_EQ(key.SetValue(name, Platform::RegistryValue::Dword(value)), Platform::RegistryStatus::Ok);
}

bool ReadDword(const std::u16string& keyPath, const std::u16string& name, uint32_t& value)
{
    Platform::RegistryKey key;
    Platform::RegistryValue data;
    return Platform::RegistryKey::Open(Platform::RegistryRoot::LocalMachine, keyPath, Platform::RegistryAccess::Read,
                                       key) == Platform::RegistryStatus::Ok &&
           key.GetValue(name, data) == Platform::RegistryStatus::Ok &&
           data.ReadDword(value) == Platform::RegistryStatus::Ok;
}

// Keeps both workers of the work-item pool busy until it goes, so that work queued
// meanwhile waits.
class BusyWorkers {
public:
    BusyWorkers()
    {
        for (Kernel::WorkItem*& item : mItems) {
            item = Kernel::AllocateWorkItem();
            Kernel::QueueWorkItem(item, &Block, this);
        }
        while (mStarted.load() < 2)
            std::this_thread::yield();
    }
    ~BusyWorkers()
    {
        mRelease.Set();
        Kernel::FlushWorkItems();
        for (Kernel::WorkItem* item : mItems)
            Kernel::FreeWorkItem(item);
    }

private:
    static void Block(void* context)
    {
        auto* self = static_cast<BusyWorkers*>(context);
        ++self->mStarted;
        self->mRelease.Wait();
    }
    Kernel::WorkItem* mItems[2] = {};
    std::atomic<int> mStarted{0};
    Kernel::Event mRelease{Kernel::EventType::Notification, false};
};

class UsbAudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(bench.device->Start(), 0);
        usb = &bench.Context()->Product()->GetUsbDevice();
    }
    void TearDown() override
    {
        if (usb->IsStreaming()) {
            EXPECT_TRUE(WhileStepping(bench.bus, [&] { usb->ControlStream(UsbAudioDevice::kStreamStop, true); }));
        }
    }

    // "50 ms after the start" means exactly that.
    ManualClock clock;
    DriverBench bench;
    UsbAudioDevice* usb = nullptr;
};

TEST_F(UsbAudioDeviceTest, AStopTooSoonAfterTheStartIsRefusedUnlessItKeepsTheStream)
{
    ASSERT_EQ(usb->ControlStream(UsbAudioDevice::kStreamStart, false), 0);
    ASSERT_TRUE(usb->IsStreaming());
    EXPECT_EQ(usb->ControlStream(UsbAudioDevice::kStreamStart, false), 1); // already running
    ManualClock::AdvanceMs(50);
    EXPECT_EQ(usb->ControlStream(UsbAudioDevice::kStreamStop, false), 3);
    EXPECT_TRUE(usb->IsStreaming());

    int32_t kept = -1;
    ASSERT_TRUE(WhileStepping(bench.bus, [&] { kept = usb->ControlStream(UsbAudioDevice::kStreamStop, true); }));
    EXPECT_EQ(kept, 0);
    EXPECT_TRUE(usb->IsStreaming()); // the flag stays: a later start resumes
    EXPECT_FALSE(usb->Transport().IsStreaming());
    ASSERT_TRUE(WhileStepping(bench.bus, [&] {
        usb->ControlStream(UsbAudioDevice::kStreamRestart, false);
        // When the rate is applied again the start goes on from a work item: wait for it.
        // The wait ends once the transport streams again, or once the engine, finding no
        // client, has stopped the stream altogether. That is the check: a second look
        // afterwards could catch the engine's own stop half-way (the transport already
        // stopped, the device's flag not yet cleared).
        while (usb->IsStreaming() && !usb->Transport().IsStreaming())
            std::this_thread::yield();
    }));

    // Long enough after the start, the stop goes through (unless the engine, finding
    // no client, had the stream stopped first: then there is nothing left to stop).
    ManualClock::AdvanceMs(200);
    int32_t stopped = -1;
    ASSERT_TRUE(WhileStepping(bench.bus, [&] { stopped = usb->ControlStream(UsbAudioDevice::kStreamStop, false); }));
    EXPECT_TRUE(stopped == 0 || stopped == 1) << stopped;
    EXPECT_FALSE(usb->IsStreaming());
}

TEST_F(UsbAudioDeviceTest, AStopWritesTheMeasuredDelayUnderThePortsValue)
{
    uint32_t delay = 0;
    EXPECT_FALSE(ReadDword(kSettingsKey, kPortValue, delay));
    ASSERT_EQ(usb->ControlStream(UsbAudioDevice::kStreamStart, false), 0);
    ManualClock::AdvanceMs(200);
    ASSERT_TRUE(WhileStepping(bench.bus, [&] { usb->ControlStream(UsbAudioDevice::kStreamStop, false); }));
    ASSERT_TRUE(ReadDword(kSettingsKey, kPortValue, delay));
    EXPECT_EQ(delay, uint32_t(usb->Transport().GetCallbackDelay()));
    EXPECT_EQ(usb->ReadSettings(), delay);
}

TEST_F(UsbAudioDeviceTest, RequestsAboveDispatchGoToAWorkItem)
{
    {
        BusyWorkers busy;
        const Kernel::Irql old = Kernel::RaiseIrql(Kernel::DispatchLevel);
        EXPECT_EQ(usb->ControlStream(UsbAudioDevice::kStreamStart, false), 4);
        EXPECT_EQ(usb->ControlStream(UsbAudioDevice::kStreamStart, false), -1); // one is pending
        Kernel::LowerIrql(old);
        EXPECT_FALSE(usb->IsStreaming());
    }
    Kernel::FlushWorkItems();
    EXPECT_TRUE(usb->IsStreaming());
}

TEST_F(UsbAudioDeviceTest, NothingStreamsOnAnUnconfiguredDevice)
{
    bench.device->Stop();
    EXPECT_FALSE(usb->IsConfigured());
    EXPECT_EQ(usb->ControlStream(UsbAudioDevice::kStreamStart, false), -1);
    EXPECT_EQ(usb->ControlStream(UsbAudioDevice::kStreamStop, false), -1);
}

TEST_F(UsbAudioDeviceTest, TheSameFormatOrPortTableTwiceChangesNothing)
{
    FormatInfo format;
    usb->GetEngine().GetFormat(format);
    ASSERT_EQ(usb->ControlStream(UsbAudioDevice::kStreamStart, false), 0);
    usb->SetFormatInfo(format); // the same set: the stream is left alone
    EXPECT_TRUE(usb->Transport().IsStreaming());

    MidiPortTable table;
    usb->GetMidiHub().GetPortTable(table);
    usb->SetMidiPortTable(table);
    EXPECT_EQ(usb->GetMidiState(), UsbAudioDevice::MidiState::Idle);
}

// A MIDI stop asked for above dispatch waits for a worker; a device stop that comes
// first must stop the reads itself, before the pipes they read are freed.
TEST_F(UsbAudioDeviceTest, ADeviceStopWithAMidiStopStillQueuedEndsTheReadsFirst)
{
    usb->ControlMidi(true, false);
    ASSERT_EQ(usb->GetMidiState(), UsbAudioDevice::MidiState::Running);
    bench.bus.StepFrames(2);
    {
        BusyWorkers busy;
        const Kernel::Irql old = Kernel::RaiseIrql(Kernel::DispatchLevel);
        usb->ControlMidi(false, false);
        Kernel::LowerIrql(old);
        ASSERT_EQ(usb->GetMidiState(), UsbAudioDevice::MidiState::Stopping);
        ASSERT_TRUE(WhileStepping(bench.bus, [&] { bench.device->Stop(); }));
        EXPECT_FALSE(usb->IsConfigured());
        EXPECT_EQ(bench.bus.Counters().pendingTransfers, 0u);
    }
    Kernel::FlushWorkItems();
    EXPECT_EQ(usb->GetMidiState(), UsbAudioDevice::MidiState::Idle);
}

TEST(UsbAudioDeviceVersion, FirmwareVersionFromTheDeviceRelease)
{
    struct Case {
        uint16_t bcd;
        bool decimal;
        uint32_t major, minor, patch;
    };
    const Case cases[] = {
        {0x0123, true, 1, 2, 3},
        {0x0123, false, 0, 12, 3},
        {0x0210, true, 2, 1, 0},
        {0x1234, true, 12, 3, 4},
        {0x1234, false, 1, 23, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bcd);
        Hardware::MixerProfile profile = Hardware::MixerProduct();
        profile.bcdDevice = c.bcd;
        DriverBench bench(profile);
        uint32_t major, minor, patch, build = 99;
        bench.Context()->Product()->GetUsbDevice().GetFirmwareVersion(c.decimal, major, minor, patch, build);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        EXPECT_EQ(patch, c.patch);
        EXPECT_EQ(build, 0u);
    }
}

TEST(UsbAudioDeviceSettings, TheDelayDefaultsTo3AndAnOlderValueMovesOnce)
{
    {
        DriverBench bench;
        ASSERT_EQ(bench.device->Start(), 0);
        EXPECT_EQ(bench.Context()->Product()->GetCallbackDelay(), 3u);
    }
    const std::u16string oldName = std::u16string(u"USB\\VID_2F6B&PID_0025&REV_0123.") + kPortValue;
    DriverBench bench(Hardware::MixerProduct(), [&] { WriteDword(kServiceSubKey, oldName, 7); });
    ASSERT_EQ(bench.device->Start(), 0);
    EXPECT_EQ(bench.Context()->Product()->GetCallbackDelay(), 7u);
    uint32_t value = 0;
    EXPECT_TRUE(ReadDword(kSettingsKey, kPortValue, value));
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(ReadDword(kServiceSubKey, oldName, value));
}

TEST_F(UsbAudioDeviceTest, DeviceRequestsPassOnlyWellFormedClassRequests)
{
    uint8_t buffer[128] = {};
    auto request = [](uint32_t code, uint8_t bRequest, uint32_t length) {
        std::vector<uint8_t> bytes(16, 0);
        Ks::WriteU32(bytes.data(), code);
        bytes[4] = bRequest;
        Ks::WriteU32(bytes.data() + 12, length);
        return bytes;
    };
    EXPECT_EQ(usb->GetDeviceRequest(nullptr, buffer, sizeof buffer), Kernel::StatusInvalidParameter);
    EXPECT_EQ(usb->GetDeviceRequest(request(0x2000, 1, 4).data(), buffer, sizeof buffer), Kernel::StatusUnsuccessful);
    // A length from user mode may not reach past the caller's buffer.
    EXPECT_EQ(usb->GetDeviceRequest(request(0x1000, 1, 129).data(), buffer, sizeof buffer), Kernel::StatusInvalidParameter);
    const uint32_t switches = bench.bus.Device().ModeSwitches();
    EXPECT_EQ(usb->SetDeviceRequest(request(0x1000, 0, 0).data(), buffer, sizeof buffer), 0);
    EXPECT_EQ(bench.bus.Device().ModeSwitches(), switches + 1);
}

} // namespace UsbAudioDeviceTests
} // namespace Streaming::DriverTest
