#pragma once
// The record every key event of the framework travels in. The code word holds, for a
// key message or a key name, the virtual key in bits 16-23 and the down bit 29; for a
// typed character, the character in bits 0-15. Bits 24-28 are the modifiers (Ctrl,
// Shift, Alt, Cmd, spare); the code 0x80000000 alone is the empty key code. The side
// bits say which physical modifier keys were held.
//
//   KeyCode key = KeyCode::FromKeyMessage(0x73, true, false, KeyCode::kFlagAlt);
//   KeyCode::ToString(key.code);              // "Alt+VKEY_F4" once the names are built
//
// Threading: the builders and ToString may be used from any thread; the name table is
// built once and only read afterwards.
#include <cstdint>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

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

    uint32_t code = kNone;
    uint32_t sideBits = 0;
    // Whether the key was down already before the message (always for a key going up).
    bool previousState = false;

    // The key code of a key message: the virtual key's low byte, the down bit and the
    // modifiers.
    static KeyCode FromKeyMessage(uint32_t virtualKey, bool down, bool previousState, uint32_t modifierFlags);
    // The key code of a typed character (its 16 bits) with the modifiers.
    static KeyCode FromCharMessage(uint32_t character, uint32_t modifierFlags);
    // Bit 0/1 left/right Shift, 2/3 Ctrl, 4/5 Alt, 6/7 Cmd.
    static uint32_t GetSideModifierBits(uint32_t modifierFlags);

    // The key text of a code: the modifier prefixes, then the key's name ("VKEY_…",
    // the first of its names in name order) or the character code as "[%d]". Names
    // come from the name table, which is empty until BuildKeyNameTables has run.
    static WString ToString(uint32_t code);
    // Fills the name table, once.
    static void BuildKeyNameTables();
};

} // namespace QS
