#pragma once
// The keyboard and mouse-button state the window system would report, by virtual key:
// whether each key is down and whether it is toggled (as Caps Lock is; every press
// flips it). The test application answers GetKeyState from it; the input injector
// keeps it in step with the events it plays.
//
//   KeyStateFake keys;
//   keys.SetModifierFlags(KeyCode::kFlagCtrl | KeyCode::kFlagShift);
//   keys.ModifierFlags();            // 0x09
//   keys.SetMouseButtons(1);         // VK_LBUTTON down
//
// Threading: the test's thread only.
#include <array>
#include <cstdint>

#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace TestSupport {

class KeyStateFake {
public:
    static constexpr uint32_t kLeftButton = 0x01;
    static constexpr uint32_t kRightButton = 0x02;
    static constexpr uint32_t kMiddleButton = 0x04;
    static constexpr uint32_t kShift = 0x10;
    static constexpr uint32_t kControl = 0x11;
    static constexpr uint32_t kMenu = 0x12; // Alt

    // A key that goes down flips its toggled state.
    void SetDown(uint32_t virtualKey, bool down);
    void SetToggled(uint32_t virtualKey, bool toggled);
    bool IsDown(uint32_t virtualKey) const;
    // QS_E_INVALIDARG for a virtual key beyond 255, the outputs then false.
    QS::Result GetKeyState(uint32_t virtualKey, bool& down, bool& toggled) const;

    // Ctrl, Shift and Alt down exactly as the flags say (1 Ctrl, 8 Shift, 0x40 Alt).
    void SetModifierFlags(uint32_t flags);
    uint32_t ModifierFlags() const;
    // The button keys down exactly as the bits say (1 left, 2 middle, 4 right).
    void SetMouseButtons(uint32_t buttons);
    uint32_t MouseButtons() const;

    // Every key up and untoggled.
    void Clear() { mKeys = {}; }

private:
    struct KeyState {
        bool down = false;
        bool toggled = false;
    };
    std::array<KeyState, 256> mKeys{};
};

// The clipboard's text, for code that copies and pastes under test. Threading: the
// test's thread only.
class ClipboardFake {
public:
    void SetText(const QS::WString& text)
    {
        mText = text;
        mHasText = true;
    }
    // False, the output untouched, when the clipboard holds no text.
    bool GetText(QS::WString& text) const
    {
        if (!mHasText)
            return false;
        text = mText;
        return true;
    }
    void Clear()
    {
        mText = QS::WString();
        mHasText = false;
    }

private:
    QS::WString mText;
    bool mHasText = false;
};

} // namespace TestSupport
