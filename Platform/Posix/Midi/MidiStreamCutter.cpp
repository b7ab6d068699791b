/*
 * Runs a state machine over the bytes whose state outlives each call, so a message may begin in
 * one Cut and end in a later one. Short messages gather in mData until mNeed data bytes are there,
 * while system-exclusive bytes are not copied but handed on as runs of the caller's span.
 * TakeStatus sets up each short message, and Interrupt drops what is in progress between calls.
 */
#include "Platform/Posix/Midi/MidiStreamCutter.h"

#include "Platform/Midi.h"

namespace Platform::Posix {

namespace {

bool IsRealTime(uint8_t byte) { return byte >= 0xF8; }

} // namespace

void MidiStreamCutter::Cut(std::span<const uint8_t> bytes, Sink& sink)
{
    size_t runStart = 0; // of the system-exclusive bytes not yet handed over
    for (size_t at = 0; at < bytes.size(); ++at) {
        const uint8_t byte = bytes[at];
        if (IsRealTime(byte)) {
            if (mInSysEx && at > runStart)
                sink.OnSysEx(bytes.subspan(runStart, at - runStart), false);
            sink.OnShortMessage(byte);
            // The real-time byte splits the run: F0 01 F8 02 F7 gives F0 01, then F8, then 02 F7
            // as the end.
            runStart = at + 1;
            continue;
        }
        if (mInSysEx) {
            if (byte < 0x80)
                continue;
            if (byte == 0xF7) {
                mInSysEx = false;
                sink.OnSysEx(bytes.subspan(runStart, at + 1 - runStart), true);
                continue;
            }
            mInSysEx = false;
            sink.OnSysEx(bytes.subspan(runStart, at - runStart), true);
        }
        if (byte == 0xF0) {
            mInSysEx = true;
            // A system-exclusive message cancels running status, so data bytes after its F7 are
            // dropped until a new status byte comes.
            mStatus = 0;
            mHave = 0;
            runStart = at;
            continue;
        }
        if (byte >= 0x80) {
            TakeStatus(byte, sink);
            continue;
        }
        if (mStatus == 0)
            continue; // a stray data byte
        mData[mHave++] = byte;
        if (mHave < mNeed)
            continue;
        // 90 3C 7F gives 0x7F3C90 and C0 05 gives 0x05C0; the test on mNeed keeps out a second
        // byte left from an earlier message.
        sink.OnShortMessage(mStatus | uint32_t(mData[0]) << 8 | (mNeed > 1 ? uint32_t(mData[1]) << 16 : 0));
        mHave = 0;
        // Only channel messages run on; after a system common message data bytes are
        // strays.
        if (mStatus >= 0xF0)
            mStatus = 0;
    }
    if (mInSysEx && bytes.size() > runStart)
        sink.OnSysEx(bytes.subspan(runStart), false);
}

void MidiStreamCutter::TakeStatus(uint8_t status, Sink& sink)
{
    mHave = 0;
    mNeed = uint8_t(MidiShortMessageLength(status) - 1);
    mStatus = status == 0xF7 ? 0 : status; // an F7 outside a system-exclusive message ends nothing
    if (mNeed == 0 && mStatus != 0) {
        sink.OnShortMessage(mStatus);
        mStatus = 0;
    }
}

void MidiStreamCutter::Interrupt(Sink& sink)
{
    if (mInSysEx) {
        mInSysEx = false;
        sink.OnSysEx({}, true);
    }
    mStatus = 0;
    mHave = 0;
}

} // namespace Platform::Posix
