#pragma once
// The modifiable pointer array: the same storage and behaviour as ConstRCPtrArray,
// reachable both as an array of RCPtr<T> and as an array of ConstRCPtr<T>. LRCPtrArray
// is its reference-counted, taggable form.
//
//   RCPtrArray<LNotificationClient> clients;
//   clients.Add(clientRCPtr);
//   for (auto& client : clients) client->Notify(...);
//
// No lock: the owner serialises access.
#include "QSFramework/Utilities/Storage/ConstRCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

template <class T, uint32_t G = 1, uint32_t S = 0>
class RCPtrArray : public IArray<RCPtr<T>>, public ConstRCPtrArray<T, G, S> {
    using Base = ConstRCPtrArray<T, G, S>;
    using Ptr = RCPtr<T>;
    using Interface = IConstIterable<Ptr>;

public:
    RCPtrArray() = default;

    // One implementation serves both interfaces; the element accessors answer RCPtr,
    // which is a ConstRCPtr.
    uint32_t GetCount() const final { return Base::Count(); }
    uint32_t GetMaxCount() const final { return kMaxIterableCount; }

    const Ptr& Deref(IterablePosition position) const final { return Detail::ContiguousPositions<Ptr>::Deref(position); }
    const Ptr& GetAt(uint32_t index) const final { return Elements()[index]; }
    const Ptr& operator[](uint32_t index) const final { return Elements()[index]; }
    IterablePosition Advance(IterablePosition position, int32_t steps) const final
    {
        return Base::Positions::Advance(Base::Slots(), Base::Count(), position, steps);
    }
    IterablePosition FirstPosition() const final { return Base::Positions::First(Base::Slots(), Base::Count()); }
    IterablePosition EndPosition() const final { return Base::Positions::End(Base::Slots(), Base::Count()); }
    IterablePosition LastPosition() const final { return Base::Positions::Last(Base::Slots(), Base::Count()); }
    IterablePosition BeforeFirstPosition() const final
    {
        return Base::Positions::BeforeFirst(Base::Slots(), Base::Count());
    }
    Ptr& Deref(IterablePosition position) final { return Detail::ContiguousPositions<Ptr>::Deref(position); }
    Ptr& GetAt(uint32_t index) final { return Elements()[index]; }
    Ptr& operator[](uint32_t index) final { return Elements()[index]; }

    Result Swap(uint32_t first, uint32_t second) final { return Base::SwapSlots(first, second); }
    Result RemoveAll() final { return Base::SetSlotCount(0) == 0 ? QS_S_OK : QS_E_FAIL; }

    using Base::Add;
    using Base::Append;
    using Base::AppendFast;
    using Base::Assign;
    using Base::InsertAt;
    using Base::RemoveItem;
    using Base::RemoveLast;

    int32_t InsertAt(uint32_t index, const Ptr& element) final { return Base::InsertSlot(index, element); }

    int32_t RemoveItem(uint32_t index, Ptr& removed) final
    {
        if (index >= Base::Count())
            QS_THROW(OutOfRange, "");
        return Base::TakeSlot(index, removed);
    }

    int32_t Append(const Interface& other) final { return Base::AppendSlots(other); }
    int32_t Add(const Ptr& element) final { return Base::InsertSlot(Base::Count(), element); }
    int32_t RemoveLast(Ptr& removed) final { return Base::TakeLastSlot(removed); }
    int32_t Assign(const Interface& other) final { return Base::AssignSlots(other); }
    int32_t SetCount(uint32_t count) final { return Base::SetSlotCount(count); }
    int32_t InsertCount(uint32_t index, uint32_t count) final { return Base::InsertSlots(index, count); }
    int32_t RemoveCount(uint32_t index, uint32_t count) final { return Base::RemoveSlots(index, count); }

    const Ptr* GetBuffer() const final { return Elements(); }
    Ptr* GetBuffer() final { return Elements(); }
    int32_t AppendFast(const Interface& other) final { return Base::AppendSlots(other); }

    // Another pointer array is an iterable of both kinds: take it as one of RCPtr.
    int32_t Append(const RCPtrArray& other) { return Base::AppendSlots(static_cast<const Interface&>(other)); }
    int32_t AppendFast(const RCPtrArray& other) { return Base::AppendSlots(static_cast<const Interface&>(other)); }
    int32_t Assign(const RCPtrArray& other) { return Base::AssignSlots(static_cast<const Interface&>(other)); }

    // Both interfaces make iterators; as an RCPtrArray it iterates RCPtr.
    using Interface::Begin;
    using Interface::End;
    using Interface::RBegin;
    using Interface::REnd;
    using Interface::begin;
    using Interface::end;

private:
    // A slot is read as an RCPtr: the two differ only in the constness they hand out.
    Ptr* Elements() const { return static_cast<Ptr*>(Base::Slots()); }
};

// Its text is its name: a list of items can say which of them it means (a combo box
// selects the item whose text equals it).
template <class T, uint32_t G = 1, uint32_t S = 0>
class LRCPtrArray : public RCPtrArray<T, G, S>, public LTaggableObject {
public:
    LRCPtrArray() = default;
    explicit LRCPtrArray(const WString& name) : mName(name) {}

    WString ToString() const override { return mName; }
    const WString& GetName() const { return mName; }
    void SetName(const WString& name) { mName = name; }

private:
    WString mName;
};

} // namespace QS
