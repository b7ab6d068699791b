// The device's configuration descriptors are outside input: the driver must parse
// any set without reading past it, and refuse a malformed one clearly.
//
// Input: one flags byte (bit 0: a full-speed device, bit 1: interface 1 is MIDI
// whatever its class says), then the configuration set the device answers with.
// Oracles: a set whose descriptors do not fit it is refused with "device data
// error"; whatever happens, releasing the transport gives back every allocation.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Hardware/Mixer/UsbBus.h"
#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/RemoveLock.h"
#include "Streaming/Usb/UsbDescriptorParser.h"
#include "Streaming/Usb/UsbTransport.h"

namespace {

class Owner final : public Streaming::DeviceOwner {
public:
    explicit Owner(Kernel::DeviceObject* lower) : mLower(lower) {}
    bool AcquireRemoveLock() override { return Kernel::IsSuccess(mLock.Acquire()); }
    void ReleaseRemoveLock() override { mLock.Release(); }
    bool IsStarted() const override { return true; }
    Kernel::DeviceObject* LowerDevice() const override { return mLower; }

private:
    Kernel::RemoveLock mLock;
    Kernel::DeviceObject* mLower;
};

size_t TransportBytes()
{
    size_t total = 0;
    for (uint32_t tag : {Streaming::kUrbTag, Streaming::kDataTag, Streaming::kTransferTag, Streaming::kPipeTag,
                         Streaming::kInterfaceListTag, Streaming::kDescriptorTag, Kernel::MakeTag('U', 'S', 'B', 'D'),
                         Kernel::MakeTag('I', 'r', 'p', ' ')})
        total += Kernel::PoolBytesInUse(tag);
    return total;
}

// Every endpoint of every interface setting, and the clock entities, as the driver
// reads them from a set it accepted.
void ParseEverything(const uint8_t* set, const Streaming::DescriptorContext& context)
{
    const size_t total = Kernel::Usb::ReadLe16(set + 2);
    for (const uint8_t* d = set; d != nullptr; d = Kernel::Usb::NextDescriptor(set, total, d)) {
        if (d[1] != Kernel::Usb::InterfaceDescriptorType || d[0] < Kernel::Usb::InterfaceDescriptorLength)
            continue;
        for (uint32_t j = 0; j <= d[4]; ++j) {
            Streaming::EndpointFormat format;
            Streaming::ParseEndpointFormat(set, d, j, context, format);
            if (format.jackCount > Streaming::kMaxJacks)
                std::abort();
        }
    }
    Streaming::ParseClockEntities(set);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const uint8_t flags = data[0];
    std::vector<uint8_t> set(data + 1, data + size);
    // The driver reads the set at the length its header gives: bytes beyond it are
    // never seen, bytes missing make the read fail.
    const size_t total = set.size() >= 4 ? Kernel::Usb::ReadLe16(set.data() + 2) : 0;
    const bool usable = total <= set.size() && Streaming::IsUsableConfiguration(set.data(), total);

    Streaming::DescriptorContext context{(flags & 1) != 0, (flags & 2) != 0, {0, 1, 0, 0, 0, 0, 0, 0}};
    if (usable)
        ParseEverything(set.data(), context);

    {
        Hardware::UsbBus bus;
        Hardware::MixerProfile profile = (flags & 1) != 0 ? Hardware::FullSpeedFeedbackProfile() : Hardware::MixerProduct();
        bus.Plug(profile);
        bus.Device().OverrideDescriptor(2, 0, set);
        Owner owner(&bus);
        Streaming::UsbTransport transport;
        transport.Initialize(&owner);
        if ((flags & 2) != 0)
            transport.SetMidiInterfaceOverrides(context.midiOverrides);
        Streaming::UsbProductSettings settings{};
        settings.alternateSetting[3] = settings.alternateSetting[4] = 1;
        Kernel::NtStatus status = transport.Configure(settings);
        if (!usable && Kernel::IsSuccess(status))
            std::abort(); // a malformed set was taken
        transport.Release();
    }
    if (TransportBytes() != 0)
        std::abort();
    return 0;
}
