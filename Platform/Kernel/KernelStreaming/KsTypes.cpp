/*
 * Converts GUIDs and set/id/flags identifiers between their in-memory form, their byte records and
 * braced hexadecimal text. The byte readers and writers mirror each other's offsets, and the
 * identifier pair builds on the GUID pair. They check no lengths, so the caller must supply 16
 * bytes for a GUID and 24 for an identifier.
 */
#include "Platform/Kernel/KernelStreaming/KsTypes.h"

namespace Kernel::Ks {

Guid ReadGuid(const uint8_t* p)
{
    Guid guid{};
    guid.data1 = ReadU32(p);
    guid.data2 = ReadU16(p + 4);
    guid.data3 = ReadU16(p + 6);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = p[8 + i];
    return guid;
}

void WriteGuid(uint8_t* p, const Guid& guid)
{
    WriteU32(p, guid.data1);
    WriteU16(p + 4, guid.data2);
    WriteU16(p + 6, guid.data3);
    for (int i = 0; i < 8; ++i)
        p[8 + i] = guid.data4[i];
}

Identifier ReadIdentifier(const uint8_t* p) { return {ReadGuid(p), ReadU32(p + 16), ReadU32(p + 20)}; }

void WriteIdentifier(uint8_t* p, const Identifier& identifier)
{
    WriteGuid(p, identifier.set);
    WriteU32(p + 16, identifier.id);
    WriteU32(p + 20, identifier.flags);
}

namespace {

// Writes 38 characters and a terminator for either character type. The fourth group joins the
// first two bytes of data4, so 0x87 and 0x8A become 878a; the other six follow the last dash.
template <class Char> void Format(const Guid& guid, bool upperCase, Char (&text)[GuidTextSize])
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    size_t at = 0;
    auto hex = [&](uint64_t value, int count) {
        // Goes from the highest digit down and keeps leading zeros: 0x1F with a count of 4 gives
        // 001f.
        for (int i = count - 1; i >= 0; --i)
            text[at++] = Char(digits[(value >> (4 * i)) & 0xF]);
    };
    text[at++] = Char('{');
    hex(guid.data1, 8);
    text[at++] = Char('-');
    hex(guid.data2, 4);
    text[at++] = Char('-');
    hex(guid.data3, 4);
    text[at++] = Char('-');
    hex(uint64_t(guid.data4[0]) << 8 | guid.data4[1], 4);
    text[at++] = Char('-');
    for (int i = 2; i < 8; ++i)
        hex(guid.data4[i], 2);
    text[at++] = Char('}');
    text[at] = Char(0);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void FormatGuid(const Guid& guid, bool upperCase, char (&text)[GuidTextSize]) { Format(guid, upperCase, text); }
void FormatGuid(const Guid& guid, bool upperCase, char16_t (&text)[GuidTextSize]) { Format(guid, upperCase, text); }

bool ParseGuid(const char* text, size_t length, Guid& guid)
{
    // The exact length is checked first, which keeps every fixed index below inside the text.
    if (length != GuidTextSize - 1 || text[0] != '{' || text[37] != '}')
        return false;
    uint8_t bytes[16];
    size_t at = 1;
    for (int b = 0; b < 16; ++b) {
        // Dashes are expected at these positions only. The first four bytes fill 1 to 8, so the
        // first dash is at 9.
        if (at == 9 || at == 14 || at == 19 || at == 24) {
            if (text[at] != '-')
                return false;
            ++at;
        }
        const int high = HexValue(text[at]), low = HexValue(text[at + 1]);
        // HexValue gives -1 for anything but a hex digit, and a dash out of place fails here too.
        if (high < 0 || low < 0)
            return false;
        bytes[b] = uint8_t(high << 4 | low);
        at += 2;
    }
    // The text shows the numeric fields highest digit first, so 12345678 becomes 0x12345678 on any
    // host. `guid` is written only once the whole text has parsed.
    guid.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = bytes[8 + i];
    return true;
}

} // namespace Kernel::Ks
