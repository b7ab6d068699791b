#include "Platform/Thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "Platform/ResourceExhaustion.h"

// A std::thread that first publishes its kernel id and then waits on a gate until it
// is resumed or let go. Priorities are nice values of the one thread (Linux keeps
// them per thread).

namespace Platform {

namespace {

// What the thread and its object share; it lives as long as either needs it.
struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> entry;
    uint32_t id = 0;
    bool resumed = false;
    bool letGo = false; // the object went without resuming it
    bool exited = false; // the entry has returned, so `id` may name another thread now
    bool selfEnding = false; // let go from its own entry: nobody joins it
};

// Threads let go from their own entry that have not ended yet.
std::atomic<uint32_t> gSelfEndingThreads{0};

// At exit, waits a moment for those threads: their last steps release objects that may
// live in storage the process's statics own, and must not meet those statics'
// destruction.
struct SelfEndingThreadsWait {
    ~SelfEndingThreadsWait()
    {
        for (int waited = 0; waited < 5000 && gSelfEndingThreads.load() != 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

void CountSelfEndingThread(Shared& shared)
{
    // Made at the first such thread, so after the statics its work has used, and
    // destroyed before them.
    static SelfEndingThreadsWait waitAtExit;
    std::lock_guard guard(shared.lock);
    shared.selfEnding = true;
    gSelfEndingThreads.fetch_add(1);
}

// Threads let go unjoined so far.
std::atomic<uint32_t> gThreadsLetGo{0};

// Joins the threads whose objects went on their own entry, once each has ended, so that
// every thread the process starts is joined. Its own thread runs only while it has
// threads to join: the next one it starts joins the last, and the process's exit the
// final one.
struct Reaper {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread> waiting; // guarded by lock
    std::thread worker;               // guarded by lock
    bool running = false;             // guarded by lock
};

Reaper& GetReaper()
{
    // Never destroyed: threads still ending while the process exits reach it.
    alignas(Reaper) static unsigned char storage[sizeof(Reaper)];
    static Reaper* const reaper = ::new (storage) Reaper;
    return *reaper;
}

void ReapLoop(Reaper& reaper)
{
    std::unique_lock guard(reaper.lock);
    while (!reaper.waiting.empty()) {
        std::vector<std::thread> batch;
        batch.swap(reaper.waiting);
        guard.unlock();
        for (std::thread& thread : batch)
            thread.join();
        guard.lock();
    }
    reaper.running = false;
    reaper.changed.notify_all();
}

// At exit, joins the reaper's last thread once it has nothing left to join; a thread
// that never ends keeps it, and both are then left as they are.
struct ReaperJoinAtExit {
    ~ReaperJoinAtExit()
    {
        Reaper& reaper = GetReaper();
        std::unique_lock guard(reaper.lock);
        reaper.changed.wait_for(guard, std::chrono::seconds(5), [&] { return !reaper.running; });
        if (reaper.running || !reaper.worker.joinable())
            return;
        std::thread last = std::move(reaper.worker);
        guard.unlock();
        last.join();
    }
};

void HandToReaper(std::thread thread)
{
    // Made before the wait at exit for self-ending threads, so destroyed after it.
    static ReaperJoinAtExit joinAtExit;
    Reaper& reaper = GetReaper();
    std::lock_guard guard(reaper.lock);
    try {
        reaper.waiting.push_back(std::move(thread));
        if (reaper.running)
            return; // the running reaper takes it on its next look
        // The last reaper thread has left its loop: the new one joins it too.
        if (reaper.worker.joinable())
            reaper.waiting.push_back(std::move(reaper.worker));
        reaper.worker = std::thread([&reaper] { ReapLoop(reaper); });
        reaper.running = true;
    } catch (const std::exception&) {
        // No room or no thread: what waits runs on unjoined, as nothing else can join it.
        if (thread.joinable()) {
            thread.detach();
            gThreadsLetGo.fetch_add(1);
        }
        for (std::thread& waiting : reaper.waiting) {
            waiting.detach();
            gThreadsLetGo.fetch_add(1);
        }
        reaper.waiting.clear();
    }
}

void Run(const std::shared_ptr<Shared>& shared)
{
    std::function<void()> entry;
    {
        std::unique_lock guard(shared->lock);
        shared->id = static_cast<uint32_t>(::gettid());
        shared->changed.notify_all();
        shared->changed.wait(guard, [&] { return shared->resumed || shared->letGo; });
        entry = std::move(shared->entry);
        shared->entry = nullptr;
        if (shared->letGo) {
            shared->exited = true;
            shared->changed.notify_all();
            return; // the entry's captures go after the lock is released
        }
    }
    entry();
    // The entry's captures go here, on this thread: they may own whatever owns us.
    entry = nullptr;
    bool selfEnding = false;
    {
        std::lock_guard guard(shared->lock);
        shared->exited = true;
        selfEnding = shared->selfEnding;
        shared->changed.notify_all();
    }
    if (selfEnding)
        gSelfEndingThreads.fetch_sub(1);
}

bool NiceValueFor(int32_t priority, int& nice)
{
    switch (priority) {
    case kThreadPriorityIdle: nice = 19; return true;
    case kThreadPriorityLowest: nice = 10; return true;
    case kThreadPriorityBelowNormal: nice = 5; return true;
    case kThreadPriorityNormal: nice = 0; return true;
    case kThreadPriorityAboveNormal: nice = -5; return true;
    case kThreadPriorityHighest: nice = -10; return true;
    case kThreadPriorityTimeCritical: nice = -20; return true;
    default: return false;
    }
}

} // namespace

struct Thread::Impl {
    std::shared_ptr<Shared> shared;
    std::thread thread;
};

Thread::Thread(std::function<void()> entry)
{
    if (Detail::AreThreadsExhausted())
        return;
    auto shared = std::make_shared<Shared>();
    shared->entry = std::move(entry);
    auto impl = std::make_unique<Impl>();
    impl->shared = shared;
    try {
        impl->thread = std::thread([shared] { Run(shared); });
    } catch (const std::exception&) {
        // No thread: drop the entry now, it may hold references to its owner.
        shared->entry = nullptr;
        return;
    }
    std::unique_lock guard(shared->lock);
    shared->changed.wait(guard, [&] { return shared->id != 0; });
    guard.unlock();
    mImpl = std::move(impl);
}

Thread::~Thread()
{
    if (mImpl == nullptr || !mImpl->thread.joinable())
        return;
    JoinWhenEnded();
}

uint32_t Thread::GetId() const
{
    return mImpl != nullptr ? mImpl->shared->id : 0;
}

bool Thread::Resume()
{
    if (mImpl == nullptr)
        return false;
    std::lock_guard guard(mImpl->shared->lock);
    if (mImpl->shared->resumed || mImpl->shared->letGo)
        return false;
    mImpl->shared->resumed = true;
    mImpl->shared->changed.notify_all();
    return true;
}

void Thread::Join()
{
    // A thread cannot wait for its own end.
    if (mImpl == nullptr || !mImpl->thread.joinable() || mImpl->thread.get_id() == std::this_thread::get_id())
        return;
    {
        std::lock_guard guard(mImpl->shared->lock);
        if (!mImpl->shared->resumed) {
            mImpl->shared->letGo = true;
            mImpl->shared->changed.notify_all();
        }
    }
    mImpl->thread.join();
}

bool Thread::WaitForEnd(uint32_t timeoutMs)
{
    if (mImpl == nullptr)
        return true;
    if (mImpl->thread.get_id() == std::this_thread::get_id())
        return false;
    Shared& shared = *mImpl->shared;
    std::unique_lock guard(shared.lock);
    const auto ended = [&] { return shared.exited; };
    if (timeoutMs == kWaitForever) {
        shared.changed.wait(guard, ended);
        return true;
    }
    // A look without waiting: a timed wait of no time still sleeps in the system until
    // its timer fires, tens of microseconds for a thread that is running.
    if (timeoutMs == 0)
        return ended();
    return shared.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), ended);
}

void Thread::Detach()
{
    if (mImpl == nullptr || !mImpl->thread.joinable())
        return;
    if (mImpl->thread.get_id() == std::this_thread::get_id())
        CountSelfEndingThread(*mImpl->shared);
    mImpl->thread.detach();
    gThreadsLetGo.fetch_add(1);
}

void Thread::JoinWhenEnded()
{
    if (mImpl == nullptr || !mImpl->thread.joinable())
        return;
    if (mImpl->thread.get_id() != std::this_thread::get_id()) {
        Join();
        return;
    }
    HandToReaper(std::move(mImpl->thread));
    CountSelfEndingThread(*mImpl->shared);
}

bool Thread::SetPriority(int32_t priority)
{
    int nice = 0;
    if (mImpl == nullptr || !NiceValueFor(priority, nice))
        return false;
    // Under the lock the thread cannot finish, so its id still names it.
    std::lock_guard guard(mImpl->shared->lock);
    if (mImpl->shared->exited)
        return false;
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(mImpl->shared->id), nice) == 0;
}

bool Thread::SetPriorityBoost(bool)
{
    // The Linux scheduler never boosts a thread's priority after a wait, so either
    // wish is already the case.
    return mImpl != nullptr;
}

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(::gettid());
}

uint32_t CountThreadsLetGo()
{
    return gThreadsLetGo.load();
}

} // namespace Platform
