/*
 * Converts skin attribute text to flags, floats and integers without keeping state between calls.
 * Plain decimal and real numbers go to the shared Text parsers, while prefixed hexadecimal and
 * locale ids are accumulated digit by digit here. The two hexadecimal readers differ on long
 * input: ReadNumber drops the excess digits, ReadLocaleId rejects the whole value.
 */
#include "QSFramework/ControlBase/XmlSkinValues.h"

#include <cmath>
#include <span>

#include "QSFramework/Utilities/Storage/NumberParsing.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"

namespace QS::XmlSkin {

namespace {

bool IsBlank(WChar unit)
{
    return unit == QSW(' ') || (unit >= QSW('\t') && unit <= QSW('\r'));
}

} // namespace

bool ReadFlag(const WString& text)
{
    return text.Equals(QSW("True"));
}

float ReadReal(const WString& text)
{
    // Finiteness is tested after narrowing, so 1e39, finite as a double but beyond float range,
    // also gives 0.
    const float value = static_cast<float>(Text::ParseDouble(UnitsOf(text)));
    return std::isfinite(value) ? value : 0.0f;
}

int32_t ReadWhole(const WString& text)
{
    return Text::ParseInt32(UnitsOf(text));
}

int32_t ReadNumber(const WString& text)
{
    const std::span<const WChar> units = UnitsOf(text);
    if (units.size() < 2 || units[0] != QSW('0') || units[1] != QSW('x'))
        return ReadWhole(text);
    int32_t value = 0;
    // Index 6 ends the four digits after the prefix, so value stays within 65535: "0x12345" gives
    // 0x1234, 4660.
    for (size_t i = 2; i < units.size() && i < 6; ++i) {
        const int32_t digit = Text::HexDigitValue(units[i]);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

int32_t ReadLocaleId(const WString& text)
{
    const std::span<const WChar> units = UnitsOf(text);
    // The prefix must come first: " 0x10" takes the decimal path, stops at the x and gives 0.
    if (units.size() >= 2 && units[0] == QSW('0') && (units[1] == QSW('x') || units[1] == QSW('X'))) {
        uint64_t value = 0;
        size_t i = 2;
        for (; i < units.size(); ++i) {
            const int32_t digit = Text::HexDigitValue(units[i]);
            if (digit < 0)
                break;
            value = value * 16 + static_cast<uint64_t>(digit);
            // Testing after every digit keeps the 64-bit sum from overflowing, however long the
            // text.
            if (value > 0xFFFFFFFFu)
                return 0;
        }
        // The upper half wraps to negative ids: "0xFFFFFFFF" gives -1.
        return i == 2 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    size_t i = 0;
    while (i < units.size() && IsBlank(units[i]))
        ++i;
    bool negative = false;
    if (i < units.size() && (units[i] == QSW('+') || units[i] == QSW('-')))
        negative = units[i++] == QSW('-');
    const size_t firstDigit = i;
    int64_t value = 0;
    for (; i < units.size() && units[i] >= QSW('0') && units[i] <= QSW('9'); ++i) {
        value = value * 10 + (units[i] - QSW('0'));
        // The limit is one above INT32_MAX so that "-2147483648" gets through; the same digits
        // without the minus are turned away after the sign is applied.
        if (value > 0x80000000LL)
            return 0;
    }
    if (i == firstDigit)
        return 0;
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

} // namespace QS::XmlSkin
