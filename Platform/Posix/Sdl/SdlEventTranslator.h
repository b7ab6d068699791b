#pragma once
// SDL's events as the window system's messages, one event at a time: keys with their
// flags (and the control characters SDL gives no text for), text as UTF-16 characters,
// buttons with double clicks, moves, wheels in 120ths of a notch, close requests, focus,
// geometry, exposure, display changes, dropped files and clipboard changes. What can be
// posted comes out as a message; what the window system must do at once (activation,
// sizing, repaint, ...) comes out as an action for it to carry out. Pure apart from the
// state it keeps between events (modifiers, buttons, a drop being gathered), so it can
// be fed hand-made events without a display.
//
//   SdlEventTranslator translator(lookup);
//   std::vector<SdlOutput> out;
//   translator.Translate(event, out);
//
// Threading: the user-interface thread.
#include <SDL2/SDL_events.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/WindowSystem.h"

namespace Platform::Sdl {

enum class SdlOutputKind {
    Post,            // post `message` (input, close requests, drops)
    Activate,        // the window got the input focus
    Deactivate,      // the window lost it
    Geometry,        // size, position or state may have changed: tell the window
    Sizing,          // the user sized the window to width x height: kMessageSizing first
    Minimized,       // the window manager changed the state
    Maximized,
    Restored,
    Invalidate,      // the whole client area must be painted again
    DisplayChanged,  // the window moved to another display: its DPI may have changed
    DisplaysChanged, // a display came or went
    ClipboardUpdate, // the clipboard changed
};

struct SdlOutput {
    SdlOutputKind kind = SdlOutputKind::Post;
    WindowMessage message;
    int32_t width = 0;
    int32_t height = 0;
};

// The keyboard and the mouse buttons as they were when an event happened. Key states are
// answered as of the input message being handled, as the Windows system answers them,
// not as of the last event SDL took in: a key typed with Shift held carries Shift even
// when Shift is up again by the time the key is handled.
struct SdlInputState {
    std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
    uint32_t buttons = 0;
    uint16_t modifiers = 0;

    // Travels as the payload of the input message it belongs to.
    std::vector<uint8_t> ToPayload() const
    {
        std::vector<uint8_t> bytes(sizeof(SdlInputState));
        std::memcpy(bytes.data(), this, sizeof(SdlInputState));
        return bytes;
    }
    static bool FromPayload(const std::vector<uint8_t>& bytes, SdlInputState& out)
    {
        if (bytes.size() != sizeof(SdlInputState))
            return false;
        std::memcpy(&out, bytes.data(), sizeof(SdlInputState));
        return true;
    }
};
// Whether a message is keyboard or mouse input (and so carries an SdlInputState).
bool IsInputMessage(uint32_t message);

// What the translation needs to know of the windows.
class ISdlWindowLookup {
public:
    // Null for a window that is not (or no longer) ours.
    virtual WindowHandle FromSdlWindowId(uint32_t windowId) = 0;
    virtual bool AcceptsDrops(WindowHandle window) = 0;
    // The screen point of the window's client origin.
    virtual void ClientOrigin(WindowHandle window, int32_t& x, int32_t& y) = 0;
    // The window holding the mouse capture, or null.
    virtual WindowHandle Capture() = 0;
    // The pointer in screen coordinates.
    virtual void GlobalCursor(int32_t& x, int32_t& y) = 0;

protected:
    ~ISdlWindowLookup() = default;
};

class SdlEventTranslator {
public:
    explicit SdlEventTranslator(ISdlWindowLookup& lookup) : mLookup(lookup) {}

    // The state at the start (SDL_GetModState, SDL_GetMouseState).
    void SetState(uint16_t modifiers, uint32_t buttons)
    {
        mModifiers = modifiers;
        mButtons = buttons;
    }
    uint16_t Modifiers() const { return mModifiers; }
    // The input state after the last event translated.
    SdlInputState State() const;

    void Translate(const SDL_Event& event, std::vector<SdlOutput>& out);

private:
    void TranslateOne(const SDL_Event& event, std::vector<SdlOutput>& out);
    void Key(const SDL_KeyboardEvent& key, std::vector<SdlOutput>& out);
    void Text(const SDL_TextInputEvent& text, std::vector<SdlOutput>& out);
    void Button(const SDL_MouseButtonEvent& button, std::vector<SdlOutput>& out);
    void Motion(const SDL_MouseMotionEvent& motion, std::vector<SdlOutput>& out);
    void Wheel(const SDL_MouseWheelEvent& wheel, std::vector<SdlOutput>& out);
    void Window(const SDL_WindowEvent& window, std::vector<SdlOutput>& out);
    void Drop(const SDL_DropEvent& drop, std::vector<SdlOutput>& out);
    uint64_t MouseFlags() const;
    // Mouse input goes to the window SDL names; input over no window of ours goes to the
    // capture's holder while there is one, its point moved into that window's client
    // coordinates.
    WindowHandle MouseTarget(uint32_t windowId, int32_t& x, int32_t& y);

    ISdlWindowLookup& mLookup;
    uint16_t mModifiers = 0;
    uint32_t mButtons = 0;
    std::array<uint8_t, SDL_NUM_SCANCODES> mKeys{};
    // Files of a drop that began and has not completed.
    bool mGathering = false;
    uint32_t mDropWindowId = 0;
    std::vector<std::u16string> mDropped;
};

} // namespace Platform::Sdl
