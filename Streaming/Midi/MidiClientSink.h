#pragma once
// The callbacks of a MIDI client, implemented by whatever owns the client (a MIDI
// pin or a direct-MIDI handle). They arrive from the USB completion path and the
// output pump at up to DISPATCH_LEVEL, sometimes under the port state's locks, so
// they must not wait and must not add or remove clients.
#include <cstdint>

namespace Streaming {

class MidiClient;
class MidiInputClient;
class MidiOutputClient;

class MidiClientSink {
public:
    // A message arrived while the client's ring was empty. Nonzero asks for it to be
    // stored in the ring as well; zero means the owner took it.
    virtual int32_t OnImmediateMessage(MidiInputClient* client, uint64_t time, const uint8_t* bytes,
                                       uint32_t length, bool complete) = 0;
    // The client's ring went from empty to holding a message.
    virtual void OnDataAvailable(MidiInputClient* client) = 0;
    // The hub no longer refers to a buffer that a write of this client handed it.
    virtual void OnBufferReleased(MidiOutputClient* client, const uint8_t* buffer) = 0;
    // The port table is no longer the one the client was opened against.
    virtual void OnPortTableChanged(MidiClient* client, int32_t tableId) = 0;

protected:
    ~MidiClientSink() = default;
};

} // namespace Streaming
