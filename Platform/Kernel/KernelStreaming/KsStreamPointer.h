#pragma once
// The frames queued on a pin and the stream pointers that walk them. Clients queue
// frames at the tail; the pin's leading edge moves through them from the oldest,
// and a minidriver keeps a frame for as long as it needs it by cloning a pointer
// onto it. A frame leaves the pin (its completion runs) once the leading edge has
// passed it and no clone refers to it any more.
//
//   StreamPointer* edge = pin->GetLeadingEdge(true);
//   StreamPointer* clone = nullptr;
//   if (edge != nullptr && IsSuccess(edge->Clone(0, &clone)))
//       edge->AdvanceOffsets(edge->offsetIn.remaining, 0, false); // onto the next frame
//   ...
//   clone->Delete();                                              // the frame completes
//
// Threading: every operation takes the queue's spin lock (any level up to
// DISPATCH_LEVEL); completions run after it is released. One pointer is used by one
// context at a time: the minidriver's own locks see to that.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/SpinLock.h"
#include "Platform/Kernel/Status.h"

namespace Kernel::Ks {

class Pin;
class StreamQueue;
struct StreamFrame;

// The kernel's view of a queued frame's header.
struct StreamHeader {
    uint32_t typeSpecificFlags = 0;
    int64_t presentationTime = 0;
    uint32_t presentationNumerator = 1;
    uint32_t presentationDenominator = 1;
    int64_t duration = 0;
    uint32_t frameExtent = 0; // bytes of the frame's buffer
    uint32_t dataUsed = 0;    // bytes of data in it
    uint8_t* data = nullptr;
    uint32_t optionsFlags = 0;
};

// Runs when a frame leaves the pin, with the header as the pin left it and the
// status a pointer set on it (success when none did; cancelled when the queue was
// flushed). Any level up to DISPATCH_LEVEL.
using FrameCompletion = void (*)(void* context, const StreamHeader& header, NtStatus status);

struct StreamPointerOffset {
    uint8_t* data = nullptr;
    uint32_t count = 0;
    uint32_t remaining = 0;
};

class StreamPointer {
public:
    // The frame the pointer is on, or null at the end of the queue.
    StreamHeader* Header() const;
    // The input side walks the frame's data, the output side its buffer.
    StreamPointerOffset offsetIn;
    StreamPointerOffset offsetOut;
    // A clone's context: the bytes asked for at cloning, zero-filled.
    void* Context() const { return mContext; }
    Pin* GetPin() const { return mPin; }

    // A new pointer on the same frame and offsets, locked; StatusInsufficientResources
    // when it cannot be allocated, StatusDeviceNotReady at the end of the queue.
    NtStatus Clone(uint32_t contextSize, StreamPointer** clone);
    // Moves through the frame; a side that runs out (or an eject) moves the pointer to
    // the next frame. StatusDeviceNotReady when there is none: the pointer is then at
    // the end of the queue. On an output pin the output bytes eaten count as data.
    NtStatus AdvanceOffsets(uint32_t inEaten, uint32_t outEaten, bool eject);
    // To the next frame; StatusDeviceNotReady when there is none.
    NtStatus Advance();
    void Unlock(bool eject);
    // Clones only; the frame completes when nothing else holds it.
    void Delete();
    void SetStatusCode(NtStatus status);
    StreamPointer* NextClone();

private:
    friend class StreamQueue;
    StreamPointer() = default;

    StreamQueue* mQueue = nullptr;
    Pin* mPin = nullptr;
    StreamFrame* mFrame = nullptr;
    void* mContext = nullptr;
    bool mLocked = false;
    StreamPointer* mNextClone = nullptr;
    StreamPointer* mPreviousClone = nullptr;
};

class StreamQueue {
public:
    StreamQueue(Pin* pin, bool outputPin);
    ~StreamQueue();
    StreamQueue(const StreamQueue&) = delete;
    StreamQueue& operator=(const StreamQueue&) = delete;

    // StatusInsufficientResources when the frame record cannot be allocated.
    NtStatus Add(const StreamHeader& header, FrameCompletion completion, void* context);
    // Null when no frame waits at the leading edge.
    StreamPointer* LeadingEdge(bool lock);
    StreamPointer* FirstClone();
    // Every frame nothing holds completes with `status`; the leading edge goes to the
    // end. Frames held by clones complete when their clones go.
    void Flush(NtStatus status);
    // Deletes the clones a minidriver left behind (at close).
    void DeleteAllClones();
    uint32_t QueuedFrames();
    // Returns once no other thread is still completing frames it took out of the
    // queue: after a flush, nothing of the pin's frames is left running anywhere.
    // Never called from a completion of the same queue.
    void WaitForCompletions();

private:
    friend class StreamPointer;
    struct Completed;

    void Enter(StreamPointer& pointer, StreamFrame* frame);
    void Leave(StreamPointer& pointer, Completed& completed);
    void Release(StreamFrame* frame, Completed& completed);
    NtStatus MoveToNext(StreamPointer& pointer, Completed& completed);
    NtStatus CloneLocked(StreamPointer& from, uint32_t contextSize, StreamPointer** clone);
    void DeleteLocked(StreamPointer* clone, Completed& completed);
    static void RunCompletions(Completed& completed);

    Pin* const mPin;
    const bool mOutputPin;
    SpinLock mLock;
    StreamFrame* mHead = nullptr;
    StreamFrame* mTail = nullptr;
    uint32_t mCount = 0;
    StreamPointer mLeadingEdge;
    StreamPointer* mClones = nullptr;
    StreamPointer* mLastClone = nullptr;
    // Completion lists taken out under the lock and not yet run to the end.
    std::atomic<uint32_t> mCompleting{0};
};

} // namespace Kernel::Ks
