#pragma once
// The events enabled on one kernel-streaming object. A client enables an event of a
// set with the handle of a kernel event of its own; the object's owner generates the
// event, which sets every matching client event; a client disables its entries, and
// closing its handle drops whatever it left enabled.
//
// Enable, Disable and FreeFor run at PASSIVE_LEVEL; Generate at any level up to
// DISPATCH_LEVEL. The list is guarded by a spin lock.
#include <cstdint>
#include <span>
#include <vector>

#include "Platform/Kernel/KernelStreaming/KsAutomation.h"
#include "Platform/Kernel/SpinLock.h"

namespace Kernel::Ks {

class EventList {
public:
    EventList() = default;
    ~EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    NtStatus Enable(Request* request, std::span<const EventSet> sets);
    // The event data naming the entry comes as the whole input, or (behind a
    // 24-byte event identifier) as the output; neither disables every entry of the
    // requestor's handle.
    NtStatus Disable(Request* request);
    void FreeFor(const FileObject* file);
    // Returns how many client events were set.
    uint32_t Generate(const Guid& set, uint32_t id);
    size_t Count();

private:
    struct Entry {
        const FileObject* file;
        Guid set;
        uint32_t id;
        uint32_t notificationType;
        uint32_t handle;
        ReferencedEvent* event;
    };

    SpinLock mLock;
    std::vector<Entry> mEntries;
};

} // namespace Kernel::Ks
