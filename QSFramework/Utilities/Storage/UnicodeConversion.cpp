#include "QSFramework/Utilities/Storage/UnicodeConversion.h"

#include <cstdint>

namespace QS::Unicode {

namespace {

constexpr uint32_t kHighFirst = 0xD800, kHighLast = 0xDBFF, kLowFirst = 0xDC00, kLowLast = 0xDFFF;

bool IsHigh(uint32_t unit) { return unit >= kHighFirst && unit <= kHighLast; }
bool IsLow(uint32_t unit) { return unit >= kLowFirst && unit <= kLowLast; }

// The range the byte after the lead may take; the later continuation bytes are always
// 0x80-0xBF. These ranges are what rule out overlong forms, surrogates and code points
// above U+10FFFF.
struct SecondByteRange {
    uint8_t low, high;
};

SecondByteRange SecondRange(uint8_t lead)
{
    switch (lead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xED: return {0x80, 0x9F};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {0x80, 0xBF};
    }
}

// Continuation bytes after a lead byte; -1 for a byte that cannot start a sequence.
int TrailingBytes(uint8_t lead)
{
    if (lead < 0x80)
        return 0;
    if (lead < 0xC2)
        return -1; // a continuation byte, or the overlong leads C0 and C1
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF5)
        return 3;
    return -1; // beyond U+10FFFF, or the old 5- and 6-byte forms
}

} // namespace

Conversion Utf16ToUtf8(std::span<const WChar> source, std::span<char> target)
{
    const size_t n = source.size(), capacity = target.size();
    size_t in = 0, out = 0;
    ConversionResult result = ConversionResult::Ok;
    while (in < n) {
        uint32_t ch = static_cast<uint16_t>(source[in]);
        if (ch < 0x80) {
            if (out == capacity) {
                result = ConversionResult::TargetExhausted;
                break;
            }
            target[out++] = static_cast<char>(ch);
            ++in;
            continue;
        }
        size_t consumed = 1;
        if (IsHigh(ch)) {
            if (in + 1 == n) {
                result = ConversionResult::SourceExhausted;
                break;
            }
            uint32_t next = static_cast<uint16_t>(source[in + 1]);
            if (IsLow(next)) {
                ch = ((ch - kHighFirst) << 10) + (next - kLowFirst) + 0x10000;
                consumed = 2;
            }
        }
        const size_t bytes = ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (capacity - out < bytes) {
            result = ConversionResult::TargetExhausted;
            break;
        }
        char* p = target.data() + out;
        switch (bytes) {
        case 2:
            p[0] = static_cast<char>(0xC0 | (ch >> 6));
            p[1] = static_cast<char>(0x80 | (ch & 0x3F));
            break;
        case 3:
            p[0] = static_cast<char>(0xE0 | (ch >> 12));
            p[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            p[2] = static_cast<char>(0x80 | (ch & 0x3F));
            break;
        default:
            p[0] = static_cast<char>(0xF0 | (ch >> 18));
            p[1] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
            p[2] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            p[3] = static_cast<char>(0x80 | (ch & 0x3F));
            break;
        }
        in += consumed;
        out += bytes;
    }
    return {result, in, out};
}

Conversion Utf8ToUtf16(std::span<const char> source, std::span<WChar> target)
{
    const size_t n = source.size(), capacity = target.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(source.data());
    size_t in = 0, out = 0;
    ConversionResult result = ConversionResult::Ok;
    while (in < n) {
        const uint8_t lead = bytes[in];
        if (lead < 0x80) {
            if (out == capacity) {
                result = ConversionResult::TargetExhausted;
                break;
            }
            target[out++] = static_cast<WChar>(lead);
            ++in;
            continue;
        }
        const int trailing = TrailingBytes(lead);
        if (trailing < 0) {
            result = ConversionResult::SourceIllegal;
            break;
        }
        // Check every continuation byte that is there before deciding that the
        // sequence is merely cut off: "E0 41" is illegal, "E0 A0" at the end is not.
        const SecondByteRange second = SecondRange(lead);
        uint32_t ch = lead & (0x3F >> trailing);
        int have = 0;
        bool illegal = false;
        for (int k = 1; k <= trailing && in + k < n; ++k, ++have) {
            const uint8_t b = bytes[in + k];
            const bool ok = k == 1 ? (b >= second.low && b <= second.high) : (b >= 0x80 && b <= 0xBF);
            if (!ok) {
                illegal = true;
                break;
            }
            ch = (ch << 6) | (b & 0x3F);
        }
        if (illegal) {
            result = ConversionResult::SourceIllegal;
            break;
        }
        if (have < trailing) {
            result = ConversionResult::SourceExhausted;
            break;
        }
        const size_t units = ch > 0xFFFF ? 2 : 1;
        if (capacity - out < units) {
            result = ConversionResult::TargetExhausted;
            break;
        }
        if (units == 2) {
            ch -= 0x10000;
            target[out++] = static_cast<WChar>(kHighFirst + (ch >> 10));
            target[out++] = static_cast<WChar>(kLowFirst + (ch & 0x3FF));
        } else {
            target[out++] = static_cast<WChar>(ch);
        }
        in += static_cast<size_t>(trailing) + 1;
    }
    return {result, in, out};
}

} // namespace QS::Unicode
