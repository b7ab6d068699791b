#pragma once
// Bytes to sequencer events and back, through the ALSA library's MIDI event coder.
// Short messages and long ones have coders of their own, so a short message sent in
// the middle of a system-exclusive message that spans several long sends does not
// lose the bytes the long coder still holds. Decoding never uses running status:
// every short message the input delivers carries its status byte.
//
//   AlsaMidiCoding coding;
//   snd_seq_event_t event;
//   if (coding.EncodeShort(0x7F4090, event)) ... send the note on ...
//
// Threading: one thread at a time per object.
#include <alsa/asoundlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Platform::Posix {

class AlsaMidiCoding {
public:
    // The most system-exclusive bytes one encoded event carries; longer messages go
    // out as several events, as the sequencer's own MIDI ports pass them on.
    static constexpr size_t kSysExChunk = 256;

    // Throws std::bad_alloc when the library cannot make its coders.
    AlsaMidiCoding();
    ~AlsaMidiCoding();
    AlsaMidiCoding(const AlsaMidiCoding&) = delete;
    AlsaMidiCoding& operator=(const AlsaMidiCoding&) = delete;

    // The event of one short message (status byte in the low 8 bits, the bytes its
    // status defines after it); false when they make no complete message.
    bool EncodeShort(uint32_t message, snd_seq_event_t& event);

    // Encodes from the front of `bytes` until one event is complete: true with the
    // event and `used` the bytes taken; false with `used` all of them when none
    // completes (an unfinished system-exclusive message stays in the coder and goes on
    // with the next call). A system-exclusive event's data lives in the coder until
    // the next call.
    bool EncodeLong(std::span<const uint8_t> bytes, size_t& used, snd_seq_event_t& event);
    // Forgets an unfinished long message.
    void ResetLong();

    // The MIDI bytes an event carries; false for events that carry none (port and
    // client announcements, queue control and the like). The bytes live in the
    // object until the next call.
    bool Decode(const snd_seq_event_t& event, std::span<const uint8_t>& bytes);

    // The short message at the front of decoded bytes, status byte in the low 8 bits;
    // the bytes it takes, or 0 when the front holds no complete short message.
    static size_t NextShortMessage(std::span<const uint8_t> bytes, uint32_t& message);

private:
    snd_midi_event_t* mShortEncoder = nullptr;
    snd_midi_event_t* mLongEncoder = nullptr;
    snd_midi_event_t* mDecoder = nullptr;
    std::vector<uint8_t> mDecoded;
};

} // namespace Platform::Posix
