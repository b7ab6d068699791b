#pragma once
// Lookup by key in a fixed table of 2^B buckets (256 in every use). Each bucket is a
// short list of counted key/value pairs searched from its newest entry, so the few
// hundred textures, display lists and glyphs of a skin are found in a handful of steps.
// Adding a key that is present replaces its value: a bucket never holds a key twice.
//
//   HashedList<SCachedGlyph, uint32_t, &SCachedGlyph::GetUniqueID, 8, &GetBits<8, 0, uint32_t>> glyphs;
//   glyphs.Add(glyph);
//   SCachedGlyph* cached = glyphs.Find(code, nullptr);
//
// RCPtrMap keys reference-counted objects by their identity, at the full width of a
// pointer.
//
// No lock: each list belongs to one owner and is used on its thread.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/Pair.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {

template <class T, class K>
class IHashedList {
public:
    virtual int32_t GetCount() const = 0;
    virtual void RemoveAll() = 0;
    // True when a new entry was made, false when the key's entry was replaced.
    virtual bool Add(const T& value) = 0;
    // The value stored for the key, or the caller's default.
    virtual T* Find(const K& key, T* defaultValue) = 0;
    virtual bool Remove(const K& key) = 0;
    virtual ~IHashedList() = default;
};

// The standard bucket function: B bits of the key from bit `Shift` up.
template <uint32_t B, uint32_t Shift, class K>
uint32_t GetBits(const K& key)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(key) >> Shift) & ((1u << B) - 1);
}

template <class T, class K, K (*KeyFn)(const T&), uint32_t B, uint32_t (*BucketFn)(const K&)>
class HashedList : public IHashedList<T, K> {
    static_assert(B >= 1 && B <= 16, "a table of 2 to 65536 buckets");

public:
    using Entry = LPair<K, T, &KeyToString<K>>;

    HashedList() = default;
    HashedList(const HashedList&) = delete;
    HashedList& operator=(const HashedList&) = delete;

    int32_t GetCount() const override { return mCount; }

    void RemoveAll() override
    {
        for (Bucket& bucket : mBuckets)
            bucket.SetCount(0);
        mCount = 0;
    }

    bool Add(const T& value) override
    {
        const K key = KeyFn(value);
        Bucket& bucket = BucketOf(key);
        const int32_t at = IndexIn(bucket, key);
        if (at >= 0) {
            bucket[static_cast<uint32_t>(at)]->second = value;
            return false;
        }
        bucket.Add(RCPtr<Entry>(new Entry(key, value)));
        ++mCount;
        return true;
    }

    T* Find(const K& key, T* defaultValue) override
    {
        Bucket& bucket = BucketOf(key);
        const int32_t at = IndexIn(bucket, key);
        return at >= 0 ? &bucket[static_cast<uint32_t>(at)]->second : defaultValue;
    }

    bool Remove(const K& key) override
    {
        Bucket& bucket = BucketOf(key);
        const int32_t at = IndexIn(bucket, key);
        if (at < 0)
            return false;
        bucket.RemoveCount(static_cast<uint32_t>(at), 1);
        --mCount;
        return true;
    }

private:
    using Bucket = RCPtrArray<Entry, 1, 0>;

    Bucket& BucketOf(const K& key) { return mBuckets[BucketFn(key) & ((1u << B) - 1)]; }

    // Newest first: the index of the key's entry, or -1.
    static int32_t IndexIn(Bucket& bucket, const K& key)
    {
        for (uint32_t i = bucket.GetCount(); i > 0; --i) {
            if (bucket[i - 1]->first == key)
                return static_cast<int32_t>(i - 1);
        }
        return -1;
    }

    int32_t mCount = 0;
    Bucket mBuckets[1u << B];
};

// Bits 4-11 of an identity key: heap objects are at least 16 bytes apart.
inline uint32_t GetHandleBits(const uintptr_t& key) { return static_cast<uint32_t>(key >> 4) & 255; }

// The identity of a reference-counted object: the address of its LRefCountedObject
// part, 0 for null.
template <class T, class P>
uintptr_t GetIdentityKey(const ConstRCPtr<T, P>& objectRCPtr)
{
    return reinterpret_cast<uintptr_t>(static_cast<const LRefCountedObject*>(objectRCPtr.Get()));
}

template <class PairClass>
struct RCPtrHalfMapHelper {
    // The identity of the pair's first element, 0 for none.
    static uintptr_t GetKey(const RCPtr<PairClass>& pairRCPtr) { return pairRCPtr ? GetIdentityKey(pairRCPtr->first) : 0; }
};

// A hashed list of counted pairs, keyed by the identity of each pair's first element.
template <class PairClass, uint32_t B>
class RCPtrHalfMap
    : public HashedList<RCPtr<PairClass>, uintptr_t, &RCPtrHalfMapHelper<PairClass>::GetKey, B, &GetHandleBits> {
};

// Reference-counted key objects to reference-counted values.
template <class K, class V, uint32_t B>
class RCPtrMap : public RCPtrHalfMap<LPair<ConstRCPtr<K>, RCPtr<V>, &ToString<K, const K*>>, B> {
public:
    using MapPair = LPair<ConstRCPtr<K>, RCPtr<V>, &ToString<K, const K*>>;

    // The stored pair pointer for an identity key, or a null pointer.
    virtual const RCPtr<MapPair>* FindByKey(uintptr_t key)
    {
        return this->Find(key, const_cast<RCPtr<MapPair>*>(&NullPair()));
    }

    virtual bool RemoveByKey(uintptr_t key) { return this->Remove(key); }

    // The value set for the key object, or a null pointer.
    virtual const RCPtr<V>& Get(const ConstRCPtr<K>& keyRCPtr)
    {
        const RCPtr<MapPair>* pairRCPtr = FindByKey(GetIdentityKey(keyRCPtr));
        if (*pairRCPtr)
            return (*pairRCPtr)->second;
        return NullValue();
    }

    // True when the key object is new, false when its pair was replaced.
    virtual bool Set(const ConstRCPtr<K>& keyRCPtr, const RCPtr<V>& valueRCPtr)
    {
        return this->Add(RCPtr<MapPair>(new MapPair(keyRCPtr, valueRCPtr)));
    }

private:
    static const RCPtr<MapPair>& NullPair()
    {
        static const RCPtr<MapPair> sNull;
        return sNull;
    }
    static const RCPtr<V>& NullValue()
    {
        static const RCPtr<V> sNull;
        return sNull;
    }
};

} // namespace QS
