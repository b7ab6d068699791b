/*
 * Checks the conversions between UTF-16 and UTF-8 from the bottom up: the cursor-moving steps, the
 * span forms over them, the test for well-formed sequences, and the string operations that report
 * a result code. Hand-written cases run through one checker that compares the result, both cursors
 * and the untouched rest of the output. A byte-range table and a plain second encoder serve as
 * independent references, so the code under test is not measured against itself. The tests share
 * only constant data and can run in any order.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/Utilities/Storage/StringT.h"
#include "QSFramework/Utilities/Storage/UnicodeConversion.h"
#include "tests/QSFramework/Strings/StringTestSupport.h"

namespace QS {
namespace UnicodeConversionTests {

using Unicode::ConversionResult;
using StringTest::Units;
using StringTest::WText;

// The two modes differ for a surrogate without its partner: strict refuses it, lenient writes it
// as three bytes, as 0xDC00 becomes ED B0 80.
constexpr int32_t kStrict = Unicode::kStrict;
constexpr int32_t kLenient = Unicode::kLenient;
// Must stay above the longest output of any case that uses it, now 33 units, or that case would
// stop for lack of room instead of for the reason it tests.
constexpr size_t kAmple = 64;

// One conversion step: the input in one width, the flags it is run with, and the room
// of the output in units; then the result, where the input cursor stops (in input
// units) and what was written (the output cursor stands behind it). All written by hand
// from the encoding forms.
struct StepCase {
    const char* name;
    // Also decides which fields count: units and bytesOut when true, bytes and unitsOut when
    // false. The other two stay empty.
    bool fromUtf16; // UTF-16 units to UTF-8 bytes, else the other way
    WText units;
    std::string bytes;
    // The case runs once per flag and must give the same outcome each time. An input on which the
    // modes disagree needs one case per mode, and an empty list would check nothing.
    std::vector<int32_t> flags;
    size_t room;
    ConversionResult result;
    // After a failure this is the start of the character that could not be converted, not the unit
    // where the fault showed. For "ab\xC3\x41" it is 2, the place of C3, though 41 is the byte
    // that does not fit.
    size_t inputStop;
    WText unitsOut;      // UTF-8 to UTF-16
    std::string bytesOut; // UTF-16 to UTF-8
};

// Objects at namespace scope in one file are initialised in the order they are written, so this
// list is filled before the case table below copies it.
const std::vector<int32_t> kEither = {kStrict, kLenient, 7}; // any value but 0 is lenient

// The braces fill StepCase by position, so a field added or moved there must be followed here and
// in ToUtf16. The flags are a parameter because the modes can disagree in this direction.
StepCase ToUtf8(const char* name, WText units, std::vector<int32_t> flags, size_t room, ConversionResult result,
                size_t inputStop, std::string out)
{
    return {name, true, std::move(units), {}, std::move(flags), room, result, inputStop, {}, std::move(out)};
}

// Takes no flags: each case runs with all of kEither, which holds this direction to ignoring the
// mode.
StepCase ToUtf16(const char* name, std::string bytes, size_t room, ConversionResult result, size_t inputStop, WText out)
{
    return {name, false, {}, std::move(bytes), kEither, room, result, inputStop, std::move(out), {}};
}

// kCut means the input ended before the sequence was complete, kIllegal that the units present
// cannot form a character, and kFull that the next character does not fit whole. In each of these
// cases the characters before the stop remain converted and counted.
const ConversionResult kOk = ConversionResult::Ok, kCut = ConversionResult::SourceExhausted,
                       kFull = ConversionResult::TargetExhausted, kIllegal = ConversionResult::SourceIllegal;

// For {'a', 0x20AC} with room for 3, 'a' leaves two bytes and the next character needs three, so
// the step stops at input 1 with just "a" written, never a partial character. A literal is split
// where a hex digit follows an escape, as in "\xC4\x80" "defg", since the escape would otherwise
// swallow the 'd'. Bytes with a NUL inside need std::string with an explicit length, or the text
// would end there.
const StepCase kStepCases[] = {
    // UTF-16 to UTF-8.
    ToUtf8("one byte", {0x0041}, kEither, kAmple, kOk, 1, "\x41"),
    ToUtf8("two bytes", {0x00E9}, kEither, kAmple, kOk, 1, "\xC3\xA9"),
    ToUtf8("three bytes", {0x20AC}, kEither, kAmple, kOk, 1, "\xE2\x82\xAC"),
    ToUtf8("edges of the lengths", {0x007F, 0x0080, 0x07FF, 0x0800, 0xFFFF}, kEither, kAmple, kOk, 5,
           "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"),
    ToUtf8("pair", {0xD83C, 0xDFA7}, kEither, kAmple, kOk, 2, "\xF0\x9F\x8E\xA7"),
    ToUtf8("highest pair", {0xDBFF, 0xDFFF}, kEither, kAmple, kOk, 2, "\xF4\x8F\xBF\xBF"),
    ToUtf8("empty", {}, kEither, kAmple, kOk, 0, ""),
    ToUtf8("NUL converts like any character", {'a', 0, 'b'}, kEither, kAmple, kOk, 3, std::string("a\0b", 3)),
    ToUtf8("high surrogate last", {'a', 0xD800}, kEither, kAmple, kCut, 1, "a"),
    ToUtf8("high surrogate then A, strict", {0xD800, 0x0041}, {kStrict}, kAmple, kIllegal, 0, ""),
    ToUtf8("high surrogate then A, lenient", {0xD800, 0x0041}, {kLenient, 7}, kAmple, kOk, 2, "\xED\xA0\x80\x41"),
    ToUtf8("lone low, strict", {0xDC00}, {kStrict}, kAmple, kIllegal, 0, ""),
    ToUtf8("lone low after text, strict", {'a', 0xDC00}, {kStrict}, kAmple, kIllegal, 1, "a"),
    ToUtf8("lone low, lenient", {0xDC00}, {kLenient}, kAmple, kOk, 1, "\xED\xB0\x80"),
    ToUtf8("two highs then a low, lenient", {0xD800, 0xD83C, 0xDFA7}, {kLenient}, kAmple, kOk, 3,
           "\xED\xA0\x80\xF0\x9F\x8E\xA7"),
    ToUtf8("reversed pair, strict", {0xDC00, 0xD800}, {kStrict}, kAmple, kIllegal, 0, ""),
    ToUtf8("reversed pair, lenient: the high is then last", {0xDC00, 0xD800}, {kLenient}, kAmple, kCut, 1,
           "\xED\xB0\x80"),
    ToUtf8("one byte short of three", {'a', 0x20AC}, kEither, 3, kFull, 1, "a"),
    ToUtf8("one byte short of a pair", {0xD83C, 0xDFA7}, kEither, 3, kFull, 0, ""),
    ToUtf8("no room at all", {'a'}, kEither, 0, kFull, 0, ""),
    ToUtf8("exactly the room", {'a', 0x00E9}, kEither, 3, kOk, 2, "a\xC3\xA9"),
    // Long runs of ASCII, which are taken several units at a time, stop like any other text.
    ToUtf8("ASCII run into little room", QSW("abcdefghijklm"), kEither, 6, kFull, 6, "abcdef"),
    ToUtf8("ASCII runs around other units", {'a', 'b', 'c', 0x0100, 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 0x00E9, 'l'},
           kEither, kAmple, kOk, 14, "abc\xC4\x80" "defghijk\xC3\xA9l"),
    ToUtf8("ASCII run then a high surrogate last", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xD800}, kEither, kAmple,
           kCut, 9, "abcdefghi"),
    ToUtf8("ASCII run then a lone low", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xDC00}, {kStrict}, kAmple,
           kIllegal, 9, "abcdefghi"),
    ToUtf8("ASCII blocks into room that ends inside one", QSW("abcdefghijklmnopqrst"), kEither, 12, kFull, 12,
           "abcdefghijkl"),
    ToUtf8("ASCII block with another unit last", QSW("abcdefghABCDEFG\u00E9z"), kEither, kAmple, kOk, 17,
           "abcdefghABCDEFG\xC3\xA9z"),
    // The input is tested before the room.
    ToUtf8("cut before full", {0xD800}, kEither, 0, kCut, 0, ""),
    ToUtf8("illegal before full", {'a', 0xDC00}, {kStrict}, 1, kIllegal, 1, "a"),

    // UTF-8 to UTF-16, the same with either flag.
    ToUtf16("one byte", "\x41", kAmple, kOk, 1, {0x0041}),
    ToUtf16("two bytes", "\xC3\xA9", kAmple, kOk, 2, {0x00E9}),
    ToUtf16("three bytes", "\xE2\x82\xAC", kAmple, kOk, 3, {0x20AC}),
    ToUtf16("smallest of each length", std::string("\x00\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", 10), kAmple, kOk, 10,
            {0x0000, 0x0080, 0x0800, 0xD800, 0xDC00}),
    ToUtf16("edges around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", kAmple, kOk, 6, {0xD7FF, 0xE000}),
    ToUtf16("four bytes become a pair", "\xF0\x9F\x8E\xA7", kAmple, kOk, 4, {0xD83C, 0xDFA7}),
    ToUtf16("highest scalar", "\xF4\x8F\xBF\xBF", kAmple, kOk, 4, {0xDBFF, 0xDFFF}),
    ToUtf16("empty", "", kAmple, kOk, 0, {}),
    ToUtf16("NUL converts like any character", std::string("a\0b", 3), kAmple, kOk, 3, {'a', 0, 'b'}),
    ToUtf16("cut three bytes", "\xE2\x82", kAmple, kCut, 0, {}),
    ToUtf16("cut after text", "a\xE2\x82", kAmple, kCut, 1, {'a'}),
    ToUtf16("cut four bytes", "\xF0\x9F\x8E", kAmple, kCut, 0, {}),
    // The end is tested before the check: short sequences give 1 whatever their bytes.
    ToUtf16("cut before a byte that could not follow", "\xE2\x41", kAmple, kCut, 0, {}),
    ToUtf16("cut overlong lead", "\xC0", kAmple, kCut, 0, {}),
    ToUtf16("cut lead above U+10FFFF", "\xF5\x80\x80", kAmple, kCut, 0, {}),
    ToUtf16("cut five-byte form", "\xF8\x88\x80\x80", kAmple, kCut, 0, {}),
    ToUtf16("cut six-byte form", "\xFC\x84\x80\x80\x80", kAmple, kCut, 0, {}),
    ToUtf16("bad continuation", "\xC3\x41", kAmple, kIllegal, 0, {}),
    ToUtf16("bad continuation after text", "ab\xC3\x41", kAmple, kIllegal, 2, {'a', 'b'}),
    ToUtf16("overlong C0", "\xC0\x80", kAmple, kIllegal, 0, {}),
    ToUtf16("overlong C1", "\xC1\xBF", kAmple, kIllegal, 0, {}),
    ToUtf16("overlong three bytes", "\xE0\x80\x80", kAmple, kIllegal, 0, {}),
    ToUtf16("overlong E0 9F", "\xE0\x9F\xBF", kAmple, kIllegal, 0, {}),
    ToUtf16("overlong four bytes", "\xF0\x8F\xBF\xBF", kAmple, kIllegal, 0, {}),
    ToUtf16("encoded surrogate", "\xED\xA0\x80", kAmple, kIllegal, 0, {}),
    ToUtf16("encoded low surrogate (lenient UTF-8 of DC00)", "\xED\xB0\x80", kAmple, kIllegal, 0, {}),
    ToUtf16("above U+10FFFF", "\xF4\x90\x80\x80", kAmple, kIllegal, 0, {}),
    ToUtf16("lead F5", "\xF5\x80\x80\x80", kAmple, kIllegal, 0, {}),
    ToUtf16("lead FF", "\xFF\x80\x80\x80\x80\x80", kAmple, kIllegal, 0, {}),
    ToUtf16("five-byte form", "\xF8\x88\x80\x80\x80", kAmple, kIllegal, 0, {}),
    ToUtf16("six-byte form", "\xFC\x84\x80\x80\x80\x80", kAmple, kIllegal, 0, {}),
    ToUtf16("lone continuation", "\x80", kAmple, kIllegal, 0, {}),
    ToUtf16("continuation after a whole sequence", "\xC3\xA9\xBF", kAmple, kIllegal, 2, {0x00E9}),
    ToUtf16("second byte out of range", "\xE1\xC0\x80", kAmple, kIllegal, 0, {}),
    ToUtf16("third byte out of range", "\xE1\x80\x41", kAmple, kIllegal, 0, {}),
    ToUtf16("fourth byte out of range", "\xF1\x80\x80\xC0", kAmple, kIllegal, 0, {}),
    ToUtf16("one free unit and a pair next", "a\xF0\x9F\x8E\xA7", 2, kFull, 1, {'a'}),
    ToUtf16("no room at all", "a", 0, kFull, 0, {}),
    ToUtf16("exactly the room", "a\xF0\x9F\x8E\xA7", 3, kOk, 5, {'a', 0xD83C, 0xDFA7}),
    ToUtf16("ASCII run into little room", "abcdefghijklmnopq", 10, kFull, 10, QSW("abcdefghij")),
    ToUtf16("ASCII runs around other characters", "abcdefgh\xC3\xA9ijklmnopqrstuvw\xE2\x82\xAC" "xyz", kAmple, kOk, 31,
            QSW("abcdefgh\u00E9ijklmnopqrstuvw\u20ACxyz")),
    ToUtf16("ASCII run then a cut sequence", "abcdefghijk\xE2\x82", kAmple, kCut, 11, QSW("abcdefghijk")),
    ToUtf16("ASCII run then a lone continuation", "abcdefghijklmnop\x80", kAmple, kIllegal, 16, QSW("abcdefghijklmnop")),
    ToUtf16("ASCII blocks into room that ends inside one", "abcdefghijklmnopqrstuvwxyz0123456789", 20, kFull, 20,
            QSW("abcdefghijklmnopqrst")),
    ToUtf16("ASCII block with another character last", "abcdefghijklmnopABCDEFGHIJKLMNO\xC3\xA9z", kAmple, kOk, 34,
            QSW("abcdefghijklmnopABCDEFGHIJKLMNO\u00E9z")),
    // The input is tested before the room.
    ToUtf16("cut before full", "\xE2\x82", 0, kCut, 0, {}),
    ToUtf16("illegal before full", "\xC3\x41", 0, kIllegal, 0, {}),
};

// Runs one step into an output of exactly `room` units behind which nothing may be
// written; the units past the output cursor must keep their fill.
template <class In, class Out, class Step>
void CheckStep(const StepCase& c, const std::basic_string<In>& input, const std::basic_string<Out>& expected, Step step)
{
    // This value occurs in no expected output of the table, so it cannot be mistaken for converted
    // text.
    const Out kFill = static_cast<Out>(0x5A);
    for (const int32_t flag : c.flags) {
        SCOPED_TRACE(testing::Message() << "flag " << flag);
        // A std::string keeps a terminator behind its text, so reading one unit too far would go
        // unnoticed there. The vector ends with the last input unit, which lets a memory checker
        // catch such a read.
        const std::vector<In> in(input.begin(), input.end()); // exactly the input on the heap
        // Made afresh for each flag, so output from one run cannot satisfy the next. With room 0
        // the vector is empty and begin and end coincide.
        std::vector<Out> out(c.room, kFill);
        // The step moves both cursors through references, so they are separate variables and the
        // distances are measured from the untouched starts of the buffers.
        const In* inCursor = in.data();
        Out* outCursor = out.data();
        const ConversionResult result = step(inCursor, in.data() + in.size(), outCursor, out.data() + out.size(), flag);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(static_cast<size_t>(inCursor - in.data()), c.inputStop);
        const auto written = static_cast<size_t>(outCursor - out.data());
        EXPECT_EQ(std::basic_string<Out>(out.data(), written), expected);
        // Catches units of a character that was begun and then given up: the cursor would be
        // right, yet the fill behind it would be disturbed.
        EXPECT_EQ(std::basic_string<Out>(out.data() + written, out.size() - written),
                  std::basic_string<Out>(out.size() - written, kFill));
    }
}

TEST(UnicodeConversion, StepsReportResultCursorsAndOutput)
{
    for (const auto& c : kStepCases) {
        SCOPED_TRACE(c.name);
        // The two branches instantiate CheckStep with the unit types swapped. The step is passed
        // in as a function, so both directions go through the same checks.
        if (c.fromUtf16)
            CheckStep(c, c.units, c.bytesOut, Unicode::Utf16ToUtf8Step);
        else
            CheckStep(c, c.bytes, c.unitsOut, Unicode::Utf8ToUtf16Step);
    }
}

TEST(UnicodeConversion, SpanFormsAreTheSteps)
{
    // 'a' takes one of the three bytes and the next character needs three, so the conversion stops
    // with one unit read and one byte written.
    const WText units = {'a', 0x20AC};
    std::vector<char> bytes(3);
    const Unicode::Conversion narrow = Unicode::Utf16ToUtf8(units, bytes);
    EXPECT_EQ(narrow.result, ConversionResult::TargetExhausted);
    EXPECT_EQ(narrow.read, 1u);
    EXPECT_EQ(narrow.written, 1u);

    const WText stray = {0xDC00};
    // The size helper gives room for the worst case, so the two calls that follow can differ only
    // through the flag.
    bytes.assign(Unicode::MaxUtf8Units(stray.size()), 0);
    EXPECT_EQ(Unicode::Utf16ToUtf8(stray, bytes).result, ConversionResult::Ok) << "lenient unless told";
    EXPECT_EQ(Unicode::Utf16ToUtf8(stray, bytes, kStrict).result, ConversionResult::SourceIllegal);

    std::vector<WChar> wide(Unicode::MaxUtf16Units(5));
    const Unicode::Conversion back = Unicode::Utf8ToUtf16(std::string_view("ab\xE2\x82\xAC"), wide);
    EXPECT_EQ(back.result, ConversionResult::Ok);
    EXPECT_EQ(back.read, 5u);
    // The buffer is sized from the byte count before the text is known. Five bytes give three
    // units here, so only the written part is compared.
    EXPECT_EQ(WText(wide.data(), back.written), (WText{'a', 'b', 0x20AC}));
}

// The standard's table of well-formed UTF-8 byte sequences, row by row: the range of
// each byte in its place.
struct ByteRange {
    // Both ends belong to the range.
    uint8_t low, high;
};
// The narrowed second bytes shut out values that continuation bytes alone would allow. E0 starts
// at A0 because E0 9F BF would be 0x7FF, which fits two bytes. ED stops at 9F because ED A0 80
// would be the surrogate 0xD800. F0 starts at 90 to exclude values below 0x10000, and F4 stops at
// 8F to exclude those above 0x10FFFF.
const std::vector<std::vector<ByteRange>> kWellFormedRows = {
    {{0x00, 0x7F}},
    {{0xC2, 0xDF}, {0x80, 0xBF}},
    {{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}},
    {{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}},
    {{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}},
};

// A row counts only if it has exactly the given length, so a good sequence with bytes left over is
// not found, and a length of 0 or above 4 matches no row. Bytes are read only for rows of that
// length.
bool InTable(const uint8_t* bytes, size_t length)
{
    for (const auto& row : kWellFormedRows) {
        if (row.size() != length)
            continue;
        bool inside = true;
        for (size_t i = 0; i < length; ++i)
            inside = inside && bytes[i] >= row[i].low && bytes[i] <= row[i].high;
        if (inside)
            return true;
    }
    return false;
}

TEST(UnicodeConversion, WellFormedSequencesAreThoseOfTheStandardsTable)
{
    uint8_t s[6] = {};
    // Counts what the table accepts, not what the function accepts, and so guards the reference
    // itself against a mistyped row.
    size_t wellFormed = 0;
    for (int a = 0; a < 256; ++a) {
        s[0] = static_cast<uint8_t>(a);
        // The assertions in these loops end the test at the first mismatch. Expectations that
        // carried on could flood the output with thousands of failures.
        ASSERT_EQ(Unicode::IsWellFormedUtf8Sequence(s, 1), InTable(s, 1)) << std::hex << a;
        for (int b = 0; b < 256; ++b) {
            s[1] = static_cast<uint8_t>(b);
            const bool expected = InTable(s, 2);
            wellFormed += expected;
            ASSERT_EQ(Unicode::IsWellFormedUtf8Sequence(s, 2), expected) << std::hex << a << " " << b;
        }
    }
    // C2 to DF are 30 leads and 80 to BF are 64 continuation bytes, so 1920 pairs.
    EXPECT_EQ(wellFormed, 30u * 64u) << "leads C2-DF, each with 64 continuation bytes";

    // Every boundary of the table and a neighbour on each side, in every place.
    const uint8_t kCover[] = {0x00, 0x01, 0x41, 0x7E, 0x7F, 0x80, 0x81, 0x8E, 0x8F, 0x90, 0x91, 0x9E, 0x9F, 0xA0,
                              0xA1, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xDE, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                              0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFE, 0xFF};
    // All four-byte sequences would be over four billion. The 40 chosen values give 64,000
    // sequences of three bytes and 2,560,000 of four.
    for (const uint8_t a : kCover)
        for (const uint8_t b : kCover)
            for (const uint8_t c : kCover) {
                s[0] = a, s[1] = b, s[2] = c;
                // The unary plus turns a byte into an int, which the stream then prints as a hex
                // number and not as a character.
                ASSERT_EQ(Unicode::IsWellFormedUtf8Sequence(s, 3), InTable(s, 3))
                    << std::hex << +a << " " << +b << " " << +c;
                for (const uint8_t d : kCover) {
                    s[3] = d;
                    ASSERT_EQ(Unicode::IsWellFormedUtf8Sequence(s, 4), InTable(s, 4))
                        << std::hex << +a << " " << +b << " " << +c << " " << +d;
                }
            }

    // Only lengths 1 to 4 can be well-formed, even where the bytes start a good sequence.
    const uint8_t good[] = {0xF0, 0x9F, 0x8E, 0xA7, 0x80, 0x80};
    EXPECT_TRUE(Unicode::IsWellFormedUtf8Sequence(good, 4));
    // Length 7 is longer than the array, so this relies on the length being turned down before a
    // seventh byte is read.
    for (const size_t length : {0u, 5u, 6u, 7u})
        EXPECT_FALSE(Unicode::IsWellFormedUtf8Sequence(good, length)) << length;
    EXPECT_FALSE(Unicode::IsWellFormedUtf8Sequence("\xF8\x88\x80\x80\x80", 5));
    EXPECT_TRUE(Unicode::IsWellFormedUtf8Sequence("\xC3\xA9", 2));
    // The two bytes are 'a' and the literal's terminator. 'a' is complete by itself, and 00 is no
    // continuation byte.
    EXPECT_FALSE(Unicode::IsWellFormedUtf8Sequence("a", 2));
}

// The encoding forms written out plainly, independently of the steps.
std::string Utf8Of(uint32_t cp)
{
    std::string out;
    // The limits follow from the payload bits of each form: 7 in one byte, 11 in two, 16 in three.
    // Surrogate values are not refused here, so the caller has to leave them out.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For 0x20AC the top four bits give E2, the middle six give 82 and the low six give AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // For 0x1F3A7 the shifts by 18, 12, 6 and 0 leave 0, 1F, 0E and 27, which makes F0 9F 8E
        // A7.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

WText Utf16Of(uint32_t cp)
{
    if (cp < 0x10000)
        return WText(1, static_cast<WChar>(cp));
    // Subtracting 0x10000 leaves at most 20 bits, ten for each half. 0x1F3A7 leaves 0xF3A7, whose
    // upper part 0x3C gives D83C and lower part 0x3A7 gives DFA7.
    return {static_cast<WChar>(0xD800 + ((cp - 0x10000) >> 10)), static_cast<WChar>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
}

TEST(UnicodeConversion, EveryScalarValueRoundTripsThroughBothSteps)
{
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Jumps over the 2048 surrogates, which are no scalar values and which the strict mode
        // used below would refuse.
        if (cp == 0xD800)
            cp = 0xE000;
        const WText units = Utf16Of(cp);
        const std::string bytes = Utf8Of(cp);
        // Four bytes are the most a scalar value needs, so running out of room here would itself
        // be a failure.
        char narrow[4];
        const WChar* in = units.data();
        char* out = narrow;
        ASSERT_EQ(Unicode::Utf16ToUtf8Step(in, in + units.size(), out, narrow + 4, kStrict), ConversionResult::Ok)
            << std::hex << cp;
        ASSERT_EQ(in, units.data() + units.size());
        ASSERT_EQ(std::string(narrow, static_cast<size_t>(out - narrow)), bytes) << std::hex << cp;

        WChar wide[2];
        // Reads back what the first step wrote, up to where its output cursor stopped. The
        // assertion above has already matched those bytes with the plain encoder, so two errors
        // that cancel out cannot pass.
        const char* back = narrow;
        WChar* wideOut = wide;
        ASSERT_EQ(Unicode::Utf8ToUtf16Step(back, out, wideOut, wide + 2, kStrict), ConversionResult::Ok)
            << std::hex << cp;
        ASSERT_EQ(back, out);
        ASSERT_EQ(WText(wide, static_cast<size_t>(wideOut - wide)), units) << std::hex << cp;
    }
}

// The string operations over the conversions: the result code and what is kept.
TEST(StringConversion, AssignUtf8ReportsAndKeepsTheConvertedPart)
{
    // A length of -1 means up to the terminator, otherwise it counts bytes. A fault returns
    // QS_E_FAIL yet keeps what came before it, so "ab\xFF" leaves "ab". Five bytes with a NUL
    // third convert without error, but the string then ends at that NUL.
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
        // Starts with other text, so a failed or empty conversion that left the old contents in
        // place would show.
        WString s(QSW("previous"));
        EXPECT_EQ(s.AssignUtf8(c.bytes.c_str(), c.length), c.result);
        EXPECT_EQ(Units(s), c.text);
        EXPECT_EQ(s.GetString()[s.GetLength()], 0);
    }
    WString s(QSW("previous"));
    // A null source counts as empty text: the call succeeds and the old contents go.
    EXPECT_EQ(s.AssignUtf8(nullptr, -1), QS_S_OK);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StringConversion, AssignWideReportsAndKeepsTheConvertedPart)
{
    // The closing zeros serve the calls with length -1, and the explicit lengths leave them out.
    const WChar highThenA[] = {0xD800, 'a', 0};
    const WChar pair[] = {0xD83C, 0xDFA7, 0};
    NString s;
    // The conversion is lenient: the lone surrogate becomes three bytes and 'a' one, which makes
    // the length 4.
    EXPECT_EQ(s.AssignWide(highThenA, -1), QS_S_OK);
    EXPECT_EQ(std::string(s.GetString()), "\xED\xA0\x80" "a");
    EXPECT_EQ(s.GetLength(), 4);

    // The range ends on the high surrogate: it may be half of a pair that was cut.
    EXPECT_EQ(s.AssignWide(highThenA, 1), QS_E_FAIL);
    // Nothing stood before the cut surrogate, so the converted part is empty and the text of the
    // previous call is gone.
    EXPECT_TRUE(s.IsEmpty());

    EXPECT_EQ(s.AssignWide(pair, 2), QS_S_OK);
    EXPECT_EQ(std::string(s.GetString()), "\xF0\x9F\x8E\xA7");
}

TEST(StringConversion, ConvertingReplacesEvenALockedBuffer)
{
    WString s(QSW("abc"));
    // The lock is still held when the conversion runs, and the assignment has to end it by itself.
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
    // Three bytes cover the two of the first character and the 't', so "age" is not converted.
    EXPECT_EQ(s.AssignUtf8N("\xC3\xA9tage", 3), QS_S_OK);
    // The same address shows that the text was written into the locked buffer. Its two units fit
    // the room asked for.
    EXPECT_EQ(s.GetString(), buffer);
    EXPECT_EQ(Units(s), (WText{0xE9, 't'}));
    // Returns 0 where the replaced buffer above gave 1, so the lock was still in force until this
    // call.
    EXPECT_EQ(s.Unlock(), 0);
}

TEST(StringConversion, RoundTripsBetweenTheWidths)
{
    // Mixes characters of one, two, three and four bytes, so each encoded length makes the trip in
    // both directions.
    const char* utf8 = "Vos\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA7 \xD0\x9A";
    WString wide(utf8);
    NString back = wide.ToUtf8();
    EXPECT_EQ(std::string(back.GetString()), utf8);
    // The length counts bytes, not characters: 17 here, while the UTF-16 form has 11 units.
    EXPECT_EQ(NString(wide).GetLength(), static_cast<int32_t>(std::string(utf8).size()));
}

} // namespace UnicodeConversionTests
} // namespace QS
