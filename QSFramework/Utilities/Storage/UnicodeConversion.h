#pragma once
// UTF-16 <-> UTF-8 conversion under the framework strings.
//
// UTF-16 -> UTF-8 is lenient: a surrogate pair becomes one 4-byte sequence, and an
// unpaired surrogate (a high one followed by anything but a low one, or a lone low one)
// is encoded on its own as a 3-byte sequence, so wide text with a stray surrogate still
// converts. A high surrogate as the very last unit of the range is left unconverted
// (SourceExhausted): the caller may have cut the text in the middle of a pair.
//
// UTF-8 -> UTF-16 is strict: every sequence that is not well-formed stops the
// conversion with SourceIllegal (bytes 0x80-0xC1 and 0xF5-0xFF as a lead, 5- and 6-byte
// forms, overlong forms, encoded surrogates, code points above U+10FFFF, a missing
// continuation byte); a well-formed start of a sequence cut off by the end of the range
// stops with SourceExhausted. Code points above U+FFFF become surrogate pairs, so the
// output is always well-formed UTF-16.
//
// Both stop at the first problem; everything written before it is complete and stays.
// Neither reads or writes outside the two spans.
#include <cstddef>
#include <span>

#include "QSFramework/ObjectBase/WideChar.h"

namespace QS::Unicode {

enum class ConversionResult : int { Ok = 0, SourceExhausted = 1, TargetExhausted = 2, SourceIllegal = 3 };

struct Conversion {
    ConversionResult result;
    size_t read;    // source units consumed
    size_t written; // target units produced
};

Conversion Utf16ToUtf8(std::span<const WChar> source, std::span<char> target);
Conversion Utf8ToUtf16(std::span<const char> source, std::span<WChar> target);

// Target sizes that always suffice: 3 bytes per UTF-16 unit (a pair takes 4 for two
// units); one UTF-16 unit per UTF-8 byte (4 bytes give at most 2 units).
constexpr size_t MaxUtf8Units(size_t utf16Units) { return 3 * utf16Units; }
constexpr size_t MaxUtf16Units(size_t utf8Bytes) { return utf8Bytes; }

} // namespace QS::Unicode
