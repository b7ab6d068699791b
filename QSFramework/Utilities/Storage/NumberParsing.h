#pragma once
// Text to numbers for the wide strings, independent of the process locale.
//
// ParseDouble accepts what the C runtime's text-to-double conversion accepts in the
// "C" locale: leading white space (ASCII space, tab, line feed, vertical tab, form
// feed, carriage return), an optional sign, then a decimal number with optional
// fraction and exponent, a hexadecimal number "0x..." with optional binary exponent
// "p...", "inf", "infinity" or "nan" with an optional "(...)" (case-insensitive). The
// longest prefix that forms a number is converted, correctly rounded; a text that
// starts with no number gives 0. A value too large gives an infinity of its sign, one
// too small a zero of its sign.
#include <cstdint>
#include <span>

#include "QSFramework/ObjectBase/WideChar.h"

namespace QS::Text {

// Stops at the first NUL unit or the end of the span, whichever comes first.
double ParseDouble(std::span<const WChar> text);

// A decimal int32 at the start of the text, as the C runtime's text-to-int reads it:
// leading white space (as above), an optional sign, then digits up to the first other
// unit; 0 when there are no digits. A value beyond the int32 range saturates to the
// bound of its sign. Stops at the first NUL unit or the end of the span.
int32_t ParseInt32(std::span<const WChar> text);

// The value of a hexadecimal digit ('0' to '9', 'a' to 'f', 'A' to 'F') in a code unit
// of any width, or -1 for every other unit. A negative `char` converts to a unit far
// outside ASCII, so it is no digit either.
constexpr int32_t HexDigitValue(uint32_t unit)
{
    if (unit >= '0' && unit <= '9')
        return static_cast<int32_t>(unit - '0');
    const uint32_t lower = unit | 0x20u;
    if (lower >= 'a' && lower <= 'f')
        return static_cast<int32_t>(lower - 'a' + 10);
    return -1;
}

} // namespace QS::Text
