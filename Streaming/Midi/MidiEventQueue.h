#pragma once
// Time-stamped MIDI events from the device waiting for their readers (the MIDI pins
// and the direct MIDI clients). A ring of 1024 events that holds at most 1023: a
// new event when the ring is full retires the oldest. Messages of up to three bytes
// live inside their event; system-exclusive data (and any longer message) goes into
// a chunk list attached to the event and can be read out in pieces while it is
// still arriving.
//
// Threading: the writer (USB completion, DISPATCH_LEVEL) and the readers meet only
// under the queue's spin lock; a chunk list's own lock is taken inside it.
#include <cstdint>

#include "Platform/Kernel/SpinLock.h"
#include "Streaming/Kernels/Result.h"
#include "Streaming/Midi/ChunkList.h"

namespace Streaming {

struct MidiEvent {
    uint32_t timeLow;
    uint32_t timeHigh;
    uint8_t inlineLength;
    uint8_t inlineBytes[3];
    SysExChunkList* sysex; // null for a short message
    uint32_t reserved;
};

class MidiEventQueue {
public:
    static constexpr uint32_t kCapacity = 1024;

    MidiEventQueue() = default;
    ~MidiEventQueue();
    MidiEventQueue(const MidiEventQueue&) = delete;
    MidiEventQueue& operator=(const MidiEventQueue&) = delete;

    // shortMessage: a complete message (stored inline when at most 3 bytes); else
    // system-exclusive data, which continues the newest event's list unless it opens
    // a new message. Returns the event count after the push, or kResultInvalidArg for
    // no bytes. madeReadable (when given) tells whether the ring had nothing to read
    // before the push and has now; it is decided under the ring's lock, so a reader
    // that emptied the ring just before cannot miss it.
    int32_t Push(uint32_t timeLow, uint32_t timeHigh, const uint8_t* bytes, uint32_t length, bool shortMessage,
                 bool* madeReadable = nullptr);
    // Push, but only into a ring that holds an event; kResultFail (nothing stored) when
    // it is empty. One taking of the lock where IsEmpty and Push would take two.
    int32_t PushUnlessEmpty(uint32_t timeLow, uint32_t timeHigh, const uint8_t* bytes, uint32_t length,
                            bool shortMessage, bool* madeReadable = nullptr);
    // Reads the oldest event: its bytes (as many as fit for system-exclusive data)
    // and time stamp. Returns the byte count, kResultFail when empty, kResultInvalidArg
    // when a short message does not fit (it stays queued).
    int32_t Pop(uint64_t* time, uint8_t* buffer, uint32_t size, bool* isShort);
    bool HasReadable() const;
    bool IsEmpty() const;
    uint32_t Count() const;
    void Flush();

private:
    int32_t Store(bool unlessEmpty, uint32_t timeLow, uint32_t timeHigh, const uint8_t* bytes, uint32_t length,
                  bool shortMessage, bool* madeReadable);
    void StoreNewLocked(uint32_t timeLow, uint32_t timeHigh, const uint8_t* bytes, uint32_t length,
                        bool shortMessage, SysExChunkList* list);
    uint32_t CountLocked() const { return (mWriteIndex - mReadIndex) % kCapacity; }
    bool HasReadableLocked() const;
    MidiEvent* Newest();
    MidiEvent& TakeSlot();
    void RetireOldest();
    static void ClearEvent(MidiEvent& event);

    MidiEvent mEvents[kCapacity] = {};
    uint32_t mReadIndex = 0;
    uint32_t mWriteIndex = 0;
    mutable Kernel::SpinLock mLock;
};

// Length of a MIDI message from its status byte; 0 for data bytes (running status)
// and for messages without a fixed length (system exclusive, undefined codes).
uint32_t MidiMessageLength(uint8_t status);

} // namespace Streaming
