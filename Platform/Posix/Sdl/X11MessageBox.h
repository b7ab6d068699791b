#pragma once
// The message box of the window system on the display, drawn by the platform layer
// itself: a window of its own on a connection of its own, its caption as the window's
// name, the text wrapped beside the style's icon and a row of buttons, all drawn here
// with the platform's drawing and fonts. It needs nothing of the X server beyond the
// core protocol (no server-side fonts) and no helper program, so it shows on any X
// display the program could open. SDL's own box needs one or the other and most
// displays have neither.
//
//   const MessageBoxContent box = MessageBoxContent::ForStyle(caption, text, kBoxOk | kBoxIconError);
//   if (const std::optional<int32_t> answer = RunX11MessageBox(sdlDisplay, ownerXWindow, className, box))
//       return *answer;
//   ... no box could be shown: say it on the error stream ...
//
// The user answers with a click on a button, Return or Space (the focused button, the
// first at first), Escape or the window manager's close (the cancel answer); Tab, Shift+
// Tab and the arrow keys move the focus between buttons.
//
// Threading: the calling thread is held until the box is answered. The box speaks to
// the server over its own connection, so the caller's connection is left as it was.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Imaging.h"
#include "Platform/WindowSystem.h"

struct _XDisplay;

namespace Platform::Sdl {

struct MessageBoxButton {
    int32_t answer = 0;
    std::u16string label;
};

// What a box shows and how it is answered.
struct MessageBoxContent {
    std::u16string caption;
    std::u16string text;
    // The icon value of a box style (kBoxIconError, kBoxIconWarning, 0x20 question, 0x40
    // information); any other value shows none.
    uint32_t icon = 0;
    std::vector<MessageBoxButton> buttons;
    // The button Escape and the window's close answer with.
    size_t cancelButton = 0;

    // The buttons and icon of a box style (kBox... values): OK, OK and Cancel, Yes and
    // No, or Yes, No and Cancel; the cancel answer is Cancel where there is one, else No,
    // else OK.
    static MessageBoxContent ForStyle(const std::u16string& caption, const std::u16string& text, uint32_t style);
};

// The box's picture as it first shows (the first button focused, none pressed or under
// the pointer), which is what RunX11MessageBox puts in its window, and the places of its
// buttons in it, in their order. No image when no font can be had.
struct MessageBoxPicture {
    std::unique_ptr<Imaging::Bitmap> image;
    std::vector<WindowRect> buttons;
};
MessageBoxPicture DrawMessageBox(const MessageBoxContent& content);

// Shows the box on the server `sameServerAs` is connected to (the display named by
// DISPLAY when it is null), over `ownerWindow` (an X window id; 0 for none) when given,
// with `className` as its class hint, and waits for the answer. Nothing when no box can
// be shown: the server cannot be reached, its screen is not true colour, or no font can
// be had.
std::optional<int32_t> RunX11MessageBox(_XDisplay* sameServerAs, unsigned long ownerWindow,
                                        const std::string& className, const MessageBoxContent& content);

} // namespace Platform::Sdl
