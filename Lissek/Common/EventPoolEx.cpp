#include "Lissek/Common/EventPoolEx.h"

#include <thread>

#include "Platform/Thread.h"
#include "Platform/Time.h"

namespace QS {

bool SignalEvent(EventPool& pool, int32_t index)
{
    if (index < 0 || index >= pool.GetCount())
        return false;
    return pool.GetEvent(index)->Set();
}

LEventPoolEx::LEventPoolEx(Callback callback, uint64_t context)
    : mCallback(callback), mContext(context), mControlRCPtr(new LEvent)
{
    mEvents.push_back(mControlRCPtr);
    mHandles.push_back(mControlRCPtr->GetHandle());
    StartThread(Platform::kThreadPriorityNormal);
}

LEventPoolEx::~LEventPoolEx()
{
    // Here rather than in the base: the thread still uses this part of the object.
    StopThread();
}

int32_t LEventPoolEx::GetEventCount()
{
    LightLockGuard guard(mListLock);
    return static_cast<int32_t>(mEvents.size());
}

RCPtr<LEvent> LEventPoolEx::AddEvent()
{
    if (IsOwnThread() || GetThreadState() != kRunning)
        return nullptr;
    MutexGuard requestGuard(mRequestLock);
    const auto count = static_cast<size_t>(GetEventCount());
    if (count >= static_cast<size_t>(EventPool::kMaxEvents))
        return nullptr;
    if (!RequestChange(static_cast<int64_t>(count)))
        return nullptr;
    LightLockGuard guard(mListLock);
    return mEvents.size() > count ? mEvents[count] : nullptr;
}

Result LEventPoolEx::RemoveEvent(const RCPtr<LEvent>& eventRCPtr)
{
    if (!eventRCPtr)
        return QS_E_INVALIDARG;
    if (IsOwnThread() || GetThreadState() != kRunning)
        return QS_E_FAIL;
    MutexGuard requestGuard(mRequestLock);
    int64_t index = -1;
    {
        LightLockGuard guard(mListLock);
        for (size_t i = 0; i < mEvents.size(); ++i)
            if (mEvents[i].Get() == eventRCPtr.Get())
                index = static_cast<int64_t>(i);
    }
    if (index <= 0)
        return QS_E_INVALIDARG;
    // Someone blocked on the event itself would never hear from it again.
    const uint64_t deadline = Platform::MonotonicMilliseconds() + kChangeTimeoutMs;
    while (eventRCPtr->HasWaiters()) {
        if (Platform::MonotonicMilliseconds() >= deadline)
            return QS_E_FAIL;
        std::this_thread::yield();
    }
    return RequestChange(index) ? QS_S_OK : QS_E_FAIL;
}

bool LEventPoolEx::RequestChange(int64_t index)
{
    mPendingIndex.store(index);
    mControlRCPtr->Set();
    const uint64_t deadline = Platform::MonotonicMilliseconds() + kChangeTimeoutMs;
    // A signal left by an earlier request that gave up may wake this one early, so the
    // pending index, not the wake, tells that the change is made.
    while (mPendingIndex.load() != kNoChange && GetThreadState() == kRunning) {
        const uint64_t now = Platform::MonotonicMilliseconds();
        if (now >= deadline)
            break;
        mChangeDone.Wait(static_cast<uint32_t>(deadline - now));
    }
    int64_t pending = index;
    return !mPendingIndex.compare_exchange_strong(pending, kNoChange);
}

void LEventPoolEx::ApplyPendingChange()
{
    const int64_t pending = mPendingIndex.load();
    if (pending == kNoChange)
        return;
    {
        LightLockGuard guard(mListLock);
        const auto count = static_cast<int64_t>(mEvents.size());
        if (pending == count) {
            RCPtr<LEvent> eventRCPtr(new LEvent);
            if (eventRCPtr->GetHandle() != nullptr) {
                mEvents.push_back(eventRCPtr);
                mHandles.push_back(eventRCPtr->GetHandle());
            }
        } else if (pending > 0 && pending < count) {
            mEvents.erase(mEvents.begin() + pending);
            mHandles.erase(mHandles.begin() + pending);
        }
    }
    mPendingIndex.store(kNoChange);
    mChangeDone.Set();
}

int32_t LEventPoolEx::ThreadMain()
{
    while (!IsStopRequested()) {
        const uint32_t index = Platform::WaitForAny(mHandles, kWaitForever);
        if (index >= mHandles.size()) {
            // A failed wait would fail again at once: stop instead of spinning.
            RequestStopFromThread();
            break;
        }
        if (IsStopRequested())
            break;
        if (index == 0)
            ApplyPendingChange();
        else if (mCallback != nullptr)
            mCallback(mContext, mEvents[index]);
    }
    // Callers waiting for a change hear that none will come.
    mChangeDone.Set();
    return 0;
}

void LEventPoolEx::SignalStop()
{
    mControlRCPtr->Set();
}

} // namespace QS
