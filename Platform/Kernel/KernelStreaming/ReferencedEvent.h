#pragma once
// Kernel events that user mode hands to a driver by handle. A request carries the
// handles of its requestor (the host passes them along with the request); the
// driver looks one up, keeps a reference for as long as it may signal the event,
// and drops the reference when done. Setting an event wakes the requestor's waits
// on it, in whatever process they run.
#include <atomic>
#include <cstdint>
#include <span>

#include "Platform/Kernel/Status.h"

namespace Kernel {

class ReferencedEvent {
public:
    ReferencedEvent(const ReferencedEvent&) = delete;
    ReferencedEvent& operator=(const ReferencedEvent&) = delete;

    void Reference() { mReferences.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the object.
    void Dereference();
    // Any level up to DISPATCH_LEVEL.
    virtual void Set() = 0;
    // Takes back a signal nobody has consumed yet; an event that cannot do so without
    // waiting keeps it.
    virtual void Clear() {}

protected:
    ReferencedEvent() = default;
    virtual ~ReferencedEvent() = default;

private:
    std::atomic<int32_t> mReferences{1};
};

// An event whose waiters hold the other end of a descriptor (an eventfd): setting
// it adds one to the descriptor's counter.
class DescriptorEvent final : public ReferencedEvent {
public:
    // Takes ownership of `descriptor`; null (and the descriptor closed) when the
    // object cannot be allocated.
    static DescriptorEvent* Create(int descriptor);
    void Set() override;
    void Clear() override;

private:
    explicit DescriptorEvent(int descriptor) : mDescriptor(descriptor) {}
    ~DescriptorEvent() override;

    const int mDescriptor;
};

// One handle of a requestor: the value the requestor knows it by, and the object.
struct RequestorHandle {
    uint32_t value;
    ReferencedEvent* object;
};

// Finds `handle` among the requestor's handles and takes a reference on it for the
// caller. StatusInvalidHandle for 0 or a value the requestor did not pass.
NtStatus ReferenceEventByHandle(std::span<const RequestorHandle> handles, uint32_t handle, ReferencedEvent** object);

} // namespace Kernel
