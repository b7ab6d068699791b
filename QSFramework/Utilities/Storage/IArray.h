#pragma once
// The framework's one container interface. IConstIterable reads, IIterable swaps,
// IIterableModifiable inserts and removes, IArray adds contiguous storage. Counts and
// indices are unsigned 32-bit; operations that can fail answer a signed 32-bit code,
// negative for failure.
//
// Iteration goes by positions, which are element addresses (0 for every position of an
// empty container). An iterator holds the container, a position and a step (+1 or -1);
// stepping asks the container to advance the position, which it clamps between the
// position before the first element and the end:
//
//   for (auto it = list.Begin(); it != list.End(); ++it) Use(*it);
//   for (const auto& item : list) Use(item);
//
// The iterator factories are plain members over the virtual positions, so one class can
// implement the interface for two related element types (a pointer array is both an
// array of RCPtr and of ConstRCPtr).
//
// The interfaces are not deleted through: they have no virtual destructor.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "QSFramework/ObjectBase/Result.h"

namespace QS {

using IterablePosition = uintptr_t;

template <class T>
class IConstIterable;

template <class T, class Ref, class Container>
class IterableIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::remove_reference_t<Ref>*;
    using reference = Ref;

    IterableIterator() = default;
    IterableIterator(Container* container, IterablePosition position, int32_t step)
        : mContainer(container), mPosition(position), mStep(step)
    {
    }

    Ref operator*() const { return mContainer->Deref(mPosition); }
    auto operator->() const { return &mContainer->Deref(mPosition); }
    IterableIterator& operator++()
    {
        mPosition = mContainer->Advance(mPosition, mStep);
        return *this;
    }
    IterableIterator& operator--()
    {
        mPosition = mContainer->Advance(mPosition, -mStep);
        return *this;
    }
    IterableIterator operator++(int)
    {
        IterableIterator before = *this;
        ++*this;
        return before;
    }
    IterableIterator operator--(int)
    {
        IterableIterator before = *this;
        --*this;
        return before;
    }
    IterableIterator& operator+=(int32_t n)
    {
        mPosition = mContainer->Advance(mPosition, mStep * n);
        return *this;
    }
    bool operator==(const IterableIterator& other) const { return mPosition == other.mPosition; }
    IterablePosition GetPosition() const { return mPosition; }

private:
    Container* mContainer = nullptr;
    IterablePosition mPosition = 0;
    int32_t mStep = 1;
};

template <class T>
class IConstIterable {
public:
    using ConstIterator = IterableIterator<T, const T&, const IConstIterable>;
    using Iterator = IterableIterator<T, T&, IConstIterable>;

    virtual uint32_t GetCount() const = 0;
    virtual uint32_t GetMaxCount() const = 0;
    virtual const T& Deref(IterablePosition position) const = 0;
    virtual const T& GetAt(uint32_t index) const = 0;
    virtual const T& operator[](uint32_t index) const = 0;
    // The position moved by `steps` elements, clamped to [BeforeFirstPosition, EndPosition].
    virtual IterablePosition Advance(IterablePosition position, int32_t steps) const = 0;
    virtual IterablePosition FirstPosition() const = 0;
    virtual IterablePosition EndPosition() const = 0;
    virtual IterablePosition LastPosition() const = 0;
    virtual IterablePosition BeforeFirstPosition() const = 0;
    virtual T& Deref(IterablePosition position) = 0;
    virtual T& GetAt(uint32_t index) = 0;
    virtual T& operator[](uint32_t index) = 0;

    ConstIterator Begin() const { return ConstIterator(this, FirstPosition(), 1); }
    ConstIterator End() const { return ConstIterator(this, EndPosition(), 1); }
    ConstIterator RBegin() const { return ConstIterator(this, LastPosition(), -1); }
    ConstIterator REnd() const { return ConstIterator(this, BeforeFirstPosition(), -1); }
    Iterator Begin() { return Iterator(this, FirstPosition(), 1); }
    Iterator End() { return Iterator(this, EndPosition(), 1); }
    Iterator RBegin() { return Iterator(this, LastPosition(), -1); }
    Iterator REnd() { return Iterator(this, BeforeFirstPosition(), -1); }

    ConstIterator begin() const { return Begin(); }
    ConstIterator end() const { return End(); }
    Iterator begin() { return Begin(); }
    Iterator end() { return End(); }

protected:
    ~IConstIterable() = default;
};

template <class T>
class IIterable : public IConstIterable<T> {
public:
    // QS_E_INVALIDARG unless both indices are below the count.
    virtual Result Swap(uint32_t first, uint32_t second) = 0;

protected:
    ~IIterable() = default;
};

template <class T>
class IIterableModifiable : public IIterable<T> {
public:
    virtual Result RemoveAll() = 0;
    virtual int32_t InsertAt(uint32_t index, const T& element) = 0;
    virtual int32_t RemoveItem(uint32_t index, T& removed) = 0;
    virtual int32_t Append(const IConstIterable<T>& other) = 0;
    virtual int32_t Add(const T& element) = 0;
    virtual int32_t RemoveLast(T& removed) = 0;
    virtual int32_t Assign(const IConstIterable<T>& other) = 0;
    virtual int32_t SetCount(uint32_t count) = 0;
    virtual int32_t InsertCount(uint32_t index, uint32_t count) = 0;
    virtual int32_t RemoveCount(uint32_t index, uint32_t count) = 0;

protected:
    ~IIterableModifiable() = default;
};

template <class T>
class IArray : public IIterableModifiable<T> {
public:
    virtual const T* GetBuffer() const = 0;
    virtual T* GetBuffer() = 0;
    virtual int32_t AppendFast(const IConstIterable<T>& other) = 0;

protected:
    ~IArray() = default;
};

inline constexpr uint32_t kMaxIterableCount = 0x7FFFFFFF;

namespace Detail {

// Position arithmetic of contiguous storage of `count` elements at `first`.
template <class T>
struct ContiguousPositions {
    static IterablePosition First(const T* data, uint32_t count)
    {
        return count == 0 ? 0 : reinterpret_cast<IterablePosition>(data);
    }
    static IterablePosition End(const T* data, uint32_t count)
    {
        return count == 0 ? 0 : reinterpret_cast<IterablePosition>(data) + IterablePosition(count) * sizeof(T);
    }
    static IterablePosition Last(const T* data, uint32_t count)
    {
        return count == 0 ? 0 : End(data, count) - sizeof(T);
    }
    static IterablePosition BeforeFirst(const T* data, uint32_t count)
    {
        return count == 0 ? 0 : reinterpret_cast<IterablePosition>(data) - sizeof(T);
    }
    // Works in element indices, so stepping far past either end cannot wrap around.
    static IterablePosition Advance(const T* data, uint32_t count, IterablePosition position, int32_t steps)
    {
        if (count == 0)
            return 0;
        IterablePosition first = reinterpret_cast<IterablePosition>(data);
        int64_t index = static_cast<int64_t>(position - first) / static_cast<int64_t>(sizeof(T)) + steps;
        if (index < 0)
            return BeforeFirst(data, count);
        if (index < count)
            return first + static_cast<IterablePosition>(index) * sizeof(T);
        return End(data, count);
    }
    static T& Deref(IterablePosition position) { return *reinterpret_cast<T*>(position); }
};

// Whether count + added stays a valid element count.
constexpr bool CountFits(uint32_t count, uint32_t added)
{
    return static_cast<uint64_t>(count) + added <= kMaxIterableCount;
}

} // namespace Detail
} // namespace QS
