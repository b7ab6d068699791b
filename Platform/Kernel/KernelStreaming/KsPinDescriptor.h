#pragma once
// What a minidriver declares about the pins, nodes and connections of a filter. Data
// ranges are kept as the bytes user mode reads back (each starts with its own size),
// so a range is described once and answered as it stands.
#include <cstdint>
#include <span>

#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/KernelStreaming/KsAutomation.h"
#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/Status.h"

namespace Kernel::Ks {

class Filter;
class Pin;

// An interface or a medium: set, id and flags.
struct PinIdentifier {
    const Guid* set;
    uint32_t id;
    uint32_t flags;
};

// One framing item: how the frames of a pin want to be allocated.
struct AllocatorFraming {
    uint32_t countItems;
    uint32_t pinFlags;
    uint32_t ratioNumerator;
    uint32_t ratioDenominator;
    uint32_t ratioConstantMargin;
    uint32_t pinWeight;
    const Guid* memoryType;
    const Guid* busType; // null: none
    uint32_t memoryFlags;
    uint32_t busFlags;
    uint32_t flags;
    uint32_t frames;
    uint32_t fileAlignment;
    uint32_t memoryTypeWeight;
    uint32_t physicalMin, physicalMax, physicalStepping;
    uint32_t frameMin, frameMax, frameStepping;
    uint32_t inPlaceWeight;
    uint32_t notInPlaceWeight;
};

// Each routine may be null. SetDataFormat runs before Create with a null old format
// (the pin's first format) and again when a client changes the format; SetDeviceState
// gets every step between two states, one at a time. Process runs only while the pin
// is allowed to process and never twice at once.
struct PinDispatch {
    NtStatus (*create)(Pin* pin, Request* request);
    NtStatus (*close)(Pin* pin, Request* request);
    NtStatus (*process)(Pin* pin);
    void (*reset)(Pin* pin);
    NtStatus (*setDataFormat)(Pin* pin, const uint8_t* oldFormat, uint32_t oldFormatSize, const uint8_t* dataRange);
    NtStatus (*setDeviceState)(Pin* pin, KsState to, KsState from);
};

// A data intersection for one pair of ranges: the caller's range and one of the
// pin's own. A buffer size of 0 asks for the size (StatusBufferOverflow with *dataSize
// set); StatusNoMatch lets the next pair be tried.
using IntersectHandler = NtStatus (*)(Filter* filter, Request* request, const uint8_t* pinProperty,
                                      const uint8_t* callerRange, const uint8_t* ownRange, uint32_t bufferSize,
                                      uint8_t* data, uint32_t* dataSize);

struct PinDescriptor {
    const PinDispatch* dispatch;
    const AutomationTable* automationTable;
    std::span<const PinIdentifier> interfaces;
    std::span<const PinIdentifier> mediums;
    std::span<const uint8_t* const> dataRanges;
    uint32_t dataFlow;
    uint32_t communication;
    const Guid* category;
    const Guid* name;
    uint32_t flags;
    uint32_t instancesPossible;
    uint32_t instancesNecessary;
    const AllocatorFraming* framing;
    IntersectHandler intersectHandler;
};

struct NodeDescriptor {
    const AutomationTable* automationTable;
    const Guid* type;
    const Guid* name;
};

struct TopologyConnection {
    uint32_t fromNode;
    uint32_t fromNodePin;
    uint32_t toNode;
    uint32_t toNodePin;
};

// Little-endian readers of the common record heads.
inline uint32_t RangeSize(const uint8_t* range)
{
    return uint32_t(range[0]) | uint32_t(range[1]) << 8 | uint32_t(range[2]) << 16 | uint32_t(range[3]) << 24;
}

} // namespace Kernel::Ks
