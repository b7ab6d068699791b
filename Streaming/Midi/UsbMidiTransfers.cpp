/*
 * Moves USB-MIDI packets between the hub and the bulk pipes. Outgoing events gather in one buffer
 * bound to one pipe, which is sent when no further four-byte event fits, when the pipe changes or
 * on a flush; a whole incoming read goes to the hub in one call.
 */
#include "Streaming/Midi/UsbMidiTransfers.h"

#include <algorithm>
#include <cstring>

#include "Streaming/Midi/MidiHub.h"
#include "Streaming/Usb/UsbTransport.h"

namespace Streaming {

UsbPipe* MidiBulkWriter::FindMidiOutPipe()
{
    UsbPipe* last = nullptr;
    UsbPipe* pipe = nullptr;
    uint32_t index = 0;
    while (mTransport.NextPipe(pipe, index)) {
        const Kernel::Usb::PipeType type = pipe->info.pipeType;
        if (pipe->format.midi && !pipe->IsIn() &&
            (type == Kernel::Usb::PipeType::Bulk || type == Kernel::Usb::PipeType::Interrupt))
            last = pipe;
    }
    return last;
}

int32_t MidiBulkWriter::Send()
{
    const int32_t status = mTransport.SendBulk(mPipe, mData, mFilled);
    // The buffer is emptied whatever the status, so the events of a failed send are dropped and
    // the next event starts a new transfer.
    mFilled = 0;
    mPipe = nullptr;
    return status;
}

int32_t MidiBulkWriter::QueueMidiEvent(const uint8_t packet[4], uint32_t port)
{
    UsbPipe* pipe = FindMidiOutPipe();
    if (pipe == nullptr)
        return Kernel::StatusUnsuccessful;
    if (mFilled != 0 && pipe != mPipe)
        Send(); // the pipes changed under a half-filled transfer
    if (mFilled == 0) {
        mPipe = pipe;
        // The second limit keeps writes inside mData.
        mCapacity = std::min<uint32_t>(pipe->info.maximumPacketSize, kMaxTransferBytes);
        if (mCapacity < 4)
            return Kernel::StatusUnsuccessful;
    }
    mData[mFilled] = uint8_t(port << 4 | (packet[0] & 0x0F));
    std::memcpy(mData + mFilled + 1, packet + 1, 3);
    mFilled += 4;
    // With a capacity of 64, the sixteenth event fills the buffer and triggers the send.
    if (mCapacity - mFilled >= 4)
        return 0;
    const int32_t status = Send();
    return Kernel::IsSuccess(status) ? 1 : status;
}

void MidiBulkWriter::FlushMidiOut()
{
    if (mFilled != 0)
        Send(); // a failed send is not retried
}

uint32_t MidiBulkWriter::SendsInFlight()
{
    UsbPipe* pipe = FindMidiOutPipe();
    if (pipe == nullptr)
        return 0;
    // A negative count is clamped first, since the cast would turn it into a huge number.
    return uint32_t(std::max(0, pipe->sendsInFlight.load(std::memory_order_acquire)));
}

bool DeliverUsbMidiPackets(MidiHub& hub, uint64_t time, const uint8_t* bytes, uint32_t length)
{
    // One call for the whole read, so the hub's locks are taken once rather than per packet.
    return hub.DeliverInputPackets(time, bytes, length / 4) >= 0;
}

} // namespace Streaming
