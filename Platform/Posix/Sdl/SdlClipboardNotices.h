#pragma once
// The X server's notices of every change of the clipboard's owner (the X fixes
// extension), heard on SDL's own connection: SDL hands each X event on as a window
// manager event, and the notice is picked out of them. SDL itself tells only of this
// program losing the clipboard; these tell also of one other program's copy replacing
// another's, and of an owner that went away.
//
//   SdlClipboardNotices notices;
//   if (notices.Start(display)) { ...enable SDL_SYSWMEVENT... }
//   unsigned long owner = 0;
//   if (notices.Take(event, owner)) { ...the clipboard changed hands; owner 0: none... }
//
// Threading: the user-interface thread.
#include <SDL2/SDL_events.h>

struct _XDisplay;

namespace Platform::Sdl {

class SdlClipboardNotices {
public:
    // Asks the server for the notices; false when it has no such extension.
    bool Start(_XDisplay* display);
    // Whether the event is a notice about the clipboard, and its new owner's window.
    bool Take(const SDL_Event& event, unsigned long& owner) const;
    // The clipboard's owner now (a round trip); 0 for none.
    unsigned long OwnerNow() const;

private:
    _XDisplay* mDisplay = nullptr;
    unsigned long mClipboard = 0;
    int mEventBase = -1;
};

} // namespace Platform::Sdl
