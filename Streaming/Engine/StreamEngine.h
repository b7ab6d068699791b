#pragma once
// The streaming engine: between the isochronous USB transport and the client streams.
// It owns the playback mix ring, laid out like the USB playback stream, into which
// every playback client mixes ahead of the USB read position and from which the USB
// layer takes its packets (straight from the ring, or through a copy that is kept up
// to date). It keeps the current format and rate, the routing gain matrix and the
// peak meters, and hands every period to its client, the stream dispatcher.
//
// Driven by the USB layer once per 1 ms frame, at DISPATCH_LEVEL:
//   - GetPlaybackPacket for each OUT transfer it prepares (the packet-buffer
//     callback): the packet's frames come from the ring at the packet position;
//   - ReleasePlaybackPacket when that transfer completed (the buffer-done callback);
//   - OnPeriod for each completed frame, with the captured data and the frames played.
// ResetStream when the USB stream starts, StopStream when it stops.
//
// Locks, in order: the period lock (all of OnPeriod), the main lock, a meter lock.
// The client's period handler runs under the period lock but outside the main lock;
// WriteClientFrames, which it calls, takes the main lock. Nothing on the period path
// allocates.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/SpinLock.h"
#include "Streaming/Engine/FormatInfo.h"
#include "Streaming/Kernels/Allocator.h"
#include "Streaming/Kernels/GainMatrix.h"
#include "Streaming/Kernels/Result.h"
#include "Streaming/Ring/SampleRing.h"

namespace Streaming {

// What the engine needs of the USB audio device object that owns it.
class StreamEngineOwner {
public:
    // A format change is refused while the device streams.
    virtual bool IsStreaming() = 0;
    // The largest packet in frames at a rate: the ring's contiguous window.
    virtual uint32_t MaxPacketSamples(uint32_t rate) = 0;
    // How many 1 ms frames a completion trails the last frame it carries.
    virtual uint32_t GetCallbackDelay() = 0;
    virtual void SetFormatInfo(const FormatInfo& format) = 0;
    // Non-negative on success.
    virtual int32_t SelectRate(int32_t formatSet, uint32_t rateIndex) = 0;
    // 0 stop, 1 start, 2 resynchronising start.
    virtual int32_t RequestStream(uint32_t request) = 0;

protected:
    ~StreamEngineOwner() = default;
};

// The engine's client: the stream dispatcher.
class StreamEngineClient {
public:
    virtual void OnFormatChanged(const FormatInfo& format) = 0;
    // Returns how many frames may pass before the client needs the next period, or -1.
    virtual int32_t OnPeriod(int32_t formatSet, void* const* captureBuffers, uint32_t frames, uint32_t inputPos,
                             uint32_t flags) = 0;
    virtual void OnRateChanged(int32_t formatSet, uint32_t rate) = 0;
    virtual bool IsRunning() = 0;
    virtual void OnStreamEvent(uint32_t code) = 0;

protected:
    ~StreamEngineClient() = default;
};

class StreamEngine {
public:
    // Period flag: the stream restarted since the last period.
    static constexpr uint32_t kDiscontinuityFlag = 0x100;
    // Stream event of a stop that keeps the stream to resume later (the device stopped
    // or went away under it).
    static constexpr uint32_t kStoppedEvent = 1;
    // Stream event sent at every reset.
    static constexpr uint32_t kResetEvent = 2;
    static constexpr uint32_t kCopyQueueSize = 64;
    static constexpr uint32_t kPageBytes = 4096;

    explicit StreamEngine(StreamEngineOwner& owner);
    StreamEngine(const StreamEngine&) = delete;
    StreamEngine& operator=(const StreamEngine&) = delete;

    void SetClient(StreamEngineClient* client);

    void GetFormat(FormatInfo& format);
    // The current rate in Hz, with its format set and rate index.
    uint32_t GetRateState(int32_t& formatSet, uint32_t& rateIndex);
    // Adopts a format: lays the ring out for its output blocks and resets the matrix
    // and meters. rateIndex -1 keeps the current rate where the new list has it.
    // kResultFail while the owner streams, kRingLayoutFailed, or kResultOutOfMemory
    // (matrix or meters; the format is still adopted).
    HResult SetFormat(const FormatInfo& format, int32_t rateIndex);
    // Switches to a rate of the current format set; a stale format set is answered
    // with the current one. Returns the rate in effect.
    uint32_t SwitchRate(int32_t& formatSet, uint32_t rateIndex);

    // One completed USB frame: `capturedFrames` frames in `captureBuffers` (one per
    // input block; may be null without capture) and `playedFrames` frames consumed by
    // the device. `extraOffset` moves the clients' input position further ahead.
    // Returns the client's answer, rate/1000 while the stream is held without a
    // running client, else -1.
    int32_t OnPeriod(uint32_t startFrame, void** captureBuffers, uint32_t capturedFrames, uint32_t flags,
                     uint32_t playedFrames, uint32_t extraOffset);

    // The data of the OUT packet for USB frame `frameNumber` carrying `frames` frames of
    // block `blockIndex`. `packetBuffer` is the transfer's own buffer (or null); it is
    // either left in place and filled with a copy (when asked, or when the packet would
    // cross a 4096-byte boundary of the ring buffer; later mixes into those frames are
    // copied again until the packet is released) or replaced by a pointer into the
    // ring. Null when there is nothing to send. The previous slot's frame number and
    // frame count place a packet that follows a skipped one.
    void GetPlaybackPacket(uint32_t frameNumber, uint32_t frames, uint32_t blockIndex, void*& packetBuffer,
                           bool forceCopy, uint32_t previousFrameNumber, uint32_t previousFrames);
    void ReleasePlaybackPacket(uint32_t frameNumber, uint32_t frames, uint32_t blockIndex, void* packetBuffer);

    // Mixes a playback client's frames into the ring at `position`, which then advances
    // by `frames` (except on kResultPending or kResultInvalidArg). `channels` > 0: one
    // interleaved buffer; 0: one buffer per output client channel. Results: kResultPending
    // (no position, or the format set changed), kClientLate, kClientTooFarAhead, a
    // refusal of the copy, or a non-negative value on success.
    HResult WriteClientFrames(int32_t formatSet, int32_t& position, const void* const* buffers, uint32_t frames,
                              uint32_t sampleFormat, uint32_t channels, uint32_t firstChannel);

    void ResetStream(bool restart);
    void StopStream(uint32_t event);
    // 0 asks the owner to stop unless the stream is held; 1 and 2 pass on.
    HResult RequestStream(uint32_t request);

    // The engine flag keeps the USB stream running without clients.
    HResult SetEngineFlag(uint8_t hold);
    uint8_t GetEngineFlag();

    HResult GetMatrixRow(uint32_t row, uint32_t firstColumn, uint32_t count, Gain* gains);
    HResult SetMatrixRow(uint32_t row, uint32_t firstColumn, uint32_t count, const Gain* gains);

    // Copy out at most `count` peaks (count then tells how many) and zero the meter.
    // The first read switches metering on.
    HResult ReadInputPeaks(uint32_t* peaks, uint32_t& count);
    HResult ReadOutputPeaks(uint32_t* peaks, uint32_t& count);

    bool IsClientActive();
    // A client position moved by some frames, wrapped to the ring.
    uint32_t WrapPosition(int64_t position);

    // For the USB layer and tests: the ring the packets come from.
    const SampleRing& MixRing() const { return mMixRing; }

private:
    struct DeferredCopy {
        uint32_t block;
        uint32_t position;  // ring frame of the packet's first frame
        uint32_t frames;
        uint8_t* destination;
    };

    uint32_t Wrap(int64_t position) const;
    void CopyPacket(const DeferredCopy& copy) const;
    // Copies again every queued packet whose frames overlap [position, position + frames).
    void ServeDeferredCopies(uint32_t position, uint32_t frames);
    void ApplyHold(bool hold);
    void MeasureRing(uint32_t position, uint32_t frames);
    void MeasureCapture(void* const* captureBuffers, uint32_t frames);
    HResult ReadPeaks(U32Array& meter, Kernel::SpinLock& lock, uint32_t* peaks, uint32_t& count);

    Kernel::SpinLock mMainLock;
    Kernel::SpinLock mPeriodLock;
    std::atomic<StreamEngineClient*> mClient{nullptr};
    FormatInfo mFormat = EmptyFormatInfo();
    uint32_t mRateIndex = 0;
    uint32_t mRate = 0;
    PoolAllocator mRingAllocator;
    SampleRing mMixRing;
    StreamEngineOwner& mOwner;
    uint32_t mVisibleCaptureChannels = 0;
    int32_t mMatrixReadPos = -1;
    int32_t mCaptureReadPos = -1;
    uint32_t mRingPos = 0;
    uint32_t mPendingBalance = 0;
    uint32_t mInputPos = 0;
    uint32_t mLastPacketFrame = 0;
    uint32_t mLastPacketFrames = 0;  // 0: no packet since the last reset
    uint32_t mPacketPos = 0;
    bool mHasGap = false;
    uint32_t mGapFrame = 0;
    uint32_t mGapFrames = 0;
    uint32_t mGapPos = 0;
    uint32_t mTotalCaptured = 0;
    uint32_t mTotalPlayed = 0;
    bool mStarted = false;
    DeferredCopy mCopyQueue[kCopyQueueSize] = {};
    uint32_t mCopyWrite = 0;
    uint32_t mCopyRead = 0;
    bool mRestartPending = false;
    GainMatrix mMatrix;
    U32Array mInputPeaks;
    U32Array mOutputPeaks;
    Kernel::SpinLock mInputPeaksLock;
    Kernel::SpinLock mOutputPeaksLock;
    Kernel::SpinLock mFlagLock;
    std::atomic<uint8_t> mHoldStream{0};
    uint8_t mHoldActive = 0;
    std::atomic<bool> mMetersOn{false};
    bool mMatrixCustom = false;
};

} // namespace Streaming
