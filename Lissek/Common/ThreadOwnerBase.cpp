/*
 * Runs a derived object's worker thread through one atomic state, whose compare-exchange turns the
 * first stop request into a single SignalStop before StopThread joins.
 */
#include "Lissek/Common/ThreadOwnerBase.h"

#include "Platform/Thread.h"

namespace QS {

ThreadOwnerBase::ThreadOwnerBase() : mThread(&ThreadEntry, this)
{
}

ThreadOwnerBase::~ThreadOwnerBase()
{
    StopThread();
}

void ThreadOwnerBase::StartThread(int32_t priority)
{
    mThread.SetPriority(priority);
    // Set before the start, because a thread that at once calls RequestStopFromThread must find
    // kRunning or its request is lost.
    mThreadState.store(kRunning);
    mThread.Start();
}

void ThreadOwnerBase::RequestStopFromThread()
{
    int32_t running = kRunning;
    if (mThreadState.compare_exchange_strong(running, kStopRequested))
        SignalStop();
}

void ThreadOwnerBase::StopThread()
{
    int32_t running = kRunning;
    if (mThreadState.compare_exchange_strong(running, kStopRequested))
        SignalStop();
    // Also joins after the thread's own request; a timed-out wait leaves kStopRequested, so a
    // later call waits again.
    if (mThreadState.load() == kStopRequested && mThread.Wait(Thread::kDefaultJoinTimeoutMs))
        mThreadState.store(kEnded);
}

bool ThreadOwnerBase::IsOwnThread() const
{
    return mThreadId.load() == Platform::CurrentThreadId();
}

uint32_t ThreadOwnerBase::ThreadEntry(void* parameter)
{
    auto* owner = static_cast<ThreadOwnerBase*>(parameter);
    owner->mThreadId.store(Platform::CurrentThreadId());
    owner->OnThreadStart();
    return static_cast<uint32_t>(owner->ThreadMain());
}

} // namespace QS
