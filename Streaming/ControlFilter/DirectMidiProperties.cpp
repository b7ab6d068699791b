// The direct-MIDI set: every item acts on the calling handle's DirectMidiClient.
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/ControlFilter/ControlTarget.h"
#include "Streaming/ControlFilter/DirectSets.h"

namespace Streaming {

namespace Ks = Kernel::Ks;
using Kernel::NtStatus;
using Ks::ReadU32;
using Ks::WriteU32;

namespace {

using Check = ControlTarget::Check;

// Every handler of this table reaches its client here, so the handlers keep no state of their own.
// target.context is used without a test and has to be set by then.
DirectMidiClient& DirectMidi(const ControlTarget& target) { return target.context->DirectMidi(); }

NtStatus GetOutputCount(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    // PortCount stops at 32 ports, so port numbers derived from this count fit the 32-bit masks
    // that the mask items return.
    WriteU32(data, DirectMidi(target).PortCount(true));
    return Kernel::StatusSuccess;
}

NtStatus GetInputCount(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, DirectMidi(target).PortCount(false));
    return Kernel::StatusSuccess;
}

NtStatus SetEvent(const ControlTarget& target, Ks::Request* request, const uint8_t*, uint8_t* data)
{
    // The item carries 8 bytes of data, but only the first four are read as the event handle.
    return DirectMidi(target).SetEvent(request, ReadU32(data));
}

NtStatus ClearEvent(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t*)
{
    // Runs under Check::None, so a handle can give up its event even where the Ready check would
    // refuse it. The 4 data bytes the item declares are not read.
    DirectMidi(target).ClearEvent();
    return Kernel::StatusSuccess;
}

NtStatus OpenOutput(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    // The client's status becomes the answer to the request, unlike the close items, which report
    // success whatever they find.
    return DirectMidi(target).Open(true, ReadU32(data));
}

NtStatus OpenInput(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    return DirectMidi(target).Open(false, ReadU32(data));
}

NtStatus CloseOutput(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    // Closing a port that is not open, or an index of 32 or more, changes nothing, so there is no
    // failure to report.
    DirectMidi(target).Close(true, ReadU32(data));
    return Kernel::StatusSuccess;
}

NtStatus CloseInput(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    DirectMidi(target).Close(false, ReadU32(data));
    return Kernel::StatusSuccess;
}

NtStatus CloseAll(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t*)
{
    DirectMidi(target).CloseAll();
    return Kernel::StatusSuccess;
}

NtStatus GetOpenOutputs(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, DirectMidi(target).OpenMask(true));
    return Kernel::StatusSuccess;
}

NtStatus GetOpenInputs(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, DirectMidi(target).OpenMask(false));
    return Kernel::StatusSuccess;
}

NtStatus GetPendingInputs(const ControlTarget& target, Ks::Request*, const uint8_t*, uint8_t* data)
{
    WriteU32(data, DirectMidi(target).PendingInputsMask());
    return Kernel::StatusSuccess;
}

NtStatus GetRead(const ControlTarget& target, Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    // The arguments sit in the property (port at 24, buffer at 32, length at 40) because the data
    // area is the 16-byte result. When Read answers StatusPending, the result is written later
    // through the request, not through data.
    return DirectMidi(target).Read(request, ReadU32(property + kMidiReadPortOffset),
                                   ReadU32(property + kMidiReadBufferOffset), ReadU32(property + kMidiReadLengthOffset),
                                   data);
}

NtStatus SetWrite(const ControlTarget& target, Ks::Request* request, const uint8_t*, uint8_t* data)
{
    // A write has no result, so its arguments travel in the data instead: port at 0, buffer at 8,
    // length at 16, 24 bytes in all.
    return DirectMidi(target).Write(request, ReadU32(data), ReadU32(data + kMidiWriteBufferOffset),
                                    ReadU32(data + kMidiWriteLengthOffset));
}

NtStatus GetOutputName(const ControlTarget& target, Ks::Request*, const uint8_t* property, uint8_t* data)
{
    // The port index follows the identifier in the property. DescribePort looks it up in the
    // product's current table, so no port has to be open.
    return DirectMidi(target).DescribePort(true, ReadU32(property + Ks::IdentifierSize), data);
}

NtStatus GetInputName(const ControlTarget& target, Ks::Request*, const uint8_t* property, uint8_t* data)
{
    return DirectMidi(target).DescribePort(false, ReadU32(property + Ks::IdentifierSize), data);
}

// Each item has either a get or a set handler, and the null one marks the direction it lacks. The
// items that only let go of something (event, ports) use Check::None, so that cleaning up is not
// refused. The two names need just Check::Product, and the rest need Check::Ready.
const Ks::PropertyItem kDirectMidiItems[] = {
    {kDirectMidiOutputCount, &OnTarget<Check::Ready, GetOutputCount>, P, 4, nullptr},
    {kDirectMidiInputCount, &OnTarget<Check::Ready, GetInputCount>, P, 4, nullptr},
    {kDirectMidiSetEvent, nullptr, P, 8, &OnTarget<Check::Ready, SetEvent>},
    {kDirectMidiClearEvent, nullptr, P, 4, &OnTarget<Check::None, ClearEvent>},
    {kDirectMidiOpenOutput, nullptr, P, 4, &OnTarget<Check::Ready, OpenOutput>},
    {kDirectMidiOpenInput, nullptr, P, 4, &OnTarget<Check::Ready, OpenInput>},
    {kDirectMidiCloseOutput, nullptr, P, 4, &OnTarget<Check::None, CloseOutput>},
    {kDirectMidiCloseInput, nullptr, P, 4, &OnTarget<Check::None, CloseInput>},
    {kDirectMidiCloseAll, nullptr, P, 4, &OnTarget<Check::None, CloseAll>},
    {kDirectMidiOpenOutputsMask, &OnTarget<Check::Ready, GetOpenOutputs>, P, 4, nullptr},
    {kDirectMidiOpenInputsMask, &OnTarget<Check::Ready, GetOpenInputs>, P, 4, nullptr},
    {kDirectMidiPendingInputsMask, &OnTarget<Check::Ready, GetPendingInputs>, P, 4, nullptr},
    {kDirectMidiRead, &OnTarget<Check::Ready, GetRead>, kMidiReadPropertySize, kMidiReadResultSize, nullptr},
    {kDirectMidiWrite, nullptr, P, kMidiWriteSize, &OnTarget<Check::Ready, SetWrite>},
    {kDirectMidiOutputName, &OnTarget<Check::Product, GetOutputName>, PI, kDescriptionSize, nullptr},
    {kDirectMidiInputName, &OnTarget<Check::Product, GetInputName>, PI, kDescriptionSize, nullptr},
};

} // namespace

// The array has static storage, so the span stays valid after the call.
std::span<const Ks::PropertyItem> DirectMidiPropertyItems() { return kDirectMidiItems; }

} // namespace Streaming
