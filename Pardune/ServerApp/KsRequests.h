#pragma once
// The kernel-streaming requests the server sends to the control filter, byte for byte:
// the 24-byte property or event identifier (set GUID, id, flags), its 32-byte indexed
// form, the 16-byte event data and the 96-byte device request of the pass-through.
#include <array>
#include <cstddef>
#include <cstdint>

namespace KsRequests {

using GuidBytes = std::array<uint8_t, 16>;

// {55A8C0F3-67A0-4AF8-9C0D-EC86AE3F6789}, {3961234E-B801-4B28-8FAA-5BB5DC0EF610},
// {EC564D60-879D-44B9-8AFF-9B9656A80B36} in their in-memory order.
extern const GuidBytes kDeviceControlSet;
extern const GuidBytes kDeviceRequestSet;
extern const GuidBytes kDirectBufferSet;

inline constexpr uint32_t kIoctlProperty = 0x2F0003;
inline constexpr uint32_t kIoctlEnableEvent = 0x2F0007;
inline constexpr uint32_t kIoctlDisableEvent = 0x2F000B;

// The driver's answer to a request its item does not take, such as a read of an item
// that may only be written.
inline constexpr int32_t kStatusInvalidDeviceRequest = static_cast<int32_t>(0xC0000010);

inline constexpr uint32_t kPropertyGet = 1;
inline constexpr uint32_t kPropertySet = 2;
inline constexpr uint32_t kEventEnable = 1;
inline constexpr uint32_t kEventNotifyEventHandle = 1;

inline constexpr size_t kIdentifierSize = 24;
inline constexpr size_t kIndexedIdentifierSize = 32;
inline constexpr size_t kEventDataSize = 16;
inline constexpr size_t kDeviceRequestSize = 96;
inline constexpr size_t kDeviceRequestDataSize = 68;
inline constexpr size_t kDeviceRequestValueSize = 128;

// Property ids of the device-control and direct-buffer sets.
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kSampleRate = 4;
inline constexpr uint32_t kBufferSize = 5;
inline constexpr uint32_t kStreaming = 9;
inline constexpr uint32_t kClockStatus = 10;
inline constexpr uint32_t kClockSource = 12;
inline constexpr uint32_t kClockSourceEntry = 13;
inline constexpr uint32_t kSampleRates = 14;
inline constexpr uint32_t kSampleRateEntry = 15;
inline constexpr uint32_t kAudioStatusSet = 16;
inline constexpr uint32_t kStatusFlag = 17;
inline constexpr uint32_t kUsbStateFlag = 18;
inline constexpr uint32_t kLatencies = 19;
inline constexpr uint32_t kBufferSizeRange = 20;
inline constexpr uint32_t kDeviceTable = 21;
inline constexpr uint32_t kQueue1 = 22;
inline constexpr uint32_t kQueue2 = 23;
inline constexpr uint32_t kDeviceRequestTransfer = 0;

inline constexpr size_t kDeviceTableSize = 32784;
inline constexpr size_t kQueueSize = 256;
inline constexpr size_t kVersionSize = 36;

std::array<uint8_t, kIdentifierSize> Identifier(const GuidBytes& set, uint32_t id, uint32_t flags);
std::array<uint8_t, kIndexedIdentifierSize> IndexedIdentifier(const GuidBytes& set, uint32_t id, uint32_t flags,
                                                              uint32_t index);
// Notification by event handle; the handle field is filled where the event is passed.
std::array<uint8_t, kEventDataSize> EventData();
// The pass-through request: the transfer property, the code and up to 68 bytes of data.
std::array<uint8_t, kDeviceRequestSize> DeviceRequest(uint32_t flags, int32_t code, const uint8_t* data, size_t size);

} // namespace KsRequests
