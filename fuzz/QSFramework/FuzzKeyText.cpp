// Key texts from the skins' string tables, fed arbitrary UTF-16 (little-endian units,
// up to the first NUL). What the parser makes of a text must be written back by
// ToString to a text that reads as the same code, a bracketed character code must read
// as the C library reads a decimal, and the first four bytes, taken as a code word,
// must survive ToString and Parse whenever a key text can express that code.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "QSFramework/Application/KeyCode.h"

namespace {

using QS::KeyCode;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The virtual keys that have a key name, listed here apart from the name table.
bool HasKeyName(uint32_t virtualKey)
{
    constexpr uint32_t kRanges[][2] = {
        {0x08, 0x09}, {0x0C, 0x0D}, {0x10, 0x15}, {0x17, 0x19}, {0x1B, 0x39}, {0x41, 0x5D},
        {0x5F, 0x87}, {0x90, 0x96}, {0xA0, 0xB7},
    };
    for (const auto& range : kRanges) {
        if (virtualKey >= range[0] && virtualKey <= range[1])
            return true;
    }
    return false;
}

// Shift, left Shift and right Shift: their names hold "SHIFT", so their key text always
// reads back with the Shift modifier.
bool NameHoldsShift(uint32_t virtualKey)
{
    return virtualKey == 0x10 || virtualKey == 0xA0 || virtualKey == 0xA1;
}

uint32_t VirtualKeyOf(uint32_t code)
{
    return (code & KeyCode::kVirtualKeyMask) >> KeyCode::kVirtualKeyShift;
}

size_t Find(const std::u16string& text, char16_t unit)
{
    return text.find(unit);
}

bool ContainsUpper(const std::u16string& text, const char* word)
{
    // Only ASCII letters matter to the keywords; case mapping leaves ASCII to ASCII.
    std::u16string upper;
    for (char16_t unit : text)
        upper.push_back(unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit);
    return upper.find(std::u16string(word, word + std::char_traits<char>::length(word))) != std::u16string::npos;
}

// The character code of "[n]" as the C library reads a decimal, saturated to int32
// and cut to 16 bits. Non-ASCII units end the number, as any non-digit does.
uint16_t ExpectedBracketNumber(const std::u16string& between)
{
    std::string ascii;
    for (char16_t unit : between)
        ascii.push_back(unit < 0x80 ? static_cast<char>(unit) : 'x');
    long long value = std::strtoll(ascii.c_str(), nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        value = std::numeric_limits<int32_t>::min();
    return static_cast<uint16_t>(static_cast<int32_t>(value));
}

void CheckParsedText(const std::u16string& units)
{
    const KeyCode key = KeyCode::Parse(QS::WString(units.c_str()));
    // Parsing makes a key-name code (down bit set) or a character code, never the empty
    // code, the spare modifier, bit 30, side bits or a previous state.
    Check((key.code & (KeyCode::kNone | KeyCode::kSpare | 0x40000000u)) == 0);
    Check(key.sideBits == 0 && !key.previousState);

    // A down code without a virtual key (an unknown key name, a "[" without "]", an
    // empty text) is written as character 0 and cannot read back; every other parsed
    // code reads back exactly.
    const bool keyZero = (key.code & KeyCode::kDown) != 0 && VirtualKeyOf(key.code) == 0;
    if (!keyZero)
        Check(KeyCode::Parse(KeyCode::ToString(key.code)).code == key.code);
    (void)KeyCode::ToDisplayText(key.code);

    // A bracketed character code, when no key name comes first.
    const size_t open = Find(units, u'[');
    const size_t close = Find(units, u']');
    if (!ContainsUpper(units, "VKEY_") && open != std::u16string::npos && close != std::u16string::npos) {
        const uint16_t expected = close > open ? ExpectedBracketNumber(units.substr(open + 1, close - open - 1)) : 0;
        Check((key.code & KeyCode::kCharacterMask) == expected);
        Check((key.code & ~(KeyCode::kCharacterMask | KeyCode::kAlt)) == 0);
    }
}

// Which code words a key text expresses: a character code with at most Alt (Ctrl and
// Shift are written but dropped on reading, since a character fires with or without
// them), and a down key with a name, the four text modifiers and nothing else. The
// empty code, the spare modifier, bit 30, a key going up, an unnamed key, a character
// with Cmd and a key with a character do not survive; of those only the characters
// with Ctrl or Shift are checked, by what they read back as.
void CheckCodeWord(uint32_t code)
{
    const uint32_t readBack = KeyCode::Parse(KeyCode::ToString(code)).code;
    (void)KeyCode::ToDisplayText(code);
    const uint32_t virtualKey = VirtualKeyOf(code);
    constexpr uint32_t kTextModifiers = KeyCode::kCtrl | KeyCode::kShift | KeyCode::kAlt | KeyCode::kCmd;
    if (virtualKey == 0) {
        if ((code & ~(KeyCode::kCharacterMask | KeyCode::kAlt | KeyCode::kCtrl | KeyCode::kShift)) == 0)
            Check(readBack == (code & ~(KeyCode::kCtrl | KeyCode::kShift)));
        return;
    }
    if (HasKeyName(virtualKey) && (code & ~(KeyCode::kVirtualKeyMask | kTextModifiers)) == KeyCode::kDown)
        Check(readBack == (NameHoldsShift(virtualKey) ? code | KeyCode::kShift : code));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text forms use the tables as they stand; build them so that every run sees
    // the same tables whatever it parsed first.
    KeyCode::BuildKeyNameTables();

    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    CheckParsedText(units);

    if (size >= 4)
        CheckCodeWord(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                      static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
    return 0;
}
