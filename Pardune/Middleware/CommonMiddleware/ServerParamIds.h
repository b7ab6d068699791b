#pragma once
// The server's three numberings of one device value. Clients see twelve module
// parameters (ids 0..11 above the root's first id); the middleware turns each into a
// device parameter (-255..-235, the device's own byte form), and the instance store
// turns a device parameter into a driver code (-1024..-1007) that names one request
// on the driver's control filter.
#include <cstdint>

namespace ServerParamIds {

// Device parameters.
inline constexpr int32_t kDriverVersion = -255;
inline constexpr int32_t kFirmwareVersion = -254;
inline constexpr int32_t kStreaming = -253;
inline constexpr int32_t kStatusFlag = -252;
inline constexpr int32_t kSampleRate = -251;
inline constexpr int32_t kSampleRateList = -250;
inline constexpr int32_t kClockSource = -249;
inline constexpr int32_t kClockSourceList = -248;
inline constexpr int32_t kClockStatus = -247;
inline constexpr int32_t kBufferSize = -246;
inline constexpr int32_t kBufferSizeRange = -245;
inline constexpr int32_t kLatencies = -244;
inline constexpr int32_t kAudioStatus = -243;
inline constexpr int32_t kUsbStateFlag = -239;
inline constexpr int32_t kDeviceRequest = -238;
inline constexpr int32_t kDeviceTable = -237;
inline constexpr int32_t kQueue1 = -236;
inline constexpr int32_t kQueue2 = -235;

// Module parameters, relative to the root's first id.
inline constexpr int32_t kModuleDriverVersion = 0;
inline constexpr int32_t kModuleFirmwareVersion = 1;
inline constexpr int32_t kModuleBufferSize = 2;
inline constexpr int32_t kModuleBufferSizeRange = 3;
inline constexpr int32_t kModuleSampleRate = 4;
inline constexpr int32_t kModuleSampleRateList = 5;
inline constexpr int32_t kModuleClockSource = 6;
inline constexpr int32_t kModuleClockSourceList = 7;
inline constexpr int32_t kModuleClockStatus = 8;
inline constexpr int32_t kModuleStreaming = 9;
inline constexpr int32_t kModuleStatusFlag = 10;
inline constexpr int32_t kModuleHardwareConfig = 11;

} // namespace ServerParamIds
