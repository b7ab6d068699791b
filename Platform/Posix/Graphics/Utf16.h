#pragma once
// UTF-16 as the drawing code reads it: one code point at a time, a lone surrogate
// standing for U+FFFD, so any text can be drawn or passed on whole.
#include <cstddef>
#include <string>
#include <string_view>

namespace Platform::Imaging {

// The code point starting at text[i]; i moves past its last unit.
inline char32_t NextCodePoint(const std::u16string& text, size_t& i)
{
    char32_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0xFFFD;
    return c;
}

inline void AppendUtf8(std::string& out, const std::u16string& text)
{
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

inline std::string Utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    AppendUtf8(out, text);
    return out;
}

// UTF-8 to UTF-16; a byte that starts no valid sequence (or an overlong or surrogate
// one) stands for U+FFFD, so text from other programs always converts whole.
inline std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t c = 0xFFFD;
        if (length == 1) {
            c = lead;
        } else if (length != 0 && i + length <= text.size()) {
            char32_t value = lead & (0x7F >> length);
            bool valid = true;
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                valid = valid && (next & 0xC0) == 0x80;
                value = (value << 6) | (next & 0x3F);
            }
            static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (valid && value >= kLeast[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                c = value;
                i += length - 1;
            }
        }
        ++i;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

} // namespace Platform::Imaging
