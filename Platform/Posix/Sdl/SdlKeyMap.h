#pragma once
// SDL's scancodes as the virtual keys the window layer reads: letters and digits by
// their place on the US layout, F1-F24, arrows and editing keys, the keypad (its
// navigation keys while Num Lock is off), the modifiers as the generic keys (Shift,
// Control, Alt; the sides are asked for through key state), the GUI keys as the Windows
// keys and the punctuation keys as the US layout's OEM keys.
//
//   uint32_t key = Platform::Sdl::VirtualKeyFromScancode(event.key.keysym.scancode, numLock);
//
// Threading: pure functions.
#include <SDL2/SDL_keyboard.h>

#include <cstdint>

namespace Platform::Sdl {

// 0 for a scancode with no virtual key.
uint32_t VirtualKeyFromScancode(SDL_Scancode scancode, bool numLock);

// Whether a virtual key is down, from SDL's keyboard state (SDL_GetKeyboardState), the
// mouse buttons (SDL_BUTTON masks) and the modifier state: the generic modifiers are
// down when either side is; Caps, Num and Scroll Lock are toggled as the modifier state
// says.
void VirtualKeyState(uint32_t virtualKey, const uint8_t* keyboard, int keyCount, uint32_t mouseButtons,
                     uint16_t modifiers, bool& down, bool& toggled);

} // namespace Platform::Sdl
