/*
 * Turns packed short messages and runs of long-message bytes into sequencer events, and events
 * back into bytes, through three library coders that live as long as the object. Output goes
 * through the two encoders, one event per call, so a caller with a long run calls again with the
 * bytes left over. Input is decoded into a buffer the object owns and then split, one message per
 * call, until the splitter returns 0.
 */
#include "Platform/Posix/Midi/AlsaMidiCoding.h"

#include <new>

#include "Platform/Midi.h"

namespace Platform::Posix {

namespace {

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;

snd_midi_event_t* MakeCoder(size_t bufferSize)
{
    snd_midi_event_t* coder = nullptr;
    if (snd_midi_event_new(bufferSize, &coder) < 0 || coder == nullptr)
        throw std::bad_alloc();
    return coder;
}

} // namespace

AlsaMidiCoding::AlsaMidiCoding() : mDecoded(kSysExChunk)
{
    try {
        // A short message never needs more than its three bytes.
        mShortEncoder = MakeCoder(4);
        mLongEncoder = MakeCoder(kSysExChunk);
        mDecoder = MakeCoder(kSysExChunk);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the coders already made are
        // freed here. The decoder is made last and needs no such step.
        if (mShortEncoder != nullptr)
            snd_midi_event_free(mShortEncoder);
        if (mLongEncoder != nullptr)
            snd_midi_event_free(mLongEncoder);
        throw;
    }
    // Callers take every message on its own, so the decoder must not leave out a
    // repeated status byte.
    snd_midi_event_no_status(mDecoder, 1);
}

AlsaMidiCoding::~AlsaMidiCoding()
{
    snd_midi_event_free(mShortEncoder);
    snd_midi_event_free(mLongEncoder);
    snd_midi_event_free(mDecoder);
}

bool AlsaMidiCoding::EncodeShort(uint32_t message, snd_seq_event_t& event)
{
    // Lowest byte first: 0x7F4090 becomes 0x90, 0x40, 0x7F.
    const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                              static_cast<uint8_t>(message >> 16)};
    const uint8_t status = bytes[0];
    if (status < 0x80 || status == kSysExStart || status == kSysExEnd)
        return false;
    const long length = MidiShortMessageLength(status);
    // Whatever an earlier refused message left half done must not run into this one.
    snd_midi_event_reset_encode(mShortEncoder);
    snd_seq_ev_clear(&event);
    const long used = snd_midi_event_encode(mShortEncoder, bytes, length, &event);
    return used == length && event.type != SND_SEQ_EVENT_NONE;
}

bool AlsaMidiCoding::EncodeLong(std::span<const uint8_t> bytes, size_t& used, snd_seq_event_t& event)
{
    used = 0;
    snd_seq_ev_clear(&event);
    while (used < bytes.size()) {
        // Byte by byte, so `used` is exact whichever way the library counts.
        const int complete = snd_midi_event_encode_byte(mLongEncoder, bytes[used], &event);
        // Counted before either test, so the byte that completes an event or is refused is
        // consumed too and the caller moves past it. A 300-byte message gives 256 on the first
        // call and 44 on the second.
        ++used;
        if (complete > 0 && event.type != SND_SEQ_EVENT_NONE)
            return true;
        if (complete < 0) {
            snd_midi_event_reset_encode(mLongEncoder);
            snd_seq_ev_clear(&event);
        }
    }
    return false;
}

void AlsaMidiCoding::ResetLong() { snd_midi_event_reset_encode(mLongEncoder); }

bool AlsaMidiCoding::Decode(const snd_seq_event_t& event, std::span<const uint8_t>& bytes)
{
    bytes = {};
    // The buffer grows to the largest event seen and never shrinks; growing it invalidates the
    // bytes handed out before.
    if (snd_seq_ev_is_variable(&event) && event.data.ext.len > mDecoded.size())
        mDecoded.resize(event.data.ext.len);
    const long count = snd_midi_event_decode(mDecoder, mDecoded.data(), static_cast<long>(mDecoded.size()), &event);
    if (count <= 0)
        return false;
    bytes = std::span<const uint8_t>(mDecoded.data(), static_cast<size_t>(count));
    return true;
}

size_t AlsaMidiCoding::NextShortMessage(std::span<const uint8_t> bytes, uint32_t& message)
{
    message = 0;
    if (bytes.empty())
        return 0;
    const uint8_t status = bytes[0];
    if (status < 0x80 || status == kSysExStart || status == kSysExEnd)
        return 0;
    const size_t length = MidiShortMessageLength(status);
    if (bytes.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        // A status byte among the data means the message was cut short: 0x90 0x40 0x90 returns 0.
        if (bytes[i] >= 0x80)
            return 0;
    }
    for (size_t i = 0; i < length; ++i)
        message |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return length;
}

} // namespace Platform::Posix
