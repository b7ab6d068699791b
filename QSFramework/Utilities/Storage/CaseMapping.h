#pragma once
// Per-unit case mapping of the framework strings; one UTF-16 unit maps to one unit.
//
// Wide units cover ASCII, Latin-1, Latin Extended-A, basic Greek (with the accented
// vowels and final sigma) and basic Cyrillic (U+0400-U+045F): the scripts of the
// suite's user-visible texts. Units outside these blocks, surrogates, and characters
// whose other case is not one unit (U+00DF sharp s) map to themselves. The mapping does
// not depend on a locale.
//
// Narrow units are bytes of UTF-8: only ASCII letters change, so a multi-byte sequence
// is never touched and the text stays well-formed.
#include "QSFramework/ObjectBase/WideChar.h"

namespace QS::Text {

WChar ToLower(WChar unit);
WChar ToUpper(WChar unit);

constexpr char ToLower(char unit) { return unit >= 'A' && unit <= 'Z' ? static_cast<char>(unit + 32) : unit; }
constexpr char ToUpper(char unit) { return unit >= 'a' && unit <= 'z' ? static_cast<char>(unit - 32) : unit; }

} // namespace QS::Text
