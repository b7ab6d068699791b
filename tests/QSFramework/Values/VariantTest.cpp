// Values: conversions with their rounding and out-of-range results, equality and order,
// ownership of blocks and the reading of array items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "QSFramework/Utilities/Storage/Variant.h"

namespace VariantTests {

using QS::Variant;
using QS::VariantType;

// Runs one setter on a fresh value and returns that value, so a table row can hold in a single
// expression what otherwise takes a declaration and a call.
template <class Setter>
Variant Make(Setter set)
{
    Variant v;
    set(v);
    return v;
}

Variant Int32(int32_t x) { return Make([&](Variant& v) { v.SetInt32(x); }); }
Variant Double(double x) { return Make([&](Variant& v) { v.SetDouble(x); }); }
Variant Text(const char* x) { return Make([&](Variant& v) { v.SetString(x); }); }

// Goes through the reader to get contents the setters used here don't produce, such as a bool
// whose byte is 2. The first four bytes are the total with the 12-byte header counted in: 13 for
// one byte of content. A refused buffer is reported without stopping the test, and whatever the
// value then holds is returned.
Variant FromBytes(std::vector<uint8_t> bytes)
{
    Variant v;
    EXPECT_EQ(v.SetFromBuffer(bytes), QS::QS_S_OK);
    return v;
}

// Takes a braced list so that nested arrays read like literals: ArrayOf({Int32(1), ArrayOf({})}).
// An empty list passes a count of 0.
Variant ArrayOf(std::initializer_list<Variant> items)
{
    Variant v;
    v.SetArray(std::data(items), items.size());
    return v;
}

// Besides being ordinary limits, these are the expected results for a double that doesn't fit: the
// minimum for a signed target, whichever side it misses on, and the maximum for an unsigned one,
// even when the double is negative.
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr uint32_t kUInt32Max = std::numeric_limits<uint32_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr uint64_t kUInt64Max = std::numeric_limits<uint64_t>::max();

// Every integer conversion of one value.
struct Conversions {
    std::string_view name;
    Variant value;
    int8_t toInt8;
    int16_t toInt16;
    uint16_t toUInt16;
    int32_t toInt32;
    uint32_t toUInt32;
    int64_t toInt64;
    uint64_t toUInt64;
};

// Read as little-endian, these two bytes are 0x1234, which is what the block rows expect from
// every target wide enough to hold both.
const uint8_t kShortBlock[] = {0x34, 0x12};
// One byte longer than the widest integer target, so the rows show that the first eight bytes are
// used and the 0x09 is ignored.
const uint8_t kLongBlock[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

// Integers narrow by keeping their low bits: uint8 200 becomes int8 200 - 256 = -56, and int64
// 0x100000005 becomes int32 5. Doubles instead round and then fall back to a fixed limit when out
// of range, so the two kinds of source must not share one path. The bool row is uneven on purpose
// of its stored byte: with byte 2 the 8-bit result is 1, while the wider ones give the raw 2.
TEST(Variant, IntegerConversions)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The 8- and 16-bit results of a
    // double are the low bits of its int32 result, so -2.5 gives 0xFFFD as uint16, and 1e10, which
    // becomes 0x80000000, gives 0. A negative is judged after rounding: -0.4 is 0 for unsigned
    // targets, -1.0 is their maximum. For the float row, 0.49999997f + 0.5f is exactly 1.0f in
    // single precision but stays below 1 in double, hence 1 against 0.
    const Conversions cases[] = {
        {"empty", Variant(), 0, 0, 0, 0, 0, 0, 0},
        {"bool byte 2", FromBytes({13, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2}), 1, 2, 2, 2, 2, 2, 2},
        {"int8 -1", Make([](Variant& v) { v.SetInt8(-1); }), -1, -1, 255, -1, kUInt32Max, -1, kUInt64Max},
        {"uint8 200", Make([](Variant& v) { v.SetUInt8(200); }), -56, 200, 200, 200, 200, 200, 200},
        {"int16 -2", Make([](Variant& v) { v.SetInt16(-2); }), -2, -2, 0xFFFE, -2, 0xFFFFFFFE, -2,
         0xFFFFFFFFFFFFFFFEull},
        {"uint16 0xFFFF", Make([](Variant& v) { v.SetUInt16(0xFFFF); }), -1, -1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
         0xFFFF},
        {"int32 0x12345678", Int32(0x12345678), 0x78, 0x5678, 0x5678, 0x12345678, 0x12345678, 0x12345678,
         0x12345678},
        {"uint32 max", Make([](Variant& v) { v.SetUInt32(kUInt32Max); }), -1, -1, 0xFFFF, -1, kUInt32Max, kUInt32Max,
         kUInt32Max},
        {"int64 0x100000005", Make([](Variant& v) { v.SetInt64(0x100000005ll); }), 5, 5, 5, 5, 5, 0x100000005ll,
         0x100000005ull},
        {"uint64 max", Make([](Variant& v) { v.SetUInt64(kUInt64Max); }), -1, -1, 0xFFFF, -1, kUInt32Max, -1,
         kUInt64Max},
        {"double 2.5", Double(2.5), 3, 3, 3, 3, 3, 3, 3},
        {"double -2.5", Double(-2.5), -3, -3, 0xFFFD, -3, kUInt32Max, -3, kUInt64Max},
        {"double 1e10", Double(1e10), 0, 0, 0, kInt32Min, kUInt32Max, 10000000000ll, 10000000000ull},
        {"double -0.4", Double(-0.4), 0, 0, 0, 0, 0, 0, 0},
        {"double -1.0", Double(-1.0), -1, -1, 0xFFFF, -1, kUInt32Max, -1, kUInt64Max},
        {"double 1e30", Double(1e30), 0, 0, 0, kInt32Min, kUInt32Max, kInt64Min, kUInt64Max},
        {"double NaN", Double(std::nan("")), 0, 0, 0, kInt32Min, kUInt32Max, kInt64Min, kUInt64Max},
        {"double 4294967295.4", Double(4294967295.4), 0, 0, 0, kInt32Min, kUInt32Max, 4294967295ll,
         4294967295ull},
        // A float is rounded in single precision for the 64-bit targets only.
        {"float 0.49999997", Make([](Variant& v) { v.SetFloat(0.49999997f); }), 0, 0, 0, 0, 0, 1, 1},
        {"block of two bytes", Make([](Variant& v) { v.SetBlock(kShortBlock, 2); }), 0x34, 0x1234, 0x1234, 0x1234,
         0x1234, 0x1234, 0x1234},
        {"block of nine bytes", Make([](Variant& v) { v.SetBlock(kLongBlock, 9); }), 1, 0x0201, 0x0201, 0x04030201,
         0x04030201, 0x0807060504030201ll, 0x0807060504030201ull},
        {"external block without bytes", Make([](Variant& v) { v.SetExternalBlock(nullptr, 0); }), 0, 0, 0, 0, 0, 0,
         0},
        {"string abc gives its length", Text("abc"), 3, 3, 3, 3, 3, 3, 3},
        {"array", ArrayOf({Int32(9)}), 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Conversions& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(c.value.ToInt8(), c.toInt8);
        // The table has no uint8 column because the result has to be the same eight bits as the
        // int8 one: -56 in the table stands for 200 here.
        EXPECT_EQ(c.value.ToUInt8(), static_cast<uint8_t>(c.toInt8));
        EXPECT_EQ(c.value.ToInt16(), c.toInt16);
        EXPECT_EQ(c.value.ToUInt16(), c.toUInt16);
        EXPECT_EQ(c.value.ToInt32(), c.toInt32);
        EXPECT_EQ(c.value.ToUInt32(), c.toUInt32);
        EXPECT_EQ(c.value.ToInt64(), c.toInt64);
        EXPECT_EQ(c.value.ToUInt64(), c.toUInt64);
    }
}

// Truth isn't simply "the number is not zero". An array with one item and an external block of no
// bytes both convert to 0 and are still true, while an empty array and an empty string are false.
TEST(Variant, FloatingAndTruthConversions)
{
    struct Case {
        std::string_view name;
        Variant value;
        double toDouble;
        float toFloat;
        bool toBool;
    };
    // Expected numbers are what the target type can represent: uint32 max has no exact float and
    // becomes 4294967296, and uint64 max becomes 2^64 in both floating types. 0.1f widened to
    // double differs from 0.1, so that row casts the float.
    const Case cases[] = {
        {"empty", Variant(), 0, 0, false},
        {"bool", Make([](Variant& v) { v.SetBool(true); }), 1, 1, true},
        {"int8 -3", Make([](Variant& v) { v.SetInt8(-3); }), -3, -3, true},
        {"uint32 max", Make([](Variant& v) { v.SetUInt32(kUInt32Max); }), 4294967295.0, 4294967296.0f, true},
        {"int64 -2^40", Make([](Variant& v) { v.SetInt64(-(1ll << 40)); }), -1099511627776.0, -1099511627776.0f, true},
        {"uint64 max", Make([](Variant& v) { v.SetUInt64(kUInt64Max); }), 18446744073709551616.0,
         18446744073709551616.0f, true},
        {"float 0.1", Make([](Variant& v) { v.SetFloat(0.1f); }), static_cast<double>(0.1f), 0.1f, true},
        {"double 0.1", Double(0.1), 0.1, 0.1f, true},
        {"double -0.0 is false", Double(-0.0), -0.0, -0.0f, false},
        {"int16 zero", Make([](Variant& v) { v.SetInt16(0); }), 0, 0, false},
        {"block", Make([](Variant& v) { v.SetBlock(kShortBlock, 2); }), 0x1234, 0x1234, true},
        {"string abc", Text("abc"), 3, 3, true},
        {"empty string", Text(""), 0, 0, false},
        {"empty array", ArrayOf({}), 0, 0, false},
        {"array", ArrayOf({Variant()}), 0, 0, true},
        {"external block", Make([](Variant& v) { v.SetExternalConstBlock(kShortBlock, 0); }), 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // The comparison is exact, with no tolerance. It does not see the sign of zero, as -0.0 ==
        // 0.0 holds.
        EXPECT_EQ(c.value.ToDouble(), c.toDouble);
        EXPECT_EQ(c.value.ToFloat(), c.toFloat);
        EXPECT_EQ(c.value.ToBool(), c.toBool);
    }
    EXPECT_TRUE(Double(std::nan("")).ToBool());
}

TEST(Variant, DataAccessByCode)
{
    uint8_t external[] = {1, 2, 3};
    Variant writable;
    writable.SetExternalBlock(external, 3);
    Variant readOnly;
    readOnly.SetExternalConstBlock(external, 3);
    Variant text = Text("hi");
    Variant list = ArrayOf({Int32(1)});
    Variant number = Make([](Variant& v) { v.SetUInt16(0xABCD); });

    // Starts at a value no call here returns, so the checks show that the size is written by the
    // call.
    size_t size = 99;
    const uint8_t* bytes = number.GetConstData(size);
    ASSERT_EQ(size, 2u);
    EXPECT_EQ(bytes[0], 0xCD); // little-endian on every host
    EXPECT_EQ(bytes[1], 0xAB);
    // The same address as the read-only access, so writing through it changes the value itself and
    // not a copy.
    EXPECT_EQ(number.GetData(size), bytes);

    EXPECT_EQ(writable.GetData(size), external);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(readOnly.GetConstData(size), external);
    EXPECT_EQ(readOnly.GetData(size), nullptr); // read-only bytes are not handed out writable
    // A refusal also resets the size, which was 3 after the call before. Callers can loop up to
    // the size without looking at the pointer first.
    EXPECT_EQ(size, 0u);
    EXPECT_NE(list.GetConstData(size), nullptr);
    EXPECT_EQ(list.GetData(size), nullptr); // nor are an array's chained items
    EXPECT_EQ(Variant().GetConstData(size), nullptr);
    EXPECT_EQ(size, 0u);

    EXPECT_STREQ(text.GetString(), "hi");
    // The size counts the terminating NUL, unlike the numeric conversion of a string, which gives
    // the length without it: "hi" has size 3 but converts to 2.
    EXPECT_EQ(text.GetSize(), 3u);
    EXPECT_EQ(list.GetString(), nullptr);
}

TEST(Variant, EqualsComparesCodeAndContent)
{
    // Two arrays with the same bytes at different addresses, which is what separates comparing by
    // identity from comparing by content.
    uint8_t external[] = {1, 2};
    uint8_t sameContent[] = {1, 2};
    const auto externalOf = [](uint8_t* bytes, size_t size) {
        return Make([&](Variant& v) { v.SetExternalBlock(bytes, size); });
    };
    struct Case {
        std::string_view name;
        Variant a;
        Variant b;
        bool equal;
    };
    // The type code must match before content counts, so int32 1 and int64 1 are unequal. Content
    // is then judged by kind: doubles as numbers, which makes NaN differ from itself and -0.0
    // equal 0.0; bools by their stored byte, though 1 and 2 are both true; external blocks by
    // address; owned blocks, strings and arrays by their bytes.
    const Case cases[] = {
        {"two empties", Variant(), Variant(), true},
        {"int32 1 and uint32 1", Int32(1), Make([](Variant& v) { v.SetUInt32(1); }), false},
        {"int32 1 and int64 1", Int32(1), Make([](Variant& v) { v.SetInt64(1); }), false},
        {"int32 5 twice", Int32(5), Int32(5), true},
        {"NaN never equal", Double(std::nan("")), Double(std::nan("")), false},
        {"-0.0 equals 0.0", Double(-0.0), Double(0.0), true},
        {"bool bytes 1 and 2 differ", Make([](Variant& v) { v.SetBool(true); }),
         FromBytes({13, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2}), false},
        {"external blocks by identity", externalOf(external, 2), externalOf(sameContent, 2), false},
        {"same external block", externalOf(external, 2), externalOf(external, 2), true},
        {"owned blocks by content", Make([&](Variant& v) { v.SetBlock(external, 2); }),
         Make([&](Variant& v) { v.SetBlock(sameContent, 2); }), true},
        {"strings", Text("abc"), Text("abc"), true},
        {"strings of different text", Text("abc"), Text("abd"), false},
        {"empty arrays", ArrayOf({}), ArrayOf({}), true},
        {"arrays by bytes", ArrayOf({Int32(1), Text("x")}), ArrayOf({Int32(1), Text("x")}), true},
        {"arrays of different items", ArrayOf({Int32(1)}), ArrayOf({Int32(2)}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(c.a.Equals(c.b), c.equal);
        // Both directions are checked, since a type test made on one operand alone could pass one
        // way and fail the other.
        EXPECT_EQ(c.b.Equals(c.a), c.equal);
    }
}

// Two false columns mean that neither value comes first. That is weaker than Equals: int32 1 and
// uint32 1 are equivalent in this order, yet Equals tells them apart.
TEST(Variant, LessIsTheValueOrder)
{
    struct Case {
        std::string_view name;
        Variant a;
        Variant b;
        bool aBeforeB;
        bool bBeforeA;
    };
    // Several rows sit where a plain conversion would give a tie. As doubles, uint64 max - 1 and
    // max are both 2^64; as a 64-bit integer, 1e30 ends at the limit it is compared with. Yet 2.4
    // against int64 2 does tie, because it rounds to 2, while int16 3 against 3.5 does not. Length
    // goes before content: "zz" precedes "aaa". At equal length, block bytes are unsigned, so 0x80
    // follows 0x02, but string characters are signed, so 0x80 is -128 and precedes 'a'.
    const Case cases[] = {
        {"two empties", Variant(), Variant(), false, false},
        {"empty before a number", Variant(), Int32(-100), true, false},
        {"empty before an empty array", Variant(), ArrayOf({}), true, false},
        {"int32 signed", Int32(-1), Int32(1), true, false},
        {"uint32 unsigned", Make([](Variant& v) { v.SetUInt32(1); }), Make([](Variant& v) { v.SetUInt32(kUInt32Max); }),
         true, false},
        {"int8 signed", Make([](Variant& v) { v.SetInt8(-1); }), Make([](Variant& v) { v.SetInt8(1); }), true, false},
        {"int64 signed", Make([](Variant& v) { v.SetInt64(-1); }), Make([](Variant& v) { v.SetInt64(1ll << 40); }),
         true, false},
        {"NaN is never before", Double(std::nan("")), Double(1), false, false},
        {"int32 1 and uint32 1 compare as numbers", Int32(1), Make([](Variant& v) { v.SetUInt32(1); }), false, false},
        {"int16 and double", Make([](Variant& v) { v.SetInt16(3); }), Double(3.5), true, false},
        {"negative int64 before uint64", Make([](Variant& v) { v.SetInt64(-5); }),
         Make([](Variant& v) { v.SetUInt64(3); }), true, false},
        {"large uint64 keeps its precision", Make([](Variant& v) { v.SetUInt64(kUInt64Max - 1); }),
         Make([](Variant& v) { v.SetUInt64(kUInt64Max); }), true, false},
        {"double above 2^64 after uint64 max", Make([](Variant& v) { v.SetUInt64(kUInt64Max); }), Double(1e30), true,
         false},
        {"double below -2^63 before int64 min", Double(-1e30), Make([](Variant& v) { v.SetInt64(kInt64Min); }), true,
         false},
        {"double rounding to the same integer is equivalent", Double(2.4), Make([](Variant& v) { v.SetInt64(2); }),
         false, false},
        {"blocks: shorter first", Make([](Variant& v) { v.SetBlock("\xFF", 1); }),
         Make([](Variant& v) { v.SetBlock("\x00\x00", 2); }), true, false},
        {"blocks: unsigned bytes", Make([](Variant& v) { v.SetBlock("\x01\x02", 2); }),
         Make([](Variant& v) { v.SetBlock("\x01\x80", 2); }), true, false},
        {"strings: signed characters", Text("\x80"), Text("a"), true, false},
        {"strings: shorter first", Text("zz"), Text("aaa"), true, false},
        {"array of 2 before the same with 3", ArrayOf({Int32(1), Int32(2)}), ArrayOf({Int32(1), Int32(2), Int32(0)}),
         true, false},
        {"arrays: first differing item decides", ArrayOf({Int32(1), Int32(9)}), ArrayOf({Int32(2), Int32(0)}), true,
         false},
        {"arrays: items of different codes", ArrayOf({Int32(5)}), ArrayOf({Double(5.5)}), true, false},
        {"string against a number by bytes", Text("ab"), Int32(0), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // Checking each pair both ways also catches an order that puts both values before each
        // other, which sorting could not work with.
        EXPECT_EQ(c.a.Less(c.b), c.aBeforeB);
        EXPECT_EQ(c.b.Less(c.a), c.bBeforeA);
    }
}

TEST(Variant, IsNegative)
{
    EXPECT_TRUE(Make([](Variant& v) { v.SetInt8(-1); }).IsNegative());
    EXPECT_TRUE(Make([](Variant& v) { v.SetInt64(-1); }).IsNegative());
    EXPECT_TRUE(Make([](Variant& v) { v.SetFloat(-0.5f); }).IsNegative());
    // Negative means less than zero, so the sign bit of -0.0 alone is not enough.
    EXPECT_FALSE(Double(-0.0).IsNegative());
    // 255 has the same byte as int8 -1 above: the type decides, not the top bit. The uint64 line
    // checks the same at full width.
    EXPECT_FALSE(Make([](Variant& v) { v.SetUInt8(255); }).IsNegative());
    EXPECT_FALSE(Make([](Variant& v) { v.SetUInt64(kUInt64Max); }).IsNegative());
    // Text is not parsed as a number.
    EXPECT_FALSE(Text("-1").IsNegative());
}

// Hands out blocks from a counted heap, so a test sees which object allocated and
// freed each block. A failing one hands out nothing.
class CountingVariant : public Variant {
public:
    explicit CountingVariant(bool fail = false) : mFail(fail) {}
    // A copy would take over the counters as well, and they would then speak of blocks that
    // another object allocated.
    CountingVariant(const CountingVariant&) = delete;
    // Has to happen here: once the base destructor runs, virtual calls no longer reach this class,
    // so a calloc block still held then would miss this FreeData and its count.
    ~CountingVariant() override { Clear(); } // frees with its own allocator

    // The failing case returns before counting, so the counter holds only requests that were
    // passed on to calloc.
    uint8_t* AllocateData(size_t bytes) override
    {
        if (mFail)
            return nullptr;
        ++allocations;
        return static_cast<uint8_t*>(std::calloc(bytes, 1));
    }
    // Counts each call, even one with a null pointer, so the exact numbers expected below also
    // show that no call is made when there is nothing to free.
    void FreeData(void* data) override
    {
        ++frees;
        std::free(data);
    }

    int allocations = 0;
    int frees = 0;

private:
    bool mFail;
};

TEST(Variant, OwnedBlocksComeAndGoThroughTheValuesOwnAllocator)
{
    CountingVariant value;
    value.SetString("first");
    value.SetString("second"); // frees "first"
    value.SetInt32(3);         // frees "second"
    // Three values set but two blocks: the int32 needs none.
    EXPECT_EQ(value.allocations, 2);
    EXPECT_EQ(value.frees, 2);

    Variant source = ArrayOf({Int32(1), Text("two")});
    EXPECT_EQ(value.Assign(source), VariantType::Array);
    // One more block for the whole array, however many items it has, and none for an item on its
    // own.
    EXPECT_EQ(value.allocations, 3);
    size_t size = 0;
    size_t sourceSize = 0;
    EXPECT_NE(value.GetConstData(size), source.GetConstData(sourceSize)); // a copy, not a share
    EXPECT_TRUE(value.Equals(source));

    // Reading the item replaces the array held so far: one block taken for "two" and one given
    // back, which brings the counts to 4 and 3.
    ASSERT_EQ(source.GetArrayItem(1, value), 0); // the reader allocates through the target
    EXPECT_EQ(value.allocations, 4);
    EXPECT_EQ(value.frees, 3);
    EXPECT_STREQ(value.GetString(), "two");
    value.Clear();
    EXPECT_EQ(value.frees, 4);
    EXPECT_EQ(value.GetType(), VariantType::Empty);
}

TEST(Variant, FailedAllocationLeavesTheValueEmpty)
{
    CountingVariant value(true);
    // Needs no block, so it works even with the failing allocator. It is repeated before further
    // attempts so that an empty result proves the old number was dropped and not that nothing had
    // ever been set.
    value.SetInt32(1);
    EXPECT_EQ(value.Assign(Text("abc")), VariantType::Empty);
    EXPECT_TRUE(value.IsEmpty());
    value.SetInt32(1);
    EXPECT_EQ(value.SetString("abc"), VariantType::Empty);
    EXPECT_TRUE(value.IsEmpty());
    value.SetInt32(1);
    EXPECT_EQ(value.SetArray(nullptr, 0), VariantType::Array); // no block needed
    const Variant items[] = {Int32(1)};
    EXPECT_EQ(value.SetArray(items, 1), VariantType::Empty);
    EXPECT_TRUE(value.IsEmpty());

    // A well-formed string, 12 bytes of header and "abc" with its NUL making 0x10, so the failure
    // can come only from the allocator.
    const std::vector<uint8_t> wire = {0x10, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0, 0, 0, 'a', 'b', 'c', 0};
    EXPECT_EQ(value.SetFromBuffer(wire), QS::QS_E_FAIL);
    EXPECT_TRUE(value.IsEmpty());
}

TEST(Variant, CopiesDuplicateOwnedBytesAndShareExternalOnes)
{
    Variant text = Text("abc");
    Variant copy(text);
    size_t size = 0;
    EXPECT_NE(copy.GetString(), text.GetString());
    EXPECT_TRUE(copy.Equals(text));
    // Changing the source afterwards shows that the copy does not depend on its bytes.
    text.SetString("changed");
    EXPECT_STREQ(copy.GetString(), "abc");

    uint8_t external[] = {7};
    Variant borrowed;
    borrowed.SetExternalBlock(external, 1);
    // Default-built and then assigned, so this goes through the assignment operator where the copy
    // above used the constructor.
    Variant borrowedCopy;
    borrowedCopy = borrowed;
    EXPECT_EQ(borrowedCopy.GetConstData(size), external);

    const Variant& alias = copy;
    // An assignment that released the target's block before copying would lose "abc" here, as
    // source and target are one object.
    copy = alias; // self-assignment keeps the value
    EXPECT_STREQ(copy.GetString(), "abc");

    // An owned value without bytes copies without sharing anything.
    Variant noBytes;
    // Gives a value with the type Block and a null pointer. A copy must keep the type although
    // there are no bytes to duplicate.
    noBytes.SetBlock(nullptr, 0);
    Variant noBytesCopy(noBytes);
    EXPECT_EQ(noBytesCopy.GetType(), VariantType::Block);
    EXPECT_EQ(noBytesCopy.GetConstData(size), nullptr);
}

TEST(Variant, BuildsFromItselfAndReadsIntoItself)
{
    Variant value = Int32(4);
    // Both items point at the value about to be overwritten, so its old content must be written
    // out before it is replaced. The result is [4, 4].
    const Variant* items[] = {&value, &value};
    value.SetArrayFromPointers(items, 2);
    ASSERT_EQ(value.GetArrayCount(), 2u);
    // Keeps [4, 4] for the comparison below, since the value itself is wrapped once more and then
    // unwrapped.
    Variant list = value;
    value.SetArray(&value, 1); // [[4, 4]]
    ASSERT_EQ(value.GetArrayCount(), 1u);
    // The item's bytes lie in the block that the target owns, so that block has to outlive the
    // read.
    ASSERT_EQ(value.GetArrayItem(0, value), 0);
    EXPECT_TRUE(value.Equals(list));
    value.SetString("abc");
    // The source points one character into the string being replaced; releasing the old block
    // first would leave it dangling.
    value.SetString(value.GetString() + 1);
    EXPECT_STREQ(value.GetString(), "bc");
}

TEST(Variant, ArrayItems)
{
    const Variant list = ArrayOf({Int32(1), Text("two"), ArrayOf({Double(3.0)})});
    EXPECT_EQ(list.GetArrayCount(), 3u);
    Variant item;
    ASSERT_EQ(list.GetArrayItem(1, item), 0);
    EXPECT_STREQ(item.GetString(), "two");
    ASSERT_EQ(list.GetArrayItem(2, item), 0);
    EXPECT_EQ(item.GetType(), VariantType::Array);
    EXPECT_EQ(item.GetArrayCount(), 1u);

    // A leftover number, so the next check shows that a failed read empties its target instead of
    // leaving the old value to be taken for an item.
    item.SetInt32(8);
    EXPECT_EQ(list.GetArrayItem(5, item), -1);
    EXPECT_TRUE(item.IsEmpty());
    EXPECT_EQ(Int32(3).GetArrayItem(0, item), -1);
    EXPECT_EQ(Int32(3).GetArrayCount(), 0u);
    EXPECT_EQ(ArrayOf({}).GetArrayCount(), 0u);
    EXPECT_EQ(ArrayOf({}).GetArrayItem(0, item), -1);

    QS::Array<Variant> items;
    EXPECT_EQ(list.GetArray(items), QS::QS_S_OK);
    ASSERT_EQ(items.GetCount(), 3u);
    EXPECT_EQ(items[0].ToInt32(), 1);
    EXPECT_STREQ(items[1].GetString(), "two");
    EXPECT_EQ(items[2].GetArrayCount(), 1u);
    // An empty value counts as a list of no items and succeeds, and the three items from the call
    // before are gone. A number, below, is an invalid argument.
    EXPECT_EQ(Variant().GetArray(items), QS::QS_S_OK);
    EXPECT_EQ(items.GetCount(), 0u);
    // Gives the failing call something to clear, so the count of 0 after it means something.
    items.Add(Variant());
    EXPECT_EQ(Int32(1).GetArray(items), QS::QS_E_INVALIDARG);
    EXPECT_EQ(items.GetCount(), 0u);
}

// An array value whose bytes the writer did not make: a subclass may adopt any block.
class AdoptedArray : public Variant {
public:
    explicit AdoptedArray(const std::vector<uint8_t>& payload)
    {
        // The block comes from the value's own allocator because the value owns it after
        // AdoptBlock and will release it itself.
        uint8_t* block = AllocateData(payload.size());
        std::memcpy(block, payload.data(), payload.size());
        // The payload is the items alone, without the 12-byte header of an outer array. It is
        // adopted as given, which is how a malformed item gets into an array at all.
        AdoptBlock(block, payload.size(), VariantType::Array);
    }
};

TEST(Variant, AnItemThatCannotBeReadIsMissing)
{
    // The middle item's total, 0x0F, is right for 12 bytes of header and three letters, so the
    // third item can still be found, at offset 16 + 15 = 31. Only its content is bad.
    const AdoptedArray loose({0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 7, 0, 0, 0,   // int32 7
                              0x0F, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0, 0, 0, 'a', 'b', 'c', // string without NUL
                              0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 8, 0, 0, 0}); // int32 8
    ASSERT_EQ(loose.GetArrayCount(), 3u);
    Variant item;
    item.SetInt32(1);
    EXPECT_EQ(loose.GetArrayItem(1, item), -1);
    EXPECT_TRUE(item.IsEmpty());
    ASSERT_EQ(loose.GetArrayItem(2, item), 0) << "its place still counts";
    EXPECT_EQ(item.ToInt32(), 8);
    QS::Array<Variant> items;
    items.Add(Int32(1));
    // All or nothing: two of the three items could be read, but the list comes back empty and not
    // with a gap that would shift the later positions.
    EXPECT_EQ(loose.GetArray(items), QS::QS_E_FAIL);
    EXPECT_EQ(items.GetCount(), 0u);

    // No memory for the item's copy.
    CountingVariant starved(true);
    starved.SetInt32(1);
    // Item 1 is a string and needs a block, so the allocator is what fails here. The caller gets
    // the same -1 as for an item that does not exist.
    EXPECT_EQ(ArrayOf({Int32(1), Text("two")}).GetArrayItem(1, starved), -1);
    EXPECT_TRUE(starved.IsEmpty());
}

QS::Array<Variant> ListOf(std::initializer_list<Variant> items)
{
    QS::Array<Variant> list;
    for (const Variant& item : items)
        list.Add(item);
    return list;
}

// Lists are equal when their counts match and their items match in order, by the rule of Equals:
// int64 1 in place of int32 1 is enough to make them differ.
TEST(Variant, ListEquality)
{
    const auto a = ListOf({Int32(1), Text("x")});
    EXPECT_TRUE(QS::AreEqualVariantLists(a, ListOf({Int32(1), Text("x")})));
    EXPECT_FALSE(QS::AreEqualVariantLists(a, ListOf({Make([](Variant& v) { v.SetInt64(1); }), Text("x")})));
    EXPECT_FALSE(QS::AreEqualVariantLists(a, ListOf({Int32(1)})));
    EXPECT_TRUE(QS::AreEqualVariantLists(ListOf({}), ListOf({})));
}

} // namespace VariantTests
