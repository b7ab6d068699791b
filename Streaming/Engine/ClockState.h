#pragma once
// The stream dispatcher: one per device, between the streaming engine and the driver's
// client streams (taps). At each USB period the engine hands it the captured frames;
// it copies them into every running capture tap and has every running playback tap
// whose credit has run out mix its next buffer into the engine's ring. It counts the
// running streams and asks the engine to start or stop the USB stream, follows format
// and rate changes, and tells the engine how many frames may pass before the next
// period is needed.
//
//   ClockState clock(engine);
//   PlaybackTap* tap = clock.AddPlaybackTap(pinOwner);
//   tap->Configure(format, 64, 4, 2, 0);
//   tap->SetBuffer(buffers, frames);
//   clock.SubmitPlayback(*tap);   // mixed now, or at the period when its credit runs out
//   ...
//   clock.StopPlayback(*tap);
//   clock.RemovePlaybackTap(tap);
//
// OnPeriod runs at DISPATCH_LEVEL under the engine's period lock. Lock order: the list
// lock, then the running lock or a tap's locks, then the engine's main lock. Owner
// callbacks come after a tap's own locks are released; those made from OnPeriod still
// run under the list lock, so an owner must not add or remove taps from them.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/SpinLock.h"
#include "Streaming/Engine/FormatInfo.h"
#include "Streaming/Engine/StreamEngine.h"
#include "Streaming/Engine/StreamTaps.h"

namespace Streaming {

// How often a reader takes the format record and the rate again until both come from
// the same format set.
inline constexpr int kConsistentReadAttempts = 16;

// The device's listener for the dispatcher's state.
class ClockEventSink {
public:
    virtual void OnClockStateChanged(uint32_t flag) = 0;
    virtual void OnClockIdle(uint32_t formatSet, uint32_t rate) = 0;

protected:
    ~ClockEventSink() = default;
};

class ClockState final : public StreamEngineClient, public FrameWriter {
public:
    explicit ClockState(StreamEngine& engine);
    ~ClockState();
    ClockState(const ClockState&) = delete;
    ClockState& operator=(const ClockState&) = delete;

    void SetSink(ClockEventSink* sink) { mSink = sink; }

    // Null when the tap cannot be allocated.
    PlaybackTap* AddPlaybackTap(TapOwner& owner);
    CaptureTap* AddCaptureTap(TapOwner& owner);
    DirectTap* AddDirectTap(TapOwner& owner);
    // Stop the tap, unlink it and free it.
    void RemovePlaybackTap(PlaybackTap* tap);
    void RemoveCaptureTap(CaptureTap* tap);
    void RemoveDirectTap(DirectTap* tap);

    // Starts the tap on its first buffer. kResultFail when a buffer is already pending;
    // kResultPending when the buffer waits for a later period; else the mix result.
    HResult SubmitPlayback(PlaybackTap& tap);
    // kResultFalse when the tap was not running.
    HResult StopPlayback(PlaybackTap& tap);
    // kResultFalse when already in that state; kResultFail when the tap's period is
    // below the format's minimum at the current rate.
    HResult SetCaptureRunning(CaptureTap& tap, bool on);
    // While any stream runs only reports the current rate.
    uint32_t SwitchRate(int32_t& formatSet, uint32_t rateIndex);
    HResult AdvancePosition(StreamTapState& tap, uint32_t frames);
    uint32_t GetMinimumPeriod();
    uint32_t GetRunningCount() const { return mRunningCount.load(); }
    FormatInfo GetFormat();
    FrameWriter& Writer() { return *this; }
    // The device stopped or went away: every tap's owner, capture and playback alike,
    // hears the stopped event, whether or not the engine's stream ran, so that no
    // stream keeps waiting on the device.
    void EndStreams();

    // StreamEngineClient
    void OnFormatChanged(const FormatInfo& format) override;
    int32_t OnPeriod(int32_t formatSet, void* const* captureBuffers, uint32_t frames, uint32_t inputPos,
                     uint32_t flags) override;
    void OnRateChanged(int32_t formatSet, uint32_t rate) override;
    bool IsRunning() override { return mRunningCount.load() > 0; }
    void OnStreamEvent(uint32_t code) override;

    // FrameWriter: writes with the dispatcher's own format set.
    HResult WriteFrames(int32_t& position, const void* const* buffers, uint32_t frames, uint32_t sampleFormat,
                        uint32_t channels, uint32_t firstChannel) override;

private:
    HResult FillPlayback(PlaybackTap& tap);
    template <class Tap, class Head> Tap* AddTap(Head*& head, TapOwner& owner);
    template <class Tap> void Unlink(Tap*& head, Tap* tap);
    void RemoveCapture(CaptureTap* tap);
    int32_t CurrentFormatSet();

    ClockEventSink* mSink = nullptr;
    FormatInfo mFormat = EmptyFormatInfo();
    StreamEngine& mEngine;
    CaptureTap* mCaptureTaps = nullptr;
    PlaybackTap* mPlaybackTaps = nullptr;
    std::atomic<uint32_t> mRunningCount{0};
    Kernel::SpinLock mListLock;
    Kernel::SpinLock mRunningLock;
    Kernel::SpinLock mFormatLock;
    // mFormat's format set, kept in step under mFormatLock: every period asks for it,
    // and a single value needs no lock to be read whole.
    std::atomic<int32_t> mFormatSet{-1};
};

} // namespace Streaming
