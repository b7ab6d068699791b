// Parameter records and their three list types: golden bytes written out by hand from
// the layout, reading records back, and the expansion of id ranges.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/Pair.h"
#include "tests/Support/VariantBuilders.h"

namespace ParamValuesTests {

using QS::ParamDescriptor;
using QS::ParamDescriptors;
using QS::ParamRange;
using QS::ParamRanges;
using QS::ParamValue;
using QS::ParamValues;
using QS::Variant;
using QS::VariantType;
using TestValues::Int32;
using Bytes = std::vector<uint8_t>;

// Calling this with no items gives an array of zero elements, which differs from an empty Variant;
// the malformed records below rely on that.
Variant ArrayOf(std::initializer_list<Variant> items)
{
    Variant v;
    v.SetArray(std::data(items), items.size());
    return v;
}

Bytes Serialized(const Variant& list)
{
    Bytes out;
    EXPECT_EQ(list.Serialize(out), QS::QS_S_OK);
    return out;
}

// Meant for lists without sub-addresses: an address found on any record fails the test, since the
// returned ids could not show it.
std::vector<int32_t> DescriptorIDs(const ParamDescriptors& list)
{
    std::vector<int32_t> ids;
    Variant subAddress;
    for (uint32_t i = 0; i < list.GetArrayCount(); ++i) {
        int32_t id = 0;
        EXPECT_EQ(list.GetAt(i, id, subAddress), 0);
        EXPECT_TRUE(subAddress.IsEmpty());
        ids.push_back(id);
    }
    return ids;
}

TEST(ParamLists, WriteGoldenBytesAndReadThemBack)
{
    ParamValues plain;
    plain.SetSingle(ParamDescriptor(12), Int32(5));
    Variant subAddress;
    // The text takes two bytes with its terminator, which makes the sub-address 12 + 2 = 14 bytes
    // long in the golden bytes.
    subAddress.SetString("a");
    Variant on;
    on.SetBool(true);
    ParamValues addressed;
    addressed.SetSingle(ParamDescriptor(-2, subAddress), on);
    ParamRanges ranges;
    const ParamRange range{10, 3};
    ranges.Set(&range, 1);
    ParamRanges single;
    const ParamRange one{5, 1};
    // A range of one id, which expands to a single descriptor for id 5.
    single.Set(&one, 1);
    ParamDescriptors descriptors;
    descriptors.SetFromRanges(single);

    struct Case {
        std::string_view name;
        // A reference, so the entries keep their own list types behind the common base. The
        // temporary ParamValues() of the first row is bound during aggregate initialization and
        // therefore lives as long as the array.
        const Variant& list;
        Bytes bytes;
    };
    // Each variant starts with its total size, little-endian and including its own 12-byte header.
    // For id 12 the items take 16 + 16 + 12 = 44 bytes, the record 12 + 44 = 56 and the list 12 +
    // 56 = 68. A values record stores the value before the id, and the id -2 appears as FE FF FF
    // FF.
    const Case cases[] = {
        {"no values", ParamValues(), {0x0C, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0}},
        {"values: int32 5 for id 12", plain,
         {0x44, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                      // list, total 68
          0x38, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                      // record, total 56
          0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 0x05, 0, 0, 0,       // value
          0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 0x0C, 0, 0, 0,       // id
          0x0C, 0, 0, 0, 1, 0, 0, 0, 0x00, 0, 0, 0}},                    // no sub-address
        {"values: bool for id -2 at sub-address \"a\"", addressed,
         {0x43, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                      // list, total 67
          0x37, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                      // record, total 55
          0x0D, 0, 0, 0, 1, 0, 0, 0, 0x01, 0, 0, 0, 0x01,                // value
          0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, // id
          0x0E, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0, 0, 0, 'a', 0}},            // sub-address
        {"ranges: 3 ids from 10", ranges,
         {0x38, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                      // list, total 56
          0x2C, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                      // record, total 44
          0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 0x0A, 0, 0, 0,       // first id
          0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 0x03, 0, 0, 0}},     // count
        {"descriptors: id 5", descriptors,
         {0x34, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                      // list, total 52
          0x28, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                      // record, total 40
          0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 0x05, 0, 0, 0,       // id
          0x0C, 0, 0, 0, 1, 0, 0, 0, 0x00, 0, 0, 0}},                    // no sub-address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(Serialized(c.list), c.bytes);
        // One reader type serves all rows: loading restores the nested arrays without checking the
        // record shape, so ranges and descriptors also come back equal to the original.
        ParamValues read;
        ASSERT_EQ(read.SetFromBuffer(c.bytes), QS::QS_S_OK);
        EXPECT_TRUE(read.Equals(c.list));
    }

    // And the records read back.
    Variant value;
    Variant readSubAddress;
    int32_t id = 0;
    // Unlike the byte comparison, this checks that GetAt assigns the three items of a record to
    // the right outputs.
    ASSERT_EQ(addressed.GetAt(0, value, id, readSubAddress), 0);
    EXPECT_EQ(id, -2);
    EXPECT_TRUE(value.Equals(on));
    EXPECT_STREQ(readSubAddress.GetString(), "a");
    ParamRange readRange;
    ASSERT_EQ(ranges.GetAt(0, readRange), 0);
    EXPECT_EQ(readRange.mFirstID, 10);
    EXPECT_EQ(readRange.mCount, 3);
}

TEST(ParamLists, ValuesKeepTheirOrderAndReplaceTheList)
{
    Variant text;
    text.SetString("x");
    // The default record in the middle, with id -1, and the record with an empty value at the end
    // must keep their places; neither is skipped or taken as the end of the list.
    const ParamValue values[] = {
        ParamValue(ParamDescriptor(3), Int32(30)),
        ParamValue(ParamDescriptor(1, Int32(7)), text),
        ParamValue(),
        ParamValue(ParamDescriptor(2), Int32(20)),
        ParamValue(ParamDescriptor(9), Variant()),
    };
    ParamValues list;
    ASSERT_EQ(list.Set(values, 5), 0);
    ASSERT_EQ(list.GetArrayCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        Variant value;
        Variant subAddress;
        int32_t id = 0;
        ASSERT_EQ(list.GetAt(i, value, id, subAddress), 0);
        EXPECT_EQ(id, values[i].mDescriptor.mID);
        EXPECT_TRUE(value.Equals(values[i].mValue));
        EXPECT_TRUE(subAddress.Equals(values[i].mDescriptor.mSubAddress));
    }

    // A copy to compare with, since a refused Set must leave all five records as they were,
    // whether the pointer is null or the count is zero.
    const Variant before = list;
    EXPECT_EQ(list.Set(nullptr, 3), QS::kParamMissing);
    EXPECT_EQ(list.Set(values, 0), QS::kParamMissing);
    EXPECT_TRUE(list.Equals(before));

    EXPECT_EQ(list.SetSingle(ParamDescriptor(4), Int32(40)), 0);
    // The single record replaces the five earlier ones instead of being added to them.
    EXPECT_EQ(list.GetArrayCount(), 1u);

    // Queued between threads under a reference count, the list is a copy of its own.
    QS::RCPtr<QS::LWrapper<ParamValues>> queued(new QS::LWrapper<ParamValues>(list));
    // Overwrites the source after queueing. If the wrapper shared the list's storage, the queued
    // value would change as well and the two would compare equal.
    list.SetSingle(ParamDescriptor(5), Int32(50));
    EXPECT_FALSE(queued->GetValue().Equals(list));
    EXPECT_EQ(queued->GetValue().GetArrayCount(), 1u);
}

TEST(ParamLists, ReadingRecordsRefusesMissingAndMisshapenOnes)
{
    Variant value;
    Variant subAddress;
    int32_t id = 0;

    ParamValues fresh;
    EXPECT_EQ(fresh.GetType(), VariantType::Array);
    EXPECT_EQ(fresh.GetSize(), 0u);
    // The outputs get recognizable contents first, so the checks show that a missing record resets
    // the id to -1 and empties the value.
    value.SetInt32(1);
    id = 5;
    EXPECT_EQ(fresh.GetAt(0, value, id, subAddress), QS::kParamMissing);
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(value.IsEmpty());

    // The list types are variants underneath and can be made to hold a plain number. Reading a
    // record then answers "missing", as for an empty list.
    ParamValues notAList;
    notAList.SetInt32(3);
    EXPECT_EQ(notAList.GetAt(0, value, id, subAddress), QS::kParamMissing);

    // A values record needs three items, a descriptors or ranges record two.
    ParamValues fourItems;
    fourItems.Assign(ArrayOf({ArrayOf({Int32(1), Int32(2), Variant(), Variant()})}));
    // 77 is a marker: a misshapen record must not touch the sub-address, so a caller cannot take a
    // stale one for a result without checking the code.
    subAddress.SetInt32(77);
    EXPECT_EQ(fourItems.GetAt(0, value, id, subAddress), QS::kParamBadRecord);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(subAddress.ToInt32(), 77); // left as it was

    // Three items would be right for a values record but not here, so the expected count depends
    // on the list type. Index 1 is past the end and gives the other code.
    ParamDescriptors threeItems;
    threeItems.Assign(ArrayOf({ArrayOf({Int32(1), Variant(), Variant()})}));
    EXPECT_EQ(threeItems.GetAt(0, id, subAddress), QS::kParamBadRecord);
    EXPECT_EQ(threeItems.GetAt(1, id, subAddress), QS::kParamMissing);

    ParamRanges ranges;
    // The item is a number rather than an array, which counts as a bad record and not as a missing
    // one.
    ranges.Assign(ArrayOf({Int32(4)}));
    ParamRange range{7, 7};
    EXPECT_EQ(ranges.GetAt(0, range), QS::kParamBadRecord);
    // The two failures treat the output differently: a bad record leaves the range at 7, while a
    // missing one resets it to first id -1 and count 0.
    EXPECT_EQ(range.mFirstID, 7);
    EXPECT_EQ(ranges.GetAt(1, range), QS::kParamMissing);
    EXPECT_EQ(range.mFirstID, -1);
    EXPECT_EQ(range.mCount, 0);
}

TEST(ParamLists, CursorsReadWhatGetAtReads)
{
    Variant text;
    text.SetString("name");
    Variant level;
    level.SetDouble(7.5);
    Variant wide;
    wide.SetUInt16(0xFFFF);
    Variant block;
    block.SetBlock("\x01\x02", 2);
    const ParamValue values[] = {
        ParamValue(ParamDescriptor(3), Int32(30)),
        ParamValue(ParamDescriptor(1, Int32(7)), text),
        ParamValue(),
        ParamValue(ParamDescriptor(-9, text), level),
    };
    ParamValues built;
    ASSERT_EQ(built.Set(values, 4), 0);
    ParamValues notAList;
    notAList.SetInt32(3);
    // The same contents are read as values, ranges and descriptors, so a record that suits one
    // reader is misshapen for another. The lists also cover zero records and a variant that is no
    // array.
    const Variant lists[] = {
        built,
        ParamValues(),
        notAList,
        // Records of every shape: three items, two, four, none, and no array at all, with
        // ids of other codes.
        ArrayOf({ArrayOf({Int32(1), level, Variant()}), ArrayOf({wide, Variant()}), Int32(99),
                 ArrayOf({Int32(1), Int32(2), Variant(), Variant()}), ArrayOf({}),
                 ArrayOf({text, block, text}), ArrayOf({Int32(10), Int32(-3)}), ArrayOf({block, Int32(2)})}),
    };
    for (size_t l = 0; l < std::size(lists); ++l) {
        SCOPED_TRACE(l);
        ParamValues asValues;
        // Assign copies the raw contents into each list type without converting them, so GetAt and
        // the cursors work on identical data.
        asValues.Assign(lists[l]);
        ParamRanges asRanges;
        asRanges.Assign(lists[l]);
        ParamDescriptors asDescriptors;
        asDescriptors.Assign(lists[l]);
        QS::ParamValuesCursor valuesCursor(lists[l]);
        QS::ParamRangesCursor rangesCursor(lists[l]);
        QS::ParamDescriptorsCursor descriptorsCursor(lists[l]);
        // A second values cursor, because Next advances and the view form has to walk the same
        // records independently.
        QS::ParamValuesCursor viewsCursor(lists[l]);
        const uint32_t count = lists[l].GetArrayCount();
        // Outputs start alike and hold something, so what a result leaves shows.
        Variant value, subAddress, cursorValue, cursorSubAddress;
        subAddress.SetInt32(77);
        cursorSubAddress.SetInt32(77);
        int32_t id = 5, cursorID = 5;
        ParamRange range{8, 8}, cursorRange{8, 8};
        // Runs one step beyond the last record on purpose, so an empty list still gets one round
        // and the end of each list is compared too.
        for (uint32_t n = 0; n <= count; ++n) {
            SCOPED_TRACE(n);
            // Past the last record GetAt and the cursors both say the list is done.
            const int32_t result = asValues.GetAt(n, value, id, subAddress);
            ASSERT_EQ(valuesCursor.Next(cursorValue, cursorID, cursorSubAddress), result);
            EXPECT_EQ(cursorID, id);
            EXPECT_TRUE(cursorValue.Equals(value));
            EXPECT_TRUE(cursorSubAddress.Equals(subAddress));

            // Views read what the values hold, and are empty where there is no record.
            QS::VariantArrayCursor::Item valueView, subAddressView;
            int32_t viewID = 5;
            ASSERT_EQ(viewsCursor.Next(valueView, viewID, subAddressView), result);
            EXPECT_EQ(viewID, id);
            Variant viewed;
            valueView.Read(viewed);
            EXPECT_TRUE(viewed.Equals(value));
            subAddressView.Read(viewed);
            // This is where views differ from values: on a failure the value form keeps the
            // previous sub-address, while the view must be empty. Comparing it with subAddress is
            // therefore valid only for result 0.
            EXPECT_TRUE(result == 0 ? viewed.Equals(subAddress) : viewed.IsEmpty());

            ASSERT_EQ(rangesCursor.Next(cursorRange), asRanges.GetAt(n, range));
            EXPECT_EQ(cursorRange.mFirstID, range.mFirstID);
            EXPECT_EQ(cursorRange.mCount, range.mCount);

            // The id and sub-address variables are shared with the values check above. They stay
            // comparable because both sides go through the same calls in the same order.
            ASSERT_EQ(descriptorsCursor.Next(cursorID, cursorSubAddress), asDescriptors.GetAt(n, id, subAddress));
            EXPECT_EQ(cursorID, id);
            EXPECT_TRUE(cursorSubAddress.Equals(subAddress));
        }
        // A finished cursor keeps answering "missing"; it neither wraps round nor runs on.
        EXPECT_EQ(valuesCursor.Next(cursorValue, cursorID, cursorSubAddress), QS::kParamMissing);
    }
}

TEST(ParamLists, IdsOfAnyIntegerCodeAreRead)
{
    // Readers convert what they find; a double is rounded half away from zero.
    Variant id;
    // 7.6 reads as 8; cutting off the fraction would give 7.
    id.SetDouble(7.6);
    ParamValues list;
    list.Assign(ArrayOf({ArrayOf({Int32(1), id, Variant()})}));
    Variant value;
    Variant subAddress;
    int32_t readID = 0;
    ASSERT_EQ(list.GetAt(0, value, readID, subAddress), 0);
    EXPECT_EQ(readID, 8);

    Variant wide;
    // All bits of the 16-bit value are set, so a reader that took it as signed would return -1
    // instead of 65535.
    wide.SetUInt16(0xFFFF);
    ParamDescriptors descriptors;
    descriptors.Assign(ArrayOf({ArrayOf({wide, Variant()})}));
    ASSERT_EQ(descriptors.GetAt(0, readID, subAddress), 0);
    EXPECT_EQ(readID, 0xFFFF);
}

TEST(ParamLists, RangesExpandToDescriptors)
{
    // The ranges are deliberately unsorted. The ids follow the order of the ranges, giving 10, 11,
    // 12, 5, 6, and the span with count 0 adds nothing.
    const ParamRange spans[] = {{10, 3}, {20, 0}, {5, 2}};
    ParamRanges ranges;
    ASSERT_EQ(ranges.Set(spans, 3), 0);
    ParamDescriptors descriptors;
    ASSERT_EQ(descriptors.SetFromRanges(ranges), 0);
    EXPECT_EQ(DescriptorIDs(descriptors), (std::vector<int32_t>{10, 11, 12, 5, 6}));

    // A record that cannot be read counts nothing.
    ParamRanges withJunk;
    // The 99 in the middle is no record. It is passed over without an error, and the range after
    // it still expands, from -3 up to -2.
    withJunk.Assign(ArrayOf({ArrayOf({Int32(1), Int32(2)}), Int32(99), ArrayOf({Int32(-3), Int32(2)})}));
    ASSERT_EQ(descriptors.SetFromRanges(withJunk), 0);
    EXPECT_EQ(DescriptorIDs(descriptors), (std::vector<int32_t>{1, 2, -3, -2}));

    // No ranges at all is a success that replaces the previous four descriptors with an empty
    // array.
    ASSERT_EQ(descriptors.SetFromRanges(ParamRanges()), 0);
    EXPECT_EQ(descriptors.GetArrayCount(), 0u);
    EXPECT_EQ(descriptors.GetType(), VariantType::Array);

    // Setting descriptors directly keeps their sub-addresses, which ranges cannot carry.
    const ParamDescriptor chosen[] = {ParamDescriptor(4), ParamDescriptor(-9, Int32(1))};
    ASSERT_EQ(descriptors.Set(chosen, 2), 0);
    int32_t id = 0;
    Variant subAddress;
    ASSERT_EQ(descriptors.GetAt(1, id, subAddress), 0);
    EXPECT_EQ(id, -9);
    EXPECT_EQ(subAddress.ToInt32(), 1);
    // Unlike the expansion above, a direct Set with a count of zero is refused.
    EXPECT_EQ(descriptors.Set(chosen, 0), QS::kParamMissing);
}

TEST(ParamLists, ExpansionRefusesRangesItCannotHold)
{
    constexpr int32_t kMaxID = std::numeric_limits<int32_t>::max();
    constexpr int32_t kLimit = static_cast<int32_t>(ParamDescriptors::kMaxExpandedIDs);
    struct Case {
        std::string_view name;
        std::vector<ParamRange> ranges;
        bool accepted;
    };
    // In the negative-count and several-ranges rows the first range is fine by itself, so the
    // refusal must cover the whole list. A count of 2 at the largest id would need an id beyond
    // int32, whereas starting one lower ends exactly on it. The limit applies to the sum: kLimit
    // ids and one more are too many.
    const Case cases[] = {
        {"negative count", {{1, 2}, {5, -1}}, false},
        {"past the largest id", {{kMaxID, 2}}, false},
        {"up to the largest id", {{kMaxID - 1, 2}}, true},
        {"too many ids in one range", {{0, kMaxID}}, false},
        {"too many ids over several ranges", {{0, kLimit}, {0, 1}}, false},
        {"exactly the limit", {{0, kLimit / 2}, {0, kLimit / 2}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        ParamRanges ranges;
        ASSERT_EQ(ranges.Set(c.ranges.data(), static_cast<uint32_t>(c.ranges.size())), 0);
        ParamDescriptors descriptors;
        // A known content to find again, as a refused expansion must not leave a partial list
        // behind.
        const ParamDescriptor kept(42);
        descriptors.Set(&kept, 1);
        const int32_t result = descriptors.SetFromRanges(ranges);
        if (c.accepted) {
            EXPECT_EQ(result, 0);
            // Adds up the counts as unsigned numbers; only accepted rows get here, and none of
            // them has a negative count.
            uint32_t expected = 0;
            for (const ParamRange& r : c.ranges)
                expected += static_cast<uint32_t>(r.mCount);
            EXPECT_EQ(descriptors.GetArrayCount(), expected);
        } else {
            EXPECT_EQ(result, QS::kParamMissing);
            EXPECT_EQ(DescriptorIDs(descriptors), std::vector<int32_t>{42});
        }
    }
}

TEST(ParamLists, DefaultRecordsAndTheirText)
{
    const ParamValue value;
    EXPECT_EQ(value.mDescriptor.mID, -1);
    EXPECT_TRUE(value.mDescriptor.mSubAddress.IsEmpty());
    EXPECT_TRUE(value.mValue.IsEmpty());
    // The id is written as an unsigned 32-bit number, so -1 becomes 4294967295. The next check
    // shows that the sub-address is not part of the text.
    EXPECT_EQ(std::string(QS::ParamDescriptorToString(value.mDescriptor).ToUtf8().GetString()), "4294967295");
    EXPECT_EQ(std::string(QS::ParamDescriptorToString(ParamDescriptor(12, Int32(3))).ToUtf8().GetString()), "12");
    // The payload of one changed parameter reads as its id.
    const QS::LPair<ParamDescriptor, Variant, &QS::ParamDescriptorToString> change(ParamDescriptor(7), Int32(1));
    EXPECT_EQ(std::string(change.ToString().ToUtf8().GetString()), "7");

    // Arrays grow by these defaults.
    QS::Array<ParamValue> records;
    // Inserted elements have to be constructed, not just zeroed: zeroed memory would give id 0,
    // which is a valid parameter id.
    ASSERT_EQ(records.InsertCount(0, 2), 2);
    EXPECT_EQ(records[1].mDescriptor.mID, -1);
    EXPECT_TRUE(records[1].mValue.IsEmpty());
    QS::Array<ParamValues> lists;
    ASSERT_EQ(lists.InsertCount(0, 2), 2);
    // An empty list is still of type Array, so it can be told from an empty Variant.
    EXPECT_EQ(lists[0].GetType(), VariantType::Array);
    EXPECT_EQ(lists[0].GetArrayCount(), 0u);

    // Copies duplicate the variants, never share their blocks.
    Variant text;
    text.SetString("sub");
    const ParamDescriptor original(3, text);
    const ParamDescriptor copy = original;
    // Compares the two pointers, not the characters: the copy has its own block, and the next line
    // checks that the contents agree.
    EXPECT_NE(copy.mSubAddress.GetString(), original.mSubAddress.GetString());
    EXPECT_TRUE(copy.mSubAddress.Equals(original.mSubAddress));
}

} // namespace ParamValuesTests
