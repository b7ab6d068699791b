#pragma once
// The private property and event sets of the control filter, the category and
// reference GUID under which its interface is published, and the layouts of the
// device-control set's records. Every layout is what user mode sends and reads,
// byte for byte, little-endian.
#include <cstdint>

#include "Platform/Kernel/Irp.h"

namespace Streaming {

inline constexpr Kernel::Guid kDeviceControlSet{0x55A8C0F3, 0x67A0, 0x4AF8, {0x9C, 0x0D, 0xEC, 0x86, 0xAE, 0x3F, 0x67, 0x89}};
inline constexpr Kernel::Guid kDeviceRequestSet{0x3961234E, 0xB801, 0x4B28, {0x8F, 0xAA, 0x5B, 0xB5, 0xDC, 0x0E, 0xF6, 0x10}};
inline constexpr Kernel::Guid kDirectBufferSet{0xEC564D60, 0x879D, 0x44B9, {0x8A, 0xFF, 0x9B, 0x96, 0x56, 0xA8, 0x0B, 0x36}};
inline constexpr Kernel::Guid kDirectMidiSet{0xA0634132, 0x2F7F, 0x4FDA, {0x93, 0xBA, 0xEA, 0x6D, 0x7D, 0x1B, 0xDD, 0x0D}};

// The control filter's reference GUID; it also names the driver's records.
inline constexpr Kernel::Guid kControlFilterReference{0x6E9AAC96, 0xAEDA, 0x4F9A, {0xB2, 0x22, 0x13, 0xEA, 0x83, 0xFA, 0xCE, 0xE8}};
inline constexpr Kernel::Guid kCategoryTopology{0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};
inline constexpr Kernel::Guid kPinCapsChangeEventSet{0xDD4F192E, 0x3B78, 0x49AD, {0xA5, 0x34, 0x2C, 0x31, 0x5B, 0x82, 0x20, 0x00}};
inline constexpr uint32_t kPinCapsFormatChange = 0;

// The one event of each set.
inline constexpr uint32_t kDeviceControlChanged = 0;
inline constexpr uint32_t kDeviceRequestNotify = 0;

enum DeviceControlProperty : uint32_t {
    kPropertyCaps = 0,
    kPropertyVersion = 1,
    kPropertyClientFlag = 2,
    kPropertySampleRate = 4,
    kPropertyBufferSize = 5,
    kPropertyRemovalEvent = 7,
    kPropertyRemovalEventClear = 8,
    kPropertyStreaming = 9,
    kPropertyClockStatus = 10,
    kPropertyTimedSwitch = 11,
    kPropertyClockSource = 12,
    kPropertyClockSourceEntry = 13,
    kPropertySampleRates = 14,
    kPropertySampleRateEntry = 15,
    kPropertyAudioStatusSet = 16,
    kPropertyStatusFlag = 17,
    kPropertyUsbStateFlag = 18,
    kPropertyUnused19 = 19,
    kPropertyUnused20 = 20,
    kPropertyDeviceTable = 21,
    kPropertyInputPeaks = 22,
    kPropertyOutputPeaks = 23,
    kPropertyEngineFlag = 24,
};

// The capability block.
inline constexpr uint32_t kCapsSize = 344;
inline constexpr uint32_t kCapsNameOffset = 20;
inline constexpr uint32_t kCapsNameSize = 32;
inline constexpr uint32_t kCapsInputKindsOffset = 52;
inline constexpr uint32_t kCapsOutputKindsOffset = 196;
inline constexpr uint32_t kCapsKindSlots = 36;
inline constexpr uint32_t kCapsValue2Offset = 340;

inline constexpr uint32_t kVersionSize = 36;
inline constexpr uint32_t kDriverVersion[5] = {7, 0, 0, 3502, 0};
inline constexpr uint32_t kClockSourceSize = 12;
inline constexpr uint32_t kClockSourceEntrySize = 16;
inline constexpr uint32_t kSampleRatesSize = 16;
inline constexpr uint32_t kSampleRateEntrySize = 12;
inline constexpr uint32_t kRemovalEventSize = 8;
inline constexpr uint32_t kUnused19Size = 1024;
inline constexpr uint32_t kPeaksSize = 256;

} // namespace Streaming
