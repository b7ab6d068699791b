#pragma once
// Cuts the bytes a MIDI port sends into complete messages, however they were split
// into frames: short messages with running status expanded, and system-exclusive
// messages as runs of their bytes in order. A real-time byte (F8-FF) is a message of
// its own wherever it falls, inside a system-exclusive message or between a short
// message's bytes; any other status byte ends a system-exclusive message in progress
// and a short message not yet complete. Data bytes that belong to no message are
// dropped.
//
//   MidiStreamCutter cutter;
//   cutter.Cut(frameBytes, sink);   // sink.OnShortMessage(0x7F3C90) ...
//
// No I/O and no allocation: the runs handed to the sink point into the bytes given.
// Threading: one caller at a time.
#include <cstdint>
#include <span>

namespace Platform::Posix {

class MidiStreamCutter {
public:
    class Sink {
    public:
        // A complete short message: status in the low byte, then its data bytes.
        virtual void OnShortMessage(uint32_t message) = 0;
        // The next bytes of a system-exclusive message, the F0 in the first run.
        // `ends` when the message ends with them: they hold its F7, or a status byte
        // cut it short (they may then be empty).
        virtual void OnSysEx(std::span<const uint8_t> bytes, bool ends) = 0;

    protected:
        ~Sink() = default;
    };

    void Cut(std::span<const uint8_t> bytes, Sink& sink);
    // Ends a system-exclusive message in progress (as a status byte would) and forgets
    // a short message in progress and the running status, as after a gap in the
    // stream.
    void Interrupt(Sink& sink);
    bool InSysEx() const { return mInSysEx; }

private:
    void TakeStatus(uint8_t status, Sink& sink);

    bool mInSysEx = false;
    uint8_t mStatus = 0; // of the short message being read; kept after it completes for running status
    uint8_t mData[2] = {};
    uint8_t mHave = 0;
    uint8_t mNeed = 0;
};

} // namespace Platform::Posix
