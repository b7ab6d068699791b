/*
 * Keeps bytes in a singly linked chain that starts at the read chunk, passes through the write
 * chunk and ends in spare chunks. Appending fills the write chunk and steps to the next,
 * allocating only at the end of the chain; reading moves drained chunks behind the spares. The
 * public methods take the lock and leave the work to the Locked helpers, which expect it held. The
 * system-exclusive list adds end, delivery and truncation flags under that same lock.
 */
#include "Streaming/Midi/ChunkList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Platform/Kernel/Memory.h"
#include "Streaming/Midi/UsbMidiCodes.h"

namespace Streaming {

namespace {
constexpr uint32_t kListChunkTag = Kernel::MakeTag('B', 'x', 'S', 'w');
constexpr uint32_t kObjectTag = Kernel::MakeTag('P', 'c', 'N', 'w');
} // namespace

ChunkList::ChunkList(uint32_t chunkSize, uint32_t initialChunks, uint32_t maxUnreadBytes)
    : mChunkSize(chunkSize), mMaxUnreadBytes(maxUnreadBytes)
{
    // A chain of one chunk at least; further ones are made on demand if these fail.
    Chunk* last = nullptr;
    for (uint32_t i = 0; i < initialChunks; ++i) {
        Chunk* chunk = NewChunk();
        if (chunk == nullptr)
            break;
        if (last == nullptr)
            mReadChunk = mWriteChunk = chunk;
        else
            last->next = chunk;
        last = chunk;
    }
}

ChunkList::~ChunkList()
{
    // Every chunk is reachable from the read chunk, spares included, so one walk frees them all.
    // No lock is taken, so no other caller may still be using the list.
    for (Chunk* chunk = mReadChunk; chunk != nullptr;) {
        Chunk* next = chunk->next;
        Kernel::FreePool(chunk, kListChunkTag);
        chunk = next;
    }
}

ChunkList::Chunk* ChunkList::NewChunk()
{
    // The struct declares one data byte, so the size is the header up to data plus the chunk size.
    // AppendLocked gets here with the spin lock held, hence non-paged memory.
    auto* chunk = static_cast<Chunk*>(Kernel::AllocatePool(Kernel::PoolType::NonPaged,
                                                           offsetof(Chunk, data) + mChunkSize, kListChunkTag));
    if (chunk != nullptr) {
        chunk->next = nullptr;
        ++mChunks;
    }
    return chunk;
}

uint32_t ChunkList::Append(const uint8_t* bytes, uint32_t length)
{
    Kernel::InStackQueuedLock guard(mLock);
    return AppendLocked(bytes, length);
}

uint32_t ChunkList::AppendLocked(const uint8_t* bytes, uint32_t length)
{
    if (mWriteChunk == nullptr) {
        mReadChunk = mWriteChunk = NewChunk();
        if (mWriteChunk == nullptr)
            return 0;
    }
    // The unread count never exceeds the cap, so this subtraction cannot wrap.
    length = std::min(length, mMaxUnreadBytes - mUnread);
    uint32_t stored = 0;
    while (stored < length) {
        // With 256-byte chunks and the offset at 250, 20 bytes go in as 6 here and 14 in the next
        // chunk. If allocation fails, the bytes already copied stay and are counted.
        if (mWriteOffset == mChunkSize) {
            if (mWriteChunk->next == nullptr) {
                Chunk* chunk = NewChunk();
                if (chunk == nullptr)
                    break;
                mWriteChunk->next = chunk;
            }
            mWriteChunk = mWriteChunk->next;
            mWriteOffset = 0;
        }
        uint32_t part = std::min(length - stored, mChunkSize - mWriteOffset);
        std::memcpy(mWriteChunk->data + mWriteOffset, bytes + stored, part);
        mWriteOffset += part;
        stored += part;
    }
    mUnread += stored;
    return stored;
}

uint32_t ChunkList::Read(uint8_t* buffer, uint32_t size)
{
    Kernel::InStackQueuedLock guard(mLock);
    return ReadLocked(buffer, size);
}

uint32_t ChunkList::ReadLocked(uint8_t* buffer, uint32_t size)
{
    uint32_t copied = 0;
    while (copied < size && mUnread > 0) {
        if (mReadOffset == mChunkSize) {
            // Read out completely: move the chunk to the end of the chain for reuse.
            Chunk* done = mReadChunk;
            // Unread bytes remain, so the writer is already in a later chunk and next is not null.
            mReadChunk = done->next;
            mReadOffset = 0;
            done->next = nullptr;
            Chunk* tail = mWriteChunk;
            while (tail->next != nullptr)
                tail = tail->next;
            tail->next = done;
        }
        // The writer leaves a chunk only when it is full, so only the shared chunk ends at the
        // write offset.
        uint32_t available = (mReadChunk == mWriteChunk ? mWriteOffset : mChunkSize) - mReadOffset;
        uint32_t part = std::min(size - copied, available);
        std::memcpy(buffer + copied, mReadChunk->data + mReadOffset, part);
        mReadOffset += part;
        copied += part;
        mUnread -= part;
    }
    return copied;
}

bool ChunkList::IsEmpty() const { return UnreadBytes() == 0; }

uint32_t ChunkList::UnreadBytes() const
{
    Kernel::InStackQueuedLock guard(mLock);
    return mUnread;
}

uint32_t ChunkList::ChunkCount() const
{
    Kernel::InStackQueuedLock guard(mLock);
    return mChunks;
}

SysExChunkList* SysExChunkList::Create()
{
    void* memory = Kernel::AllocateZeroed(sizeof(SysExChunkList), kObjectTag);
    return memory == nullptr ? nullptr : new (memory) SysExChunkList;
}

void SysExChunkList::Destroy(SysExChunkList* list)
{
    if (list == nullptr)
        return;
    // Runs the base destructor, which frees the chunks, before the object's own memory goes.
    list->~SysExChunkList();
    Kernel::FreePool(list, kObjectTag);
}

uint32_t SysExChunkList::Append(const uint8_t* bytes, uint32_t length)
{
    if (length == 0)
        return 0;
    Kernel::InStackQueuedLock guard(mLock);
    bool closes = bytes[length - 1] == kEndOfExclusive;
    // Keep one byte of room for the closing 0xF7 whatever the data before it does.
    uint32_t room = kMaxUnreadBytes - UnreadLocked();
    uint32_t body = closes ? length - 1 : length;
    // With room for 1 byte, a closing 10-byte append drops its 9 body bytes, sets the truncated
    // flag and stores just the end byte.
    uint32_t bodyRoom = room == 0 ? 0 : room - 1;
    uint32_t stored = AppendLocked(bytes, std::min(body, bodyRoom));
    if (stored < body)
        mTruncated = true;
    if (closes)
        stored += AppendLocked(&kEndOfExclusive, 1);
    // Reflects the latest non-empty append only, so a further unclosed piece clears it.
    mEnded = closes;
    return stored;
}

uint32_t SysExChunkList::Read(uint8_t* buffer, uint32_t size)
{
    Kernel::InStackQueuedLock guard(mLock);
    uint32_t copied = ReadLocked(buffer, size);
    // A read that copies nothing leaves the earlier answer standing.
    if (copied > 0)
        mDelivered = buffer[copied - 1] == kEndOfExclusive;
    return copied;
}

bool SysExChunkList::Ended() const
{
    Kernel::InStackQueuedLock guard(mLock);
    return mEnded;
}

bool SysExChunkList::Delivered() const
{
    Kernel::InStackQueuedLock guard(mLock);
    return mDelivered;
}

bool SysExChunkList::Truncated() const
{
    Kernel::InStackQueuedLock guard(mLock);
    return mTruncated;
}

} // namespace Streaming
