// Lists of records written straight into one block, and the forward cursor that reads
// array items where they lie: both must give exactly what building each record on its
// own and reading items one by one give.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "QSFramework/Utilities/Storage/Variant.h"
#include "QSFramework/Utilities/Storage/VariantArrayCursor.h"

namespace VariantRecordsTests {

using QS::Variant;
using QS::VariantArrayCursor;
using QS::VariantType;
using Bytes = std::vector<uint8_t>;

template <class Setter>
Variant Make(Setter set)
{
    Variant v;
    set(v);
    return v;
}

Variant Int32(int32_t x) { return Make([&](Variant& v) { v.SetInt32(x); }); }
Variant Text(const char* x) { return Make([&](Variant& v) { v.SetString(x); }); }

Variant ArrayOf(std::vector<Variant> items)
{
    Variant v;
    v.SetArray(items.data(), items.size());
    return v;
}

// `levels` arrays around int32 5.
Variant Nested(uint32_t levels)
{
    Variant inner = Int32(5);
    for (uint32_t i = 0; i < levels; ++i)
        inner = ArrayOf({inner});
    return inner;
}

Bytes Serialized(const Variant& value)
{
    Bytes out;
    EXPECT_EQ(value.Serialize(out), QS::QS_S_OK);
    return out;
}

uint8_t kExternal[] = {0x0A, 0x0B, 0x0C};

// Items of the kinds a record carries.
std::vector<Variant> SampleItems()
{
    return {
        Variant(),
        Make([](Variant& v) { v.SetBool(true); }),
        Make([](Variant& v) { v.SetInt16(-2); }),
        Int32(-5),
        Make([](Variant& v) { v.SetDouble(2.5); }),
        Make([](Variant& v) { v.SetUInt64(0x0102030405060708ull); }),
        Text("KOLDIVANT"),
        Make([](Variant& v) { v.SetBlock("\x01\x02\x03\x04\x05", 5); }),
        Make([](Variant& v) { v.SetExternalBlock(kExternal, sizeof(kExternal)); }),
        Make([](Variant& v) { v.SetExternalConstBlock(kExternal, 0); }), // travels as empty
        ArrayOf({Int32(1), Text("two")}),
        ArrayOf({}),
    };
}

TEST(VariantRecords, WritesWhatBuildingEachRecordAloneWrites)
{
    const std::vector<Variant> items = SampleItems();
    // Every item in each of the three places of a record, beside the others.
    const size_t count = items.size();
    std::vector<Variant> records(count);
    for (size_t i = 0; i < count; ++i) {
        const Variant* record[] = {&items[i], &items[(i + 1) % count], &items[(i + 5) % count]};
        records[i].SetArrayFromPointers(record, 3);
    }
    Variant expected;
    expected.SetArray(records.data(), count);

    Variant written;
    written.SetInt32(1);
    EXPECT_EQ(written.SetArrayOfRecords<3>(count, [&](size_t i) {
        return std::array<const Variant*, 3>{&items[i], &items[(i + 1) % count], &items[(i + 5) % count]};
    }), VariantType::Array);
    EXPECT_EQ(Serialized(written), Serialized(expected));

    // No records, and a null item for the empty value.
    EXPECT_EQ(written.SetArrayOfRecords<2>(0, [](size_t) { return std::array<const Variant*, 2>{}; }), VariantType::Array);
    EXPECT_EQ(Serialized(written), Serialized(ArrayOf({})));
    const Variant seven = Int32(7);
    written.SetArrayOfRecords<2>(1, [&](size_t) { return std::array<const Variant*, 2>{&seven, nullptr}; });
    EXPECT_EQ(Serialized(written), Serialized(ArrayOf({ArrayOf({seven, Variant()})})));
}

TEST(VariantRecords, ARecordTheReaderCouldNotTakeIsWrittenEmpty)
{
    // A record's items sit two levels into the list, so an item may hold two levels
    // fewer than an outermost array.
    constexpr uint32_t kMax = Variant::kMaxArrayDepth;
    struct Case {
        std::string_view name;
        Variant item;
        bool kept;
    };
    const Case cases[] = {
        {"as deep as the list takes", Nested(kMax - 2), true},
        {"one level deeper", Nested(kMax - 1), false},
        {"as deep as a value may be", Nested(kMax), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // The item first in the first record, and after a good item in the last, where
        // nothing of the good item may be written past the list's end.
        const Variant one = Int32(1);
        Variant list;
        ASSERT_EQ(list.SetArrayOfRecords<2>(3, [&](size_t i) {
            return std::array<const Variant*, 2>{i == 0 ? &c.item : &one, i == 2 ? &c.item : &one};
        }), VariantType::Array);
        Variant read;
        ASSERT_EQ(read.SetFromBuffer(Serialized(list)), QS::QS_S_OK) << "every list is one the reader takes";
        ASSERT_EQ(read.GetArrayCount(), 3u);
        for (uint32_t n : {0u, 2u}) {
            Variant record;
            ASSERT_EQ(read.GetArrayItem(n, record), 0);
            EXPECT_EQ(record.GetType(), c.kept ? VariantType::Array : VariantType::Empty);
        }
        Variant second;
        ASSERT_EQ(read.GetArrayItem(1, second), 0);
        EXPECT_TRUE(second.Equals(ArrayOf({one, one})));
    }
}

TEST(VariantRecords, AListMayHoldItselfAsAnItem)
{
    Variant list = ArrayOf({Int32(3)});
    const Variant before = list;
    list.SetArrayOfRecords<1>(2, [&](size_t) { return std::array<const Variant*, 1>{&list}; });
    EXPECT_TRUE(list.Equals(ArrayOf({ArrayOf({before}), ArrayOf({before})})));
}

// An array value whose bytes the writer did not make: a subclass may adopt any block.
class AdoptedArray : public Variant {
public:
    explicit AdoptedArray(const Bytes& payload)
    {
        uint8_t* block = AllocateData(payload.size());
        std::memcpy(block, payload.data(), payload.size());
        AdoptBlock(block, payload.size(), VariantType::Array);
    }
};

TEST(VariantArrayCursor, ReadsEveryItemAsGetArrayItemDoes)
{
    std::vector<Variant> items = SampleItems();
    items.push_back(ArrayOf(SampleItems()));
    // The old code numbering (format 0): bool true, then a string of two texts.
    Variant legacy;
    ASSERT_EQ(legacy.SetFromBuffer(Bytes{0x30, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 0, 0,     // array
                                         0x0D, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 1,  // bool
                                         0x17, 0, 0, 0, 0, 0, 0, 0, 0x09, 0, 0, 0,     // string
                                         '4', '2', 0, 'x', 'y', 0, 'z', 'w', 0, 0, 0}),
              QS::QS_S_OK);
    const Variant lists[] = {ArrayOf(items), legacy, ArrayOf({})};
    for (const Variant& list : lists) {
        VariantArrayCursor cursor(list);
        VariantArrayCursor::Item item;
        uint32_t n = 0;
        for (; cursor.Next(item); ++n) {
            SCOPED_TRACE(n);
            Variant expected;
            ASSERT_EQ(list.GetArrayItem(n, expected), 0);
            Variant read = Int32(99);
            item.Read(read);
            EXPECT_EQ(read.GetType(), expected.GetType());
            EXPECT_TRUE(read.Equals(expected));
            EXPECT_EQ(item.ToInt32(), expected.ToInt32());
            // An item's own items, one level down.
            VariantArrayCursor inner = item.Items();
            VariantArrayCursor::Item innerItem;
            EXPECT_EQ(inner.Next(innerItem), expected.GetArrayCount() != 0);
        }
        EXPECT_EQ(n, list.GetArrayCount());
        EXPECT_FALSE(cursor.Next(item));
    }
}

TEST(VariantArrayCursor, NothingButAWellFormedArrayHasItems)
{
    const AdoptedArray loose({0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 7, 0, 0, 0,   // int32 7
                              0x0F, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0, 0, 0, 'a', 'b', 'c'}); // string without NUL
    const AdoptedArray cut({0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 7, 0, 0}); // total past the end
    const Variant notAnArray = Int32(4);
    const Variant copied = loose; // a copy is no more checked than what it copies
    const Variant* values[] = {&loose, &cut, &notAnArray, &copied};
    for (const Variant* value : values) {
        VariantArrayCursor cursor(*value);
        VariantArrayCursor::Item item;
        EXPECT_FALSE(cursor.Next(item));
    }
}

} // namespace VariantRecordsTests
