#include "Streaming/Pins/MidiPin.h"

#include <cstring>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Filters/MusicFormats.h"
#include "Streaming/Midi/MidiClients.h"
#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Pins/MidiCapturePin.h"
#include "Streaming/Pins/MidiRenderPin.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

MidiPin::MidiPin(Ks::Pin* pin, MidiFilterContext* filter, DeviceContext* device, MidiFrameFormat format,
                 int32_t portIndex)
    : mPin(pin), mFilter(filter), mDevice(device), mFormat(format), mPortIndex(portIndex)
{
}

bool MidiPin::IsClientActive()
{
    Kernel::InStackQueuedLock processing(mProcessingLock);
    MidiClient* client = mClient.load();
    return client != nullptr && client->IsActive();
}

bool MidiPin::HasClient()
{
    Kernel::InStackQueuedLock processing(mProcessingLock);
    return mClient != nullptr;
}

bool MidiPin::DeviceUsable() const
{
    return mDevice != nullptr && (mDevice->State() == PnpState::Added || mDevice->State() == PnpState::Started);
}

void MidiPin::StoreState(Ks::KsState state)
{
    Kernel::InStackQueuedLock processing(mProcessingLock);
    mState.store(state, std::memory_order_release);
}

void MidiPin::OnPortTableChanged(MidiClient* client, int32_t)
{
    // The client keeps its port and follows the table the port state holds now.
    MidiPortTable table = NoMidiPortTable();
    mDevice->MidiPorts()->CopyPortTable(table);
    client->SetTableId(table.productIndex);
}

NtStatus MidiPin_IntersectFormat(Ks::Filter*, Ks::Request*, const uint8_t*, const uint8_t* callerRange, const uint8_t*,
                                 uint32_t bufferSize, uint8_t* data, uint32_t* dataSize)
{
    if (Ks::ReadGuid(callerRange + Ks::kDataFormatSpecifierOffset) != Ks::kSpecifierNone &&
        Ks::ReadGuid(callerRange + Ks::kDataFormatMajorOffset) != kFormatTypeMusic)
        return Kernel::StatusInvalidParameter;
    *dataSize = Ks::kDataFormatSize;
    if (bufferSize == 0)
        return Kernel::StatusBufferOverflow;
    if (bufferSize < Ks::kDataFormatSize)
        return Kernel::StatusBufferTooSmall;
    std::memcpy(data, callerRange, Ks::kDataFormatSize);
    return Kernel::StatusSuccess;
}

NtStatus MidiPin_SetDataFormat(Ks::Pin* pin, const uint8_t*, uint32_t, const uint8_t*)
{
    const Kernel::Guid sub = Ks::ReadGuid(pin->ConnectionFormat() + Ks::kDataFormatSubOffset);
    return sub == kSubtypeMidi || sub == kSubtypeDirectMusic ? Kernel::StatusSuccess : Ks::StatusNoMatch;
}

namespace {

template <class PinType> PinType* ContextOf(Ks::Pin* pin) { return static_cast<PinType*>(MidiPin::FromPin(pin)); }

template <class PinType> NtStatus Close(Ks::Pin* pin, Ks::Request*)
{
    if (PinType* context = ContextOf<PinType>(pin))
        context->Close();
    return Kernel::StatusSuccess;
}

template <class PinType> NtStatus Process(Ks::Pin* pin)
{
    PinType* context = ContextOf<PinType>(pin);
    return context != nullptr ? context->Process() : Kernel::StatusPending;
}

template <class PinType> NtStatus SetState(Ks::Pin* pin, Ks::KsState to, Ks::KsState from)
{
    PinType* context = ContextOf<PinType>(pin);
    return context != nullptr ? context->SetDeviceState(to, from) : Kernel::StatusSuccess;
}

const Ks::PinDispatch kCaptureDispatch{
    &MidiCapturePin::Create, &Close<MidiCapturePin>, &Process<MidiCapturePin>,
    nullptr,                 &MidiPin_SetDataFormat, &SetState<MidiCapturePin>,
};
const Ks::PinDispatch kRenderDispatch{
    &MidiRenderPin::Create, &Close<MidiRenderPin>,  &Process<MidiRenderPin>,
    nullptr,                &MidiPin_SetDataFormat, &SetState<MidiRenderPin>,
};

} // namespace

const Ks::PinDispatch& MidiCapturePinDispatch() { return kCaptureDispatch; }
const Ks::PinDispatch& MidiRenderPinDispatch() { return kRenderDispatch; }

} // namespace Streaming
