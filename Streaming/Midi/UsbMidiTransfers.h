#pragma once
// USB-MIDI event packets on the device's bulk pipes. MidiBulkWriter packs the
// output pump's packets, with their cable numbers, into bulk transfers of the last
// MIDI OUT pipe, one wMaxPacketSize at a time; DeliverUsbMidiPackets decodes what a
// MIDI IN read brought and hands each packet to the hub.
//
// Threading: the writer is used by the output pump only (DISPATCH_LEVEL, one tick
// at a time); the decoder runs in the bulk read completion.
#include <cstdint>

#include "Streaming/Midi/MidiOutputPump.h"

namespace Streaming {

class MidiHub;
class UsbTransport;
struct UsbPipe;

class MidiBulkWriter final : public MidiPacketSink {
public:
    static constexpr uint32_t kMaxTransferBytes = 1024;

    explicit MidiBulkWriter(UsbTransport& transport) : mTransport(transport) {}
    MidiBulkWriter(const MidiBulkWriter&) = delete;
    MidiBulkWriter& operator=(const MidiBulkWriter&) = delete;

    // Kernel statuses: StatusUnsuccessful without a MIDI OUT pipe (the packet is
    // dropped); 1 when the transfer filled and was sent; a failed send's status.
    int32_t QueueMidiEvent(const uint8_t packet[4], uint32_t port) override;
    void FlushMidiOut() override;
    uint32_t SendsInFlight() override;

private:
    UsbPipe* FindMidiOutPipe();
    int32_t Send();

    UsbTransport& mTransport;
    UsbPipe* mPipe = nullptr; // the pipe of the transfer being filled
    uint32_t mCapacity = 0;
    uint32_t mFilled = 0;
    uint8_t mData[kMaxTransferBytes] = {};
};

// Delivers every whole four-byte packet of a bulk read (cable = port, stamped with
// `time`); a trailing partial packet is not read. False when a delivery failed,
// which tells the caller to stop MIDI transfers; the remaining packets are dropped.
bool DeliverUsbMidiPackets(MidiHub& hub, uint64_t time, const uint8_t* bytes, uint32_t length);

} // namespace Streaming
