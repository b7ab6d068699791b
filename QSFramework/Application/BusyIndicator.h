#pragma once
// Marks a lengthy operation on the user-interface thread: while it lives, the active
// root window (else the first) shows the wait cursor and the main status bar the text;
// going out of scope it puts the cursor back and re-posts the status bar's own text
// (queued), the one its skin gives it.
// Its constructor runs one idle pass, so the cursor and the text are drawn before the
// work starts, and so queued notifications are delivered there: a window may close
// during it.
//
//   {
//       LAppBusyIndicator busy(QSW("Loading Skin..."));
//       ... work that blocks the message loop ...
//   }   // cursor and status text restored
//
// Nested indicators restore the cursor in reverse order: the inner one gives back the
// wait cursor, the outer one what was set before both. With no root window at all the
// cursor is left alone; the text and the idle pass still happen. Without an
// application it does nothing.
//
// Threading: the user-interface thread only; a scoped object on the stack.
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LRootWindow;

class LAppBusyIndicator {
public:
    explicit LAppBusyIndicator(const WChar* statusText);
    ~LAppBusyIndicator();

    LAppBusyIndicator(const LAppBusyIndicator&) = delete;
    LAppBusyIndicator& operator=(const LAppBusyIndicator&) = delete;

private:
    CursorHandle mPreviousCursor = nullptr;
    // The window whose cursor was changed; null when there was none.
    RCPtr<LRootWindow> mRootWindowRCPtr;
};

} // namespace QS
