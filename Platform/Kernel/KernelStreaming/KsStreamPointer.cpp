/*
 * Tracks how far each stream pointer has come through a pin's linked list of frames and completes
 * frames nobody needs any more. Enter and Leave count the pointers on a frame; once the count is
 * zero and the leading edge has passed, Release moves the frame to a local Completed list. Each
 * operation changes state under the queue's lock, then hands that list to RunCompletions with the
 * lock free, so a completion may call back into the queue. The mCompleting counter covers the gap
 * between the two, which lets WaitForCompletions see lists still being run.
 */
#include "Platform/Kernel/KernelStreaming/KsStreamPointer.h"

#include <algorithm>
#include <new>
#include <thread>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/Memory.h"

namespace Kernel::Ks {

namespace {
constexpr uint32_t kFrameTag = MakeTag('K', 's', 'F', 'r');
constexpr uint32_t kPointerTag = MakeTag('K', 's', 'S', 'p');
} // namespace

// A queued frame and its place in the list. It stays linked while `references` is above zero or
// `passed` is false; both are changed under the queue's lock. Once released, `previous` and `next`
// link it into a Completed list instead.
struct StreamFrame {
    StreamHeader header;
    NtStatus status;
    uint32_t references; // pointers on the frame
    bool passed;         // the leading edge has left it
    FrameCompletion completion;
    void* context;
    StreamFrame* previous;
    StreamFrame* next;
};

// Frames taken out of the queue under its lock, completed after it.
struct StreamQueue::Completed {
    StreamQueue* queue = nullptr; // counted in its mCompleting once a frame is taken
    StreamFrame* first = nullptr;
    StreamFrame* last = nullptr;
};

// --- StreamPointer ---------------------------------------------------------------------------------

StreamHeader* StreamPointer::Header() const { return mFrame != nullptr ? &mFrame->header : nullptr; }

NtStatus StreamPointer::Clone(uint32_t contextSize, StreamPointer** clone)
{
    *clone = nullptr;
    // The lock covers both the look at the current frame and the new reference, so the frame
    // cannot be released in between.
    InStackQueuedLock guard(mQueue->mLock);
    return mQueue->CloneLocked(*this, contextSize, clone);
}

NtStatus StreamPointer::AdvanceOffsets(uint32_t inEaten, uint32_t outEaten, bool eject)
{
    StreamQueue::Completed completed;
    NtStatus status = StatusSuccess;
    {
        InStackQueuedLock guard(mQueue->mLock);
        if (mFrame == nullptr)
            return StatusDeviceNotReady;
        // Clamped to what is left, so the offsets cannot run past the buffer: asking for 500 bytes
        // with 100 remaining eats 100.
        inEaten = std::min(inEaten, offsetIn.remaining);
        outEaten = std::min(outEaten, offsetOut.remaining);
        offsetIn.data += inEaten;
        offsetIn.remaining -= inEaten;
        offsetOut.data += outEaten;
        offsetOut.remaining -= outEaten;
        if (mQueue->mOutputPin)
            mFrame->header.dataUsed += outEaten;
        // Only the pin's own direction decides when the frame is used up. On an output pin with a
        // 4096-byte buffer, eating 1024 raises dataUsed by 1024 and leaves 3072, so the pointer
        // stays; eating those 3072 moves it on. A frame with nothing left moves on even when 0
        // bytes are eaten.
        const uint32_t left = mQueue->mOutputPin ? offsetOut.remaining : offsetIn.remaining;
        if (eject || left == 0)
            status = mQueue->MoveToNext(*this, completed);
    }
    StreamQueue::RunCompletions(completed);
    return status;
}

NtStatus StreamPointer::Advance()
{
    StreamQueue::Completed completed;
    NtStatus status;
    {
        InStackQueuedLock guard(mQueue->mLock);
        if (mFrame == nullptr)
            return StatusDeviceNotReady;
        status = mQueue->MoveToNext(*this, completed);
    }
    StreamQueue::RunCompletions(completed);
    return status;
}

void StreamPointer::Unlock(bool eject)
{
    StreamQueue::Completed completed;
    {
        InStackQueuedLock guard(mQueue->mLock);
        mLocked = false;
        // Without an eject the pointer stays on its frame and keeps its reference. With one,
        // reaching the end of the queue is not reported to the caller.
        if (eject && mFrame != nullptr)
            mQueue->MoveToNext(*this, completed);
    }
    StreamQueue::RunCompletions(completed);
}

void StreamPointer::Delete()
{
    StreamQueue::Completed completed;
    // The clone's memory is freed inside the lock, so the queue is remembered here for the guard,
    // which still has to release its lock.
    StreamQueue* queue = mQueue;
    {
        InStackQueuedLock guard(queue->mLock);
        queue->DeleteLocked(this, completed);
    }
    StreamQueue::RunCompletions(completed);
}

void StreamPointer::SetStatusCode(NtStatus status)
{
    InStackQueuedLock guard(mQueue->mLock);
    // The status is only stored; it reaches the client when the frame completes. A failure set
    // here also survives a later Flush.
    if (mFrame != nullptr)
        mFrame->status = status;
}

StreamPointer* StreamPointer::NextClone()
{
    InStackQueuedLock guard(mQueue->mLock);
    return mNextClone;
}

// --- StreamQueue -----------------------------------------------------------------------------------

StreamQueue::StreamQueue(Pin* pin, bool outputPin) : mPin(pin), mOutputPin(outputPin)
{
    mLeadingEdge.mQueue = this;
    mLeadingEdge.mPin = pin;
}

StreamQueue::~StreamQueue()
{
    // The order matters: deleting the clones drops their references, so the flush can then release
    // every remaining frame, and the wait covers lists that other threads are still running.
    DeleteAllClones();
    Flush(StatusCancelled);
    WaitForCompletions();
}

void StreamQueue::Enter(StreamPointer& pointer, StreamFrame* frame)
{
    pointer.mFrame = frame;
    if (frame == nullptr) {
        pointer.offsetIn = {};
        pointer.offsetOut = {};
        return;
    }
    ++frame->references;
    // A frame with a 4096-byte buffer holding 1000 bytes of data starts with 1000 remaining on the
    // input side and 4096 on the output side.
    pointer.offsetIn = {frame->header.data, frame->header.dataUsed, frame->header.dataUsed};
    pointer.offsetOut = {frame->header.data, frame->header.frameExtent, frame->header.frameExtent};
}

void StreamQueue::Leave(StreamPointer& pointer, Completed& completed)
{
    StreamFrame* frame = pointer.mFrame;
    pointer.mFrame = nullptr;
    if (frame == nullptr)
        return;
    // Only the leading edge marks a frame as passed. A clone that leaves a frame the edge has not
    // reached yet therefore does not complete it.
    if (&pointer == &mLeadingEdge)
        frame->passed = true;
    --frame->references;
    Release(frame, completed);
}

void StreamQueue::Release(StreamFrame* frame, Completed& completed)
{
    if (frame->references != 0 || !frame->passed)
        return;
    // Out of the queue, onto the list completed after the lock.
    (frame->previous != nullptr ? frame->previous->next : mHead) = frame->next;
    (frame->next != nullptr ? frame->next->previous : mTail) = frame->previous;
    --mCount;
    // Counted once per list, while the lock is still held, so a thread that takes the lock
    // afterwards and then waits finds the list outstanding.
    if (completed.queue == nullptr) {
        completed.queue = this;
        mCompleting.fetch_add(1, std::memory_order_relaxed);
    }
    // Appended at the end, so the completions run in the order the frames were released.
    frame->previous = completed.last;
    frame->next = nullptr;
    (completed.last != nullptr ? completed.last->next : completed.first) = frame;
    completed.last = frame;
}

NtStatus StreamQueue::MoveToNext(StreamPointer& pointer, Completed& completed)
{
    // Read before Leave, which may release the frame and relink its `next` into the completed
    // list.
    StreamFrame* next = pointer.mFrame != nullptr ? pointer.mFrame->next : nullptr;
    Leave(pointer, completed);
    Enter(pointer, next);
    if (next != nullptr)
        return StatusSuccess;
    pointer.mLocked = false;
    return StatusDeviceNotReady;
}

void StreamQueue::RunCompletions(Completed& completed)
{
    StreamFrame* frame = completed.first;
    while (frame != nullptr) {
        // Read ahead because the frame is freed before the loop goes on.
        StreamFrame* next = frame->next;
        if (frame->completion != nullptr)
            frame->completion(frame->context, frame->header, frame->status);
        FreePool(frame, kFrameTag);
        frame = next;
    }
    // Dropped only after the last completion has returned. The release order pairs with the
    // acquire in WaitForCompletions, so the waiter also sees what the completions wrote.
    if (completed.queue != nullptr)
        completed.queue->mCompleting.fetch_sub(1, std::memory_order_release);
}

NtStatus StreamQueue::Add(const StreamHeader& header, FrameCompletion completion, void* context)
{
    auto* frame = static_cast<StreamFrame*>(AllocateZeroed(sizeof(StreamFrame), kFrameTag));
    if (frame == nullptr)
        return StatusInsufficientResources;
    new (frame) StreamFrame{header, StatusSuccess, 0, false, completion, context, nullptr, nullptr};
    InStackQueuedLock guard(mLock);
    frame->previous = mTail;
    (mTail != nullptr ? mTail->next : mHead) = frame;
    mTail = frame;
    ++mCount;
    // A leading edge at the end of the queue moves onto the frame that arrives.
    if (mLeadingEdge.mFrame == nullptr) {
        // Passed frames that clones still hold remain at the front and are skipped. With A passed
        // but held and B just added, the edge enters B.
        StreamFrame* waiting = mHead;
        while (waiting != nullptr && waiting->passed)
            waiting = waiting->next;
        Enter(mLeadingEdge, waiting);
    }
    return StatusSuccess;
}

// Returns the same pointer object each time, not a copy, so moving it moves the pin's leading
// edge.
StreamPointer* StreamQueue::LeadingEdge(bool lock)
{
    InStackQueuedLock guard(mLock);
    if (mLeadingEdge.mFrame == nullptr)
        return nullptr;
    if (lock)
        mLeadingEdge.mLocked = true;
    return &mLeadingEdge;
}

StreamPointer* StreamQueue::FirstClone()
{
    InStackQueuedLock guard(mLock);
    return mClones;
}

NtStatus StreamQueue::CloneLocked(StreamPointer& from, uint32_t contextSize, StreamPointer** clone)
{
    if (from.mFrame == nullptr)
        return StatusDeviceNotReady;
    // One block holds the pointer and, right behind it, the caller's context, so freeing the clone
    // frees both.
    void* memory = AllocateZeroed(sizeof(StreamPointer) + contextSize, kPointerTag);
    if (memory == nullptr)
        return StatusInsufficientResources;
    auto* copy = new (memory) StreamPointer;
    copy->mQueue = this;
    copy->mPin = mPin;
    copy->mContext = contextSize != 0 ? static_cast<uint8_t*>(memory) + sizeof(StreamPointer) : nullptr;
    copy->mLocked = true;
    copy->mFrame = from.mFrame;
    ++from.mFrame->references;
    // The clone starts where the source stands, even part-way through the frame, and moves
    // independently from then on.
    copy->offsetIn = from.offsetIn;
    copy->offsetOut = from.offsetOut;
    copy->mPreviousClone = mLastClone;
    (mLastClone != nullptr ? mLastClone->mNextClone : mClones) = copy;
    mLastClone = copy;
    *clone = copy;
    return StatusSuccess;
}

void StreamQueue::DeleteLocked(StreamPointer* clone, Completed& completed)
{
    (clone->mPreviousClone != nullptr ? clone->mPreviousClone->mNextClone : mClones) = clone->mNextClone;
    (clone->mNextClone != nullptr ? clone->mNextClone->mPreviousClone : mLastClone) = clone->mPreviousClone;
    Leave(*clone, completed);
    // The object was built by placement new in pool memory, so its destructor is called by hand
    // before the block is freed.
    clone->~StreamPointer();
    FreePool(clone, kPointerTag);
}

void StreamQueue::Flush(NtStatus status)
{
    Completed completed;
    {
        InStackQueuedLock guard(mLock);
        // The edge lets go first; otherwise its own reference would make its frame look held and
        // keep it from completing here.
        Leave(mLeadingEdge, completed);
        mLeadingEdge.mLocked = false;
        for (StreamFrame* frame = mHead; frame != nullptr;) {
            StreamFrame* next = frame->next;
            // A frame a clone still holds keeps the status its holder gives it.
            if (frame->references == 0 && IsSuccess(frame->status))
                frame->status = status;
            // Marked even when a clone holds the frame: Release then does nothing, and the clone's
            // departure completes it later.
            frame->passed = true;
            Release(frame, completed);
            frame = next;
        }
    }
    RunCompletions(completed);
}

void StreamQueue::DeleteAllClones()
{
    Completed completed;
    {
        InStackQueuedLock guard(mLock);
        while (mClones != nullptr)
            DeleteLocked(mClones, completed);
    }
    RunCompletions(completed);
}

uint32_t StreamQueue::QueuedFrames()
{
    InStackQueuedLock guard(mLock);
    // Includes frames the leading edge has passed but a clone still holds.
    return mCount;
}

void StreamQueue::WaitForCompletions()
{
    while (mCompleting.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

} // namespace Kernel::Ks
