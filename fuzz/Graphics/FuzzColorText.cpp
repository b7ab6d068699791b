// Colour texts of skins, fed arbitrary bytes (the text is what precedes the first NUL).
// A text of 2, 6 or 8 hexadecimal digits after an optional "0x" sets exactly the
// channels its length names and leaves the others bit for bit as they were; the
// channels it sets pack back to the bytes its digits spell; any other length changes
// nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QSFramework/Utilities/Graphics/Color.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool IsHexDigit(char c) { return c != '\0' && std::strchr("0123456789abcdefABCDEF", c) != nullptr; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::string rest = text;
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        rest.erase(0, 2);
    size_t digits = 0;
    while (digits < rest.size() && digits < 8 && IsHexDigit(rest[digits]))
        ++digits;
    const uint32_t value = digits == 0 ? 0 : static_cast<uint32_t>(std::strtoul(rest.substr(0, digits).c_str(), nullptr, 16));

    // A NaN with a payload among the channels shows any write to a channel left alone.
    float nan;
    const uint32_t nanBits = 0x7FC01234;
    std::memcpy(&nan, &nanBits, sizeof nan);
    const QS::Color before(0.1f, nan, -3.0f, 0.4f);
    QS::Color color = before;
    color.SetFromHexText(text.c_str());

    const bool alphaSet = rest.size() == 2 || rest.size() == 8;
    const bool colourSet = rest.size() == 6 || rest.size() == 8;
    const uint32_t packed = color.ToARGB();
    if (alphaSet)
        Check((packed >> 24) == (rest.size() == 2 ? value & 0xFF : value >> 24));
    else
        Check(SameBits(color.alpha, before.alpha));
    if (colourSet) {
        Check((packed & 0xFFFFFF) == (value & 0xFFFFFF));
    } else {
        Check(SameBits(color.red, before.red));
        Check(SameBits(color.green, before.green));
        Check(SameBits(color.blue, before.blue));
    }
    if (rest.size() == 8) {
        Check(packed == value);
        // Whole multiples of 1/255 print back as the digits that set them.
        char expected[16];
        std::snprintf(expected, sizeof expected, "0x%08x", value);
        Check(color.ToHexText().ToUtf8().GetString() == std::string(expected));
    }
    return 0;
}
