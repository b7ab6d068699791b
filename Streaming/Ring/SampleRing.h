#pragma once
// Ring of interleaved frames: up to 32 buffers, one per channel block, that share one
// frame clock (a capacity, a write position and a read position). Each buffer is
// allocated `mirrorFrames` frames longer than the capacity, and that tail always
// repeats the head of the ring, so a reader can take any window of up to
// mirrorFrames + 1 frames from any position as one contiguous piece (the USB layer
// hands such pieces straight to the controller).
//
// One frame always stays free: the ring holds at most capacity - 1 frames.
// The ring has no lock; its owner serialises every access.
#include <cstdint>
#include <span>

#include "Streaming/Kernels/Allocator.h"
#include "Streaming/Kernels/GainMatrix.h"
#include "Streaming/Kernels/Result.h"
#include "Streaming/Kernels/SampleFormat.h"

namespace Streaming {

class SampleRing {
public:
    static constexpr uint32_t kMaxBuffers = 32;
    static constexpr uint32_t kMaxPatternBytes = 128;

    // `granularity`: every buffer's size is rounded up to a multiple of it.
    SampleRing(Allocator& allocator, uint32_t granularity);
    ~SampleRing();
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    // Buffers for `capacity` frames of the given frame sizes, readable in windows of up
    // to `window` frames. Capacity 1 or less empties the ring. Zero-fills every buffer;
    // positions stay unless they no longer fit. kResultFail for a bad count or missing
    // sizes, kResultOutOfMemory (the ring is then cleared).
    HResult Allocate(uint32_t capacity, uint32_t bufferCount, const uint32_t* frameBytes, uint32_t window);
    // One buffer per channel block, and the route list of the blocks' enabled runs.
    // kResultInvalidArg for more than 32 blocks, a block of more than 32 channels or an
    // unknown format.
    HResult LayOut(uint32_t capacity, std::span<const ChannelBlock> blocks, uint32_t window);
    void Clear();
    // Both positions 0 and the whole ring silent.
    void Rewind();

    // Moves the write position to `position` (modulo the capacity) and advances it by
    // `frames`, refreshing the mirror for them. Without force, too little free room
    // leaves the position and answers kResultInvalidArg. Returns the new position.
    int32_t SetWritePos(uint32_t position, uint32_t frames, bool force);
    // Consumes `frames` (silencing them first when asked). Without force, a fill below
    // `frames` answers kResultInvalidArg. Returns the new read position.
    int32_t AdvanceRead(uint32_t frames, bool silence, bool force);
    // Silence into every buffer from `position` for `frames` (at most the capacity),
    // mirror included.
    void FillSilence(uint32_t position, uint32_t frames);

    // Copies `frames` frames from the read position into one destination per buffer
    // (null skips that buffer) at the given frame offset, then consumes them.
    // Returns the new read position, or kResultInvalidArg.
    int32_t Read(void* const* destinations, uint32_t destinationFrameOffset, uint32_t frames, bool force,
                 bool silence);
    // Copies or mixes `channelCount` logical channels of a source block list into the
    // ring's channels from `ringFirstChannel`, at the write position, then advances the
    // write position when the free room allows it. Returns the copies' result.
    HResult Write(uint32_t frames, bool mix, uint32_t ringFirstChannel, std::span<const ChannelBlock> sourceBlocks,
                  const void* const* sourceBuffers, uint32_t sourceFrameOffset, uint32_t channelCount,
                  uint32_t sourceFirstChannel);
    // Mixes source channels into every enabled ring channel through the matrix: source
    // channel i (counted from `sourceFirstChannel`) uses row firstRow + i, ring channel
    // j column j (counting enabled ring channels). Returns the new write position, or
    // kResultInvalidArg when the room did not allow the advance.
    int32_t WriteRouted(uint32_t frames, std::span<const ChannelBlock> sourceBlocks, const void* const* sourceBuffers,
                        uint32_t sourceFirstChannel, uint32_t channelCount, const GainMatrix& matrix,
                        uint32_t firstRow);

    // The bytes of `buffer` from `position` to the ring end, and from the ring start to
    // one frame before the position.
    HResult Locate(uint32_t buffer, uint32_t position, uint8_t*& first, uint32_t& firstBytes, uint8_t*& second,
                   uint32_t& secondBytes) const;
    // Which buffer holds `pointer` (mirror included), at which frame and byte within it.
    HResult FindPosition(const void* pointer, uint32_t& buffer, uint32_t& frame, uint32_t& byteInFrame) const;

    // Frames that can be written from `position` before reaching the frame behind the read position.
    uint32_t FreeFrom(uint32_t position) const;
    uint32_t Fill() const;
    uint32_t GetCapacity() const { return mCapacity; }
    uint32_t GetBufferCount() const { return mBufferCount; }
    uint32_t GetFrameBytes(uint32_t buffer) const { return buffer < mBufferCount ? mFrameBytes[buffer] : 0; }
    uint32_t GetMirrorFrames() const { return mMirrorFrames; }
    uint32_t GetReadPos() const { return mReadPos; }
    uint32_t GetWritePos() const { return mWritePos; }
    uint8_t* GetBuffer(uint32_t buffer) const { return buffer < mBufferCount ? mBuffers[buffer] : nullptr; }
    std::span<const ChannelBlock> GetBlocks() const { return {mBlocks, mBlockCount}; }

private:
    struct Route {
        uint32_t format;
        uint32_t frameChannels;
        uint32_t firstChannel;
        uint32_t length;
        uint32_t buffer;
    };

    void ReleaseBuffers(uint32_t from);
    void ReleaseRoutes();
    void FillFrames(uint32_t buffer, uint32_t position, uint32_t frames);
    // Copies the frames among [from, from + frames) that lie in the head to the mirror.
    void RefreshMirror(uint32_t from, uint32_t frames);
    bool IsPlainCopyOfRing(std::span<const ChannelBlock> sourceBlocks, bool mix, uint32_t ringFirstChannel,
                           uint32_t sourceFrameOffset, uint32_t channelCount, uint32_t sourceFirstChannel) const;

    Allocator& mAllocator;
    uint32_t mGranularity;
    uint32_t mBufferCount = 0;
    uint8_t* mBuffers[kMaxBuffers] = {};
    void* mCookies[kMaxBuffers] = {};
    uint32_t mFrameBytes[kMaxBuffers] = {};
    uint32_t mAllocatedBytes[kMaxBuffers] = {};
    uint32_t mCapacity = 0;
    uint32_t mMirrorFrames = 0;
    uint32_t mWritePos = 0;
    uint32_t mReadPos = 0;
    // patternLength 0: each buffer repeats its own pattern of one frame; otherwise the
    // first pattern's first patternLength bytes repeat over every buffer.
    uint8_t mSilence[kMaxBuffers][kMaxPatternBytes] = {};
    uint32_t mPatternLength = 2;
    uint32_t mBlockCount = 0;
    ChannelBlock mBlocks[kMaxBuffers] = {};
    Route* mRoutes = nullptr;
    void* mRoutesCookie = nullptr;
    uint32_t mRouteCount = 0;
};

} // namespace Streaming
