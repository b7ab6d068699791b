#pragma once
// Work items: routines that code above PASSIVE_LEVEL hands to the stand-in's
// worker threads, where they run at PASSIVE_LEVEL in the order queued (two
// workers, so two may run at once).
#include <cstdint>

namespace Kernel {

using WorkerRoutine = void (*)(void* context);

struct WorkItem;

// From the non-paged pool; null when it cannot be had.
WorkItem* AllocateWorkItem();
void FreeWorkItem(WorkItem* item);
// An item may be queued again once its routine has started.
void QueueWorkItem(WorkItem* item, WorkerRoutine routine, void* context);

// Returns when every item queued before the call, and any queued by those, has run.
void FlushWorkItems();
// The same, giving up after `milliseconds` of real time: false when items were still
// queued or running then (one may be waiting for something only the caller moves on).
bool FlushWorkItemsFor(uint32_t milliseconds);

// For a simulated clock that must not outrun the deferred work it causes: the count of
// items started so far, and a wait until nothing is queued and every item started after
// `mark` has returned (items started before it may be waiting for the clock itself).
// False when that did not happen within `milliseconds`.
uint64_t WorkItemsStarted();
bool FlushWorkItemsStartedAfter(uint64_t mark, uint32_t milliseconds);

} // namespace Kernel
