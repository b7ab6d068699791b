#pragma once
// The record every key event of the framework travels in. The code word holds, for a
// key message or a key name, the virtual key in bits 16-23 and the down bit 29; for a
// typed character, the character in bits 0-15. Bits 24-28 are the modifiers (Ctrl,
// Shift, Alt, Cmd, spare); the code 0x80000000 alone is the empty key code. The side
// bits say which physical modifier keys were held.
//
// Hot keys are written in the skins' string tables as key texts, which Parse reads:
//
//   KeyCode key = KeyCode::Parse(QSW("Alt+VKEY_F4"));   // code 0x24730000
//   KeyCode::ToString(key.code);                        // "Alt+VKEY_F4" again
//   KeyCode::ToDisplayText(key.code);                   // "Alt+F4", for menus
//
// The two name tables are filled by the first Parse of a key name; the text forms use
// them as they stand, so a code shown before any key name was parsed has no name.
//
// Threading: any thread; the tables are built once and only read afterwards.
#include <cstdint>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// Virtual-key numbers of the keys the standard controls handle themselves.
namespace VirtualKey {
inline constexpr uint32_t kBack = 0x08;
inline constexpr uint32_t kReturn = 0x0D;
inline constexpr uint32_t kEscape = 0x1B;
inline constexpr uint32_t kSpace = 0x20;
inline constexpr uint32_t kPageUp = 0x21;
inline constexpr uint32_t kPageDown = 0x22;
inline constexpr uint32_t kEnd = 0x23;
inline constexpr uint32_t kHome = 0x24;
inline constexpr uint32_t kLeft = 0x25;
inline constexpr uint32_t kUp = 0x26;
inline constexpr uint32_t kRight = 0x27;
inline constexpr uint32_t kDown = 0x28;
inline constexpr uint32_t kDelete = 0x2E;
} // namespace VirtualKey

struct KeyCode {
    // Modifier flags of the window layer. The side flags only feed the side bits.
    static constexpr uint32_t kFlagCtrl = 0x0001;
    static constexpr uint32_t kFlagShift = 0x0008;
    static constexpr uint32_t kFlagAlt = 0x0040;
    static constexpr uint32_t kFlagCmd = 0x0200;
    static constexpr uint32_t kFlagSpare = 0x1000;

    // Bits of the code word.
    static constexpr uint32_t kCharacterMask = 0x0000FFFF;
    static constexpr uint32_t kVirtualKeyShift = 16;
    static constexpr uint32_t kVirtualKeyMask = 0x00FF0000;
    static constexpr uint32_t kCtrl = 1u << 24;
    static constexpr uint32_t kShift = 1u << 25;
    static constexpr uint32_t kAlt = 1u << 26;
    static constexpr uint32_t kCmd = 1u << 27;
    static constexpr uint32_t kSpare = 1u << 28;
    static constexpr uint32_t kDown = 1u << 29;
    static constexpr uint32_t kNone = 0x80000000u;

    // The code word of a key pressed with exactly these modifiers (kCtrl, kShift, ...):
    // the controls that tell Shift+Left from Ctrl+Shift+Left compare codes whole.
    static constexpr uint32_t Pressed(uint32_t virtualKey, uint32_t modifiers = 0)
    {
        return (virtualKey << kVirtualKeyShift) | kDown | modifiers;
    }

    uint32_t code = kNone;
    uint32_t sideBits = 0;
    // Whether the key was down already before the message (always for a key going up).
    bool previousState = false;

    // The empty key code.
    KeyCode() = default;
    // The key code of a key name: the virtual key's low byte, the down bit and the
    // modifiers.
    KeyCode(uint32_t virtualKey, uint32_t modifierFlags);

    // The key code of a key message: the virtual key's low byte, the down bit and the
    // modifiers.
    static KeyCode FromKeyMessage(uint32_t virtualKey, bool down, bool previousState, uint32_t modifierFlags);
    // The key code of a typed character (its 16 bits) with the modifiers.
    static KeyCode FromCharMessage(uint32_t character, uint32_t modifierFlags);
    // Bit 0/1 left/right Shift, 2/3 Ctrl, 4/5 Alt, 6/7 Cmd.
    static uint32_t GetSideModifierBits(uint32_t modifierFlags);

    // The key code of a key text. Modifier words ("CTRL", "ALT", "SHIFT", "COMMAND" or
    // "CMD") count wherever they stand, in any case. A text holding "VKEY_" names a
    // virtual key by everything from there on (an unknown name gives key 0); else
    // "[n]" is character n (its low 16 bits); else the last unit is the character. A
    // character keeps only Alt: it fires with or without Ctrl and Shift anyway.
    static KeyCode Parse(const WString& text);

    // The key text of a code, which Parse reads back: the modifier prefixes, then the
    // key's name ("VKEY_…", the first of its names in name order) or the character
    // code as "[%d]".
    static WString ToString(uint32_t code);
    // The text of a code for menus and tool tips: the modifier prefixes, then the key's
    // display name, or a control character as "Ctrl+" and its letter, or a printable
    // ASCII character itself; nothing for other keys and characters.
    static WString ToDisplayText(uint32_t code);

    // The typed character of a code (bits 16-23 zero, top bit clear): its low 16 bits;
    // 0 for a key or the empty code.
    static constexpr uint32_t GetCharacter(uint32_t code)
    {
        return (code & (kVirtualKeyMask | kNone)) == 0 ? code & kCharacterMask : 0;
    }
    // Whether a control's key binding matches a key: typed characters (no virtual key,
    // not empty) match also when only their Ctrl or Shift bits differ, since typing a
    // character may need either; virtual keys match only as whole words, so a binding
    // without modifiers does not fire with Ctrl, Shift or Alt held.
    static bool Matches(uint32_t code, uint32_t other);

    // Fills the key-name and display-name tables, once.
    static void BuildKeyNameTables();
};

} // namespace QS
