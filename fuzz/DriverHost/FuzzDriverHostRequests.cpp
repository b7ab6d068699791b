// Arbitrary requests on a device-interface connection of the driver host: the
// message decoding, the kernel-streaming property and event dispatch, and the
// control filter's handlers behind it, against a started mixer on the simulated bus.
//
// The first byte picks the shape. Odd: the rest is one raw message. Even: a
// well-formed message is built from the rest (code, buffer lengths, bytes), so the
// fuzzer reaches the handlers with every size and value.
//
// Oracle: every reply decodes, carries the request's whole output buffer back (or no
// output for a message that did not decode), and the handle keeps answering a plain
// buffer-size read afterwards.
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "Hardware/Mixer/UsbBus.h"
#include "Platform/DeviceIo.h"
#include "DriverHost/InterfaceSession.h"
#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Paths.h"
#include "Platform/Posix/DeviceIoWire.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/Driver/DriverEntry.h"
#include "fuzz/FuzzRoots.h"

namespace {

namespace Ks = Kernel::Ks;
using namespace Platform::Posix;

struct Listener final : Ks::DeviceInterfaceListener {
    void OnInterfaceEnabled(const Ks::DeviceInterface& i) override
    {
        i.factory->Reference();
        factory = i.factory;
    }
    void OnInterfaceDisabled(const Ks::DeviceInterface&) override {}
    Ks::FilterFactory* factory = nullptr;
};

// The driver and one started mixer, made once and kept for the process's life: an
// input may leave the device streaming, and nothing here ever waits for it to stop.
struct Setup {
    Setup()
    {
        const std::string root = FuzzSupport::ProcessRoot("koldivant-fuzz-host");
        ::setenv(Platform::kStateDirVariable, (root + "/state").c_str(), 1);
        ::setenv(Platform::kRuntimeDirVariable, (root + "/run").c_str(), 1);
        bus.Plug(Hardware::MixerProduct());
        Streaming::DriverEntry(&driver, nullptr);
        Ks::DeviceNode node;
        node.physicalDevice = &bus;
        node.instanceId = "usb#vid_2f6b&pid_0025#1";
        node.listener = &listener;
        if (!Kernel::IsSuccess(Ks::Device::Add(&driver, node, &device)) || !Kernel::IsSuccess(device->Start()) ||
            listener.factory == nullptr)
            std::abort();
    }
    Hardware::UsbBus bus;
    Kernel::DriverObject driver;
    Listener listener;
    Ks::Device* device = nullptr;
};

Setup& Shared()
{
    static Setup* setup = new Setup;
    return *setup;
}

const uint32_t kCodes[4] = {Ks::IoctlProperty, Ks::IoctlEnableEvent, Ks::IoctlDisableEvent, 0x2F0013};

uint32_t Take(const uint8_t*& data, size_t& size, size_t bytes)
{
    uint32_t value = 0;
    for (size_t i = 0; i < bytes && size > 0; ++i, ++data, --size)
        value |= uint32_t(*data) << (8 * i);
    return value;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = Shared();
    DriverHost::InterfaceSession session(setup.listener.factory);
    WireReply reply;
    const std::vector<uint8_t> opened = session.Serve(EncodeRequest(WireKind::Open, 0, {}, {}, {}), {});
    Check(DecodeReply(opened, 0, reply) && reply.status == 0);
    if (size == 0)
        return 0;

    const uint8_t shape = Take(data, size, 1);
    std::vector<uint8_t> message;
    size_t expectedOutput = 0;
    if ((shape & 1) != 0) {
        message.assign(data, data + size);
        WireRequest decoded;
        if (DecodeRequest(message, 0, Platform::kDeviceIoMaxBuffer, Platform::kDeviceIoMaxEvents, decoded))
            expectedOutput = decoded.output.size();
    } else {
        const uint32_t code = kCodes[(shape >> 1) & 3];
        const size_t inputLength = Take(data, size, 1);
        // Output lengths reach past the largest item (the device table).
        const size_t outputLength = Take(data, size, 2) % 33'000;
        std::vector<uint8_t> input(inputLength, 0), output(outputLength, 0);
        for (size_t i = 0; i < inputLength && size > 0; ++i)
            input[i] = uint8_t(Take(data, size, 1));
        // The identifier mostly names the driver's own set, so the handlers are reached.
        if (inputLength >= 16 && (shape & 0x10) == 0)
            Ks::WriteGuid(input.data(), Streaming::kDeviceControlSet);
        for (size_t i = 0; i < outputLength && size > 0; ++i)
            output[i] = uint8_t(Take(data, size, 1));
        message = EncodeRequest(WireKind::Control, code, {}, input, output);
        expectedOutput = outputLength;
    }
    const std::vector<uint8_t> answer = session.Serve(message, {});
    Check(DecodeReply(answer, Platform::kDeviceIoMaxBuffer, reply));
    Check(reply.output.size() == expectedOutput);

    std::vector<uint8_t> get(Ks::IdentifierSize);
    Ks::WriteIdentifier(get.data(), {Streaming::kDeviceControlSet, Streaming::kPropertyBufferSize, Ks::PropertyTypeGet});
    const std::vector<uint8_t> four(4, 0);
    const std::vector<uint8_t> after = session.Serve(EncodeRequest(WireKind::Control, Ks::IoctlProperty, {}, get, four), {});
    Check(DecodeReply(after, 4, reply) && reply.status == 0 && reply.output.size() == 4);
    return 0;
}
