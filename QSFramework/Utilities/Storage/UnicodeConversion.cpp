#include "QSFramework/Utilities/Storage/UnicodeConversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QS::Unicode {

namespace {

constexpr uint32_t kHighFirst = 0xD800, kHighLast = 0xDBFF, kLowFirst = 0xDC00, kLowLast = 0xDFFF;

inline bool IsHigh(uint32_t unit) { return unit >= kHighFirst && unit <= kHighLast; }
inline bool IsLow(uint32_t unit) { return unit >= kLowFirst && unit <= kLowLast; }
inline bool IsContinuation(uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }

constexpr std::array<uint8_t, 256> kAnnouncedLength = [] {
    std::array<uint8_t, 256> table{};
    for (size_t lead = 0; lead < 256; ++lead)
        table[lead] = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
    return table;
}();

// The standard's table of well-formed sequences. The range of the second byte depends on
// the lead, and is what rules out overlong forms (E0, F0), encoded surrogates (ED) and
// values above U+10FFFF (F4); every later byte is a plain continuation byte.
inline bool WellFormed(const uint8_t* s, size_t length)
{
    const uint8_t lead = s[0];
    switch (length) {
    case 1:
        return lead < 0x80;
    case 2:
        return lead >= 0xC2 && lead <= 0xDF && IsContinuation(s[1]);
    case 3: {
        if (lead < 0xE0 || lead > 0xEF)
            return false;
        const uint8_t low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return s[1] >= low && s[1] <= high && IsContinuation(s[2]);
    }
    case 4: {
        if (lead < 0xF0 || lead > 0xF4)
            return false;
        const uint8_t low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return s[1] >= low && s[1] <= high && IsContinuation(s[2]) && IsContinuation(s[3]);
    }
    default:
        return false;
    }
}

// Four ASCII units, as read into a word, stored as their four bytes. On a little-endian
// machine two shifts gather the units' low bytes within the word; a plain loop over the
// units came out as a shift and a store for every byte.
inline void NarrowFourAscii(uint64_t units, char* out)
{
    if constexpr (std::endian::native == std::endian::little) {
        units = (units | units >> 8) & 0x0000FFFF0000FFFFu;
        const auto bytes = static_cast<uint32_t>(units | units >> 16);
        std::memcpy(out, &bytes, sizeof bytes);
    } else {
        WChar four[4];
        std::memcpy(four, &units, sizeof four);
        for (int k = 0; k < 4; ++k)
            out[k] = static_cast<char>(four[k]);
    }
}

} // namespace

bool IsWellFormedUtf8Sequence(const uint8_t* bytes, size_t length)
{
    return bytes != nullptr && WellFormed(bytes, length);
}

ConversionResult Utf16ToUtf8Step(const WChar*& input, const WChar* inputEnd, char*& output, char* outputEnd,
                                 int32_t flag)
{
    const bool strict = flag == kStrict;
    const WChar* in = input;
    char* out = output;
    ConversionResult result = ConversionResult::Ok;
    while (in < inputEnd) {
        uint32_t ch = static_cast<uint16_t>(*in);
        if (ch < 0x80) {
            // Most of the framework's text is ASCII: take runs of it eight units at a time,
            // then the rest of the run unit by unit here rather than once round the outer
            // loop each.
            const WChar* const runEnd = in + std::min(inputEnd - in, outputEnd - out);
            while (runEnd - in >= 8) {
                uint64_t first, second;
                std::memcpy(&first, in, sizeof first);
                std::memcpy(&second, in + 4, sizeof second);
                if (((first | second) & 0xFF80FF80FF80FF80u) != 0)
                    break;
                NarrowFourAscii(first, out);
                NarrowFourAscii(second, out + 4);
                in += 8;
                out += 8;
            }
            while (in < runEnd && static_cast<uint16_t>(*in) < 0x80)
                *out++ = static_cast<char>(*in++);
            if (in == inputEnd)
                break;
            if (static_cast<uint16_t>(*in) >= 0x80)
                continue;
            result = ConversionResult::TargetExhausted; // the run stopped at the output's end
            break;
        }
        const WChar* next = in + 1;
        if (IsHigh(ch)) {
            if (next == inputEnd) {
                result = ConversionResult::SourceExhausted;
                break;
            }
            const uint32_t low = static_cast<uint16_t>(*next);
            if (IsLow(low)) {
                ch = ((ch - kHighFirst) << 10) + (low - kLowFirst) + 0x10000;
                ++next;
            } else if (strict) {
                result = ConversionResult::SourceIllegal;
                break;
            }
        } else if (IsLow(ch) && strict) {
            result = ConversionResult::SourceIllegal;
            break;
        }
        // A lenient lone surrogate falls through as its own value: the 3-byte form.
        const ptrdiff_t bytes = ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (outputEnd - out < bytes) {
            result = ConversionResult::TargetExhausted;
            break;
        }
        switch (bytes) {
        case 2:
            out[0] = static_cast<char>(0xC0 | (ch >> 6));
            out[1] = static_cast<char>(0x80 | (ch & 0x3F));
            break;
        case 3:
            out[0] = static_cast<char>(0xE0 | (ch >> 12));
            out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (ch & 0x3F));
            break;
        default:
            out[0] = static_cast<char>(0xF0 | (ch >> 18));
            out[1] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
            out[2] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            out[3] = static_cast<char>(0x80 | (ch & 0x3F));
            break;
        }
        in = next;
        out += bytes;
    }
    input = in;
    output = out;
    return result;
}

ConversionResult Utf8ToUtf16Step(const char*& input, const char* inputEnd, WChar*& output, WChar* outputEnd,
                                 int32_t /*flag*/)
{
    // The flag is taken for symmetry only: whatever passes the check is a scalar value,
    // so there is nothing to be lenient about.
    const auto* in = reinterpret_cast<const uint8_t*>(input);
    const auto* end = reinterpret_cast<const uint8_t*>(inputEnd);
    WChar* out = output;
    ConversionResult result = ConversionResult::Ok;
    while (in < end) {
        const uint8_t lead = *in;
        if (lead < 0x80) {
            // Most of the framework's text is ASCII: take runs of it sixteen bytes at a
            // time, widened through local blocks (which cannot alias, so the compiler
            // widens them in vector registers), then the rest of the run byte by byte
            // here rather than once round the outer loop each.
            const uint8_t* const runEnd = in + std::min(end - in, outputEnd - out);
            while (runEnd - in >= 16) {
                uint8_t bytes[16];
                std::memcpy(bytes, in, sizeof bytes);
                uint64_t first, second;
                std::memcpy(&first, bytes, sizeof first);
                std::memcpy(&second, bytes + 8, sizeof second);
                if (((first | second) & 0x8080808080808080u) != 0)
                    break;
                WChar units[16];
                for (int k = 0; k < 16; ++k)
                    units[k] = static_cast<WChar>(bytes[k]);
                std::memcpy(out, units, sizeof units);
                in += 16;
                out += 16;
            }
            while (in < runEnd && *in < 0x80)
                *out++ = static_cast<WChar>(*in++);
            if (in == end)
                break;
            if (*in >= 0x80)
                continue;
            result = ConversionResult::TargetExhausted; // the run stopped at the output's end
            break;
        }
        // The end of the input is tested first: a cut-off sequence reports 1 whatever its
        // bytes, which lets a caller feeding a stream in pieces wait for the rest.
        const ptrdiff_t length = kAnnouncedLength[lead];
        if (end - in < length) {
            result = ConversionResult::SourceExhausted;
            break;
        }
        if (!WellFormed(in, static_cast<size_t>(length))) {
            result = ConversionResult::SourceIllegal;
            break;
        }
        uint32_t ch = 0;
        switch (length) {
        case 2:
            ch = (uint32_t{lead} & 0x1F) << 6 | (in[1] & 0x3Fu);
            break;
        case 3:
            ch = (uint32_t{lead} & 0x0F) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
            break;
        default:
            ch = (uint32_t{lead} & 0x07) << 18 | (in[1] & 0x3Fu) << 12 | (in[2] & 0x3Fu) << 6 | (in[3] & 0x3Fu);
            break;
        }
        if (ch > 0xFFFF) {
            if (outputEnd - out < 2) {
                result = ConversionResult::TargetExhausted;
                break;
            }
            ch -= 0x10000;
            out[0] = static_cast<WChar>(kHighFirst + (ch >> 10));
            out[1] = static_cast<WChar>(kLowFirst + (ch & 0x3FF));
            out += 2;
        } else {
            if (out == outputEnd) {
                result = ConversionResult::TargetExhausted;
                break;
            }
            *out++ = static_cast<WChar>(ch);
        }
        in += length;
    }
    input = reinterpret_cast<const char*>(in);
    output = out;
    return result;
}

Conversion Utf16ToUtf8(std::span<const WChar> source, std::span<char> target, int32_t flag)
{
    const WChar* in = source.data();
    char* out = target.data();
    const ConversionResult result = Utf16ToUtf8Step(in, in + source.size(), out, out + target.size(), flag);
    return {result, static_cast<size_t>(in - source.data()), static_cast<size_t>(out - target.data())};
}

Conversion Utf8ToUtf16(std::span<const char> source, std::span<WChar> target, int32_t flag)
{
    const char* in = source.data();
    WChar* out = target.data();
    const ConversionResult result = Utf8ToUtf16Step(in, in + source.size(), out, out + target.size(), flag);
    return {result, static_cast<size_t>(in - source.data()), static_cast<size_t>(out - target.data())};
}

} // namespace QS::Unicode
