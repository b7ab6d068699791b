/*
 * Exercises a block pool that hands freed storage out again, last in, first out. Direct Alloc and
 * Free calls come first, with storage the pool never issued among them, then a class that gets its
 * storage through PoolAllocated, and last several threads on one locked pool. GetBlockCount and
 * GetFreeCount show which path a block took: a recycled block leaves the block count as it was,
 * and a heap block changes neither count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "QSFramework/Utilities/Storage/ReuseAllocator.h"

namespace QS {
namespace ReuseAllocatorTests {

struct Record {
    uint64_t a;
    uint32_t b;
};

TEST(ReuseAllocator, ReusesTheMostRecentlyFreedBlockFirst)
{
    ReuseAllocator<Record, 4> pool(false);
    void* first = pool.Alloc();
    void* second = pool.Alloc();
    void* third = pool.Alloc();
    EXPECT_EQ(pool.GetBlockCount(), 3u);
    // The last block freed comes back first: after first and then third are freed, Alloc returns
    // third and then first. Only when both are in use again does the pool add a fourth block.
    pool.Free(first);
    pool.Free(third);

    EXPECT_EQ(pool.Alloc(), third);
    EXPECT_EQ(pool.Alloc(), first);
    void* fresh = pool.Alloc();
    EXPECT_NE(fresh, first);
    EXPECT_NE(fresh, second);
    EXPECT_NE(fresh, third);
    EXPECT_EQ(pool.GetBlockCount(), 4u);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh) % alignof(Record), 0u);
}

TEST(ReuseAllocator, StorageFromElsewhereGoesBackToTheHeap)
{
    ReuseAllocator<Record, 4> pool(false);
    void* own = pool.Alloc();
    pool.Free(own);
    // Heap blocks of the same size, whatever their bytes hold.
    for (uint32_t word : {0u, 1u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(word);
        void* foreign = std::malloc(sizeof(Record));
        // The first four bytes are set to zero, one and all ones because Free must tell a foreign
        // block from its own without relying on what the block contains.
        std::memcpy(foreign, &word, sizeof(word));
        pool.Free(foreign);
        EXPECT_EQ(pool.GetBlockCount(), 1u);
        EXPECT_EQ(pool.GetFreeCount(), 1u);
    }
    pool.Free(nullptr);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
}

class LPooledParam : public virtual LRefCountedObject, public PoolAllocated<LPooledParam, 4, false> {
public:
    explicit LPooledParam(int value) : mValue(value) {}
    int mValue;
};

class LLargerParam : public LPooledParam {
public:
    LLargerParam() : LPooledParam(2) {}
    char mMore[64] = {};
};

TEST(ReuseAllocator, PooledClassRecyclesItsStorage)
{
    const void* storage = nullptr;
    {
        RCPtr<LPooledParam> param(new LPooledParam(1));
        // Only the address is kept, for comparison. The object dies with the scope, which gives
        // its block back for the next new to pick up.
        storage = param.Get();
    }
    uint32_t blocks = LPooledParam::GetPool().GetBlockCount();
    RCPtr<LPooledParam> again(new LPooledParam(3));
    EXPECT_EQ(static_cast<const void*>(again.Get()), storage);
    EXPECT_EQ(again->mValue, 3);

    // A derived class does not fit a block and lives on the heap.
    RCPtr<LPooledParam> larger(new LLargerParam);
    EXPECT_EQ(larger->mValue, 2);
    larger.Reset();
    EXPECT_EQ(LPooledParam::GetPool().GetBlockCount(), blocks);
}

// Threads take and give back blocks of one locked pool; a block handed to two threads
// at once shows as a stamp overwritten by the other thread.
TEST(ReuseAllocator, LockedPoolServesSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    constexpr int kHeld = 8;
    ReuseAllocator<Record, 1> pool(true);
    std::atomic<int> collisions{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Record*> held;
            for (int round = 0; round < kRounds; ++round) {
                auto* record = static_cast<Record*>(pool.Alloc());
                record->a = static_cast<uint64_t>(t);
                record->b = static_cast<uint32_t>(round);
                held.push_back(record);
                // A batch goes back once eight blocks are held, so no thread holds more than eight
                // and the pool never needs more than 4 * 8 = 32. The test for the last round
                // returns a partial batch should the constants stop dividing evenly.
                if (held.size() == kHeld || round == kRounds - 1) {
                    for (Record* r : held) {
                        if (r->a != static_cast<uint64_t>(t))
                            collisions.fetch_add(1);
                        pool.Free(r);
                    }
                    held.clear();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(collisions.load(), 0);
    EXPECT_LE(pool.GetBlockCount(), static_cast<uint32_t>(kThreads * kHeld));
    EXPECT_EQ(pool.GetFreeCount(), pool.GetBlockCount());
}

} // namespace ReuseAllocatorTests
} // namespace QS
