#pragma once
// The attribute value types of the XML skin documents. Each reads the leading part of
// the text that it understands and gives 0 when there is none, as the documents were
// always read; none of them fails.
//
//   XmlSkin::ReadNumber(QSW("0x10"));   // 16
//   XmlSkin::ReadNumber(QSW("12px"));   // 12
//   XmlSkin::ReadFlag(QSW("true"));     // false: only "True" sets a flag
//
// Threading: no state.
#include <cstdint>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS::XmlSkin {

// True only for exactly "True".
bool ReadFlag(const WString& text);
// The leading decimal number as a 32-bit float; 0 when there is none or when it is not
// a finite number, since skin values are ordered and compared.
float ReadReal(const WString& text);
// The leading decimal integer (blanks and a sign allowed), saturated to 32 bits.
int32_t ReadWhole(const WString& text);
// "0x" (lower-case x) and up to four hexadecimal digits, reading stopping at the first
// unit that is not one; otherwise ReadWhole.
int32_t ReadNumber(const WString& text);
// A locale id: "0x" or "0X" and hexadecimal digits, else a decimal number with an
// optional sign. A text without digits, or a value beyond 32 bits (hexadecimal) or the
// signed range (decimal), gives 0.
int32_t ReadLocaleId(const WString& text);

} // namespace QS::XmlSkin
