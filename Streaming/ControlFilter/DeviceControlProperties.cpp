/*
 * Answers the device-control property requests made on a control handle. One table pairs each
 * property with a get handler, a set handler or both, a minimum data size and a check on the
 * target. Handlers read and write the caller's data block as raw words at fixed offsets, so those
 * offsets and the table's sizes have to change together. Device state goes through the product or
 * its clock, while the buffer size, client flag and removal event belong to the calling handle's
 * context. A successful rate change is also passed on to the device's other open handles.
 */
#include "Streaming/ControlFilter/DeviceControlProperties.h"

#include <algorithm>
#include <cstring>

#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/ControlFilter/ControlTarget.h"
#include "Streaming/Driver/DriverGlobals.h"

namespace Streaming {

using Kernel::NtStatus;
using Kernel::Ks::ReadU16;
using Kernel::Ks::ReadU32;
using Kernel::Ks::WriteU32;
namespace Ks = Kernel::Ks;

namespace {

using Check = ControlTarget::Check;

// Tells listeners on the set that something changed, without saying what; they have to read the
// properties again. DirectBufferClient::SetBufferSize raises the same event.
void ChangedEvent(const ControlTarget& target)
{
    target.device->GenerateEvents(kDeviceControlSet, kDeviceControlChanged);
}

// Fills one block from two sources: the channel counts and kinds come from the current format, the
// identity words and the name from the product. The counts therefore follow a format change, and a
// caller that cached them has to ask again.
NtStatus GetCaps(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    ProductDevice* product = target.Product();
    FormatInfo format;
    product->GetCurrentFormat(format);
    // Clearing comes first because later steps rely on it: the name copy writes no terminator, and
    // kind slots beyond the channel count are left untouched.
    std::memset(data, 0, kCapsSize);
    WriteU32(data + 0, format.inputChannelCount);
    WriteU32(data + 4, format.outputChannelCount);
    WriteU32(data + 8, product->GetProductId());
    WriteU32(data + 12, 1);
    WriteU32(data + 16, product->GetProductValue());
    const char* name = product->GetProductNameA();
    // At most kCapsNameSize - 1 bytes are copied, so the last byte of the field keeps the zero
    // from the clearing above. A longer name is cut and still ends properly.
    std::memcpy(data + kCapsNameOffset, name, std::min<size_t>(std::strlen(name), kCapsNameSize - 1));
    // The count word at offset 0 is the full number of channels, but only kCapsKindSlots kinds
    // fit. A reader must bound its walk by both; the output list below follows the same rule.
    for (uint32_t i = 0; i < std::min(format.inputChannelCount, kCapsKindSlots); ++i)
        WriteU32(data + kCapsInputKindsOffset + 4 * i, format.inputChannelTypes[i]);
    for (uint32_t i = 0; i < std::min(format.outputChannelCount, kCapsKindSlots); ++i)
        WriteU32(data + kCapsOutputKindsOffset + 4 * i, format.outputChannelTypes[i]);
    WriteU32(data + kCapsValue2Offset, product->GetProductValue2());
    return Kernel::StatusSuccess;
}

// Writes nine words: the driver's five at offsets 0 to 16 and the firmware's four at 20 to 32.
// kVersionSize has to cover all 36 bytes.
NtStatus GetVersion(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    for (uint32_t i = 0; i < 5; ++i)
        WriteU32(data + 4 * i, kDriverVersion[i]);
    // Starting from zero keeps the reply defined even if the product leaves a firmware word unset.
    uint32_t firmware[4] = {};
    target.Product()->GetFirmwareVersion(firmware[0], firmware[1], firmware[2], firmware[3]);
    for (uint32_t i = 0; i < 4; ++i)
        WriteU32(data + 20 + 4 * i, firmware[i]);
    return Kernel::StatusSuccess;
}

// The data word is not looked at: any write raises the flag, a write of 0 included, and this
// property has no way to lower it.
NtStatus SetClientFlag(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t*)
{
    target.context->DirectBuffers().SetClientFlag();
    return Kernel::StatusSuccess;
}

NtStatus GetSampleRate(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, target.Product()->GetDeviceRate());
    return Kernel::StatusSuccess;
}

// Switches the device to a rate listed in its current format. The new preference is stored before
// the hardware is asked, so it stays in place when the product does not support the rate or the
// switch fails. Only a confirmed switch is passed on to the other handles.
NtStatus SetSampleRate(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    ClockState* clock = target.Clock();
    if (clock == nullptr || !target.Ready())
        return Kernel::StatusUnsuccessful;
    const uint32_t rate = ReadU32(data);
    const FormatInfo format = clock->GetFormat();
    // rateCount doubles as "not found", since no valid index reaches it. With rates 44100, 48000
    // and 96000, a request for 48000 gives index 1, while 50000 leaves it at 3 and the request
    // fails.
    uint32_t index = format.rateCount;
    for (uint32_t i = 0; i < format.rateCount; ++i)
        if (format.rates[i] == rate)
            index = i;
    NtStatus status = Kernel::StatusUnsuccessful;
    if (index < format.rateCount) {
        // Stores the driver-wide preferred rate and lets the calling handle refit its own buffer
        // size.
        target.context->DirectBuffers().OnPreferredRateChanged(rate);
        if (target.Product()->IsRateSupported(rate)) {
            int32_t formatSet = format.formatSet;
            // The switch counts as done only if the rate it returns equals the one asked for; any
            // other value leaves the status at failure.
            if (clock->SwitchRate(formatSet, index) == rate) {
                status = Kernel::StatusSuccess;
                // Each open handle may have a buffer size of its own that does not fit the new
                // rate, so each gets the chance to refit. Filters without a control context are
                // passed over.
                target.device->ForEachControlFilterPassive([rate](Ks::Filter* filter) {
                    if (ControlFilterContext* context = ControlFilterContext::FromFilter(filter))
                        context->DirectBuffers().OnPreferredRateChanged(rate);
                });
            }
        }
    }
    // Raised on failure too, even for a rate that is not in the list, so a listener must not take
    // the event as proof of a new rate.
    ChangedEvent(target);
    return status;
}

NtStatus GetBufferSize(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, target.context->DirectBuffers().GetBufferSize());
    return Kernel::StatusSuccess;
}

// The client does not round: a size that fitting would alter is refused. Callers should pick one
// from the range and step reported by the direct-buffer set.
NtStatus SetBufferSize(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    if (target.device == nullptr)
        return Kernel::StatusUnsuccessful;
    return target.context->DirectBuffers().SetBufferSize(ReadU32(data));
}

NtStatus SetRemovalEvent(const ControlTarget& target, Ks::Request* request, const uint8_t*, uint8_t* data)
{
    return target.context->SetRemovalEvent(request, ReadU32(data));
}

NtStatus ClearRemovalEvent(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t*)
{
    target.context->ClearRemovalEvent();
    return Kernel::StatusSuccess;
}

// Reports the device's clock, which may run on behalf of someone else; the direct-buffer set's
// running property tells whether this handle's own tap runs. With no clock the request fails
// instead of reading 0.
NtStatus GetStreaming(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    if (target.Clock() == nullptr)
        return Kernel::StatusUnsuccessful;
    WriteU32(data, target.Clock()->IsRunning() ? 1 : 0);
    return Kernel::StatusSuccess;
}

// Only 1 and 2 reach the caller as they are. Every other answer, a negative one included, is
// folded to 0, so -5 reads as 0.
NtStatus GetClockStatus(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    const int32_t status = target.Product()->PollClockStatus();
    WriteU32(data, status == 1 || status == 2 ? uint32_t(status) : 0);
    return Kernel::StatusSuccess;
}

// The four data bytes are two 16-bit values: the first is an on/off switch, the second its
// parameter. The pair 1 and 500 passes true and 500.
NtStatus SetTimedSwitch(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    // Whatever the device answers, the request was delivered.
    target.Product()->SetTimedSwitch(ReadU16(data) != 0, ReadU16(data + 2));
    return Kernel::StatusSuccess;
}

// The stamp identifies the list that the count and current selection belong to. A caller keeps it
// and hands it back when selecting, so that its choice can be matched to the same list.
NtStatus GetClockSource(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    ClockSourceList list;
    target.Product()->GetClockSourceList(list);
    WriteU32(data, list.stamp);
    WriteU32(data + 4, list.count);
    WriteU32(data + 8, uint32_t(list.current));
    return Kernel::StatusSuccess;
}

// Takes the block in the layout the read returns: stamp at 0, selection at 8; the count at 4 is
// ignored. An outdated stamp still ends in success, so a caller that must know whether its choice
// took effect has to read the property again.
NtStatus SetClockSource(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    ClockSourceList list;
    target.Product()->GetClockSourceList(list);
    // A selection made against another list changes nothing.
    if (list.stamp != ReadU32(data))
        return Kernel::StatusSuccess;
    return target.Product()->SelectClockSource(int32_t(ReadU32(data + 8)));
}

// The entry index travels in the property block, right after the identifier, because the data
// block is used for the reply.
NtStatus GetClockSourceEntry(const ControlTarget& target, Ks::Request*, const uint8_t* property, uint8_t* data)
{
    return target.Product()->GetClockSourceEntry(ReadU32(property + Ks::IdentifierSize), data);
}

// Returns four words: format set, number of rates, index of the selected rate and index of the
// running rate, or -1 for none. The indexes refer to the list that GetSampleRateEntry reads out
// one by one.
NtStatus GetSampleRates(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    ClockState* clock = target.Clock();
    if (clock == nullptr || !target.Ready())
        return Kernel::StatusUnsuccessful;
    ProductDevice& product = *target.Product();
    FormatInfo format;
    uint32_t current = 0;
    ControlTarget::ReadFormatAndRate(product, format, current);
    // Without rates no index would be valid, so the reply is an empty list with nothing running.
    if (format.rateCount == 0) {
        WriteU32(data, 0);
        WriteU32(data + 4, 0);
        WriteU32(data + 8, 0);
        WriteU32(data + 12, uint32_t(-1));
        return Kernel::StatusSuccess;
    }
    int32_t running = clock->IsRunning() ? int32_t(current) : -1;
    // A stopped clock normally gives -1. If the device supports exactly one of several listed
    // rates, though, that one is reported: with 44100, 48000 and 96000 listed and only 48000
    // supported, running becomes 1. With two supported it stays -1.
    if (running == -1 && format.rateCount > 1) {
        uint32_t supported = 0, found = 0;
        for (uint32_t i = 0; i < format.rateCount; ++i) {
            if (product.IsRateSupported(format.rates[i])) {
                ++supported;
                found = i;
            }
        }
        if (supported == 1)
            running = int32_t(found);
    }
    // The preferred rate wins only if it is both listed and supported at the moment; otherwise the
    // current rate's index stays selected.
    uint32_t selected = current;
    const uint32_t preferred = DriverGlobals::preferredSampleRate.load();
    for (uint32_t i = 0; i < format.rateCount; ++i)
        if (format.rates[i] == preferred && product.IsRateSupported(preferred))
            selected = i;
    WriteU32(data, uint32_t(format.formatSet));
    WriteU32(data + 4, format.rateCount);
    WriteU32(data + 8, selected);
    WriteU32(data + 12, uint32_t(running));
    return Kernel::StatusSuccess;
}

NtStatus GetSampleRateEntry(const ControlTarget& target, Ks::Request*, const uint8_t* property, uint8_t* data)
{
    FormatInfo format;
    target.Product()->GetCurrentFormat(format);
    const uint32_t index = ReadU32(property + Ks::IdentifierSize);
    // The index comes from the caller, so it is checked before it reaches the rates array. An
    // empty list refuses every index.
    if (index >= format.rateCount)
        return Kernel::StatusUnsuccessful;
    WriteU32(data, uint32_t(format.formatSet));
    WriteU32(data + 4, index);
    WriteU32(data + 8, format.rates[index]);
    return Kernel::StatusSuccess;
}

NtStatus SetAudioStatus(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    return target.Product()->SetAudioStatus(ReadU32(data));
}

// Needs no check from the table: while the target is not ready it reads 0 instead of failing.
// Ready() has to stay first, as it keeps the product from being touched too early.
NtStatus GetStatusFlag(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, target.Ready() && target.Product()->GetStatusFlag() != 0 ? 1 : 0);
    return Kernel::StatusSuccess;
}

NtStatus GetUsbStateFlag(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, target.Ready() && target.Product()->GetUsbStateFlag() ? 1 : 0);
    return Kernel::StatusSuccess;
}

// The product writes straight into the caller's block and is given no length, so kUnused19Size has
// to cover all it writes.
NtStatus GetUnused19(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    target.Product()->GetReserved2(data);
    return Kernel::StatusSuccess;
}

NtStatus GetUnused20(const ControlTarget&, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, 0);
    return Kernel::StatusSuccess;
}

NtStatus GetDeviceTable(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    return target.Product()->GetMixMatrix(data);
}

NtStatus SetDeviceTable(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    return target.Product()->SetMixMatrix(data);
}

// Shared by both directions. The local array has exactly as many words as kPeaksSize leaves room
// for in the data block, so the copy stays inside both.
NtStatus ReadPeaks(const ControlTarget& target, uint8_t* data, bool input)
{
    uint32_t peaks[kPeaksSize / 4];
    uint32_t count = kPeaksSize / 4;
    if (input)
        target.Product()->ReadInputPeaks(peaks, count);
    else
        target.Product()->ReadOutputPeaks(peaks, count);
    for (uint32_t i = 0; i < count; ++i)
        WriteU32(data + 4 * i, peaks[i]);
    return Kernel::StatusSuccess;
}

NtStatus GetInputPeaks(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    return ReadPeaks(target, data, true);
}

NtStatus GetOutputPeaks(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    return ReadPeaks(target, data, false);
}

NtStatus GetEngineFlag(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, target.Product()->GetEngineFlag() != 0 ? 1 : 0);
    return Kernel::StatusSuccess;
}

// Any nonzero word switches the flag on, and the read gives back a plain 0 or 1.
NtStatus SetEngineFlag(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    return target.Product()->SetEngineFlag(ReadU32(data) > 0);
}

// A null handler marks a direction the property does not offer. The size is the least data a
// handler can count on, and handlers do not test it themselves. Items with Check::None must cope
// with a missing clock or a device that is not ready: SetSampleRate, for one, tests both before it
// goes on.
const Ks::PropertyItem kDeviceControlItems[] = {
    {kPropertyCaps, &OnTarget<Check::Product, GetCaps>, P, kCapsSize, nullptr},
    {kPropertyVersion, &OnTarget<Check::Ready, GetVersion>, P, kVersionSize, nullptr},
    {kPropertyStreaming, &OnTarget<Check::None, GetStreaming>, P, 4, nullptr},
    {kPropertyTimedSwitch, nullptr, P, 4, &OnTarget<Check::Ready, SetTimedSwitch>},
    {kPropertyClockStatus, &OnTarget<Check::Product, GetClockStatus>, P, 4, nullptr},
    {kPropertySampleRate, &OnTarget<Check::Product, GetSampleRate>, P, 4, &OnTarget<Check::None, SetSampleRate>},
    {kPropertyBufferSize, &OnTarget<Check::None, GetBufferSize>, P, 4, &OnTarget<Check::None, SetBufferSize>},
    {kPropertyRemovalEvent, nullptr, P, kRemovalEventSize, &OnTarget<Check::None, SetRemovalEvent>},
    {kPropertyRemovalEventClear, nullptr, P, 4, &OnTarget<Check::None, ClearRemovalEvent>},
    {kPropertyClientFlag, nullptr, P, 4, &OnTarget<Check::None, SetClientFlag>},
    {kPropertyClockSource, &OnTarget<Check::Ready, GetClockSource>, P, kClockSourceSize,
     &OnTarget<Check::Ready, SetClockSource>},
    {kPropertyClockSourceEntry, &OnTarget<Check::Ready, GetClockSourceEntry>, PI, kClockSourceEntrySize, nullptr},
    {kPropertySampleRates, &OnTarget<Check::None, GetSampleRates>, P, kSampleRatesSize, nullptr},
    {kPropertySampleRateEntry, &OnTarget<Check::Ready, GetSampleRateEntry>, PI, kSampleRateEntrySize, nullptr},
    {kPropertyAudioStatusSet, nullptr, P, 4, &OnTarget<Check::Ready, SetAudioStatus>},
    {kPropertyStatusFlag, &OnTarget<Check::None, GetStatusFlag>, P, 4, nullptr},
    {kPropertyUsbStateFlag, &OnTarget<Check::None, GetUsbStateFlag>, P, 4, nullptr},
    {kPropertyUnused19, &OnTarget<Check::Ready, GetUnused19>, P, kUnused19Size, nullptr},
    {kPropertyUnused20, &OnTarget<Check::None, GetUnused20>, P, 4, nullptr},
    {kPropertyDeviceTable, &OnTarget<Check::Ready, GetDeviceTable>, P, kMixRequestSize,
     &OnTarget<Check::Ready, SetDeviceTable>},
    {kPropertyInputPeaks, &OnTarget<Check::Ready, GetInputPeaks>, P, kPeaksSize, nullptr},
    {kPropertyOutputPeaks, &OnTarget<Check::Ready, GetOutputPeaks>, P, kPeaksSize, nullptr},
    {kPropertyEngineFlag, &OnTarget<Check::Ready, GetEngineFlag>, P, 4, &OnTarget<Check::Ready, SetEngineFlag>},
};

} // namespace

// The span refers to a static table, so it stays valid after the call and nobody has to free it.
std::span<const Ks::PropertyItem> DeviceControlPropertyItems() { return kDeviceControlItems; }

} // namespace Streaming
