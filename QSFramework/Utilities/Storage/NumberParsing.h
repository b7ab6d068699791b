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

} // namespace QS::Text
