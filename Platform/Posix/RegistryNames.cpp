/*
 * Converts names between UTF-16 and the escaped UTF-8 used for file names, and compares names
 * without regard to case. Escape runs ToUtf8 and then rewrites the reserved bytes; Unescape undoes
 * the rewriting and hands the result to ToUtf16. Both directions apply the same MustEscape test
 * and leading-dot rule, so changing one side alone would stop existing file names from reading
 * back. Input that cannot be converted exactly gives nullopt, with no replacement characters.
 */
#include "Platform/Posix/RegistryNames.h"

#include <algorithm>
#include <cwctype>
#include <locale.h>

namespace Platform::RegistryNames {
namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The size of the code picks the length of the sequence: U+20AC takes the three-byte branch and
// gives E2 82 AC. Surrogates and codes above 0x10FFFF are not checked here; ToUtf8 rules them out
// by pairing surrogates first.
void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Bytes that are always written as %XX. A leading '.' is escaped separately.
bool MustEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '%' || byte == '/'; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower case is not the canonical form, so it is no escape of ours
}

// Upper case of one UTF-16 unit. The C.UTF-8 locale carries the full Unicode case
// table; without it, ASCII still compares right.
char16_t Upper(char16_t unit)
{
    if (unit < 0x80)
        return (unit >= 'a' && unit <= 'z') ? static_cast<char16_t>(unit - 0x20) : unit;
    // Half of a pair has no case of its own, so letters beyond U+FFFF compare by exact value.
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
        return unit;
    // Created once, by the first non-ASCII unit that gets here, and then shared; a local static is
    // initialized thread-safely. If the locale cannot be had, each such unit stands for itself.
    static const locale_t utf8Locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8Locale == static_cast<locale_t>(nullptr))
        return unit;
    wint_t upper = ::towupper_l(static_cast<wint_t>(unit), utf8Locale);
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

} // namespace

std::optional<std::string> ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        char32_t code = unit;
        if (IsHighSurrogate(unit)) {
            if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1]))
                return std::nullopt;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i skips the low half, which the next round would
            // otherwise refuse as a lone one.
            code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsLowSurrogate(unit)) {
            return std::nullopt;
        }
        AppendUtf8(out, code);
    }
    return out;
}

std::optional<std::u16string> ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        char32_t code = 0;
        // The smallest code that needs a sequence of this length. Without it C0 AF would decode to
        // 0x2F, a second spelling of '/'.
        char32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // i + extra is the index of the sequence's last byte, so a text cut short is refused
        // before the loop below reads past its end.
        if (i + extra >= text.size() && extra > 0)
            return std::nullopt;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        // Encoded surrogates are refused as well: ED A0 80 would give 0xD800, which ToUtf8 cannot
        // produce.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
    return out;
}

std::optional<std::string> Escape(std::u16string_view name)
{
    std::optional<std::string> utf8 = ToUtf8(name);
    if (!utf8)
        return std::nullopt;
    // This cannot collide with another name, because a name that is itself a percent sign becomes
    // "%25".
    if (utf8->empty())
        return std::string("%");
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8->size());
    for (size_t i = 0; i < utf8->size(); ++i) {
        const auto byte = static_cast<unsigned char>((*utf8)[i]);
        // ".a/b" becomes "%2Ea%2Fb", while the dot in "a.b" stays as it is.
        if (MustEscape(byte) || (i == 0 && byte == '.')) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    // The limit counts bytes after escaping, not UTF-16 units: 85 characters of three bytes each
    // make 255 and fit, 86 do not.
    if (out.size() > kMaxFileName)
        return std::nullopt;
    return out;
}

std::optional<std::u16string> Unescape(std::string_view fileName)
{
    // Has to come before the loop, which would refuse a '%' without two digits after it.
    if (fileName == "%")
        return std::u16string();
    if (fileName.empty() || fileName.size() > kMaxFileName)
        return std::nullopt;
    std::string utf8;
    utf8.reserve(fileName.size());
    for (size_t i = 0; i < fileName.size(); ++i) {
        const auto byte = static_cast<unsigned char>(fileName[i]);
        if (byte != '%') {
            // A byte that escaping would have written as %XX cannot stand for itself.
            if (MustEscape(byte) || (i == 0 && byte == '.'))
                return std::nullopt;
            utf8.push_back(static_cast<char>(byte));
            continue;
        }
        if (i + 2 >= fileName.size())
            return std::nullopt;
        const int high = HexDigit(fileName[i + 1]);
        const int low = HexDigit(fileName[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%41" decodes to 'A' and is refused below, since Escape writes a plain "A". "%2E" passes
        // only at the start, where i is still 0.
        const auto decoded = static_cast<unsigned char>(high * 16 + low);
        // Only what escaping escapes may appear escaped, so each name has one file name.
        if (!MustEscape(decoded) && !(i == 0 && decoded == '.'))
            return std::nullopt;
        utf8.push_back(static_cast<char>(decoded));
        i += 2;
    }
    return ToUtf16(utf8);
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // Upper maps one unit to one unit, so names of different length can never be equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

bool LessIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t ua = Upper(a[i]);
        const char16_t ub = Upper(b[i]);
        if (ua != ub)
            return ua < ub;
    }
    // The shorter name comes first when it is a prefix of the other. Names that differ only in
    // case fall through to the exact comparison, so "Ab" sorts before "ab" and the two are not
    // equivalent in a sorted container, although EqualIgnoringCase accepts them as equal.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace Platform::RegistryNames
