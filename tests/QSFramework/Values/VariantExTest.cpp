// Values where they meet text: string parsing, the one-line and multi-line text forms,
// and the shared buffer that holds owned bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "QSFramework/Utilities/Storage/VariantEx.h"
#include "tests/Support/TestText.h"

namespace VariantExTests {

using QS::Variant;
using QS::VariantEx;
using QS::VariantType;

// Makes a VariantEx and not a plain Variant, since only the former parses its text.
VariantEx Text(const char* text)
{
    VariantEx v;
    v.SetString(text);
    return v;
}

using TestSupport::Utf8;

// Wraps the value in a VariantEx, which has the text forms, and asks for the one-line form with an
// indent of -1.
std::string OneLine(const Variant& value)
{
    QS::WString out;
    VariantEx(value).ToText(out, -1);
    return Utf8(out);
}

// Uses the ToString overload that takes an indent; the one without arguments gives the one-line
// form.
std::string MultiLine(const Variant& value, int32_t indent)
{
    QS::WString out;
    VariantEx(value).ToString(out, indent);
    return Utf8(out);
}

// Lets a table row build its value in place: the setter gets an empty Variant by reference and
// fills it.
template <class Setter>
Variant Make(Setter set)
{
    Variant v;
    set(v);
    return v;
}

// An empty list gives an array with no items, which is not the same as an empty Variant.
Variant ArrayOf(std::initializer_list<Variant> items)
{
    Variant v;
    v.SetArray(std::data(items), items.size());
    return v;
}

TEST(VariantEx, ParsesStrings)
{
    struct Case {
        const char* text;
        bool toBool;
        int32_t toInt32;
        uint8_t toUInt8;
        uint32_t toUInt32;
        int64_t toInt64;
        double toDouble;
    };
    constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
    constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
    constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
    constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
    // Only the word "true", in any case and without leading space, is true; "1" is not. Numbers
    // may have leading whitespace and a sign, and stop at the first character that doesn't fit.
    // Out of range they saturate, and narrower types then take the low bits: "  -12" gives 256 -
    // 12 = 244 as uint8, and int32's minimum gives 0. uint32 follows the 64-bit result, so
    // "4294967295" survives there while int32 stops at its maximum. For "\t2.5e1" the integers
    // stop at the point, and the double reads 25.
    const Case cases[] = {
        {"true", true, 0, 0, 0, 0, 0},
        {"TRUE", true, 0, 0, 0, 0, 0},
        {"True", true, 0, 0, 0, 0, 0},
        {"1", false, 1, 1, 1, 1, 1},
        {"yes", false, 0, 0, 0, 0, 0},
        {" true", false, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
        {"  -12", false, -12, 244, 0xFFFFFFF4, -12, -12},
        {"+7", false, 7, 7, 7, 7, 7},
        {"12abc", false, 12, 12, 12, 12, 12},
        {"4294967295", false, kInt32Max, 0xFF, 4294967295u, 4294967295ll, 4294967295.0},
        {"-99999999999999999999", false, kInt32Min, 0, 0, kInt64Min, -99999999999999999999.0},
        {"9223372036854775808", false, kInt32Max, 0xFF, 0xFFFFFFFF, kInt64Max, 9223372036854775808.0},
        {"\t2.5e1", false, 2, 2, 2, 2, 25.0},
        {"-", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const VariantEx value = Text(c.text);
        EXPECT_EQ(value.ToBool(), c.toBool);
        EXPECT_EQ(value.ToInt32(), c.toInt32);
        // The small types are cut from the int32 result, not saturated on their own: "4294967295"
        // becomes int32's maximum and then int8 -1.
        EXPECT_EQ(value.ToInt8(), static_cast<int8_t>(c.toInt32));
        EXPECT_EQ(value.ToInt16(), static_cast<int16_t>(c.toInt32));
        EXPECT_EQ(value.ToUInt16(), static_cast<uint16_t>(c.toInt32));
        EXPECT_EQ(value.ToUInt8(), c.toUInt8);
        EXPECT_EQ(value.ToUInt32(), c.toUInt32);
        EXPECT_EQ(value.ToInt64(), c.toInt64);
        // Goes through the signed result, so "9223372036854775808" yields one less than it says,
        // although uint64 could hold it.
        EXPECT_EQ(value.ToUInt64(), static_cast<uint64_t>(c.toInt64));
        EXPECT_EQ(value.ToDouble(), c.toDouble);
        EXPECT_EQ(value.ToFloat(), static_cast<float>(c.toDouble));
    }
}

TEST(VariantEx, OnlyStringsAreParsed)
{
    // The same text in a plain value gives its length.
    Variant plain;
    plain.SetString("12.5");
    // The 4 is the number of characters, without the NUL.
    EXPECT_EQ(plain.ToDouble(), 4.0);
    // Converting the plain value to a VariantEx is enough to have its text parsed.
    EXPECT_EQ(VariantEx(plain).ToDouble(), 12.5);

    VariantEx number;
    number.SetDouble(2.5);
    // A stored double is rounded, unlike a number in text, whose integer reading stops at the
    // decimal point.
    EXPECT_EQ(number.ToInt32(), 3);
    EXPECT_TRUE(number.ToBool());
    // A string whose bytes stop being UTF-8 is read up to that point.
    EXPECT_EQ(Text("42\xFF" "7").ToInt32(), 42);
    // The number above still counts with a bad byte after it, but a word followed by one is no
    // longer "true".
    EXPECT_FALSE(Text("true\xFF").ToBool());
}

TEST(VariantEx, OneLineTextByCode)
{
    // Must outlive blockValue, which refers to these bytes and doesn't copy them; the expected
    // text is their address.
    const uint8_t block[] = {1, 2};
    Variant blockValue;
    blockValue.SetExternalConstBlock(block, 2);
    char address[32];
    // Matches the form used for blocks: upper-case hex without a prefix or leading zeros.
    std::snprintf(address, sizeof(address), "%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));

    struct Case {
        std::string_view name;
        Variant value;
        std::string text;
    };
    // Negative int8 and int16 values are widened to 32 bits before the hex part, so int8 -1 shows
    // eight digits. int32 and uint32 are padded to eight, while int64 255 is just 0xFF. uint64
    // prints hex alone, with no decimal and no prefix.
    const Case cases[] = {
        {"empty", Variant(), "<empty>"},
        {"bool", Make([](Variant& v) { v.SetBool(false); }), "false"},
        {"int8 -1", Make([](Variant& v) { v.SetInt8(-1); }), "-1 (0xFFFFFFFF)"},
        {"uint8 255", Make([](Variant& v) { v.SetUInt8(255); }), "255 (0xFF)"},
        {"int16 -2", Make([](Variant& v) { v.SetInt16(-2); }), "-2 (0xFFFFFFFE)"},
        {"uint16 65535", Make([](Variant& v) { v.SetUInt16(65535); }), "65535 (0xFFFF)"},
        {"int32 5", Make([](Variant& v) { v.SetInt32(5); }), "5 (0x00000005)"},
        {"uint32 max", Make([](Variant& v) { v.SetUInt32(0xFFFFFFFF); }), "4294967295 (0xFFFFFFFF)"},
        {"float 1.5", Make([](Variant& v) { v.SetFloat(1.5f); }), "1.500000"},
        {"double -2.25", Make([](Variant& v) { v.SetDouble(-2.25); }), "-2.250000"},
        {"int64 255", Make([](Variant& v) { v.SetInt64(255); }), "255 (0xFF)"},
        {"int64 -1", Make([](Variant& v) { v.SetInt64(-1); }), "-1 (0xFFFFFFFFFFFFFFFF)"},
        {"uint64 255", Make([](Variant& v) { v.SetUInt64(255); }), "FF"},
        {"string", Make([](Variant& v) { v.SetString("h\xC3\xA9llo"); }), "h\xC3\xA9llo"},
        {"block shows its address", blockValue, address},
        {"array", ArrayOf({Make([](Variant& v) { v.SetBool(true); })}), "array(1):\n  [0] true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(OneLine(c.value), c.text);
        // The indent matters for arrays only. Their first line stays where it is, and items start
        // at 2 * (3 + 1) = 8 spaces.
        EXPECT_EQ(MultiLine(c.value, 3), c.text.starts_with("array") ? "array(1):\n        [0] true" : c.text);
    }
    // The stringable face gives the one-line form.
    EXPECT_EQ(Utf8(VariantEx(Make([](Variant& v) { v.SetInt32(5); })).ToString()), "5 (0x00000005)");
}

TEST(VariantEx, ArraysPrintOneItemPerLine)
{
    const Variant five = Make([](Variant& v) { v.SetInt32(5); });
    const Variant flag = Make([](Variant& v) { v.SetBool(true); });
    const Variant one = Make([](Variant& v) { v.SetInt8(1); });
    struct Case {
        std::string_view name;
        Variant value;
        int32_t indent;
        std::string text;
    };
    // Items stand 2 * (indent + 1) spaces in, and each nested array adds two more: at indent 1
    // that is 4 and then 6. An indent of -4 gives the same 2 spaces as 0.
    const Case cases[] = {
        {"empty array", ArrayOf({}), 0, "<empty array>"},
        {"one empty value", ArrayOf({Variant()}), 0, "array(1):\n  [0] <empty>"},
        {"two items", ArrayOf({five, flag}), 0, "array(2):\n  [0] 5 (0x00000005)\n  [1] true"},
        {"negative indent counts as none", ArrayOf({flag}), -4, "array(1):\n  [0] true"},
        {"nested", ArrayOf({ArrayOf({one}), five}), 0,
         "array(2):\n  [0] array(1):\n    [0] 1 (0x01)\n  [1] 5 (0x00000005)"},
        {"nested at indent 1", ArrayOf({ArrayOf({one})}), 1, "array(1):\n    [0] array(1):\n      [0] 1 (0x01)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(MultiLine(c.value, c.indent), c.text);
    }
}

TEST(VariantEx, OwnedBytesLiveInZeroFilledBuffersOfTheirOwn)
{
    VariantEx value;
    uint8_t* block = value.AllocateData(16);
    // The loop below reads through the pointer, so a null has to end the test here.
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block[i], 0);
    // Given back through the same value that allocated it.
    value.FreeData(block);

    const VariantEx text = Text("abc");
    VariantEx copy(text);
    // Copying duplicates the bytes, so the two strings are equal but live at different addresses;
    // assignment below does the same.
    EXPECT_NE(copy.GetString(), text.GetString());
    EXPECT_TRUE(copy.Equals(text));
    VariantEx assigned;
    assigned = copy;
    EXPECT_NE(assigned.GetString(), copy.GetString());

    // The reader's copy lands in such a buffer too.
    const std::vector<uint8_t> wire = {0x0F, 0, 0, 0, 1, 0, 0, 0, 0x0E, 0, 0, 0, 7, 8, 9};
    VariantEx read;
    ASSERT_EQ(read.SetFromBuffer(wire), QS::QS_S_OK);
    // The three bytes 7, 8, 9 are taken low byte first and the missing fourth counts as 0.
    EXPECT_EQ(read.ToInt32(), 0x090807);

    // And back to a plain value, which takes its own heap copy.
    Variant plain(read);
    size_t size = 0;
    size_t readSize = 0;
    EXPECT_NE(plain.GetConstData(size), read.GetConstData(readSize));
    EXPECT_TRUE(plain.Equals(read));
}

// Builds a buffer of exactly the given bytes and adds no terminator, so a missing NUL reaches
// SetBuffer as it is. An empty view skips the copy, since memcpy must not get a null pointer even
// for zero bytes.
QS::ConstRCPtr<QS::LIBuffer> BufferOf(std::string_view bytes)
{
    QS::ConstRCPtr<QS::LIBuffer> buffer = QS::NewByteBuffer(static_cast<uint32_t>(bytes.size()), true);
    if (!bytes.empty())
        std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
    return buffer;
}

TEST(VariantEx, SetBufferTakesAPrivateCopyOfTheText)
{
    struct Case {
        std::string_view name;
        std::string_view bytes;
        size_t size;
        std::string text;
    };
    // Views with an explicit length keep the NULs that a plain literal would lose. A NUL is added
    // only where the last byte isn't one: "abc" grows from 3 to 4, and nothing becomes 1. With a
    // NUL inside, the size stays 5 though the text ends after "12"; the wire reader, in contrast,
    // cuts the value there.
    const Case cases[] = {
        {"terminated", std::string_view("abc\0", 4), 4, "abc"},
        {"without its NUL", "abc", 4, "abc"},
        {"nothing", "", 1, ""},
        {"NUL inside", std::string_view("12\0x\0", 5), 5, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        QS::ConstRCPtr<QS::LIBuffer> buffer = BufferOf(c.bytes);
        VariantEx value;
        // Gives SetBuffer an old value of another type to replace.
        value.SetInt32(1);
        value.SetBuffer(buffer);
        EXPECT_EQ(value.GetType(), VariantType::String);
        EXPECT_EQ(value.GetSize(), c.size);
        // Whatever came in, the last byte counted by the size is the terminator.
        EXPECT_EQ(value.GetString()[c.size - 1], '\0');
        EXPECT_EQ(OneLine(value), c.text);
        EXPECT_NE(static_cast<const void*>(value.GetString()), buffer->GetData());
        // An empty buffer has no first byte to overwrite.
        if (!c.bytes.empty()) {
            static_cast<char*>(buffer->GetData())[0] = 'Z'; // the caller's bytes stay the caller's
            EXPECT_NE(value.GetString()[0], 'Z');
        }
    }
    VariantEx value = Text("x");
    // A null buffer clears the value and doesn't leave the old "x" in place.
    value.SetBuffer(nullptr);
    EXPECT_TRUE(value.IsEmpty());
}

} // namespace VariantExTests
