#include "QSFramework/Application/KeyCode.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace QS {

namespace {

// Key name to virtual key, in ordinal name order (the names are ASCII, so byte order is
// code-unit order). Filled once, then only read.
using KeyNameTable = std::map<std::string, uint32_t>;

KeyNameTable& KeyNames()
{
    static KeyNameTable table;
    return table;
}

std::atomic<bool> gKeyNamesBuilt{false};
std::once_flag gKeyNamesOnce;

struct NamedKey {
    const char* name;
    uint32_t virtualKey;
};

constexpr NamedKey kNamedKeys[] = {
    {"VKEY_BACK", 0x08},
    {"VKEY_TAB", 0x09},
    {"VKEY_CLEAR", 0x0C},
    {"VKEY_RETURN", 0x0D},
    {"VKEY_SHIFT", 0x10},
    {"VKEY_CONTROL", 0x11},
    {"VKEY_MENU", 0x12},
    {"VKEY_PAUSE", 0x13},
    {"VKEY_CAPITAL", 0x14},
    {"VKEY_KANA", 0x15},
    {"VKEY_HANGEUL", 0x15},
    {"VKEY_HANGUL", 0x15},
    {"VKEY_JUNJA", 0x17},
    {"VKEY_FINAL", 0x18},
    {"VKEY_HANJA", 0x19},
    {"VKEY_KANJI", 0x19},
    {"VKEY_ESCAPE", 0x1B},
    {"VKEY_CONVERT", 0x1C},
    {"VKEY_NONCONVERT", 0x1D},
    {"VKEY_ACCEPT", 0x1E},
    {"VKEY_MODECHANGE", 0x1F},
    {"VKEY_SPACE", 0x20},
    {"VKEY_PAGEUP", 0x21},
    {"VKEY_PAGEDN", 0x22},
    {"VKEY_END", 0x23},
    {"VKEY_HOME", 0x24},
    {"VKEY_LEFT", 0x25},
    {"VKEY_UP", 0x26},
    {"VKEY_RIGHT", 0x27},
    {"VKEY_DOWN", 0x28},
    {"VKEY_SELECT", 0x29},
    {"VKEY_PRINT", 0x2A},
    {"VKEY_EXECUTE", 0x2B},
    {"VKEY_SNAPSHOT", 0x2C},
    {"VKEY_INSERT", 0x2D},
    {"VKEY_DELETE", 0x2E},
    {"VKEY_HELP", 0x2F},
    {"VKEY_LWIN", 0x5B},
    {"VKEY_RWIN", 0x5C},
    {"VKEY_APPS", 0x5D},
    {"VKEY_SLEEP", 0x5F},
    {"VKEY_MULTIPLY", 0x6A},
    {"VKEY_ADD", 0x6B},
    {"VKEY_SEPARATOR", 0x6C},
    {"VKEY_SUBTRACT", 0x6D},
    {"VKEY_DECIMAL", 0x6E},
    {"VKEY_DIVIDE", 0x6F},
    {"VKEY_NUMLOCK", 0x90},
    {"VKEY_SCROLL", 0x91},
    {"VKEY_OEM_NEC_EQUAL", 0x92},
    {"VKEY_OEM_FJ_JISHO", 0x92},
    {"VKEY_OEM_FJ_MASSHOU", 0x93},
    {"VKEY_OEM_FJ_TOUROKU", 0x94},
    {"VKEY_OEM_FJ_LOYA", 0x95},
    {"VKEY_OEM_FJ_ROYA", 0x96},
    {"VKEY_LSHIFT", 0xA0},
    {"VKEY_RSHIFT", 0xA1},
    {"VKEY_LCONTROL", 0xA2},
    {"VKEY_RCONTROL", 0xA3},
    {"VKEY_LMENU", 0xA4},
    {"VKEY_RMENU", 0xA5},
    {"VKEY_BROWSER_BACK", 0xA6},
    {"VKEY_BROWSER_FORWARD", 0xA7},
    {"VKEY_BROWSER_REFRESH", 0xA8},
    {"VKEY_BROWSER_STOP", 0xA9},
    {"VKEY_BROWSER_SEARCH", 0xAA},
    {"VKEY_BROWSER_FAVORITES", 0xAB},
    {"VKEY_BROWSER_HOME", 0xAC},
    {"VKEY_VOLUME_MUTE", 0xAD},
    {"VKEY_VOLUME_DOWN", 0xAE},
    {"VKEY_VOLUME_UP", 0xAF},
    {"VKEY_MEDIA_NEXT_TRACK", 0xB0},
    {"VKEY_MEDIA_PREV_TRACK", 0xB1},
    {"VKEY_MEDIA_STOP", 0xB2},
    {"VKEY_MEDIA_PLAY_PAUSE", 0xB3},
    {"VKEY_LAUNCH_MAIL", 0xB4},
    {"VKEY_LAUNCH_MEDIA_SELECT", 0xB5},
    {"VKEY_LAUNCH_APP1", 0xB6},
    {"VKEY_LAUNCH_APP2", 0xB7},
};

// A run of keys named by a prefix and a counter: VKEY_0…, VKEY_F1….
void AddNumberedKeys(KeyNameTable& table, const char* prefix, int first, int count, uint32_t firstKey)
{
    for (int i = 0; i < count; ++i)
        table.emplace(prefix + std::to_string(first + i), firstKey + static_cast<uint32_t>(i));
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

} // namespace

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
        KeyNameTable& table = KeyNames();
        AddNumberedKeys(table, "VKEY_", 0, 10, 0x30);
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            table.emplace(std::string("VKEY_") + letter, static_cast<uint32_t>(letter));
        AddNumberedKeys(table, "VKEY_NUMPAD", 0, 10, 0x60);
        AddNumberedKeys(table, "VKEY_F", 1, 24, 0x70);
        for (const NamedKey& key : kNamedKeys)
            table.emplace(key.name, key.virtualKey);
        gKeyNamesBuilt.store(true);
    });
}

WString KeyCode::ToString(uint32_t code)
{
    std::string text;
    if ((code & kCtrl) != 0)
        text += "Ctrl+";
    if ((code & kAlt) != 0)
        text += "Alt+";
    if ((code & kShift) != 0)
        text += "Shift+";
    if ((code & kCmd) != 0)
        text += "Cmd+";
    if ((code & kNone) == 0) {
        uint32_t virtualKey = (code & kVirtualKeyMask) >> kVirtualKeyShift;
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

} // namespace QS
