#include "QSFramework/Application/BusyIndicator.h"

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

LAppBusyIndicator::LAppBusyIndicator(const WChar* statusText)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return;
    mRootWindowRCPtr = app->GetActiveRootWindow();
    if (!mRootWindowRCPtr)
        mRootWindowRCPtr = app->GetFirstRootWindow();
    if (mRootWindowRCPtr)
        mPreviousCursor = mRootWindowRCPtr->SetCursor(app->GetCursor(QSW("UI_CURSOR_WAIT")));
    // Without a main status bar there is nowhere to show the text; the work goes on.
    app->SetStatusText(WString(statusText != nullptr ? statusText : QSW("")), true);
    // Drawn before the work blocks the loop.
    app->OnIdle(true);
}

LAppBusyIndicator::~LAppBusyIndicator()
{
    try {
        // Held, not looked up again: the window may have closed meanwhile, and then its
        // cursor goes nowhere.
        if (mRootWindowRCPtr)
            mRootWindowRCPtr->SetCursor(mPreviousCursor);
        // The status bar's own text, queued: the work may still be inside a handler of
        // the status bar's window.
        if (LFrameworkApp* app = LFrameworkApp::GetInstance())
            app->RefreshStatusText(false);
    } catch (...) {
        // The indicator often ends while the work's own failure is being unwound; a
        // cursor or text that cannot be put back must not replace that failure.
    }
    mRootWindowRCPtr = nullptr;
}

} // namespace QS
