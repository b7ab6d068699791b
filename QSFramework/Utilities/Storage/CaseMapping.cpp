#include "QSFramework/Utilities/Storage/CaseMapping.h"

#include <cstdint>

namespace QS::Text {

namespace {

// Latin Extended-A is mostly pairs of adjacent code points, upper case first; in two
// runs the pairs start on an odd code point. +1: an upper case letter whose lower case
// is the next code point; -1: a lower case letter whose upper case is the previous one.
int LatinExtendedAPair(uint32_t c)
{
    auto upperIsEven = [c](uint32_t first, uint32_t last) { return c >= first && c <= last; };
    bool evenUpper = upperIsEven(0x100, 0x12F) || upperIsEven(0x132, 0x137) || upperIsEven(0x14A, 0x177);
    bool oddUpper = upperIsEven(0x139, 0x148) || upperIsEven(0x179, 0x17E);
    if (evenUpper)
        return c % 2 == 0 ? 1 : -1;
    if (oddUpper)
        return c % 2 == 1 ? 1 : -1;
    return 0;
}

} // namespace

WChar ToLower(WChar unit)
{
    const uint32_t c = static_cast<uint16_t>(unit);
    uint32_t r = c;
    if (c < 0x80) {
        if (c >= 'A' && c <= 'Z')
            r = c + 32;
    } else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        r = c + 32;
    } else if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130)
            r = 'i';
        else if (c == 0x178)
            r = 0xFF;
        else if (LatinExtendedAPair(c) == 1)
            r = c + 1;
    } else if (c >= 0x386 && c <= 0x3AB) {
        if (c >= 0x391 && c != 0x3A2)
            r = c + 32;
        else if (c == 0x386)
            r = 0x3AC;
        else if (c >= 0x388 && c <= 0x38A)
            r = c + 37;
        else if (c == 0x38C)
            r = 0x3CC;
        else if (c == 0x38E || c == 0x38F)
            r = c + 63;
    } else if (c >= 0x400 && c <= 0x40F) {
        r = c + 80;
    } else if (c >= 0x410 && c <= 0x42F) {
        r = c + 32;
    }
    return static_cast<WChar>(r);
}

WChar ToUpper(WChar unit)
{
    const uint32_t c = static_cast<uint16_t>(unit);
    uint32_t r = c;
    if (c < 0x80) {
        if (c >= 'a' && c <= 'z')
            r = c - 32;
    } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        r = c - 32;
    } else if (c == 0xFF) {
        r = 0x178;
    } else if (c == 0xB5) {
        r = 0x39C; // micro sign: its upper case is Greek capital mu
    } else if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131)
            r = 'I';
        else if (c == 0x17F)
            r = 'S';
        else if (LatinExtendedAPair(c) == -1)
            r = c - 1;
    } else if (c >= 0x3AC && c <= 0x3CE) {
        if (c >= 0x3B1 && c <= 0x3CB)
            r = c == 0x3C2 ? 0x3A3 : c - 32; // final sigma has the one capital sigma
        else if (c == 0x3AC)
            r = 0x386;
        else if (c >= 0x3AD && c <= 0x3AF)
            r = c - 37;
        else if (c == 0x3CC)
            r = 0x38C;
        else if (c == 0x3CD || c == 0x3CE)
            r = c - 63;
    } else if (c >= 0x430 && c <= 0x44F) {
        r = c - 32;
    } else if (c >= 0x450 && c <= 0x45F) {
        r = c - 80;
    }
    return static_cast<WChar>(r);
}

} // namespace QS::Text
