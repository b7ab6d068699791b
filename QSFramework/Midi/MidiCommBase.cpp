#include "QSFramework/Midi/MidiCommBase.h"

#include "Platform/Thread.h"
#include "Platform/Time.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

const NotificationId& CapturedId()
{
    static const NotificationId id(QSW("NID_MIDI_DATA_CAPTURED"));
    return id;
}

// How long the delivery job pauses before looking at the intake again when its lock
// fails, so that a broken lock costs latency and not a spinning thread.
constexpr uint32_t kFailedWaitRetryMs = 5;

// The object whose delivery job runs on this thread, and the reference that job holds
// on it while it delivers a batch. The hold is taken by the first delivery to a client
// and let go after the batch, by the job itself: when that was the last reference the
// object ends there and the job returns without touching it again.
thread_local const LMidiCommBase* tDeliveringFor = nullptr;
thread_local const LRefCountedObject* tDeliveryHold = nullptr;

} // namespace

// Runs on the pool's one worker for the owner's whole life. It holds its owner by a
// plain pointer: the owner's destructor stops it and joins the pool before anything the
// job uses goes.
class LMidiCommBase::LDeliveryJob : public LThreadWorker {
public:
    explicit LDeliveryJob(LMidiCommBase* owner) : mOwner(owner) {}

    int32_t DoWork(RefCountedObjectRCPtr*) override
    {
        mOwner->RunDelivery();
        return 0;
    }

    // The pool names the worker's thread after this.
    WString ToString() const override { return mOwner->ToString(); }

private:
    LMidiCommBase* mOwner;
};

LMidiCommBase::LMidiCommBase()
    : mCounted(this), mThreadPoolRCPtr(new TThreadPool<RetriggerableThreader>(1, Platform::kThreadPriorityHighest))
{
    mThreadPoolRCPtr->SetName(WString("MidiCommBaseThreadPool"));
    // The job takes the pool's one worker at once and keeps it, so the capture side
    // never has to go through the pool.
    mThreadPoolRCPtr->QueueWorker(ThreadWorkerRCPtr(new LDeliveryJob(this)), nullptr, Platform::kThreadPriorityNormal);
}

LMidiCommBase::~LMidiCommBase()
{
    {
        std::lock_guard<std::mutex> guard(mIntakeLock);
        mStopping.store(true);
        mIntakeReady.notify_all();
    }
    // Joins the delivery job (unless this runs on it, when its thread ends on its own).
    mThreadPoolRCPtr = nullptr;
    LMidiCaptureNotificationData* record = nullptr;
    {
        std::lock_guard<std::mutex> guard(mIntakeLock);
        record = mIntakeHead;
        mIntakeHead = nullptr;
        mIntakeTail = nullptr;
    }
    while (record != nullptr) {
        LMidiCaptureNotificationData* next = record->mNextInIntake;
        record->mNextInIntake = nullptr;
        record->Release();
        record = next;
    }
    mStatusCenterRCPtr = nullptr;
    mCaptureCenterRCPtr = nullptr;
    mFilters.RemoveAll();
}

Result LMidiCommBase::QueryDouble(double& value)
{
    value = 0.0;
    return QS_E_NOTIMPL;
}

Result LMidiCommBase::SetCaptureNotificationCenter(RCPtr<LNotificationCenter>& previousRCPtr,
                                                   const RCPtr<LNotificationCenter>& centerRCPtr)
{
    RCPtr<LNotificationCenter> keptRCPtr = centerRCPtr;
    {
        MutexGuard guard(mCaptureCenterLock);
        std::swap(keptRCPtr, mCaptureCenterRCPtr);
    }
    previousRCPtr = std::move(keptRCPtr);
    return QS_S_OK;
}

Result LMidiCommBase::GetCaptureNotificationCenter(RCPtr<LNotificationCenter>& centerRCPtr)
{
    RCPtr<LNotificationCenter> currentRCPtr;
    {
        MutexGuard guard(mCaptureCenterLock);
        currentRCPtr = mCaptureCenterRCPtr;
    }
    centerRCPtr = std::move(currentRCPtr);
    return QS_S_OK;
}

Result LMidiCommBase::SetStatusNotificationCenter(RCPtr<LNotificationCenter>& previousRCPtr,
                                                  const RCPtr<LNotificationCenter>& centerRCPtr)
{
    RCPtr<LNotificationCenter> keptRCPtr = centerRCPtr;
    {
        MutexGuard guard(mStatusCenterLock);
        std::swap(keptRCPtr, mStatusCenterRCPtr);
    }
    previousRCPtr = std::move(keptRCPtr);
    return QS_S_OK;
}

Result LMidiCommBase::GetStatusNotificationCenter(RCPtr<LNotificationCenter>& centerRCPtr)
{
    RCPtr<LNotificationCenter> currentRCPtr;
    {
        MutexGuard guard(mStatusCenterLock);
        currentRCPtr = mStatusCenterRCPtr;
    }
    centerRCPtr = std::move(currentRCPtr);
    return QS_S_OK;
}

Result LMidiCommBase::GetFilter(MidiFilterRCPtr& filterRCPtr, const LNotificationReceiver* client)
{
    MidiFilterRCPtr keptRCPtr;
    {
        MutexGuard guard(mFilterLock);
        const int32_t index = FindFilterIndex(client);
        if (index >= 0)
            keptRCPtr = mFilters[static_cast<uint32_t>(index)].filterRCPtr;
    }
    // The caller gets a copy of its own: changing it changes nothing here.
    try {
        filterRCPtr = keptRCPtr ? keptRCPtr->Clone() : nullptr;
    } catch (...) {
        filterRCPtr = nullptr;
        return QS_E_FAIL;
    }
    return QS_S_OK;
}

Result LMidiCommBase::SetFilter(const LNotificationReceiver* client, const LIMidiFilter* filter)
{
    // The copy is made before the lock: it runs the filter class's own code.
    MidiFilterRCPtr copyRCPtr;
    try {
        if (filter != nullptr) {
            copyRCPtr = filter->Clone();
            if (!copyRCPtr)
                return QS_E_FAIL;
        }
    } catch (...) {
        return QS_E_FAIL;
    }
    MidiFilterEntry dropped;
    try {
        MutexGuard guard(mFilterLock);
        const int32_t index = FindFilterIndex(client);
        if (index < 0) {
            if (copyRCPtr) {
                MidiFilterEntry entry;
                entry.client = client;
                entry.filterRCPtr = copyRCPtr;
                if (mFilters.Add(entry) < 0)
                    return QS_E_FAIL;
            }
        } else if (copyRCPtr) {
            std::swap(mFilters[static_cast<uint32_t>(index)].filterRCPtr, copyRCPtr);
        } else {
            mFilters.RemoveItem(static_cast<uint32_t>(index), dropped);
        }
    } catch (...) {
        return QS_E_FAIL;
    }
    // The replaced or removed filter goes here, outside the lock.
    return QS_S_OK;
}

void LMidiCommBase::OnDataCaptured(const MidiCaptureDataRCPtr& dataRCPtr)
{
    LMidiCaptureNotificationData* record = dataRCPtr.Get();
    if (record == nullptr)
        return;
    try {
        std::lock_guard<std::mutex> guard(mIntakeLock);
        // A record is linked once; one handed over twice would break the chain.
        if (mStopping.load() || record->mNextInIntake != nullptr || record == mIntakeTail)
            return;
        record->AddRef();
        const bool wasEmpty = mIntakeHead == nullptr;
        if (wasEmpty)
            mIntakeHead = record;
        else
            mIntakeTail->mNextInIntake = record;
        mIntakeTail = record;
        // The job takes the whole intake each time it wakes, so only the first record
        // of a batch needs to wake it. Notified under the lock: the destructor takes it
        // too, so no notification is still running when the condition goes.
        if (wasEmpty)
            mIntakeReady.notify_one();
    } catch (...) {
        // The capture thread must go on; this message is lost.
    }
}

int32_t LMidiCommBase::DoWork(RefCountedObjectRCPtr* parameterRCPtr)
{
    const RefCountedObjectRCPtr payloadRCPtr = parameterRCPtr != nullptr ? *parameterRCPtr : nullptr;
    RCPtr<LNotificationCenter> centerRCPtr;
    LMidiCommBase::GetCaptureNotificationCenter(centerRCPtr);
    if (centerRCPtr)
        centerRCPtr->Post(LNotification::Create(CapturedId(), payloadRCPtr));
    DistributeCapturedData(MidiCaptureDataRCPtr::Downcast(payloadRCPtr));
    return 0;
}

void LMidiCommBase::DistributeCapturedData(const MidiCaptureDataRCPtr& dataRCPtr)
{
    const ClientPoolRCPtr poolRCPtr = FindClientPool(CapturedId().Get());
    if (!poolRCPtr)
        return;
    NotificationRCPtr notificationRCPtr;
    NotificationDistributorRCPtr selfRCPtr;
    for (int32_t index = poolRCPtr->GetRegistrationCount() - 1; index >= 0; --index) {
        // Null when registrations went meanwhile and the index is past the end.
        const NotificationReceiverRCPtr clientRCPtr = poolRCPtr->GetClientAt(index);
        if (!clientRCPtr)
            continue;
        bool accepted = true;
        {
            MutexGuard guard(mFilterLock);
            const int32_t filterIndex = FindFilterIndex(clientRCPtr.Get());
            if (filterIndex >= 0 && dataRCPtr) {
                const MidiFilterRCPtr& filterRCPtr = mFilters[static_cast<uint32_t>(filterIndex)].filterRCPtr;
                // A filter that fails refuses: the other clients still get the message.
                try {
                    if (filterRCPtr)
                        accepted = filterRCPtr->Accept(dataRCPtr->GetData(), dataRCPtr->GetCount());
                } catch (...) {
                    accepted = false;
                }
            }
        }
        if (!accepted)
            continue;
        // Made once, and only now that someone takes it.
        if (!notificationRCPtr) {
            notificationRCPtr = LNotification::Create(CapturedId(), dataRCPtr);
            if (!notificationRCPtr)
                return;
        }
        if (!selfRCPtr) {
            // The client read may have unregistered meanwhile while the owner let go of
            // its last reference: the count is then 0 and the object is ending (its
            // destructor waits for this job), so nothing more is delivered.
            if (!mCounted->AddRefUnlessZero())
                return;
            selfRCPtr = this;
            if (tDeliveringFor == this && tDeliveryHold == nullptr)
                tDeliveryHold = this; // the reference just taken, let go after the batch
            else
                Release(); // selfRCPtr holds it from here
        }
        index = poolRCPtr->DeliverToClient(selfRCPtr, index, notificationRCPtr);
    }
}

void LMidiCommBase::PostToStatusCenter(const WChar* id, const RefCountedObjectRCPtr& payloadRCPtr)
{
    RCPtr<LNotificationCenter> centerRCPtr;
    LMidiCommBase::GetStatusNotificationCenter(centerRCPtr);
    if (centerRCPtr)
        centerRCPtr->Post(LNotification::Create(id, payloadRCPtr));
}

int32_t LMidiCommBase::FindFilterIndex(const LNotificationReceiver* client) const
{
    const uint32_t count = mFilters.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (mFilters[i].client == client)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void LMidiCommBase::RunDelivery()
{
    tDeliveringFor = this;
    std::unique_lock<std::mutex> lock(mIntakeLock, std::defer_lock);
    for (;;) {
        LMidiCaptureNotificationData* record = nullptr;
        bool stopping = false;
        try {
            lock.lock();
            mIntakeReady.wait(lock, [this] { return mIntakeHead != nullptr || mStopping.load(); });
            record = mIntakeHead;
            mIntakeHead = nullptr;
            mIntakeTail = nullptr;
            stopping = mStopping.load();
            lock.unlock();
        } catch (...) {
            // A lock the system refused: look again shortly rather than spin.
            if (lock.owns_lock())
                lock.unlock();
            Platform::SleepMilliseconds(kFailedWaitRetryMs);
            continue;
        }
        // Delivered outside the lock, oldest first, so the capture side never waits
        // for a client.
        while (record != nullptr) {
            LMidiCaptureNotificationData* next = record->mNextInIntake;
            record->mNextInIntake = nullptr;
            MidiCaptureDataRCPtr dataRCPtr(record);
            record->Release(); // the intake's reference, now dataRCPtr's
            stopping = stopping || mStopping.load();
            if (!stopping) {
                RefCountedObjectRCPtr parameterRCPtr(dataRCPtr);
                try {
                    // Not through the table of virtuals: a derived class may be in its
                    // destructor while this still delivers.
                    LMidiCommBase::DoWork(&parameterRCPtr);
                } catch (...) {
                    // A client's or filter's failure costs that message alone.
                }
            }
            record = next;
        }
        if (const LRefCountedObject* hold = tDeliveryHold) {
            tDeliveryHold = nullptr;
            if (hold->Release() == 0) {
                tDeliveringFor = nullptr;
                return; // that was the last reference: this object has ended
            }
        }
        if (stopping) {
            tDeliveringFor = nullptr;
            return;
        }
    }
}

} // namespace QS
