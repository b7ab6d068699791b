/*
 * Checks the printf-style formatter behind WString::Format, from ordinary conversions to widths it
 * has to refuse. A table pairs formatted texts with the expected ones, including null arguments,
 * ill-formed UTF-8 and incomplete formats, and a loop compares them as code units. Separate tests
 * pin down that %n stores nothing and that oversized widths raise std::out_of_range.
 */
#include <climits>
#include <cstdint>
#include <stdexcept>

#include <gtest/gtest.h>

#include "QSFramework/Utilities/Storage/StringT.h"
#include "tests/QSFramework/Strings/StringTestSupport.h"

namespace QS {
namespace WideFormatTests {

using StringTest::Units;
using StringTest::WText;

// What each conversion of a wide format means, with the arguments the callers pass.
TEST(WideFormat, ConversionsTakeTheDocumentedArguments)
{
    // One unit outside ASCII, then a UTF-16 surrogate pair, which %s has to carry over unit by
    // unit.
    const WChar nonAscii[] = {0xE9, 0xD83C, 0xDFA7, 0};
    // Length modifiers narrow the argument: %hhd keeps 8 bits, so 300 - 256 = 44, and %hd keeps
    // 16, so 70000 - 65536 = 4464. 1.25 is exact in binary, so %+.1f meets a tie and takes the
    // even digit, +1.2.
    struct Case {
        const char* name;
        WString text;
        WText expected;
    } cases[] = {
        {"colour", WString::Format(QSW("#%02X%02X%02X%02X"), 0xFF, 0x10, 0x0A, 0x80), QSW("#FF100A80")},
        {"wide text", WString::Format(QSW("[%s]"), nonAscii), WText(QSW("[")) + nonAscii + QSW("]")},
        {"long modifier on text", WString::Format(QSW("%ls"), QSW("x")), QSW("x")},
        {"UTF-8 text", WString::Format(QSW("%hs"), "\xC3\xA9t\xC3\xA9"), {0xE9, 't', 0xE9}},
        {"ill-formed UTF-8 stops", WString::Format(QSW("<%hs>"), "ab\xFF" "cd"), QSW("<ab>")},
        {"null texts", WString::Format(QSW("%s %hs"), static_cast<const WChar*>(nullptr), static_cast<const char*>(nullptr)), QSW("(null) (null)")},
        {"width and precision", WString::Format(QSW("|%5s|%-5s|%.2s|%*.*s|"), QSW("ab"), QSW("ab"), QSW("abc"), 4, 1, QSW("xyz")), QSW("|   ab|ab   |ab|   x|")},
        {"negative star width aligns left", WString::Format(QSW("|%*d|"), -4, 7), QSW("|7   |")},
        {"characters", WString::Format(QSW("%c%lc%hc%3c"), QSW('a'), 0x20AC, 'z', 'q'), {'a', 0x20AC, 'z', ' ', ' ', 'q'}},
        {"signed lengths", WString::Format(QSW("%hhd %hd %ld %lld %jd %zd %td"), 300, 70000, -3L, -4LL, INTMAX_MIN, static_cast<ptrdiff_t>(-6), static_cast<ptrdiff_t>(-7)),
         QSW("44 4464 -3 -4 -9223372036854775808 -6 -7")},
        {"unsigned", WString::Format(QSW("%u %o %#x %llX %zu"), 4294967295u, 8u, 255u, 0xABCDEFULL, static_cast<size_t>(9)), QSW("4294967295 10 0xff ABCDEF 9")},
        {"floating", WString::Format(QSW("%.2f %e %g %Lf %+.1f"), 3.14159, 1500.0, 0.0001, 2.5L, 1.25), QSW("3.14 1.500000e+03 0.0001 2.500000 +1.2")},
        {"percent", WString::Format(QSW("100%%")), QSW("100%")},
        {"unknown conversion stays", WString::Format(QSW("%y %d"), 5), QSW("%y 5")},
        {"format ends in a percent", WString::Format(QSW("tail %")), QSW("tail %")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Units(c.text), c.expected);
    }
}

TEST(WideFormat, PercentNWritesNothing)
{
    // A storing %n would put 2 here, the count of characters before it. The pointer must still be
    // used up as an argument, or %d would not reach the 7.
    int written = 12345;
    WString text = WString::Format(QSW("ab%ncd%d"), &written, 7);
    EXPECT_EQ(Units(text), QSW("abcd7"));
    EXPECT_EQ(written, 12345);
}

// A width no string can hold is refused with a clear failure instead of wrapping into
// a small or negative size.
TEST(WideFormat, TextsThatCannotBeProducedAreRefused)
{
    EXPECT_THROW(WString::Format(QSW("%99999999999d"), 1), std::out_of_range);
    // INT_MAX still fits the int that the star reads, so the width arrives intact and has to be
    // refused for its size.
    EXPECT_THROW(WString::Format(QSW("%*s"), INT_MAX, QSW("x")), std::out_of_range);
}

} // namespace WideFormatTests
} // namespace QS
