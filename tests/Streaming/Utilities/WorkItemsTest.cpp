// The worker pool's waits for a clock that must not outrun deferred work: an item that
// was already running at the mark is not waited for (it may wait for the clock), one
// that starts after it is, and one queued but not started is too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Kernel/WorkItem.h"

namespace Streaming {
namespace WorkItemsTests {

// A routine that runs until it is let go.
struct Gate {
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
    std::atomic<bool> finished{false};
    Kernel::WorkItem* item = Kernel::AllocateWorkItem();

    ~Gate() { Kernel::FreeWorkItem(item); }
    static void Run(void* context)
    {
        auto* gate = static_cast<Gate*>(context);
        gate->started = true;
        while (!gate->open)
            std::this_thread::yield();
        gate->finished = true;
    }
    void Queue() { Kernel::QueueWorkItem(item, &Gate::Run, this); }
    void WaitStarted() const
    {
        while (!started)
            std::this_thread::yield();
    }
};

TEST(WorkItems, AWaitSinceAMarkSkipsOnlyWhatRanBeforeIt)
{
    Kernel::FlushWorkItems();
    Gate blocked;
    blocked.Queue();
    blocked.WaitStarted();
    EXPECT_FALSE(Kernel::FlushWorkItemsFor(5)) << "the plain wait counts every running item";
    const uint64_t mark = Kernel::WorkItemsStarted();
    EXPECT_TRUE(Kernel::FlushWorkItemsStartedAfter(mark, 1000)) << "an item running at the mark is left to run";

    // The other worker takes a new one: it is waited for until it ends.
    Gate fresh;
    fresh.Queue();
    fresh.WaitStarted();
    EXPECT_FALSE(Kernel::FlushWorkItemsStartedAfter(mark, 5));
    fresh.open = true;
    EXPECT_TRUE(Kernel::FlushWorkItemsStartedAfter(mark, 5000));
    EXPECT_TRUE(fresh.finished);

    // With both workers busy, a queued item that has not started counts too.
    Gate second;
    second.Queue();
    second.WaitStarted();
    Gate queued;
    queued.Queue();
    const uint64_t both = Kernel::WorkItemsStarted();
    EXPECT_FALSE(Kernel::FlushWorkItemsStartedAfter(both, 5));
    EXPECT_FALSE(queued.started);

    blocked.open = true;
    second.open = true;
    queued.open = true;
    EXPECT_TRUE(Kernel::FlushWorkItemsStartedAfter(both, 5000));
    Kernel::FlushWorkItems();
    EXPECT_TRUE(blocked.finished && second.finished && queued.finished);
}

} // namespace WorkItemsTests
} // namespace Streaming
