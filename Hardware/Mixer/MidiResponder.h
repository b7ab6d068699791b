#pragma once
// The mixer's MIDI as its firmware would answer on the bulk endpoints: it reads
// the USB-MIDI event packets the host sends, echoes them back unchanged when told
// to, and answers the crossfader calibration request
// F0 00 00 17 00 25 0E 00 01 00 F7 with F0 00 00 17 0D 00 02 00 r F7 (r = 01 for
// success) on the cable the request came on. Its crossfader reports every move as
// control change 8 on channel 16 (BF 08 vv) on cable 0, and the answer to a request
// may wait until a person has moved the crossfader from its right end to its left
// end twice, as the calibration asks. In demo mode a person's hand is simulated too:
// each request is followed by two sweeps and then slow moves, paced by the bus's
// frames. Not thread-safe: the mixer calls it under its own lock.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Hardware {

// When the mixer answers a calibration request: at once, or with the move that
// completes the second pass of the crossfader from its right end to its left end
// since the request.
enum class CalibrationTiming { AtOnce, AfterTwoSweeps };

class MidiResponder {
public:
    static constexpr uint8_t kFaderRight = 127;
    static constexpr uint8_t kFaderLeft = 0;
    static constexpr uint8_t kFaderMiddle = 64;

    // Takes what arrived on the MIDI OUT endpoint; returns the whole event packets
    // the device sends back. A trailing partial packet is ignored.
    std::vector<uint8_t> Receive(const uint8_t* data, uint32_t length);

    void SetEcho(bool echo) { mEcho = echo; }
    void SetCalibrationResult(uint8_t result) { mResult = result; }
    // Requests from now on go unanswered while this is off.
    void SetCalibrationAnswered(bool answered) { mAnswered = answered; }
    void SetCalibrationTiming(CalibrationTiming timing) { mTiming = timing; }
    uint32_t CalibrationRequests() const { return mRequests; }

    // Moves the crossfader to `value` (0-127); returns the packets the device sends:
    // the move, and the answer to a request it completes.
    std::vector<uint8_t> MoveFader(uint8_t value);
    // From the right end to the left end in the steps a hand's move gives.
    std::vector<uint8_t> SweepFader();
    uint8_t FaderPosition() const { return mFader; }
    // A request waits for the crossfader.
    bool CalibrationPending() const { return mPending.has_value(); }

    // Demo mode plays a person's part for someone watching the product: from each
    // calibration request on, after kDemoLeadInFrames, the crossfader is swept from
    // its right end to its left end twice (a step every kDemoStepFrames, back to the
    // right end kDemoReturnFrames after the first sweep), which the requests now wait
    // for, and then wanders between its ends by kDemoWanderStep every
    // kDemoWanderFrames until the next request starts the sweeps again.
    static constexpr uint32_t kDemoLeadInFrames = 1000;
    static constexpr uint32_t kDemoStepFrames = 40;
    static constexpr uint32_t kDemoReturnFrames = 250;
    static constexpr uint32_t kDemoWanderFrames = 80;
    static constexpr uint8_t kDemoWanderStep = 8;
    void SetDemo(bool demo);
    // One bus frame (1 ms) has begun; returns the packets the hand's moves send in it.
    std::vector<uint8_t> Frame();

private:
    // A system-exclusive message being put together, per cable. Longer ones than any
    // request the mixer knows are only followed to their end.
    struct SysEx {
        std::vector<uint8_t> bytes;
        bool active = false;
        bool overlong = false;
    };
    static constexpr size_t kMaxSysEx = 64;

    void SysExPiece(uint8_t cable, const uint8_t* bytes, uint32_t count, bool ends, std::vector<uint8_t>& out);

    // A request answered once the crossfader has made its passes.
    struct PendingAnswer {
        uint8_t cable = 0;
        uint8_t result = 0x01;
        uint32_t passes = 0;
        bool fromRight = false; // at the right end since the last pass
    };

    void Answer(uint8_t cable, uint8_t result, std::vector<uint8_t>& out) const;

    enum class DemoPhase { Idle, Sweeping, Wandering };
    struct DemoHand {
        DemoPhase phase = DemoPhase::Idle;
        uint32_t wait = 0; // frames until the next move
        uint32_t step = 0; // of the two sweeps
        int direction = 1;
    };

    SysEx mSysEx[16];
    bool mEcho = false;
    uint8_t mResult = 0x01;
    bool mAnswered = true;
    CalibrationTiming mTiming = CalibrationTiming::AtOnce;
    uint32_t mRequests = 0;
    uint8_t mFader = kFaderMiddle;
    std::optional<PendingAnswer> mPending;
    bool mDemo = false;
    DemoHand mHand;
};

// The device's own packing of a system-exclusive message into event packets.
std::vector<uint8_t> PackSysExPackets(uint8_t cable, const std::vector<uint8_t>& message);

} // namespace Hardware
