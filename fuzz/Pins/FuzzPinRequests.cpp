// What a client can send the driver's audio and MIDI filters and their pins, against
// a started mixer on a bus that runs in real time: pins created from arbitrary connect
// blocks and formats, property requests on the filter and the pin (layer sets, node
// requests, intersections, positions), state changes, resets, and frames of arbitrary
// bytes, which MIDI render pins parse as events.
//
// The first byte picks the filter; then each operation takes an opcode byte and what
// it needs from the bytes after it.
//
// Oracle: every frame queued comes back exactly once by the time its pin is closed,
// and closing leaves no frame record and no stream pointer behind.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Hardware/Mixer/UsbBus.h"
#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/KernelStreaming/KsPin.h"
#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/Timer.h"
#include "Platform/Kernel/WorkItem.h"
#include "Platform/Paths.h"
#include "Streaming/Driver/DriverEntry.h"
#include "Streaming/Filters/AudioFormats.h"
#include "fuzz/FuzzRoots.h"

namespace {

namespace Ks = Kernel::Ks;

struct Listener final : Ks::DeviceInterfaceListener {
    void OnInterfaceEnabled(const Ks::DeviceInterface& i) override
    {
        i.factory->Reference();
        factories.push_back(i.factory);
    }
    void OnInterfaceDisabled(const Ks::DeviceInterface&) override {}
    std::vector<Ks::FilterFactory*> factories;
};

struct Setup;
Setup& Shared();

struct Setup {
    Setup()
    {
        const std::string root = FuzzSupport::ProcessRoot("koldivant-fuzz-pins");
        ::setenv(Platform::kStateDirVariable, (root + "/state").c_str(), 1);
        ::setenv(Platform::kRuntimeDirVariable, (root + "/run").c_str(), 1);
        bus.Plug(Hardware::MixerProduct());
        bus.StartRealTime();
        bus.Device().SetMidiEcho(true);
        Streaming::DriverEntry(&driver, nullptr);
        Ks::DeviceNode node;
        node.physicalDevice = &bus;
        node.instanceId = "usb#vid_2f6b&pid_0025#1";
        node.listener = &listener;
        if (!Kernel::IsSuccess(Ks::Device::Add(&driver, node, &device)) || !Kernel::IsSuccess(device->Start()))
            std::abort();
        // The streaming filters: a playback pair, a capture pair, the MIDI ports.
        for (const char* reference : {"VOSKKOLDIVANTDECK1LR", "VOSKKOLDIVANTDECK3LR", "VOSKKOLDIVANT"})
            for (Ks::FilterFactory* factory : listener.factories)
                if (std::string(factory->ReferenceString()) == reference) {
                    filters.push_back(factory);
                    break;
                }
        if (filters.size() != 3)
            std::abort();
        // The device's threads must not run on into the kernel's objects as the process
        // tears them down: those are made first (the timer and work queues on first
        // use), so this runs before they go.
        Kernel::FlushQueuedDpcs();
        Kernel::FlushWorkItems();
        std::atexit([] {
            Setup& setup = Shared();
            setup.device->QueryRemove();
            setup.device->Remove();
            setup.bus.StopRealTime();
            Kernel::FlushWorkItems();
        });
    }
    Hardware::UsbBus bus;
    Kernel::DriverObject driver;
    Listener listener;
    Ks::Device* device = nullptr;
    std::vector<Ks::FilterFactory*> filters;
};

Setup& Shared()
{
    static Setup* setup = new Setup;
    return *setup;
}

struct Input {
    const uint8_t* data;
    size_t size;

    uint32_t Take(size_t bytes)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes && size > 0; ++i, ++data, --size)
            value |= uint32_t(*data) << (8 * i);
        return value;
    }
    std::vector<uint8_t> Bytes(size_t count)
    {
        count = std::min(count, size);
        std::vector<uint8_t> bytes(data, data + count);
        data += count;
        size -= count;
        return bytes;
    }
};

struct Frames {
    uint32_t queued = 0;
    std::atomic<uint32_t> done{0}; // the bus's thread gives frames back too
};

void OnDone(void* context, const Ks::StreamHeader&, Kernel::NtStatus) { ++static_cast<Frames*>(context)->done; }

const Kernel::Guid* const kSets[] = {&Ks::kPropSetPin, &Ks::kPropSetTopology, &Ks::kPropSetConnection,
                                     &Ks::kPropSetStream, &Ks::kPropSetGeneral, &Streaming::kPropSetAudio};

void MakeRequest(Input& in, std::vector<uint8_t>& input, std::vector<uint8_t>& output, Ks::Request& request)
{
    const uint32_t set = in.Take(1) % (std::size(kSets) + 1);
    const uint32_t id = in.Take(1) % 16;
    const uint32_t flags = in.Take(4);
    input = in.Bytes(in.Take(1) % 64);
    input.resize(std::max<size_t>(input.size(), Ks::IdentifierSize));
    if (set < std::size(kSets))
        Ks::WriteIdentifier(input.data(), {*kSets[set], id, flags});
    output = in.Bytes(in.Take(2) % 512);
    request.ioControlCode = in.Take(1) % 2 == 0 ? Ks::IoctlProperty : Ks::IoctlResetState;
    request.input = input.data();
    request.inputLength = uint32_t(input.size());
    request.output = output.data();
    request.outputLength = uint32_t(output.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = Shared();
    Input in{data, size};
    Ks::FileObject filterFile;
    Ks::Request open;
    if (!Kernel::IsSuccess(setup.filters[in.Take(1) % 3]->CreateFilter(&filterFile, &open)))
        return 0;
    Ks::FileObject pinFile;
    Frames frames;
    std::vector<std::vector<uint8_t>> memory;

    for (int op = 0; op < 32 && in.size > 0; ++op) {
        switch (in.Take(1) % 6) {
        case 0: { // a pin from a connect block: medium and interface valid or not
            if (pinFile.pin != nullptr)
                break;
            std::vector<uint8_t> connect(Ks::kPinConnectSize, 0);
            Ks::WriteIdentifier(connect.data(), {Ks::kMediumSetStandard, Ks::kMediumTypeAnyInstance, 0});
            Ks::WriteIdentifier(connect.data() + 24, {Ks::kInterfaceSetStandard, in.Take(1) % 3, 0});
            Ks::WriteU32(connect.data() + Ks::kPinConnectPinIdOffset, in.Take(1) % 6);
            const std::vector<uint8_t> format = in.Bytes(in.Take(1));
            connect.insert(connect.end(), format.begin(), format.end());
            Ks::Request request;
            request.input = connect.data();
            request.inputLength = uint32_t(connect.size());
            Ks::CreatePin(&filterFile, &pinFile, &request);
            break;
        }
        case 1: { // a property on the filter
            std::vector<uint8_t> input, output;
            Ks::Request request;
            MakeRequest(in, input, output, request);
            request.ioControlCode = Ks::IoctlProperty;
            Ks::DispatchRequest(&filterFile, &request);
            break;
        }
        case 2: { // a property or a reset on the pin
            std::vector<uint8_t> input, output;
            Ks::Request request;
            MakeRequest(in, input, output, request);
            if (pinFile.pin != nullptr)
                Ks::DispatchPinRequest(&pinFile, &request);
            break;
        }
        case 3: { // a state
            if (pinFile.pin == nullptr)
                break;
            uint8_t state[4];
            Ks::WriteU32(state, in.Take(1) % 5);
            std::vector<uint8_t> input(Ks::IdentifierSize);
            Ks::WriteIdentifier(input.data(), {Ks::kPropSetConnection, Ks::kConnectionState, Ks::PropertyTypeSet});
            Ks::Request request;
            request.ioControlCode = Ks::IoctlProperty;
            request.input = input.data();
            request.inputLength = uint32_t(input.size());
            request.output = state;
            request.outputLength = 4;
            Ks::DispatchPinRequest(&pinFile, &request);
            break;
        }
        case 4: { // a frame of arbitrary bytes
            if (pinFile.pin == nullptr)
                break;
            memory.push_back(in.Bytes(in.Take(2) % 600));
            memory.back().resize(std::max<size_t>(memory.back().size(), 1));
            Ks::StreamHeader header;
            header.data = memory.back().data();
            header.frameExtent = uint32_t(memory.back().size());
            header.dataUsed = in.Take(2) % (header.frameExtent + 1);
            header.presentationTime = int64_t(in.Take(4));
            if (Kernel::IsSuccess(pinFile.pin->SubmitFrame(header, &OnDone, &frames)))
                ++frames.queued;
            break;
        }
        case 5: // the pin's handle closes
            Ks::ClosePin(&pinFile);
            break;
        }
    }
    Ks::ClosePin(&pinFile);
    Ks::CloseFilter(&filterFile);
    const size_t records = Kernel::PoolBytesInUse(Kernel::MakeTag('K', 's', 'F', 'r'));
    const size_t pointers = Kernel::PoolBytesInUse(Kernel::MakeTag('K', 's', 'S', 'p'));
    if (frames.done != frames.queued || records != 0 || pointers != 0) {
        std::fprintf(stderr, "frames queued %u, given back %u; %zu bytes of frame records, %zu of stream pointers\n",
                     frames.queued, frames.done.load(), records, pointers);
        std::abort();
    }
    return 0;
}
