#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/Utilities/Storage/StringT.h"
#include "QSFramework/Utilities/Storage/UnicodeConversion.h"
#include "tests/QSFramework/Strings/StringTestSupport.h"

namespace QS {
namespace {

using Unicode::ConversionResult;
using StringTest::Units;
using StringTest::WText;

// UTF-8 bytes in, UTF-16 units out, all written by hand.
struct Utf8Case {
    const char* name;
    std::string bytes;
    ConversionResult result;
    WText units; // what was converted before the stop
};

const Utf8Case kUtf8Cases[] = {
    {"ascii", "Deck A", ConversionResult::Ok, QSW("Deck A")},
    {"two bytes", "\xC3\xA9", ConversionResult::Ok, {0x00E9}},
    {"three bytes", "\xE2\x82\xAC", ConversionResult::Ok, {0x20AC}},
    {"smallest three bytes", "\xE0\xA0\x80", ConversionResult::Ok, {0x0800}},
    {"largest below surrogates", "\xED\x9F\xBF", ConversionResult::Ok, {0xD7FF}},
    {"four bytes become a pair", "\xF0\x9F\x8E\xA7", ConversionResult::Ok, {0xD83C, 0xDFA7}},
    {"largest code point", "\xF4\x8F\xBF\xBF", ConversionResult::Ok, {0xDBFF, 0xDFFF}},
    {"cut lead", "a\xC3", ConversionResult::SourceExhausted, QSW("a")},
    {"cut three bytes", "\xE2\x82", ConversionResult::SourceExhausted, QSW("")},
    {"cut four bytes", "\xF0\x9F\x8E", ConversionResult::SourceExhausted, QSW("")},
    {"overlong C0", "\xC0\x80", ConversionResult::SourceIllegal, QSW("")},
    {"overlong C1", "x\xC1\xBF", ConversionResult::SourceIllegal, QSW("x")},
    {"lone continuation", "\x80", ConversionResult::SourceIllegal, QSW("")},
    {"overlong E0", "\xE0\x9F\xBF", ConversionResult::SourceIllegal, QSW("")},
    {"encoded surrogate", "\xED\xA0\x80", ConversionResult::SourceIllegal, QSW("")},
    {"overlong F0", "\xF0\x8F\xBF\xBF", ConversionResult::SourceIllegal, QSW("")},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", ConversionResult::SourceIllegal, QSW("")},
    {"lead F5", "\xF5\x80\x80\x80", ConversionResult::SourceIllegal, QSW("")},
    {"five-byte form", "\xF8\x88\x80\x80\x80", ConversionResult::SourceIllegal, QSW("")},
    {"six-byte form", "\xFC\x84\x80\x80\x80\x80", ConversionResult::SourceIllegal, QSW("")},
    {"bad continuation", "ab\xC3\x41", ConversionResult::SourceIllegal, QSW("ab")},
    // A byte that cannot continue the sequence is illegal even at the end of the range.
    {"bad continuation before the end", "\xE2\x41", ConversionResult::SourceIllegal, QSW("")},
    {"stops after good text", "\xC3\xA9\xFF", ConversionResult::SourceIllegal, {0x00E9}},
};

TEST(UnicodeConversion, Utf8ToUtf16)
{
    for (const auto& c : kUtf8Cases) {
        SCOPED_TRACE(c.name);
        std::vector<WChar> out(c.bytes.size());
        Unicode::Conversion done = Unicode::Utf8ToUtf16(c.bytes, out);
        EXPECT_EQ(done.result, c.result);
        EXPECT_EQ(WText(out.begin(), out.begin() + done.written), c.units);
    }
}

TEST(UnicodeConversion, Utf8ToUtf16StopsWhenTheTargetIsFull)
{
    std::vector<WChar> out(1);
    Unicode::Conversion done = Unicode::Utf8ToUtf16(std::string_view("\xF0\x9F\x8E\xA7"), out);
    EXPECT_EQ(done.result, ConversionResult::TargetExhausted);
    EXPECT_EQ(done.written, 0u);
    EXPECT_EQ(done.read, 0u);
}

struct Utf16Case {
    const char* name;
    WText units;
    ConversionResult result;
    std::string bytes;
};

const Utf16Case kUtf16Cases[] = {
    {"ascii", QSW("Deck A"), ConversionResult::Ok, "Deck A"},
    {"two bytes", {0x00E9}, ConversionResult::Ok, "\xC3\xA9"},
    {"largest two bytes", {0x07FF}, ConversionResult::Ok, "\xDF\xBF"},
    {"three bytes", {0xFFFD}, ConversionResult::Ok, "\xEF\xBF\xBD"},
    {"pair", {0xD83C, 0xDFA7}, ConversionResult::Ok, "\xF0\x9F\x8E\xA7"},
    // Unpaired surrogates are encoded on their own rather than refused.
    {"high before ascii", {0xD800, 'a'}, ConversionResult::Ok, "\xED\xA0\x80" "a"},
    {"lone low", {'a', 0xDC00}, ConversionResult::Ok, "a\xED\xB0\x80"},
    {"two highs then low", {0xD800, 0xD83C, 0xDFA7}, ConversionResult::Ok, "\xED\xA0\x80\xF0\x9F\x8E\xA7"},
    {"high at the end", {'a', 0xD800}, ConversionResult::SourceExhausted, "a"},
};

TEST(UnicodeConversion, Utf16ToUtf8)
{
    for (const auto& c : kUtf16Cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> out(Unicode::MaxUtf8Units(c.units.size()));
        Unicode::Conversion done = Unicode::Utf16ToUtf8(c.units, out);
        EXPECT_EQ(done.result, c.result);
        EXPECT_EQ(std::string(out.data(), done.written), c.bytes);
    }
}

TEST(UnicodeConversion, Utf16ToUtf8StopsBeforeASequenceThatDoesNotFit)
{
    std::vector<char> out(3);
    const WText units = {'a', 0x20AC};
    Unicode::Conversion done = Unicode::Utf16ToUtf8(units, out);
    EXPECT_EQ(done.result, ConversionResult::TargetExhausted);
    EXPECT_EQ(std::string(out.data(), done.written), "a");
    EXPECT_EQ(done.read, 1u);
}

// The string operations over the conversions: the result code and what is kept.
TEST(StringConversion, AssignUtf8ReportsAndKeepsTheConvertedPart)
{
    struct Case {
        const char* name;
        std::string bytes;
        int32_t length;
        Result result;
        WText text;
    } cases[] = {
        {"whole C text", "\xC3\xA9t\xC3\xA9", -1, QS_S_OK, {0xE9, 't', 0xE9}},
        {"explicit length", "\xC3\xA9", 2, QS_S_OK, {0xE9}},
        {"cut sequence", "\xC3", 1, QS_E_FAIL, QSW("")},
        {"overlong", "\xC0\x80", -1, QS_E_FAIL, QSW("")},
        {"fault after text", "ab\xFF", -1, QS_E_FAIL, QSW("ab")},
        {"length takes in a NUL", std::string("ab\0cd", 5), 5, QS_S_OK, QSW("ab")},
        {"zero length", "abc", 0, QS_S_OK, QSW("")},
        {"empty", "", -1, QS_S_OK, QSW("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WString s(QSW("previous"));
        EXPECT_EQ(s.AssignUtf8(c.bytes.c_str(), c.length), c.result);
        EXPECT_EQ(Units(s), c.text);
        EXPECT_EQ(s.GetString()[s.GetLength()], 0);
    }
    WString s(QSW("previous"));
    EXPECT_EQ(s.AssignUtf8(nullptr, -1), QS_S_OK);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StringConversion, AssignWideReportsAndKeepsTheConvertedPart)
{
    const WChar highThenA[] = {0xD800, 'a', 0};
    const WChar pair[] = {0xD83C, 0xDFA7, 0};
    NString s;
    EXPECT_EQ(s.AssignWide(highThenA, -1), QS_S_OK);
    EXPECT_EQ(std::string(s.GetString()), "\xED\xA0\x80" "a");
    EXPECT_EQ(s.GetLength(), 4);

    // The range ends on the high surrogate: it may be half of a pair that was cut.
    EXPECT_EQ(s.AssignWide(highThenA, 1), QS_E_FAIL);
    EXPECT_TRUE(s.IsEmpty());

    EXPECT_EQ(s.AssignWide(pair, 2), QS_S_OK);
    EXPECT_EQ(std::string(s.GetString()), "\xF0\x9F\x8E\xA7");
}

TEST(StringConversion, ConvertingReplacesEvenALockedBuffer)
{
    WString s(QSW("abc"));
    ASSERT_NE(s.Lock(10), nullptr);
    EXPECT_EQ(s.AssignUtf8("xy", -1), QS_S_OK);
    EXPECT_EQ(s.Unlock(), 1); // no longer locked
    EXPECT_EQ(Units(s), QSW("xy"));
}

TEST(StringConversion, AssignUtf8NKeepsALockedBuffer)
{
    WString s;
    WChar* buffer = s.Lock(8);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(s.AssignUtf8N("\xC3\xA9tage", 3), QS_S_OK);
    EXPECT_EQ(s.GetString(), buffer);
    EXPECT_EQ(Units(s), (WText{0xE9, 't'}));
    EXPECT_EQ(s.Unlock(), 0);
}

TEST(StringConversion, RoundTripsBetweenTheWidths)
{
    const char* utf8 = "Vos\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA7 \xD0\x9A";
    WString wide(utf8);
    NString back = wide.ToUtf8();
    EXPECT_EQ(std::string(back.GetString()), utf8);
    EXPECT_EQ(NString(wide).GetLength(), static_cast<int32_t>(std::string(utf8).size()));
}

} // namespace
} // namespace QS
