#pragma once
// What the driver tests stand on: the driver loaded into a driver object, one
// product plugged into the simulated bus and added as a kernel-streaming device, the
// device interfaces it publishes, and open handles on its control filter that send
// property and event requests the way user mode does.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Hardware/Mixer/UsbBus.h"
#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Kernel/Time.h"
#include "Platform/Kernel/WorkItem.h"
#include "Streaming/ControlFilter/ControlFilter.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Driver/DriverEntry.h"
#include "tests/Platform/TempRoots.h"

namespace Streaming::DriverTest {

namespace Ks = Kernel::Ks;

inline constexpr char16_t kServiceKey[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\VoskKOLDIVANT";

// A kernel event of the "caller": counts how often the driver set it.
class CountingEvent final : public Kernel::ReferencedEvent {
public:
    static CountingEvent* Create() { return new CountingEvent; }
    void Set() override { ++sets; }
    std::atomic<uint32_t> sets{0};

private:
    CountingEvent() = default;
    ~CountingEvent() override = default;
};

// Holds the test's own reference on a counting event.
class TestEvent {
public:
    TestEvent() : mEvent(CountingEvent::Create()) {}
    ~TestEvent() { mEvent->Dereference(); }
    TestEvent(const TestEvent&) = delete;
    TestEvent& operator=(const TestEvent&) = delete;
    uint32_t Sets() const { return mEvent->sets.load(); }
    Kernel::RequestorHandle Handle(uint32_t value) const { return {value, mEvent}; }

private:
    CountingEvent* mEvent;
};

class InterfaceLog final : public Ks::DeviceInterfaceListener {
public:
    void OnInterfaceEnabled(const Ks::DeviceInterface& entry) override
    {
        entry.factory->Reference();
        enabled.push_back(entry.factory);
        ++changes;
    }
    void OnInterfaceDisabled(const Ks::DeviceInterface& entry) override
    {
        for (auto it = enabled.begin(); it != enabled.end(); ++it) {
            if (*it == entry.factory) {
                enabled.erase(it);
                entry.factory->Dereference();
                break;
            }
        }
        ++changes;
    }
    ~InterfaceLog()
    {
        for (Ks::FilterFactory* factory : enabled)
            factory->Dereference();
    }
    std::vector<Ks::FilterFactory*> enabled;
    uint32_t changes = 0;
};

struct Reply {
    Kernel::NtStatus status = 0;
    uint32_t information = 0;
    std::vector<uint8_t> data;

    uint32_t U32(size_t offset = 0) const { return Ks::ReadU32(data.data() + offset); }
};

inline std::vector<uint8_t> Identifier(const Kernel::Guid& set, uint32_t id, uint32_t flags, size_t size = Ks::IdentifierSize)
{
    std::vector<uint8_t> bytes(size, 0);
    Ks::WriteIdentifier(bytes.data(), {set, id, flags});
    return bytes;
}

inline std::vector<uint8_t> U32Bytes(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    size_t at = 0;
    for (uint32_t word : words) {
        Ks::WriteU32(bytes.data() + at, word);
        at += 4;
    }
    return bytes;
}

// An open handle on a filter.
class Handle {
public:
    explicit Handle(Ks::FilterFactory* factory)
    {
        Ks::Request create;
        createStatus = factory->CreateFilter(&mFile, &create);
    }
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    void Close() { Ks::CloseFilter(&mFile); }
    bool IsOpen() const { return mFile.filter != nullptr; }
    Ks::Filter* Filter() const { return mFile.filter; }

    Reply Send(uint32_t code, std::vector<uint8_t> input, std::vector<uint8_t> output,
               std::vector<Kernel::RequestorHandle> handles = {})
    {
        Ks::Request request;
        request.ioControlCode = code;
        request.input = input.data();
        request.inputLength = uint32_t(input.size());
        request.output = output.data();
        request.outputLength = uint32_t(output.size());
        request.handles = handles;
        Reply reply;
        reply.status = Ks::DispatchRequest(&mFile, &request);
        reply.information = uint32_t(request.ioStatus.information);
        reply.data = std::move(output);
        return reply;
    }

    Reply Get(uint32_t id, uint32_t size, const Kernel::Guid& set = kDeviceControlSet)
    {
        return Send(Ks::IoctlProperty, Identifier(set, id, Ks::PropertyTypeGet), std::vector<uint8_t>(size, 0xCD));
    }
    Reply GetIndexed(uint32_t id, uint32_t index, uint32_t size)
    {
        auto input = Identifier(kDeviceControlSet, id, Ks::PropertyTypeGet, Ks::IndexedIdentifierSize);
        Ks::WriteU32(input.data() + Ks::IdentifierSize, index);
        return Send(Ks::IoctlProperty, input, std::vector<uint8_t>(size, 0));
    }
    Reply Set(uint32_t id, std::vector<uint8_t> data, std::vector<Kernel::RequestorHandle> handles = {})
    {
        return Send(Ks::IoctlProperty, Identifier(kDeviceControlSet, id, Ks::PropertyTypeSet), std::move(data),
                    std::move(handles));
    }
    Reply SetU32(uint32_t id, uint32_t value) { return Set(id, U32Bytes({value})); }

    Reply EnableEvent(const Kernel::Guid& set, const TestEvent& event, uint32_t handle)
    {
        return Send(Ks::IoctlEnableEvent, Identifier(set, 0, Ks::EventTypeEnable),
                    U32Bytes({Ks::EventNotifyEventHandle, handle, 0, 0}), {event.Handle(handle)});
    }

    Kernel::NtStatus createStatus = Kernel::StatusUnsuccessful;

private:
    Ks::FileObject mFile;
};

// The kernel clock stands still unless a test moves it: timers fire when the test says.
// Made before the bench, so the device's timers are made on it.
struct ManualClock {
    ManualClock() { Kernel::UseManualClock(true); }
    ~ManualClock() { Kernel::UseManualClock(false); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    static void AdvanceMs(uint32_t ms) { Kernel::AdvanceManualClock(uint64_t(ms) * 10'000); }
};

// Runs `work` on a thread of its own while the bus keeps moving, as a stop that waits
// for its transfers needs; false when it did not end within ten seconds.
template <class Work> bool WhileStepping(Hardware::UsbBus& bus, Work work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        bus.StepFrames(1);
        std::this_thread::yield();
    }
    const bool finished = done.load();
    if (finished)
        worker.join();
    else
        worker.detach();
    return finished;
}

// The driver with one product on the bus, added as a device (not yet started).
class DriverBench {
public:
    // `prepare` runs in the bench's fresh roots before the driver loads.
    explicit DriverBench(const Hardware::MixerProfile& profile = Hardware::MixerProduct(),
                         const std::function<void()>& prepare = {}, std::u16string servicePath = kServiceKey)
        : mServicePath(std::move(servicePath))
    {
        if (prepare)
            prepare();
        bus.Plug(profile);
        Kernel::UnicodeString path{uint16_t(mServicePath.size() * 2), uint16_t(mServicePath.size() * 2),
                                   mServicePath.c_str()};
        entryStatus = DriverEntry(&driver, &path);
        Ks::DeviceNode node;
        node.physicalDevice = &bus;
        node.instanceId = "usb#vid_2f6b&pid_0025#3";
        node.hardwareId = u"USB\\VID_2F6B&PID_0025&REV_0123";
        node.listener = &interfaces;
        addStatus = Ks::Device::Add(&driver, node, &device);
    }

    ~DriverBench()
    {
        handles.clear();
        if (device != nullptr) {
            device->Remove();
            device->Dereference();
        }
        Kernel::FlushWorkItems();
        Ks::UnloadDriver(&driver);
    }

    DeviceContext* Context() const { return DeviceContext::FromDevice(device); }
    // The control filter's factory among the enabled ones (the audio and MIDI filters
    // have theirs too).
    Ks::FilterFactory* ControlFactory() const
    {
        for (Ks::FilterFactory* factory : interfaces.enabled)
            if (factory->Descriptor() == &ControlFilterDescriptor())
                return factory;
        return nullptr;
    }

    Handle& Open()
    {
        handles.push_back(std::make_unique<Handle>(ControlFactory()));
        return *handles.back();
    }

    TestSupport::TempRoots roots;
    Hardware::UsbBus bus;
    Kernel::DriverObject driver;
    InterfaceLog interfaces;
    Ks::Device* device = nullptr;
    Kernel::NtStatus entryStatus = Kernel::StatusUnsuccessful;
    Kernel::NtStatus addStatus = Kernel::StatusUnsuccessful;
    std::vector<std::unique_ptr<Handle>> handles;

private:
    std::u16string mServicePath;
};

} // namespace Streaming::DriverTest
