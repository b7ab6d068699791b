// The kernel services under the direct sets: user buffers reached only within the
// memory a request brought, and requests kept pending, answered or cancelled once.
#include <gtest/gtest.h>

#include <thread>

#include "Platform/Kernel/Mdl.h"
#include "tests/Streaming/DirectSets/DirectBench.h"

namespace Streaming::DirectTest {
namespace KernelRequestsTests {

struct ProbeCase {
    const char* name;
    uint32_t address;
    uint32_t length;
    // Whether the lock succeeds; a case that fails must report an access violation and leave no
    // address behind.
    bool locks;
};

TEST(Mdl, LocksOnlyBuffersWithinOneRegion)
{
    // This region covers 0x10000 to 0x10FFF. A buffer at 0x10FF0 of 0x20 bytes would end at
    // 0x11010 and is refused as a whole, not shortened.
    Region low(0x10000, 0x1000);
    // The end of this region does not fit in 32 bits. An end computed in 32 bits would be 0 here,
    // and 0x10 for the wrapping case, so the two cases together check that the sum is done without
    // overflow.
    Region high(0xFFFFF000, 0x1000); // ends exactly at 4 GiB
    const ProbeCase cases[] = {
        {"whole region", 0x10000, 0x1000, true},
        {"inside", 0x10800, 0x10, true},
        {"last byte", 0x10FFF, 1, true},
        {"straddles the end", 0x10FF0, 0x20, false},
        {"starts before", 0xFFF0, 0x20, false},
        {"between regions", 0x20000, 4, false},
        {"top of the address space", 0xFFFFFFF0, 0x10, true},
        {"wraps past 4 GiB", 0xFFFFFFF0, 0x20, false},
    };
    Kernel::RequestorMemory* memory[] = {low.Object(), high.Object()};
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Kernel::Mdl* mdl = Kernel::Mdl::Allocate(c.address, c.length);
        ASSERT_NE(mdl, nullptr);
        const Kernel::NtStatus status = mdl->ProbeAndLock(memory);
        EXPECT_EQ(Kernel::IsSuccess(status), c.locks);
        if (c.locks) {
            // The expected pointer is the same distance into the region as the address is: 0x10800
            // lies 0x800 bytes into the low one.
            const Region& holder = c.address >= high.Address() ? high : low;
            EXPECT_EQ(mdl->SystemAddress(), holder.Bytes(c.address - holder.Address()));
        } else {
            EXPECT_EQ(status, Kernel::StatusAccessViolation);
            EXPECT_EQ(mdl->SystemAddress(), nullptr);
        }
        // Freed in both outcomes, since a descriptor whose lock failed still takes pool memory.
        Kernel::Mdl::Free(mdl);
    }
    EXPECT_EQ(Kernel::Mdl::Allocate(0x10000, 0), nullptr) << "an empty buffer has no descriptor";
    EXPECT_EQ(Kernel::PoolBytesInUse(Kernel::kMdlTag), 0u);
}

TEST(Mdl, ALockedBufferKeepsItsRegionUntilUnlocked)
{
    Region region(0x4000, 64);
    Kernel::Mdl* mdl = Kernel::Mdl::Allocate(0x4010, 16);
    Kernel::RequestorMemory* memory[] = {region.Object()};
    ASSERT_EQ(mdl->ProbeAndLock(memory), 0);
    EXPECT_EQ(mdl->ProbeAndLock(memory), Kernel::StatusInvalidParameter) << "locked once";
    mdl->SystemAddress()[0] = 0x5A;
    // Drop gives up the test's own hold and returns false because the lock keeps another. The
    // memory lasts until the descriptor is freed.
    EXPECT_FALSE(region.Drop()) << "the locked buffer still holds the region";
    Kernel::Mdl::Free(mdl); // unlocks
    EXPECT_EQ(Kernel::PoolBytesInUse(Kernel::kMdlTag), 0u);
}

struct Keeper {
    Ks::RequestQueue queue;
    // Counts calls of the cancel hook. It is atomic because the racing test involves two threads.
    std::atomic<int> hooks{0};
    static void Hook(void* context, Ks::Request*) { ++static_cast<Keeper*>(context)->hooks; }
};

// Setting a completion routine is what lets a request wait; a request without one is refused by
// the queue. The context points at the object itself, so it must stay alive until the request is
// answered.
std::unique_ptr<PendingRequest> Waitable()
{
    auto pending = std::make_unique<PendingRequest>();
    pending->request.completion = &PendingRequest::OnComplete;
    pending->request.completionContext = pending.get();
    return pending;
}

TEST(RequestQueue, AnswersInOrderAndCancelsOnce)
{
    Keeper keeper;
    auto first = Waitable(), second = Waitable(), third = Waitable();
    for (auto* pending : {first.get(), second.get(), third.get()})
        ASSERT_EQ(keeper.queue.Add(&pending->request, &Keeper::Hook, &keeper), Kernel::StatusPending);

    EXPECT_TRUE(Ks::CancelRequest(&second->request));
    EXPECT_TRUE(second->completed);
    EXPECT_EQ(second->status, Kernel::StatusCancelled);
    EXPECT_EQ(keeper.hooks, 1);
    EXPECT_FALSE(Ks::CancelRequest(&second->request)) << "answered already";

    // Removing a request transfers the duty to answer it: from here cancellation fails, and the
    // remover must complete it exactly once. The hook does not run for it.
    EXPECT_EQ(keeper.queue.RemoveHead(), &first->request);
    EXPECT_FALSE(Ks::CancelRequest(&first->request)) << "taken out: its keeper answers it";
    Ks::CompletePendingRequest(&first->request, Kernel::StatusSuccess, 16);
    EXPECT_EQ(first->information, 16u);
    EXPECT_EQ(keeper.queue.RemoveHead(), &third->request);
    EXPECT_EQ(keeper.queue.RemoveHead(), nullptr);
    EXPECT_TRUE(keeper.queue.IsEmpty());
    EXPECT_EQ(keeper.hooks, 1);
}

TEST(RequestQueue, ARequestorThatCannotWaitIsNotKept)
{
    Ks::RequestQueue queue;
    Ks::Request request;
    EXPECT_EQ(queue.Add(&request), Ks::StatusInvalidDeviceRequest);
    EXPECT_TRUE(queue.IsEmpty());
}

// One thread removes from the head while the other cancels from the tail, so they meet somewhere
// in the middle. Whichever side takes a request must be the only one to answer it.
TEST(RequestQueue, CancelAndRemoveRacingAnswerEachRequestOnce)
{
    constexpr int kRequests = 2000;
    Keeper keeper;
    std::vector<std::unique_ptr<PendingRequest>> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.push_back(Waitable());
        ASSERT_EQ(keeper.queue.Add(&requests.back()->request, &Keeper::Hook, &keeper), Kernel::StatusPending);
    }
    std::atomic<int> removed{0}, cancelled{0};
    std::thread remover([&] {
        // The loop ends at the first empty queue. That is enough, as all requests were added
        // before the thread started.
        while (Ks::Request* request = keeper.queue.RemoveHead()) {
            Ks::CompletePendingRequest(request, Kernel::StatusSuccess, 0);
            ++removed;
        }
    });
    for (int i = kRequests - 1; i >= 0; --i)
        cancelled += Ks::CancelRequest(&requests[i]->request) ? 1 : 0;
    // The join must precede the totals, because the remover may still be completing its last
    // request.
    remover.join();
    EXPECT_EQ(removed + cancelled, kRequests);
    // One hook call per successful cancel, and none for the removed requests.
    EXPECT_EQ(keeper.hooks, cancelled.load());
    for (const auto& pending : requests)
        EXPECT_TRUE(pending->completed);
}

} // namespace KernelRequestsTests
} // namespace Streaming::DirectTest
