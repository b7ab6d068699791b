#pragma once
// A thread worker that calls one member function of a target object. It lets an object
// run work on a threader without the threader holding the object itself: the object
// counts the proxy's reference to it as internal, and when its last outside holder
// goes it takes that reference back through ReleaseTarget.
//
//   RCPtr<LThreadWorkerProxy<LConnection>> proxyRCPtr(
//       new LThreadWorkerProxy<LConnection>(this, &LConnection::Service));
//   ...
//   if (proxyRCPtr->ReleaseTarget()) RemoveInternalReference();
//
// Called on the thread that runs the proxy, ReleaseTarget must not drop the target in
// the middle of its own call: it answers whether the target is gone already and lets
// Run drop it as the call returns, so the target never ends under its own feet.
//
// Threading: Run on the threader's thread; ReleaseTarget from any thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <typeinfo>

#include "Platform/Thread.h"
#include "QSFramework/System/ThreadWorker.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

template <class Target>
class LThreadWorkerProxy : public LThreadWorker {
public:
    using Member = Result (Target::*)();

    LThreadWorkerProxy(Target* target, Member member, const WString& name = WString())
        : mMember(member), mName(name), mTargetRCPtr(target)
    {
    }

    int32_t DoWork(RefCountedObjectRCPtr*) override { return Run(); }

    // Calls the member on the target, when a target is held.
    int32_t Run()
    {
        int32_t result = 0;
        Target* target = nullptr;
        {
            std::lock_guard<std::mutex> guard(mTargetLock);
            mRunningThreadId.store(Platform::CurrentThreadId());
            target = mTargetRCPtr.Get();
        }
        // The target's own reference, not a copy: a copy released here could be the
        // target's last outside one, and its teardown would then wait for this thread.
        if (target != nullptr)
            result = (target->*mMember)();
        RCPtr<Target> droppedRCPtr;
        {
            std::lock_guard<std::mutex> guard(mTargetLock);
            mRunningThreadId.store(0);
            if (mReleaseAfterRun)
                droppedRCPtr = std::move(mTargetRCPtr);
            mReleaseAfterRun = false;
        }
        return result;
    }

    // True when the target is gone: taken out and released here, or already before.
    // On the proxy's running thread the target stays until the call returns, and the
    // answer is whether it was gone already.
    bool ReleaseTarget()
    {
        RCPtr<Target> droppedRCPtr;
        {
            std::lock_guard<std::mutex> guard(mTargetLock);
            if (!mTargetRCPtr)
                return true;
            if (mRunningThreadId.load() == Platform::CurrentThreadId()) {
                mReleaseAfterRun = true;
                return false;
            }
            droppedRCPtr = std::move(mTargetRCPtr);
        }
        return true;
    }

    // True on the thread that is running the proxy's call.
    bool IsRunningOnThisThread() const { return mRunningThreadId.load() == Platform::CurrentThreadId(); }

    bool HasTarget() const
    {
        std::lock_guard<std::mutex> guard(mTargetLock);
        return static_cast<bool>(mTargetRCPtr);
    }

    // The name, or the class name when it has none.
    WString ToString() const override
    {
        if (!mName.IsEmpty())
            return mName;
        return WString(Detail::ReadableTypeName(typeid(*this)).c_str());
    }

private:
    Member mMember;
    WString mName;
    mutable std::mutex mTargetLock;
    std::atomic<uint32_t> mRunningThreadId{0};
    bool mReleaseAfterRun = false;
    RCPtr<Target> mTargetRCPtr;
};

} // namespace QS
