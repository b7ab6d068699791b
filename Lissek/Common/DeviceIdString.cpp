/*
 * Turns vendor and product ids and an ordinal into GUID bytes, spells GUIDs as hexadecimal text
 * and reads both back. The lenient readers share LenientHexValue and have no way to report bad
 * input, while ParseDeviceIdString tests each digit itself and refuses the whole string on a bad
 * one. Nothing here keeps state between calls.
 */
#include "Lissek/Common/DeviceIdString.h"

#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

namespace {

int LenientHexValue(const WString& text, int32_t index)
{
    // Only the upper end is checked, so callers must pass an index of 0 or more.
    if (index >= text.GetLength())
        return 0;
    const int value = Text::HexDigitValue(text.GetString()[index]);
    return value < 0 ? 0 : value;
}

void PutLE32(GuidBytes& bytes, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Four lenient digits after the tag's first occurrence in the upper-cased path.
uint32_t NumberAfterTag(const WString& upperPath, const WString& tag)
{
    const int32_t at = upperPath.Find(tag);
    if (at < 0)
        return 0;
    uint32_t value = 0;
    // A bad character takes a digit's place instead of ending the number: "VID_12&P" gives 0x1200,
    // not 0x12.
    for (int32_t i = 0; i < 4; ++i)
        value = (value << 4) | static_cast<uint32_t>(LenientHexValue(upperPath, at + tag.GetLength() + i));
    return value;
}

} // namespace

GuidBytes MakeProductGuid(uint32_t vendorId, uint32_t productId)
{
    GuidBytes guid = {0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0xDE, 0xCA, 0xFB, 0xAD};
    PutLE32(guid, 4, vendorId);
    PutLE32(guid, 8, productId);
    return guid;
}

GuidBytes MakeInstanceGuid(uint8_t ordinal)
{
    GuidBytes guid{};
    guid[15] = ordinal;
    return guid;
}

WString BytesToHex32(const GuidBytes& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char text[33];
    for (size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    text[32] = '\0';
    return WString(text);
}

WString MakeDeviceIdString(const GuidBytes& productGuid, const GuidBytes& instanceGuid)
{
    return WString("DeviceID") + BytesToHex32(productGuid) + BytesToHex32(instanceGuid);
}

GuidBytes ParseHex16(const WString& text)
{
    GuidBytes bytes{};
    for (int32_t i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(LenientHexValue(text, 2 * i) * 16 + LenientHexValue(text, 2 * i + 1));
    return bytes;
}

void ParseVidPid(const WString& path, uint32_t& vendorId, uint32_t& productId)
{
    // The tags are searched for in upper case, so the path is folded once for both.
    const WString upper = path.ToUpper();
    vendorId = NumberAfterTag(upper, WString("VID_"));
    productId = NumberAfterTag(upper, WString("PID_"));
}

bool ParseDeviceIdString(const WString& text, GuidBytes& productGuid, GuidBytes& instanceGuid)
{
    productGuid = {};
    instanceGuid = {};
    // The length check also keeps the loop below in bounds: 8 prefix characters and 64 digits make
    // 72.
    if (text.GetLength() != kDeviceIdStringLength || !text.StartsWith(WString("DeviceID")))
        return false;
    GuidBytes parsed[2] = {};
    const WChar* digits = text.GetString() + kDeviceIdPrefixLength;
    for (int32_t i = 0; i < 64; i += 2) {
        const int high = Text::HexDigitValue(digits[i]);
        const int low = Text::HexDigitValue(digits[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The bytes collect in a local, so a bad digit late in the text leaves the outputs zeroed.
        // For i = 34 the pair lands in the second GUID, byte 1.
        parsed[i / 32][(i % 32) / 2] = static_cast<uint8_t>(high * 16 + low);
    }
    productGuid = parsed[0];
    instanceGuid = parsed[1];
    return true;
}

} // namespace QS
