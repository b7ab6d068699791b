#pragma once
// UTF-16 <-> UTF-8 conversion under the framework strings.
//
// Two steps do all the work. Each converts from an input cursor up to an input end into
// an output cursor up to an output end, in one pass, allocating nothing, and stops at
// the first character it cannot convert. On return both cursors stand behind the last
// character converted, so the caller can tell how far it got; nothing of the character
// that stopped the step is written, and no NUL is added (a NUL in the input converts
// like any other character). The input is always tested before the room, so an invalid
// or cut-off character reports 3 or 1 even when the output is full.
//
//   const WChar* in = text; char* out = bytes;
//   if (Utf16ToUtf8Step(in, text + units, out, bytes + size, kLenient) != ConversionResult::Ok)
//       ...  // [text, in) became [bytes, out)
//
// UTF-16 -> UTF-8: a surrogate pair becomes one 4-byte sequence. An unpaired surrogate
// (a high one followed by anything but a low one, or a lone low one) stops a strict step
// with SourceIllegal; a lenient one encodes it on its own as a 3-byte sequence, so wide
// text with a stray surrogate still converts. A high surrogate as the very last unit
// stops either mode with SourceExhausted: the caller may have cut the text inside a pair.
//
// UTF-8 -> UTF-16: the lead byte announces a length: 1 for 0x00-0xBF (a continuation
// byte as a lead is then refused by the check), 2 for 0xC0-0xDF, 3 for 0xE0-0xEF, 4 for
// 0xF0-0xF7, and 5 and 6 for the old forms 0xF8-0xFB and 0xFC-0xFF, which are never
// well-formed. Fewer bytes left than announced stops with SourceExhausted,
// whatever they are; otherwise a sequence that IsWellFormedUtf8Sequence refuses stops
// with SourceIllegal. Every sequence that passes decodes to a scalar value, so the flag
// changes nothing here, and the output is always well-formed UTF-16.
//
// The span forms are the same steps for callers that hold their text as spans.
// Everything here keeps only constant tables and may run on any thread.
#include <cstddef>
#include <cstdint>
#include <span>

#include "QSFramework/ObjectBase/WideChar.h"

namespace QS::Unicode {

enum class ConversionResult : int32_t { Ok = 0, SourceExhausted = 1, TargetExhausted = 2, SourceIllegal = 3 };

// The flag of a step: 0 strict, any other value lenient.
constexpr int32_t kStrict = 0;
constexpr int32_t kLenient = 1;

ConversionResult Utf16ToUtf8Step(const WChar*& input, const WChar* inputEnd, char*& output, char* outputEnd,
                                 int32_t flag);
ConversionResult Utf8ToUtf16Step(const char*& input, const char* inputEnd, WChar*& output, WChar* outputEnd,
                                 int32_t flag);

// True exactly when the bytes are one well-formed UTF-8 sequence by the standard's
// table: no overlong form, no encoded surrogate, nothing above U+10FFFF, every
// continuation byte within its place's range. Lengths other than 1 to 4 are never
// well-formed.
bool IsWellFormedUtf8Sequence(const uint8_t* bytes, size_t length);
inline bool IsWellFormedUtf8Sequence(const char* bytes, size_t length)
{
    return IsWellFormedUtf8Sequence(reinterpret_cast<const uint8_t*>(bytes), length);
}

struct Conversion {
    ConversionResult result;
    size_t read;    // source units consumed
    size_t written; // target units produced
};

// The steps over spans, lenient by default.
Conversion Utf16ToUtf8(std::span<const WChar> source, std::span<char> target, int32_t flag = kLenient);
Conversion Utf8ToUtf16(std::span<const char> source, std::span<WChar> target, int32_t flag = kLenient);

// Target sizes that never run full, the strings' worst case: four bytes per UTF-16 unit
// (three would do: a lone surrogate takes 3, a pair 4 for two units); one UTF-16 unit
// per UTF-8 byte (4 bytes give at most 2 units).
constexpr size_t MaxUtf8Units(size_t utf16Units) { return 4 * utf16Units; }
constexpr size_t MaxUtf16Units(size_t utf8Bytes) { return utf8Bytes; }

} // namespace QS::Unicode
