#pragma once
// Requests that a handler keeps pending until something happens (data arrives, a
// client releases a wait). The handler adds the request and answers StatusPending;
// whoever later takes it out of the queue answers it with CompletePendingRequest. A
// requestor that gives up on a kept request (its handle is being closed) cancels
// it: the queue lets it go, the keeper's cancel hook frees what was held for it, and
// it completes with StatusCancelled. Exactly one of the two ever answers a request.
//
//   NtStatus OnWait(Request* request) { return queue.Add(request); }   // StatusPending
//   ...
//   if (Request* kept = queue.RemoveHead())
//       CompletePendingRequest(kept, StatusSuccess, 0);
//
// Threading: every operation at any level up to DISPATCH_LEVEL, under the queue's
// spin lock; completions and hooks run after it is released. A queue must be empty
// when it goes, and outlive every cancellation of its requests (a requestor cancels
// before it closes the handle whose object owns the queue).
#include "Platform/Kernel/KernelStreaming/KsAutomation.h"
#include "Platform/Kernel/SpinLock.h"

namespace Kernel::Ks {

class RequestQueue {
public:
    RequestQueue() = default;
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Keeps the request at the tail and answers StatusPending. A request whose
    // requestor cannot take a later answer is not kept: StatusInvalidDeviceRequest.
    NtStatus Add(Request* request, CancelHook hook = nullptr, void* hookContext = nullptr);
    // The oldest kept request, no longer cancellable, for the caller to complete; null
    // when none is kept.
    Request* RemoveHead();
    bool IsEmpty();

private:
    friend bool CancelRequest(Request* request);
    bool Cancel(Request* request);

    SpinLock mLock;
    Request* mHead = nullptr;
    Request* mTail = nullptr;
};

// Answers a kept request through its requestor's completion.
void CompletePendingRequest(Request* request, NtStatus status, uint32_t information);

// Cancels a kept request: false when no queue keeps it any more (its answer is
// already on its way).
bool CancelRequest(Request* request);

} // namespace Kernel::Ks
