#pragma once
// The container of nearly every object list: counted pointers kept in a granular buffer
// (G and S in elements). Each slot holds one reference, taken by the attach rule (so an
// unshareable object that others hold is copied) and released when the slot is
// overwritten, removed or the array is destroyed. RemoveItem and RemoveLast hand the
// slot's reference to the caller instead of releasing it.
//
//   ConstRCPtrArray<LControlDescriptor> descriptors;
//   descriptors.Add(descriptorRCPtr);
//   ConstRCPtr<LControlDescriptor> removed;
//   descriptors.RemoveItem(0, removed);   // raises Out of Range for a bad index
//
// No lock: the owner serialises access.
#include <memory>
#include <utility>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/Buffer.h"
#include "QSFramework/Utilities/Storage/IArray.h"

namespace QS {

template <class T, uint32_t G = 1, uint32_t S = 0>
class ConstRCPtrArray : public IArray<ConstRCPtr<T>>,
                        public BufferT<G * sizeof(T*), S * sizeof(T*), 8, ConstRCPtr<T>*, GetSystemAllocator> {
protected:
    using Slot = ConstRCPtr<T>;
    using Buffer = BufferT<G * sizeof(T*), S * sizeof(T*), 8, Slot*, GetSystemAllocator>;
    using Positions = Detail::ContiguousPositions<Slot>;
    static_assert(sizeof(Slot) == sizeof(T*), "a slot is one object pointer");

public:
    ConstRCPtrArray() = default;
    ~ConstRCPtrArray() override { SetSlotCount(0); }

    uint32_t GetCount() const override { return Count(); }
    uint32_t GetMaxCount() const override { return kMaxIterableCount; }

    const Slot& Deref(IterablePosition position) const override { return Positions::Deref(position); }
    const Slot& GetAt(uint32_t index) const override { return Slots()[index]; }
    const Slot& operator[](uint32_t index) const override { return Slots()[index]; }
    IterablePosition Advance(IterablePosition position, int32_t steps) const override
    {
        return Positions::Advance(Slots(), Count(), position, steps);
    }
    IterablePosition FirstPosition() const override { return Positions::First(Slots(), Count()); }
    IterablePosition EndPosition() const override { return Positions::End(Slots(), Count()); }
    IterablePosition LastPosition() const override { return Positions::Last(Slots(), Count()); }
    IterablePosition BeforeFirstPosition() const override { return Positions::BeforeFirst(Slots(), Count()); }
    Slot& Deref(IterablePosition position) override { return Positions::Deref(position); }
    Slot& GetAt(uint32_t index) override { return Slots()[index]; }
    Slot& operator[](uint32_t index) override { return Slots()[index]; }

    // Exchanges the pointers; no reference changes hands.
    Result Swap(uint32_t first, uint32_t second) override { return SwapSlots(first, second); }
    Result RemoveAll() override { return SetSlotCount(0) == 0 ? QS_S_OK : QS_E_FAIL; }

    // Answers the index.
    int32_t InsertAt(uint32_t index, const Slot& element) final { return InsertSlot(index, element); }

    // Moves the element's reference into `removed` (releasing what that held) and
    // answers the new count.
    int32_t RemoveItem(uint32_t index, Slot& removed) final
    {
        if (index >= Count())
            QS_THROW(OutOfRange, "");
        return TakeSlot(index, removed);
    }

    int32_t Append(const IConstIterable<Slot>& other) final { return AppendSlots(other); }
    int32_t Add(const Slot& element) final { return InsertSlot(Count(), element); }
    int32_t RemoveLast(Slot& removed) final { return TakeLastSlot(removed); }
    int32_t Assign(const IConstIterable<Slot>& other) final { return AssignSlots(other); }

    int32_t SetCount(uint32_t count) override { return SetSlotCount(count); }
    int32_t InsertCount(uint32_t index, uint32_t count) override { return InsertSlots(index, count); }
    int32_t RemoveCount(uint32_t index, uint32_t count) override { return RemoveSlots(index, count); }

    const Slot* GetBuffer() const override { return Slots(); }
    Slot* GetBuffer() override { return Slots(); }
    int32_t AppendFast(const IConstIterable<Slot>& other) final { return AppendSlots(other); }

protected:
    uint32_t Count() const { return Buffer::GetSize() / static_cast<uint32_t>(sizeof(Slot)); }
    Slot* Slots() const { return Buffer::GetTypedData(); }

    Result SwapSlots(uint32_t first, uint32_t second)
    {
        if (first >= Count() || second >= Count())
            return QS_E_INVALIDARG;
        std::swap(Slots()[first], Slots()[second]);
        return QS_S_OK;
    }

    // Grows or shrinks the slot storage without touching references; false when the
    // memory was refused.
    bool ResizeSlots(uint32_t count)
    {
        if (static_cast<uint64_t>(count) * sizeof(Slot) > UINT32_MAX)
            return false;
        uint32_t bytes = count * static_cast<uint32_t>(sizeof(Slot));
        return Buffer::Resize(bytes) == bytes;
    }

    int32_t SetSlotCount(uint32_t count)
    {
        uint32_t old = Count();
        if (count < old)
            return RemoveSlots(count, old - count);
        if (count == old)
            return static_cast<int32_t>(count);
        if (count > kMaxIterableCount)
            return QS_E_FAIL;
        if (!ResizeSlots(count))
            return static_cast<int32_t>(old);
        std::uninitialized_value_construct_n(Slots() + old, count - old);
        return static_cast<int32_t>(count);
    }

    int32_t InsertSlots(uint32_t index, uint32_t count)
    {
        uint32_t old = Count();
        if (count == 0)
            return static_cast<int32_t>(old);
        if (index > old)
            return QS_E_INVALIDARG;
        if (!Detail::CountFits(old, count))
            return QS_E_FAIL;
        uint32_t total = old + count;
        if (!ResizeSlots(total))
            return QS_E_FAIL;
        Slot* slots = Slots();
        // Slots are relocated as bytes: a counted pointer is one address and moving it
        // changes no reference.
        std::memmove(static_cast<void*>(slots + index + count), static_cast<const void*>(slots + index),
                     (old - index) * sizeof(Slot));
        std::uninitialized_value_construct_n(slots + index, count);
        return static_cast<int32_t>(total);
    }

    // Releases the range, then closes the gap. An out-of-range request changes nothing.
    int32_t RemoveSlots(uint32_t index, uint32_t count)
    {
        uint32_t old = Count();
        if (count == 0)
            return static_cast<int32_t>(old);
        if (static_cast<uint64_t>(index) + count > old)
            return QS_E_INVALIDARG;
        for (uint32_t i = index; i < index + count; ++i)
            Slots()[i].Reset();
        CloseGap(index, count);
        return static_cast<int32_t>(Count());
    }

    int32_t InsertSlot(uint32_t index, const Slot& element)
    {
        Slot held = element; // attaches now: the element may live in the storage that moves
        int32_t result = InsertSlots(index, 1);
        if (result < 0)
            return result;
        Slots()[index] = std::move(held);
        return static_cast<int32_t>(index);
    }

    // The caller has checked the index.
    template <class Ptr>
    int32_t TakeSlot(uint32_t index, Ptr& removed)
    {
        removed = std::move(static_cast<Ptr&>(Slots()[index]));
        CloseGap(index, 1);
        return static_cast<int32_t>(Count());
    }

    template <class Ptr>
    int32_t TakeLastSlot(Ptr& removed)
    {
        removed.Reset();
        uint32_t count = Count();
        if (count == 0)
            return QS_E_FAIL;
        removed = std::move(static_cast<Ptr&>(Slots()[count - 1]));
        return SetSlotCount(count - 1);
    }

    template <class Ptr>
    int32_t AppendSlots(const IConstIterable<Ptr>& other)
    {
        uint32_t old = Count();
        uint32_t added = other.GetCount();
        if (added == 0)
            return static_cast<int32_t>(old);
        if (!Detail::CountFits(old, added))
            return QS_E_FAIL;
        uint32_t total = old + added;
        if (SetSlotCount(total) != static_cast<int32_t>(total))
            return QS_E_FAIL;
        // Positions are taken after the growth, so an array appended to itself reads its
        // first `added` slots from where they are now.
        Slot* to = Slots() + old;
        auto from = other.Begin();
        for (uint32_t i = 0; i < added; ++i, ++from)
            to[i] = *from;
        return static_cast<int32_t>(total);
    }

    template <class Ptr>
    int32_t AssignSlots(const IConstIterable<Ptr>& other)
    {
        // Assigning an array to itself must not empty it first.
        if (IsSelf(other))
            return static_cast<int32_t>(Count());
        SetSlotCount(0);
        return AppendSlots(other);
    }

private:
    template <class Ptr>
    bool IsSelf(const IConstIterable<Ptr>& other) const
    {
        return dynamic_cast<const ConstRCPtrArray*>(&other) == this;
    }

    // Removes `count` slots that hold nothing, without releasing.
    void CloseGap(uint32_t index, uint32_t count)
    {
        uint32_t old = Count();
        Slot* slots = Slots();
        std::memmove(static_cast<void*>(slots + index), static_cast<const void*>(slots + index + count),
                     (old - index - count) * sizeof(Slot));
        ResizeSlots(old - count); // shrinking keeps the bytes even when the heap keeps the block
    }
};

} // namespace QS
