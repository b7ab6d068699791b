#pragma once
// What the MIDI communication object does whatever the system beneath: it delivers
// captured messages as "NID_MIDI_DATA_CAPTURED" to its registered clients (the last
// registered first, each through its own filter) and to the capture centre's queue,
// keeps the filters and the two optional centres, and owns the MIDI thread pool
// ("MidiCommBaseThreadPool", one worker) on which every delivery runs.
//
// A capturing port hands each complete message to OnDataCaptured on the system's
// callback thread. That call only links the record into the object's intake and wakes
// the delivery job, which the pool's one worker runs for the object's whole life: the
// callback never waits for the pool or starts a thread, and messages reach the clients
// one at a time and in the order they were captured.
//
// Threading: OnDataCaptured from any capture thread; delivery (DoWork, the clients'
// handlers and filters) on the pool's worker; the rest from any thread. The filter
// lock and the two centre locks are independent; no lock of this class is held while a
// client's handler runs.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "QSFramework/Midi/MidiCommInterface.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/ThreadPool.h"
#include "QSFramework/System/ThreadWorker.h"

namespace QS {

class LMidiCommBase : public LMidiCommInterface, public LThreadWorker {
public:
    struct MidiFilterEntry {
        const LNotificationReceiver* client = nullptr;
        MidiFilterRCPtr filterRCPtr;
    };

    LMidiCommBase();
    ~LMidiCommBase() override;

    Result QueryDouble(double& value) override;
    Result SetCaptureNotificationCenter(RCPtr<LNotificationCenter>& previousRCPtr,
                                        const RCPtr<LNotificationCenter>& centerRCPtr) override;
    Result GetCaptureNotificationCenter(RCPtr<LNotificationCenter>& centerRCPtr) override;
    Result SetStatusNotificationCenter(RCPtr<LNotificationCenter>& previousRCPtr,
                                       const RCPtr<LNotificationCenter>& centerRCPtr) override;
    Result GetStatusNotificationCenter(RCPtr<LNotificationCenter>& centerRCPtr) override;
    Result GetFilter(MidiFilterRCPtr& filterRCPtr, const LNotificationReceiver* client) override;
    Result SetFilter(const LNotificationReceiver* client, const LIMidiFilter* filter) override;

    // For the ports, on the capture thread: queues the record for delivery and returns
    // at once; the caller may let its reference go.
    void OnDataCaptured(const MidiCaptureDataRCPtr& dataRCPtr);

    // Delivers one record: posts it to the capture centre, then distributes it. Run on
    // the pool's worker.
    int32_t DoWork(RefCountedObjectRCPtr* parameterRCPtr) override;

protected:
    // To the clients registered for "NID_MIDI_DATA_CAPTURED", the last registered
    // first, each unless its filter refuses the bytes; the notification is made once,
    // on first need.
    void DistributeCapturedData(const MidiCaptureDataRCPtr& dataRCPtr);
    // Posts a notification of `id` with the payload to the status centre's queue, when
    // one is set.
    void PostToStatusCenter(const WChar* id, const RefCountedObjectRCPtr& payloadRCPtr);

private:
    class LDeliveryJob;

    // The filter's index in the list, or -1. Caller holds the filter lock.
    int32_t FindFilterIndex(const LNotificationReceiver* client) const;
    // The delivery job's loop: waits for the intake and delivers what it holds, until
    // the object ends.
    void RunDelivery();

    // The counted base, found once: the delivery walk reaches the count through it while
    // the object may be ending on another thread, when the way to a virtual base is
    // being rewritten.
    const LRefCountedObject* const mCounted;
    Array<MidiFilterEntry> mFilters;
    Mutex mFilterLock;
    RCPtr<LNotificationCenter> mCaptureCenterRCPtr;
    Mutex mCaptureCenterLock;
    RCPtr<LNotificationCenter> mStatusCenterRCPtr;
    Mutex mStatusCenterLock;
    RCPtr<TThreadPool<RetriggerableThreader>> mThreadPoolRCPtr;

    // The intake: records linked through their own field, oldest first, each holding
    // the reference it was queued with.
    std::mutex mIntakeLock;
    LMidiCaptureNotificationData* mIntakeHead = nullptr;
    LMidiCaptureNotificationData* mIntakeTail = nullptr;
    // Under the intake lock: a capture call wakes the job only when it waits, so a busy
    // job costs the capture side no system call.
    std::condition_variable mIntakeReady;
    std::atomic<bool> mStopping{false};
};

} // namespace QS
