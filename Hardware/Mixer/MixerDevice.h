#pragma once
// The simulated mixer: what the real device does behind its USB interface. It
// answers descriptor, configuration and class requests (sample rate, clock
// validity, clock selector, endpoint rate, mode switch), consumes isochronous
// playback packets and produces capture packets at its own sample clock, which
// can run a set number of parts per million fast or slow, reports explicit
// feedback the way a device that keeps its playback buffer centred does, and
// carries MIDI on bulk endpoints.
//
// The bus drives it frame by frame (StartFrame, the packets of the frame,
// EndFrame); tests read its counters and change its behaviour. All of it is
// guarded by one lock, so tests may call in from any thread.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "Hardware/Mixer/MidiResponder.h"
#include "Hardware/Mixer/MixerProfile.h"

namespace Hardware {

struct SetupPacket {
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
};

enum class CaptureSignal {
    Silence,
    Ramp,     // each sample holds its running sample number in the upper 24 bits
    Loopback, // capture channel c carries playback channel c as it arrived (silence for the rest)
};

// How the device spoils its explicit feedback, for the driver's sake.
enum class FeedbackFault {
    None,
    Zero,        // a word of 0
    AllOnes,     // every bit set
    FarTooFast,  // twice the clock
    FarTooSlow,  // half the clock
    ShortPacket, // 2 bytes
    EmptyPacket, // 0 bytes
};

struct PlaybackStats {
    uint64_t receivedSamples = 0;
    uint64_t consumedSamples = 0;
    uint64_t clockSamples = 0; // samples the clock ticked since playback started
    int64_t level = 0;         // samples waiting in the device's buffer
    int64_t minLevel = 0;      // since playback started
    int64_t maxLevel = 0;
    uint32_t underruns = 0;
    uint32_t overflows = 0;
    uint32_t malformedPackets = 0; // not a whole number of sample frames
    uint32_t largestPacketSamples = 0;
    bool started = false;
};

class MixerDevice {
public:
    explicit MixerDevice(MixerProfile profile);

    const MixerProfile& Profile() const { return mProfile; }

    // --- driven by the bus -----------------------------------------------------------
    // A request on the default pipe; `data` holds setup.length bytes in either
    // direction. Returns the bytes transferred, or nullopt for a stall.
    std::optional<uint32_t> ControlRequest(const SetupPacket& setup, uint8_t* data);
    const std::vector<uint8_t>& ConfigurationDescriptor() const { return mConfiguration; }
    bool SetConfiguration(uint8_t value);
    bool SetInterface(uint8_t interface, uint8_t alternate);
    uint8_t AlternateSetting(uint8_t interface) const;
    bool IsConfigured() const;
    // Bus reset (port cycle): unconfigured, streams idle.
    void Reset();

    void StartFrame(uint32_t frame);
    // One playback packet of the current frame.
    void ReceivePlayback(const uint8_t* data, uint32_t length);
    // Capture packet `packet` of `packets` in the current frame; returns its length.
    uint32_t ProduceCapture(uint8_t* data, uint32_t maxLength, uint32_t packet, uint32_t packets);
    // All the packets of the current frame on one endpoint in one hold of the lock, as
    // the bus steps them; the same as one call per packet.
    void ReceivePlaybackPackets(const uint8_t* const* data, const uint32_t* lengths, uint32_t count);
    void ProduceCapturePackets(uint8_t* const* data, const uint32_t* maxLengths, uint32_t* lengths, uint32_t count);
    // Returns the feedback packet's length.
    uint32_t ProduceFeedback(uint8_t* data, uint32_t maxLength);
    void EndFrame();

    void ReceiveBulk(uint8_t endpoint, const uint8_t* data, uint32_t length);
    // Returns 0 when the endpoint has nothing to send (the host keeps asking).
    uint32_t ProduceBulk(uint8_t endpoint, uint8_t* data, uint32_t maxLength);

    // --- test controls ---------------------------------------------------------------
    void SetClockDriftPpm(int32_t ppm);
    uint32_t SampleRate() const;
    uint32_t RateRequests() const;
    void SetCaptureSignal(CaptureSignal signal);
    void SetFeedbackFault(FeedbackFault fault);
    // The next `count` capture packets go out empty.
    void DropCapturePackets(uint32_t count);
    // Answers GET_DESCRIPTOR (type, index) with these bytes from now on.
    void OverrideDescriptor(uint8_t type, uint8_t index, std::vector<uint8_t> bytes);
    // Failing the next `count` requests of that descriptor with a stall.
    void StallDescriptor(uint8_t type, uint32_t count);
    void QueueBulkIn(uint8_t endpoint, std::vector<uint8_t> bytes);
    std::vector<uint8_t> BulkOutReceived(uint8_t endpoint) const;
    // MIDI sent to the mixer is echoed back when this is on; the calibration request
    // is answered with this result.
    void SetMidiEcho(bool echo);
    void SetCalibrationResult(uint8_t result);
    void SetCalibrationAnswered(bool answered);
    void SetCalibrationTiming(CalibrationTiming timing);
    // The crossfader moved by hand: its report (and an answer the move completes) goes
    // out on the MIDI IN endpoint. False on a product without MIDI.
    bool MoveCrossfader(uint8_t value);
    bool SweepCrossfader();
    // A person's hand answers every calibration request with two sweeps and then keeps
    // moving the crossfader slowly (MidiResponder::SetDemo), paced by the frames.
    void SetDemo(bool demo);
    uint32_t ModeSwitches() const;
    PlaybackStats Playback() const;
    // Keeps the first `frames` playback sample frames received (every channel).
    void RecordPlayback(size_t frames);
    std::vector<uint8_t> RecordedPlayback() const;

private:
    std::optional<uint32_t> StandardRequest(const SetupPacket& setup, uint8_t* data);
    std::optional<uint32_t> ClassInterfaceRequest(const SetupPacket& setup, uint8_t* data);
    std::optional<uint32_t> ClassEndpointRequest(const SetupPacket& setup, uint8_t* data);
    bool SetRate(uint32_t rate);
    void ReceivePlaybackLocked(const uint8_t* data, uint32_t length);
    uint32_t ProduceCaptureLocked(uint8_t* data, uint32_t maxLength, uint32_t packet, uint32_t packets);
    bool PlaybackActive() const;
    bool CaptureActive() const;

    mutable std::mutex mLock;
    const MixerProfile mProfile;
    const std::vector<uint8_t> mDevice;
    const std::vector<uint8_t> mConfiguration;
    std::map<uint16_t, std::vector<uint8_t>> mOverrides; // type << 8 | index
    std::map<uint8_t, uint32_t> mStalls;                 // by descriptor type

    uint8_t mConfigurationValue = 0;
    uint8_t mAlternate[8] = {};
    uint32_t mRate;
    uint32_t mRateRequests = 0;
    uint8_t mClockInput = 1;
    int32_t mDriftPpm = 0;
    uint32_t mModeSwitches = 0;

    // The sample clock: samples of the current frame, and the remainder carried
    // between frames in units of 1/(1000 x 10^6) sample.
    uint64_t mClockRemainder = 0;
    uint32_t mFrameSamples = 0;
    uint64_t mCaptureSampleNumber = 0;
    CaptureSignal mSignal = CaptureSignal::Silence;
    // Playback sample frames waiting to come back as capture (loopback signal only):
    // the bytes from mLoopbackStart on. Taken frames only move the start, and the rest
    // moves down once the start passes half the buffer, so a steady stream allocates
    // nothing and copies each frame in one piece.
    std::vector<uint8_t> mLoopback;
    size_t mLoopbackStart = 0;

    PlaybackStats mPlayback;
    FeedbackFault mFeedbackFault = FeedbackFault::None;
    uint32_t mDroppedPackets = 0;
    size_t mRecordFrames = 0;
    std::vector<uint8_t> mRecorded;

    std::map<uint8_t, std::deque<uint8_t>> mBulkIn;
    std::map<uint8_t, std::vector<uint8_t>> mBulkOut;
    MidiResponder mMidi;
};

} // namespace Hardware
