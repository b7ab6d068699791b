#pragma once
// The framework's own character classes over UTF-16 units, the same in every locale and
// on every platform (the C library's classes depend on the locale, and its "C" locale
// refuses every character outside ASCII).
//
//   if (QS::Unicode::IsPrintable(unit)) ...   // a typed unit may go into a text
//
// Printable: every unit but the control characters (U+0000-001F and U+007F-009F), the
// line and paragraph separators (U+2028, U+2029) and the noncharacters U+FFFE and
// U+FFFF. The surrogate units count as printable, so that a caller can pair them.
// White space: the Unicode White_Space set within the basic plane.
//
// Threading: any thread; the tables are constant.
namespace QS::Unicode {

bool IsPrintable(char16_t unit);
bool IsWhiteSpace(char16_t unit);

} // namespace QS::Unicode
