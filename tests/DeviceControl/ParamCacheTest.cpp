/*
 * Checks the parameter cache through its return codes and through what it passes on for
 * persistence. Store answers 0 for a change, 1 for a repeat and -1 for a refusal. A subclass
 * records the persistence calls, so each test can tell a mere store from a persisted one. The last
 * test follows sub-addresses, which turn an entry into a sorted and possibly nested list of
 * records.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "tests/Support/VariantBuilders.h"

namespace ParamCacheTests {

using QS::ParamDescriptor;
using QS::Variant;

using TestValues::Int32;
using TestValues::List;

// Takes the value first, as the expected lists below read best that way; MakeRecord wants id,
// sub-address and value.
Variant RecordVariant(const Variant& value, int32_t id, const Variant& subAddress)
{
    Variant record;
    QS::ParamValues::MakeRecord(id, subAddress, value, record);
    return record;
}

// Counts the persistence calls, which a store overrides.
class CountingCache : public LParamCache {
public:
    CountingCache() : LParamCache(12) {}
    // Replaces the base behaviour with recording. It is reached only when a Store both changes the
    // entry and passes true as its last argument.
    int32_t StorePersistedValue(int32_t relativeID, const Variant& value) override
    {
        persisted.push_back({relativeID, value});
        return 0;
    }
    struct Call {
        int32_t id;
        Variant value;
    };
    std::vector<Call> persisted;
};

TEST(ParamCache, PlainEntries)
{
    QS::RCPtr<CountingCache> cache(new CountingCache);
    Variant out;
    // With 12 entries the valid ids are 0 to 11, so 12 and -1 are refused on either side of the
    // range.
    EXPECT_EQ(cache->Store(ParamDescriptor(12), Int32(1), true), -1);
    EXPECT_EQ(cache->Lookup(ParamDescriptor(12), out), -1);
    EXPECT_EQ(cache->Store(ParamDescriptor(-1), Int32(1), true), -1);

    EXPECT_EQ(cache->Store(ParamDescriptor(2), Int32(256), true), 0);
    EXPECT_EQ(cache->Store(ParamDescriptor(2), Int32(256), true), 1);
    Variant asUnsigned;
    asUnsigned.SetUInt32(256);
    EXPECT_EQ(cache->Store(ParamDescriptor(2), asUnsigned, false), 0); // another type is a change
    // Three stores succeeded but one was persisted: the second was a repeat and the third passed
    // false.
    ASSERT_EQ(cache->persisted.size(), 1u);
    EXPECT_EQ(cache->persisted[0].id, 2);
    // The unsigned type comes back, so the third store replaced the entry even though the number
    // stayed 256.
    EXPECT_EQ(cache->Lookup(ParamDescriptor(2), out), 0);
    EXPECT_EQ(out.GetType(), QS::VariantType::UInt32);
}

// A second store of a key tells a repeat (1, nothing stored or persisted) from a
// change (0): same type and same content, nothing looser.
TEST(ParamCache, TellsARepeatFromAChange)
{
    Variant text;
    text.SetString("Deck A");
    Variant otherText;
    otherText.SetString("Deck B");
    Variant notANumber;
    // NaN compares unequal to itself, so storing it twice is two changes, and both are persisted.
    notANumber.SetDouble(std::numeric_limits<double>::quiet_NaN());
    Variant one;
    one.SetDouble(1.0);
    Variant unsignedOne;
    unsignedOne.SetUInt32(1);
    struct Case {
        const char* name;
        ParamDescriptor key;
        Variant first;
        Variant second;
        int32_t secondResult;
    };
    const Case cases[] = {
        {"same integer", ParamDescriptor(2), Int32(256), Int32(256), 1},
        {"other integer", ParamDescriptor(2), Int32(256), Int32(512), 0},
        {"same number, other type", ParamDescriptor(2), Int32(1), unsignedOne, 0},
        {"integer and double", ParamDescriptor(4), Int32(1), one, 0},
        {"same double", ParamDescriptor(4), one, one, 1},
        {"not a number is never the same", ParamDescriptor(4), notANumber, notANumber, 0},
        {"same text", ParamDescriptor(9), text, text, 1},
        {"other text", ParamDescriptor(9), text, otherText, 0},
        {"same list", ParamDescriptor(3), List({Int32(64), Int32(4096)}), List({Int32(64), Int32(4096)}), 1},
        {"list with another item", ParamDescriptor(3), List({Int32(64), Int32(4096)}), List({Int32(64), Int32(32)}), 0},
        {"same addressed value", ParamDescriptor(5, Int32(7)), Int32(1), Int32(1), 1},
        {"other addressed value", ParamDescriptor(5, Int32(7)), Int32(1), Int32(2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache per row makes the first store a change, whatever key the earlier rows used.
        QS::RCPtr<CountingCache> cache(new CountingCache);
        ASSERT_EQ(cache->Store(c.key, c.first, true), 0);
        EXPECT_EQ(cache->Store(c.key, c.second, true), c.secondResult);
        // The first store is persisted in each row; the second adds a call only when it answered
        // 0.
        EXPECT_EQ(cache->persisted.size(), c.secondResult == 0 ? 2u : 1u);
    }
}

TEST(ParamCache, SubAddressedRecordLists)
{
    QS::RCPtr<CountingCache> cache(new CountingCache);
    Variant out;
    Variant boolTrue;
    boolTrue.SetBool(true);

    // A plain entry is given up for a record list.
    ASSERT_EQ(cache->Store(ParamDescriptor(3), Int32(5), false), 0);
    ASSERT_EQ(cache->Store(ParamDescriptor(3, Int32(7)), boolTrue, false), 0);
    ASSERT_EQ(cache->Lookup(ParamDescriptor(3), out), 0);
    // The plain 5 is gone: the entry is now a list whose one record holds true under sub-address
    // 7.
    EXPECT_TRUE(out.Equals(List({RecordVariant(boolTrue, 3, Int32(7))})));

    // A two-step path nests one list in a record of another.
    ASSERT_EQ(cache->Store(ParamDescriptor(4, List({Int32(1), Int32(2)})), Int32(10), true), 0);
    ASSERT_EQ(cache->Lookup(ParamDescriptor(4), out), 0);
    EXPECT_TRUE(out.Equals(List({RecordVariant(List({RecordVariant(Int32(10), 4, Int32(2))}), 4, Int32(1))})));
    EXPECT_EQ(cache->Lookup(ParamDescriptor(4, List({Int32(1), Int32(2)})), out), 0);
    EXPECT_TRUE(out.Equals(Int32(10)));
    // Step 1 exists but 9 does not. A missing record answers 1 and clears out, unlike the -1 of a
    // refused lookup.
    EXPECT_EQ(cache->Lookup(ParamDescriptor(4, List({Int32(1), Int32(9)})), out), 1);
    EXPECT_TRUE(out.IsEmpty());
    // Of the stores in this test so far, only the one with the two-step path passed true.
    ASSERT_EQ(cache->persisted.size(), 1u);

    // Records stay sorted by sub-address; storing empty removes, twice answers 1.
    ASSERT_EQ(cache->Store(ParamDescriptor(5, Int32(9)), Int32(90), false), 0);
    ASSERT_EQ(cache->Store(ParamDescriptor(5, Int32(1)), Int32(10), false), 0);
    ASSERT_EQ(cache->Lookup(ParamDescriptor(5), out), 0);
    EXPECT_TRUE(out.Equals(List({RecordVariant(Int32(10), 5, Int32(1)), RecordVariant(Int32(90), 5, Int32(9))})));
    EXPECT_EQ(cache->Store(ParamDescriptor(5, Int32(9)), Variant(), false), 0);
    EXPECT_EQ(cache->Store(ParamDescriptor(5, Int32(9)), Variant(), false), 1);
    // Removing the record at 9 left the one at 1 in place, so storing 10 there again is a repeat.
    EXPECT_EQ(cache->Store(ParamDescriptor(5, Int32(1)), Int32(10), false), 1);

    // A refused sub-address leaves a plain entry as it was.
    Variant borrowed;
    const uint8_t bytes[] = {1};
    borrowed.SetExternalConstBlock(bytes, sizeof bytes);
    Variant notANumber;
    notANumber.SetDouble(std::numeric_limits<double>::quiet_NaN());
    // The refused kinds are an empty step, a path with no steps, a block that merely points at
    // outside memory, and NaN, which could not be matched again. Some appear alone and some inside
    // a list, because each step has to be checked.
    const Variant refusedPaths[] = {
        List({Int32(1), Variant()}), List({}), borrowed, List({Int32(1), borrowed}), notANumber, List({notANumber}),
    };
    for (const Variant& refused : refusedPaths) {
        ASSERT_EQ(cache->Store(ParamDescriptor(6), Int32(1), false), 0);
        EXPECT_EQ(cache->Store(ParamDescriptor(6, refused), Int32(2), false), -1);
        EXPECT_EQ(cache->Lookup(ParamDescriptor(6), out), 0);
        EXPECT_TRUE(out.Equals(Int32(1)));
        // Empties the entry so that the ASSERT at the top of the next round sees a change; with 1
        // still stored it would answer 1 instead of 0.
        ASSERT_EQ(cache->Store(ParamDescriptor(6), Variant(), false), 0);
    }
    // A plain entry read with a sub-address is refused.
    ASSERT_EQ(cache->Store(ParamDescriptor(7), Int32(1), false), 0);
    EXPECT_EQ(cache->Lookup(ParamDescriptor(7, Int32(1)), out), -1);
}

} // namespace ParamCacheTests
