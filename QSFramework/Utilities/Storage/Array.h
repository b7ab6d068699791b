#pragma once
// Array<T>: the container for values with constructors or of record size (strings,
// variants, parameter records), over a standard vector. GetAt checks its index and
// raises the standard out-of-range failure; operator[] does not.
//
//   Array<WString> names;
//   names.Add(QSW("Deck A"));
//   WString removed;
//   names.RemoveLast(removed);
//
// No lock: the owner serialises access.
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "QSFramework/Utilities/Storage/IArray.h"

namespace QS {

template <class T>
class Array : public IArray<T> {
    using Positions = Detail::ContiguousPositions<T>;

public:
    Array() = default;
    Array(const Array&) = default;
    Array(Array&&) noexcept = default;
    Array& operator=(const Array&) = default;
    Array& operator=(Array&&) noexcept = default;
    virtual ~Array() = default;

    uint32_t GetCount() const override { return Count(); }
    uint32_t GetMaxCount() const override { return kMaxIterableCount; }

    const T& Deref(IterablePosition position) const override { return Positions::Deref(position); }
    const T& GetAt(uint32_t index) const override { return mElements[Checked(index)]; }
    const T& operator[](uint32_t index) const override { return mElements[index]; }
    IterablePosition Advance(IterablePosition position, int32_t steps) const override
    {
        return Positions::Advance(mElements.data(), Count(), position, steps);
    }
    IterablePosition FirstPosition() const override { return Positions::First(mElements.data(), Count()); }
    IterablePosition EndPosition() const override { return Positions::End(mElements.data(), Count()); }
    IterablePosition LastPosition() const override { return Positions::Last(mElements.data(), Count()); }
    IterablePosition BeforeFirstPosition() const override { return Positions::BeforeFirst(mElements.data(), Count()); }
    T& Deref(IterablePosition position) override { return Positions::Deref(position); }
    T& GetAt(uint32_t index) override { return mElements[Checked(index)]; }
    T& operator[](uint32_t index) override { return mElements[index]; }

    Result Swap(uint32_t first, uint32_t second) override
    {
        if (first >= Count() || second >= Count())
            return QS_E_INVALIDARG;
        using std::swap;
        swap(mElements[first], mElements[second]);
        return QS_S_OK;
    }

    Result RemoveAll() override { return SetCount(0) == 0 ? QS_S_OK : QS_E_FAIL; }

    int32_t InsertAt(uint32_t index, const T& element) override
    {
        if (index > Count())
            return QS_E_INVALIDARG;
        if (!Detail::CountFits(Count(), 1))
            return QS_E_FAIL;
        mElements.insert(mElements.begin() + index, element);
        return static_cast<int32_t>(index);
    }

    // Reads the element through the checked GetAt first, so a bad index raises before
    // anything changes.
    int32_t RemoveItem(uint32_t index, T& removed) override
    {
        removed = GetAt(index);
        return RemoveCount(index, 1);
    }

    int32_t Append(const IConstIterable<T>& other) override { return AppendFrom(other); }
    int32_t Add(const T& element) override { return InsertAt(Count(), element); }
    int32_t RemoveLast(T& removed) override { return RemoveItem(Count() - 1, removed); }

    int32_t Assign(const IConstIterable<T>& other) override
    {
        // Assigning an array to itself must not empty it first.
        if (static_cast<const IConstIterable<T>*>(this) == &other)
            return static_cast<int32_t>(Count());
        SetCount(0);
        return Append(other);
    }

    int32_t SetCount(uint32_t count) override
    {
        if (count > kMaxIterableCount)
            return QS_E_FAIL;
        mElements.resize(count);
        return static_cast<int32_t>(count);
    }

    int32_t InsertCount(uint32_t index, uint32_t count) override
    {
        if (index > Count())
            return QS_E_INVALIDARG;
        if (!Detail::CountFits(Count(), count))
            return QS_E_FAIL;
        mElements.insert(mElements.begin() + index, count, T());
        return static_cast<int32_t>(Count());
    }

    int32_t RemoveCount(uint32_t index, uint32_t count) override
    {
        if (index >= Count() || static_cast<uint64_t>(index) + count > Count())
            return QS_E_INVALIDARG;
        mElements.erase(mElements.begin() + index, mElements.begin() + index + count);
        return static_cast<int32_t>(Count());
    }

    const T* GetBuffer() const override { return mElements.empty() ? nullptr : mElements.data(); }
    T* GetBuffer() override { return mElements.empty() ? nullptr : mElements.data(); }
    int32_t AppendFast(const IConstIterable<T>& other) override { return AppendFrom(other); }

private:
    uint32_t Count() const { return static_cast<uint32_t>(mElements.size()); }

    // The standard text of a bad subscript, whatever the library's own wording.
    uint32_t Checked(uint32_t index) const
    {
        if (index >= Count())
            throw std::out_of_range("invalid vector subscript");
        return index;
    }

    int32_t AppendFrom(const IConstIterable<T>& other)
    {
        uint32_t count = Count();
        uint32_t added = other.GetCount();
        if (added == 0)
            return static_cast<int32_t>(count);
        if (!Detail::CountFits(count, added))
            return QS_E_FAIL;
        mElements.reserve(count + added);
        // Indexed from the start of the source: appending an array to itself copies its
        // first `added` elements, whatever the reservation moved.
        auto it = other.Begin();
        for (uint32_t i = 0; i < added; ++i, ++it)
            mElements.push_back(*it);
        return static_cast<int32_t>(count + added);
    }

    std::vector<T> mElements;
};

} // namespace QS
