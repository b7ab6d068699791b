#pragma once
// The lowest storage layer: an allocator interface over the process heap, a resizable
// block (BufferT) that grows in whole granules of G bytes and keeps up to S bytes of
// slack before it gives memory back, and its reference-counted form (LBufferT), the
// shared byte store of strings, registry values and variant payloads.
//
//   BufferT<4, 0, 8, int*, GetSystemAllocator> ints;   // inside an owner
//   ConstRCPtr<LIBuffer> bytes = NewByteBuffer(64, true);
//
// Sizes are unsigned 32-bit byte counts. A request whose rounded size does not fit
// in 32 bits, or that the heap refuses, leaves the buffer as it was; SetSize and
// Resize then answer the unchanged size, so callers see that they did not get n.
//
// Threading: a buffer has no lock; its owner serialises access. An LBufferT shared by
// several holders is never written (copy-on-write), so readers may share it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"

namespace QS {

class IAllocator {
public:
    virtual void* Alloc(uint32_t bytes) = 0;
    // Null when count × size does not fit in 32 bits.
    virtual void* AllocZeroed(uint32_t count, uint32_t size) = 0;
    virtual void* Realloc(void* block, uint32_t bytes) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~IAllocator() = default;
};

// The C runtime heap; one static instance.
class SystemAllocator final : public IAllocator {
public:
    void* Alloc(uint32_t bytes) override;
    void* AllocZeroed(uint32_t count, uint32_t size) override;
    void* Realloc(void* block, uint32_t bytes) override;
    void Free(void* block) override;
};

IAllocator& GetSystemAllocator();

using AllocatorGetter = IAllocator& (*)();

class IBuffer {
public:
    virtual uint32_t GetSize() const = 0;
    // Contents are not carried over when the block is replaced.
    virtual uint32_t SetSize(uint32_t size) = 0;
    // Contents survive up to the smaller size.
    virtual uint32_t Resize(uint32_t size) = 0;
    // A negative count runs to the end. QS_E_INVALIDARG, changing nothing, when the
    // range passes the end.
    virtual Result Fill(uint8_t value, uint32_t offset, int32_t count) = 0;
    // Offset in bytes, count in 16-bit units.
    virtual Result Fill16(uint16_t value, uint32_t offset, int32_t count) = 0;
    virtual uint32_t GetCapacity() const = 0;
    // Null when nothing is allocated. The bytes belong to whoever may write the buffer.
    virtual void* GetData() const = 0;

protected:
    ~IBuffer() = default;
};

namespace Detail {

// n rounded up to a multiple of the power of two g, or false when that passes 32 bits.
constexpr bool RoundUp(uint32_t n, uint32_t g, uint32_t& rounded)
{
    uint64_t up = (static_cast<uint64_t>(n) + g - 1) & ~static_cast<uint64_t>(g - 1);
    if (up > UINT32_MAX)
        return false;
    rounded = static_cast<uint32_t>(up);
    return true;
}

// Checks a fill range of `count` units of `unit` bytes from `offset`; a negative count
// becomes the whole units up to the end. False when the range passes the end.
constexpr bool FillRange(uint32_t size, uint32_t offset, int32_t count, uint32_t unit, uint32_t& units)
{
    if (count < 0) {
        if (offset > size)
            return false;
        units = (size - offset) / unit;
        return true;
    }
    if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * unit > size)
        return false;
    units = static_cast<uint32_t>(count);
    return true;
}

void Fill16Units(void* at, uint16_t value, uint32_t units);

} // namespace Detail

// G: granularity in bytes (a power of two); S: slack in bytes; A: alignment, which the
// heap already gives, so the data pointer is the allocated block; Ptr: how the owner
// reads the data; GetAllocator: where the memory comes from.
template <uint32_t G, uint32_t S, uint32_t A, class Ptr, AllocatorGetter GetAllocator>
class BufferT : public virtual IBuffer {
    static_assert(G != 0 && (G & (G - 1)) == 0, "granularity is a power of two");
    static_assert(A <= alignof(std::max_align_t), "the heap gives no stronger alignment");
    static_assert(std::is_pointer_v<Ptr>, "the data is read through a pointer");

public:
    // How far the allocation may exceed the size before Resize gives memory back: with
    // no slack, as soon as a whole granule falls free.
    static constexpr uint32_t kShrinkThreshold = S > 0 ? S : G - 1;

    BufferT() = default;
    BufferT(const BufferT&) = delete;
    BufferT& operator=(const BufferT&) = delete;
    virtual ~BufferT() { Release(); }

    uint32_t GetSize() const override { return mSize; }
    uint32_t GetCapacity() const override { return mCapacity; }
    void* GetData() const override { return mData; }
    Ptr GetTypedData() const { return mData; }

    uint32_t SetSize(uint32_t size) final
    {
        if (size == 0) {
            Release();
            return 0;
        }
        uint32_t capacity = 0;
        if (!Detail::RoundUp(size, G, capacity))
            return mSize;
        if (capacity != mCapacity) {
            // Take the new block before giving up the old one, so a refusal leaves the
            // buffer whole.
            void* block = GetAllocator().Alloc(capacity);
            if (block == nullptr)
                return mSize;
            GetAllocator().Free(mData);
            mData = static_cast<Ptr>(block);
            mCapacity = capacity;
        }
        mSize = size;
        return size;
    }

    uint32_t Resize(uint32_t size) final
    {
        if (mCapacity == 0)
            return SetSize(size);
        if (mCapacity < size || mCapacity - size > kShrinkThreshold) {
            // Shrinking to nothing frees rather than asking the heap for a 0-byte block.
            if (size == 0)
                return SetSize(0);
            uint32_t capacity = 0;
            if (!Detail::RoundUp(size, G, capacity))
                return mSize;
            if (capacity != mCapacity) {
                void* block = GetAllocator().Realloc(mData, capacity);
                if (block != nullptr) {
                    mData = static_cast<Ptr>(block);
                    mCapacity = capacity;
                } else if (size > mCapacity) {
                    return mSize;
                }
                // A refused shrink keeps the larger block: the smaller size still fits.
            }
        }
        mSize = size;
        return size;
    }

    Result Fill(uint8_t value, uint32_t offset, int32_t count) final
    {
        uint32_t units = 0;
        if (!Detail::FillRange(mSize, offset, count, 1, units))
            return QS_E_INVALIDARG;
        if (units != 0)
            std::memset(Bytes() + offset, value, units);
        return QS_S_OK;
    }

    Result Fill16(uint16_t value, uint32_t offset, int32_t count) final
    {
        uint32_t units = 0;
        if (!Detail::FillRange(mSize, offset, count, 2, units))
            return QS_E_INVALIDARG;
        if (units != 0)
            Detail::Fill16Units(Bytes() + offset, value, units);
        return QS_S_OK;
    }

protected:
    // Zeroes bytes [offset, offset + count) that the caller knows lie inside the size.
    void ZeroBytes(uint32_t offset, uint32_t count)
    {
        if (count != 0)
            std::memset(Bytes() + offset, 0, count);
    }

private:
    unsigned char* Bytes() const { return reinterpret_cast<unsigned char*>(mData); }

    void Release()
    {
        if (mData != nullptr)
            GetAllocator().Free(mData);
        mData = nullptr;
        mSize = 0;
        mCapacity = 0;
    }

    Ptr mData = nullptr;
    uint32_t mSize = 0;
    uint32_t mCapacity = 0;
};

// A reference-counted buffer.
class LIBuffer : public virtual IBuffer, public virtual LRefCountedObject {
public:
    // A new zero-filled buffer of `bytes` bytes holding this buffer's bytes from
    // `offset` on, as many as both hold; nothing is copied from an offset at or past
    // the end.
    virtual ConstRCPtr<LIBuffer> CreateCopyRange(uint32_t bytes, uint32_t offset) const = 0;
};

template <uint32_t G, uint32_t S, uint32_t A, class Ptr, AllocatorGetter GetAllocator>
class LBufferT : public BufferT<G, S, A, Ptr, GetAllocator>, public LIBuffer {
    using Base = BufferT<G, S, A, Ptr, GetAllocator>;

public:
    // Allocates the capacity first, then settles at the size by the Resize rule, so a
    // capacity beyond the slack is given back at once. Raises Bad Allocation when the
    // size cannot be had: a buffer never claims bytes it does not hold.
    LBufferT(uint32_t size, uint32_t capacity, bool zeroFill)
    {
        if (capacity > size)
            Base::SetSize(capacity);
        if (Base::Resize(size) != size)
            QS_THROW(BadAlloc, "");
        if (zeroFill)
            Base::ZeroBytes(0, size);
    }

    static RCPtr<LBufferT> Create(uint32_t size, uint32_t capacity, bool zeroFill)
    {
        return RCPtr<LBufferT>(new LBufferT(size, capacity, zeroFill));
    }

    ConstRCPtr<LRefCountedObject> CreateCopy() const override
    {
        uint32_t size = Base::GetSize();
        RCPtr<LBufferT> copy = Create(size, size, false);
        if (size != 0)
            std::memcpy(copy->GetData(), Base::GetData(), size);
        return copy;
    }

    ConstRCPtr<LIBuffer> CreateCopyRange(uint32_t bytes, uint32_t offset) const override
    {
        RCPtr<LBufferT> copy = Create(bytes, bytes, true);
        uint32_t size = Base::GetSize();
        if (offset < size) {
            uint32_t count = size - offset < bytes ? size - offset : bytes;
            if (count != 0)
                std::memcpy(copy->GetData(), static_cast<const char*>(Base::GetData()) + offset, count);
        }
        return copy;
    }
};

// The shared character store of strings and the payload block of variants.
using LCharBufferT = LBufferT<1, 128, 8, char*, GetSystemAllocator>;
// Reference-counted byte blocks that end exactly at their size.
using LByteBlockT = LBufferT<1, 0, 8, char*, GetSystemAllocator>;

// A character store of `bytes` bytes, zeroed when asked. Raises Bad Allocation when the
// heap cannot give it.
ConstRCPtr<LIBuffer> NewByteBuffer(uint32_t bytes, bool zeroFill);

} // namespace QS
