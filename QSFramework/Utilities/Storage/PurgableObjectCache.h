#pragma once
// A fixed-capacity cache of objects that are expensive to make again (textures, display
// lists, cached fonts and bitmaps). A lookup yields the slot of its key; the caller makes
// the object when the slot is empty. A full cache reuses an empty entry or recycles the
// least recently used one, and Purge drops whatever was not used since the previous
// purge, so graphics memory stays bounded without the cache ever refusing.
//
//   PurgableObjectCache<LGLTexture, ConstRCPtr<LBitmap>, int, &BitmapHandle, 8, &GetBits<8, 4, int>> textures(256);
//   RCPtr<LGLTexture>& slot = textures.Lookup(bitmapRCPtr, false);
//   if (!slot)
//       slot = MakeTexture(bitmapRCPtr);
//
// No lock: a cache belongs to one renderer and is used on its painting thread.
#include <cstdint>
#include <vector>

#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Utilities/Storage/HashedList.h"

namespace QS {

template <class O, class K>
class PurgableCacheEntry {
public:
    virtual ~PurgableCacheEntry() = default;
    virtual bool IsPurgable() const { return !mObject; }

    // Releases the object and forgets its use; the key stays.
    void Clear()
    {
        mObject.Reset();
        mStamp = 0;
        mHits = 0;
    }

    K mKey{};
    RCPtr<O> mObject;
    int32_t mStamp = 0;  // cache clock at the last use
    uint32_t mHits = 0;  // uses, saturating
};

template <class O, class Source, class K, K (*KeyFn)(const Source&), uint32_t B, uint32_t (*BucketFn)(const K&)>
class PurgableObjectCache {
public:
    using Entry = PurgableCacheEntry<O, K>;

    explicit PurgableObjectCache(int32_t capacity) : mCapacity(capacity)
    {
        if (capacity < 1)
            QS_THROW(InvalidArgument, "a cache needs at least one entry");
        mEntries.resize(static_cast<size_t>(capacity));
    }
    PurgableObjectCache(const PurgableObjectCache&) = delete;
    PurgableObjectCache& operator=(const PurgableObjectCache&) = delete;
    virtual ~PurgableObjectCache() = default;

    // The object slot of the key's entry, taking or recycling an entry for a new key.
    // With reset, an existing entry is cleared for the caller to rebuild.
    RCPtr<O>& Get(const K& key, bool reset)
    {
        Entry** found = mIndex.Find(key, nullptr);
        Entry* entry = found != nullptr ? *found : nullptr;
        if (entry != nullptr) {
            if (reset)
                entry->Clear();
        } else if (mIndex.GetCount() < mCapacity) {
            entry = &mEntries[static_cast<size_t>(mIndex.GetCount())];
            Reassign(*entry, key, false);
        } else {
            entry = &TakeOver();
            Reassign(*entry, key, true);
        }
        if (entry->mHits != UINT32_MAX)
            ++entry->mHits;
        ++mClock;
        entry->mStamp = static_cast<int32_t>(mClock);
        return entry->mObject;
    }

    // Get with the key the cache's key function takes from the source.
    RCPtr<O>& Lookup(const Source& source, bool reset) { return Get(KeyFn(source), reset); }

    // 0 when the key's entry was cleared (the key stays, so the entry comes back for it
    // or, being empty, for another key); 1 when the key is unknown.
    int32_t Remove(const K& key)
    {
        Entry** found = mIndex.Find(key, nullptr);
        if (found == nullptr)
            return 1;
        (*found)->Clear();
        return 0;
    }

    // Clears every entry not used since the previous purge; the very last use before
    // that purge survives one more. Returns the clock.
    uint32_t Purge()
    {
        for (Entry& entry : mEntries) {
            if (static_cast<int32_t>(static_cast<uint32_t>(entry.mStamp) - static_cast<uint32_t>(mPurgeMark)) < 0)
                entry.Clear();
        }
        mPurgeMark = static_cast<int32_t>(mClock);
        return mClock;
    }

private:
    static K GetEntryID(Entry* const& entry) { return entry->mKey; }

    // The first empty entry, else the one unused longest (then fewer hits, then the
    // lowest index).
    Entry& TakeOver()
    {
        for (Entry& entry : mEntries) {
            if (entry.IsPurgable())
                return entry;
        }
        size_t victim = 0;
        uint32_t bestAge = 0;
        uint32_t bestHits = UINT32_MAX;
        for (size_t i = 0; i < mEntries.size(); ++i) {
            const uint32_t age = mClock - static_cast<uint32_t>(mEntries[i].mStamp);
            if (age > bestAge || (age == bestAge && mEntries[i].mHits < bestHits)) {
                victim = i;
                bestAge = age;
                bestHits = mEntries[i].mHits;
            }
        }
        return mEntries[victim];
    }

    void Reassign(Entry& entry, const K& key, bool indexed)
    {
        if (indexed)
            mIndex.Remove(entry.mKey);
        entry.Clear();
        entry.mKey = key;
        mIndex.Add(&entry);
    }

    int32_t mCapacity;
    uint32_t mClock = 0;
    int32_t mPurgeMark = 0;
    std::vector<Entry> mEntries;
    HashedList<Entry*, K, &PurgableObjectCache::GetEntryID, B, BucketFn> mIndex;
};

} // namespace QS
