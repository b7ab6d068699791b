/*
 * Gives ordinary threads the kernel's level rules, tagged pool memory and spin locks. The level is
 * a thread-local number that RaiseIrql and LowerIrql move up and down, and SpinLock::Acquire and
 * Release wrap those two around an atomic flag. Pool blocks come from malloc with a header in
 * front, which FreePool reads back to check the tag and take the size off its count. The counts
 * and the injected failures share one PoolState, guarded by its mutex.
 */
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/SpinLock.h"

namespace Kernel {

namespace {
thread_local Irql tCurrentIrql = PassiveLevel;

// Each block starts with a header recording its tag and size, so frees can be
// checked and per-tag usage counted.
struct alignas(16) BlockHeader {
    uint32_t tag;
    uint32_t pool;
    size_t bytes;
};

struct PoolState {
    std::mutex lock;
    // Drivers use a few dozen tags: a short table searched in order beats hashing.
    std::vector<std::pair<uint32_t, size_t>> bytesByTag;
    uint32_t failuresToInject = 0;

    // The caller must hold the lock for as long as it uses the result, because adding another tag
    // can move the vector's entries. An unknown tag is added with a count of 0, even by a plain
    // query.
    size_t& BytesOf(uint32_t tag)
    {
        for (auto& entry : bytesByTag)
            if (entry.first == tag)
                return entry.second;
        return bytesByTag.emplace_back(tag, 0).second;
    }
};

PoolState& Pools()
{
    static PoolState state;
    return state;
}
} // namespace

Irql CurrentIrql() { return tCurrentIrql; }

const void* CurrentThreadId()
{
    // The address is the identity, not the value; it can turn up again once its thread has ended.
    static thread_local const char tMarker = 0;
    return &tMarker;
}

Irql RaiseIrql(Irql newIrql)
{
    assert(newIrql >= tCurrentIrql);
    Irql old = tCurrentIrql;
    tCurrentIrql = newIrql;
    return old;
}

void LowerIrql(Irql oldIrql)
{
    assert(oldIrql <= tCurrentIrql);
    tCurrentIrql = oldIrql;
}

void* AllocatePool(PoolType type, size_t bytes, uint32_t tag)
{
    if (type == PoolType::Paged)
        KERNEL_ASSERT_IRQL_AT_MOST(ApcLevel);
    PoolState& pools = Pools();
    {
        std::lock_guard guard(pools.lock);
        // Injected failures are used up before malloc is tried, whatever the pool type: after
        // FailNextAllocations(2) two calls return null and the third allocates.
        if (pools.failuresToInject > 0) {
            --pools.failuresToInject;
            return nullptr;
        }
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
    if (header == nullptr)
        return nullptr;
    header->tag = tag;
    header->pool = static_cast<uint32_t>(type);
    header->bytes = bytes;
    {
        std::lock_guard guard(pools.lock);
        pools.BytesOf(tag) += bytes;
    }
    return header + 1;
}

void* AllocateZeroed(size_t bytes, uint32_t tag)
{
    void* p = AllocatePool(PoolType::NonPaged, bytes, tag);
    if (p != nullptr)
        std::memset(p, 0, bytes);
    return p;
}

void FreePool(void* pointer, uint32_t tag)
{
    if (pointer == nullptr)
        return;
    auto* header = static_cast<BlockHeader*>(pointer) - 1;
    assert(header->tag == tag && "pool block freed with another tag");
    (void)tag;
    {
        PoolState& pools = Pools();
        std::lock_guard guard(pools.lock);
        pools.BytesOf(header->tag) -= header->bytes;
    }
    std::free(header);
}

size_t PoolBytesInUse(uint32_t tag)
{
    PoolState& pools = Pools();
    std::lock_guard guard(pools.lock);
    return pools.BytesOf(tag);
}

void FailNextAllocations(uint32_t count)
{
    PoolState& pools = Pools();
    std::lock_guard guard(pools.lock);
    pools.failuresToInject = count;
}

Irql SpinLock::Acquire()
{
    // The level goes up before the flag is taken, and Release undoes the two in reverse, so the
    // lock is not held below DISPATCH_LEVEL.
    Irql old = RaiseIrql(DispatchLevel);
    AcquireAtDpcLevel();
    return old;
}

void SpinLock::Release(Irql oldIrql)
{
    ReleaseFromDpcLevel();
    LowerIrql(oldIrql);
}

void SpinLock::AcquireAtDpcLevel()
{
    KERNEL_ASSERT_IRQL_IS(DispatchLevel);
    while (mHeld.exchange(true, std::memory_order_acquire)) {
        // Waiting on a plain read keeps the waiters from writing the shared flag over and over;
        // the exchange is retried once it reads false.
        while (mHeld.load(std::memory_order_relaxed))
            std::this_thread::yield();
    }
}

bool SpinLock::TryAcquireAtDpcLevel()
{
    KERNEL_ASSERT_IRQL_IS(DispatchLevel);
    return !mHeld.exchange(true, std::memory_order_acquire);
}

void SpinLock::ReleaseFromDpcLevel()
{
    assert(mHeld.load(std::memory_order_relaxed) && "releasing a spin lock that is not held");
    mHeld.store(false, std::memory_order_release);
}

} // namespace Kernel
