/*
 * Opens and closes the context of a MIDI filter and answers the synthesizer properties of the
 * filter and its nodes. A property request reaches its handler through one of two constant tables:
 * the filter's holds the master clock, the node's the caps, port parameters, channel groups and
 * latency clock. Each handler first asks HasFilterContext, so a request fails with
 * StatusInvalidParameter1 while the filter has no context. The getters answer from constants, the
 * request and the current time, and the setters accept a value without storing it, so the handlers
 * share no state of their own.
 */
#include "Streaming/Filters/MidiFilterContext.h"

#include <cstring>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Filters/MusicFormats.h"
#include "Streaming/Pins/MidiPin.h"
#include "Streaming/Utilities/PropertyWords.h"
#include "Streaming/Utilities/TimeUtilities.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

bool MidiFilterContext::IsPinOf(const MidiPin* context, const Ks::Pin* pin)
{
    // The order matters: pin is dereferenced only once its address equals that of the context's
    // own pin, so an unrelated pointer is turned down without being read.
    return context->KsPin() == pin && pin->context == context;
}

NtStatus MidiFilterContext::Create(Ks::Filter* filter, Ks::Request*)
{
    return CreateContext(filter, &DeviceContext::AddMidiFilter);
}

NtStatus MidiFilterContext::Close(Ks::Filter* filter, Ks::Request*)
{
    return CloseContext(filter, &DeviceContext::RemoveMidiFilter);
}

namespace {

constexpr uint32_t kSynthFlagExternal = 2;
constexpr uint32_t kPortParamsChannelGroups = 0x2;
constexpr uint64_t kLatencyAhead = 40'000; // 4 ms in 100-ns units

bool HasFilterContext(const Ks::Request* request)
{
    const Ks::Filter* filter = Ks::GetFilterFromRequest(request);
    return filter != nullptr && filter->context != nullptr;
}

NtStatus GetMasterClock(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    if (!HasFilterContext(request))
        return Ks::StatusInvalidParameter1;
    WriteU64(data, Now100ns());
    return Kernel::StatusSuccess;
}

NtStatus SetMasterClock(Ks::Request* request, const uint8_t*, uint8_t*)
{
    return HasFilterContext(request) ? Kernel::StatusSuccess : Ks::StatusInvalidParameter1;
}

NtStatus GetSynthCaps(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    if (!HasFilterContext(request))
        return Ks::StatusInvalidParameter1;
    // Every kind answers the output caps on node 0, the single node of an input-only
    // filter included.
    const bool output = Ks::ReadU32(property + Ks::IdentifierSize) == 0;
    std::memset(data, 0, kSynthCapsSize);
    Ks::WriteGuid(data, output ? kSynthOutGuid : kSynthInGuid);
    Ks::WriteU32(data + 16, kSynthFlagExternal);
    Ks::WriteU32(data + 20, 0);
    Ks::WriteU32(data + 24, 1);
    Ks::WriteU32(data + 28, 0xFFFFFFFF);
    Ks::WriteU32(data + 32, 0xFFFFFFFF);
    Ks::WriteU32(data + 36, 0);
    const char* description = output ? "MIDI Out " : "MIDI In ";
    // The loop stops before copying the NUL, so the string is ended by the zeros that memset left.
    // "MIDI Out " fills bytes 40 to 57.
    for (uint32_t i = 0; description[i] != 0; ++i)
        Ks::WriteU16(data + 40 + 2 * i, uint16_t(description[i]));
    return Kernel::StatusSuccess;
}

NtStatus GetPortParameters(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    if (!HasFilterContext(request))
        return Ks::StatusInvalidParameter1;
    // The caller's parameters follow the node property and become the base of the answer, so
    // fields not written below go back as they came. Valid bits 3 with 4 groups return valid bits
    // 2, 1 group and StatusNotAllAssigned; valid bits 1 return 0 and success.
    std::memcpy(data, property + Ks::kNodePropertySize, kSynthPortParametersSize);
    uint32_t valid = Ks::ReadU32(data);
    // Only the channel groups can be asked for, and only one of them is there.
    valid &= kPortParamsChannelGroups;
    Ks::WriteU32(data, valid);
    // Read before the next line overwrites it, as the status depends on the count asked for.
    const uint32_t groups = Ks::ReadU32(data + 8);
    Ks::WriteU32(data + 8, 1);
    if (valid != 0 && groups != 1)
        return Ks::StatusNotAllAssigned;
    return Kernel::StatusSuccess;
}

NtStatus GetChannelGroups(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    if (!HasFilterContext(request))
        return Ks::StatusInvalidParameter1;
    Ks::WriteU32(data, 1);
    return Kernel::StatusSuccess;
}

NtStatus SetChannelGroups(Ks::Request* request, const uint8_t*, uint8_t*)
{
    return HasFilterContext(request) ? Kernel::StatusSuccess : Ks::StatusInvalidParameter1;
}

NtStatus GetLatencyClock(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    if (!HasFilterContext(request))
        return Ks::StatusInvalidParameter1;
    WriteU64(data, Now100ns() + kLatencyAhead);
    return Kernel::StatusSuccess;
}

const Ks::FilterDispatch kMidiFilterDispatch{&MidiFilterContext::Create, &MidiFilterContext::Close};

const Ks::PropertyItem kClockItems[] = {
    {kSynthMasterClock, &GetMasterClock, Ks::kNodePropertySize, 8, &SetMasterClock},
};
const Ks::PropertySet kFilterSets[] = {{&kPropSetSynthClock, kClockItems}};
const Ks::AutomationTable kFilterAutomation{kFilterSets, {}};

// The handlers get no buffer lengths, so these sizes must cover all they read and write.
// GetPortParameters reads its input from behind the node property, hence the sum in its row.
const Ks::PropertyItem kSynthItems[] = {
    {kSynthCaps, &GetSynthCaps, Ks::kNodePropertySize, kSynthCapsSize, nullptr},
    {kSynthPortParameters, &GetPortParameters, Ks::kNodePropertySize + kSynthPortParametersSize,
     kSynthPortParametersSize, nullptr},
    {kSynthChannelGroups, &GetChannelGroups, Ks::kNodePropertySize, 4, &SetChannelGroups},
    {kSynthLatencyClock, &GetLatencyClock, Ks::kNodePropertySize, 8, nullptr},
};
const Ks::PropertySet kNodeSets[] = {{&kPropSetSynth, kSynthItems}};
const Ks::AutomationTable kNodeAutomation{kNodeSets, {}};

} // namespace

const Ks::FilterDispatch& MidiFilterDispatch() { return kMidiFilterDispatch; }
const Ks::AutomationTable& MidiFilterAutomation() { return kFilterAutomation; }
const Ks::AutomationTable& MidiSynthNodeAutomation() { return kNodeAutomation; }

} // namespace Streaming
