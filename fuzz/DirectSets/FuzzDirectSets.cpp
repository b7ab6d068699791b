// Arbitrary sequences of requests to the control filter's device-request, direct-buffer
// and direct-MIDI sets on one handle of a started mixer (whose MIDI table declares
// special ports), with the requestor's memory, events and a completion for requests
// the driver keeps; now and then the bus moves or MIDI arrives. Each input ends by
// closing the handle.
//
// The driver, the mixer and the bus are made once per process, so every input must
// leave them as it found them and cost a bounded amount of work: at most
// kMaxOperationsPerInput operations, the bus moves at most kMaxFramesPerInput frames,
// no buffer is longer than the requestor's kRegionBytes, and what an input queued for
// the mixer's MIDI output goes out before the close, as a device that kept up would
// have sent it. Short
// messages a client leaves queued stay queued through its close, and the bus rarely
// moves here, so without that each input would walk a longer queue than the last.
// One input in kKeepQueuedEvery closes with its messages queued, so the close still
// meets them; the next input that writes sends them.
//
// Input: a list of operations. Byte 0 picks the operation; a request then takes its
// set, id, flags, property and data sizes and bytes from what follows, and words that
// look like user pointers are placed into the requestor's memory most of the time.
//
// Oracle: the driver writes nothing around the requestor's memory nor past any
// request's buffer, never reports more bytes than the buffer holds, answers every
// request it kept exactly once by the time the handle has closed, and holds no page
// of the requestor's afterwards.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Hardware/Mixer/UsbBus.h"
#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Kernel/Mdl.h"
#include "Platform/Kernel/Time.h"
#include "Platform/Paths.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/ControlFilter/DirectSets.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Driver/DriverEntry.h"
#include "Streaming/Midi/MidiHub.h"
#include "Streaming/Product/DeviceModel.h"
#include "fuzz/FuzzRoots.h"

namespace {

namespace Ks = Kernel::Ks;
using namespace Streaming;

constexpr uint32_t kRegionAddress = 0x40000000;
constexpr uint32_t kRegionBytes = 8 * 1024;
constexpr size_t kGuard = 4096;
constexpr uint8_t kCanary = 0xA5;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The requestor's memory, inside a larger block whose edges must stay untouched.
class GuardedRegion final : public Kernel::RequestorMemory {
public:
    static GuardedRegion* Create()
    {
        auto* block = new uint8_t[kRegionBytes + 2 * kGuard];
        std::memset(block, kCanary, kRegionBytes + 2 * kGuard);
        return new GuardedRegion(block);
    }
    bool GuardsIntact() const
    {
        static const std::vector<uint8_t> canaries(kGuard, kCanary);
        return std::memcmp(mBlock, canaries.data(), kGuard) == 0 &&
               std::memcmp(mBlock + kGuard + kRegionBytes, canaries.data(), kGuard) == 0;
    }

private:
    explicit GuardedRegion(uint8_t* block) : RequestorMemory(kRegionAddress, kRegionBytes, block + kGuard), mBlock(block) {}
    ~GuardedRegion() override { delete[] mBlock; }
    uint8_t* const mBlock;
};

class CountingEvent final : public Kernel::ReferencedEvent {
public:
    void Set() override {}
};

struct Listener final : Ks::DeviceInterfaceListener {
    void OnInterfaceEnabled(const Ks::DeviceInterface& i) override
    {
        i.factory->Reference();
        factory = i.factory;
    }
    void OnInterfaceDisabled(const Ks::DeviceInterface&) override {}
    Ks::FilterFactory* factory = nullptr;
};

const char16_t* const kNames[3] = {u"A", u"B", u"C"};
const int32_t kInputIds[3] = {1, -3, -4};
const int32_t kOutputIds[1] = {-5};

// The driver and one started mixer, kept for the process's life. The kernel clock
// stands still, so a stop never waits for frames nobody steps.
struct Setup {
    Setup()
    {
        const std::string root = FuzzSupport::ProcessRoot("koldivant-fuzz-direct");
        ::setenv(Platform::kStateDirVariable, (root + "/state").c_str(), 1);
        ::setenv(Platform::kRuntimeDirVariable, (root + "/run").c_str(), 1);
        Kernel::UseManualClock(true);
        bus.Plug(Hardware::MixerProduct());
        bus.Device().SetCaptureSignal(Hardware::CaptureSignal::Ramp);
        Streaming::DriverEntry(&driver, nullptr);
        Ks::DeviceNode node;
        node.physicalDevice = &bus;
        node.instanceId = "usb#vid_2f6b&pid_0025#1";
        node.listener = &listener;
        Check(Kernel::IsSuccess(Ks::Device::Add(&driver, node, &device)) && Kernel::IsSuccess(device->Start()) &&
              listener.factory != nullptr);
        MidiPortTable table = NoMidiPortTable();
        table.productIndex = 5;
        table.inputPortCount = 3;
        table.inputPortNames = kNames;
        table.inputPortIds = kInputIds;
        table.outputPortCount = 1;
        table.outputPortNames = kNames;
        table.outputPortIds = kOutputIds;
        Check(Context()->Product()->SetMidiPortTable(table) == 0);
        region = GuardedRegion::Create();
        events[0] = new CountingEvent;
        events[1] = new CountingEvent;
    }
    DeviceContext* Context() const { return DeviceContext::FromDevice(device); }

    Hardware::UsbBus bus;
    Kernel::DriverObject driver;
    Listener listener;
    Ks::Device* device = nullptr;
    GuardedRegion* region = nullptr;
    Kernel::ReferencedEvent* events[2] = {};
};

Setup& Shared()
{
    static Setup* setup = new Setup;
    return *setup;
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool Empty() const { return mSize == 0; }
    uint32_t Take(size_t bytes)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes && mSize > 0; ++i, ++mData, --mSize)
            value |= uint32_t(*mData) << (8 * i);
        return value;
    }
    // A word that is a pointer into the requestor's memory three times in four.
    uint32_t Word()
    {
        const uint32_t selector = Take(1);
        const uint32_t value = Take(2);
        if ((selector & 3) == 3)
            return Take(2) << 16 | value;
        return kRegionAddress + value % kRegionBytes;
    }

private:
    const uint8_t* mData;
    size_t mSize;
};

// A request and its buffers, each followed by a guard, living until it is answered.
struct Sent {
    Ks::Request request;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    uint32_t outputLength = 0;
    int answers = 0;
    bool kept = false;

    static void OnAnswer(Ks::Request* request, Kernel::NtStatus, uint32_t information)
    {
        auto* self = static_cast<Sent*>(request->completionContext);
        ++self->answers;
        Check(information <= self->outputLength);
    }
    bool GuardsIntact() const
    {
        for (size_t i = outputLength; i < output.size(); ++i)
            if (output[i] != kCanary)
                return false;
        return true;
    }
};

const Kernel::Guid* const kSets[3] = {&kDeviceRequestSet, &kDirectBufferSet, &kDirectMidiSet};
const uint32_t kIdRanges[3] = {1, 21, 16};
const uint32_t kFlags[4] = {Ks::PropertyTypeGet, Ks::PropertyTypeSet, Ks::PropertyTypeBasicSupport, 0};
constexpr int kMaxOperationsPerInput = 16;
constexpr uint32_t kMaxFramesPerInput = 8;
constexpr size_t kKeepQueuedEvery = 16;

// Takes every packet due on the mixer's MIDI output queues, as the output pump would.
void SendQueuedMidi(Setup& setup)
{
    MidiHub& hub = setup.Context()->Product()->GetUsbDevice().GetMidiHub();
    for (uint32_t port = 0; port < kDirectMidiPorts; ++port) {
        uint8_t packet[4] = {MidiOutputQueue::kNothingDue};
        uint64_t wait = 0;
        while (hub.GetNextDue(MidiOutputQueue::kNever, port, packet, &wait) >= 0 &&
               packet[0] != MidiOutputQueue::kNothingDue)
            packet[0] = MidiOutputQueue::kNothingDue;
    }
}

} // namespace

// Every input frees and takes fresh kernel pool memory; a quarantine of the default
// 256 MB hands out only pages never touched before, and page faults took a sixth of
// the run. A smaller one still holds far more than an input frees.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = Shared();
    Ks::FileObject file;
    Ks::Request create;
    Check(Kernel::IsSuccess(setup.listener.factory->CreateFilter(&file, &create)));

    const Kernel::RequestorHandle handles[2] = {{1, setup.events[0]}, {2, setup.events[1]}};
    Kernel::RequestorMemory* const memory[1] = {setup.region};
    std::vector<std::unique_ptr<Sent>> sent;
    Reader in(data, size);
    uint32_t framesLeft = kMaxFramesPerInput;
    for (int operations = 0; !in.Empty() && operations < kMaxOperationsPerInput; ++operations) {
        const uint32_t operation = in.Take(1);
        if (operation >= 0xF0) {
            // The device moves on a few frames: periods reach the direct tap.
            const uint32_t frames = std::min(1 + (operation & 0x7), framesLeft);
            setup.bus.StepFrames(frames);
            framesLeft -= frames;
            continue;
        }
        if (operation >= 0xE8) {
            // MIDI from the device for one of the table's input ports.
            const uint8_t packet[4] = {uint8_t(in.Take(1)), uint8_t(in.Take(1)), uint8_t(in.Take(1)),
                                       uint8_t(in.Take(1))};
            setup.Context()->Product()->GetUsbDevice().GetMidiHub().DeliverInput(in.Take(2), operation & 3, packet);
            continue;
        }
        const uint32_t set = operation % 3;
        const uint32_t id = (operation & 0x80) != 0 ? in.Take(1) : in.Take(1) % kIdRanges[set];
        const uint32_t flags = kFlags[in.Take(1) & 3];
        const uint32_t propertySize = Ks::IdentifierSize + in.Take(1) % 80;
        const uint32_t outputSize = in.Take(1) * 4;

        auto request = std::make_unique<Sent>();
        request->input.assign(propertySize, 0);
        Ks::WriteIdentifier(request->input.data(), {*kSets[set], id, flags});
        for (uint32_t at = Ks::IdentifierSize; at + 4 <= propertySize; at += 4)
            Ks::WriteU32(request->input.data() + at, in.Word());
        request->outputLength = outputSize;
        request->output.assign(outputSize + 64, kCanary);
        for (uint32_t at = 0; at + 4 <= outputSize; at += 4)
            Ks::WriteU32(request->output.data() + at, in.Word());
        Ks::Request& r = request->request;
        r.ioControlCode = Ks::IoctlProperty;
        r.input = request->input.data();
        r.inputLength = propertySize;
        r.output = request->output.data();
        r.outputLength = outputSize;
        r.handles = handles;
        r.memory = memory;
        r.completion = &Sent::OnAnswer;
        r.completionContext = request.get();
        const Kernel::NtStatus status = Ks::DispatchRequest(&file, &r);
        request->kept = status == Kernel::StatusPending;
        if (!request->kept)
            Check(r.ioStatus.information <= outputSize || status == Kernel::StatusBufferOverflow);
        Check(request->GuardsIntact());
        sent.push_back(std::move(request));
    }

    if (size % kKeepQueuedEvery != 0)
        SendQueuedMidi(setup);
    Ks::CloseFilter(&file);
    for (const auto& request : sent) {
        Check(request->answers == (request->kept ? 1 : 0));
        Check(request->GuardsIntact());
    }
    Check(setup.region->GuardsIntact());
    Check(Kernel::PoolBytesInUse(Kernel::kMdlTag) == 0);
    return 0;
}
