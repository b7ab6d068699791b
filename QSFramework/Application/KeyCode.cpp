#include "QSFramework/Application/KeyCode.h"

#include <atomic>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

namespace {

// Key name to virtual key, in ordinal name order (the names are ASCII, so byte order is
// code-unit order), and virtual key to display name. Filled once, then only read.
using KeyNameTable = std::map<std::string, uint32_t>;
using DisplayNameTable = std::map<uint32_t, std::string>;

KeyNameTable& KeyNames()
{
    static KeyNameTable table;
    return table;
}

DisplayNameTable& DisplayNames()
{
    static DisplayNameTable table;
    return table;
}

std::atomic<bool> gKeyNamesBuilt{false};
std::once_flag gKeyNamesOnce;

// The keys with a name of their own, in the order they enter the tables. Where several
// names share a key, the first listed gives its display name; Backspace and Tab have
// none.
struct NamedKey {
    const char* name;
    uint32_t virtualKey;
    const char* displayName;
};

constexpr NamedKey kNamedKeys[] = {
    {"VKEY_BACK", 0x08, nullptr},
    {"VKEY_TAB", 0x09, nullptr},
    {"VKEY_CLEAR", 0x0C, "Clear"},
    {"VKEY_RETURN", 0x0D, "Return"},
    {"VKEY_SHIFT", 0x10, "Shift"},
    {"VKEY_CONTROL", 0x11, "Control"},
    {"VKEY_MENU", 0x12, "Menu"},
    {"VKEY_PAUSE", 0x13, "Pause"},
    {"VKEY_CAPITAL", 0x14, "Capital"},
    {"VKEY_KANA", 0x15, "Kana"},
    {"VKEY_HANGEUL", 0x15, "Hangeul"},
    {"VKEY_HANGUL", 0x15, "Hangul"},
    {"VKEY_JUNJA", 0x17, "Junja"},
    {"VKEY_FINAL", 0x18, "Final"},
    {"VKEY_HANJA", 0x19, "Hanja"},
    {"VKEY_KANJI", 0x19, "Kanji"},
    {"VKEY_ESCAPE", 0x1B, "Escape"},
    {"VKEY_CONVERT", 0x1C, "Convert"},
    {"VKEY_NONCONVERT", 0x1D, "Non-convert"},
    {"VKEY_ACCEPT", 0x1E, "Accept"},
    {"VKEY_MODECHANGE", 0x1F, "Mode Change"},
    {"VKEY_SPACE", 0x20, "Space"},
    {"VKEY_PAGEUP", 0x21, "Page Up"},
    {"VKEY_PAGEDN", 0x22, "Page Down"},
    {"VKEY_END", 0x23, "End"},
    {"VKEY_HOME", 0x24, "Home"},
    {"VKEY_LEFT", 0x25, "Left Arrow"},
    {"VKEY_UP", 0x26, "Up Arrow"},
    {"VKEY_RIGHT", 0x27, "Right Arrow"},
    {"VKEY_DOWN", 0x28, "Down Arrow"},
    {"VKEY_SELECT", 0x29, "Select"},
    {"VKEY_PRINT", 0x2A, "Print"},
    {"VKEY_EXECUTE", 0x2B, "Execute"},
    {"VKEY_SNAPSHOT", 0x2C, "Snapshot"},
    {"VKEY_INSERT", 0x2D, "Insert"},
    {"VKEY_DELETE", 0x2E, "Del"},
    {"VKEY_HELP", 0x2F, "Help"},
    {"VKEY_LWIN", 0x5B, "Left Win"},
    {"VKEY_RWIN", 0x5C, "Right Win"},
    {"VKEY_APPS", 0x5D, "Apps"},
    {"VKEY_SLEEP", 0x5F, "Sleep"},
    {"VKEY_MULTIPLY", 0x6A, "*"},
    {"VKEY_ADD", 0x6B, "+"},
    {"VKEY_SEPARATOR", 0x6C, "Separator"},
    {"VKEY_SUBTRACT", 0x6D, "-"},
    {"VKEY_DECIMAL", 0x6E, "."},
    {"VKEY_DIVIDE", 0x6F, "/"},
    {"VKEY_NUMLOCK", 0x90, "Numlock"},
    {"VKEY_SCROLL", 0x91, "Scroll"},
    {"VKEY_OEM_NEC_EQUAL", 0x92, "NEC Equal"},
    {"VKEY_OEM_FJ_JISHO", 0x92, "Jisho"},
    {"VKEY_OEM_FJ_MASSHOU", 0x93, "Masshou"},
    {"VKEY_OEM_FJ_TOUROKU", 0x94, "Touroku"},
    {"VKEY_OEM_FJ_LOYA", 0x95, "Loya"},
    {"VKEY_OEM_FJ_ROYA", 0x96, "Roya"},
    {"VKEY_LSHIFT", 0xA0, "Left Shift"},
    {"VKEY_RSHIFT", 0xA1, "Right Shift"},
    {"VKEY_LCONTROL", 0xA2, "Left Control"},
    {"VKEY_RCONTROL", 0xA3, "Right Control"},
    {"VKEY_LMENU", 0xA4, "Left Menu"},
    {"VKEY_RMENU", 0xA5, "Right Menu"},
    {"VKEY_BROWSER_BACK", 0xA6, "Browser Back"},
    {"VKEY_BROWSER_FORWARD", 0xA7, "Browser Forward"},
    {"VKEY_BROWSER_REFRESH", 0xA8, "Browser Refresh"},
    {"VKEY_BROWSER_STOP", 0xA9, "Browser Stop"},
    {"VKEY_BROWSER_SEARCH", 0xAA, "Browser Search"},
    {"VKEY_BROWSER_FAVORITES", 0xAB, "Browser Favorites"},
    {"VKEY_BROWSER_HOME", 0xAC, "Browser Home"},
    {"VKEY_VOLUME_MUTE", 0xAD, "Volume Mute"},
    {"VKEY_VOLUME_DOWN", 0xAE, "Volume Down"},
    {"VKEY_VOLUME_UP", 0xAF, "Volume Up"},
    {"VKEY_MEDIA_NEXT_TRACK", 0xB0, "Media Next Track"},
    {"VKEY_MEDIA_PREV_TRACK", 0xB1, "Media Prev Track"},
    {"VKEY_MEDIA_STOP", 0xB2, "Media Stop"},
    {"VKEY_MEDIA_PLAY_PAUSE", 0xB3, "Media Play Pause"},
    {"VKEY_LAUNCH_MAIL", 0xB4, "Launch Mail"},
    {"VKEY_LAUNCH_MEDIA_SELECT", 0xB5, "Launch Media Select"},
    {"VKEY_LAUNCH_APP1", 0xB6, "Launch App 1"},
    {"VKEY_LAUNCH_APP2", 0xB7, "Launch App 2"},
};

// A run of keys named by a prefix and a counter: VKEY_0… shown as "0"…, VKEY_F1… as
// "F1"….
void AddNumberedKeys(const char* namePrefix, const char* displayPrefix, int first, int count, uint32_t firstKey)
{
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(first + i);
        const uint32_t virtualKey = firstKey + static_cast<uint32_t>(i);
        KeyNames().emplace(namePrefix + number, virtualKey);
        DisplayNames().emplace(virtualKey, displayPrefix + number);
    }
}

uint32_t ModifierBits(uint32_t flags)
{
    uint32_t bits = 0;
    if ((flags & KeyCode::kFlagCtrl) != 0)
        bits |= KeyCode::kCtrl;
    if ((flags & KeyCode::kFlagShift) != 0)
        bits |= KeyCode::kShift;
    if ((flags & KeyCode::kFlagAlt) != 0)
        bits |= KeyCode::kAlt;
    if ((flags & KeyCode::kFlagCmd) != 0)
        bits |= KeyCode::kCmd;
    if ((flags & KeyCode::kFlagSpare) != 0)
        bits |= KeyCode::kSpare;
    return bits;
}

// Both text forms open with the modifiers in this order.
std::string ModifierPrefixes(uint32_t code)
{
    std::string text;
    if ((code & KeyCode::kCtrl) != 0)
        text += "Ctrl+";
    if ((code & KeyCode::kAlt) != 0)
        text += "Alt+";
    if ((code & KeyCode::kShift) != 0)
        text += "Shift+";
    if ((code & KeyCode::kCmd) != 0)
        text += "Cmd+";
    return text;
}

uint32_t VirtualKeyOf(uint32_t code)
{
    return (code & KeyCode::kVirtualKeyMask) >> KeyCode::kVirtualKeyShift;
}

bool Contains(const WString& text, const WChar* word)
{
    return text.Find(WString(word)) >= 0;
}

// The virtual key of a key name; 0 for a name not in the table. Names are ASCII, so a
// name with any other unit is unknown.
uint32_t LookUpKeyName(const WString& name)
{
    std::string ascii;
    for (int32_t i = 0; i < name.GetLength(); ++i) {
        const WChar unit = name.GetString()[i];
        if (unit >= 0x80)
            return 0;
        ascii.push_back(static_cast<char>(unit));
    }
    const auto found = KeyNames().find(ascii);
    return found == KeyNames().end() ? 0 : found->second;
}

// The number between the first "[" and the first "]" after it, read as the C runtime's
// text-to-int reads it; 0 when the "]" comes first, as nothing lies between them then.
int32_t BracketedNumber(const WString& text, int32_t open, int32_t close)
{
    if (close <= open)
        return 0;
    return Text::ParseInt32(std::span<const WChar>(text.GetString() + open + 1, static_cast<size_t>(close - open - 1)));
}

} // namespace

KeyCode::KeyCode(uint32_t virtualKey, uint32_t modifierFlags)
    : code(((virtualKey & 0xFF) << kVirtualKeyShift) | kDown | ModifierBits(modifierFlags)),
      sideBits(GetSideModifierBits(modifierFlags))
{
}

KeyCode KeyCode::FromKeyMessage(uint32_t virtualKey, bool down, bool previousState, uint32_t modifierFlags)
{
    KeyCode key;
    key.code = ((virtualKey & 0xFF) << kVirtualKeyShift) | (down ? kDown : 0) | ModifierBits(modifierFlags);
    key.sideBits = GetSideModifierBits(modifierFlags);
    key.previousState = previousState;
    return key;
}

KeyCode KeyCode::FromCharMessage(uint32_t character, uint32_t modifierFlags)
{
    KeyCode key;
    key.code = (character & kCharacterMask) | ModifierBits(modifierFlags);
    key.sideBits = GetSideModifierBits(modifierFlags);
    return key;
}

bool KeyCode::Matches(uint32_t code, uint32_t other)
{
    const bool characters = ((code | other) & (kVirtualKeyMask | kNone)) == 0;
    const uint32_t ignored = characters ? (kCtrl | kShift) : 0;
    return ((code ^ other) & ~ignored) == 0;
}

uint32_t KeyCode::GetSideModifierBits(uint32_t modifierFlags)
{
    // A side counts when both the modifier's flag and the side's flag are present.
    constexpr uint32_t kSides[] = {0x18, 0x28, 0x03, 0x05, 0xC0, 0x140, 0x600, 0xA00};
    uint32_t bits = 0;
    for (uint32_t i = 0; i < sizeof(kSides) / sizeof(kSides[0]); ++i) {
        if ((modifierFlags & kSides[i]) == kSides[i])
            bits |= 1u << i;
    }
    return bits;
}

void KeyCode::BuildKeyNameTables()
{
    std::call_once(gKeyNamesOnce, [] {
        AddNumberedKeys("VKEY_", "", 0, 10, 0x30);
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            KeyNames().emplace(std::string("VKEY_") + letter, static_cast<uint32_t>(letter));
            DisplayNames().emplace(static_cast<uint32_t>(letter), std::string(1, letter));
        }
        AddNumberedKeys("VKEY_NUMPAD", "Numpad ", 0, 10, 0x60);
        AddNumberedKeys("VKEY_F", "F", 1, 24, 0x70);
        for (const NamedKey& key : kNamedKeys) {
            KeyNames().emplace(key.name, key.virtualKey);
            // emplace keeps the first display name a shared key was given.
            if (key.displayName != nullptr)
                DisplayNames().emplace(key.virtualKey, key.displayName);
        }
        gKeyNamesBuilt.store(true);
    });
}

KeyCode KeyCode::Parse(const WString& text)
{
    KeyCode key;
    key.code = kDown;
    const WString upper = text.ToUpper();
    const bool ctrl = Contains(upper, QSW("CTRL"));
    const bool alt = Contains(upper, QSW("ALT"));
    const bool shift = Contains(upper, QSW("SHIFT"));
    // "CMD" too, because ToString writes the modifier as "Cmd+" and its texts must read
    // back to the same code.
    const bool cmd = Contains(upper, QSW("COMMAND")) || Contains(upper, QSW("CMD"));

    const int32_t keyName = upper.Find(WString(QSW("VKEY_")));
    if (keyName >= 0) {
        if (!gKeyNamesBuilt.load())
            BuildKeyNameTables();
        const uint32_t flags =
            (ctrl ? kFlagCtrl : 0) | (alt ? kFlagAlt : 0) | (shift ? kFlagShift : 0) | (cmd ? kFlagCmd : 0);
        return KeyCode(LookUpKeyName(upper.MidFrom(keyName)), flags);
    }

    // A character fires with or without Ctrl and Shift, so only Alt is kept.
    const uint32_t characterFlags = alt ? kFlagAlt : 0;
    const int32_t open = upper.Find(WString(QSW("[")));
    if (open >= 0) {
        const int32_t close = upper.Find(WString(QSW("]")));
        if (close < 0)
            return key;
        return FromCharMessage(static_cast<uint16_t>(BracketedNumber(upper, open, close)), characterFlags);
    }
    if (text.IsEmpty())
        return key;
    return FromCharMessage(text.GetString()[text.GetLength() - 1], characterFlags);
}

WString KeyCode::ToString(uint32_t code)
{
    std::string text = ModifierPrefixes(code);
    if ((code & kNone) == 0) {
        const uint32_t virtualKey = VirtualKeyOf(code);
        if (virtualKey == 0) {
            text += "[" + std::to_string(code & kCharacterMask) + "]";
        } else if (gKeyNamesBuilt.load()) {
            // Several names share some keys: the first in name order is the key's text.
            for (const auto& [name, key] : KeyNames()) {
                if (key == virtualKey) {
                    text += name;
                    break;
                }
            }
        }
    }
    return WString(text.c_str());
}

WString KeyCode::ToDisplayText(uint32_t code)
{
    std::string text = ModifierPrefixes(code);
    if ((code & kNone) == 0) {
        const uint32_t virtualKey = VirtualKeyOf(code);
        const uint32_t character = code & kCharacterMask;
        if (virtualKey != 0) {
            if (gKeyNamesBuilt.load()) {
                const auto found = DisplayNames().find(virtualKey);
                if (found != DisplayNames().end())
                    text += found->second;
            }
        } else if (character >= 1 && character <= 26) {
            // A control character is what Ctrl and a letter type.
            text += "Ctrl+";
            text += static_cast<char>(character + 64);
        } else if (character >= 33 && character <= 126) {
            text += static_cast<char>(character);
        }
    }
    return WString(text.c_str());
}

} // namespace QS
