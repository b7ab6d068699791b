/*
 * Keeps pending requests in a singly linked list threaded through each request's own `keeping`
 * record, so queueing allocates nothing. Add links a request at the tail. Either RemoveHead or
 * Cancel takes it out again, and whichever clears `keeping.queue` under the lock owns the answer.
 * That answer goes through the request's completion.
 */
#include "Platform/Kernel/KernelStreaming/KsRequestQueue.h"

#include <cassert>

#include "Platform/Kernel/KernelStreaming/KsTypes.h"

namespace Kernel::Ks {

RequestQueue::~RequestQueue() { assert(mHead == nullptr && "requests still kept"); }

NtStatus RequestQueue::Add(Request* request, CancelHook hook, void* hookContext)
{
    // The later answer can only travel through this completion, so a request without one is
    // refused before anything is linked.
    if (request->completion == nullptr)
        return StatusInvalidDeviceRequest;
    InStackQueuedLock guard(mLock);
    request->keeping.next = nullptr;
    request->keeping.hook = hook;
    request->keeping.hookContext = hookContext;
    // From here CancelRequest, which reads this field without the lock, can find the queue.
    request->keeping.queue.store(this, std::memory_order_release);
    if (mTail != nullptr)
        mTail->keeping.next = request;
    else
        mHead = request;
    mTail = request;
    return StatusPending;
}

Request* RequestQueue::RemoveHead()
{
    InStackQueuedLock guard(mLock);
    Request* request = mHead;
    if (request == nullptr)
        return nullptr;
    mHead = request->keeping.next;
    if (mHead == nullptr)
        mTail = nullptr;
    request->keeping.next = nullptr;
    request->keeping.queue.store(nullptr, std::memory_order_release);
    return request;
}

bool RequestQueue::IsEmpty()
{
    InStackQueuedLock guard(mLock);
    return mHead == nullptr;
}

bool RequestQueue::Cancel(Request* request)
{
    {
        InStackQueuedLock guard(mLock);
        // RemoveHead may have taken the request since CancelRequest read the field; the second
        // look, under the lock, settles who answers.
        if (request->keeping.queue.load(std::memory_order_acquire) != this)
            return false;
        Request* previous = nullptr;
        // No null check is needed: the field still naming this queue means the request is in the
        // list.
        for (Request* kept = mHead; kept != request; kept = kept->keeping.next)
            previous = kept;
        (previous != nullptr ? previous->keeping.next : mHead) = request->keeping.next;
        if (mTail == request)
            mTail = previous;
        request->keeping.next = nullptr;
        request->keeping.queue.store(nullptr, std::memory_order_release);
    }
    // The hook runs before the completion, since nothing here touches the request after it is
    // answered.
    if (request->keeping.hook != nullptr)
        request->keeping.hook(request->keeping.hookContext, request);
    CompletePendingRequest(request, StatusCancelled, 0);
    return true;
}

void CompletePendingRequest(Request* request, NtStatus status, uint32_t information)
{
    request->completion(request, status, information);
}

bool CancelRequest(Request* request)
{
    RequestQueue* queue = request->keeping.queue.load(std::memory_order_acquire);
    return queue != nullptr && queue->Cancel(request);
}

} // namespace Kernel::Ks
