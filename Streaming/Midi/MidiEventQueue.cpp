/*
 * Keeps received events in a ring, short messages inside their slots and longer data in chunk
 * lists that can grow while they are read. Both push calls end in Store, which appends to the
 * newest event's list or has StoreNewLocked fill a slot; Pop reads the oldest event and retires it
 * once used up. They share one spin lock, which the slot helpers and the functions ending in
 * Locked expect to be held already.
 */
#include "Streaming/Midi/MidiEventQueue.h"

#include <cstring>

#include "Streaming/Midi/UsbMidiCodes.h"

namespace Streaming {

MidiEventQueue::~MidiEventQueue() { Flush(); }

// The reset leaves the list pointer null, so clearing a slot again, as TakeSlot does with a
// retired one, cannot destroy a list twice.
void MidiEventQueue::ClearEvent(MidiEvent& event)
{
    SysExChunkList::Destroy(event.sysex);
    event = {};
}

MidiEvent* MidiEventQueue::Newest()
{
    return CountLocked() == 0 ? nullptr : &mEvents[(mWriteIndex + kCapacity - 1) % kCapacity];
}

void MidiEventQueue::RetireOldest()
{
    ClearEvent(mEvents[mReadIndex]);
    mReadIndex = (mReadIndex + 1) % kCapacity;
}

MidiEvent& MidiEventQueue::TakeSlot()
{
    // Equal indices mean empty, so one slot stays unused. With the write index at 1023 and the
    // read index at 0, the event in slot 0 is retired first and the read index becomes 1.
    if ((mWriteIndex + 1) % kCapacity == mReadIndex)
        RetireOldest();
    MidiEvent& slot = mEvents[mWriteIndex];
    mWriteIndex = (mWriteIndex + 1) % kCapacity;
    ClearEvent(slot);
    return slot;
}

int32_t MidiEventQueue::Push(uint32_t timeLow, uint32_t timeHigh, const uint8_t* bytes, uint32_t length,
                             bool shortMessage, bool* madeReadable)
{
    return Store(false, timeLow, timeHigh, bytes, length, shortMessage, madeReadable);
}

int32_t MidiEventQueue::PushUnlessEmpty(uint32_t timeLow, uint32_t timeHigh, const uint8_t* bytes, uint32_t length,
                                        bool shortMessage, bool* madeReadable)
{
    return Store(true, timeLow, timeHigh, bytes, length, shortMessage, madeReadable);
}

int32_t MidiEventQueue::Store(bool unlessEmpty, uint32_t timeLow, uint32_t timeHigh, const uint8_t* bytes,
                              uint32_t length, bool shortMessage, bool* madeReadable)
{
    if (madeReadable != nullptr)
        *madeReadable = false;
    if (bytes == nullptr || length == 0)
        return kResultInvalidArg;
    // A list is made outside the lock, so a failed allocation drops the message without
    // disturbing the queue; and only for a new event, as data continuing the newest
    // event's list needs none. The newest event is looked at again once it is made.
    const bool needsList = !shortMessage || length > 3;
    SysExChunkList* list = nullptr;
    bool listTried = false;
    for (;;) {
        {
            Kernel::InStackQueuedLock guard(mLock);
            // Tested on each pass, as a reader may have emptied the ring while the list was being
            // made outside the lock.
            if (unlessEmpty && CountLocked() == 0) {
                SysExChunkList::Destroy(list);
                return kResultFail;
            }
            const bool wasReadable = HasReadableLocked();
            MidiEvent* last = Newest();
            // Only the newest event can be continued. A start byte opens a new event unless the
            // newest list has been read empty; that event then takes the new data.
            if (!shortMessage && last != nullptr && last->sysex != nullptr &&
                (bytes[0] != kStartOfExclusive || last->sysex->IsEmpty())) {
                last->sysex->Append(bytes, length); // continuation: the start's time stamp stays
                SysExChunkList::Destroy(list);
                if (madeReadable != nullptr)
                    *madeReadable = !wasReadable && HasReadableLocked();
                return int32_t(CountLocked());
            }
            if (!needsList || list != nullptr || listTried) {
                // The allocation failed and the second look found nothing to continue: the message
                // is dropped and madeReadable stays false.
                if (needsList && list == nullptr)
                    return int32_t(CountLocked());
                StoreNewLocked(timeLow, timeHigh, bytes, length, shortMessage, list);
                if (madeReadable != nullptr)
                    *madeReadable = !wasReadable && HasReadableLocked();
                return int32_t(CountLocked());
            }
        }
        list = SysExChunkList::Create();
        listTried = true;
    }
}

void MidiEventQueue::StoreNewLocked(uint32_t timeLow, uint32_t timeHigh, const uint8_t* bytes, uint32_t length,
                                    bool shortMessage, SysExChunkList* list)
{
    MidiEvent* last = Newest();
    MidiEvent* event;
    // A drained list is replaced in place, not followed by a new event: HasReadableLocked looks
    // only at the oldest event, so a message queued behind an empty list would go unreported.
    if (shortMessage && last != nullptr && last->sysex != nullptr && last->sysex->IsEmpty()) {
        ClearEvent(*last);
        event = last;
    } else {
        event = &TakeSlot();
    }
    event->timeLow = timeLow;
    event->timeHigh = timeHigh;
    if (list == nullptr) {
        event->inlineLength = uint8_t(length);
        std::memcpy(event->inlineBytes, bytes, length);
    } else {
        list->Append(bytes, length);
        event->sysex = list;
    }
}

int32_t MidiEventQueue::Pop(uint64_t* time, uint8_t* buffer, uint32_t size, bool* isShort)
{
    Kernel::InStackQueuedLock guard(mLock);
    if (CountLocked() == 0)
        return kResultFail;
    MidiEvent& event = mEvents[mReadIndex];
    if (time != nullptr)
        *time = uint64_t(event.timeHigh) << 32 | event.timeLow;
    if (event.sysex == nullptr) {
        if (isShort != nullptr)
            *isShort = true;
        if (size < event.inlineLength)
            return kResultInvalidArg;
        uint32_t length = event.inlineLength;
        std::memcpy(buffer, event.inlineBytes, length);
        RetireOldest();
        return int32_t(length);
    }
    if (isShort != nullptr)
        *isShort = false;
    uint32_t read = event.sysex->Read(buffer, size);
    // A drained list that is still the newest event stays, because Store may yet append to it.
    // Once another event follows, nothing more can join it, so it is retired.
    if (event.sysex->Delivered() || (event.sysex->IsEmpty() && CountLocked() > 1))
        RetireOldest();
    return int32_t(read);
}

bool MidiEventQueue::HasReadable() const
{
    Kernel::InStackQueuedLock guard(mLock);
    return HasReadableLocked();
}

bool MidiEventQueue::HasReadableLocked() const
{
    if (CountLocked() == 0)
        return false;
    const MidiEvent& event = mEvents[mReadIndex];
    return event.sysex == nullptr || !event.sysex->IsEmpty();
}

bool MidiEventQueue::IsEmpty() const
{
    Kernel::InStackQueuedLock guard(mLock);
    return CountLocked() == 0;
}

uint32_t MidiEventQueue::Count() const
{
    Kernel::InStackQueuedLock guard(mLock);
    return CountLocked();
}

void MidiEventQueue::Flush()
{
    Kernel::InStackQueuedLock guard(mLock);
    while (CountLocked() != 0)
        RetireOldest();
}

uint32_t MidiMessageLength(uint8_t status)
{
    if ((status & 0x80) == 0)
        return 0;
    // The order of the tests matters: 0x90 is caught here, so the next test's bound of 0xE0 covers
    // only 0xC0 to 0xDF, and 0xC5 gives 2.
    if (status < 0xC0 || (status >= 0xE0 && status <= 0xEF) || status == 0xF2)
        return 3;
    if (status < 0xE0 || status == 0xF1 || status == 0xF3)
        return 2;
    switch (status) {
    case 0xF6: case 0xF7: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF:
        return 1;
    default:
        return 0; // 0xF0, 0xF4, 0xF5, 0xF9, 0xFD
    }
}

} // namespace Streaming
