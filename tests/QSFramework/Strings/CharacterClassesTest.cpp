// The framework's own printable and white-space classes over UTF-16 units: each range's
// edges on both sides, taken from the classes' definitions.
#include <gtest/gtest.h>

#include <cstdint>

#include "QSFramework/Utilities/Storage/CharacterClasses.h"

namespace QS {
namespace CharacterClassesTests {

TEST(CharacterClasses, PrintableAndWhiteSpaceUnits)
{
    struct Case {
        uint32_t unit;
        bool printable;
        bool whiteSpace;
    };
    // The two flags are independent, so all four combinations occur: 0x0009 is white space only,
    // 0x0020 is both, 0x0041 is printable only and 0x007F is neither. Neighbouring rows pin an
    // edge, as 0x0084 and 0x0085 do, where white space starts. Lone surrogates count as printable,
    // while 0xFFFE and 0xFFFF do not.
    const Case cases[] = {
        {0x0000, false, false}, {0x0008, false, false}, {0x0009, false, true},  {0x000A, false, true},
        {0x000D, false, true},  {0x000E, false, false}, {0x001F, false, false}, {0x0020, true, true},
        {0x0021, true, false},  {0x0041, true, false},  {0x007E, true, false},  {0x007F, false, false},
        {0x0084, false, false}, {0x0085, false, true},  {0x009F, false, false}, {0x00A0, true, true},
        {0x00A1, true, false},  {0x00E9, true, false},  {0x167F, true, false},  {0x1680, true, true},
        {0x1FFF, true, false},  {0x2000, true, true},   {0x200A, true, true},   {0x200B, true, false},
        {0x2027, true, false},  {0x2028, false, true},  {0x2029, false, true},  {0x202A, true, false},
        {0x202F, true, true},   {0x205F, true, true},   {0x3000, true, true},   {0x3042, true, false},
        {0xD800, true, false},  {0xDBFF, true, false},  {0xDC00, true, false},  {0xDFFF, true, false},
        {0xFEFF, true, false},  {0xFFFD, true, false},  {0xFFFE, false, false}, {0xFFFF, false, false},
    };
    for (const Case& c : cases) {
        // Names the failing row in hexadecimal without leading zeros, so 0x00A0 shows as U+a0.
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.unit);
        // Each unit in the table fits in 16 bits, so the cast loses nothing.
        EXPECT_EQ(Unicode::IsPrintable(static_cast<char16_t>(c.unit)), c.printable);
        EXPECT_EQ(Unicode::IsWhiteSpace(static_cast<char16_t>(c.unit)), c.whiteSpace);
    }
}

} // namespace CharacterClassesTests
} // namespace QS
