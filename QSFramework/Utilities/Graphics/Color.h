#pragma once
// The colour value of the user interface: four floats, red, green, blue and alpha, each
// nominally 0..1 and never clamped when stored. Converts to and from the packed pixel
// word 0xAARRGGBB (rounding, clamping) and a hexadecimal text (truncating), so the two
// packed forms of a colour agree only for whole multiples of 1/255.
#include <cstdint>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

struct Color {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;

    constexpr Color() = default;
    constexpr Color(float r, float g, float b, float a) : red(r), green(g), blue(b), alpha(a) {}

    // Each channel = its byte times 1/255.
    Color& SetFromARGB(const uint32_t& argb);
    // Each channel times 255, rounded half away from zero, clamped to 0..255 (NaN gives 0).
    uint32_t ToARGB() const;
    // 2 digits set alpha, 6 set red, green and blue, 8 set all four; an optional "0x" or
    // "0X" prefix; any other length, or a null text, changes nothing.
    Color& SetFromHexText(const char* text);
    // "0x" and alpha, red, green, blue as two lower-case hex digits each, truncated.
    WString ToHexText() const;

    bool operator==(const Color& other) const
    {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
};

} // namespace QS
