#pragma once
// A small lock for short sections: one atomic word, on which a contended locker
// sleeps and which only a contended unlock wakes. State 0 is free, 1 held, 2 held with
// a thread that may be waiting. The sleep needs no handle or descriptor, so the lock
// cannot fail when the process has none left. Not re-entrant: a thread that locks it
// twice blocks itself.
//
//   QS::LightLockGuard guard(mRecordLock);
#include <atomic>
#include <cstdint>

namespace QS {

class LightLock {
public:
    LightLock() = default;
    LightLock(const LightLock&) = delete;
    LightLock& operator=(const LightLock&) = delete;

    void Lock();
    void Unlock();

private:
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kHeld = 1;
    static constexpr int32_t kContended = 2;

    std::atomic<int32_t> mState{kFree};
};

class LightLockGuard {
public:
    explicit LightLockGuard(LightLock& lock) : mLock(lock) { mLock.Lock(); }
    ~LightLockGuard() { mLock.Unlock(); }
    LightLockGuard(const LightLockGuard&) = delete;
    LightLockGuard& operator=(const LightLockGuard&) = delete;

private:
    LightLock& mLock;
};

} // namespace QS
