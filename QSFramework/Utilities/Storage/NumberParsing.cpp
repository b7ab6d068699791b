#include "QSFramework/Utilities/Storage/NumberParsing.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace QS::Text {

namespace {

bool IsSpace(uint32_t unit) { return unit == ' ' || (unit >= 0x09 && unit <= 0x0D); }

bool IsDigit(char c, bool hex)
{
    return hex ? HexDigitValue(c) >= 0 : c >= '0' && c <= '9';
}

// A number that did not fit a double: tells a huge one from a tiny one by the position
// of its leading significant digit plus its exponent. Only the sign of that sum counts,
// and both limits lie hundreds of digits away from 0.
bool Overflows(std::string_view matched, bool hex)
{
    size_t i = 0;
    long long magnitude = 0;
    while (i < matched.size() && matched[i] == '0')
        ++i;
    while (i < matched.size() && IsDigit(matched[i], hex)) {
        ++magnitude;
        ++i;
    }
    if (i < matched.size() && matched[i] == '.') {
        ++i;
        if (magnitude == 0)
            for (; i < matched.size() && matched[i] == '0'; ++i)
                --magnitude;
        while (i < matched.size() && IsDigit(matched[i], hex))
            ++i;
    }
    long long exponent = 0;
    if (i + 1 < matched.size()) {
        ++i; // 'e' or 'p'
        bool negative = matched[i] == '-';
        if (matched[i] == '-' || matched[i] == '+')
            ++i;
        for (; i < matched.size() && exponent < 1'000'000'000; ++i)
            exponent = exponent * 10 + (matched[i] - '0');
        if (negative)
            exponent = -exponent;
    }
    return (hex ? 4 * magnitude : magnitude) + exponent > 0;
}

// The number at the start of an ASCII text without leading space; 0 when none.
double ParseAscii(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars would take a second minus: "--1" is no number.
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        return 0;
    // from_chars takes neither a sign nor the "0x" of a hexadecimal number.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
               (IsDigit(text[2], true) || (text[2] == '.' && text.size() > 3 && IsDigit(text[3], true)));
    std::string_view digits = hex ? text.substr(2) : text;
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return 0; // nothing that forms a number: not even its sign counts
    if (error == std::errc::result_out_of_range)
        value = Overflows(std::string_view(digits.data(), static_cast<size_t>(end - digits.data())), hex)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    return negative ? -value : value;
}

} // namespace

double ParseDouble(std::span<const WChar> text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(static_cast<uint16_t>(text[i])))
        ++i;
    // A number is ASCII; the first other unit ends it.
    std::string ascii;
    for (; i < text.size(); ++i) {
        const uint32_t unit = static_cast<uint16_t>(text[i]);
        if (unit == 0 || unit >= 0x80)
            break;
        ascii.push_back(static_cast<char>(unit));
    }
    return ParseAscii(ascii);
}

int32_t ParseInt32(std::span<const WChar> text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(static_cast<uint16_t>(text[i])))
        ++i;
    const bool negative = i < text.size() && text[i] == u'-';
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // The magnitude stops growing one past INT32_MAX, which is exactly the negative bound.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        magnitude = std::min(kLimit, magnitude * 10 + (text[i] - u'0'));
    if (negative)
        return static_cast<int32_t>(-magnitude);
    return static_cast<int32_t>(std::min(magnitude, kLimit - 1));
}

} // namespace QS::Text
