// The one reader of hexadecimal digits that skin values, colours, settings files, device
// id strings and discovery records share.
#include <gtest/gtest.h>

#include <cstdint>

#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {
namespace HexDigitValueTests {

TEST(HexDigitValue, EveryDigitInBothCases)
{
    struct Case {
        char32_t digit;
        int32_t value;
    };
    const Case cases[] = {
        {U'0', 0},  {U'1', 1},  {U'2', 2},  {U'3', 3},  {U'4', 4},  {U'5', 5},  {U'6', 6},  {U'7', 7},
        {U'8', 8},  {U'9', 9},  {U'a', 10}, {U'b', 11}, {U'c', 12}, {U'd', 13}, {U'e', 14}, {U'f', 15},
        {U'A', 10}, {U'B', 11}, {U'C', 12}, {U'D', 13}, {U'E', 14}, {U'F', 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.digit));
        EXPECT_EQ(Text::HexDigitValue(c.digit), c.value);
        // The same digit goes in as three character types, since callers hold narrow, wide and
        // 32-bit text and must get the same value from each.
        EXPECT_EQ(Text::HexDigitValue(static_cast<char>(c.digit)), c.value) << "as a char";
        EXPECT_EQ(Text::HexDigitValue(static_cast<WChar>(c.digit)), c.value) << "as a wide unit";
    }
}

TEST(HexDigitValue, EverythingElseIsNoDigit)
{
    struct Case {
        const char* name;
        uint32_t unit;
    };
    // The neighbours of each digit range catch a bound that is off by one. The units above a byte
    // catch narrowing: 0x141 cut to its low byte is 0x41, 'A', and would read as 10. Where char is
    // signed, the negative char widens to 0xFFFFFFC1, which must be refused too.
    const Case cases[] = {
        {"NUL", 0},
        {"before '0'", '/'},
        {"after '9'", ':'},
        {"before 'A'", '@'},
        {"after 'F'", 'G'},
        {"before 'a'", '`'},
        {"after 'f'", 'g'},
        {"'x' of a prefix", 'x'},
        {"space", ' '},
        {"minus", '-'},
        // Units whose low byte is a digit.
        {"'A' above the byte", 0x141},
        {"'0' above the byte", 0x130},
        {"fullwidth 'A'", 0xFF21},
        {"fullwidth '0'", 0xFF10},
        {"a negative char", static_cast<uint32_t>(static_cast<char>(0xC1))},
        {"the highest unit", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text::HexDigitValue(c.unit), -1);
    }
    // Every byte but the 22 digits.
    int32_t digits = 0;
    // Ten decimal digits and six letters in each of two cases make 22, so the other 234 byte
    // values must give a negative result.
    for (uint32_t unit = 0; unit < 0x100; ++unit)
        digits += Text::HexDigitValue(unit) >= 0 ? 1 : 0;
    EXPECT_EQ(digits, 22);
}

} // namespace HexDigitValueTests
} // namespace QS
