#pragma once
// printf-style formatting for wide (UTF-16) strings, built on the units themselves so
// that it means the same on every platform, whatever the size of wchar_t there.
//
// The format is a wide text. Conversions are those of the C printf family, with its
// flags ("-+ #0"), width and precision ("*" takes an int argument), and the length
// modifiers hh, h, l, ll, j, z, t and L. Numbers (d i u o x X f F e E g G a A p) are
// formatted as the C printf does in the "C" locale. Text conversions take UTF-16:
//   %s, %ls   a pointer to a NUL-terminated wide text (null prints "(null)")
//   %hs       a pointer to a NUL-terminated UTF-8 text, converted; conversion stops at
//             the first ill-formed sequence
//   %c, %lc   one wide unit (passed as int)
//   %hc       one narrow character (passed as int), a byte taken as Latin-1
//   %%        a percent sign
// For %s and %c the width and precision count UTF-16 units. %n takes its pointer
// argument and writes nothing through it; any other conversion that is not listed is
// copied to the output as it stands and takes no argument.
#include <cstdarg>
#include <cstddef>
#include <string>

#include "QSFramework/ObjectBase/WideChar.h"

namespace QS::Text {

// Writes at most capacity - 1 units and a NUL into out (nothing when capacity is 0)
// and returns the length of the whole text, as vsnprintf does; a result of capacity
// or more means the output was cut. SIZE_MAX: the text cannot be produced (a number
// at a width beyond what the C runtime formats).
size_t FormatWideV(WChar* out, size_t capacity, const WChar* format, va_list args);

// A real number the C runtime wrote: its decimal point, which is the process locale's,
// becomes the "C" locale's ".", so that framework text reads the same everywhere.
void UseCPoint(std::string& number);

} // namespace QS::Text
