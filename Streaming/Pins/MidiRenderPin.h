#pragma once
// The MIDI render pin: each event of the frames queued on it goes to the device
// through the pin's output client; a frame completes once the hub no longer refers
// to any of its events.
#include <cstdint>

#include "Streaming/Pins/MidiPin.h"

namespace Streaming {

class MidiRenderPin final : public MidiPin {
public:
    MidiRenderPin(Kernel::Ks::Pin* pin, MidiFilterContext* filter, DeviceContext* device, MidiFrameFormat format,
                  int32_t portIndex);

    Kernel::NtStatus Process();
    Kernel::NtStatus SetDeviceState(Kernel::Ks::KsState to, Kernel::Ks::KsState from);

    // MidiClientSink
    void OnBufferReleased(MidiOutputClient* client, const uint8_t* buffer) override;

private:
    struct Event {
        uint64_t time;
        const uint8_t* data;
        uint32_t length;
        uint32_t size; // the bytes it occupies in the frame
    };
    // The event at the edge's input offset; false when the rest of the frame is too
    // short for an event header.
    bool ReadEvent(const Kernel::Ks::StreamPointer* edge, uint64_t now, Event& event) const;
    void Flush();
    MidiOutputClient* Client() const;
};

} // namespace Streaming
