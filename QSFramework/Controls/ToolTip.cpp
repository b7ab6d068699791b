#include "QSFramework/Controls/ToolTip.h"

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/PopupPlacement.h"

namespace QS {

namespace {

uint32_t Now()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app != nullptr ? app->GetMilliseconds() : 0;
}

// Below the pointer, clear of the cursor's own picture.
constexpr int32_t kBelowCursor = 20;

} // namespace

LToolTip::LToolTip(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LToolTip::~LToolTip() = default;

Result LToolTip::ReadCreateParams()
{
    mNotFocusable = true;
    return QS_S_OK;
}

int32_t LToolTip::OnInitialized()
{
    SetVisible(false);
    return 0;
}

Result LToolTip::Show()
{
    if (mState == kHidden)
        AddIdleClient();
    mState = kWaiting;
    mStateTime = Now();
    return QS_S_OK;
}

Result LToolTip::Hide()
{
    if (mState != kHidden) {
        mState = kHidden;
        RemoveIdleClient();
    }
    RCPtr<LControl> parentRCPtr = GetParent();
    if (!parentRCPtr) {
        SetVisible(false);
    } else if (!mDetached) {
        mDetached = true;
        parentRCPtr->ScheduleDestroyChild(RCPtr<LControl>(this));
    }
    return QS_S_OK;
}

void LToolTip::OnIdle()
{
    // Unsigned difference read as signed: right across the clock's wrap.
    const int32_t elapsed = static_cast<int32_t>(Now() - mStateTime);
    if (mState == kWaiting && elapsed >= static_cast<int32_t>(kShowDelay)) {
        mState = kShown;
        mStateTime = Now();
        PlaceNearMouse();
        SetVisible(true);
    } else if (mState == kShown && elapsed >= static_cast<int32_t>(kShowDuration)) {
        Hide();
    }
}

void LToolTip::PlaceNearMouse()
{
    RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (!GetParent() || !rootWindowRCPtr)
        return;
    const IntPoint cursor = rootWindowRCPtr->GetCursorPosition();
    const IntRect window = rootWindowRCPtr->GetWindowRect();
    const IntPoint at =
        FitInsideWindow({cursor.x, cursor.y + kBelowCursor}, GetRect().GetSize(), {window.width, window.height});
    PlaceAtWindowPoint(*this, at);
}

} // namespace QS
