#pragma once
// The buffers an input device holds for system-exclusive bytes, filled front first
// as the bytes arrive. A buffer leaves the queue when it is full or holds the last
// byte of a message; the device gives it back. Bytes that find no buffer queued are
// lost and counted: the caller keeps enough buffers queued to avoid that.
//
//   queue.Queue(buffer);                       // DoAddBuffer, the caller's thread
//   queue.Append(bytes, ends, done);           // the device's thread
//   for (MidiBuffer* buffer : done) GiveBack(*buffer, false);
//
// Threading: every operation may be called from any thread; the buffers handed out
// in `done` are the caller's to give back, outside any lock of the queue.
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "Platform/Midi.h"

namespace Platform::Posix {

class SysExBufferQueue {
public:
    // At the back of the queue.
    void Queue(MidiBuffer& buffer);
    // Copies `bytes` into the queued buffers after what they hold. Each buffer that
    // fills, and the one holding the message's end when `ends` is set (unless it is
    // still empty), leaves the queue and is appended to `done`, in order.
    void Append(std::span<const uint8_t> bytes, bool ends, std::vector<MidiBuffer*>& done);
    // Every queued buffer, empty or not, leaves the queue into `done`, in order.
    void TakeAll(std::vector<MidiBuffer*>& done);

    size_t Size() const;
    uint64_t LostBytes() const;

private:
    mutable std::mutex mLock;
    std::deque<MidiBuffer*> mQueue;
    uint64_t mLost = 0;
};

} // namespace Platform::Posix
