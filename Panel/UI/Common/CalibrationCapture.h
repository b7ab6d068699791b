#pragma once
// What the calibration dialog learns from the mixer's MIDI input: the calibration
// reply while one is awaited, and the crossfader's live position while none is. The
// capture thread walks each captured block into the shared state; the user-interface
// thread arms the wait and reads the results on its idle passes.
//
//   CalibrationCaptureState state;
//   state.Arm();                                     // before the request goes out
//   WalkCapturedBlock(bytes, state);                 // on the capture thread
//   if (state.waiting.load() && state.result.load() != kCalibrationNoResult) ...
//
// Threading: every field is atomic. Arm clears the result before it sets waiting, so
// a reply stored once waiting reads set is never wiped by the arming it answers.
#include <atomic>
#include <cstdint>
#include <span>

namespace QS {

inline constexpr uint32_t kCalibrationNoResult = 0;
inline constexpr uint32_t kCalibrationSucceeded = 1;
inline constexpr uint32_t kCalibrationFailed = 2;
// The live value before the crossfader has reported one.
inline constexpr uint8_t kNoLiveValue = 0xFF;

struct CalibrationCaptureState {
    std::atomic<bool> waiting{true};
    std::atomic<uint32_t> result{kCalibrationNoResult};
    std::atomic<uint8_t> liveValue{kNoLiveValue};

    void Arm()
    {
        result.store(kCalibrationNoResult);
        waiting.store(true);
    }
};

// The bytes a message with this status byte takes, status included; 0 for a status
// that ends the walk (a data byte, system exclusive, and the undefined statuses).
uint32_t CapturedMessageLength(uint8_t status);

// Walks one captured block message by message from its start. A control change 08 on
// channel 16 with its three bytes present sets the live value while no reply is
// awaited; a system-exclusive calibration reply that fills the rest of the block with
// exactly 10 bytes sets the result while one is. Nothing is read past the block.
void WalkCapturedBlock(std::span<const uint8_t> bytes, CalibrationCaptureState& state);

} // namespace QS
