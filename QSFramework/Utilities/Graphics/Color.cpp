#include "QSFramework/Utilities/Graphics/Color.h"

#include <cstdio>

#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

namespace {

// A multiplication, not a division: the channels of a packed word are exactly these.
constexpr float kInverse255 = 1.0f / 255.0f;

float FromByte(uint32_t value) { return static_cast<float>(value & 0xFF) * kInverse255; }

uint32_t ToByte(float channel)
{
    const int32_t rounded = RoundHalfAway<int32_t>(static_cast<double>(channel * 255.0f));
    return static_cast<uint32_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

// Lower-case hex of the truncated value; one outside 0..255 prints as its 32-bit
// two's-complement word, as a negative or over-range channel always has.
uint32_t ToTextWord(float channel)
{
    return static_cast<uint32_t>(TruncateClamped<int32_t>(static_cast<double>(channel * 255.0f)));
}

} // namespace

Color& Color::SetFromARGB(const uint32_t& argb)
{
    alpha = FromByte(argb >> 24);
    red = FromByte(argb >> 16);
    green = FromByte(argb >> 8);
    blue = FromByte(argb);
    return *this;
}

uint32_t Color::ToARGB() const
{
    return ToByte(alpha) << 24 | ToByte(red) << 16 | ToByte(green) << 8 | ToByte(blue);
}

Color& Color::SetFromHexText(const char* text)
{
    if (text == nullptr)
        return *this;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    // At most eight digits, up to the first character that is not one; nothing
    // readable leaves 0.
    uint32_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        const int32_t digit = Text::HexDigitValue(text[i]);
        if (digit < 0)
            break;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    // Only lengths up to 8 matter, so a long text is not measured to its end.
    size_t length = 0;
    while (length < 9 && text[length] != '\0')
        ++length;
    switch (length) {
    case 2:
        alpha = FromByte(value);
        break;
    case 8:
        alpha = FromByte(value >> 24);
        [[fallthrough]];
    case 6:
        red = FromByte(value >> 16);
        green = FromByte(value >> 8);
        blue = FromByte(value);
        break;
    default:
        break;
    }
    return *this;
}

WString Color::ToHexText() const
{
    char text[48];
    std::snprintf(text, sizeof text, "0x%02x%02x%02x%02x", ToTextWord(alpha), ToTextWord(red), ToTextWord(green),
                  ToTextWord(blue));
    return WString(text);
}

} // namespace QS
