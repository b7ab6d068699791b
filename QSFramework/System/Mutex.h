#pragma once
// The framework's mutex. It is re-entrant: a thread that holds it may lock it again and
// unlocks it as often. Distributors rely on this, since clients they call back under
// the lock come back into them.
//
//   QS::MutexGuard guard(mListMutex);
#include <mutex>

namespace QS {

class Mutex {
public:
    Mutex() = default;
    virtual ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { mMutex.lock(); }
    void Unlock() { mMutex.unlock(); }

private:
    std::recursive_mutex mMutex;
};

class MutexGuard {
public:
    explicit MutexGuard(Mutex& mutex) : mMutex(mutex) { mMutex.Lock(); }
    ~MutexGuard() { mMutex.Unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& mMutex;
};

} // namespace QS
