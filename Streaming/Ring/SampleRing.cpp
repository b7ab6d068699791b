/*
 * Keeps audio frames in parallel circular buffers that share one read and one write position.
 * LayOut works out the silence pattern of the channel blocks, gets the buffers from Allocate and
 * lists the channel runs that WriteRouted mixes into. Frames come in at the write position through
 * Write or WriteRouted, or are put there by the caller and announced with SetWritePos; they leave
 * through Read, or in place followed by AdvanceRead. Whatever changes the head of the ring must be
 * followed by RefreshMirror, or contiguous windows that cross the ring end show old data. Equal
 * positions mean an empty ring.
 */
#include "Streaming/Ring/SampleRing.h"

#include <algorithm>
#include <cstring>

#include "Streaming/Kernels/BlockCopy.h"
#include "Streaming/Kernels/ConversionKernels.h"

namespace Streaming {

// The allocator is kept by reference and must outlive the ring, because the destructor still frees
// through it. A granularity of 0 becomes 1, since Allocate divides by it.
SampleRing::SampleRing(Allocator& allocator, uint32_t granularity)
    : mAllocator(allocator), mGranularity(granularity == 0 ? 1 : granularity)
{
    std::fill(std::begin(mFrameBytes), std::end(mFrameBytes), 1u);
}

SampleRing::~SampleRing()
{
    ReleaseBuffers(0);
    ReleaseRoutes();
}

// Frees the buffers from index `from` up and zeroes their recorded sizes, so that Allocate sees
// them as too small. The buffer count is left to the caller.
void SampleRing::ReleaseBuffers(uint32_t from)
{
    for (uint32_t i = from; i < kMaxBuffers; ++i) {
        if (mBuffers[i] != nullptr)
            mAllocator.Free(mBuffers[i], mCookies[i]);
        mBuffers[i] = nullptr;
        mCookies[i] = nullptr;
        mAllocatedBytes[i] = 0;
    }
}

void SampleRing::ReleaseRoutes()
{
    if (mRoutes != nullptr)
        mAllocator.Free(mRoutes, mRoutesCookie);
    mRoutes = nullptr;
    mRoutesCookie = nullptr;
    mRouteCount = 0;
}

// Keeps the blocks and routes. With capacity and buffer count at 0, the reading and writing
// methods return before they touch a buffer.
void SampleRing::Clear()
{
    ReleaseBuffers(0);
    mBufferCount = 0;
    mCapacity = 0;
    mMirrorFrames = 0;
    mReadPos = mWritePos = 0;
    std::fill(std::begin(mFrameBytes), std::end(mFrameBytes), 1u);
}

HResult SampleRing::Allocate(uint32_t capacity, uint32_t bufferCount, const uint32_t* frameBytes, uint32_t window)
{
    if (frameBytes == nullptr || bufferCount > kMaxBuffers)
        return kResultFail;
    bufferCount = std::max(bufferCount, 1u);
    // The mirror can repeat no more frames than the ring has. The limit also keeps the mirror
    // shorter than the ring, so source and target of the copy in RefreshMirror do not overlap.
    window = std::clamp(window, 1u, std::max(capacity, 1u));
    if (capacity <= 1) {
        Clear();
        return kResultOk;
    }

    // Buffers beyond the new count go at once; the others are reused below if they are large
    // enough.
    ReleaseBuffers(bufferCount);
    uint32_t sizes[kMaxBuffers];
    uint64_t needed[kMaxBuffers];
    bool reallocate = bufferCount > mBufferCount;
    for (uint32_t i = 0; i < bufferCount; ++i) {
        // A block without channels has frames of 0 bytes. One byte is used instead, because
        // FindPosition divides by the frame size.
        sizes[i] = std::max(frameBytes[i], 1u);
        // Ring plus mirror, in 64 bits so that the product cannot wrap. For 480 frames of 8 bytes
        // and a window of 49 this is 8 * (49 + 479) = 4224 bytes, which a granularity of 4096
        // rounds up to 8192.
        const uint64_t bytes = uint64_t(sizes[i]) * (uint64_t(window) + capacity - 1);
        needed[i] = (bytes + mGranularity - 1) / mGranularity * mGranularity;
        if (needed[i] > UINT32_MAX)
            return kResultOutOfMemory;
        reallocate = reallocate || mAllocatedBytes[i] < needed[i];
    }
    if (reallocate) {
        ReleaseBuffers(0);
        for (uint32_t i = 0; i < bufferCount; ++i) {
            mBuffers[i] = static_cast<uint8_t*>(mAllocator.Allocate(size_t(needed[i]), mCookies[i]));
            if (mBuffers[i] == nullptr) {
                // Clear also frees the buffers that this loop has already obtained.
                Clear();
                return kResultOutOfMemory;
            }
            mAllocatedBytes[i] = uint32_t(needed[i]);
        }
    }

    mCapacity = capacity;
    mBufferCount = bufferCount;
    mMirrorFrames = window - 1;
    std::fill(std::begin(mFrameBytes), std::end(mFrameBytes), 1u);
    std::copy(sizes, sizes + bufferCount, mFrameBytes);
    // The fill covers the mirror too, so head and mirror agree without a RefreshMirror.
    for (uint32_t i = 0; i < bufferCount; ++i)
        std::memset(mBuffers[i], 0, mAllocatedBytes[i]);
    // Positions carry over, but never past a shrunken ring.
    if (mReadPos >= capacity || mWritePos >= capacity)
        mReadPos = mWritePos = 0;
    return kResultOk;
}

// The blocks are checked before anything changes, so a refused list leaves the ring as it was. The
// silence pattern must be ready before the next FillSilence, which reads it.
HResult SampleRing::LayOut(uint32_t capacity, std::span<const ChannelBlock> blocks, uint32_t window)
{
    if (blocks.size() > kMaxBuffers)
        return kResultInvalidArg;
    for (const ChannelBlock& block : blocks) {
        // The channel limit also bounds the silence pattern: 32 labelled channels of 4 bytes fill
        // exactly the 128 bytes of kMaxPatternBytes.
        if (!IsKnownFormat(block.format) || block.channels > 32)
            return kResultInvalidArg;
    }
    ReleaseRoutes();
    mBlockCount = uint32_t(blocks.size());
    std::copy(blocks.begin(), blocks.end(), mBlocks);

    uint32_t frameBytes[kMaxBuffers] = {};
    std::memset(mSilence, 0, sizeof mSilence);
    // Two zero bytes stand for plain silence, which FillFrames turns into a memset.
    mPatternLength = 2;
    for (uint32_t b = 0; b < mBlockCount; ++b)
        frameBytes[b] = BytesPerSample(mBlocks[b].format) * mBlocks[b].channels;
    // Labelled quadlet blocks carry a label per channel even in silence.
    if (std::any_of(blocks.begin(), blocks.end(), [](const ChannelBlock& b) { return b.format == kFormatQuadletLabelled; })) {
        mPatternLength = 0;
        for (uint32_t b = 0; b < mBlockCount; ++b) {
            if (mBlocks[b].format != kFormatQuadletLabelled)
                continue;
            // The label is the first byte of the channel's quadlet and the three sample bytes stay
            // 0. Channel 2 has its label at byte 8 of the frame.
            for (uint32_t c = 0; c < mBlocks[b].channels; ++c)
                mSilence[b][c * 4] = IsChannelEnabled(mBlocks[b], c) ? kQuadletAudioLabel : kQuadletIdleLabel;
        }
    }

    const HResult allocated = Allocate(capacity, mBlockCount, frameBytes, window);

    // The runs are walked twice, first to size the route array and then to fill it. Both walks
    // must step in the same way, or the second would write past the array.
    uint32_t routeCount = 0;
    for (uint32_t b = 0; b < mBlockCount; ++b) {
        ChannelPosition run{};
        for (uint32_t logical = 0; LocateChannel({&mBlocks[b], 1}, logical, true, run); logical += run.runLength)
            ++routeCount;
    }
    if (routeCount > 0) {
        mRoutes = static_cast<Route*>(mAllocator.Allocate(routeCount * sizeof(Route), mRoutesCookie));
        if (mRoutes == nullptr) {
            Clear();
            return kResultOutOfMemory;
        }
        for (uint32_t b = 0; b < mBlockCount; ++b) {
            ChannelPosition run{};
            for (uint32_t logical = 0; LocateChannel({&mBlocks[b], 1}, logical, true, run); logical += run.runLength)
                mRoutes[mRouteCount++] = {mBlocks[b].format, mBlocks[b].channels, run.channel, run.runLength, b};
        }
    }
    return allocated;
}

// Allocate leaves plain zeros, so for labelled blocks this is also what puts the labels into the
// buffers.
void SampleRing::Rewind()
{
    mReadPos = mWritePos = 0;
    FillSilence(0, mCapacity);
}

uint32_t SampleRing::FreeFrom(uint32_t position) const
{
    if (mCapacity == 0)
        return 0;
    // The capacity is added before subtracting so that the unsigned value cannot go below 0. With
    // capacity 8, read position 2 and position 5 the result is 12 % 8 = 4: frames 5, 6, 7 and 0
    // are free and frame 1 stays empty. At the read position itself it is 7.
    return (mReadPos + 2 * mCapacity - position % mCapacity - 1) % mCapacity;
}

uint32_t SampleRing::Fill() const
{
    // With capacity 8, write position 1 and read position 6 the fill is 3. Equal positions give 0,
    // which is why a full ring must stop one frame short.
    return mCapacity == 0 ? 0 : (mWritePos + mCapacity - mReadPos) % mCapacity;
}

// Fills one contiguous piece and does not wrap; FillSilence splits the range at the ring end and
// refreshes the mirror afterwards.
void SampleRing::FillFrames(uint32_t buffer, uint32_t position, uint32_t frames)
{
    const uint32_t frameBytes = mFrameBytes[buffer];
    uint8_t* start = mBuffers[buffer] + size_t(position) * frameBytes;
    const size_t bytes = size_t(frames) * frameBytes;
    if (mPatternLength == 0) {
        for (uint32_t f = 0; f < frames; ++f)
            std::memcpy(start + size_t(f) * frameBytes, mSilence[buffer], frameBytes);
        return;
    }
    const uint8_t* pattern = mSilence[0];
    const uint32_t length = std::min(mPatternLength, kMaxPatternBytes);
    if (std::all_of(pattern, pattern + length, [](uint8_t b) { return b == 0; })) {
        std::memset(start, 0, bytes);
        return;
    }
    // The pattern keeps its phase to the buffer start, so it lines up with frames.
    const size_t offset = size_t(position) * frameBytes;
    // With a pattern of 4 bytes and frames of 6, a fill from frame 1 starts at byte 6 and so with
    // pattern byte 2, just as a fill from frame 0 would have reached it.
    for (size_t i = 0; i < bytes; ++i)
        start[i] = pattern[(offset + i) % length];
}

void SampleRing::FillSilence(uint32_t position, uint32_t frames)
{
    if (mCapacity == 0)
        return;
    position %= mCapacity;
    frames = std::min(frames, mCapacity);
    const uint32_t first = std::min(frames, mCapacity - position);
    for (uint32_t b = 0; b < mBufferCount; ++b) {
        FillFrames(b, position, first);
        FillFrames(b, 0, frames - first);
    }
    RefreshMirror(position, frames);
}

void SampleRing::RefreshMirror(uint32_t from, uint32_t frames)
{
    if (mMirrorFrames == 0 || mCapacity == 0)
        return;
    frames = std::min(frames, mCapacity);
    from %= mCapacity;
    // Of the frames written, those in [0, mirror) are the ones the mirror repeats.
    uint32_t headStart = 0, headEnd = 0;
    // With capacity 8 and a mirror of 3, writing 4 frames from frame 6 touches 6, 7, 0 and 1. The
    // start is outside the head, two frames wrapped, and frames 0 and 1 are copied to 8 and 9.
    if (from < mMirrorFrames) {
        headStart = from;
        headEnd = std::min(from + frames, mMirrorFrames);
    }
    const uint32_t wrapped = from + frames > mCapacity ? from + frames - mCapacity : 0;
    if (wrapped > 0) {
        headStart = 0;
        // A write that starts in the head and wraps back into it gives two pieces, joined here
        // into one range. Frames between them were not written, but their mirror already matches,
        // so copying them again changes nothing.
        headEnd = std::max(headEnd, std::min(wrapped, mMirrorFrames));
    }
    if (headEnd <= headStart)
        return;
    for (uint32_t b = 0; b < mBufferCount; ++b) {
        const uint32_t frameBytes = mFrameBytes[b];
        std::memcpy(mBuffers[b] + (size_t(mCapacity) + headStart) * frameBytes,
                    mBuffers[b] + size_t(headStart) * frameBytes, size_t(headEnd - headStart) * frameBytes);
    }
}

// The frames must already be in the buffers, because the mirror is copied from them here.
int32_t SampleRing::SetWritePos(uint32_t position, uint32_t frames, bool force)
{
    if (mCapacity == 0)
        return kResultInvalidArg;
    position %= mCapacity;
    if (!force && FreeFrom(position) < frames)
        return kResultInvalidArg;
    // The sum is taken in 64 bits, as a forced advance may pass any frame count.
    mWritePos = uint32_t((uint64_t(position) + frames) % mCapacity);
    RefreshMirror(position, frames);
    return int32_t(mWritePos);
}

int32_t SampleRing::AdvanceRead(uint32_t frames, bool silence, bool force)
{
    if (mCapacity == 0)
        return kResultInvalidArg;
    if (!force && Fill() < frames)
        return kResultInvalidArg;
    // Silencing comes before the move because it starts at the old read position. WriteRouted adds
    // to what the ring holds, so frames consumed without silencing would sound again under the
    // next mix.
    if (silence)
        FillSilence(mReadPos, frames);
    mReadPos = uint32_t((uint64_t(mReadPos) + frames) % mCapacity);
    return int32_t(mReadPos);
}

int32_t SampleRing::Read(void* const* destinations, uint32_t destinationFrameOffset, uint32_t frames, bool force,
                         bool silence)
{
    // Even a forced read must be shorter than the ring. This also turns away an empty ring, since
    // no count is below a capacity of 0.
    if (frames >= mCapacity || (!force && Fill() < frames))
        return kResultInvalidArg;
    if (frames == 0)
        return int32_t(mReadPos);
    // Splits the read at the ring end. For capacity 8, read position 6 and 5 frames, 2 come from
    // the end and 3 from the start.
    const uint32_t first = std::min(frames, mCapacity - mReadPos);
    for (uint32_t b = 0; b < mBufferCount; ++b) {
        if (destinations[b] == nullptr)
            continue;
        const size_t frameBytes = mFrameBytes[b];
        auto* destination = static_cast<uint8_t*>(destinations[b]) + destinationFrameOffset * frameBytes;
        std::memcpy(destination, mBuffers[b] + mReadPos * frameBytes, first * frameBytes);
        std::memcpy(destination + first * frameBytes, mBuffers[b], (frames - first) * frameBytes);
    }
    return AdvanceRead(frames, silence, force);
}

// True when whole frames can be copied byte for byte: same block list, no reserved channels, and
// the full channel range from the first channel and frame on. Otherwise BlockListCopy has to go
// channel by channel.
bool SampleRing::IsPlainCopyOfRing(std::span<const ChannelBlock> sourceBlocks, bool mix, uint32_t ringFirstChannel,
                                   uint32_t sourceFrameOffset, uint32_t channelCount,
                                   uint32_t sourceFirstChannel) const
{
    const std::span<const ChannelBlock> blocks = GetBlocks();
    return !mix && ringFirstChannel == 0 && sourceFirstChannel == 0 && sourceFrameOffset == 0 &&
           std::equal(sourceBlocks.begin(), sourceBlocks.end(), blocks.begin(), blocks.end()) &&
           std::all_of(blocks.begin(), blocks.end(), [](const ChannelBlock& b) { return b.reservedChannels == 0; }) &&
           channelCount == UsableChannels(blocks);
}

HResult SampleRing::Write(uint32_t frames, bool mix, uint32_t ringFirstChannel,
                          std::span<const ChannelBlock> sourceBlocks, const void* const* sourceBuffers,
                          uint32_t sourceFrameOffset, uint32_t channelCount, uint32_t sourceFirstChannel)
{
    if (mCapacity == 0)
        return kResultInvalidArg;
    const uint32_t room = FreeFrom(mWritePos);
    const uint32_t start = mWritePos;

    if (IsPlainCopyOfRing(sourceBlocks, mix, ringFirstChannel, sourceFrameOffset, channelCount, sourceFirstChannel)) {
        // This path is all or nothing, unlike the one below, which copies the frames that fit.
        if (room < frames)
            return kResultInvalidArg;
        const uint32_t first = std::min(frames, mCapacity - start);
        for (uint32_t b = 0; b < mBufferCount; ++b) {
            if (sourceBuffers[b] == nullptr)
                continue;
            const size_t frameBytes = mFrameBytes[b];
            auto* source = static_cast<const uint8_t*>(sourceBuffers[b]);
            std::memcpy(mBuffers[b] + start * frameBytes, source, first * frameBytes);
            std::memcpy(mBuffers[b], source + first * frameBytes, (frames - first) * frameBytes);
        }
        // Room was checked above, so the advance is forced; the call also refreshes the mirror.
        SetWritePos(start, frames, true);
        return kResultOk;
    }

    // The contiguous free span from the write position, then the rest at the ring start.
    const uint32_t first = std::min({frames, mCapacity - start, room});
    // With capacity 8, read position 4 and write position 6 the room is 5. Writing 5 frames gives
    // a first piece of 2 and a second of 3, and frame 3 stays free.
    const uint32_t second = std::min(frames - first, room - first);
    const std::span<const ChannelBlock> blocks = GetBlocks();
    void* ring[kMaxBuffers];
    std::copy(std::begin(mBuffers), std::end(mBuffers), ring);
    HResult result = BlockListCopy(first, channelCount, mix, true, sourceBlocks, sourceBuffers, sourceFirstChannel,
                                   sourceFrameOffset, blocks, ring, ringFirstChannel, start, nullptr);
    if (Succeeded(result) && second > 0)
        result = BlockListCopy(second, channelCount, mix, true, sourceBlocks, sourceBuffers, sourceFirstChannel,
                               sourceFrameOffset + first, blocks, ring, ringFirstChannel, 0, nullptr);
    RefreshMirror(start, first + second);
    // With too little room the frames that fit are in the ring, but the write position stays, so
    // the next write begins at the same frame.
    if (room >= frames)
        mWritePos = uint32_t((uint64_t(start) + frames) % mCapacity);
    return result;
}

// Walks the source channels run by run and mixes each into the ring channels its matrix row gives
// a gain for. As in Write, the frames are split at the ring end and limited to the free room.
int32_t SampleRing::WriteRouted(uint32_t frames, std::span<const ChannelBlock> sourceBlocks,
                                const void* const* sourceBuffers, uint32_t sourceFirstChannel, uint32_t channelCount,
                                const GainMatrix& matrix, uint32_t firstRow)
{
    if (mCapacity == 0)
        return kResultInvalidArg;
    if (!std::all_of(sourceBlocks.begin(), sourceBlocks.end(),
                     [](const ChannelBlock& b) { return IsKnownFormat(b.format); }))
        return kResultInvalidArg;
    const uint32_t room = FreeFrom(mWritePos);
    const uint32_t start = mWritePos;
    const uint32_t first = std::min({frames, mCapacity - start, room});
    const uint32_t second = std::min(frames - first, room - first);

    for (uint32_t moved = 0; moved < channelCount;) {
        ChannelPosition from{};
        // Source channels beyond the end of the block list are left out and the mix ends there.
        if (!LocateChannel(sourceBlocks, sourceFirstChannel + moved, true, from))
            break;
        const uint32_t run = std::min(from.runLength, channelCount - moved);
        const ChannelBlock& sourceBlock = sourceBlocks[from.block];
        auto* source = static_cast<const uint8_t*>(sourceBuffers[from.block]);
        if (source != nullptr) {
            const uint32_t sourceBytes = BytesPerSample(sourceBlock.format);
            const ptrdiff_t sourceStride = ptrdiff_t(sourceBytes) * sourceBlock.channels;
            for (uint32_t i = 0; i < run; ++i) {
                // The row follows the channel's place in the request, not in its block: with
                // firstRow 4, the second channel of a run that starts after 2 channels uses row 7.
                const uint32_t row = firstRow + moved + i;
                if (row >= matrix.Rows())
                    break;
                const uint8_t* sourceChannel = source + size_t(from.channel + i) * sourceBytes;
                uint32_t column = 0;
                for (uint32_t r = 0; r < mRouteCount; ++r) {
                    const Route& route = mRoutes[r];
                    const uint32_t ringBytes = BytesPerSample(route.format);
                    const ptrdiff_t ringStride = ptrdiff_t(ringBytes) * route.frameChannels;
                    const ConversionKernel plain = SelectConversionKernel(sourceBlock.format, route.format, true);
                    const GainKernel withGain = SelectGainKernel(sourceBlock.format, route.format, true);
                    // The column runs on across routes. If the first route has 2 channels, the
                    // second one begins at column 2.
                    for (uint32_t j = 0; j < route.length; ++j, ++column) {
                        if (column >= matrix.Columns())
                            break;
                        const Gain gain = matrix.At(row, column);
                        if (gain == 0)
                            continue;
                        uint8_t* ring = mBuffers[route.buffer] + size_t(route.firstChannel + j) * ringBytes;
                        // Piece 0 goes from the write position to the ring end, piece 1 continues
                        // in the source where piece 0 stopped and lands at the ring start.
                        const uint8_t* pieces[2] = {sourceChannel, sourceChannel + first * sourceStride};
                        uint8_t* targets[2] = {ring + start * ringStride, ring};
                        const uint32_t counts[2] = {first, second};
                        for (int p = 0; p < 2; ++p) {
                            if (counts[p] == 0)
                                continue;
                            if (gain == kUnityGain)
                                plain(pieces[p], sourceStride, targets[p], ringStride, counts[p]);
                            else
                                withGain(pieces[p], sourceStride, targets[p], ringStride, counts[p], GainLow(gain),
                                         GainHigh(gain));
                        }
                    }
                }
            }
        }
        // Also counted for a null source buffer, so later channels keep their rows.
        moved += run;
    }
    RefreshMirror(start, first + second);
    // By now the frames that fit are mixed in, although the position stays. Repeating the call
    // would add them a second time.
    if (room < frames)
        return kResultInvalidArg;
    mWritePos = uint32_t((uint64_t(start) + frames) % mCapacity);
    return int32_t(mWritePos);
}

HResult SampleRing::Locate(uint32_t buffer, uint32_t position, uint8_t*& first, uint32_t& firstBytes,
                           uint8_t*& second, uint32_t& secondBytes) const
{
    if (buffer >= mBufferCount || position >= mCapacity)
        return kResultFail;
    const uint32_t frameBytes = mFrameBytes[buffer];
    first = mBuffers[buffer] + size_t(position) * frameBytes;
    firstBytes = (mCapacity - position) * frameBytes;
    second = mBuffers[buffer];
    // With capacity 8, frames of 4 bytes and position 3, the first piece has 20 bytes and the
    // second 8, together 7 frames. At position 0 the first piece is the whole ring.
    secondBytes = position > 0 ? (position - 1) * frameBytes : 0;
    return kResultOk;
}

HResult SampleRing::FindPosition(const void* pointer, uint32_t& buffer, uint32_t& frame,
                                 uint32_t& byteInFrame) const
{
    auto* p = static_cast<const uint8_t*>(pointer);
    for (uint32_t b = 0; b < mBufferCount; ++b) {
        const size_t span = (size_t(mCapacity) + mMirrorFrames) * mFrameBytes[b];
        if (mBuffers[b] == nullptr || p < mBuffers[b] || p >= mBuffers[b] + span)
            continue;
        const size_t offset = size_t(p - mBuffers[b]);
        buffer = b;
        // A pointer into the mirror gives the head frame it repeats. With capacity 8 and frames of
        // 12 bytes, byte 110 lies in frame 9, which is frame 1, at byte 2.
        frame = uint32_t(offset / mFrameBytes[b]) % mCapacity;
        byteInFrame = uint32_t(offset % mFrameBytes[b]);
        return kResultOk;
    }
    return kResultFail;
}

} // namespace Streaming
