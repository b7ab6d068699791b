/*
 * Spreads incoming bytes over the queued buffers under one lock and collects the finished ones in
 * the caller's list, to be given back once the lock is gone. The queue stores pointers only, so a
 * buffer has to stay alive until Append or TakeAll hands it out.
 */
#include "Platform/Posix/Midi/SysExBufferQueue.h"

#include <algorithm>
#include <cstring>

namespace Platform::Posix {

void SysExBufferQueue::Queue(MidiBuffer& buffer)
{
    std::lock_guard guard(mLock);
    mQueue.push_back(&buffer);
}

void SysExBufferQueue::Append(std::span<const uint8_t> bytes, bool ends, std::vector<MidiBuffer*>& done)
{
    std::lock_guard guard(mLock);
    // Six bytes that end a message, with two empty buffers of 4 queued, fill the first and leave 2
    // in the second, which the end hands back too. Four such bytes fill the first exactly, and the
    // empty second stays queued.
    while (!bytes.empty()) {
        if (mQueue.empty()) {
            mLost += bytes.size();
            return;
        }
        MidiBuffer* buffer = mQueue.front();
        // A buffer without room gives 0 here and leaves the queue below, so the loop still moves
        // on.
        const size_t room = buffer->bytesRecorded < buffer->length ? buffer->length - buffer->bytesRecorded : 0;
        const size_t taken = std::min(room, bytes.size());
        if (taken > 0)
            std::memcpy(buffer->data + buffer->bytesRecorded, bytes.data(), taken);
        buffer->bytesRecorded += uint32_t(taken);
        bytes = bytes.subspan(taken);
        if (buffer->bytesRecorded >= buffer->length) {
            mQueue.pop_front();
            done.push_back(buffer);
        }
    }
    // The message's end goes back at once, so the reader sees it whole without
    // waiting for the buffer to fill with the next message.
    if (ends && !mQueue.empty() && mQueue.front()->bytesRecorded > 0) {
        done.push_back(mQueue.front());
        mQueue.pop_front();
    }
}

void SysExBufferQueue::TakeAll(std::vector<MidiBuffer*>& done)
{
    std::lock_guard guard(mLock);
    done.insert(done.end(), mQueue.begin(), mQueue.end());
    mQueue.clear();
}

size_t SysExBufferQueue::Size() const
{
    std::lock_guard guard(mLock);
    return mQueue.size();
}

uint64_t SysExBufferQueue::LostBytes() const
{
    std::lock_guard guard(mLock);
    return mLost;
}

} // namespace Platform::Posix
