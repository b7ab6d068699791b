#pragma once
// The wide character of the framework is a UTF-16 code unit on every platform: lengths,
// surrogate pairs and sort order of wide strings are UTF-16's. On Linux, where wchar_t
// is 32 bits, the unit is char16_t; on Windows it is wchar_t. Wide literals go through
// QSW so that they take the same type.
#include <cstdint>

namespace QS {

#ifdef _WIN32
using WChar = wchar_t;
#define QSW(text) L##text
#else
using WChar = char16_t;
#define QSW(text) u##text
#endif
static_assert(sizeof(WChar) == 2, "the wide unit is a UTF-16 code unit");

template <class C, class O>
class StringT;
using WString = StringT<WChar, char>; // UTF-16
using NString = StringT<char, WChar>; // UTF-8

} // namespace QS
