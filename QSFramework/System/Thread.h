#pragma once
// A thread that is created suspended, started explicitly (or by the first Wait) and
// joined when the object goes. The procedure's return value is the thread's exit code.
//
//   QS::Thread thread(&Worker::Run, worker, workerRCPtr);
//   thread.SetPriority(Platform::kThreadPriorityHighest);
//   thread.Start();
//   ...
//   thread.Wait(QS::kWaitForever);
//
// Ending: the destructor joins with a limit (60000 ms unless SetJoinTimeout says
// otherwise). A thread is never killed, since that can leave locks held and memory
// half-written: the owner asks its procedure to stop before the object goes, and a
// thread that still does not end within the limit is reported on the debug output and
// left running. Its bookkeeping and the parameter owner stay alive until the procedure
// returns, so the thread never touches freed memory. An object destroyed by its own
// procedure hands the join to the process's reaper, which joins the thread once the
// procedure has returned.
//
// Threading: every operation takes the thread's own lock; Wait keeps it while it
// waits, so other operations on the same object block until the wait ends.
#include <cstdint>
#include <memory>

#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class Thread {
public:
    using Procedure = uint32_t (*)(void* parameter);

    // The exit code of a thread that has not finished.
    static constexpr uint32_t kStillActive = 259;
    static constexpr uint32_t kDefaultJoinTimeoutMs = 60000;

    // Creates the suspended thread. When the system refuses, nothing is thrown: Start
    // answers false, Wait and IsFinished true, and the destructor has nothing to join.
    // `parameterOwner`, when given, is the object that keeps `parameter` valid; the
    // thread holds it for as long as the procedure may run.
    Thread(Procedure procedure, void* parameter, ConstRCPtr<LRefCountedObject> parameterOwner = nullptr);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the system refused the thread: it will never run.
    bool IsValid() const;
    // True only for the call that resumed the thread.
    bool Start();
    // True when the procedure has returned within the time-out (kWaitForever waits
    // without limit), or when the thread could not be created; false only when the
    // time-out passed (the wait needs no descriptor, so it cannot fail). Starts a thread
    // that was never started.
    bool Wait(uint32_t timeoutMs);
    bool IsFinished();
    // A Platform::kThreadPriority value.
    bool SetPriority(int32_t priority);
    bool SetPriorityBoost(bool enable);
    // kStillActive until the procedure has returned, then its result; 0 when the
    // thread could not be created.
    uint32_t GetExitCode();
    // The destructor's join limit.
    void SetJoinTimeout(uint32_t timeoutMs);

private:
    struct Record;
    static void Run(const std::shared_ptr<Record>& record);

    // Shared with the running thread, which keeps it alive when the join gives up.
    std::shared_ptr<Record> mRecord;
};

} // namespace QS
