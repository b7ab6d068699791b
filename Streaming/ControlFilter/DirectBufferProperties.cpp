// The direct-buffer set: every item acts on the calling handle's DirectBufferClient.
#include <cstring>

#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Kernel/Time.h"
#include "Streaming/ControlFilter/ControlTarget.h"
#include "Streaming/ControlFilter/DirectSets.h"
#include "Streaming/Driver/DriverGlobals.h"
#include "Streaming/Utilities/PropertyWords.h"
#include "Streaming/Utilities/TimeUtilities.h"

namespace Streaming {

namespace Ks = Kernel::Ks;
using Kernel::NtStatus;
using Ks::ReadU32;
using Ks::WriteU32;

namespace {

using Check = ControlTarget::Check;

DirectBufferClient& DirectBuffers(const ControlTarget& target) { return target.context->DirectBuffers(); }

// Lays out the kind at offset 0, three reserved words at 4 to 12, the selection at 16 and then the
// name.
NtStatus GetClockSources(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    ClockSourceInfo info;
    target.Product()->GetClockSourceInfo(info);
    WriteU32(data, info.kind);
    for (uint32_t i = 0; i < 3; ++i)
        WriteU32(data + 4 + 4 * i, info.reserved[i]);
    WriteU32(data + 16, info.selected);
    // The name field is copied at its full length and its last byte then forced to zero, so a name
    // that fills the field loses its final character but still ends.
    std::memcpy(data + kClockSourcesNameOffset, info.name, kClockSourcesNameSize);
    data[kClockSourcesNameOffset + kClockSourcesNameSize - 1] = 0;
    return Kernel::StatusSuccess;
}

// The selection is read from offset 4, not from 16 where the read puts it, so a block that was
// read cannot simply be written back. No list stamp is compared here, unlike in the device-control
// set.
NtStatus SetClockSources(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    return target.Product()->SelectClockSource(int32_t(ReadU32(data + 4)));
}

// True only while this handle's own tap runs; other handles may be streaming when this reads 0.
NtStatus GetRunning(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, DirectBuffers(target).IsStreaming() ? 1 : 0);
    return Kernel::StatusSuccess;
}

// Stands in for both the get and the set of one item, so that the property exists but fails in
// either direction.
NtStatus Unsupported(const ControlTarget&, Ks::Request*, const uint8_t*, uint8_t*)
{
    return Kernel::StatusUnsuccessful;
}

// The data only describes the bank. The request goes along because its memory holds the buffers
// themselves.
NtStatus SetInputBuffers(const ControlTarget& target, Ks::Request* request, const uint8_t*, uint8_t* data)
{
    return DirectBuffers(target).RegisterBank(request, true, data);
}

NtStatus SetOutputBuffers(const ControlTarget& target, Ks::Request* request, const uint8_t*, uint8_t* data)
{
    return DirectBuffers(target).RegisterBank(request, false, data);
}

// The two events are given as 32-bit handle values at offsets 0 and 4, one for each half of the
// double buffer.
NtStatus SetEvents(const ControlTarget& target, Ks::Request* request, const uint8_t*, uint8_t* data)
{
    return DirectBuffers(target).RegisterEvents(request, ReadU32(data), ReadU32(data + 4));
}

NtStatus ReleaseEvents(const ControlTarget& target, Ks::Request* request, const uint8_t*, uint8_t*)
{
    return DirectBuffers(target).ReleaseEvents(request);
}

NtStatus ReleaseInputBuffers(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t*)
{
    return DirectBuffers(target).ReleaseBank(true);
}

NtStatus ReleaseOutputBuffers(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t*)
{
    return DirectBuffers(target).ReleaseBank(false);
}

NtStatus SetBufferReady(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t*)
{
    return DirectBuffers(target).BufferReady();
}

// Works on what earlier requests on the same handle have registered: banks and events first, then
// start, then one BUFFER_READY for each half switch. The client's status goes back unchanged.
NtStatus SetStart(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t*)
{
    return DirectBuffers(target).Start();
}

NtStatus SetStop(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t*)
{
    return DirectBuffers(target).Stop();
}

// Reading also clears: the flags are swapped for 0 in one atomic step, so a flag raised meanwhile
// is not lost, but a second read no longer shows the first one's flags.
NtStatus GetErrorFlags(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, DirectBuffers(target).TakeStatusFlags());
    return Kernel::StatusSuccess;
}

// The client keeps the request and answers with StatusPending, so that status has to be returned
// as it is. The request ends through SetReleaseWait on the same handle or when the handle's client
// is destroyed.
NtStatus GetWait(const ControlTarget& target, Ks::Request* request, const uint8_t*, uint8_t*)
{
    return DirectBuffers(target).Wait(request);
}

NtStatus SetReleaseWait(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t*)
{
    DirectBuffers(target).ReleaseWait();
    return Kernel::StatusSuccess;
}

// Pairs the sample position at offset 0 with a time in nanoseconds at offset 8, which lets a
// program work out the position between two reads. While not streaming the position is 0, though
// the time still moves on.
NtStatus GetPosition(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU64(data, DirectBuffers(target).Position());
    int64_t frequency = 0;
    // The counter is read straight after the position, since any work placed between the two would
    // widen the gap between them.
    const int64_t counter = Kernel::QueryPerformanceCounter(&frequency);
    WriteU64(data + 8, PerformanceCounterToNs(frequency, counter));
    return Kernel::StatusSuccess;
}

// Describes one channel by name and group. The index follows the identifier in the property block
// and is bounded by the client channel count, not by the device's full channel count.
NtStatus DescribeChannel(const ControlTarget& target, const uint8_t* property, uint8_t* data, bool input)
{
    FormatInfo format;
    target.Product()->GetCurrentFormat(format);
    const uint32_t index = ReadU32(property + Ks::IdentifierSize);
    const uint32_t count = input ? format.inputClientChannelCount : format.outputClientChannelCount;
    if (index >= count)
        return Kernel::StatusUnsuccessful;
    const uint32_t* types = input ? format.inputChannelTypes : format.outputChannelTypes;
    const char16_t* const* names = input ? format.inputChannelNames : format.outputChannelNames;
    // Channels of one run of equal type share a group.
    uint32_t group = 0;
    // The group is the number of type changes up to the channel. For types 1, 1, 2, 2, 1 the
    // channels get groups 0, 0, 1, 1, 2, so a type that comes back later starts a new group.
    // Without a type table all channels are in group 0.
    for (uint32_t c = 1; types != nullptr && c <= index; ++c)
        group += types[c] != types[c - 1] ? 1 : 0;
    WriteDescription(data, names != nullptr ? names[index] : nullptr, group);
    return Kernel::StatusSuccess;
}

NtStatus GetInputChannel(const ControlTarget& target, Ks::Request*, const uint8_t* property, uint8_t* data)
{
    return DescribeChannel(target, property, data, true);
}

NtStatus GetOutputChannel(const ControlTarget& target, Ks::Request*, const uint8_t* property, uint8_t* data)
{
    return DescribeChannel(target, property, data, false);
}

// A question in the form of a write: the rate goes in as data and the answer is the returned
// status.
NtStatus SetCanSampleRate(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    return DirectBuffers(target).CanSampleRate(ReadU32(data));
}

NtStatus GetLatencies(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    ProductDevice* product = target.Product();
    if (product == nullptr)
        return Kernel::StatusSuccess;
    uint32_t input = 0, output = 0;
    // The figures hold for the preferred rate and the size this handle would use, which need not
    // be what the device is running at. If the product cannot tell, the request fails and the data
    // stays unwritten.
    if (!Succeeded(product->GetLatencies(DriverGlobals::preferredSampleRate.load(),
                                         DirectBuffers(target).GetBufferSize(), input, output)))
        return Kernel::StatusUnsuccessful;
    WriteU32(data, input);
    WriteU32(data + 4, output);
    return Kernel::StatusSuccess;
}

// Returns the minimum, maximum, preferred size and step for the current rate. The preferred size
// is the driver-wide one, even if this handle has a size of its own.
NtStatus GetBufferSizeRange(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    ProductDevice& product = *target.Product();
    FormatInfo format;
    uint32_t rateIndex = 0;
    ControlTarget::ReadFormatAndRate(product, format, rateIndex);
    // All four words stay 0 when the format has no rates, the rate index is out of range or there
    // is no table of minimum sizes. A caller should take a zero step as no range at all, not
    // divide by it.
    uint32_t range[4] = {};
    if (format.rateCount != 0 && rateIndex < format.rateCount && format.minBufferSizes != nullptr) {
        range[0] = format.minBufferSizes[rateIndex];
        range[1] = format.maxBufferSize;
        range[2] = DriverGlobals::preferredBufferSize.load();
        range[3] = product.GetBufferGranularity(rateIndex);
    }
    for (uint32_t i = 0; i < 4; ++i)
        WriteU32(data + 4 * i, range[i]);
    return Kernel::StatusSuccess;
}

// Items that touch banks, events or the stream ask for Check::Ready. Channel descriptions and the
// rate question need only the product. GetLatencies runs without a check because it tests for the
// product itself.
const Ks::PropertyItem kDirectBufferItems[] = {
    {kDirectBufferClockSources, &OnTarget<Check::Product, GetClockSources>, P, kClockSourcesSize,
     &OnTarget<Check::Product, SetClockSources>},
    {kDirectBufferRunning, &OnTarget<Check::None, GetRunning>, P, 4, nullptr},
    {kDirectBufferUnsupported2, &OnTarget<Check::None, Unsupported>, P, 4, &OnTarget<Check::None, Unsupported>},
    {kDirectBufferInputBuffers, nullptr, P, kBufferBankSize, &OnTarget<Check::Ready, SetInputBuffers>},
    {kDirectBufferOutputBuffers, nullptr, P, kBufferBankSize, &OnTarget<Check::Ready, SetOutputBuffers>},
    {kDirectBufferEvents, nullptr, P, kDirectEventsSize, &OnTarget<Check::Ready, SetEvents>},
    {kDirectBufferReleaseEvents, nullptr, P, 4, &OnTarget<Check::Ready, ReleaseEvents>},
    {kDirectBufferReleaseInputBuffers, nullptr, P, 4, &OnTarget<Check::Ready, ReleaseInputBuffers>},
    {kDirectBufferReleaseOutputBuffers, nullptr, P, 4, &OnTarget<Check::Ready, ReleaseOutputBuffers>},
    {kDirectBufferBufferReady, nullptr, P, 4, &OnTarget<Check::Ready, SetBufferReady>},
    {kDirectBufferStart, nullptr, P, 4, &OnTarget<Check::Ready, SetStart>},
    {kDirectBufferStop, nullptr, P, 4, &OnTarget<Check::Ready, SetStop>},
    {kDirectBufferErrorFlags, &OnTarget<Check::Ready, GetErrorFlags>, P, 4, nullptr},
    {kDirectBufferWait, &OnTarget<Check::Ready, GetWait>, P, kWaitSize, nullptr},
    {kDirectBufferReleaseWait, nullptr, P, 4, &OnTarget<Check::Ready, SetReleaseWait>},
    {kDirectBufferPosition, &OnTarget<Check::Ready, GetPosition>, P, kPositionSize, nullptr},
    {kDirectBufferInputChannel, &OnTarget<Check::Product, GetInputChannel>, PI, kDescriptionSize, nullptr},
    {kDirectBufferOutputChannel, &OnTarget<Check::Product, GetOutputChannel>, PI, kDescriptionSize, nullptr},
    {kDirectBufferCanSampleRate, nullptr, P, 4, &OnTarget<Check::Product, SetCanSampleRate>},
    {kDirectBufferLatencies, &OnTarget<Check::None, GetLatencies>, P, kLatenciesSize, nullptr},
    {kDirectBufferBufferSizeRange, &OnTarget<Check::Ready, GetBufferSizeRange>, P, kBufferSizeRangeSize, nullptr},
};

} // namespace

std::span<const Ks::PropertyItem> DirectBufferPropertyItems() { return kDirectBufferItems; }

} // namespace Streaming
