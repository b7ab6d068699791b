#pragma once
// Driver codes: the server's names for the values it reads and writes on the driver's
// control filter, and the device parameters they serve.
#include <cstdint>

namespace DriverCodes {

inline constexpr int32_t kSampleRate = -1024;
inline constexpr int32_t kSampleRateList = -1023;
inline constexpr int32_t kLatencies = -1022;
inline constexpr int32_t kBufferSize = -1021;
inline constexpr int32_t kBufferSizeRange = -1020;
inline constexpr int32_t kClockSource = -1019;
inline constexpr int32_t kClockSourceList = -1018;
inline constexpr int32_t kClockStatus = -1017;
inline constexpr int32_t kDriverVersion = -1016;
inline constexpr int32_t kFirmwareVersion = -1015;
inline constexpr int32_t kStreaming = -1014;
inline constexpr int32_t kAudioStatus = -1013;
inline constexpr int32_t kStatusFlag = -1012;
inline constexpr int32_t kUsbStateFlag = -1011;
inline constexpr int32_t kDeviceRequest = -1010;
inline constexpr int32_t kDeviceTable = -1009;
inline constexpr int32_t kQueue1 = -1008;
inline constexpr int32_t kQueue2 = -1007;

// Whether a code is one of the driver codes above; anything else never reaches the driver.
constexpr bool IsNamed(int32_t code) { return code >= kSampleRate && code <= kQueue2; }

// What the store reports about the driver object itself.
inline constexpr int32_t kDriverOpened = -4;
inline constexpr int32_t kDriverClosed = -3;
// What the driver object reports when its connection to the driver broke for good.
inline constexpr int32_t kDriverLost = -5;

} // namespace DriverCodes
