// SDL's events in, the window system's messages and actions out: a table of hand-made
// events, no display needed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Posix/Sdl/SdlEventTranslator.h"
#include "Platform/Posix/Sdl/SdlKeyMap.h"

namespace SdlEventTranslatorTests {

using namespace Platform;
using Platform::Sdl::SdlOutput;
using Platform::Sdl::SdlOutputKind;

// Two windows: A (SDL id 1) with its client at (100, 50) taking drops, B (id 2) at
// (300, 200); the pointer at (110, 60).
WindowHandle const kWindowA = reinterpret_cast<WindowHandle>(0x1000);
WindowHandle const kWindowB = reinterpret_cast<WindowHandle>(0x2000);

// Stands in for the live window list with fixed answers, so every coordinate the tests expect can
// be worked out by hand.
class FakeLookup final : public Sdl::ISdlWindowLookup {
public:
    // Ids other than 1 and 2 give null, which is how a row says "no window of ours": id 9 for the
    // foreign key press, id 0 for the button release outside.
    WindowHandle FromSdlWindowId(uint32_t id) override { return id == 1 ? kWindowA : id == 2 ? kWindowB : nullptr; }
    bool AcceptsDrops(WindowHandle window) override { return window == kWindowA; }
    void ClientOrigin(WindowHandle window, int32_t& x, int32_t& y) override
    {
        // Any handle but A's gets B's origin, null included.
        x = window == kWindowA ? 100 : 300;
        y = window == kWindowA ? 50 : 200;
    }
    WindowHandle Capture() override { return capture; }
    void GlobalCursor(int32_t& x, int32_t& y) override
    {
        x = 110;
        y = 60;
    }
    // Set from the row before its events are translated; null means nobody holds the capture.
    WindowHandle capture = nullptr;
};

// The modifiers travel inside the event, so rows about held keys leave the translator's own state
// at 0. A letter's press is expected to give the key message alone, its character coming from a
// Text event; Ctrl+letter, Enter, Backspace and Escape must give their character straight from the
// press.
SDL_Event Key(uint32_t type, SDL_Scancode scancode, uint16_t mod = KMOD_NONE, uint8_t repeat = 0, uint32_t window = 1)
{
    SDL_Event event{};
    event.key.type = type;
    event.key.windowID = window;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
}

// A text event has no modifier field, so rows about Ctrl, Alt and AltGr set the modifiers through
// SetState instead.
SDL_Event Text(const char* utf8, uint32_t window = 1)
{
    SDL_Event event{};
    event.text.type = SDL_TEXTINPUT;
    event.text.windowID = window;
    // strncpy fills the room a short text leaves with zeros, which ends it; a text longer than the
    // field less one byte would be cut, perhaps inside a UTF-8 sequence.
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    return event;
}

// `button` is one SDL button number, `clicks` SDL's running click count, and the position is
// relative to the client area.
SDL_Event Button(uint32_t type, uint8_t button, uint8_t clicks, int32_t x, int32_t y, uint32_t window = 1)
{
    SDL_Event event{};
    event.button.type = type;
    event.button.windowID = window;
    event.button.button = button;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// Unlike Button, `state` is a mask of all buttons held during the move, so SDL_BUTTON_LMASK and
// not SDL_BUTTON_LEFT belongs here.
SDL_Event Motion(uint32_t state, int32_t x, int32_t y, uint32_t window = 1)
{
    SDL_Event event{};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.windowID = window;
    event.motion.state = state;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

// The whole steps and the precise amounts are set apart, so a row can give a fraction with no
// whole step: 0.25 precise with 0 whole must still scroll 0.25 * 120 = 30.
SDL_Event Wheel(int32_t x, int32_t y, float preciseX, float preciseY, bool flipped = false)
{
    SDL_Event event{};
    event.wheel.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = 1;
    event.wheel.x = x;
    event.wheel.y = y;
    event.wheel.preciseX = preciseX;
    event.wheel.preciseY = preciseY;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    // Client coordinates in window A; wheel messages carry the screen point, so the rows expect
    // (100 + 5, 50 + 6) = (105, 56).
    event.wheel.mouseX = 5;
    event.wheel.mouseY = 6;
    return event;
}

// What data1 and data2 hold depends on `what`: width and height for the size events, a position
// for a move, a display index for a display change.
SDL_Event WindowEvent(uint8_t what, int32_t data1 = 0, int32_t data2 = 0, uint32_t window = 1)
{
    SDL_Event event{};
    event.window.type = SDL_WINDOWEVENT;
    event.window.windowID = window;
    event.window.event = what;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

SDL_Event Drop(uint32_t type, const char* file = nullptr, uint32_t window = 1)
{
    SDL_Event event{};
    event.drop.type = type;
    event.drop.windowID = window;
    // SDL declares the field as a plain char*, hence the cast. The pointer refers to a literal or
    // to a std::string's buffer, so it must outlive the Translate call and must not be freed by
    // it.
    event.drop.file = const_cast<char*>(file);
    return event;
}

SDL_Event Plain(uint32_t type)
{
    SDL_Event event{};
    event.type = type;
    return event;
}

// What one output should be. Only a Post has its message, wParam and lParam compared; other kinds
// are matched by kind and window alone.
struct Expected {
    SdlOutputKind kind = SdlOutputKind::Post;
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

Expected Post(uint32_t message, uint64_t wParam, int64_t lParam, WindowHandle window = kWindowA)
{
    return {SdlOutputKind::Post, window, message, wParam, lParam};
}

Expected Act(SdlOutputKind kind, WindowHandle window = kWindowA)
{
    return {kind, window, 0, 0, 0};
}

// Builds the wParam of a wheel message: the signed delta in the high word, the held buttons and
// keys in the low one.
uint64_t WheelParam(int32_t delta, uint64_t flags = 0)
{
    // The step through uint16_t keeps a negative delta inside its 16 bits: -120 becomes 0xFF88 and
    // then 0xFF880000. Widened directly, its sign would fill the upper half of the 64-bit value.
    return (static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) | flags;
}

// One row: the state before the first event, the events in order, and all the outputs they should
// give together. An empty `expected` asserts that nothing comes out.
struct Case {
    const char* name;
    uint16_t modifiers;
    // Only the starting mask; button events change it as they pass. Starting from the left button
    // held, a release gives flags 0 and the next press gives kMouseFlagLeft again.
    uint32_t buttons;
    WindowHandle capture;
    std::vector<SDL_Event> events;
    std::vector<Expected> expected;
};

TEST(SdlEventTranslatorTest, EventsBecomeTheirMessages)
{
    // No flags: a first press without Alt. Character messages are expected to carry the same
    // value.
    const int64_t plain = MakeKeyParam(1, 0);
    // A release carries the repeat flag as well, since the key was down before it.
    const int64_t up = MakeKeyParam(1, kKeyFlagUp | kKeyFlagRepeat);
    // Some rows worked out: the text is U+0061, U+00E9 and U+1F600; the last lies beyond 16 bits,
    // so 0x1F600 - 0x10000 = 0xF600 splits into 0xD800 + 0x3D and 0xDC00 + 0x200, a surrogate
    // pair. The release with window id 0 takes the global pointer (110, 60) less B's origin (300,
    // 200), giving (-190, -140). Of clicks 1, 2 and 3 only the second is a double click; the third
    // is a plain press again.
    const Case cases[] = {
        {"letter down", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_A)}, {Post(kMessageKeyDown, 0x41, plain)}},
        {"repeat", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE, 1)},
         {Post(kMessageKeyDown, 0x41, MakeKeyParam(1, kKeyFlagRepeat))}},
        {"letter up", 0, 0, nullptr, {Key(SDL_KEYUP, SDL_SCANCODE_A)}, {Post(kMessageKeyUp, 0x41, up)}},
        {"alt held: system key with the context code", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_X, KMOD_LALT)},
         {Post(kMessageSysKeyDown, 0x58, MakeKeyParam(1, kKeyFlagAltDown))}},
        {"alt itself", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_RALT, KMOD_RALT)},
         {Post(kMessageSysKeyDown, kVirtualKeyAlt, MakeKeyParam(1, kKeyFlagAltDown))}},
        {"alt going up", 0, 0, nullptr, {Key(SDL_KEYUP, SDL_SCANCODE_LALT)},
         {Post(kMessageSysKeyUp, kVirtualKeyAlt, up)}},
        {"F10 is a system key", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_F10)},
         {Post(kMessageSysKeyDown, 0x79, plain)}},
        {"shift as the generic key", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT)},
         {Post(kMessageKeyDown, kVirtualKeyShift, plain)}},
        {"GUI as the Windows key", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_RGUI, KMOD_RGUI)},
         {Post(kMessageKeyDown, kVirtualKeyRightWindows, plain)}},
        {"ctrl+letter gives its control character", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_C, KMOD_LCTRL)},
         {Post(kMessageKeyDown, 0x43, plain), Post(kMessageChar, 3, plain)}},
        {"enter gives a carriage return", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN)},
         {Post(kMessageKeyDown, 0x0D, plain), Post(kMessageChar, u'\r', plain)}},
        {"backspace and escape", 0, 0, nullptr,
         {Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)},
         {Post(kMessageKeyDown, 0x08, plain), Post(kMessageChar, u'\b', plain), Post(kMessageKeyDown, 0x1B, plain),
          Post(kMessageChar, 0x1B, plain)}},
        {"keypad with num lock", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_KP_1, KMOD_NUM)},
         {Post(kMessageKeyDown, 0x61, plain)}},
        {"keypad without num lock", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_KP_1)},
         {Post(kMessageKeyDown, 0x23, plain)}},
        {"punctuation as the US layout", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_SEMICOLON)},
         {Post(kMessageKeyDown, 0xBA, plain)}},
        {"F24", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_F24)}, {Post(kMessageKeyDown, 0x87, plain)}},
        {"a key with no virtual key gives nothing", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_KP_HEXADECIMAL)}, {}},
        {"key for a window that is not ours", 0, 0, nullptr, {Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, 0, 9)}, {}},
        {"text as UTF-16 units", 0, 0, nullptr, {Text("a\xC3\xA9\xF0\x9F\x98\x80")},
         {Post(kMessageChar, u'a', plain), Post(kMessageChar, 0xE9, plain), Post(kMessageChar, 0xD83D, plain),
          Post(kMessageChar, 0xDE00, plain)}},
        {"no text with control alone", KMOD_LCTRL, 0, nullptr, {Text("1")}, {}},
        {"no text with the left alt", KMOD_LALT, 0, nullptr, {Text("x")}, {}},
        {"AltGr types", KMOD_RALT, 0, nullptr, {Text("@")}, {Post(kMessageChar, u'@', plain)}},
        {"left button", 0, 0, nullptr, {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 5, 6)},
         {Post(kMessageLeftButtonDown, kMouseFlagLeft, MakePointParam(5, 6))}},
        {"second click is a double click", 0, SDL_BUTTON_LMASK, nullptr,
         {Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 5, 6), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 5, 6),
          Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 5, 6)},
         {Post(kMessageLeftButtonUp, 0, MakePointParam(5, 6)),
          Post(kMessageLeftButtonDoubleClick, kMouseFlagLeft, MakePointParam(5, 6)),
          Post(kMessageLeftButtonDown, kMouseFlagLeft, MakePointParam(5, 6))}},
        {"right and middle with modifiers", KMOD_LSHIFT | KMOD_RCTRL, 0, nullptr,
         {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1, 2), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 2, 1, 2)},
         {Post(kMessageRightButtonDown, kMouseFlagRight | kMouseFlagShift | kMouseFlagControl, MakePointParam(1, 2)),
          Post(kMessageMiddleButtonDoubleClick,
               kMouseFlagRight | kMouseFlagMiddle | kMouseFlagShift | kMouseFlagControl, MakePointParam(1, 2))}},
        {"side buttons give nothing", 0, 0, nullptr, {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 1, 2)}, {}},
        {"motion with its buttons", 0, 0, nullptr, {Motion(SDL_BUTTON_LMASK, -3, 7)},
         {Post(kMessageMouseMove, kMouseFlagLeft, MakePointParam(-3, 7))}},
        // The capture is applied as the message is taken, when the input before it has
        // had its say.
        {"motion over a window of ours stays with it while another holds the capture", 0, 0, kWindowB,
         {Motion(0, 5, 6)}, {Post(kMessageMouseMove, 0, MakePointParam(5, 6))}},
        {"button over no window of ours goes to the capture", 0, 0, kWindowB,
         {Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 0, 0, 0)},
         {Post(kMessageLeftButtonUp, 0, MakePointParam(110 - 300, 60 - 200), kWindowB)}},
        {"wheel notch at the screen point", 0, 0, nullptr, {Wheel(0, 1, 0, 1)},
         {Post(kMessageMouseWheel, WheelParam(120), MakePointParam(105, 56))}},
        {"fine wheel", 0, SDL_BUTTON_LMASK, nullptr, {Wheel(0, 0, 0, 0.25f)},
         {Post(kMessageMouseWheel, WheelParam(30, kMouseFlagLeft), MakePointParam(105, 56))}},
        {"flipped wheel", 0, 0, nullptr, {Wheel(0, 1, 0, 1, true)},
         {Post(kMessageMouseWheel, WheelParam(-120), MakePointParam(105, 56))}},
        {"horizontal wheel", 0, 0, nullptr, {Wheel(-2, 0, -2, 0)},
         {Post(kMessageMouseHorizontalWheel, WheelParam(-240), MakePointParam(105, 56))}},
        {"close request", 0, 0, nullptr, {WindowEvent(SDL_WINDOWEVENT_CLOSE)},
         {Post(kMessageSysCommand, kSysCommandClose, 0)}},
        {"focus", 0, 0, nullptr,
         {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, 2), WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {Act(SdlOutputKind::Deactivate, kWindowB), Act(SdlOutputKind::Activate)}},
        {"size, move, state, exposure and display", 0, 0, nullptr,
         {WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 10, 20), WindowEvent(SDL_WINDOWEVENT_MOVED, 1, 2),
          WindowEvent(SDL_WINDOWEVENT_MINIMIZED), WindowEvent(SDL_WINDOWEVENT_MAXIMIZED),
          WindowEvent(SDL_WINDOWEVENT_RESTORED), WindowEvent(SDL_WINDOWEVENT_EXPOSED),
          WindowEvent(SDL_WINDOWEVENT_DISPLAY_CHANGED, 1)},
         {Act(SdlOutputKind::Geometry), Act(SdlOutputKind::Geometry), Act(SdlOutputKind::Minimized),
          Act(SdlOutputKind::Maximized), Act(SdlOutputKind::Restored), Act(SdlOutputKind::Invalidate),
          Act(SdlOutputKind::DisplayChanged)}},
        {"displays and clipboard", 0, 0, nullptr, {Plain(SDL_CLIPBOARDUPDATE)}, {Act(SdlOutputKind::ClipboardUpdate, nullptr)}},
        {"a drop on a window that takes none", 0, 0, nullptr,
         {Drop(SDL_DROPBEGIN, nullptr, 2), Drop(SDL_DROPFILE, "/tmp/a", 2), Drop(SDL_DROPCOMPLETE, nullptr, 2)}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new lookup and translator for each row, so held buttons or an open drop batch can't
        // leak into the next one.
        FakeLookup lookup;
        lookup.capture = test.capture;
        Sdl::SdlEventTranslator translator(lookup);
        translator.SetState(test.modifiers, test.buttons);
        // Collects across all the row's events, because Translate appends; the order of outputs is
        // checked too.
        std::vector<SdlOutput> out;
        for (const SDL_Event& event : test.events)
            translator.Translate(event, out);
        // The loop below indexes `expected` by the size of `out`, so a mismatch must stop here. It
        // ends the whole test, leaving later rows unrun.
        ASSERT_EQ(out.size(), test.expected.size());
        for (size_t i = 0; i < out.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(out[i].kind, test.expected[i].kind);
            // The window is checked for actions too; the clipboard update expects null, as it
            // belongs to no window.
            EXPECT_EQ(out[i].message.window, test.expected[i].window);
            if (out[i].kind != SdlOutputKind::Post)
                continue;
            EXPECT_EQ(out[i].message.message, test.expected[i].message);
            EXPECT_EQ(out[i].message.wParam, test.expected[i].wParam);
            EXPECT_EQ(out[i].message.lParam, test.expected[i].lParam);
        }
    }
}

// Apart from the table because Expected has no size. SDL_WINDOWEVENT_RESIZED must give Sizing,
// where SDL_WINDOWEVENT_SIZE_CHANGED gives Geometry; the unequal sides would show a swap.
TEST(SdlEventTranslatorTest, UserSizingCarriesTheNewClientSize)
{
    FakeLookup lookup;
    Sdl::SdlEventTranslator translator(lookup);
    std::vector<SdlOutput> out;
    translator.Translate(WindowEvent(SDL_WINDOWEVENT_RESIZED, 321, 123), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, SdlOutputKind::Sizing);
    EXPECT_EQ(out[0].width, 321);
    EXPECT_EQ(out[0].height, 123);
}

TEST(SdlEventTranslatorTest, DropBatchIsOneMessageWithEveryPathWhole)
{
    // Longer than the 260 characters a fixed buffer would have cut.
    const std::string longPath = "/tmp/" + std::string(300, 'x') + "/\xC3\xA9.wav";
    FakeLookup lookup;
    Sdl::SdlEventTranslator translator(lookup);
    std::vector<SdlOutput> out;
    // Begin opens the batch, each file adds to it, and complete turns it into one message.
    translator.Translate(Drop(SDL_DROPBEGIN), out);
    translator.Translate(Drop(SDL_DROPFILE, "/tmp/one.txt"), out);
    translator.Translate(Drop(SDL_DROPFILE, longPath.c_str()), out);
    // Nothing may come out while the batch is open.
    EXPECT_TRUE(out.empty());
    translator.Translate(Drop(SDL_DROPCOMPLETE), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message.message, kMessageDropFiles);
    EXPECT_EQ(out[0].message.window, kWindowA);
    // The drop point is the lookup's global pointer in screen coordinates, not made relative to
    // A's client, which would give (10, 10).
    EXPECT_EQ(out[0].message.lParam, MakePointParam(110, 60));
    const std::vector<std::u16string> paths = DecodeDroppedFiles(out[0].message.payload);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], u"/tmp/one.txt");
    // 312 bytes in UTF-8 (5 + 300 + 1 + 2 + 4) become 311 UTF-16 units.
    EXPECT_EQ(paths[1].size(), longPath.size() - 1); // é is two bytes, one unit
    // A file that comes without a batch is a drop of its own.
    out.clear();
    // The same translator goes on, so this also shows that the complete event closed the batch and
    // left none of its paths behind.
    translator.Translate(Drop(SDL_DROPFILE, "/tmp/alone"), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(DecodeDroppedFiles(out[0].message.payload), std::vector<std::u16string>{u"/tmp/alone"});
}

TEST(SdlKeyMapTest, KeyStateBySide)
{
    // Indexed by scancode with 1 for held, the layout SDL_GetKeyboardState returns.
    uint8_t keyboard[SDL_NUM_SCANCODES] = {};
    keyboard[SDL_SCANCODE_RSHIFT] = 1;
    keyboard[SDL_SCANCODE_LCTRL] = 1;
    keyboard[SDL_SCANCODE_Q] = 1;
    struct Row {
        uint32_t key;
        uint32_t buttons;
        uint16_t modifiers;
        bool down;
        bool toggled;
    };
    // With only the right Shift held, the generic Shift and the right one are down but the left is
    // not; Control mirrors this. Mouse buttons are read from the mask, not the keyboard. For 0x14
    // and 0x90 the lock bit sets only `toggled`, as the keys themselves aren't held.
    const Row rows[] = {
        {kVirtualKeyShift, 0, 0, true, false},        {kVirtualKeyLeftShift, 0, 0, false, false},
        {kVirtualKeyRightShift, 0, 0, true, false},   {kVirtualKeyControl, 0, 0, true, false},
        {kVirtualKeyLeftControl, 0, 0, true, false},  {kVirtualKeyRightControl, 0, 0, false, false},
        {kVirtualKeyAlt, 0, 0, false, false},         {0x51, 0, 0, true, false},
        {kVirtualKeyLeftButton, SDL_BUTTON_LMASK, 0, true, false},
        {kVirtualKeyRightButton, SDL_BUTTON_LMASK, 0, false, false},
        {0x14, 0, KMOD_CAPS, false, true},            {0x90, 0, KMOD_NUM, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // Both start as the opposite of the expected value, so an output left unwritten fails the
        // row.
        bool down = !row.down;
        bool toggled = !row.toggled;
        Sdl::VirtualKeyState(row.key, keyboard, SDL_NUM_SCANCODES, row.buttons, row.modifiers, down, toggled);
        EXPECT_EQ(down, row.down);
        EXPECT_EQ(toggled, row.toggled);
    }
}

} // namespace SdlEventTranslatorTests
