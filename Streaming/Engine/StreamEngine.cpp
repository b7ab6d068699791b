/*
 * Runs one playback ring between the client that mixes into it and the owner that drains it packet
 * by packet. SetFormat lays out the ring, matrix and meters. After that OnPeriod advances the read
 * position, passes the captured buffers to the client and silences what has been played, while
 * WriteClientFrames mixes client audio ahead of that position. GetPlaybackPacket hands out ring
 * memory or a queued copy, and later mixes refresh the queued copies until they are released.
 * mMainLock guards the format, the ring and the positions. Client notifications are made after it
 * is released, because a client may write frames from them and WriteClientFrames takes the same
 * lock.
 */
#include "Streaming/Engine/StreamEngine.h"

#include <algorithm>
#include <cstring>

#include "Streaming/Kernels/BlockCopy.h"

namespace Streaming {

namespace {
constexpr uint32_t kRingTag = Kernel::MakeTag('X', 'i', 'M', 'w');
constexpr uint32_t kPeaksTag = Kernel::MakeTag('X', 'i', 'P', 'k');
constexpr uint32_t kRingGranularity = 4096;
// Bounds the block table WriteClientFrames keeps on its stack; with one buffer per channel the
// channel count is clamped to it.
constexpr uint32_t kMaxClientChannels = 32;

using Lock = Kernel::InStackQueuedLock;

// Takes the table's last entry rather than searching for the largest, so a ring sized by it covers
// every rate only when the table ends with the highest. Without a table the result is 0.
uint32_t LastRate(const FormatInfo& format)
{
    return format.rateCount > 0 && format.rates != nullptr ? format.rates[format.rateCount - 1] : 0;
}

// Two runs of a ring of `capacity` frames overlap.
bool Overlaps(uint32_t a, uint32_t aFrames, uint32_t b, uint32_t bFrames, uint32_t capacity)
{
    // Measures the forward distance from each run's start to the other's; adding the capacity
    // first keeps the unsigned difference from going below zero. With capacity 100, a run of 20 at
    // 90 and one at 5 are (5 + 100 - 90) % 100 = 15 apart, which is under 20, so they overlap.
    // Both positions must be below the capacity.
    return (b + capacity - a) % capacity < aFrames || (a + capacity - b) % capacity < bFrames;
}
} // namespace

StreamEngine::StreamEngine(StreamEngineOwner& owner)
    : mRingAllocator(Kernel::PoolType::NonPaged, kRingTag),
      mMixRing(mRingAllocator, kRingGranularity),
      mOwner(owner),
      mInputPeaks(kPeaksTag),
      mOutputPeaks(kPeaksTag)
{
}

// Stored without the main lock. Callers load the pointer once and test that copy, so the null
// check and the call see the same client; a call already under way is not waited for.
void StreamEngine::SetClient(StreamEngineClient* client) { mClient.store(client); }

void StreamEngine::GetFormat(FormatInfo& format)
{
    Lock lock(mMainLock);
    format = mFormat;
}

// Reads all three values in one hold of the lock, so the rate and index belong to the format set
// returned with them.
uint32_t StreamEngine::GetRateState(int32_t& formatSet, uint32_t& rateIndex)
{
    Lock lock(mMainLock);
    formatSet = mFormat.formatSet;
    rateIndex = mRateIndex;
    return mRate;
}

// A remainder in C++ keeps the sign of the dividend, so the capacity is added and the remainder
// taken again: with capacity 100, -30 gives 70. The caller holds the main lock, since a new layout
// changes the capacity.
uint32_t StreamEngine::Wrap(int64_t position) const
{
    const int64_t capacity = mMixRing.GetCapacity();
    if (capacity == 0)
        return 0;
    return uint32_t(((position % capacity) + capacity) % capacity);
}

// Refused while the owner is streaming. A negative rateIndex means keep the current rate if the
// new table has it. The client hears of the format before the owner does, and of a changed rate
// last.
HResult StreamEngine::SetFormat(const FormatInfo& format, int32_t rateIndex)
{
    if (mOwner.IsStreaming())
        return kResultFail;
    const uint32_t window = mOwner.MaxPacketSamples(LastRate(format));
    const uint32_t callbackDelay = mOwner.GetCallbackDelay();

    HResult result = kResultOk;
    bool rateChanged = false;
    FormatInfo adopted;
    {
        Lock lock(mMainLock);
        const uint32_t previousRate = mRate;
        mFormat = format;
        uint32_t index = 0;
        if (rateIndex >= 0) {
            index = uint32_t(rateIndex);
        } else {
            // With a current rate of 48000 and a table of 44100, 48000, 96000 the index becomes 1;
            // a rate the table lacks leaves it at 0.
            for (uint32_t i = 0; i < format.rateCount; ++i)
                if (format.rates[i] == mRate)
                    index = i;
        }
        mRateIndex = index < format.rateCount ? index : 0;

        HResult laidOut = kResultOk;
        if (format.outputClientChannelCount > 0) {
            // The delay counts in milliseconds here: a reserve of 64 frames, a delay of 10 and a
            // last rate of 96000 give 192 + 960 = 1152 frames.
            const uint32_t capacity = 3 * format.engineReserve + callbackDelay * LastRate(format) / 1000;
            laidOut = mMixRing.LayOut(capacity, {format.outputBlocks, format.outputBlockCount}, window);
        } else {
            // Without client channels the ring has no capacity, and the other methods test for
            // capacity 0 to skip their ring work.
            laidOut = mMixRing.LayOut(0, {}, 1);
        }
        if (!Succeeded(laidOut))
            return kRingLayoutFailed;

        // Capture channels in blocks that start before inputChannelCount are visible to
        // clients; later blocks are direct blocks fed from the playback mix.
        mVisibleCaptureChannels = 0;
        // With 10 input channels and blocks of 8, 8 and 8 usable channels, the first adds 8, the
        // second 2, and the third, starting at 16, adds none.
        uint32_t start = 0;
        for (uint32_t b = 0; b < format.inputBlockCount; ++b) {
            const uint32_t usable = UsableChannels(format.inputBlocks[b]);
            if (start < format.inputChannelCount)
                mVisibleCaptureChannels += std::min(usable, format.inputChannelCount - start);
            start += usable;
        }

        const uint32_t outputs = format.outputClientChannelCount;
        const uint32_t columns = UsableChannels(mMixRing.GetBlocks());
        // A failed matrix or meter allocation does not stop the change: the format is still
        // adopted and announced, and the error is returned at the end.
        if (!mMatrix.Resize(outputs + mVisibleCaptureChannels, columns)) {
            result = kResultOutOfMemory;
        } else if (mMatrix.Rows() > 0) {
            // Rows are the client playback channels followed by the visible capture channels;
            // columns are the ring's channels. At the start each playback channel goes to the ring
            // channel of the same index, and capture is not mixed in.
            mMatrix.Fill(0, outputs, 0, columns, GainMatrix::Pattern::Diagonal, kUnityGain);
            mMatrix.Fill(outputs, mVisibleCaptureChannels, 0, columns, GainMatrix::Pattern::Everywhere, 0);
        }
        {
            Lock meter(mInputPeaksLock);
            // Playback entries come first and capture entries after them, which is why
            // MeasureCapture starts at outputClientChannelCount.
            const uint32_t count = format.inputClientChannelCount + outputs;
            if (!mInputPeaks.Resize(count) && count > 0)
                result = kResultOutOfMemory;
        }
        {
            Lock meter(mOutputPeaksLock);
            if (!mOutputPeaks.Resize(columns) && columns > 0)
                result = kResultOutOfMemory;
        }
        mRate = format.rateCount > 0 ? format.rates[mRateIndex] : 0;
        rateChanged = mRate != previousRate;
        // The callbacks below run without the main lock, so they get this copy instead of reading
        // mFormat.
        adopted = mFormat;
    }

    StreamEngineClient* client = mClient.load();
    if (client != nullptr)
        client->OnFormatChanged(adopted);
    {
        Lock lock(mMainLock);
        // The packet position goes back together with the ring's own positions; StopStream pairs
        // the two in the same way.
        mMixRing.Rewind();
        mPacketPos = 0;
    }
    mOwner.SetFormatInfo(adopted);
    if (rateChanged && client != nullptr)
        client->OnRateChanged(adopted.formatSet, mRate);
    return result;
}

// Dropping the hold stops the stream only if no client stream is running. It calls the owner
// directly because SetEngineFlag already holds mFlagLock, which this class's RequestStream would
// take again for a stop.
void StreamEngine::ApplyHold(bool hold)
{
    mHoldActive = hold;
    if (hold)
        mOwner.RequestStream(1);
    else if (!IsClientActive())
        mOwner.RequestStream(0);
}

// A stale formatSet switches nothing: it is updated to the current set so that the caller can look
// up its index again. An index that is out of range or already selected is ignored. The return
// value is the rate in force afterwards.
uint32_t StreamEngine::SwitchRate(int32_t& formatSet, uint32_t rateIndex)
{
    bool changed = false;
    uint32_t rate = 0;
    {
        Lock lock(mMainLock);
        if (formatSet != mFormat.formatSet) {
            formatSet = mFormat.formatSet;
        } else if (rateIndex < mFormat.rateCount && rateIndex != mRateIndex) {
            // The hold is let go around the owner's rate change and taken up again whether or not
            // the change succeeded.
            const bool held = mHoldStream.load() != 0;
            if (held)
                ApplyHold(false);
            if (mOwner.SelectRate(formatSet, rateIndex) >= 0) {
                mRateIndex = rateIndex;
                mRate = mFormat.rates[rateIndex];
                changed = true;
            }
            if (held)
                ApplyHold(true);
        }
        rate = mRate;
    }
    StreamEngineClient* client = mClient.load();
    if (changed && client != nullptr)
        client->OnRateChanged(formatSet, rate);
    return rate;
}

// Called with the main lock held; the meter lock nests inside it, in the same order as ReadPeaks
// takes them.
void StreamEngine::MeasureCapture(void* const* captureBuffers, uint32_t frames)
{
    Lock meter(mInputPeaksLock);
    uint32_t entry = mFormat.outputClientChannelCount;
    uint32_t start = 0;
    for (uint32_t b = 0; b < mFormat.inputBlockCount && start < mFormat.inputChannelCount; ++b) {
        const ChannelBlock& block = mFormat.inputBlocks[b];
        const uint32_t channels = std::min(UsableChannels(block), mFormat.inputChannelCount - start);
        if (captureBuffers[b] != nullptr && entry + channels <= mInputPeaks.Count())
            PeakOfRun(frames, {block.format, block.channels, 0, channels}, captureBuffers[b], mInputPeaks.Data() + entry);
        // Advances even when the block had no buffer, so later blocks keep their own meter
        // entries.
        entry += channels;
        start += UsableChannels(block);
    }
}

void StreamEngine::MeasureRing(uint32_t position, uint32_t frames)
{
    Lock meter(mOutputPeaksLock);
    const uint32_t capacity = mMixRing.GetCapacity();
    // The run is measured in two parts when it passes the ring's end: with capacity 1000, 300
    // frames from 900 are split into 100 and 200. The caller limits frames to the capacity, so the
    // second part cannot wrap again.
    const uint32_t first = std::min(frames, capacity - position);
    uint32_t entry = 0;
    for (uint32_t b = 0; b < mMixRing.GetBufferCount(); ++b) {
        const ChannelBlock& block = mMixRing.GetBlocks()[b];
        const uint32_t channels = UsableChannels(block);
        if (entry + channels > mOutputPeaks.Count())
            break;
        const ChannelRun run{block.format, block.channels, 0, channels};
        const uint32_t frameBytes = mMixRing.GetFrameBytes(b);
        PeakOfRun(first, run, mMixRing.GetBuffer(b) + size_t(position) * frameBytes, mOutputPeaks.Data() + entry);
        PeakOfRun(frames - first, run, mMixRing.GetBuffer(b), mOutputPeaks.Data() + entry);
        entry += channels;
    }
}

// The period lock is held throughout, so periods never overlap, while the main lock is dropped
// around the client's turn. Returns the client's answer if it is running, else one millisecond of
// frames while the stream is held (48 at 48000), else -1.
int32_t StreamEngine::OnPeriod(uint32_t, void** captureBuffers, uint32_t capturedFrames, uint32_t flags,
                               uint32_t playedFrames, uint32_t extraOffset)
{
    Lock periodLock(mPeriodLock);
    bool hasRing = false;
    uint32_t silenceFrames = 0;
    int32_t formatSet = -1;
    uint32_t rate = 0;
    {
        Lock lock(mMainLock);
        hasRing = mMixRing.GetCapacity() > 0;
        formatSet = mFormat.formatSet;
        rate = mRate;
        uint32_t notedRead = 0;
        if (hasRing) {
            notedRead = mMixRing.GetReadPos();
            mMixRing.AdvanceRead(playedFrames, false, true);
            mTotalCaptured += capturedFrames;
            mTotalPlayed += playedFrames;
            const uint32_t safety =
                mFormat.rateSafetyOffsets != nullptr ? mFormat.rateSafetyOffsets[mRateIndex] : 0;
            // The read position, corrected by how far capture is ahead of playback, plus the
            // safety distance. Read position 500, totals of 4800 captured and 4752 played, a
            // safety of 32 and no extra offset give 580.
            mInputPos = Wrap(int64_t(mMixRing.GetReadPos()) + int64_t(mTotalCaptured) - int64_t(mTotalPlayed) +
                             safety + extraOffset);

            // Silence follows the capture count: frames played beyond it are owed and
            // silenced once capture catches up, so silence never runs ahead of the read position.
            silenceFrames = playedFrames;
            // A period of 48 played and 44 captured silences 44 frames and owes 4. If the next has
            // 48 played and 50 captured, it silences 48 + 2 and still owes 2.
            if (capturedFrames > playedFrames) {
                const uint32_t owed = std::min(mPendingBalance, capturedFrames - playedFrames);
                silenceFrames += owed;
                mPendingBalance -= owed;
            } else if (capturedFrames < playedFrames) {
                silenceFrames = capturedFrames;
                mPendingBalance += playedFrames - capturedFrames;
            }
        }
        // The first period after a reset. The client is told of a discontinuity only if that reset
        // was a restart of a stream that had already run.
        if (!mStarted) {
            mStarted = true;
            if (mRestartPending)
                flags |= kDiscontinuityFlag;
            mRestartPending = false;
        }

        if (hasRing) {
            // Starts from the read position as it was before this period's advance, so direct
            // capture begins with the frames just played.
            if (mCaptureReadPos < 0)
                mCaptureReadPos = int32_t(notedRead);
            // Direct capture blocks read back the playback mix.
            uint32_t start = 0, direct = 0;
            for (uint32_t b = 0; b < mFormat.inputBlockCount && captureBuffers != nullptr; ++b) {
                if (start >= mFormat.inputChannelCount && direct < mMixRing.GetBufferCount()) {
                    // Replaces the entry in the caller's own array: the first direct block gets
                    // ring buffer 0, the next one buffer 1, and so on.
                    captureBuffers[b] = mMixRing.GetBuffer(direct) +
                                        size_t(mCaptureReadPos) * mMixRing.GetFrameBytes(direct);
                    ++direct;
                }
                start += UsableChannels(mFormat.inputBlocks[b]);
            }
            mCaptureReadPos = int32_t(Wrap(int64_t(mCaptureReadPos) + capturedFrames));

            // The meters and the routed capture in the same hold of the main lock: it is
            // taken on every period, so once rather than twice.
            if (mMetersOn.load() && captureBuffers != nullptr)
                MeasureCapture(captureBuffers, capturedFrames);
            // Marks where routed capture is mixed into the ring. It is taken from mInputPos once
            // per stream start and then moves by the captured frames alone.
            if (mMatrixReadPos < 0)
                mMatrixReadPos = int32_t(mInputPos);
            if (mMatrixCustom) {
                const uint32_t position = uint32_t(mMatrixReadPos);
                const uint32_t room = mMixRing.FreeFrom(position);
                const uint32_t outputs = mFormat.outputClientChannelCount;
                // Tested first so that the subtraction below cannot go under zero. Here the
                // position is too close to the read position, so these frames are skipped but
                // still counted. If instead they do not fit ahead, the position stays where it is
                // for the next period.
                if (room < mFormat.engineReserve) {
                    mMatrixReadPos = int32_t(Wrap(int64_t(position) + capturedFrames));
                } else if (room - mFormat.engineReserve >= capturedFrames) {
                    mMixRing.SetWritePos(position, 0, true);
                    if (!mMatrix.IsSilentRun(outputs, mVisibleCaptureChannels) && captureBuffers != nullptr) {
                        mMixRing.WriteRouted(capturedFrames, {mFormat.inputBlocks, mFormat.inputBlockCount},
                                             captureBuffers, 0, mVisibleCaptureChannels, mMatrix, outputs);
                        ServeDeferredCopies(position, capturedFrames);
                    } else {
                        // With all capture gains at zero there is nothing to mix, so only the
                        // write position moves.
                        mMixRing.SetWritePos(position, capturedFrames, true);
                    }
                    mMatrixReadPos = int32_t(Wrap(int64_t(position) + capturedFrames));
                }
            }
        }
    }

    int32_t result = -1;
    StreamEngineClient* client = mClient.load();
    if (client != nullptr && client->IsRunning())
        result = client->OnPeriod(formatSet, captureBuffers, capturedFrames, mInputPos, flags);
    else if (mHoldStream.load() != 0)
        result = int32_t(rate / 1000);

    if (hasRing) {
        Lock lock(mMainLock);
        // Checked again because the lock was released for the client's call. Silencing waits for
        // that call, since direct capture buffers point into the ring.
        if (mMixRing.GetCapacity() > 0) {
            // Has to come before FillSilence, which erases the samples being measured.
            if (mMetersOn.load())
                MeasureRing(mRingPos, std::min(silenceFrames, mMixRing.GetCapacity()));
            mMixRing.FillSilence(mRingPos, silenceFrames);
            mRingPos = Wrap(int64_t(mRingPos) + silenceFrames);
        }
    }
    return result;
}

void StreamEngine::CopyPacket(const DeferredCopy& copy) const
{
    const uint32_t frameBytes = mMixRing.GetFrameBytes(copy.block);
    // Copies up to the ring's end and then from its start: with capacity 1000, 48 frames from 990
    // are 10 and 38. If the packet does not wrap, the second copy is empty.
    const uint32_t first = std::min(copy.frames, mMixRing.GetCapacity() - copy.position);
    const uint8_t* ring = mMixRing.GetBuffer(copy.block);
    std::memcpy(copy.destination, ring + size_t(copy.position) * frameBytes, size_t(first) * frameBytes);
    std::memcpy(copy.destination + size_t(first) * frameBytes, ring, size_t(copy.frames - first) * frameBytes);
}

// Packets copied out earlier do not see later mixes, so each one touching the written run is
// copied again in full. A destination must stay valid until its packet is released or the stream
// is reset.
void StreamEngine::ServeDeferredCopies(uint32_t position, uint32_t frames)
{
    const uint32_t capacity = mMixRing.GetCapacity();
    for (uint32_t i = mCopyRead; i != mCopyWrite; i = (i + 1) % kCopyQueueSize) {
        if (Overlaps(mCopyQueue[i].position, mCopyQueue[i].frames, position, frames, capacity))
            CopyPacket(mCopyQueue[i]);
    }
}

// packetBuffer comes in as the caller's buffer or null. It leaves unchanged if the packet was
// copied there, as a pointer into the ring, or as null when nothing can be offered. A repeated
// frame number gets the same position, so each block of a packet can be asked for separately.
void StreamEngine::GetPlaybackPacket(uint32_t frameNumber, uint32_t frames, uint32_t blockIndex,
                                     void*& packetBuffer, bool forceCopy, uint32_t previousFrameNumber,
                                     uint32_t previousFrames)
{
    Lock lock(mMainLock);
    const uint32_t capacity = mMixRing.GetCapacity();
    if (capacity == 0) {
        packetBuffer = nullptr;
        return;
    }
    frames = std::max(frames, 1u);
    // A repeated request may ask for more frames; the larger size is kept so that the next packet
    // starts behind it.
    if (mLastPacketFrames != 0 && frameNumber == mLastPacketFrame && frames > mLastPacketFrames)
        mLastPacketFrames = frames;
    const uint32_t block = blockIndex < mMixRing.GetBufferCount() ? blockIndex : 0;

    uint32_t position = mPacketPos;
    // Zero frames means no packet since the last reset. Otherwise the signed difference orders the
    // frame numbers, which also holds when the counter wraps: from 0xFFFFFFFF to 1 is 2 ahead.
    if (mLastPacketFrames == 0) {
        mLastPacketFrame = frameNumber;
        mLastPacketFrames = frames;
    } else if (const int32_t ahead = int32_t(frameNumber - mLastPacketFrame); ahead > 0) {
        if (previousFrameNumber == mLastPacketFrame) {
            mPacketPos = Wrap(int64_t(mPacketPos) + mLastPacketFrames);
        } else {
            // The previous slot's packet was never asked for: keep its frames for it
            // right after the last packet, and place this one behind them.
            mHasGap = true;
            // If frame 10 had 48 frames at position 100 and frame 12 is asked for with 48 previous
            // frames, frame 11 is kept at 148 and frame 12 placed at 196. Only the latest gap is
            // remembered.
            mGapFrame = previousFrameNumber;
            mGapFrames = previousFrames;
            mGapPos = Wrap(int64_t(mPacketPos) + mLastPacketFrames);
            mPacketPos = Wrap(int64_t(mGapPos) + previousFrames);
        }
        mLastPacketFrame = frameNumber;
        mLastPacketFrames = frames;
        position = mPacketPos;
    } else if (ahead < 0) {
        // An older frame can be served only from the remembered gap; the place of any other is no
        // longer known.
        if (!mHasGap || frameNumber != mGapFrame) {
            packetBuffer = nullptr;
            return;
        }
        position = mGapPos;
    }

    if (frames >= capacity) {
        packetBuffer = nullptr;
        return;
    }
    const uint32_t frameBytes = mMixRing.GetFrameBytes(block);
    const size_t offset = size_t(position) * frameBytes;
    const size_t bytes = size_t(frames) * frameBytes;
    // The mirror behind the ring's end lets a packet run past it: with capacity 1000 and 64 mirror
    // frames, 48 frames at 980 end at 1028, within 1064.
    const bool contiguous = position + frames <= capacity + mMixRing.GetMirrorFrames();
    // The end offset is exclusive, so a packet that ends exactly on a page boundary also counts as
    // crossing.
    const bool crossesPage = offset / kPageBytes != (offset + bytes) / kPageBytes;
    // One slot stays empty, so that equal read and write indices always mean an empty queue.
    const bool queueFull = (mCopyWrite + 1) % kCopyQueueSize == mCopyRead;
    if (packetBuffer != nullptr && (forceCopy || crossesPage || !contiguous)) {
        const DeferredCopy copy{block, position, frames, static_cast<uint8_t*>(packetBuffer)};
        CopyPacket(copy);
        // A copy that cannot be queued would miss later mixes, so a contiguous packet is then
        // handed out as ring memory, even with forceCopy.
        if (!queueFull) {
            mCopyQueue[mCopyWrite] = copy;
            mCopyWrite = (mCopyWrite + 1) % kCopyQueueSize;
            return;
        }
        if (!contiguous)
            return;  // a one-time copy is all that can be offered
    }
    packetBuffer = contiguous ? mMixRing.GetBuffer(block) + offset : nullptr;
}

// Looks the copy up by block and destination and takes it out of the queue, so no later mix writes
// to that buffer. A packet handed out as ring memory has no entry, and nothing happens.
void StreamEngine::ReleasePlaybackPacket(uint32_t, uint32_t, uint32_t blockIndex, void* packetBuffer)
{
    Lock lock(mMainLock);
    const uint32_t block = blockIndex < mMixRing.GetBufferCount() ? blockIndex : 0;
    for (uint32_t i = mCopyRead; i != mCopyWrite; i = (i + 1) % kCopyQueueSize) {
        if (mCopyQueue[i].block != block || mCopyQueue[i].destination != packetBuffer)
            continue;
        // Close the gap by moving the newer entries back one slot; order is kept.
        for (uint32_t j = i, next = (j + 1) % kCopyQueueSize; next != mCopyWrite; j = next, next = (next + 1) % kCopyQueueSize)
            mCopyQueue[j] = mCopyQueue[next];
        // Adding the size less one steps back a slot without the unsigned index going below zero.
        mCopyWrite = (mCopyWrite + kCopyQueueSize - 1) % kCopyQueueSize;
        return;
    }
}

// Mixes at position and moves it on by frames. A negative position or another format set gives
// kResultPending and leaves position alone, as does a ring without capacity, which reports
// success.
HResult StreamEngine::WriteClientFrames(int32_t formatSet, int32_t& position, const void* const* buffers,
                                        uint32_t frames, uint32_t sampleFormat, uint32_t channels,
                                        uint32_t firstChannel)
{
    if (position < 0)
        return kResultPending;
    Lock lock(mMainLock);
    if (formatSet != mFormat.formatSet)
        return kResultPending;
    const uint32_t capacity = mMixRing.GetCapacity();
    if (capacity == 0)
        return kResultOk;
    if (uint32_t(position) >= capacity)
        return kResultInvalidArg;

    const uint32_t start = uint32_t(position);
    const uint32_t room = mMixRing.FreeFrom(start);
    const uint32_t reserve = mFormat.engineReserve;
    HResult result = kResultOk;
    // With a reserve of 64, a room of 40 is late; a room of 100 takes up to 36 frames, so 48 are
    // too far ahead.
    if (room < reserve) {
        result = kClientLate;
    } else if (room - reserve < frames) {
        result = kClientTooFarAhead;
    } else {
        ChannelBlock blocks[kMaxClientChannels];
        uint32_t blockCount = 0, clientChannels = 0;
        // A channel count describes one buffer holding all channels; zero means a separate buffer
        // for each channel.
        if (channels > 0) {
            blocks[blockCount++] = {sampleFormat, channels, 0, 0};
            clientChannels = channels;
        } else {
            clientChannels = std::min(mFormat.outputClientChannelCount, kMaxClientChannels);
            for (; blockCount < clientChannels; ++blockCount)
                blocks[blockCount] = {sampleFormat, 1, 0, 0};
        }
        const std::span<const ChannelBlock> clientBlocks(blocks, blockCount);
        mMixRing.SetWritePos(start, 0, true);
        // Playback rows come first in the matrix, so firstChannel is also the row. Unchanged
        // routing takes the plain write, and all-zero gains only move the write position.
        if (!mMatrixCustom || mMatrix.IsIdentityRun(firstChannel, clientChannels)) {
            result = mMixRing.Write(frames, true, firstChannel, clientBlocks, buffers, 0, clientChannels, 0);
        } else if (mMatrix.IsSilentRun(firstChannel, clientChannels)) {
            result = mMixRing.SetWritePos(start, frames, false);
        } else {
            result = mMixRing.WriteRouted(frames, clientBlocks, buffers, 0, clientChannels, mMatrix, firstChannel);
        }
        ServeDeferredCopies(start, frames);
    }
    // Moves on even when the frames were late or too far ahead, so a client keeps its place in
    // time after a lost buffer.
    position = int32_t(Wrap(int64_t(start) + frames));
    return result;
}

void StreamEngine::ResetStream(bool restart)
{
    {
        Lock lock(mMainLock);
        mLastPacketFrames = 0;
        mHasGap = false;
        mTotalCaptured = mTotalPlayed = 0;
        mCopyRead = mCopyWrite = 0;
        // Has to read mStarted before it is cleared below.
        if (restart && mStarted)
            mRestartPending = true;
        mStarted = false;
        // -1 makes the next period choose fresh starting positions.
        mMatrixReadPos = mCaptureReadPos = -1;
        mRingPos = 0;
        mPendingBalance = 0;
    }
    if (StreamEngineClient* client = mClient.load())
        client->OnStreamEvent(kResetEvent);
}

void StreamEngine::StopStream(uint32_t event)
{
    {
        Lock lock(mMainLock);
        mMixRing.Rewind();
        mPacketPos = 0;
    }
    if (StreamEngineClient* client = mClient.load())
        client->OnStreamEvent(event);
}

HResult StreamEngine::RequestStream(uint32_t request)
{
    if (request == 0) {
        Lock lock(mFlagLock);
        // While the hold is set, a stop is reported as done without reaching the owner. The flag
        // lock keeps the hold from changing between the test and the request.
        return mHoldStream.load() != 0 ? kResultOk : mOwner.RequestStream(0);
    }
    if (request == 1 || request == 2)
        return mOwner.RequestStream(request);
    return kResultFail;
}

HResult StreamEngine::SetEngineFlag(uint8_t hold)
{
    Lock lock(mFlagLock);
    // Only a changed value reaches the owner; setting the same one again does nothing.
    if (mHoldStream.exchange(hold) != hold)
        ApplyHold(hold != 0);
    return kResultOk;
}

uint8_t StreamEngine::GetEngineFlag() { return mHoldStream.load(); }

HResult StreamEngine::GetMatrixRow(uint32_t row, uint32_t firstColumn, uint32_t count, Gain* gains)
{
    Lock lock(mMainLock);
    return Succeeded(mMatrix.GetRow(row, firstColumn, count, gains)) ? kResultOk : kResultInvalidArg;
}

HResult StreamEngine::SetMatrixRow(uint32_t row, uint32_t firstColumn, uint32_t count, const Gain* gains)
{
    Lock lock(mMainLock);
    if (!Succeeded(mMatrix.SetRow(row, firstColumn, count, gains)))
        return kResultInvalidArg;
    // From here on client writes consult the matrix and OnPeriod mixes capture into the ring.
    // Writing the initial gains back does not clear the flag.
    mMatrixCustom = true;
    return kResultOk;
}

HResult StreamEngine::ReadPeaks(U32Array& meter, Kernel::SpinLock& meterLock, uint32_t* peaks, uint32_t& count)
{
    // Metering starts with the first read, so periods before it leave nothing in the meters.
    mMetersOn.store(true);
    Lock lock(mMainLock);
    Lock meterGuard(meterLock);
    count = std::min(count, meter.Count());
    std::copy(meter.Data(), meter.Data() + count, peaks);
    // Clears the whole meter, even the entries beyond the count the caller asked for, so the next
    // read covers only the time since this one.
    std::fill(meter.Data(), meter.Data() + meter.Count(), 0u);
    return kResultOk;
}

HResult StreamEngine::ReadInputPeaks(uint32_t* peaks, uint32_t& count)
{
    return ReadPeaks(mInputPeaks, mInputPeaksLock, peaks, count);
}

HResult StreamEngine::ReadOutputPeaks(uint32_t* peaks, uint32_t& count)
{
    return ReadPeaks(mOutputPeaks, mOutputPeaksLock, peaks, count);
}

uint32_t StreamEngine::WrapPosition(int64_t position)
{
    Lock lock(mMainLock);
    return Wrap(position);
}

bool StreamEngine::IsClientActive()
{
    StreamEngineClient* client = mClient.load();
    return client != nullptr && client->IsRunning();
}

} // namespace Streaming
