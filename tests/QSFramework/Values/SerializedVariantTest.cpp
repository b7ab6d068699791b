// The wire form of values: golden bytes written out by hand from the layout (header
// {total, format, code}, little-endian, then the payload), and the reader's refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "QSFramework/Utilities/Storage/Variant.h"

namespace SerializedVariantTests {

using QS::Variant;
using QS::VariantType;
using Bytes = std::vector<uint8_t>;

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failure the
// caller still gets whatever bytes were written.
Bytes Serialized(const Variant& value)
{
    Bytes out;
    EXPECT_EQ(value.Serialize(out), QS::QS_S_OK);
    return out;
}

Variant Int32(int32_t v)
{
    Variant out;
    out.SetInt32(v);
    return out;
}

// The result holds copies of the items: the table below returns such arrays from lambdas whose
// locals are gone by the time the value is used.
Variant Array(std::initializer_list<const Variant*> items)
{
    Variant out;
    out.SetArrayFromPointers(std::data(items), items.size());
    return out;
}

// One value with its exact wire form. make is a function, so the value is built while the test
// runs and not during static initialisation.
struct Golden {
    std::string_view name;
    std::function<Variant()> make;
    Bytes bytes;
};

const uint8_t kBlockBytes[] = {0x01, 0x02, 0x03};

// The total counts the 12 header bytes. For uint16 0x1234 it is 12 + 2 = 14 (0x0E), then format 1,
// code 5, and the payload low byte first: 34 12. Negative numbers are two's complement, so int16
// -2 is FE FF. Float 1.5 is 0x3FC00000, hence 00 00 C0 3F. A string's payload includes its NUL:
// "abc" takes 12 + 4 = 16.
const Golden kGolden[] = {
    {"empty", [] { return Variant(); }, {0x0C, 0, 0, 0, 1, 0, 0, 0, 0x00, 0, 0, 0}},
    {"bool true", [] { Variant v; v.SetBool(true); return v; }, {0x0D, 0, 0, 0, 1, 0, 0, 0, 0x01, 0, 0, 0, 0x01}},
    {"int8 -2", [] { Variant v; v.SetInt8(-2); return v; }, {0x0D, 0, 0, 0, 1, 0, 0, 0, 0x02, 0, 0, 0, 0xFE}},
    {"uint8 200", [] { Variant v; v.SetUInt8(200); return v; }, {0x0D, 0, 0, 0, 1, 0, 0, 0, 0x03, 0, 0, 0, 0xC8}},
    {"int16 -2", [] { Variant v; v.SetInt16(-2); return v; }, {0x0E, 0, 0, 0, 1, 0, 0, 0, 0x04, 0, 0, 0, 0xFE, 0xFF}},
    {"uint16 0x1234", [] { Variant v; v.SetUInt16(0x1234); return v; },
     {0x0E, 0, 0, 0, 1, 0, 0, 0, 0x05, 0, 0, 0, 0x34, 0x12}},
    {"int32 -5", [] { return Int32(-5); }, {0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF}},
    {"uint32 0xDEADBEEF", [] { Variant v; v.SetUInt32(0xDEADBEEF); return v; },
     {0x10, 0, 0, 0, 1, 0, 0, 0, 0x07, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE}},
    {"float 1.5", [] { Variant v; v.SetFloat(1.5f); return v; },
     {0x10, 0, 0, 0, 1, 0, 0, 0, 0x08, 0, 0, 0, 0x00, 0x00, 0xC0, 0x3F}},
    {"double -2", [] { Variant v; v.SetDouble(-2.0); return v; },
     {0x14, 0, 0, 0, 1, 0, 0, 0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
    {"int64 -1", [] { Variant v; v.SetInt64(-1); return v; },
     {0x14, 0, 0, 0, 1, 0, 0, 0, 0x0A, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"uint64 0x0102030405060708", [] { Variant v; v.SetUInt64(0x0102030405060708ull); return v; },
     {0x14, 0, 0, 0, 1, 0, 0, 0, 0x0B, 0, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    {"block", [] { Variant v; v.SetBlock(kBlockBytes, 3); return v; },
     {0x0F, 0, 0, 0, 1, 0, 0, 0, 0x0E, 0, 0, 0, 0x01, 0x02, 0x03}},
    {"string abc", [] { Variant v; v.SetString("abc"); return v; },
     {0x10, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0, 0, 0, 'a', 'b', 'c', 0}},
    {"empty string", [] { Variant v; v.SetString(""); return v; }, {0x0D, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0, 0, 0, 0}},
    {"empty array", [] { Variant v; v.SetArray(nullptr, 0); return v; }, {0x0C, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0}},
    {"array of int32 7 and bool true",
     [] {
         // Items follow one another without padding, even after an odd size: 12 + 16 + 13 = 41.
         Variant flag;
         flag.SetBool(true);
         Variant seven = Int32(7);
         return Array({&seven, &flag});
     },
     {0x29, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                        // total 41, array
      0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 0x07, 0, 0, 0,         // int32 7
      0x0D, 0, 0, 0, 1, 0, 0, 0, 0x01, 0, 0, 0, 0x01}},                // bool true
    {"array holding one empty value",
     [] {
         // An empty value inside an array still takes a full 12-byte header, giving 24, so it
         // differs from an array with no items, which is 12.
         Variant empty;
         return Array({&empty});
     },
     {0x18, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0, 0x0C, 0, 0, 0, 1, 0, 0, 0, 0x00, 0, 0, 0}},
    {"nested array [[int8 1], empty]",
     [] {
         // Totals add up from the inside: the int8 item is 13, the inner array 12 + 13 = 25, and
         // the outer one 12 + 25 + 12 = 49.
         Variant one;
         one.SetInt8(1);
         Variant inner = Array({&one});
         Variant empty;
         return Array({&inner, &empty});
     },
     {0x31, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                        // total 49, array
      0x19, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                        // total 25, array
      0x0D, 0, 0, 0, 1, 0, 0, 0, 0x02, 0, 0, 0, 0x01,                  // int8 1
      0x0C, 0, 0, 0, 1, 0, 0, 0, 0x00, 0, 0, 0}},                      // empty
    {"nested empty arrays [[], [[]]]",
     [] {
         // The same empty array is used at two levels: 12 for the outer header, 12 for none and 24
         // for the array that holds it make 48.
         Variant none;
         none.SetArray(nullptr, 0);
         Variant holdsNone = Array({&none});
         return Array({&none, &holdsNone});
     },
     {0x30, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                        // total 48, array
      0x0C, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                        // []
      0x18, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                        // [[]]: total 24
      0x0C, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0}},
};

// Checks both directions against the same bytes, so a writer and reader that agreed on a wrong
// layout would still fail.
TEST(SerializedVariant, WritesGoldenBytesAndReadsThemBack)
{
    for (const Golden& c : kGolden) {
        SCOPED_TRACE(std::string(c.name));
        const Variant value = c.make();
        EXPECT_EQ(value.GetSerializedSize(), c.bytes.size());
        EXPECT_EQ(Serialized(value), c.bytes);

        Variant read;
        read.SetInt32(99); // replaced, whatever it held
        // Stops the test on failure, since comparing a value that was never read would only add
        // noise.
        ASSERT_EQ(Variant::Deserialize(read, c.bytes.data(), c.bytes.size()), QS::QS_S_OK);
        EXPECT_EQ(read.GetType(), value.GetType());
        EXPECT_TRUE(read.Equals(value));
    }
}

TEST(SerializedVariant, ArrayValueHoldsOnlyItsItems)
{
    // The array's own header exists only when it is written as an item.
    Variant flag;
    flag.SetBool(true);
    Variant seven = Int32(7);
    const Variant items[] = {seven, flag};
    Variant byValue;
    EXPECT_EQ(byValue.SetArray(items, 2), VariantType::Array);
    // 16 bytes for the int32 item and 13 for the bool. The same array is 41 bytes once written,
    // the difference being its own 12-byte header.
    EXPECT_EQ(byValue.GetSize(), 29u);
    // Building from values and building from pointers must give equal arrays.
    EXPECT_TRUE(byValue.Equals(Array({&seven, &flag})));
    EXPECT_EQ(byValue.GetArrayCount(), 2u);

    Variant none;
    none.SetArray(nullptr, 0);
    EXPECT_EQ(none.GetType(), VariantType::Array);
    // No items means no bytes, yet the type is still Array and not Empty.
    EXPECT_EQ(none.GetSize(), 0u);
    Variant empty;
    // One empty item is a bare header, so the array isn't empty.
    EXPECT_EQ(Array({&empty}).GetSize(), 12u);
}

TEST(SerializedVariant, ExternalBlocksTravelAsOwnedCopies)
{
    uint8_t bytes[] = {0xAA, 0xBB};
    Variant writable;
    writable.SetExternalBlock(bytes, 2);
    Variant readOnly;
    readOnly.SetExternalConstBlock(bytes, 2);
    // The writable and the constant form keep separate codes on the wire, 0x0C and 0x0D, though
    // both read back as a plain block.
    EXPECT_EQ(Serialized(writable), (Bytes{0x0E, 0, 0, 0, 1, 0, 0, 0, 0x0C, 0, 0, 0, 0xAA, 0xBB}));
    EXPECT_EQ(Serialized(readOnly), (Bytes{0x0E, 0, 0, 0, 1, 0, 0, 0, 0x0D, 0, 0, 0, 0xAA, 0xBB}));

    // Alone, such an item reads as an owned copy and reports failure...
    const Bytes wire = Serialized(writable);
    Variant read;
    // Here the failure code does not mean that the target was left alone: it now holds the two
    // bytes as a Block. Compare the refusals further down, where the target keeps its old value or
    // becomes empty.
    EXPECT_EQ(Variant::Deserialize(read, wire.data(), wire.size()), QS::QS_E_FAIL);
    EXPECT_EQ(read.GetType(), VariantType::Block);
    EXPECT_EQ(read.GetSize(), 2u);

    // ...inside an array it is simply an owned block.
    Variant list = Array({&writable});
    Variant item;
    // GetArrayItem reports success as 0.
    ASSERT_EQ(list.GetArrayItem(0, item), 0);
    EXPECT_EQ(item.GetType(), VariantType::Block);
    size_t size = 0;
    const uint8_t* data = item.GetConstData(size);
    // Must hold before data[1] is read below.
    ASSERT_EQ(size, 2u);
    // A different address shows that the item doesn't alias the caller's array.
    EXPECT_NE(data, bytes);
    EXPECT_EQ(data[1], 0xBB);
}

TEST(SerializedVariant, EmptyExternalBlockIsWrittenAsTheEmptyValue)
{
    // Nothing to carry: a valid empty item, so the array's bytes chain and hold nothing
    // uninitialised.
    Variant nothing;
    // The reader refuses an external block without payload, alone or as an array item, so writing
    // code 0x0C with a total of 12 would make the whole array unreadable. Code 0 with the same
    // total is accepted.
    nothing.SetExternalBlock(nullptr, 0);
    Variant seven = Int32(7);
    Variant list = Array({&nothing, &seven});
    const Bytes expected = {0x28, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0,                  // total 40
                            0x0C, 0, 0, 0, 1, 0, 0, 0, 0x00, 0, 0, 0,                  // empty
                            0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 0x07, 0, 0, 0};  // int32 7
    EXPECT_EQ(Serialized(list), expected);
    EXPECT_EQ(list.GetArrayCount(), 2u);
    Variant item;
    // The second item is found by stepping over the first one's total, so a wrong size there would
    // break this lookup.
    ASSERT_EQ(list.GetArrayItem(1, item), 0);
    EXPECT_EQ(item.ToInt32(), 7);
}

// Format 0 marks the old numbering, in which the same code means another type: code 2 is int32
// here but int8 in format 1. The format has to be looked at before the code is interpreted.
TEST(SerializedVariant, ReadsTheOldCodeNumbering)
{
    struct Case {
        std::string_view name;
        Bytes bytes;
        VariantType type;
    };
    // Each row carries the value five in its own type. As a float that is 0x40A00000 and as a
    // double 0x4014000000000000, low byte first. The array's item is in the old format too, and
    // its total is 12 + 16 = 28 (0x1C).
    const Case cases[] = {
        {"old 2 is int32", {0x10, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0}, VariantType::Int32},
        {"old 3 is int64", {0x14, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, VariantType::Int64},
        {"old 4 is float", {0x10, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0xA0, 0x40}, VariantType::Float},
        {"old 5 is double", {0x14, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x40}, VariantType::Double},
        {"old 8 is a block", {0x0D, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 5}, VariantType::Block},
        {"old 9 is a string", {0x0E, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, '5', 0}, VariantType::String},
        {"old 10 is an array",
         {0x1C, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0},
         VariantType::Array},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        Variant read;
        ASSERT_EQ(Variant::Deserialize(read, c.bytes.data(), c.bytes.size()), QS::QS_S_OK);
        EXPECT_EQ(read.GetType(), c.type);
        // An array has no single number to compare, so its one item is taken out, which also shows
        // that the old code inside it was translated.
        if (c.type == VariantType::Array) {
            Variant item;
            ASSERT_EQ(read.GetArrayItem(0, item), 0);
            EXPECT_EQ(item.GetType(), VariantType::Int32);
            EXPECT_EQ(item.ToInt32(), 5);
        } else if (c.type == VariantType::String) {
            // A plain Variant doesn't parse text into numbers, so the string is compared as text.
            // The block, in contrast, gives 5 from its single byte.
            EXPECT_STREQ(read.GetString(), "5");
        } else {
            EXPECT_EQ(read.ToInt32(), 5);
        }
    }
}

TEST(SerializedVariant, ReadsOnlyTheItemsOwnBytes)
{
    // The total says 13 but 16 bytes are given. The three 0xFF bytes after the item must be
    // ignored; taken as part of a four-byte integer they would give -249.
    const Bytes bytes = {0x0D, 0, 0, 0, 1, 0, 0, 0, 0x03, 0, 0, 0, 0x07, 0xFF, 0xFF, 0xFF};
    Variant read;
    ASSERT_EQ(Variant::Deserialize(read, bytes.data(), bytes.size()), QS::QS_S_OK);
    EXPECT_EQ(read.GetType(), VariantType::UInt8);
    EXPECT_EQ(read.ToInt32(), 7);
}

TEST(SerializedVariant, StringStopsAtItsFirstNul)
{
    // The payload has eight bytes and ends in a NUL, so it is accepted, but the value is cut after
    // the first NUL: 'a', 'b' and the terminator make a size of 3.
    const Bytes bytes = {0x14, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 0, 'e', 0};
    Variant read;
    ASSERT_EQ(Variant::Deserialize(read, bytes.data(), bytes.size()), QS::QS_S_OK);
    EXPECT_STREQ(read.GetString(), "ab");
    EXPECT_EQ(read.GetSize(), 3u);
}

// How a refused read leaves the value it was reading into.
enum class After { Unchanged, Empty };

// One malformed input and the state its target must be in after the refusal.
struct Refusal {
    std::string_view name;
    Bytes bytes;
    After after;
};

// An array item wrapped around the given payload.
Bytes ArrayOf(const Bytes& payload)
{
    Bytes out = {0, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0};
    // Fills in only the lowest byte of the total, so the payload can be at most 243 bytes (243 +
    // 12 = 255).
    out[0] = static_cast<uint8_t>(payload.size() + 12);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Most faults are found before the target is touched. The three Empty rows have a sound header and
// some payload, but of the wrong size for a fixed-size type, and by then the old value has been
// dropped. The same one-byte int32 inside an array leaves the target unchanged, because items are
// checked before the array is taken over. Codes are refused just past the last one: 17 in format
// 1, 11 in format 0. The nested row claims 16 bytes for an item that has 15.
const Refusal kRefusals[] = {
    {"no input", {}, After::Unchanged},
    {"eleven bytes", {0x0C, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, After::Unchanged},
    {"total below the header", {0x0B, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, After::Unchanged},
    {"total zero", {0, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0}, After::Unchanged},
    {"payload cut off", {0x0D, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, After::Unchanged},
    {"total beyond the input", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x0E, 0, 0, 0, 1, 2, 3, 4}, After::Unchanged},
    {"code 17", {0x0C, 0, 0, 0, 1, 0, 0, 0, 0x11, 0, 0, 0}, After::Unchanged},
    {"code with high bits", {0x10, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0x01, 5, 0, 0, 0}, After::Unchanged},
    {"format 2", {0x10, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0}, After::Unchanged},
    {"old format, code 11", {0x10, 0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 5, 0, 0, 0}, After::Unchanged},
    {"int32 without payload", {0x0C, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0}, After::Unchanged},
    {"block without payload", {0x0C, 0, 0, 0, 1, 0, 0, 0, 0x0E, 0, 0, 0}, After::Unchanged},
    {"external block without payload", {0x0C, 0, 0, 0, 1, 0, 0, 0, 0x0C, 0, 0, 0}, After::Unchanged},
    {"empty value with payload", {0x0D, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5}, After::Unchanged},
    {"string without its NUL", {0x0F, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0, 0, 0, 'a', 'b', 'c'}, After::Unchanged},
    {"int32 of one byte", {0x0D, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 5}, After::Empty},
    {"bool of two bytes", {0x0E, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, After::Empty},
    {"double of four bytes", {0x10, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0x80, 0x3F}, After::Empty},
    // Arrays: every item must be whole, and the items must chain to the end exactly.
    {"array item of total zero", ArrayOf({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), After::Unchanged},
    {"array item below the header", ArrayOf({0x0B, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), After::Unchanged},
    {"array item past the array", ArrayOf({0x0D, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), After::Unchanged},
    {"array with a loose tail", ArrayOf({0x0C, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0}), After::Unchanged},
    {"array item of code 17", ArrayOf({0x0C, 0, 0, 0, 1, 0, 0, 0, 0x11, 0, 0, 0}), After::Unchanged},
    {"array item of format 3", ArrayOf({0x0C, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}), After::Unchanged},
    {"array item int32 of one byte", ArrayOf({0x0D, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 5}), After::Unchanged},
    {"array item string without NUL", ArrayOf({0x0D, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0, 0, 0, 'a'}), After::Unchanged},
    {"array item empty external block", ArrayOf({0x0C, 0, 0, 0, 1, 0, 0, 0, 0x0D, 0, 0, 0}), After::Unchanged},
    {"nested array item past its array",
     ArrayOf(ArrayOf({0x10, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0})), After::Unchanged},
};

TEST(SerializedVariant, RefusesMalformedInput)
{
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(std::string(c.name));
        Variant read;
        // A value that is neither empty nor in the table lets the two outcomes be told apart.
        read.SetString("old");
        EXPECT_EQ(Variant::Deserialize(read, c.bytes.data(), c.bytes.size()), QS::QS_E_FAIL);
        if (c.after == After::Unchanged) {
            // GetString is meant for strings, so the type has to be settled first.
            ASSERT_EQ(read.GetType(), VariantType::String);
            EXPECT_STREQ(read.GetString(), "old");
        } else {
            EXPECT_EQ(read.GetType(), VariantType::Empty);
        }
        // The member form is the same reader.
        Variant again;
        // Here the target starts out empty, and the result alone is compared.
        EXPECT_EQ(again.SetFromBuffer(c.bytes), QS::QS_E_FAIL);
    }
}

TEST(SerializedVariant, TotalIsCheckedAgainstTheBytesGivenNotTheBuffer)
{
    const Bytes bytes = {0x10, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0};
    Variant read;
    // The sixteenth byte exists in the vector, but the caller offers only 15, so a total of 16 is
    // refused.
    EXPECT_EQ(Variant::Deserialize(read, bytes.data(), 15), QS::QS_E_FAIL);
    // A null pointer is refused even when the length given would be enough for a header.
    EXPECT_EQ(Variant::Deserialize(read, nullptr, 16), QS::QS_E_FAIL);
    EXPECT_EQ(Variant::Deserialize(read, bytes.data(), 16), QS::QS_S_OK);
}

// An item of `depth` arrays, each holding the next, the innermost holding int32 5.
Bytes NestedArrays(uint32_t depth)
{
    // The innermost item, 16 bytes. It is also the whole result when depth is 0.
    Bytes item = {0x10, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0};
    for (uint32_t i = 0; i < depth; ++i) {
        // Each level adds one 12-byte header: 16 becomes 28, then 40, and so on.
        const uint32_t total = static_cast<uint32_t>(item.size() + 12);
        // Writes the low two bytes of the total, so the result must stay below 65536 bytes, which
        // allows a depth of up to 5459.
        Bytes outer = {static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8), 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0};
        outer.insert(outer.end(), item.begin(), item.end());
        item = std::move(outer);
    }
    return item;
}

TEST(SerializedVariant, NestingIsBounded)
{
    // Exactly at the limit, which must still be accepted.
    const Bytes deepest = NestedArrays(Variant::kMaxArrayDepth);
    Variant read;
    ASSERT_EQ(read.SetFromBuffer(deepest), QS::QS_S_OK);
    // Walk down to the int32.
    Variant item;
    item.Assign(read);
    // Starts at 1 because item already is the outermost array. With a limit of 3, two steps would
    // land on arrays and the third, after the loop, on the int32.
    for (uint32_t i = 1; i < Variant::kMaxArrayDepth; ++i) {
        // The array being read is also the output, so GetArrayItem must be done with the old bytes
        // before it replaces them.
        ASSERT_EQ(item.GetArrayItem(0, item), 0);
        ASSERT_EQ(item.GetType(), VariantType::Array);
    }
    ASSERT_EQ(item.GetArrayItem(0, item), 0);
    EXPECT_EQ(item.ToInt32(), 5);

    const Bytes tooDeep = NestedArrays(Variant::kMaxArrayDepth + 1);
    // A known value to find again after the refusal, one level past the limit.
    read.SetInt32(1);
    EXPECT_EQ(read.SetFromBuffer(tooDeep), QS::QS_E_FAIL);
    EXPECT_EQ(read.ToInt32(), 1);
}

// `levels` arrays built by the writer around `inner`, each holding the next.
Variant Nested(Variant inner, uint32_t levels)
{
    // With levels at 0 inner comes back as it is. Past the limit SetArray leaves outer empty, so
    // the nesting would start again around an empty value; callers stay within kMaxArrayDepth.
    for (uint32_t i = 0; i < levels; ++i) {
        Variant outer;
        // The array takes a copy of inner, which is why inner can be overwritten right after.
        outer.SetArray(&inner, 1);
        inner = outer;
    }
    return inner;
}

TEST(SerializedVariant, WriterBuildsOnlyWhatTheReaderTakes)
{
    constexpr uint32_t kMax = Variant::kMaxArrayDepth;
    // At full depth the writer's bytes match those put together by hand.
    EXPECT_EQ(Serialized(Nested(Int32(5), kMax)), NestedArrays(kMax));

    Variant none;
    none.SetArray(nullptr, 0);
    // Each case builds one array around its items.
    struct Case {
        std::string_view name;
        std::vector<Variant> items;
        bool built;
    };
    // The array built in the loop adds one level to its items, so an item of kMax - 1 levels
    // reaches the limit and one of kMax exceeds it. The empty innermost array isn't counted: none
    // inside kMax - 1 arrays, inside the built one, is kMax + 1 arrays and still passes. One item
    // that is too deep spoils the whole array, wherever it stands.
    const Case cases[] = {
        {"as deep as the reader takes", {Nested(Int32(5), kMax - 1)}, true},
        {"one level deeper", {Nested(Int32(5), kMax)}, false},
        {"an empty innermost array holds nothing deeper", {Nested(none, kMax - 1)}, true},
        {"the deepest item decides, wherever it is", {Int32(1), Nested(Int32(5), kMax), Int32(2)}, false},
        {"shallow items beside one at the limit", {Nested(Int32(5), kMax - 1), Nested(Int32(6), 3)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        Variant built;
        // Gives SetArray something to clear. Unlike a refused read, a refused build does not keep
        // the old value.
        built.SetInt32(9);
        const VariantType type = built.SetArray(c.items.data(), c.items.size());
        // The pointers refer to elements of c.items, which stays unchanged while they are in use.
        std::vector<const Variant*> pointers;
        for (const Variant& item : c.items)
            pointers.push_back(&item);
        Variant byPointers;
        byPointers.SetArrayFromPointers(pointers.data(), pointers.size());
        if (!c.built) {
            EXPECT_EQ(type, VariantType::Empty);
            EXPECT_TRUE(built.IsEmpty());
            EXPECT_TRUE(byPointers.IsEmpty());
            // A refused array has no wire form to compare, so the round trip is skipped.
            continue;
        }
        ASSERT_EQ(type, VariantType::Array);
        EXPECT_TRUE(byPointers.Equals(built));
        Variant read;
        // The serialized bytes are a temporary that is gone after this statement, so the
        // comparison below also needs read to own its data.
        ASSERT_EQ(read.SetFromBuffer(Serialized(built)), QS::QS_S_OK);
        EXPECT_TRUE(read.Equals(built));
    }
}

TEST(SerializedVariant, ReadsFromItsOwnBytes)
{
    // The input may be the target's own block: an item read out of an array in place.
    Variant seven = Int32(7);
    Variant list = Array({&seven});
    size_t size = 0;
    // An array's data is its items with their headers, so these 16 bytes are a complete int32 item
    // that the reader can take by itself.
    const uint8_t* bytes = list.GetConstData(size);
    // The value turns from Array to Int32 while the input lies in its own block, so the reader
    // must take what it needs before letting that block go.
    ASSERT_EQ(list.SetFromBuffer(bytes, size), QS::QS_S_OK);
    EXPECT_EQ(list.GetType(), VariantType::Int32);
    EXPECT_EQ(list.ToInt32(), 7);
}

} // namespace SerializedVariantTests
