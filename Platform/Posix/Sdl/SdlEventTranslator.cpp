/*
 * Turns one SDL event at a time into the window layer's outputs: messages to post, and actions
 * such as activation or a change of geometry. Translate hands the event to a handler by type, and
 * the handler appends what results to the caller's list; Translate then attaches the input state
 * to the input messages among them. Keys, buttons and modifiers are kept between events, so events
 * must come in the order SDL delivered them. The lookup supplies what SDL's event lacks: the
 * window handle, the capture, the screen cursor, client origins and whether a window accepts
 * drops.
 */
#include "Platform/Posix/Sdl/SdlEventTranslator.h"

#include <cmath>
#include <string_view>

#include "Platform/Posix/Graphics/Utf16.h"
#include "Platform/Posix/Sdl/SdlKeyMap.h"

namespace Platform::Sdl {

namespace {

constexpr uint32_t kVirtualKeyF10 = 0x79;
constexpr int32_t kWheelDelta = 120;

SdlOutput Posted(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    // The kind is left at SdlOutput's default, while Action sets it; Translate looks for kind Post
    // when it hands out payloads.
    SdlOutput output;
    output.message.window = window;
    output.message.message = message;
    output.message.wParam = wParam;
    output.message.lParam = lParam;
    return output;
}

SdlOutput Action(SdlOutputKind kind, WindowHandle window)
{
    SdlOutput output;
    output.kind = kind;
    output.message.window = window;
    return output;
}

// The character a key gives where SDL gives no text: SDL passes on no control
// characters, while the window layer takes Backspace, Tab, Enter, Escape and Ctrl+letter
// as characters, the way the Windows system gives them. 0 for none.
char16_t ControlCharacter(uint32_t virtualKey, bool control)
{
    // Letters lie at 0x41 to 0x5A, so taking off 0x40 gives 1 for Ctrl+A and 0x1A for Ctrl+Z.
    if (control && virtualKey >= 0x41 && virtualKey <= 0x5A)
        return static_cast<char16_t>(virtualKey - 0x40);
    switch (virtualKey) {
    case 0x08: return control ? u'\x7F' : u'\b';
    // Ctrl+Tab gives 0, so Key posts the key message with no character after it.
    case 0x09: return control ? u'\0' : u'\t';
    case 0x0D: return control ? u'\n' : u'\r';
    case 0x1B: return u'\x1B';
    default: return u'\0';
    }
}

} // namespace

bool IsInputMessage(uint32_t message)
{
    // Both tests are ranges, so they rely on the numeric order of the message constants: a
    // constant whose value falls between the ends counts as input too.
    return (message >= kMessageKeyDown && message <= kMessageSysKeyUp) ||
           (message >= kMessageMouseMove && message <= kMessageMouseHorizontalWheel);
}

SdlInputState SdlEventTranslator::State() const
{
    SdlInputState state;
    state.keys = mKeys;
    state.buttons = mButtons;
    state.modifiers = mModifiers;
    return state;
}

void SdlEventTranslator::Translate(const SDL_Event& event, std::vector<SdlOutput>& out)
{
    // The list may still hold outputs of earlier events. Starting from the old size leaves their
    // payloads alone, since those belong to the state at their own time.
    const size_t first = out.size();
    TranslateOne(event, out);
    // Each input message carries the state as of its own event.
    bool any = false;
    for (size_t i = first; i < out.size(); ++i)
        any = any || (out[i].kind == SdlOutputKind::Post && IsInputMessage(out[i].message.message));
    if (!any)
        return;
    // Taken after TranslateOne, so a key press already shows its own key as down. When one event
    // gives several messages, such as a key press and its character, they all carry this same
    // payload.
    const std::vector<uint8_t> payload = State().ToPayload();
    for (size_t i = first; i < out.size(); ++i) {
        if (out[i].kind == SdlOutputKind::Post && IsInputMessage(out[i].message.message))
            out[i].message.payload = payload;
    }
}

void SdlEventTranslator::TranslateOne(const SDL_Event& event, std::vector<SdlOutput>& out)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        Key(event.key, out);
        break;
    case SDL_TEXTINPUT:
        Text(event.text, out);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        Button(event.button, out);
        break;
    case SDL_MOUSEMOTION:
        Motion(event.motion, out);
        break;
    case SDL_MOUSEWHEEL:
        Wheel(event.wheel, out);
        break;
    case SDL_WINDOWEVENT:
        Window(event.window, out);
        break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE:
        Drop(event.drop, out);
        break;
    case SDL_DISPLAYEVENT:
        // Other display events, such as a change of orientation, give nothing. The output has no
        // window because the set of displays concerns them all.
        if (event.display.event == SDL_DISPLAYEVENT_CONNECTED || event.display.event == SDL_DISPLAYEVENT_DISCONNECTED)
            out.push_back(Action(SdlOutputKind::DisplaysChanged, nullptr));
        break;
    case SDL_CLIPBOARDUPDATE:
        out.push_back(Action(SdlOutputKind::ClipboardUpdate, nullptr));
        break;
    default:
        break;
    }
}

uint64_t SdlEventTranslator::MouseFlags() const
{
    // Built from the kept state, not from the event, so a handler must update mButtons before it
    // calls this. The modifiers are those of the last key event.
    uint64_t flags = 0;
    if ((mButtons & SDL_BUTTON_LMASK) != 0)
        flags |= kMouseFlagLeft;
    if ((mButtons & SDL_BUTTON_RMASK) != 0)
        flags |= kMouseFlagRight;
    if ((mButtons & SDL_BUTTON_MMASK) != 0)
        flags |= kMouseFlagMiddle;
    if ((mModifiers & KMOD_SHIFT) != 0)
        flags |= kMouseFlagShift;
    if ((mModifiers & KMOD_CTRL) != 0)
        flags |= kMouseFlagControl;
    return flags;
}

// Finds the window a mouse event goes to. x and y come in relative to the event's window and leave
// relative to the returned one; they change only when the capture steps in. The result is null
// when the event is over no known window and nothing holds the capture.
WindowHandle SdlEventTranslator::MouseTarget(uint32_t windowId, int32_t& x, int32_t& y)
{
    // Input over a window of ours stays with it here: the capture is applied when the
    // message is taken, so that the input before it, which may take or let go the
    // capture, has been handled by then.
    WindowHandle window = mLookup.FromSdlWindowId(windowId);
    const WindowHandle capture = mLookup.Capture();
    if (capture == nullptr || window != nullptr)
        return window;
    // The event's own point is not relative to the capturing window, so it is replaced by the
    // screen cursor less that window's client origin: a cursor at (500, 300) and an origin of
    // (200, 100) give (300, 200). The result is negative left of or above the client area.
    mLookup.GlobalCursor(x, y);
    int32_t toX = 0;
    int32_t toY = 0;
    mLookup.ClientOrigin(capture, toX, toY);
    x -= toX;
    y -= toY;
    return capture;
}

void SdlEventTranslator::Key(const SDL_KeyboardEvent& key, std::vector<SdlOutput>& out)
{
    // Modifiers and key state are recorded before the window is looked up, so a release that
    // reaches no known window, or a key without a virtual key, still updates the state later
    // messages carry.
    mModifiers = key.keysym.mod;
    // The range check guards the index into mKeys.
    if (key.keysym.scancode >= 0 && key.keysym.scancode < SDL_NUM_SCANCODES)
        mKeys[static_cast<size_t>(key.keysym.scancode)] = key.type == SDL_KEYDOWN ? 1 : 0;
    const WindowHandle window = mLookup.FromSdlWindowId(key.windowID);
    const uint32_t virtualKey = VirtualKeyFromScancode(key.keysym.scancode, (mModifiers & KMOD_NUM) != 0);
    if (window == nullptr || virtualKey == 0)
        return;
    const bool down = key.type == SDL_KEYDOWN;
    const bool alt = (mModifiers & KMOD_ALT) != 0;
    uint32_t flags = alt ? kKeyFlagAltDown : 0;
    if (!down)
        flags |= kKeyFlagUp | kKeyFlagRepeat; // the key was down before it went up
    else if (key.repeat != 0)
        flags |= kKeyFlagRepeat;
    // Alt is tested by key as well as by modifier, because the modifier may already be gone when
    // Alt itself is released; its release must still go out as a system key.
    const bool system = alt || virtualKey == kVirtualKeyAlt || virtualKey == kVirtualKeyF10;
    const uint32_t message = system ? (down ? kMessageSysKeyDown : kMessageSysKeyUp)
                                    : (down ? kMessageKeyDown : kMessageKeyUp);
    out.push_back(Posted(window, message, virtualKey, MakeKeyParam(1, flags)));
    // The character follows its key press in the list, and a held key's repeats give it again.
    // With Alt down there is none.
    if (down && !alt) {
        if (const char16_t character = ControlCharacter(virtualKey, (mModifiers & KMOD_CTRL) != 0); character != 0)
            out.push_back(Posted(window, kMessageChar, character, MakeKeyParam(1, flags)));
    }
}

void SdlEventTranslator::Text(const SDL_TextInputEvent& text, std::vector<SdlOutput>& out)
{
    const WindowHandle window = mLookup.FromSdlWindowId(text.windowID);
    if (window == nullptr)
        return;
    // With the left Alt held the Windows system gives system characters, which the
    // window layer does not take; with Control alone it gives control characters only
    // (made from the key above). AltGr (right Alt, or Ctrl+Alt) still types.
    const bool leftAlt = (mModifiers & KMOD_LALT) != 0;
    // Control together with an Alt is let through this test, because keyboard layouts use that
    // pair to type characters.
    const bool controlOnly = (mModifiers & KMOD_CTRL) != 0 && (mModifiers & KMOD_ALT) == 0;
    if (leftAlt || controlOnly)
        return;
    const std::u16string units = Imaging::Utf8ToUtf16(std::string_view(text.text));
    // One message goes out per UTF-16 unit, so a character beyond U+FFFF arrives as two messages,
    // high surrogate first, and the receiver has to join them.
    for (const char16_t unit : units)
        out.push_back(Posted(window, kMessageChar, unit, MakeKeyParam(1, 0)));
}

void SdlEventTranslator::Button(const SDL_MouseButtonEvent& button, std::vector<SdlOutput>& out)
{
    uint32_t mask = 0;
    uint32_t downMessage = 0;
    uint32_t upMessage = 0;
    uint32_t doubleMessage = 0;
    switch (button.button) {
    case SDL_BUTTON_LEFT:
        mask = SDL_BUTTON_LMASK;
        downMessage = kMessageLeftButtonDown;
        upMessage = kMessageLeftButtonUp;
        doubleMessage = kMessageLeftButtonDoubleClick;
        break;
    case SDL_BUTTON_RIGHT:
        mask = SDL_BUTTON_RMASK;
        downMessage = kMessageRightButtonDown;
        upMessage = kMessageRightButtonUp;
        doubleMessage = kMessageRightButtonDoubleClick;
        break;
    case SDL_BUTTON_MIDDLE:
        mask = SDL_BUTTON_MMASK;
        downMessage = kMessageMiddleButtonDown;
        upMessage = kMessageMiddleButtonUp;
        doubleMessage = kMessageMiddleButtonDoubleClick;
        break;
    default:
        return; // the side buttons give no message
    }
    // The mask changes before MouseFlags is read, so a press carries its own button's flag and a
    // release no longer does. It also changes before the window lookup, so a release over no
    // window of ours does not leave the button stuck down.
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    if (down)
        mButtons |= mask;
    else
        mButtons &= ~mask;
    int32_t x = button.x;
    int32_t y = button.y;
    const WindowHandle window = MouseTarget(button.windowID, x, y);
    if (window == nullptr)
        return;
    // Every second click of a run is a double click; the third starts again.
    const uint32_t message = !down ? upMessage : (button.clicks >= 2 && button.clicks % 2 == 0 ? doubleMessage : downMessage);
    out.push_back(Posted(window, message, MouseFlags(), MakePointParam(x, y)));
}

void SdlEventTranslator::Motion(const SDL_MouseMotionEvent& motion, std::vector<SdlOutput>& out)
{
    // SDL reports the full button mask with each motion, so this replaces the kept one and
    // corrects it if a press or release was missed.
    mButtons = motion.state;
    int32_t x = motion.x;
    int32_t y = motion.y;
    const WindowHandle window = MouseTarget(motion.windowID, x, y);
    if (window == nullptr)
        return;
    out.push_back(Posted(window, kMessageMouseMove, MouseFlags(), MakePointParam(x, y)));
}

void SdlEventTranslator::Wheel(const SDL_MouseWheelEvent& wheel, std::vector<SdlOutput>& out)
{
    int32_t x = wheel.mouseX;
    int32_t y = wheel.mouseY;
    const WindowHandle window = MouseTarget(wheel.windowID, x, y);
    if (window == nullptr)
        return;
    // The wheel's point is in screen coordinates, its delta in 120ths of a notch: a fine
    // wheel's fractions as they come.
    int32_t originX = 0;
    int32_t originY = 0;
    // Adding the origin turns the client point into a screen point. When the capture took the
    // event, MouseTarget subtracted this same origin, so the sum is the cursor's screen position
    // again.
    mLookup.ClientOrigin(window, originX, originY);
    const int64_t point = MakePointParam(x + originX, y + originY);
    const float sign = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    const auto delta = [sign](float precise, int32_t steps) {
        // The precise amount wins, and whole steps serve when it is zero. A quarter notch gives
        // 0.25 * 120 = 30; an amount that rounds to 0 posts nothing below.
        const float value = precise != 0.0f ? precise : static_cast<float>(steps);
        return static_cast<int32_t>(std::lround(sign * value * kWheelDelta));
    };
    const auto wParam = [this](int32_t amount) {
        // The delta sits in bits 16 to 31 above the mouse flags. Going through uint16_t keeps a
        // negative sign from spreading into the upper half: -120 becomes 0xFF88, then 0xFF880000.
        return (static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(amount))) << 16) | MouseFlags();
    };
    // A diagonal scroll gives two messages from one event, vertical first, both with the same
    // point.
    if (const int32_t vertical = delta(wheel.preciseY, wheel.y); vertical != 0)
        out.push_back(Posted(window, kMessageMouseWheel, wParam(vertical), point));
    if (const int32_t horizontal = delta(wheel.preciseX, wheel.x); horizontal != 0)
        out.push_back(Posted(window, kMessageMouseHorizontalWheel, wParam(horizontal), point));
}

void SdlEventTranslator::Window(const SDL_WindowEvent& event, std::vector<SdlOutput>& out)
{
    const WindowHandle window = mLookup.FromSdlWindowId(event.windowID);
    if (window == nullptr)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        // Closing is posted as a system command, so here the window is only asked; nothing is
        // destroyed.
        out.push_back(Posted(window, kMessageSysCommand, kSysCommandClose, 0));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.push_back(Action(SdlOutputKind::Activate, window));
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out.push_back(Action(SdlOutputKind::Deactivate, window));
        break;
    // SDL raises this for a resize from outside, by the user or the window manager, and
    // SIZE_CHANGED for any change of size. An outside resize therefore gives both a Sizing, which
    // carries the new size, and a Geometry, which does not.
    case SDL_WINDOWEVENT_RESIZED: {
        SdlOutput sizing = Action(SdlOutputKind::Sizing, window);
        sizing.width = event.data1;
        sizing.height = event.data2;
        out.push_back(sizing);
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MOVED:
        out.push_back(Action(SdlOutputKind::Geometry, window));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        out.push_back(Action(SdlOutputKind::Minimized, window));
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        out.push_back(Action(SdlOutputKind::Maximized, window));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        out.push_back(Action(SdlOutputKind::Restored, window));
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        out.push_back(Action(SdlOutputKind::Invalidate, window));
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        out.push_back(Action(SdlOutputKind::DisplayChanged, window));
        break;
    default:
        break;
    }
}

// Gathers a batch into one message: begin, two files and complete give a single output with two
// paths, made at the complete. A file outside a batch runs straight through to the delivery.
void SdlEventTranslator::Drop(const SDL_DropEvent& drop, std::vector<SdlOutput>& out)
{
    if (drop.type == SDL_DROPBEGIN) {
        mGathering = true;
        mDropWindowId = drop.windowID;
        mDropped.clear();
        return;
    }
    if (drop.type == SDL_DROPFILE) {
        // The path is converted into a string of our own, so the gathered list does not depend on
        // SDL's buffer once the event is done.
        if (drop.file != nullptr)
            mDropped.push_back(Imaging::Utf8ToUtf16(std::string_view(drop.file)));
        mDropWindowId = drop.windowID;
        // A file that comes without a batch around it is a drop of its own.
        if (mGathering)
            return;
    }
    // Reached at the end of a batch or for a lone file. State is reset and the list swapped out
    // before the checks below, so a drop that is turned away leaves no paths behind for the next
    // one.
    mGathering = false;
    std::vector<std::u16string> paths;
    paths.swap(mDropped);
    // The window id from the batch's earlier events stands in when the closing event names none.
    const WindowHandle window = mLookup.FromSdlWindowId(drop.windowID != 0 ? drop.windowID : mDropWindowId);
    if (window == nullptr || paths.empty() || !mLookup.AcceptsDrops(window))
        return;
    int32_t x = 0;
    int32_t y = 0;
    // SDL's drop event has no position, so the cursor is asked now. The point stays in screen
    // coordinates, unlike that of the button and motion messages.
    mLookup.GlobalCursor(x, y);
    SdlOutput output = Posted(window, kMessageDropFiles, MouseFlags(), MakePointParam(x, y));
    output.message.payload = EncodeDroppedFiles(paths);
    out.push_back(std::move(output));
}

} // namespace Platform::Sdl
