/*
 * Keeps down and toggled state per virtual key and converts it to and from modifier and button
 * masks. Both mask setters go through SetDown, so its toggle rule covers them too, and the mask
 * getters rebuild their value from the key array, leaving no second copy to drift.
 */
#include "tests/Support/KeyStateFake.h"

#include "QSFramework/Application/KeyCode.h"

namespace TestSupport {

namespace {

constexpr struct {
    uint32_t virtualKey;
    uint32_t flag;
} kModifierKeys[] = {{KeyStateFake::kControl, QS::KeyCode::kFlagCtrl},
                     {KeyStateFake::kShift, QS::KeyCode::kFlagShift},
                     {KeyStateFake::kMenu, QS::KeyCode::kFlagAlt}};

// The numberings cross: right is key 2 but bit 4, middle is key 4 but bit 2.
constexpr struct {
    uint32_t virtualKey;
    uint32_t bit;
} kButtonKeys[] = {{KeyStateFake::kLeftButton, 1}, {KeyStateFake::kMiddleButton, 2}, {KeyStateFake::kRightButton, 4}};

} // namespace

void KeyStateFake::SetDown(uint32_t virtualKey, bool down)
{
    // Throws std::out_of_range beyond 255, where IsDown just answers false.
    KeyState& key = mKeys.at(virtualKey);
    // Setting a held key down again, as repeated mask calls do, must not flip it.
    if (down && !key.down)
        key.toggled = !key.toggled;
    key.down = down;
}

void KeyStateFake::SetToggled(uint32_t virtualKey, bool toggled)
{
    mKeys.at(virtualKey).toggled = toggled;
}

bool KeyStateFake::IsDown(uint32_t virtualKey) const
{
    return virtualKey < mKeys.size() && mKeys[virtualKey].down;
}

QS::Result KeyStateFake::GetKeyState(uint32_t virtualKey, bool& down, bool& toggled) const
{
    if (virtualKey >= mKeys.size()) {
        down = false;
        toggled = false;
        return QS::QS_E_INVALIDARG;
    }
    down = mKeys[virtualKey].down;
    toggled = mKeys[virtualKey].toggled;
    return QS::QS_S_OK;
}

void KeyStateFake::SetModifierFlags(uint32_t flags)
{
    // Bits outside the table are ignored.
    for (const auto& key : kModifierKeys)
        SetDown(key.virtualKey, (flags & key.flag) != 0);
}

uint32_t KeyStateFake::ModifierFlags() const
{
    uint32_t flags = 0;
    for (const auto& key : kModifierKeys) {
        if (IsDown(key.virtualKey))
            flags |= key.flag;
    }
    return flags;
}

void KeyStateFake::SetMouseButtons(uint32_t buttons)
{
    // A mask of 5 presses left and right and releases middle.
    for (const auto& key : kButtonKeys)
        SetDown(key.virtualKey, (buttons & key.bit) != 0);
}

uint32_t KeyStateFake::MouseButtons() const
{
    uint32_t buttons = 0;
    for (const auto& key : kButtonKeys) {
        if (IsDown(key.virtualKey))
            buttons |= key.bit;
    }
    return buttons;
}

} // namespace TestSupport
