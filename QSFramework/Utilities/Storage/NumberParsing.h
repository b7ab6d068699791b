#pragma once
// Text to double for the wide strings, independent of the process locale.
//
// Accepts what the C runtime's text-to-double conversion accepts in the "C" locale:
// leading white space (ASCII space, tab, line feed, vertical tab, form feed, carriage
// return), an optional sign, then a decimal number with optional fraction and exponent,
// a hexadecimal number "0x..." with optional binary exponent "p...", "inf", "infinity"
// or "nan" with an optional "(...)" (case-insensitive). The longest prefix that forms a
// number is converted, correctly rounded; a text that starts with no number gives 0.
// A value too large gives an infinity of its sign, one too small a zero of its sign.
#include <span>

#include "QSFramework/ObjectBase/WideChar.h"

namespace QS::Text {

// Stops at the first NUL unit or the end of the span, whichever comes first.
double ParseDouble(std::span<const WChar> text);

} // namespace QS::Text
