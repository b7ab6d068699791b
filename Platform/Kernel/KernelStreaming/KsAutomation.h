#pragma once
// The automation table of a kernel-streaming object: its property sets with their
// items and handlers, and its event sets. The dispatch (KsDispatch.h) checks a
// request against the table (set, item, access, sizes) before any handler runs, so
// a handler may rely on its buffers being at least the item's minimum sizes.
#include <cstdint>
#include <span>

#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/KernelStreaming/ReferencedEvent.h"
#include "Platform/Kernel/Status.h"

namespace Kernel::Ks {

class FileObject;

// One device-control request against an open object. `input` holds the property or
// event identifier (and what follows it); `output` the data, in both directions:
// a get fills it, a set reads it. The handler reports the bytes it wrote in
// ioStatus.information.
struct Request {
    FileObject* file = nullptr;
    uint32_t ioControlCode = 0;
    const uint8_t* input = nullptr;
    uint32_t inputLength = 0;
    uint8_t* output = nullptr;
    uint32_t outputLength = 0;
    IoStatusBlock ioStatus;
    // The requestor's kernel handles that came with the request.
    std::span<const RequestorHandle> handles;
};

// `property` is the request's input (at least the item's minimum property size),
// `data` its output buffer (at least the minimum data size).
using PropertyHandler = NtStatus (*)(Request* request, const uint8_t* property, uint8_t* data);

struct PropertyItem {
    uint32_t id;
    PropertyHandler getHandler;
    uint32_t minProperty;
    uint32_t minData;
    PropertyHandler setHandler;
    // Null: the access flags of the item answer basic-support requests.
    PropertyHandler supportHandler = nullptr;
};

struct PropertySet {
    const Guid* set;
    std::span<const PropertyItem> items;
};

struct EventItem {
    uint32_t id;
    uint32_t dataInput;      // minimum event data an enable request carries
    uint32_t extraEntryData; // bytes the handler keeps with each enabled entry
};

struct EventSet {
    const Guid* set;
    std::span<const EventItem> items;
};

struct AutomationTable {
    std::span<const PropertySet> propertySets;
    std::span<const EventSet> eventSets;
};

} // namespace Kernel::Ks
