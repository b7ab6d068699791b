#pragma once
// A unit of background work. Threaders and thread pools call DoWork on their own
// threads; a gated threader also calls the two hooks once around its whole run.
//
//   class LScanWorker : public QS::LThreadWorker {
//       int32_t DoWork(QS::RefCountedObjectRCPtr* parameterRCPtr) override { ...; return 0; }
//   };
//
// Threading: DoWork runs on the threader's thread while its owner may go on using
// the worker elsewhere; what the two share is the worker's to guard.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class LThreadWorker : public virtual LRefCountedObject {
public:
    // The threader's stored parameter, which may be null and which the work may replace.
    virtual int32_t DoWork(RefCountedObjectRCPtr* parameterRCPtr) = 0;
    virtual void OnThreadStart() {}
    virtual void OnThreadStop() {}
};

using ThreadWorkerRCPtr = RCPtr<LThreadWorker>;

} // namespace QS
