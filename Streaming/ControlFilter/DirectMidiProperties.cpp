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

constexpr uint32_t P = Ks::IdentifierSize;
constexpr uint32_t PI = Ks::IndexedIdentifierSize;

using Check = ControlTarget::Check;

#define BEGIN(check)                                                                                              \
    ControlTarget target;                                                                                          \
    if (const NtStatus begun = ControlTarget::Begin(request, check, target); !Kernel::IsSuccess(begun))                           \
        return begun;                                                                                              \
    DirectMidiClient& client = target.context->DirectMidi();

NtStatus GetOutputCount(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    WriteU32(data, client.PortCount(true));
    return Kernel::StatusSuccess;
}

NtStatus GetInputCount(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    WriteU32(data, client.PortCount(false));
    return Kernel::StatusSuccess;
}

NtStatus SetEvent(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    return client.SetEvent(request, ReadU32(data));
}

NtStatus ClearEvent(Ks::Request* request, const uint8_t*, uint8_t*)
{
    BEGIN(Check::None);
    client.ClearEvent();
    return Kernel::StatusSuccess;
}

NtStatus OpenOutput(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    return client.Open(true, ReadU32(data));
}

NtStatus OpenInput(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    return client.Open(false, ReadU32(data));
}

NtStatus CloseOutput(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::None);
    client.Close(true, ReadU32(data));
    return Kernel::StatusSuccess;
}

NtStatus CloseInput(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::None);
    client.Close(false, ReadU32(data));
    return Kernel::StatusSuccess;
}

NtStatus CloseAll(Ks::Request* request, const uint8_t*, uint8_t*)
{
    BEGIN(Check::None);
    client.CloseAll();
    return Kernel::StatusSuccess;
}

NtStatus GetOpenOutputs(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    WriteU32(data, client.OpenMask(true));
    return Kernel::StatusSuccess;
}

NtStatus GetOpenInputs(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    WriteU32(data, client.OpenMask(false));
    return Kernel::StatusSuccess;
}

NtStatus GetPendingInputs(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    WriteU32(data, client.PendingInputsMask());
    return Kernel::StatusSuccess;
}

NtStatus GetRead(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    BEGIN(Check::Ready);
    return client.Read(request, ReadU32(property + kMidiReadPortOffset), ReadU32(property + kMidiReadBufferOffset),
                       ReadU32(property + kMidiReadLengthOffset), data);
}

NtStatus SetWrite(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    return client.Write(request, ReadU32(data), ReadU32(data + kMidiWriteBufferOffset),
                        ReadU32(data + kMidiWriteLengthOffset));
}

NtStatus GetOutputName(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    BEGIN(Check::Product);
    return client.DescribePort(true, ReadU32(property + Ks::IdentifierSize), data);
}

NtStatus GetInputName(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    BEGIN(Check::Product);
    return client.DescribePort(false, ReadU32(property + Ks::IdentifierSize), data);
}

#undef BEGIN

const Ks::PropertyItem kItems[] = {
    {kDirectMidiOutputCount, &GetOutputCount, P, 4, nullptr},
    {kDirectMidiInputCount, &GetInputCount, P, 4, nullptr},
    {kDirectMidiSetEvent, nullptr, P, 8, &SetEvent},
    {kDirectMidiClearEvent, nullptr, P, 4, &ClearEvent},
    {kDirectMidiOpenOutput, nullptr, P, 4, &OpenOutput},
    {kDirectMidiOpenInput, nullptr, P, 4, &OpenInput},
    {kDirectMidiCloseOutput, nullptr, P, 4, &CloseOutput},
    {kDirectMidiCloseInput, nullptr, P, 4, &CloseInput},
    {kDirectMidiCloseAll, nullptr, P, 4, &CloseAll},
    {kDirectMidiOpenOutputsMask, &GetOpenOutputs, P, 4, nullptr},
    {kDirectMidiOpenInputsMask, &GetOpenInputs, P, 4, nullptr},
    {kDirectMidiPendingInputsMask, &GetPendingInputs, P, 4, nullptr},
    {kDirectMidiRead, &GetRead, kMidiReadPropertySize, kMidiReadResultSize, nullptr},
    {kDirectMidiWrite, nullptr, P, kMidiWriteSize, &SetWrite},
    {kDirectMidiOutputName, &GetOutputName, PI, kDescriptionSize, nullptr},
    {kDirectMidiInputName, &GetInputName, PI, kDescriptionSize, nullptr},
};

} // namespace

std::span<const Ks::PropertyItem> DirectMidiPropertyItems() { return kItems; }

} // namespace Streaming
