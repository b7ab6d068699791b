/*
 * Moves audio between client buffers and the engine. Captured frames go straight into a capture
 * tap's current buffer while it has room and then into its ring, which the next SetBuffer drains
 * first. The fill count, the dropped count and the ring together say how far the client is behind,
 * so they change only under the tap's lock. A capture tap must be configured before it accepts a
 * buffer. Owners are called after the scoped locks end, so they may call back into the tap. A
 * direct tap adds the busy flag, which keeps playback writes apart from starting and stopping.
 */
#include "Streaming/Engine/StreamTaps.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "Streaming/Kernels/BlockCopy.h"

namespace Streaming {

using Lock = Kernel::InStackQueuedLock;

// Waits without a time limit and the flag does not nest: a caller that already holds it would spin
// forever. Code that must not wait uses TryTakeBusy, as WritePlayback does.
void StreamTapState::WaitAndTakeBusy()
{
    while (!TryTakeBusy())
        std::this_thread::yield();
}

HResult PlaybackTap::Configure(const FormatInfo& format, uint32_t tapFrames, uint32_t bytesPerSample,
                               uint32_t tapChannels, uint32_t tapFirstChannel)
{
    Lock guard(lock);
    if (running || tapFrames > format.maxBufferSize)
        return kResultFail;
    formatSet = format.formatSet;
    frames = tapFrames;
    sampleFormat = ClientSampleFormat(bytesPerSample);
    interleaved = tapChannels != 0;
    // Without a channel count the tap is planar: one buffer for each output client channel of the
    // format.
    channels = interleaved ? tapChannels : format.outputClientChannelCount;
    firstChannel = tapFirstChannel;
    return kResultOk;
}

HResult PlaybackTap::SetBuffer(void* const* tapBuffers, uint32_t tapFrames)
{
    Lock guard(lock);
    if (pending)
        return kResultFail;
    buffers = tapBuffers;
    if (tapFrames != 0)
        frames = tapFrames;
    return kResultOk;
}

// Stopping also forgets a waiting buffer, so SetBuffer accepts a new one before the next start.
// Starting leaves position and credit as they are.
void PlaybackTap::SetRunning(bool on)
{
    running = on;
    if (!on) {
        position = -1;
        credit = 0;
        pending = false;
    }
}

// Unlike a stop, this keeps the tap running and its pending buffer waiting; only its place in the
// ring is lost.
void PlaybackTap::Reset()
{
    position = -1;
    credit = 0;
}

CaptureTap::CaptureTap(TapOwner& tapOwner, bool direct) : StreamTapState(tapOwner), isDirect(direct) {}

void CaptureTap::SetRunning(bool on)
{
    Lock guard(lock);
    running = on;
    if (!on) {
        // With no current buffer, frames captured after a restart collect in the ring until
        // SetBuffer supplies one.
        mFilled = -1;
        mRing.Rewind();
        mDropped = 0;
        position = -1;
    }
}

HResult CaptureTap::Configure(const FormatInfo& format, uint32_t tapFrames, uint32_t bytesPerSample,
                              uint32_t tapChannels, uint32_t tapFirstChannel, uint32_t tapPlaybackChannels)
{
    // The tap lock comes before the state lock here and in CopyCapture; taking them the other way
    // round could deadlock.
    Lock tapGuard(mTapLock);
    Lock guard(lock);
    if (running || tapFrames > format.maxBufferSize)
        return kResultFail;
    interleaved = tapChannels != 0;
    const uint32_t clientChannels = interleaved ? tapChannels : format.inputClientChannelCount;
    // A planar tap needs one entry in mClientBlocks per channel, and that array holds 32.
    if (!interleaved && clientChannels > 32)
        return kResultFail;
    formatSet = format.formatSet;
    // Only a pointer to the format's block list is kept, so the list must live as long as the tap
    // uses it.
    mDeviceBlocks = format.inputBlocks;
    mDeviceBlockCount = format.inputBlockCount;
    sampleFormat = ClientSampleFormat(bytesPerSample);
    channels = clientChannels;
    firstChannel = tapFirstChannel;
    frames = tapFrames;
    playbackChannels = tapPlaybackChannels != 0 ? tapPlaybackChannels : format.outputClientChannelCount;
    mClientBlockCount = 0;
    if (interleaved)
        mClientBlocks[mClientBlockCount++] = {sampleFormat, clientChannels, 0, 0};
    else
        for (; mClientBlockCount < clientChannels; ++mClientBlockCount)
            mClientBlocks[mClientBlockCount] = {sampleFormat, 1, 0, 0};
    mDropped = 0;
    mFilled = -1;
    // A tap of 64 frames still asks for a ring of 388; one of 512 frames asks for 512.
    return mRing.LayOut(std::max(tapFrames, kMinimumRingFrames), {mClientBlocks, mClientBlockCount}, 1);
}

bool CaptureTap::HasPartialBuffer()
{
    Lock guard(lock);
    return mFilled >= 0 && uint32_t(mFilled) < frames;
}

HResult CaptureTap::SetBuffer(void* const* tapBuffers, uint32_t tapFrames)
{
    bool completed = false;
    {
        Lock guard(lock);
        if (formatSet < 0 || (mFilled >= 0 && uint32_t(mFilled) < frames))
            return kResultFail;
        buffers = tapBuffers;
        if (tapFrames != 0)
            frames = tapFrames;
        const uint32_t waiting = mRing.Fill();
        const uint32_t pending = waiting + mDropped;
        const uint32_t excess = pending > frames ? pending - frames : 0;
        if (pending == 0) {
            mFilled = 0;
        } else if (channels == 0) {
            mDropped = excess;
            mFilled = int32_t(pending - excess);
        } else {
            // With 120-frame buffers, 100 frames waiting and 50 dropped, 100 are read, 20 are
            // filled with silence and the other 30 stay in mDropped for the next buffer.
            const uint32_t read = std::min(frames, waiting);
            if (read > 0)
                mRing.Read(buffers, 0, read, false, false);
            // Frames left in the ring mean that the read filled the whole buffer; the dropped
            // count waits until the ring is empty.
            if (mRing.Fill() > 0) {
                mFilled = int32_t(frames);
            } else if (mDropped > 0) {
                // Dropped frames count as delivered, as silence, so the client's
                // timeline keeps its length.
                const uint32_t delivered = excess > 0 ? frames : pending;
                for (uint32_t b = 0; b < mClientBlockCount; ++b) {
                    const size_t frameBytes = size_t(BytesPerSample(mClientBlocks[b].format)) * mClientBlocks[b].channels;
                    if (buffers[b] != nullptr)
                        std::memset(static_cast<uint8_t*>(buffers[b]) + read * frameBytes, 0,
                                    (delivered - read) * frameBytes);
                }
                mFilled = int32_t(delivered);
                mDropped = excess;
            } else {
                mFilled = int32_t(read);
            }
        }
        completed = mFilled >= 0 && uint32_t(mFilled) >= frames;
    }
    // A backlog can complete the new buffer at once, without waiting for another period.
    if (completed)
        owner.OnBufferDone(*this);
    return kResultOk;
}

HResult CaptureTap::CopyCapture(void* const* captureBuffers, uint32_t capturedFrames, int32_t currentFormatSet)
{
    bool completed = false, overflow = false;
    HResult result = kResultOk;
    {
        Lock tapGuard(mTapLock);
        Lock guard(lock);
        if (currentFormatSet != formatSet || captureBuffers == nullptr)
            return kResultFail;
        const std::span<const ChannelBlock> device(mDeviceBlocks, mDeviceBlockCount);
        // A tap with no channels goes on, because it still has to count the frames.
        if (UsableChannels(device) == 0 && channels > 0)
            return kResultFalse;
        if (capturedFrames == 0)
            return kResultOk;

        uint32_t consumed = 0;
        const std::span<const ChannelBlock> client(mClientBlocks, mClientBlockCount);
        if (mFilled >= 0 && uint32_t(mFilled) < frames && buffers != nullptr) {
            // With 256-frame buffers, 200 filled and 96 captured, 56 frames complete the buffer
            // and 40 go to the ring.
            const uint32_t take = std::min(frames - uint32_t(mFilled), capturedFrames);
            result = BlockListCopy(take, channels, false, true, device, captureBuffers, firstChannel, 0, client,
                                   buffers, 0, uint32_t(mFilled), nullptr);
            // The count advances even when the copy fails, so the client's timeline keeps pace
            // with the device.
            mFilled += int32_t(take);
            consumed = take;
            completed = uint32_t(mFilled) == frames;
        }
        if (consumed < capturedFrames) {
            const uint32_t remaining = capturedFrames - consumed;
            const uint32_t room = mRing.FreeFrom(mRing.GetWritePos());
            const uint32_t stored = std::min(remaining, room);
            if (stored < remaining) {
                overflow = true;
                mDropped += remaining - stored;
            }
            if (stored > 0 && channels > 0) {
                const HResult written =
                    mRing.Write(stored, false, 0, device, captureBuffers, consumed, channels, firstChannel);
                // A failure of the direct copy is kept; the ring's result replaces only a success.
                if (Succeeded(result))
                    result = written;
            } else if (stored > 0) {
                mRing.SetWritePos(mRing.GetWritePos(), stored, false);  // a tap without channels only counts
            }
        }
    }
    if (overflow)
        owner.OnStatus(*this, TapOwner::kStatusOverflow);
    if (completed)
        owner.OnBufferDone(*this);
    return result;
}

uint32_t CaptureTap::FramesUntilBufferDone()
{
    Lock guard(lock);
    if (mFilled >= 0 && uint32_t(mFilled) < frames)
        return frames - uint32_t(mFilled);
    // Dropped frames count as held because SetBuffer delivers them later as silence.
    const uint32_t held = mRing.Fill() + mDropped;
    return frames > held ? frames - held : 0;
}

void DirectTap::SetRunning(bool on)
{
    // Waits for a playback write in progress; otherwise that write could store its advanced
    // position over the -1 set by a stop.
    WaitAndTakeBusy();
    CaptureTap::SetRunning(on);
    ReleaseBusy();
}

HResult DirectTap::WritePlayback(const void* const* playbackBuffers)
{
    if (writer == nullptr || !TryTakeBusy())
        return kResultFail;
    HResult result = kResultOk;
    if (running) {
        // The position is atomic while the writer needs a plain reference, so it works on a local
        // copy that is stored back before the busy flag is released.
        int32_t newPosition = position;
        result = writer->WriteFrames(newPosition, playbackBuffers, frames, sampleFormat,
                                     interleaved ? playbackChannels : 0, firstChannel);
        position = newPosition;
    }
    ReleaseBusy();
    if (result < 0)
        owner.OnStatus(*this, TapOwner::kStatusDiscontinuity);
    return result;
}

} // namespace Streaming
