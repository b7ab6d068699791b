#include "QSFramework/System/Thread.h"

#include <atomic>
#include <exception>
#include <string>

#include "Platform/DebugOutput.h"
#include "Platform/Thread.h"
#include "QSFramework/System/LightLock.h"

namespace QS {

namespace {

// Bits of the state word.
constexpr int32_t kResumed = 1;
constexpr int32_t kCreationFailed = 2;

// The exit code of a procedure that let an exception out.
constexpr uint32_t kFailedExitCode = 0x80004005u;

} // namespace

// The thread's end is awaited on the platform thread itself, not on an event: a wait
// that needs no descriptor of its own cannot fail when the process has none left, so a
// join never mistakes a failure for a time-out.
struct Thread::Record {
    Procedure procedure = nullptr;
    void* parameter = nullptr;
    ConstRCPtr<LRefCountedObject> parameterOwner;
    LightLock lock;
    int32_t state = 0; // guarded by lock
    uint32_t joinTimeoutMs = kDefaultJoinTimeoutMs; // guarded by lock
    std::atomic<uint32_t> exitCode{kStillActive};
    std::unique_ptr<Platform::Thread> thread;

    // Caller holds the lock.
    bool HasFinished() { return (state & kResumed) != 0 && thread->WaitForEnd(0); }
};

Thread::Thread(Procedure procedure, void* parameter, ConstRCPtr<LRefCountedObject> parameterOwner)
    : mRecord(std::make_shared<Record>())
{
    mRecord->procedure = procedure;
    mRecord->parameter = parameter;
    mRecord->parameterOwner = std::move(parameterOwner);
    // The thread holds the record too: that is what keeps it alive for a thread that
    // outlives this object.
    mRecord->thread = std::make_unique<Platform::Thread>([record = mRecord] { Run(record); });
    if (!mRecord->thread->IsValid()) {
        mRecord->state = kCreationFailed;
        mRecord->parameterOwner = nullptr; // no procedure will ever use it
    }
}

void Thread::Run(const std::shared_ptr<Record>& record)
{
    uint32_t exitCode = kFailedExitCode;
    // Nothing may leave a thread's entry.
    try {
        exitCode = record->procedure(record->parameter);
    } catch (const std::exception& failure) {
        Platform::WriteDebugOutput(std::string("QS::Thread: the thread procedure ended with an exception: ") +
                                   failure.what() + "\n");
    } catch (...) {
        Platform::WriteDebugOutput("QS::Thread: the thread procedure ended with an unknown exception\n");
    }
    record->exitCode.store(exitCode);
}

Thread::~Thread()
{
    Record& record = *mRecord;
    // Destroyed by its own procedure (a worker releasing the last reference to its
    // owner): a thread cannot join itself, so the process's reaper joins it once it has
    // ended. Its own reference keeps the record alive until the procedure returns.
    if (record.thread->GetId() == Platform::CurrentThreadId()) {
        record.thread->JoinWhenEnded();
        return;
    }
    uint32_t limit = 0;
    {
        LightLockGuard guard(record.lock);
        limit = record.joinTimeoutMs;
    }
    if (Wait(limit)) {
        record.thread->Join();
        return;
    }
    Platform::WriteDebugOutput("QS::Thread: thread " + std::to_string(record.thread->GetId()) +
                               " did not end within " + std::to_string(limit) +
                               " ms; it is left running, with its record and parameter kept alive\n");
    // The thread's own reference keeps the record and the parameter owner until its
    // procedure returns.
    record.thread->Detach();
}

bool Thread::IsValid() const
{
    return mRecord->thread->IsValid();
}

bool Thread::Start()
{
    Record& record = *mRecord;
    LightLockGuard guard(record.lock);
    if (record.state != 0)
        return false;
    record.state = kResumed;
    record.thread->Resume();
    return true;
}

bool Thread::Wait(uint32_t timeoutMs)
{
    Record& record = *mRecord;
    LightLockGuard guard(record.lock);
    if (record.state == kCreationFailed)
        return true;
    if ((record.state & kResumed) == 0) {
        record.state |= kResumed;
        record.thread->Resume();
    }
    return record.thread->WaitForEnd(timeoutMs);
}

bool Thread::IsFinished()
{
    Record& record = *mRecord;
    LightLockGuard guard(record.lock);
    return record.state == kCreationFailed || record.HasFinished();
}

bool Thread::SetPriority(int32_t priority)
{
    Record& record = *mRecord;
    LightLockGuard guard(record.lock);
    return record.thread->SetPriority(priority);
}

bool Thread::SetPriorityBoost(bool enable)
{
    Record& record = *mRecord;
    LightLockGuard guard(record.lock);
    return record.thread->SetPriorityBoost(enable);
}

uint32_t Thread::GetExitCode()
{
    Record& record = *mRecord;
    LightLockGuard guard(record.lock);
    if (record.state == kCreationFailed)
        return 0;
    return record.HasFinished() ? record.exitCode.load() : kStillActive;
}

void Thread::SetJoinTimeout(uint32_t timeoutMs)
{
    Record& record = *mRecord;
    LightLockGuard guard(record.lock);
    record.joinTimeoutMs = timeoutMs;
}

} // namespace QS
