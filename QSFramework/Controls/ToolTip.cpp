#include "QSFramework/Controls/ToolTip.h"

#include <optional>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/PopupPlacement.h"
#include "QSFramework/Utilities/Graphics/PointRounding.h"

namespace QS {

namespace {

} // namespace

LToolTip::LToolTip(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LToolTip::~LToolTip() = default;

Result LToolTip::ReadCreateParams()
{
    return QS_S_OK;
}

int32_t LToolTip::OnInitialized()
{
    SetVisible(false);
    // Here rather than with the parameters: a skin change decides the focus from the
    // tab stop again and then runs this, not ReadCreateParams.
    SetFocusable(true);
    return 0;
}

void LToolTip::LimitWidth(int32_t windowWidth)
{
    SizeLimitRecord minimum;
    SizeLimitRecord maximum;
    if (GetSizeLimits(0, minimum, maximum) != QS_S_OK)
        return;
    maximum.reference = LimitReference::Self;
    // A maximum of 0 would mean none at all: a window too narrow for the margin still
    // limits the tooltip.
    const int32_t limit = windowWidth - kWindowMargin;
    maximum.absOffset = limit > 0 ? limit : 1;
    SetSizeLimits(0, minimum, maximum);
}

Result LToolTip::Show()
{
    RCPtr<LControl> holdRCPtr(this);
    if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow())
        LimitWidth(rootWindowRCPtr->GetWindowSize().x);
    const bool wasIdleUser = mState != kHidden;
    const uint32_t now = AppMilliseconds();
    mStateTime = now;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    const std::optional<uint32_t> lastHide = app != nullptr ? app->GetToolTipHideTime() : std::nullopt;
    if (lastHide && now - *lastHide < kFollowOnInterval) {
        mState = kShown;
        PlaceNearMouse();
        SetVisible(true);
    } else {
        mState = kWaiting;
    }
    if (!wasIdleUser)
        AddIdleClient();
    return QS_S_OK;
}

Result LToolTip::Hide()
{
    RCPtr<LControl> holdRCPtr(this);
    if (mState != kHidden) {
        mState = kHidden;
        RemoveIdleClient();
    }
    // Only a tooltip that was really on screen counts: one taken away while it waited
    // must not make the next one appear at once.
    if (IsVisible(false)) {
        if (LFrameworkApp* app = LFrameworkApp::GetInstance())
            app->SetToolTipHideTime(AppMilliseconds());
    }
    const RCPtr<LControl>& parentRCPtr = GetParent();
    if (!parentRCPtr) {
        SetVisible(false);
    } else if (!mDestroyScheduled) {
        mDestroyScheduled = true;
        RCPtr<LControl>(parentRCPtr)->ScheduleDestroyChild(holdRCPtr);
    }
    return QS_S_OK;
}

void LToolTip::OnIdle()
{
    const uint32_t now = AppMilliseconds();
    const uint32_t elapsed = now - mStateTime;
    if (mState == kWaiting && elapsed > kShowDelay) {
        mState = kShown;
        mStateTime = now;
        PlaceNearMouse();
        SetVisible(true);
    } else if (mState == kShown && elapsed > kShowDuration) {
        Hide();
    }
}

IntPoint LToolTip::GetParentOrigin() const
{
    // The parent's outer corner, not its client area: the tooltip's positions are
    // measured from there.
    const LControl& parent = *GetParent();
    DoublePoint origin{parent.GetRect().x, parent.GetRect().y};
    for (const LControl* ancestor = parent.GetParent().Get(); ancestor != nullptr;
         ancestor = ancestor->GetParent().Get()) {
        const DoubleRect client = ancestor->GetLookClientRect(-1);
        origin.x += -ancestor->GetScrollOffset().x + static_cast<int32_t>(client.x) + ancestor->GetRect().x;
        origin.y += -ancestor->GetScrollOffset().y + static_cast<int32_t>(client.y) + ancestor->GetRect().y;
    }
    origin.x -= parent.GetScrollOffset().x;
    origin.y -= parent.GetScrollOffset().y;
    return DoublePointToIntPoint(origin);
}

void LToolTip::PlaceNearMouse()
{
    RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (!GetParent() || !rootWindowRCPtr)
        return;
    RCPtr<LControl> holdRCPtr(this);
    const IntPoint cursor = rootWindowRCPtr->GetCursorPosition();
    const IntPoint origin = GetParentOrigin();
    const IntPoint window = rootWindowRCPtr->GetWindowSize();
    const IntPoint size = DoublePointToIntPoint({GetRect().width, GetRect().height});
    const IntPoint at = FitInsideWindow({cursor.x, cursor.y + kBelowPointer}, size, window);
    const int32_t atAxis[2] = {at.x, at.y};
    const int32_t originAxis[2] = {origin.x, origin.y};
    PositionRecord position[2];
    SizeRecord sizeRecord[2];
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (GetPlacement(axis, position[axis], sizeRecord[axis]) != QS_S_OK)
            return;
        // Anchor, docking and size stay the skin's.
        position[axis].reference = PositionReference::Parent;
        position[axis].name = WString();
        position[axis].relOffset = 0.0f;
        position[axis].absOffset = static_cast<double>(atAxis[axis]) - originAxis[axis];
    }
    SetPlacements(position[0], sizeRecord[0], position[1], sizeRecord[1]);
}

} // namespace QS
