#pragma once
// Arrays of plain values (numbers, flags, raw pointers) kept in a granular buffer:
// ArrayBuffer grows in granules of G elements and keeps a slack of S elements before it
// gives memory back; ArrayBufferM keeps its first M elements inline and uses the buffer
// only beyond that. New elements are zero; ranges move with memmove.
//
//   ArrayBuffer<uint32_t> indices;          // granularity 1, no slack
//   indices.Add(7);
//   ArrayBufferM<4, signed char> flags;     // no heap memory up to four elements
//
// No lock: the owner serialises access.
#include <cstring>
#include <type_traits>

#include "QSFramework/Utilities/Storage/Buffer.h"
#include "QSFramework/Utilities/Storage/IArray.h"

namespace QS {

namespace Detail {

// The operations shared by the buffer-based arrays of plain values. Self gives the
// storage: Count(), Data() and SetBufferCount(n), which answers the count it reached.
template <class T, class Self>
class ArrayBufferOps : public IArray<T> {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved and zeroed as bytes");
    using Positions = ContiguousPositions<T>;

public:
    uint32_t GetCount() const final { return Me().Count(); }
    uint32_t GetMaxCount() const final { return kMaxIterableCount; }

    const T& Deref(IterablePosition position) const final { return Positions::Deref(position); }
    const T& GetAt(uint32_t index) const final { return Me().Data()[index]; }
    const T& operator[](uint32_t index) const final { return Me().Data()[index]; }
    IterablePosition Advance(IterablePosition position, int32_t steps) const final
    {
        return Positions::Advance(Me().Data(), Me().Count(), position, steps);
    }
    IterablePosition FirstPosition() const final { return Positions::First(Me().Data(), Me().Count()); }
    IterablePosition EndPosition() const final { return Positions::End(Me().Data(), Me().Count()); }
    IterablePosition LastPosition() const final { return Positions::Last(Me().Data(), Me().Count()); }
    IterablePosition BeforeFirstPosition() const final { return Positions::BeforeFirst(Me().Data(), Me().Count()); }
    T& Deref(IterablePosition position) final { return Positions::Deref(position); }
    T& GetAt(uint32_t index) final { return Me().Data()[index]; }
    T& operator[](uint32_t index) final { return Me().Data()[index]; }

    Result Swap(uint32_t first, uint32_t second) final
    {
        uint32_t count = Me().Count();
        if (first >= count || second >= count)
            return QS_E_INVALIDARG;
        T* data = Me().Data();
        T kept = data[first];
        data[first] = data[second];
        data[second] = kept;
        return QS_S_OK;
    }

    Result RemoveAll() final { return SetCount(0) == 0 ? QS_S_OK : QS_E_FAIL; }

    // Answers the new count.
    int32_t InsertAt(uint32_t index, const T& element) final
    {
        const T value = element; // the element may live in the storage that moves
        int32_t result = InsertCount(index, 1);
        if (result >= 0)
            Me().Data()[index] = value;
        return result;
    }

    int32_t RemoveItem(uint32_t index, T& removed) final
    {
        if (index >= Me().Count())
            return QS_E_INVALIDARG;
        removed = Me().Data()[index];
        return RemoveCount(index, 1);
    }

    int32_t Append(const IConstIterable<T>& other) final { return AppendFrom(other); }
    int32_t Add(const T& element) final { return InsertAt(Me().Count(), element); }
    int32_t RemoveLast(T& removed) final { return RemoveItem(Me().Count() - 1, removed); }

    int32_t Assign(const IConstIterable<T>& other) final
    {
        // Assigning an array to itself must not empty it first.
        if (static_cast<const IConstIterable<T>*>(this) == &other)
            return static_cast<int32_t>(Me().Count());
        SetCount(0);
        return AppendFrom(other);
    }

    // Answers the count reached, which differs from `count` when the memory was refused.
    int32_t SetCount(uint32_t count) final
    {
        if (count > kMaxIterableCount)
            return QS_E_FAIL;
        uint32_t old = Me().Count();
        uint32_t reached = Me().SetBufferCount(count);
        if (reached > old)
            std::memset(static_cast<void*>(Me().Data() + old), 0, (reached - old) * sizeof(T));
        return static_cast<int32_t>(reached);
    }

    int32_t InsertCount(uint32_t index, uint32_t count) final
    {
        uint32_t old = Me().Count();
        if (count == 0)
            return static_cast<int32_t>(old);
        if (index > old)
            return QS_E_INVALIDARG;
        if (!CountFits(old, count))
            return QS_E_FAIL;
        uint32_t total = old + count;
        if (index == old)
            return SetCount(total) == static_cast<int32_t>(total) ? static_cast<int32_t>(total) : QS_E_FAIL;
        if (Me().SetBufferCount(total) != total)
            return QS_E_FAIL;
        T* data = Me().Data();
        std::memmove(static_cast<void*>(data + index + count), data + index, (old - index) * sizeof(T));
        std::memset(static_cast<void*>(data + index), 0, count * sizeof(T));
        return static_cast<int32_t>(total);
    }

    int32_t RemoveCount(uint32_t index, uint32_t count) final
    {
        uint32_t old = Me().Count();
        if (count == 0)
            return static_cast<int32_t>(old);
        if (static_cast<uint64_t>(index) + count > old)
            return QS_E_INVALIDARG;
        T* data = Me().Data();
        std::memmove(static_cast<void*>(data + index), data + index + count, (old - index - count) * sizeof(T));
        return static_cast<int32_t>(Me().SetBufferCount(old - count));
    }

    const T* GetBuffer() const final { return Me().Data(); }
    T* GetBuffer() final { return Me().Data(); }
    int32_t AppendFast(const IConstIterable<T>& other) final { return AppendFrom(other); }

protected:
    ~ArrayBufferOps() = default;

private:
    Self& Me() { return static_cast<Self&>(*this); }
    const Self& Me() const { return static_cast<const Self&>(*this); }

    int32_t AppendFrom(const IConstIterable<T>& other)
    {
        uint32_t old = Me().Count();
        uint32_t added = other.GetCount();
        if (added == 0)
            return static_cast<int32_t>(old);
        if (!CountFits(old, added))
            return QS_E_FAIL;
        uint32_t total = old + added;
        if (SetCount(total) != static_cast<int32_t>(total))
            return QS_E_FAIL;
        // Positions are taken after the growth, so appending an array to itself reads
        // its first `added` elements from where they are now.
        T* to = Me().Data() + old;
        auto from = other.Begin();
        for (uint32_t i = 0; i < added; ++i, ++from)
            to[i] = *from;
        return static_cast<int32_t>(total);
    }
};

} // namespace Detail

// G and S are in elements; F is kept for the instances' sake and changes nothing.
template <class T, uint32_t G = 1, uint32_t S = 0, int F = 1, uint32_t A = 8,
          AllocatorGetter GetAllocator = GetSystemAllocator>
class ArrayBuffer : public Detail::ArrayBufferOps<T, ArrayBuffer<T, G, S, F, A, GetAllocator>>,
                    public BufferT<G * sizeof(T), S * sizeof(T), A, T*, GetAllocator> {
    using Buffer = BufferT<G * sizeof(T), S * sizeof(T), A, T*, GetAllocator>;
    friend class Detail::ArrayBufferOps<T, ArrayBuffer>;

public:
    ArrayBuffer() = default;

    // Resizes the storage keeping the elements; answers the count reached (the old count
    // when the memory was refused). New elements are not zeroed here.
    uint32_t SetBufferCount(uint32_t count)
    {
        if (static_cast<uint64_t>(count) * sizeof(T) > UINT32_MAX)
            return Count();
        return Buffer::Resize(count * static_cast<uint32_t>(sizeof(T))) / static_cast<uint32_t>(sizeof(T));
    }

private:
    uint32_t Count() const { return Buffer::GetSize() / static_cast<uint32_t>(sizeof(T)); }
    T* Data() const { return Buffer::GetTypedData(); }
};

// Up to M elements live inline and the buffer holds nothing; beyond M they live in the
// buffer. GetBuffer gives the inline store whenever the count is at most M.
template <uint32_t M, class T, uint32_t G = 1, uint32_t S = 0, int F = 1, uint32_t A = 8,
          AllocatorGetter GetAllocator = GetSystemAllocator>
class ArrayBufferM : public Detail::ArrayBufferOps<T, ArrayBufferM<M, T, G, S, F, A, GetAllocator>>,
                     public BufferT<G * sizeof(T), S * sizeof(T), A, T*, GetAllocator> {
    static_assert(M > 0, "an inline store holds at least one element");
    using Buffer = BufferT<G * sizeof(T), S * sizeof(T), A, T*, GetAllocator>;
    friend class Detail::ArrayBufferOps<T, ArrayBufferM>;

public:
    ArrayBufferM() = default;

    uint32_t SetBufferCount(uint32_t count)
    {
        uint32_t current = Count();
        if (current <= M) {
            if (count <= M) {
                mInlineCount = count;
                return count;
            }
            if (static_cast<uint64_t>(count) * sizeof(T) > UINT32_MAX)
                return current;
            uint32_t bytes = count * static_cast<uint32_t>(sizeof(T));
            if (Buffer::SetSize(bytes) != bytes)
                return current;
            std::memcpy(static_cast<void*>(Buffer::GetTypedData()), mInline, current * sizeof(T));
            mInlineCount = 0;
            return count;
        }
        if (count > M) {
            if (static_cast<uint64_t>(count) * sizeof(T) > UINT32_MAX)
                return current;
            return Buffer::Resize(count * static_cast<uint32_t>(sizeof(T))) / static_cast<uint32_t>(sizeof(T));
        }
        std::memcpy(static_cast<void*>(mInline), Buffer::GetTypedData(), count * sizeof(T));
        mInlineCount = count;
        Buffer::SetSize(0);
        return count;
    }

private:
    uint32_t Count() const
    {
        return mInlineCount != 0 ? mInlineCount : Buffer::GetSize() / static_cast<uint32_t>(sizeof(T));
    }
    T* Data() const
    {
        return Count() <= M ? const_cast<T*>(mInline) : Buffer::GetTypedData();
    }

    T mInline[M] = {};
    uint32_t mInlineCount = 0;
};

} // namespace QS
