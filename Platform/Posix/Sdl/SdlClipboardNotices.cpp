#include "Platform/Posix/Sdl/SdlClipboardNotices.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace Platform::Sdl {

bool SdlClipboardNotices::Start(_XDisplay* display)
{
    int eventBase = 0;
    int errorBase = 0;
    // Querying also teaches this connection the extension's events.
    if (display == nullptr || !XFixesQueryExtension(display, &eventBase, &errorBase))
        return false;
    mDisplay = display;
    mClipboard = XInternAtom(display, "CLIPBOARD", False);
    mEventBase = eventBase;
    // On the root window: the notices then outlive every window of ours, and come
    // before the first one is made.
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), mClipboard,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XFlush(display);
    return true;
}

bool SdlClipboardNotices::Take(const SDL_Event& event, unsigned long& owner) const
{
    if (mEventBase < 0 || event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& xEvent = event.syswm.msg->msg.x11.event;
    if (xEvent.type != mEventBase + XFixesSelectionNotify)
        return false;
    const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(xEvent);
    if (notice.selection != mClipboard)
        return false;
    // An owner that went (its window or its whole connection) leaves no owner.
    owner = notice.subtype == XFixesSetSelectionOwnerNotify ? notice.owner : 0;
    return true;
}

unsigned long SdlClipboardNotices::OwnerNow() const
{
    return mDisplay != nullptr ? XGetSelectionOwner(mDisplay, mClipboard) : 0;
}

} // namespace Platform::Sdl
