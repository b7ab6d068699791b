#pragma once
// A static pool of storage for objects of one class, for payloads that are created and
// dropped at a high rate (every mouse move, every job of the thread pool). Each block
// holds one object behind its index in the pool; freed blocks are reused, the most
// recently freed first, and go back to the heap only when the pool is destroyed (a
// class's own pool never is). N is the growth step, in entries, of the pool's lists.
// Storage that did not come from the pool is recognised by its address alone, never by
// reading memory around it, and goes back to the heap.
//
// A class takes its storage from its own pool by deriving from PoolAllocated:
//
//   class LMouseMoveParam : public virtual LRefCountedObject,
//                           public PoolAllocated<LMouseMoveParam, 32, false> { ... };
//   RCPtr<LMouseMoveParam> param(new LMouseMoveParam(...));   // storage from the pool
//
// Threading: a pool built without lock is used from one thread only. A locked pool may
// be used from any thread; Alloc and Free change the lists only under its LightLock,
// and objects are constructed and destroyed outside it.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include "QSFramework/System/LightLock.h"
#include "QSFramework/Utilities/Storage/ArrayBuffer.h"

namespace QS {

template <class T, uint32_t N>
class ReuseAllocator {
    struct Buf {
        uint32_t index;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    static constexpr std::size_t kStorageOffset = offsetof(Buf, storage);

public:
    explicit ReuseAllocator(bool locked) : mLock(locked ? std::make_unique<LightLock>() : nullptr)
    {
        // Start with one granule in each list; the slack keeps it.
        mBlocks.SetCount(1);
        mBlocks.SetCount(0);
        mFree.SetCount(1);
        mFree.SetCount(0);
        mAddresses.SetCount(1);
        mAddresses.SetCount(0);
    }
    ReuseAllocator(const ReuseAllocator&) = delete;
    ReuseAllocator& operator=(const ReuseAllocator&) = delete;

    virtual ~ReuseAllocator()
    {
        for (uint32_t index = mBlocks.GetCount(); index-- > 0;)
            std::free(mBlocks[index]);
        mBlocks.SetCount(0);
        mFree.SetCount(0);
        mAddresses.SetCount(0);
    }

    // Storage for one T. Raises the heap's failure when the heap is exhausted.
    void* Alloc()
    {
        Scope scope(mLock.get());
        uint32_t freeCount = mFree.GetCount();
        if (freeCount != 0) {
            uint32_t index = mFree[freeCount - 1];
            mFree.SetBufferCount(freeCount - 1);
            return mBlocks[index]->storage;
        }
        uint32_t index = mBlocks.GetCount();
        void* raw = index < kMaxIterableCount ? std::malloc(sizeof(Buf)) : nullptr;
        if (raw == nullptr)
            throw std::bad_alloc();
        Buf* block = ::new (raw) Buf;
        block->index = index;
        uintptr_t address = reinterpret_cast<uintptr_t>(block);
        const uintptr_t* addresses = mAddresses.GetBuffer();
        uint32_t at = static_cast<uint32_t>(
            std::lower_bound(addresses, addresses + mAddresses.GetCount(), address) - addresses);
        if (mAddresses.InsertAt(at, address) < 0) {
            std::free(raw);
            throw std::bad_alloc();
        }
        if (mBlocks.Add(block) < 0) {
            uintptr_t dropped = 0;
            mAddresses.RemoveItem(at, dropped);
            std::free(raw);
            throw std::bad_alloc();
        }
        return block->storage;
    }

    // Takes back storage from Alloc; storage from anywhere else goes back to the heap.
    void Free(void* object)
    {
        if (object == nullptr)
            return;
        uintptr_t address = reinterpret_cast<uintptr_t>(object) - kStorageOffset;
        {
            Scope scope(mLock.get());
            const uintptr_t* addresses = mAddresses.GetBuffer();
            if (std::binary_search(addresses, addresses + mAddresses.GetCount(), address)) {
                // Should the free list fail to grow, the block only waits for the pool's end.
                mFree.Add(reinterpret_cast<Buf*>(address)->index);
                return;
            }
        }
        std::free(object);
    }

    // The number of blocks ever created and of those free now, for diagnostics.
    uint32_t GetBlockCount() const
    {
        Scope scope(mLock.get());
        return mBlocks.GetCount();
    }
    uint32_t GetFreeCount() const
    {
        Scope scope(mLock.get());
        return mFree.GetCount();
    }

private:
    class Scope {
    public:
        explicit Scope(LightLock* lock) : mLock(lock)
        {
            if (mLock != nullptr)
                mLock->Lock();
        }
        ~Scope()
        {
            if (mLock != nullptr)
                mLock->Unlock();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        LightLock* mLock;
    };

    ArrayBuffer<Buf*, N, 1600> mBlocks;
    ArrayBuffer<uint32_t, N, 1600> mFree;
    // The block addresses in ascending order, to tell our storage from any other.
    ArrayBuffer<uintptr_t, N, 1600> mAddresses;
    std::unique_ptr<LightLock> mLock;
};

// Routes `new T` and the deleting destructor of T through T's own static pool. A class
// derived from T is larger than a block and takes its storage from the heap instead.
template <class T, uint32_t N, bool Locked>
class PoolAllocated {
public:
    static void* operator new(std::size_t size)
    {
        if (size == sizeof(T))
            return GetPool().Alloc();
        void* raw = std::malloc(size);
        if (raw == nullptr)
            throw std::bad_alloc();
        return raw;
    }
    static void operator delete(void* object) { GetPool().Free(object); }

    // Built on first use, so it exists before any object of T, and never destroyed: an
    // object of T may still be freed while the process's statics go, by a holder built
    // before the pool or by a thread that ends by itself as the process exits. The
    // system takes back its storage with the process.
    static ReuseAllocator<T, N>& GetPool()
    {
        alignas(ReuseAllocator<T, N>) static unsigned char storage[sizeof(ReuseAllocator<T, N>)];
        static ReuseAllocator<T, N>* const pool = new (storage) ReuseAllocator<T, N>(Locked);
        return *pool;
    }
};

} // namespace QS
