#pragma once
// Kernel mutex: a waitable lock that its owner may acquire again (each acquisition
// is released once). Only at PASSIVE_LEVEL.
#include <mutex>

namespace Kernel {

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Acquire();
    void Release();

private:
    std::recursive_mutex mLock;
};

class MutexGuard {
public:
    explicit MutexGuard(Mutex& mutex) : mMutex(mutex) { mMutex.Acquire(); }
    ~MutexGuard() { mMutex.Release(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& mMutex;
};

} // namespace Kernel
