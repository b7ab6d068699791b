/*
 * Translates in both directions between SDL scancodes and virtual key codes. The forward lookup
 * tries the runs of letters, digits and function keys by arithmetic, then the keypad, whose answer
 * depends on Num Lock, and last a table of single keys. The state query goes the other way: it
 * answers mouse buttons and modifiers directly, and for other keys runs the forward lookup on each
 * held scancode until one gives the wanted key. Both directions therefore share one mapping, and a
 * change to the table or the runs changes both. Nothing is kept between calls.
 */
#include "Platform/Posix/Sdl/SdlKeyMap.h"

#include <SDL2/SDL_mouse.h>

#include "Platform/WindowSystem.h"

namespace Platform::Sdl {

namespace {

// Several scancodes may share a virtual key, as Return and keypad Enter share 0x0D, but a scancode
// needs a single entry because the search stops at its first match.
struct KeyPair {
    SDL_Scancode scancode;
    uint32_t virtualKey;
};

// The keys whose virtual key does not follow from a run of scancodes.
constexpr KeyPair kKeys[] = {
    {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_ESCAPE, 0x1B}, {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_TAB, 0x09}, {SDL_SCANCODE_SPACE, 0x20},
    // Punctuation where the US layout has it.
    {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB}, {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD}, {SDL_SCANCODE_PERIOD, 0xBE}, {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0}, {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSHASH, 0xDC},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {SDL_SCANCODE_CAPSLOCK, 0x14}, {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_PAUSE, 0x13}, {SDL_SCANCODE_INSERT, 0x2D}, {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_PAGEUP, 0x21}, {SDL_SCANCODE_DELETE, 0x2E}, {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_PAGEDOWN, 0x22}, {SDL_SCANCODE_RIGHT, 0x27}, {SDL_SCANCODE_LEFT, 0x25},
    {SDL_SCANCODE_DOWN, 0x28}, {SDL_SCANCODE_UP, 0x26}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F}, {SDL_SCANCODE_KP_MULTIPLY, 0x6A}, {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_PLUS, 0x6B}, {SDL_SCANCODE_KP_ENTER, 0x0D},
    {SDL_SCANCODE_APPLICATION, 0x5D}, {SDL_SCANCODE_MENU, 0x5D}, {SDL_SCANCODE_HELP, 0x2F},
    {SDL_SCANCODE_SELECT, 0x29}, {SDL_SCANCODE_EXECUTE, 0x2B}, {SDL_SCANCODE_CLEAR, 0x0C},
    {SDL_SCANCODE_SLEEP, 0x5F},
    {SDL_SCANCODE_MUTE, 0xAD}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xAF},
    {SDL_SCANCODE_AUDIONEXT, 0xB0}, {SDL_SCANCODE_AUDIOPREV, 0xB1}, {SDL_SCANCODE_AUDIOSTOP, 0xB2},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3}, {SDL_SCANCODE_MAIL, 0xB4}, {SDL_SCANCODE_MEDIASELECT, 0xB5},
    {SDL_SCANCODE_AC_BACK, 0xA6}, {SDL_SCANCODE_AC_FORWARD, 0xA7}, {SDL_SCANCODE_AC_REFRESH, 0xA8},
    {SDL_SCANCODE_AC_STOP, 0xA9}, {SDL_SCANCODE_AC_SEARCH, 0xAA}, {SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
    {SDL_SCANCODE_AC_HOME, 0xAC},
    // The modifiers as the generic keys, as key messages carry them.
    {SDL_SCANCODE_LSHIFT, kVirtualKeyShift}, {SDL_SCANCODE_RSHIFT, kVirtualKeyShift},
    {SDL_SCANCODE_LCTRL, kVirtualKeyControl}, {SDL_SCANCODE_RCTRL, kVirtualKeyControl},
    {SDL_SCANCODE_LALT, kVirtualKeyAlt}, {SDL_SCANCODE_RALT, kVirtualKeyAlt},
    {SDL_SCANCODE_LGUI, kVirtualKeyLeftWindows}, {SDL_SCANCODE_RGUI, kVirtualKeyRightWindows},
};

// The keypad's digits and point with Num Lock off: the navigation keys printed on them.
uint32_t KeypadNavigation(SDL_Scancode scancode)
{
    // The 0 for other scancodes matters: the caller uses a nonzero answer to recognise these
    // keypad keys, even when Num Lock is on.
    switch (scancode) {
    case SDL_SCANCODE_KP_0: return 0x2D;
    case SDL_SCANCODE_KP_1: return 0x23;
    case SDL_SCANCODE_KP_2: return 0x28;
    case SDL_SCANCODE_KP_3: return 0x22;
    case SDL_SCANCODE_KP_4: return 0x25;
    case SDL_SCANCODE_KP_5: return 0x0C;
    case SDL_SCANCODE_KP_6: return 0x27;
    case SDL_SCANCODE_KP_7: return 0x24;
    case SDL_SCANCODE_KP_8: return 0x26;
    case SDL_SCANCODE_KP_9: return 0x21;
    case SDL_SCANCODE_KP_PERIOD: return 0x2E;
    default: return 0;
    }
}

// Scancodes at or past keyCount count as up, so a short array is not read beyond its end. Passing
// the same scancode twice asks about one side alone.
bool AnyDown(const uint8_t* keyboard, int keyCount, SDL_Scancode a, SDL_Scancode b)
{
    return (a < keyCount && keyboard[a] != 0) || (b < keyCount && keyboard[b] != 0);
}

} // namespace

uint32_t VirtualKeyFromScancode(SDL_Scancode scancode, bool numLock)
{
    // Relies on SDL numbering the letters consecutively: C is two after A, giving 0x41 + 2 = 0x43.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 0x41 + static_cast<uint32_t>(scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return 0x31 + static_cast<uint32_t>(scancode - SDL_SCANCODE_1);
    // SDL places 0 after 9, while the virtual keys place it before 1, so it can't join the run
    // above.
    if (scancode == SDL_SCANCODE_0)
        return 0x30;
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return 0x70 + static_cast<uint32_t>(scancode - SDL_SCANCODE_F1);
    // SDL numbers F13 to F24 apart from F1 to F12, though the virtual keys run on: F12 gives 0x7B
    // and F13 gives 0x7C.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return 0x7C + static_cast<uint32_t>(scancode - SDL_SCANCODE_F13);
    if (const uint32_t navigation = KeypadNavigation(scancode); navigation != 0) {
        if (!numLock)
            return navigation;
        // The point and 0 follow 9 in SDL's keypad order, so the sum below would turn 0 into 0x6A,
        // the multiply key. Both must be handled before it.
        if (scancode == SDL_SCANCODE_KP_PERIOD)
            return 0x6E;
        if (scancode == SDL_SCANCODE_KP_0)
            return 0x60;
        return 0x61 + static_cast<uint32_t>(scancode - SDL_SCANCODE_KP_1);
    }
    for (const KeyPair& pair : kKeys) {
        if (pair.scancode == scancode)
            return pair.virtualKey;
    }
    return 0;
}

void VirtualKeyState(uint32_t virtualKey, const uint8_t* keyboard, int keyCount, uint32_t mouseButtons,
                     uint16_t modifiers, bool& down, bool& toggled)
{
    // Cleared first, so the early returns below leave both results set.
    down = false;
    toggled = false;
    switch (virtualKey) {
    case kVirtualKeyLeftButton: down = (mouseButtons & SDL_BUTTON_LMASK) != 0; return;
    case kVirtualKeyRightButton: down = (mouseButtons & SDL_BUTTON_RMASK) != 0; return;
    case kVirtualKeyMiddleButton: down = (mouseButtons & SDL_BUTTON_MMASK) != 0; return;
    case kVirtualKeyShift: down = AnyDown(keyboard, keyCount, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT); return;
    case kVirtualKeyControl: down = AnyDown(keyboard, keyCount, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL); return;
    case kVirtualKeyAlt: down = AnyDown(keyboard, keyCount, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT); return;
    // The table gives both sides the generic key, so the scan at the end couldn't tell left from
    // right; the sides are read by scancode here.
    case kVirtualKeyLeftShift: down = AnyDown(keyboard, keyCount, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LSHIFT); return;
    case kVirtualKeyRightShift: down = AnyDown(keyboard, keyCount, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RSHIFT); return;
    case kVirtualKeyLeftControl: down = AnyDown(keyboard, keyCount, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LCTRL); return;
    case kVirtualKeyRightControl: down = AnyDown(keyboard, keyCount, SDL_SCANCODE_RCTRL, SDL_SCANCODE_RCTRL); return;
    case kVirtualKeyLeftAlt: down = AnyDown(keyboard, keyCount, SDL_SCANCODE_LALT, SDL_SCANCODE_LALT); return;
    case kVirtualKeyRightAlt: down = AnyDown(keyboard, keyCount, SDL_SCANCODE_RALT, SDL_SCANCODE_RALT); return;
    default: break;
    }
    // No return here: a lock key's toggle comes from the modifiers, while whether it is held is
    // still found by the scan.
    if (virtualKey == 0x14)
        toggled = (modifiers & KMOD_CAPS) != 0;
    else if (virtualKey == 0x90)
        toggled = (modifiers & KMOD_NUM) != 0;
    else if (virtualKey == 0x91)
        toggled = (modifiers & KMOD_SCROLL) != 0;
    // A held keypad 4 counts as 0x25 with Num Lock off and as 0x64 with it on, so the scan needs
    // the same Num Lock state as the modifiers passed in.
    const bool numLock = (modifiers & KMOD_NUM) != 0;
    for (int scancode = 0; scancode < keyCount; ++scancode) {
        // One held scancode is enough, so either Return or keypad Enter makes 0x0D down.
        if (keyboard[scancode] != 0 && VirtualKeyFromScancode(static_cast<SDL_Scancode>(scancode), numLock) == virtualKey) {
            down = true;
            return;
        }
    }
}

} // namespace Platform::Sdl
