#pragma once
// The automation table of a kernel-streaming object: its property sets with their
// items and handlers, and its event sets. The dispatch (KsDispatch.h) checks a
// request against the table (set, item, access, sizes) before any handler runs, so
// a handler may rely on its buffers being at least the item's minimum sizes.
#include <atomic>
#include <cstdint>
#include <span>

#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/KernelStreaming/ReferencedEvent.h"
#include "Platform/Kernel/RequestorMemory.h"
#include "Platform/Kernel/Status.h"

namespace Kernel::Ks {

class FileObject;
class RequestQueue;
struct Request;

// Answers a request that its handler kept pending (KsRequestQueue.h): the status and
// the bytes written to its output. Any level up to DISPATCH_LEVEL.
using RequestCompletion = void (*)(Request* request, NtStatus status, uint32_t information);
// Runs when a kept request is cancelled, before it completes, so that its keeper lets
// go of what it holds for the request. Any level up to DISPATCH_LEVEL.
using CancelHook = void (*)(void* context, Request* request);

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
    // The requestor's memory that came with the request: user buffers are reached
    // through it (Mdl.h).
    std::span<RequestorMemory* const> memory;
    // Set by a requestor that can take a later answer: a handler may then keep the
    // request (StatusPending) and answer it through CompletePendingRequest. The
    // request and its buffers stay the requestor's, and valid, until then.
    RequestCompletion completion = nullptr;
    void* completionContext = nullptr;

    // While a queue keeps the request.
    struct Keeping {
        std::atomic<RequestQueue*> queue{nullptr};
        Request* next = nullptr;
        CancelHook hook = nullptr;
        void* hookContext = nullptr;
    } keeping;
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
