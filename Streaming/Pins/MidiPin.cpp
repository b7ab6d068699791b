/*
 * Holds what the MIDI capture and render pins share: client and device queries, format negotiation
 * and the dispatch tables through which kernel streaming drives both. CreatePin reads the
 * connection format and the factory's port index, builds the pin's context and registers it with
 * the filter; Close takes it out again. The client pointer is examined under mProcessingLock, the
 * lock under which the capture pin replaces it.
 */
#include "Streaming/Pins/MidiPin.h"

#include <cstring>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Filters/MidiFilterContext.h"
#include "Streaming/Filters/MidiFilterFactory.h"
#include "Streaming/Filters/MusicFormats.h"
#include "Streaming/Midi/MidiClients.h"
#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Pins/MidiCapturePin.h"
#include "Streaming/Pins/MidiRenderPin.h"
#include "Streaming/Pins/PinCommon.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

MidiPin::MidiPin(Ks::Pin* pin, MidiFilterContext* filter, DeviceContext* device, MidiFrameFormat format,
                 int32_t portIndex)
    : mPin(pin), mFilter(filter), mDevice(device), mFormat(format), mPortIndex(portIndex)
{
}

// The lock spans both the load and the call, so a capture pin cannot remove its client between
// them. It is not recursive: a caller already holding mProcessingLock would deadlock, here and in
// HasClient.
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

// A null device and every state other than Added and Started count as unusable. The capture pin
// then refuses to process and tells DeleteClones so when it drops its frames.
bool MidiPin::DeviceUsable() const
{
    return mDevice != nullptr && (mDevice->State() == PnpState::Added || mDevice->State() == PnpState::Started);
}

// Derived pins finish their own work first and call this last, as MidiCapturePin does after
// waiting for its deliveries.
void MidiPin::Close() { mFilter->RemovePin(this); }

void MidiPin::OnPortTableChanged(MidiClient* client, int32_t)
{
    // The client keeps its port and follows the table the port state holds now.
    MidiPortTable table = NoMidiPortTable();
    // Only productIndex is used from the copied table; the index passed in by the caller is
    // ignored.
    mDevice->MidiPorts()->CopyPortTable(table);
    client->SetTableId(table.productIndex);
}

NtStatus MidiPin_IntersectFormat(Ks::Filter*, Ks::Request*, const uint8_t*, const uint8_t* callerRange, const uint8_t*,
                                 uint32_t bufferSize, uint8_t* data, uint32_t* dataSize)
{
    // A range is refused only when both tests fail: one with another major format still passes if
    // its specifier is none.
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

// Judges the format the pin was connected with, not the arguments. CreatePin treats every
// subformat but DirectMusic as plain, so this check is what turns a third one away.
NtStatus MidiPin_SetDataFormat(Ks::Pin* pin, const uint8_t*, uint32_t, const uint8_t*)
{
    const Kernel::Guid sub = Ks::ReadGuid(pin->ConnectionFormat() + Ks::kDataFormatSubOffset);
    return sub == kSubtypeMidi || sub == kSubtypeDirectMusic ? Kernel::StatusSuccess : Ks::StatusNoMatch;
}

namespace {

// The frame format is the connection format's for the pin's whole life. The context
// is the pin's, in its bag, before the filter is checked: a refused create leaves it
// to the bag.
template <class PinType, bool capture> NtStatus CreatePin(Ks::Pin* pin, Ks::Request*)
{
    const Kernel::Guid sub = Ks::ReadGuid(pin->ConnectionFormat() + Ks::kDataFormatSubOffset);
    const MidiFrameFormat format = sub == kSubtypeDirectMusic ? MidiFrameFormat::DirectMusic : MidiFrameFormat::Plain;
    MidiFilterContext* filter = MidiFilterContext::FromFilter(pin->GetParentFilter());
    const MidiFilterFactory* factory = MidiFilterFactory::FromFactory(pin->GetParentFilter()->GetParentFactory());
    DeviceContext* device = DeviceContext::FromDevice(pin->GetParentFilter()->GetDevice());
    // Without a factory the index is -1, and a capture pin then adds no client on Acquire and runs
    // idle.
    const int32_t portIndex = factory == nullptr ? -1 : capture ? factory->InputIndex() : factory->OutputIndex();
    PinType* context = nullptr;
    const NtStatus status = CreatePinContext(pin, BagLock::Control, context, pin, filter, device, format, portIndex);
    if (!Kernel::IsSuccess(status))
        return status;
    // The constructor has already run with these pointers, so pin constructors must tolerate a
    // null filter or device.
    if (filter == nullptr || device == nullptr)
        return Kernel::StatusInsufficientResources;
    return filter->AddPin(context, capture);
}

// Every state change of a MIDI pin succeeds, even without a context.
const Ks::PinDispatch kMidiCaptureDispatch{
    &CreatePin<MidiCapturePin, true>, &DispatchClose<MidiCapturePin>,
    &DispatchProcess<MidiCapturePin>, nullptr,
    &MidiPin_SetDataFormat,           &DispatchSetState<MidiCapturePin, Kernel::StatusSuccess>,
};
// Differs from the capture table in the pin class and the false flag, which makes CreatePin take
// the factory's output index and register the pin as not capturing.
const Ks::PinDispatch kMidiRenderDispatch{
    &CreatePin<MidiRenderPin, false>, &DispatchClose<MidiRenderPin>,
    &DispatchProcess<MidiRenderPin>,  nullptr,
    &MidiPin_SetDataFormat,           &DispatchSetState<MidiRenderPin, Kernel::StatusSuccess>,
};

} // namespace

// The tables have static storage, so the returned references stay valid while the driver is
// loaded.
const Ks::PinDispatch& MidiCapturePinDispatch() { return kMidiCaptureDispatch; }
const Ks::PinDispatch& MidiRenderPinDispatch() { return kMidiRenderDispatch; }

} // namespace Streaming
