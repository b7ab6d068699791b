#pragma once
// The standard kernel-streaming sets and layouts that the layer itself answers for
// filters and pins (pin and topology description, connection state and format,
// stream clock), the format GUIDs every minidriver matches against, and the byte
// layouts of the records that cross to user mode. All of it is little-endian and
// laid out as user mode sends and reads it.
#include <cstdint>

#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/Status.h"

namespace Kernel::Ks {

// --- property sets answered by the layer -------------------------------------------------------
inline constexpr Guid kPropSetPin{0x8C134960, 0x51AD, 0x11CF, {0x87, 0x8A, 0x94, 0xF8, 0x01, 0xC1, 0x00, 0x00}};
enum PinProperty : uint32_t {
    kPinCInstances = 0,
    kPinCTypes = 1,
    kPinDataFlow = 2,
    kPinDataRanges = 3,
    kPinDataIntersection = 4,
    kPinInterfaces = 5,
    kPinMediums = 6,
    kPinCommunication = 7,
    kPinNecessaryInstances = 9,
    kPinCategory = 11,
    kPinName = 12,
    kPinProposeDataFormat = 14,
};

inline constexpr Guid kPropSetTopology{0x720D4AC0, 0x7533, 0x11D0, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
enum TopologyProperty : uint32_t { kTopologyCategories = 0, kTopologyNodes = 1, kTopologyConnections = 2 };

inline constexpr Guid kPropSetConnection{0x1D58C920, 0xAC9B, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
enum ConnectionProperty : uint32_t { kConnectionState = 0, kConnectionDataFormat = 2, kConnectionAllocatorFramingEx = 6 };

inline constexpr Guid kPropSetStream{0x65AABA60, 0x98AE, 0x11CF, {0xA1, 0x0D, 0x00, 0x20, 0xAF, 0xD1, 0x56, 0xE4}};
inline constexpr uint32_t kStreamMasterClock = 3;

inline constexpr Guid kPropSetGeneral{0x1464EDA5, 0x6A8F, 0x11D1, {0x9A, 0xA7, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr uint32_t kGeneralComponentId = 0;

// --- interfaces and mediums -----------------------------------------------------------------------
inline constexpr Guid kInterfaceSetStandard{0x1A8766A0, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
inline constexpr uint32_t kInterfaceStandardStreaming = 0;
inline constexpr uint32_t kInterfaceStandardLoopedStreaming = 1;
inline constexpr Guid kMediumSetStandard{0x4747B320, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
inline constexpr uint32_t kMediumTypeAnyInstance = 0;

// --- formats --------------------------------------------------------------------------------------
// A null GUID in a range or format matches anything.
inline constexpr Guid kFormatWildcard{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline bool FormatGuidsMatch(const Guid& a, const Guid& b)
{
    return a == b || a == kFormatWildcard || b == kFormatWildcard;
}
inline constexpr Guid kSpecifierNone{0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kMemoryTypeKernelNonPaged{0x4A6D5FC4, 0x7895, 0x11D1, {0xB0, 0x69, 0x00, 0xA0, 0xC9, 0x06, 0x28, 0x02}};

// --- pin description values -----------------------------------------------------------------------
enum class KsState : uint32_t { Stop = 0, Acquire = 1, Pause = 2, Run = 3 };

inline constexpr uint32_t kDataFlowIn = 1;
inline constexpr uint32_t kDataFlowOut = 2;

inline constexpr uint32_t kCommunicationNone = 0;
inline constexpr uint32_t kCommunicationSink = 1;
inline constexpr uint32_t kCommunicationSource = 2;
inline constexpr uint32_t kCommunicationBoth = 3;
inline constexpr uint32_t kCommunicationBridge = 4;

inline constexpr uint32_t kPinFlagDispatchLevelProcessing = 0x00000001;
inline constexpr uint32_t kPinFlagDoNotInitiateProcessing = 0x00000010;
inline constexpr uint32_t kPinFlagProcessInRunStateOnly = 0x00010000;

inline constexpr uint32_t kFilterNode = 0xFFFFFFFFu; // a connection's end at the filter itself

// Stream header option flags.
inline constexpr uint32_t kStreamTimeValid = 0x00000010;
inline constexpr uint32_t kStreamDurationValid = 0x00000100;

// Reset requests.
inline constexpr uint32_t kResetBegin = 0;
inline constexpr uint32_t kResetEnd = 1;

// Device-control codes of the stream side.
inline constexpr uint32_t IoctlWriteStream = 0x2F8013;
inline constexpr uint32_t IoctlReadStream = 0x2F4017;
inline constexpr uint32_t IoctlResetState = 0x2F001B;

inline constexpr NtStatus StatusNoMatch = StatusFromWord(0xC0000272);
inline constexpr NtStatus StatusInvalidDeviceState = StatusFromWord(0xC0000184);
inline constexpr NtStatus StatusDeviceNotReady = StatusFromWord(0xC00000A3);
inline constexpr NtStatus StatusNotAllAssigned = 0x00000106;

// --- layouts --------------------------------------------------------------------------------------
inline constexpr uint32_t kPinPropertySize = 32;        // identifier, pin id, reserved
inline constexpr uint32_t kNodePropertySize = 32;       // identifier, node id, reserved
inline constexpr uint32_t kMultipleItemHeader = 8;      // size, count
inline constexpr uint32_t kDataFormatSize = 64;         // size, flags, sample size, reserved, three GUIDs
inline constexpr uint32_t kDataFormatMajorOffset = 16;
inline constexpr uint32_t kDataFormatSubOffset = 32;
inline constexpr uint32_t kDataFormatSpecifierOffset = 48;
// Medium (set, id, flags), interface (set, id, flags), the handle of a pin to connect
// to, priority class and subclass, pin id; the data format follows.
inline constexpr uint32_t kPinConnectSize = 64;
inline constexpr uint32_t kPinConnectPinToHandleOffset = 48;
inline constexpr uint32_t kPinConnectPinIdOffset = 60;
inline constexpr uint32_t kPinInstancesSize = 8;       // possible, current
inline constexpr uint32_t kTopologyConnectionSize = 16; // from node, from pin, to node, to pin
inline constexpr uint32_t kAllocatorFramingExSize = 112;
inline constexpr uint32_t kComponentIdSize = 72;
// Size, type-specific flags, presentation time (time, numerator, denominator),
// duration, frame extent, data used, data, option flags.
inline constexpr uint32_t kStreamHeaderSize = 48;

} // namespace Kernel::Ks
