// What every backend's open devices share: the buffer bookkeeping and the callbacks.
#include "Platform/Midi.h"

namespace Platform {

namespace {

// Prepared outlasts a single transfer: queueing and giving back leave it set, so one Prepare
// serves until Unprepare. Preparing twice just sets the flag again.
uint32_t PrepareBuffer(MidiBuffer& buffer)
{
    if (buffer.data == nullptr || buffer.length == 0)
        return kMidiInvalidParameter;
    if ((buffer.flags & kMidiBufferQueued) != 0)
        return kMidiStillPlaying;
    buffer.flags |= kMidiBufferPrepared;
    return kMidiOk;
}

// Also succeeds on a buffer that was not prepared; only one still queued is turned away, because
// the device holds it.
uint32_t UnprepareBuffer(MidiBuffer& buffer)
{
    if ((buffer.flags & kMidiBufferQueued) != 0)
        return kMidiStillPlaying;
    buffer.flags &= ~kMidiBufferPrepared;
    return kMidiOk;
}

// Hands the buffer to the device; kMidiOk when it may.
uint32_t QueueBuffer(MidiBuffer& buffer)
{
    if ((buffer.flags & kMidiBufferPrepared) == 0)
        return kMidiUnprepared;
    if ((buffer.flags & kMidiBufferQueued) != 0)
        return kMidiStillPlaying;
    // Done goes as Queued comes, so the two are not set together and Done speaks of the latest
    // transfer.
    buffer.flags = (buffer.flags & ~kMidiBufferDone) | kMidiBufferQueued;
    return kMidiOk;
}

} // namespace

uint32_t MidiShortMessageLength(uint8_t status)
{
    // The length counts the status byte: 0x90 gives 3, 0xC0 gives 2, 0xF8 gives 1.
    // MidiStreamCutter takes one off to learn how many data bytes to await.
    if ((status >= 0x80 && status <= 0xBF) || (status >= 0xE0 && status <= 0xEF) || status == 0xF2)
        return 3;
    if ((status >= 0xC0 && status <= 0xDF) || status == 0xF1 || status == 0xF3)
        return 2;
    return 1;
}

uint32_t MidiInput::Prepare(MidiBuffer& buffer) { return PrepareBuffer(buffer); }

uint32_t MidiInput::Unprepare(MidiBuffer& buffer) { return UnprepareBuffer(buffer); }

uint32_t MidiInput::AddBuffer(MidiBuffer& buffer)
{
    uint32_t result = QueueBuffer(buffer);
    if (result != kMidiOk)
        return result;
    // Cleared before the device gets the buffer, since SysExBufferQueue writes after the bytes
    // already recorded.
    buffer.bytesRecorded = 0;
    result = DoAddBuffer(buffer);
    if (result != kMidiOk)
        buffer.flags &= ~kMidiBufferQueued;
    return result;
}

void MidiInput::GiveBack(MidiBuffer& buffer, bool error)
{
    // The flags change before the callback runs, so the callback finds the buffer free to queue
    // again or unprepare.
    buffer.flags = (buffer.flags & ~kMidiBufferQueued) | kMidiBufferDone;
    Notify(error ? MidiInputEvent::LongError : MidiInputEvent::LongData, reinterpret_cast<uintptr_t>(&buffer));
}

void MidiInput::Notify(MidiInputEvent event, uintptr_t param1, uintptr_t param2)
{
    if (mCallback != nullptr)
        mCallback(mInstance, event, param1, param2);
}

uint32_t MidiOutput::Prepare(MidiBuffer& buffer) { return PrepareBuffer(buffer); }

uint32_t MidiOutput::Unprepare(MidiBuffer& buffer) { return UnprepareBuffer(buffer); }

uint32_t MidiOutput::SendLong(MidiBuffer& buffer)
{
    uint32_t result = QueueBuffer(buffer);
    if (result != kMidiOk)
        return result;
    result = DoSendLong(buffer);
    // A refused buffer brings no Done event; taking Queued off lets the caller send it again or
    // unprepare it.
    if (result != kMidiOk)
        buffer.flags &= ~kMidiBufferQueued;
    return result;
}

void MidiOutput::Finished(MidiBuffer& buffer)
{
    buffer.flags = (buffer.flags & ~kMidiBufferQueued) | kMidiBufferDone;
    Notify(MidiOutputEvent::Done, &buffer);
}

void MidiOutput::Notify(MidiOutputEvent event, MidiBuffer* buffer)
{
    if (mCallback != nullptr)
        mCallback(mInstance, event, buffer);
}

} // namespace Platform
