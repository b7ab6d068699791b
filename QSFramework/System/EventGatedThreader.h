#pragma once
// A thread that runs its worker each time a gate event lets it through. The gate is
// an auto-reset event, so signals that arrive while the worker runs fold into one
// further run. The thread starts with the object and stops with it.
//
//   QS::RCPtr<QS::LEvent> gateRCPtr(new QS::LEvent);
//   QS::RCPtr<QS::LEventGatedThreader> threaderRCPtr(
//       new QS::LEventGatedThreader(gateRCPtr, workerRCPtr, nullptr, Platform::kThreadPriorityNormal));
//   gateRCPtr->Set();                   // one more DoWork on the threader's thread
//
// The worker's OnThreadStart runs on the thread before the first wait, OnThreadStop
// after the last run. Destruction stops the thread and waits for the run in progress;
// a threader destroyed from its own worker lets its thread end on its own. Construction
// raises a Runtime Error when the gate or the thread is one the system refused, since
// the worker would then run without end or never.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/Thread.h"
#include "QSFramework/System/ThreadWorker.h"

namespace QS {

class LEventGatedThreader : public virtual LRefCountedObject {
public:
    // `gateTimeoutMs` bounds each wait on the gate: the worker also runs when it passes.
    LEventGatedThreader(const RCPtr<LEvent>& gateRCPtr, const ThreadWorkerRCPtr& workerRCPtr,
                        const RefCountedObjectRCPtr& parameterRCPtr, int32_t priority,
                        uint32_t gateTimeoutMs = kWaitForever);
    ~LEventGatedThreader() override;

    // True while DoWork runs.
    bool IsWorking() const;
    // The gate's raw wait result before the latest run.
    uint32_t GetLastWaitResult() const;

private:
    struct State;
    static uint32_t ThreadProc(void* parameter);

    RCPtr<State> mState;
    Thread mThread;
};

using EventGatedThreaderRCPtr = RCPtr<LEventGatedThreader>;

} // namespace QS
