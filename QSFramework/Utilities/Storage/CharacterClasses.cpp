#include "QSFramework/Utilities/Storage/CharacterClasses.h"

#include <cstddef>

namespace QS::Unicode {

namespace {

struct UnitRange {
    char16_t first;
    char16_t last;
};

constexpr UnitRange kNotPrintable[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x2028, 0x2029}, {0xFFFE, 0xFFFF},
};

// White_Space of the Unicode character database, restricted to the basic plane (which
// holds all of it).
constexpr UnitRange kWhiteSpace[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0},
    {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
    {0x205F, 0x205F}, {0x3000, 0x3000},
};

template <size_t N>
bool InRanges(const UnitRange (&ranges)[N], char16_t unit)
{
    for (const UnitRange& range : ranges) {
        if (unit >= range.first && unit <= range.last)
            return true;
    }
    return false;
}

} // namespace

bool IsPrintable(char16_t unit)
{
    return !InRanges(kNotPrintable, unit);
}

bool IsWhiteSpace(char16_t unit)
{
    return InRanges(kWhiteSpace, unit);
}

} // namespace QS::Unicode
