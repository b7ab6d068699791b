// The purgeable object cache: entries taken in order, the least recently used one
// recycled, empty entries reused first, and the purge by age.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "QSFramework/Utilities/Storage/PurgableObjectCache.h"

namespace PurgableObjectCacheTests {

// A made object: its number tells which fill a slot holds.
class Made : public virtual QS::LRefCountedObject {
public:
    explicit Made(int32_t number) : mNumber(number) {}
    int32_t mNumber;
};

int32_t Identity(const int32_t& key) { return key; }
using Cache = QS::PurgableObjectCache<Made, int32_t, int32_t, &Identity, 8, &QS::GetBits<8, 4, int32_t>>;

// Gets the key's slot and fills it when it is empty; returns the slot.
QS::RCPtr<Made>& Use(Cache& cache, int32_t key, bool reset = false)
{
    QS::RCPtr<Made>& slot = cache.Get(key, reset);
    if (!slot)
        slot = QS::RCPtr<Made>(new Made(key));
    return slot;
}

TEST(PurgableObjectCache, FillsInOrderThenRecyclesTheLeastRecentlyUsed)
{
    Cache cache(256);
    std::vector<const QS::RCPtr<Made>*> slots;
    for (int32_t key = 0; key < 256; ++key)
        slots.push_back(&Use(cache, key * 16));
    for (size_t i = 1; i < slots.size(); ++i)
        ASSERT_EQ(reinterpret_cast<const char*>(slots[i]) - reinterpret_cast<const char*>(slots[i - 1]),
                  reinterpret_cast<const char*>(slots[1]) - reinterpret_cast<const char*>(slots[0]));

    Use(cache, 0); // key 0 is fresh again; key 16 is now the oldest
    QS::RCPtr<Made>& recycled = cache.Get(9999, false);
    EXPECT_EQ(&recycled, slots[1]);
    EXPECT_FALSE(recycled); // the caller makes the object
    EXPECT_FALSE(cache.Get(16, false)); // 16 was pushed out: it comes back empty
}

TEST(PurgableObjectCache, PrefersAnEmptyEntryAndBreaksTiesByIndex)
{
    Cache cache(4);
    QS::RCPtr<Made>* slot[4];
    for (int32_t key = 0; key < 4; ++key)
        slot[key] = &Use(cache, key);
    Use(cache, 0);
    Use(cache, 1);

    // An emptied entry is taken first, even though key 2 is older.
    EXPECT_EQ(cache.Remove(3), 0);
    EXPECT_EQ(&cache.Get(50, false), slot[3]);
    *slot[3] = QS::RCPtr<Made>(new Made(50));

    // Entries of equal age and hits go by the lower index. Emptied entries refilled
    // without a lookup have age and hits from zero alike.
    EXPECT_EQ(cache.Remove(0), 0);
    EXPECT_EQ(cache.Remove(1), 0);
    *slot[0] = QS::RCPtr<Made>(new Made(100));
    *slot[1] = QS::RCPtr<Made>(new Made(101));
    EXPECT_EQ(&cache.Get(60, false), slot[0]);
}

TEST(PurgableObjectCache, ResetAndRemoveEmptyTheSlotButKeepTheEntry)
{
    Cache cache(4);
    QS::RCPtr<Made>& slot = Use(cache, 7);
    EXPECT_EQ(&cache.Get(7, true), &slot);
    EXPECT_FALSE(slot);

    Use(cache, 7);
    EXPECT_EQ(cache.Remove(8), 1);
    EXPECT_EQ(cache.Remove(7), 0);
    EXPECT_FALSE(slot);
    EXPECT_EQ(&cache.Lookup(7, false), &slot); // the same entry for the same key
}

TEST(PurgableObjectCache, PurgeKeepsWhatWasUsedSinceThePreviousPurge)
{
    Cache cache(4);
    QS::RCPtr<Made>& a = Use(cache, 1);
    cache.Purge();
    EXPECT_TRUE(a); // used right before this purge
    QS::RCPtr<Made>& b = Use(cache, 2);
    cache.Purge();
    EXPECT_TRUE(a); // the last use before the previous purge survives one more
    EXPECT_TRUE(b);
    Use(cache, 2);
    EXPECT_EQ(cache.Purge(), 3u);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
}


// A shape as the renderers' sources are: the cache keys it by its handle.
struct Shape {
    int32_t handle = 0;
};
int32_t GetHandle(const Shape& shape) { return shape.handle; }
using ShapeCache = QS::PurgableObjectCache<Made, Shape, int32_t, &GetHandle, 8, &QS::GetBits<8, 4, int32_t>>;

enum class Op { Fill, Leave, Discard, Remove, Purge };

// Lookup steps (Fill: make the object when the slot is empty; Leave: do not; Discard:
// look up with discard, then fill) expect the entry index and whether the slot came back
// empty. Remove expects its answer, Purge the clock it returns. After every step `holding`
// lists the keys whose objects are alive, ascending.
struct Step {
    Op op;
    int32_t key;
    int32_t expected;
    bool empty;
    std::vector<int32_t> holding;
};

struct CacheCase {
    const char* name;
    int32_t capacity;
    std::vector<Step> steps;
};

// Keys 1..15 share bucket 0 and 0x1001 its neighbour in bucket 0 too, so these also
// walk a bucket with several keys.
const CacheCase kCacheCases[] = {
    {"least recently used is evicted",
     2,
     {{Op::Fill, 10, 0, true, {10}},
      {Op::Fill, 11, 1, true, {10, 11}},
      {Op::Fill, 12, 0, true, {11, 12}},  // 10 has the oldest stamp
      {Op::Fill, 11, 1, false, {11, 12}}, // hit
      {Op::Fill, 13, 0, true, {11, 13}},  // 12 is now the oldest
      {Op::Fill, 10, 1, true, {10, 13}}}},
    {"an empty entry is taken before any eviction",
     2,
     {{Op::Leave, 10, 0, true, {}},
      {Op::Fill, 11, 1, true, {11}},
      {Op::Fill, 12, 0, true, {11, 12}}, // 10's empty entry, 11 stays although older
      {Op::Fill, 10, 1, true, {10, 12}}}},
    {"discard empties the same entry for a rebuild",
     2,
     {{Op::Fill, 10, 0, true, {10}},
      {Op::Discard, 10, 0, true, {10}},
      {Op::Fill, 10, 0, false, {10}}}},
    {"remove answers 0 for a known key, even an empty one, 1 for an unknown",
     16,
     {{Op::Fill, 1, 0, true, {1}},
      {Op::Leave, 2, 1, true, {1}},
      {Op::Remove, 2, 0, false, {1}},
      {Op::Remove, 1, 0, false, {}},
      {Op::Remove, 3, 1, false, {}},
      {Op::Fill, 1, 0, true, {1}}, // the key stayed in the index with its entry
      {Op::Fill, 3, 2, true, {1, 3}}}},
    {"purge twice keeps only the last use before the first",
     16,
     {{Op::Fill, 1, 0, true, {1}},
      {Op::Fill, 2, 1, true, {1, 2}},
      {Op::Fill, 0x1001, 2, true, {1, 2, 0x1001}},
      {Op::Purge, 0, 3, false, {1, 2, 0x1001}},
      {Op::Purge, 0, 3, false, {0x1001}},
      {Op::Fill, 1, 0, true, {1, 0x1001}}}},
    {"purge keeps what was used since and the last before",
     16,
     {{Op::Fill, 1, 0, true, {1}},
      {Op::Fill, 2, 1, true, {1, 2}},
      {Op::Fill, 3, 2, true, {1, 2, 3}},
      {Op::Purge, 0, 3, false, {1, 2, 3}},
      {Op::Fill, 1, 0, false, {1, 2, 3}},
      {Op::Purge, 0, 4, false, {1, 3}},
      {Op::Fill, 4, 3, true, {1, 3, 4}}}}, // never-used entries still come first
    {"a full large cache evicts the one entry left behind",
     256,
     {}}, // filled below: keys 0..255 spread over every bucket, then key 0 used again
};

// The large case: 256 keys fill the cache, key 0 is used again, and a new key takes
// entry 1, the least recently used.
std::vector<Step> LargeSteps()
{
    std::vector<Step> steps;
    std::vector<int32_t> holding;
    for (int32_t i = 0; i < 256; ++i) {
        holding.push_back(i * 16);
        steps.push_back({Op::Fill, i * 16, i, true, holding});
    }
    steps.push_back({Op::Fill, 0, 0, false, holding});
    holding.erase(holding.begin() + 1);
    holding.push_back(9999);
    steps.push_back({Op::Fill, 9999, 1, true, holding});
    holding.erase(std::find(holding.begin(), holding.end(), 32));
    holding.push_back(16);
    std::sort(holding.begin(), holding.end());
    steps.push_back({Op::Fill, 16, 2, true, holding});
    return steps;
}

TEST(PurgableObjectCache, StepsGiveTheExpectedEntryAndVictim)
{
    for (const CacheCase& c : kCacheCases) {
        SCOPED_TRACE(c.name);
        ShapeCache cache(c.capacity);
        const std::vector<Step> steps = c.steps.empty() ? LargeSteps() : c.steps;
        const QS::RCPtr<Made>* first = nullptr; // entry 0's slot: the first lookup's
        std::vector<const QS::RCPtr<Made>*> slots(static_cast<size_t>(c.capacity), nullptr);
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            SCOPED_TRACE(i);
            if (step.op == Op::Remove) {
                EXPECT_EQ(cache.Remove(step.key), step.expected);
            } else if (step.op == Op::Purge) {
                EXPECT_EQ(cache.Purge(), static_cast<uint32_t>(step.expected));
            } else {
                QS::RCPtr<Made>& slot = cache.Lookup(Shape{step.key}, step.op == Op::Discard);
                if (first == nullptr)
                    first = &slot;
                const auto entry = (reinterpret_cast<const char*>(&slot) - reinterpret_cast<const char*>(first)) /
                                   static_cast<std::ptrdiff_t>(sizeof(ShapeCache::Entry));
                EXPECT_EQ(entry, step.expected);
                EXPECT_EQ(!slot, step.empty);
                if (!slot && step.op != Op::Leave)
                    slot = QS::RCPtr<Made>(new Made(step.key));
                if (entry >= 0 && entry < c.capacity)
                    slots[static_cast<size_t>(entry)] = &slot;
            }
            std::vector<int32_t> holding;
            for (const QS::RCPtr<Made>* slot : slots) {
                if (slot != nullptr && *slot)
                    holding.push_back((*slot)->mNumber);
            }
            std::sort(holding.begin(), holding.end());
            ASSERT_EQ(holding, step.holding);
        }
    }
}

// Image keys are whole pointers: keys that differ only above bit 31 are different keys.
uintptr_t Address(const uintptr_t& key) { return key; }
using AddressCache = QS::PurgableObjectCache<Made, uintptr_t, uintptr_t, &Address, 8, &QS::GetBits<8, 4, uintptr_t>>;

TEST(PurgableObjectCache, KeysOfPointerWidth)
{
    if (sizeof(uintptr_t) < 8)
        GTEST_SKIP() << "pointers of 32 bits";
    AddressCache cache(4);
    const uintptr_t low = 0x1230;
    const uintptr_t high = low | static_cast<uintptr_t>(1) << 40;
    QS::RCPtr<Made>& a = cache.Lookup(low, false);
    a = QS::RCPtr<Made>(new Made(1));
    QS::RCPtr<Made>& b = cache.Lookup(high, false);
    EXPECT_NE(&a, &b);
    EXPECT_FALSE(b);
    EXPECT_EQ(&cache.Lookup(low, false), &a);
    EXPECT_EQ(cache.Remove(high), 0);
    EXPECT_EQ(cache.Remove(high + 16), 1);
}

} // namespace PurgableObjectCacheTests
