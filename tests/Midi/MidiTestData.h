#pragma once
// What the MIDI tests share: the names of the MIDI object's notifications, and the
// crossfader calibration's request and replies, written from their formats.
#include <cstdint>
#include <vector>

#include "QSFramework/ObjectBase/WideChar.h"

namespace MidiTestData {

inline constexpr const QS::WChar* kCaptured = QSW("NID_MIDI_DATA_CAPTURED");
inline constexpr const QS::WChar* kInputStatus = QSW("NID_MIDI_INPUT_CONNECTION_STATUS_CHANGED");
inline constexpr const QS::WChar* kOutputStatus = QSW("NID_MIDI_OUTPUT_CONNECTION_STATUS_CHANGED");

inline const std::vector<uint8_t> kCalibrationRequest{0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};
inline const std::vector<uint8_t> kCalibrationSuccess{0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x01, 0xF7};
inline const std::vector<uint8_t> kCalibrationFailure{0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x00, 0xF7};

} // namespace MidiTestData
