#pragma once
// Byte lists made of fixed-size chunks, for system-exclusive data that arrives
// from the device faster than, or before, a reader takes it. Chunks that have been
// read out go back to the end of the chain, so a list only grows while more than
// its chunks' worth of bytes is unread; a cap on the unread bytes bounds it when a
// reader stops reading. Each list has its own spin lock.
#include <cstddef>
#include <cstdint>

#include "Platform/Kernel/SpinLock.h"

namespace Streaming {

class ChunkList {
public:
    virtual ~ChunkList();
    ChunkList(const ChunkList&) = delete;
    ChunkList& operator=(const ChunkList&) = delete;

    // Stores as many bytes as the cap allows; returns how many were stored.
    virtual uint32_t Append(const uint8_t* bytes, uint32_t length);
    // Copies unread bytes up to `size`; returns how many.
    virtual uint32_t Read(uint8_t* buffer, uint32_t size);

    bool IsEmpty() const;
    uint32_t UnreadBytes() const;
    uint32_t ChunkCount() const;

protected:
    ChunkList(uint32_t chunkSize, uint32_t initialChunks, uint32_t maxUnreadBytes);

    struct Chunk {
        Chunk* next;
        uint8_t data[1]; // chunkSize bytes
    };

    Chunk* NewChunk();
    uint32_t AppendLocked(const uint8_t* bytes, uint32_t length);
    uint32_t ReadLocked(uint8_t* buffer, uint32_t size);
    uint32_t UnreadLocked() const { return mUnread; }

    mutable Kernel::SpinLock mLock;

private:
    Chunk* mReadChunk = nullptr;
    Chunk* mWriteChunk = nullptr;
    uint32_t mReadOffset = 0;
    uint32_t mWriteOffset = 0;
    const uint32_t mChunkSize;
    const uint32_t mMaxUnreadBytes;
    uint32_t mUnread = 0;
    uint32_t mChunks = 0;
};

// The list behind one system-exclusive event: 256-byte chunks, four made up front,
// and at most 64 KiB unread. Past the cap data bytes are dropped, but a closing
// 0xF7 is always kept, so the message still ends and its event can be retired.
class SysExChunkList final : public ChunkList {
public:
    static constexpr uint32_t kChunkSize = 256;
    static constexpr uint32_t kInitialChunks = 4;
    static constexpr uint32_t kMaxUnreadBytes = 64 * 1024;

    // From the non-paged pool; null when out of memory.
    static SysExChunkList* Create();
    static void Destroy(SysExChunkList* list);

    uint32_t Append(const uint8_t* bytes, uint32_t length) override;
    uint32_t Read(uint8_t* buffer, uint32_t size) override;

    bool Ended() const;
    bool Delivered() const;
    // Whether bytes were dropped because the reader fell behind by the cap.
    bool Truncated() const;

private:
    SysExChunkList() : ChunkList(kChunkSize, kInitialChunks, kMaxUnreadBytes) {}

    bool mEnded = false;
    bool mDelivered = false;
    bool mTruncated = false;
};

} // namespace Streaming
