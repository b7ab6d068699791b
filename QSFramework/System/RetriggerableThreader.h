#pragma once
// One worker thread that runs one job per trigger. A trigger hands over a worker and
// its parameter and wakes the thread; while that job runs the threader is busy and
// refuses further triggers (it never queues). An optional completion event is set
// when the job has finished, after the busy mark is gone, so whoever waits on it can
// trigger again at once.
//
//   QS::RetriggerableThreader threader;
//   QS::RCPtr<QS::LEvent> doneRCPtr(new QS::LEvent);
//   if (threader.TriggerWithEvent(workerRCPtr, nullptr, doneRCPtr, Platform::kThreadPriorityNormal) == QS::QS_S_OK)
//       doneRCPtr->Wait(QS::kWaitForever);
//
// The thread is created suspended and started by the first trigger. Destruction stops
// it once the job handed over last has run (a trigger that was accepted is never
// dropped); a threader destroyed from its own job (the job released the threader's
// owner) lets its thread end on its own, and the process's reaper joins it.
//
// Threading: triggers are not locked; one thread at a time triggers a threader (the
// thread pool does so under its queue lock). The job runs on the threader's thread.
#include <cstdint>

#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/Thread.h"
#include "QSFramework/System/ThreadWorker.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class RetriggerableThreader : public IStringable {
public:
    explicit RetriggerableThreader(const WString& name = WString());
    virtual ~RetriggerableThreader();
    RetriggerableThreader(const RetriggerableThreader&) = delete;
    RetriggerableThreader& operator=(const RetriggerableThreader&) = delete;

    // The name.
    WString ToString() const override;
    void SetName(const WString& name) { mName = name; }

    // QS_S_OK when the job was handed over: it will run. QS_E_FAIL while stopping or
    // busy, when the threader cannot run, or when the thread could not be woken: the
    // job will not run and nothing of it is kept. The completion event, when given, is
    // reset as the job is handed over and set when it has finished.
    Result TriggerWithEvent(const ThreadWorkerRCPtr& workerRCPtr, const RefCountedObjectRCPtr& parameterRCPtr,
                            const RCPtr<LEvent>& completionRCPtr, int32_t priority);
    // The same without a completion event.
    Result Trigger(const ThreadWorkerRCPtr& workerRCPtr, const RefCountedObjectRCPtr& parameterRCPtr,
                   int32_t priority);

    // False when the system refused the thread or its wake-up event: every trigger is
    // then refused.
    bool CanRun();
    // Whether a job has been handed over and has not finished. A mark left by a thread
    // that has ended is cleared first.
    bool IsBusy();
    // The result of the last job's DoWork.
    int32_t GetLastResult() const;

private:
    struct State;
    static uint32_t ThreadLoop(void* parameter);

    // The thread's own view of the threader: it keeps this alive for as long as its
    // loop runs, even past the threader when the join gives up.
    RCPtr<State> mState;
    Thread mThread;
    bool mStarted = false;
    // The priority last given to the thread: a trigger asks the system only for a
    // change, since most triggers repeat the last one.
    bool mHasPriority = false;
    int32_t mPriority = 0;
    WString mName;
};

} // namespace QS
