#include "QSFramework/Utilities/Storage/UnicodeConversion.h"

#include <algorithm>
#include <array>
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
            // Most of the framework's text is ASCII: take runs of it four units at a time.
            const WChar* const runEnd = in + std::min(inputEnd - in, outputEnd - out);
            while (runEnd - in >= 4) {
                uint64_t four;
                std::memcpy(&four, in, sizeof four);
                if ((four & 0xFF80FF80FF80FF80u) != 0)
                    break;
                for (int k = 0; k < 4; ++k)
                    out[k] = static_cast<char>(in[k]);
                in += 4;
                out += 4;
            }
            if (in == inputEnd)
                break;
            ch = static_cast<uint16_t>(*in);
            if (ch >= 0x80)
                continue;
            if (out == outputEnd) {
                result = ConversionResult::TargetExhausted;
                break;
            }
            *out++ = static_cast<char>(ch);
            ++in;
            continue;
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
        uint8_t lead = *in;
        if (lead < 0x80) {
            // Most of the framework's text is ASCII: take runs of it eight bytes at a time.
            const uint8_t* const runEnd = in + std::min(end - in, outputEnd - out);
            while (runEnd - in >= 8) {
                uint64_t eight;
                std::memcpy(&eight, in, sizeof eight);
                if ((eight & 0x8080808080808080u) != 0)
                    break;
                for (int k = 0; k < 8; ++k)
                    out[k] = static_cast<WChar>(in[k]);
                in += 8;
                out += 8;
            }
            if (in == end)
                break;
            lead = *in;
            if (lead >= 0x80)
                continue;
            if (out == outputEnd) {
                result = ConversionResult::TargetExhausted;
                break;
            }
            *out++ = static_cast<WChar>(lead);
            ++in;
            continue;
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
