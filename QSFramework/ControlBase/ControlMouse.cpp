// Mouse input of a control: hover, press, the drag threshold, capture, release and
// click, the wheel, the cursor, and the drag modes that move, resize, drop or scroll.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

namespace {

// Points are kept within the range where every whole number is a double.
constexpr double kCoordinateLimit = 4503599627370496.0; // 2^52
// Width of the band along an edge in which a dragged control scrolls its parent.
constexpr double kEdgeZone = 30.0;
// Edge auto-scroll speed per pixel of depth into the band, in px/s.
constexpr double kEdgeScrollStep = 15.0;
// A release this soon after the last move, at this speed or faster, keeps scrolling.
constexpr int32_t kKineticWindowMs = 100;
// In px/s, compared with the absolute drag velocity of each axis separately, so a fast vertical
// flick does not start a horizontal scroll.
constexpr double kKineticMinSpeed = 1000.0;
// Drag-scroll velocity is averaged with the previous one for steps shorter than this.
constexpr double kSmoothingLimitSeconds = 0.2;

// Bits of mDragModeParam in drag modes 1 to 5. These two let modes 1 to 3 move the control along x
// and y; modes 6 and up read the same field as 1 for x, 2 for y and 3 for both.
constexpr int32_t kFlagX = 1;
constexpr int32_t kFlagY = 2;
// The edge bits choose which edges modes 4 and 5 resize: a bottom right corner is 4 + 0x20 = 0x24.
// GetDragAutoScrollEdges answers with the same bits to say at which edges a drop target scrolls.
constexpr int32_t kEdgeRight = 4;
constexpr int32_t kEdgeLeft = 8;
constexpr int32_t kEdgeTop = 0x10;
constexpr int32_t kEdgeBottom = 0x20;

// The press point and the drag pointer pass through here before they are stored or subtracted, so
// an extreme position cannot grow without limit as the drag origin is moved along.
double ClampCoordinate(double value)
{
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

// Null without an application object, so callers pass on whatever comes back without a check.
CursorHandle NamedCursor(const WChar* name)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app != nullptr ? app->GetCursor(name) : nullptr;
}

// Compares for equality, so 0 or a combination of buttons is turned down; callers rely on that
// before they use an else branch for the right button.
bool IsMouseButton(int32_t button)
{
    return button == LRootWindow::kLeftButton || button == LRootWindow::kMiddleButton ||
           button == LRootWindow::kRightButton;
}

// A control that has no layout counts as enabled.
bool LayoutLetsInputIn(const LControl& control)
{
    return !control.GetLayout() || control.GetLayout()->enabled;
}

// Whether presses and drags reach the control: shown, enabled itself and under enabled
// ancestors.
bool IsActive(const LControl& control)
{
    // The parent is asked with true, which covers its ancestors, while the control's own state is
    // read straight from its layout.
    return control.IsVisible(true) && LayoutLetsInputIn(control) &&
           (!control.GetParent() || control.GetParent()->IsEnabled(true));
}

// A control that is drawn above the tree: it or an ancestor does not clip.
bool IsFloating(const LControl& control)
{
    // Starts at the control itself and stops at the first one that does not clip, so a clipping
    // button inside a popup counts as floating too.
    for (const LControl* c = &control; c != nullptr; c = c->GetParent().Get()) {
        if (!c->Clips())
            return true;
    }
    return false;
}

// Compares by identity, not by content.
bool Contains(const RCPtrArray<LControl>& list, const LControl* control)
{
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i].Get() == control)
            return true;
    }
    return false;
}

// Marks controls to be passed over by the hit tests of its lifetime; every way out
// clears the marks again.
class HitTestExclusion {
public:
    // Entries of the list must not be null, since they are dereferenced unchecked; the extra
    // control may be null and is then left out.
    explicit HitTestExclusion(const RCPtrArray<LControl>& controls, LControl* extra = nullptr)
    {
        mControls.reserve(controls.GetCount() + 1);
        for (uint32_t i = 0; i < controls.GetCount(); ++i)
            Exclude(controls[i].Get());
        if (extra != nullptr)
            Exclude(extra);
    }
    // A control that stays out of hit testing for good (a decoration over a track) keeps
    // its flag.
    ~HitTestExclusion()
    {
        // Undone in reverse because a control may be listed twice. Its first entry then saved
        // false and its second saved true; going backwards, the first entry is applied last and
        // the flag ends up false again.
        for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
            it->first->SetHitTestExcluded(it->second);
    }
    // A copy would write the saved flags back a second time, possibly over marks set in between.
    HitTestExclusion(const HitTestExclusion&) = delete;
    HitTestExclusion& operator=(const HitTestExclusion&) = delete;

private:
    // The old flag has to be saved before the mark is set, or the destructor would restore the
    // mark itself.
    void Exclude(LControl* control)
    {
        mControls.emplace_back(control, control->GetConditionFlags().hitTestExcluded);
        control->SetHitTestExcluded(true);
    }
    // Plain pointers that hold no reference: whoever creates the exclusion must keep the controls
    // alive until it ends.
    std::vector<std::pair<LControl*, bool>> mControls;
};

// The root window's hit test at a window point; null without a root window.
RCPtr<LControl> HitTestWindow(const LControl& control, const DoublePoint& windowPoint, IntPoint& localPoint,
                              bool updateHover)
{
    // Without a root window localPoint is left as the caller set it.
    RCPtr<LRootWindow> rootWindowRCPtr = control.GetRootWindow();
    if (!rootWindowRCPtr)
        return nullptr;
    // The window's hit test takes whole pixels, while drag positions are kept as doubles.
    const IntPoint point{RoundHalfAway<int32_t>(windowPoint.x), RoundHalfAway<int32_t>(windowPoint.y)};
    return rootWindowRCPtr->HitTest(point, localPoint, updateHover);
}

// Passes on what the root window returns, which SetCursor keeps as the cursor to be restored; null
// without a root window.
CursorHandle ShowCursor(const LControl& control, CursorHandle cursor)
{
    RCPtr<LRootWindow> rootWindowRCPtr = control.GetRootWindow();
    return rootWindowRCPtr ? rootWindowRCPtr->SetCursor(cursor) : nullptr;
}

// Axis 0 is x and other values mean y, so the loops over both axes can share one body.
double Axis(const DoublePoint& point, uint32_t axis) { return axis == 0 ? point.x : point.y; }

// One axis of an auto-scroll request of a drag step: the direction and how far the
// pointer is inside the edge band.
struct ScrollRequest {
    // Assigning an empty ScrollRequest cancels a request made earlier in the same step. The sign
    // is 1 towards the right or bottom and -1 towards the left or top.
    bool wanted = false;
    double amount = 0.0;
    double sign = 1.0;
};

} // namespace

// --- Hover, press, move, release -------------------------------------------------------

Result LControl::OnMouseEnter()
{
    // Set before the notification so that handlers see the new state. The flag also decides
    // whether a release counts as a click and whether SetCursor shows its cursor at once.
    mConditions.hover = true;
    NotifyConditionChanges();
    return 0;
}

// A button held while the pointer leaves stays pressed or dragged; just the hover flag goes, so a
// release outside is no click.
Result LControl::OnMouseLeave()
{
    mConditions.hover = false;
    NotifyConditionChanges();
    return 0;
}

// Runs in a fixed order: focus, the control's own handler, the listeners, then the capture. With
// the capture already held, as when a second button goes down during a drag, the focus is left
// alone and no new drag begins. Returns 1 when the control is not active.
Result LControl::OnMouseDown(const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    if (!buttonRCPtr || !IsMouseButton(buttonRCPtr->GetButton()))
        return QS_E_INVALIDARG;
    const int32_t button = buttonRCPtr->GetButton();
    if (!mConditions.captured) {
        if (!IsActive(*this))
            return 1;
        // A control that may not take the focus hands the request up, as a child does.
        if (mNotFocusable || (mParentRCPtr && !mFocusScope && mParentRCPtr->IsNotFocusable(true))) {
            if (mParentRCPtr)
                mParentRCPtr->GetNextFocusInChain(RCPtr<LControl>(this));
        } else {
            SetFocus(true);
        }
    }
    if (button == LRootWindow::kLeftButton) {
        // Stored before the handler runs so that the handler can read it; OnCaptureLost lets it
        // go.
        mHeldButtonParamRCPtr = buttonRCPtr;
        OnLeftButtonDown(buttonRCPtr);
    } else if (button == LRootWindow::kMiddleButton) {
        OnMiddleButtonDown(buttonRCPtr);
    } else {
        OnRightButtonDown(buttonRCPtr);
    }
    static const NotificationId kMouseDown(QSW("NID_MOUSE_DOWN"));
    Distribute(LNotification::Create(kMouseDown, buttonRCPtr));
    // Asked again because a handler or listener may have begun the drag itself in the meantime.
    if (!mConditions.captured)
        BeginMouseDrag(button, buttonRCPtr->GetPoint().x, buttonRCPtr->GetPoint().y);
    return 0;
}

// Takes the capture and records where the press happened; x and y are relative to the control.
// Button 0 captures without setting a pressed flag, so moves under that capture do not turn into a
// drag. Returns 1 if the control is inactive, already captured or the button is not down.
Result LControl::BeginMouseDrag(int32_t button, int32_t x, int32_t y)
{
    if (!IsActive(*this) || mConditions.captured)
        return 1;
    RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (button != 0) {
        if (!IsMouseButton(button))
            return 1;
        // The button may have gone up while the press was handled; capturing then would wait for a
        // release that has already passed. Without a root window no button counts as held.
        const uint32_t held = rootWindowRCPtr ? rootWindowRCPtr->GetMouseButtons() : 0;
        if ((held & static_cast<uint32_t>(button)) == 0)
            return 1;
    }
    // Kept in the coordinates of mRect rather than relative to the control, so that it stays put
    // when the control moves. With mRect.x 100 and x 5 it is 105; if the control is later at 120
    // with the pointer still at 5 inside it, the displacement is 120 + 5 - 105 = 20.
    mPressPoint = {ClampCoordinate(mRect.x + x), ClampCoordinate(mRect.y + y)};
    mDragDelta = {0.0, 0.0};
    // A press catches a kinetic scroll that is still running.
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (mKineticScroll[axis]) {
            StopAutoScroll(axis);
            mKineticScroll[axis] = false;
        }
    }
    mConditions.captured = true;
    // The previous move time starts at the press, so that OnMouseUp and the drag steps do not
    // measure from a move of an earlier drag.
    mPressTime = AppMilliseconds();
    mPreviousMoveTime = mPressTime;
    mDragVelocity = {0.0, 0.0};
    if (rootWindowRCPtr)
        rootWindowRCPtr->SetCapture(RCPtr<LControl>(this));
    if (button == LRootWindow::kLeftButton) {
        // The mode of the last drag must not leak into this press; a handler of the notification
        // below sets a new one if the control is to drag.
        mConditions.leftPressed = true;
        mDragMode = 0;
    } else if (button == LRootWindow::kMiddleButton) {
        mConditions.middlePressed = true;
    } else if (button == LRootWindow::kRightButton) {
        mConditions.rightPressed = true;
    }
    // Controls that drag choose their drag mode (and may drop the threshold) here.
    NotifyConditionChanges();
    // With no threshold the press becomes a drag at once, without waiting for a move. The button
    // test keeps button 0 from ending up in the branch for the right button.
    if (mDragThreshold == 0 && IsMouseButton(button)) {
        if (button == LRootWindow::kLeftButton) {
            mConditions.leftPressed = false;
            mConditions.leftDrag = true;
        } else if (button == LRootWindow::kMiddleButton) {
            mConditions.middlePressed = false;
            mConditions.middleDrag = true;
        } else {
            mConditions.rightPressed = false;
            mConditions.rightDrag = true;
        }
        NotifyConditionChanges();
        // Mode and flag are read again, since the notification may have chosen a mode or ended the
        // capture. The step uses the press position itself.
        if (button == LRootWindow::kLeftButton && mDragMode != 0 && mConditions.leftDrag)
            DragMove(LPointWithModifiersParam::Create({x, y}, 0, 0));
    }
    return 0;
}

// Turns a press into a drag once the threshold is reached, tells the handler and the listeners,
// and then lets DragMove apply the step if a drag mode is set.
Result LControl::OnMouseMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr)
{
    if (!moveRCPtr)
        return QS_E_INVALIDARG;
    static const NotificationId kMouseMove(QSW("NID_MOUSE_MOVE"));
    // DragMove takes the length of its step from this time and mPreviousMoveTime, so it has to be
    // set before the step.
    mLastMoveTime = AppMilliseconds();
    if (mConditions.leftPressed || mConditions.middlePressed || mConditions.rightPressed) {
        // The press point is brought back to coordinates relative to the control as it lies now,
        // which may differ from where it lay at the press.
        const IntPoint start{RoundHalfAway<int32_t>(mPressPoint.x - mRect.x),
                             RoundHalfAway<int32_t>(mPressPoint.y - mRect.y)};
        const IntPoint& point = moveRCPtr->GetPoint();
        // The larger of the two axis distances counts, not the diagonal: with a threshold of 4, a
        // move by (3, 3) is still a press and one by (4, 0) is a drag. Widened to 64 bits so that
        // the subtraction cannot overflow.
        const int64_t distance = std::max(std::llabs(static_cast<int64_t>(point.x) - start.x),
                                          std::llabs(static_cast<int64_t>(point.y) - start.y));
        if (distance >= mDragThreshold) {
            // Listeners see the drag begin where the button went down, then the real move.
            RCPtr<LPointWithModifiersParam> startRCPtr =
                LPointWithModifiersParam::Create(start, moveRCPtr->GetModifiers(), 0);
            OnMouseMoved(startRCPtr);
            Distribute(LNotification::Create(kMouseMove, startRCPtr));
            // Makes the first drag step last 0 seconds, so the distance covered below the
            // threshold does not turn into scroll velocity.
            mPreviousMoveTime = mLastMoveTime;
            // One button gets the drag, left before middle before right; the other presses are
            // dropped with it.
            if (mConditions.leftPressed)
                mConditions.leftDrag = true;
            else if (mConditions.middlePressed)
                mConditions.middleDrag = true;
            else
                mConditions.rightDrag = true;
            mConditions.leftPressed = false;
            mConditions.middlePressed = false;
            mConditions.rightPressed = false;
            // A control can pick its drag mode here, in time for the checks below.
            NotifyConditionChanges();
        }
    }
    OnMouseMoved(moveRCPtr);
    Distribute(LNotification::Create(kMouseMove, moveRCPtr));
    // Tested after the handlers because they may have set the mode or lost the capture.
    if (mConditions.leftDrag && mDragMode != 0)
        DragMove(moveRCPtr);
    // Moved on last: DragMove still needs the old value, and OnMouseUp measures the time since the
    // last move from it.
    mPreviousMoveTime = mLastMoveTime;
    return 0;
}

// A control that became inactive during a press still gets the release as long as it holds the
// capture; otherwise the capture would stay with it.
Result LControl::OnMouseUp(const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    if (!buttonRCPtr || !IsMouseButton(buttonRCPtr->GetButton()))
        return QS_E_INVALIDARG;
    if (!IsActive(*this) && !mConditions.captured)
        return 1;
    const int32_t button = buttonRCPtr->GetButton();
    bool pressed = false;
    bool dragged = false;
    // The flags are read after the button handler, which may change them, and before OnCaptureLost
    // clears them.
    if (button == LRootWindow::kLeftButton) {
        OnLeftButtonUp(buttonRCPtr);
        pressed = mConditions.leftPressed;
        dragged = mConditions.leftDrag;
    } else if (button == LRootWindow::kMiddleButton) {
        OnMiddleButtonUp(buttonRCPtr);
        pressed = mConditions.middlePressed;
        dragged = mConditions.middleDrag;
    } else {
        OnRightButtonUp(buttonRCPtr);
        pressed = mConditions.rightPressed;
        dragged = mConditions.rightDrag;
    }
    // A drag without a drag mode still counts as a click, so a slightly shaky press works; one
    // that moved or scrolled something does not. The pointer must be over the control at the
    // release.
    const bool click = (pressed || (dragged && mDragMode == 0)) && mConditions.hover;

    // Mode 6 scrolls the content by dragging. Released 40 ms after the last move at 1500 px/s it
    // keeps scrolling; after 140 ms, or at 900 px/s, it stops where it is.
    if (button == LRootWindow::kLeftButton && mConditions.leftDrag && mDragMode == 6) {
        mReleaseTime = AppMilliseconds();
        // Read signed: right across the clock's wrap.
        if (static_cast<int32_t>(mReleaseTime - mPreviousMoveTime) < kKineticWindowMs) {
            const DoubleRect extent = GetScrollExtent(RCPtr<LControl>(this));
            const bool axisOn[2] = {mDragModeParam == 1 || mDragModeParam == 3,
                                    mDragModeParam == 2 || mDragModeParam == 3};
            const double velocity[2] = {mDragVelocity.x, mDragVelocity.y};
            const double size[2] = {extent.width, extent.height};
            for (uint32_t axis = 0; axis < 2; ++axis) {
                if (axisOn[axis] && std::fabs(velocity[axis]) >= kKineticMinSpeed) {
                    // Upper limit first, then the lower one. No dragged control is passed, as
                    // there is no drag left to step on.
                    StartAutoScroll(axis, velocity[axis], size[axis], 0.0, nullptr);
                    // Lets the next press recognise this scroll and stop it.
                    mKineticScroll[axis] = true;
                }
            }
        }
    }
    static const NotificationId kMouseUp(QSW("NID_MOUSE_UP"));
    // Listeners hear of the release while the capture and the drag flags still stand.
    Distribute(LNotification::Create(kMouseUp, buttonRCPtr));
    // The capture is kept until the last of the buttons in these three bits is up, so letting go
    // of one of two held buttons does not end it.
    if (mConditions.captured && (buttonRCPtr->GetButtonState() & 7) == 0)
        OnCaptureLost();
    // Comes after the capture is gone, so a click handler finds no press or drag in progress. The
    // enabled state is asked anew because a listener of the release may have disabled the control.
    if (click && LayoutLetsInputIn(*this) && (!mParentRCPtr || mParentRCPtr->IsEnabled(true)))
        DispatchClick(buttonRCPtr);
    return 0;
}

// Ends whatever press or drag is running, on a normal release or when the capture is taken away.
// Returns 1 if there was no capture, else the root window's result, or 0 without a root window.
Result LControl::OnCaptureLost()
{
    if (!mConditions.captured)
        return 1;
    // Cleared before the window is told, so that a nested call from there returns at once instead
    // of running the clean-up twice.
    mConditions.captured = false;
    mConditions.leftPressed = false;
    mConditions.middlePressed = false;
    mConditions.rightPressed = false;
    mConditions.leftDrag = false;
    mConditions.middleDrag = false;
    mConditions.rightDrag = false;
    Result result = 0;
    if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow())
        result = rootWindowRCPtr->ReleaseCapture();
    // Ends a drag move that was running.
    NotifyConditionChanges();
    // Dropped after the notification, so handlers that finish a drag can still read the press. The
    // drag mode is left as it is, because EndDragMove depends on it.
    mHeldButtonParamRCPtr = nullptr;
    return result;
}

// --- Clicks ------------------------------------------------------------------------------

Result LControl::DispatchClick(const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    if (!buttonRCPtr)
        return QS_E_INVALIDARG;
    // The button's own value picks the handler; a combination or an unknown button gives an error
    // and no click.
    switch (buttonRCPtr->GetButton()) {
    case LRootWindow::kLeftButton:
        return OnLeftClick(buttonRCPtr);
    case LRootWindow::kMiddleButton:
        return OnMiddleClick(buttonRCPtr);
    case LRootWindow::kRightButton:
        return OnRightClick(buttonRCPtr);
    default:
        return QS_E_INVALIDARG;
    }
}

Result LControl::OnLeftClick(const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    if (!buttonRCPtr)
        return QS_E_INVALIDARG;
    // The control's own reaction comes before the listeners, so they see its result.
    HandleLeftClick(buttonRCPtr);
    static const NotificationId kLeftClick(QSW("NID_LEFT_CLICK"));
    Distribute(LNotification::Create(kLeftClick, buttonRCPtr));
    return 0;
}

Result LControl::OnMiddleClick(const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    if (!buttonRCPtr)
        return QS_E_INVALIDARG;
    HandleMiddleClick(buttonRCPtr);
    static const NotificationId kMiddleClick(QSW("NID_MIDDLE_CLICK"));
    Distribute(LNotification::Create(kMiddleClick, buttonRCPtr));
    return 0;
}

Result LControl::OnRightClick(const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    if (!buttonRCPtr)
        return QS_E_INVALIDARG;
    // Handler and listeners run before the menu descriptor is fetched, so a menu they set or
    // replace is the one shown. Without a descriptor the click ends here.
    HandleRightClick(buttonRCPtr);
    static const NotificationId kRightClick(QSW("NID_RIGHT_CLICK"));
    Distribute(LNotification::Create(kRightClick, buttonRCPtr));
    // Held: a listener may have changed the menu meanwhile.
    RCPtr<LMenuDescriptor> menuRCPtr = GetContextMenuDescriptor();
    if (menuRCPtr)
        ShowContextMenu(menuRCPtr);
    return 0;
}

// --- Wheel -------------------------------------------------------------------------------

Result LControl::OnMouseWheel(const RCPtr<LMouseWheelParam>& wheelRCPtr) { return OnMouseWheelBubble(wheelRCPtr); }

// Offers the wheel to this control and then outwards until one answers something other than 1,
// which means not handled. Errors end the walk as well and are returned. Returns 1 if nobody took
// the wheel and -1 for a null parameter.
Result LControl::OnMouseWheelBubble(const RCPtr<LMouseWheelParam>& wheelRCPtr)
{
    if (!wheelRCPtr)
        return -1;
    // Directions 0 and 1 are vertical; other values count as horizontal.
    const bool horizontal = wheelRCPtr->GetDirection() != 0 && wheelRCPtr->GetDirection() != 1;
    const IntPoint& windowPoint = wheelRCPtr->GetPoint();
    RCPtrArray<LControl> visited;
    RCPtr<LControl> currentRCPtr(this);
    while (currentRCPtr) {
        const Result result = horizontal ? currentRCPtr->OnMouseWheelHorizontal(wheelRCPtr)
                                         : currentRCPtr->OnMouseWheelVertical(wheelRCPtr);
        if (result != 1)
            return result;
        if (!IsFloating(*currentRCPtr)) {
            currentRCPtr = currentRCPtr->GetParent();
            continue;
        }
        // A popup's parents are not what lies under it on the screen: ask the window
        // what is there with every floating control met so far left out. Each round
        // leaves out one more control, so the walk ends.
        visited.Add(currentRCPtr);
        RCPtr<LControl> underRCPtr;
        {
            // Sits in its own block so that the marks are gone again before the control found gets
            // the wheel.
            HitTestExclusion exclusion(visited);
            IntPoint localPoint;
            underRCPtr = HitTestWindow(*this, {static_cast<double>(windowPoint.x), static_cast<double>(windowPoint.y)},
                                       localPoint, true);
        }
        // Null when nothing is left under the pointer, which ends the loop.
        currentRCPtr = underRCPtr;
    }
    return 1;
}

// Answering 1 passes the wheel on to the next control of the walk above.
Result LControl::OnMouseWheelVertical(const RCPtr<LMouseWheelParam>&) { return 1; }
Result LControl::OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>&) { return 1; }

// --- Cursor and threshold ------------------------------------------------------------------

Result LControl::SetDragThreshold(int32_t pixels)
{
    // 0 is allowed and makes a press a drag at once; a negative value leaves the old threshold in
    // place.
    if (pixels < 0)
        return QS_E_INVALIDARG;
    mDragThreshold = pixels;
    return 0;
}

void LControl::SetCursor(CursorHandle cursor)
{
    if (cursor == mCursor)
        return;
    // Must be read before mCursor is overwritten below.
    const bool hadNone = mCursor == nullptr;
    mCursor = cursor;
    // Without hover the cursor is just remembered, since the one on screen belongs to whatever the
    // pointer is over.
    if (!mConditions.hover)
        return;
    // Null means no cursor of its own, for which the arrow is shown.
    const CursorHandle previous = ShowCursor(*this, mCursor ? mCursor : NamedCursor(QSW("UI_CURSOR_ARROW")));
    // Only the first cursor applied replaces what was shown before the control's own.
    if (hadNone)
        mSavedCursor = previous;
}

// Shows the control's cursor without asking for hover and without touching the saved one, so it
// can be called repeatedly.
void LControl::ApplyCursor()
{
    ShowCursor(*this, mCursor ? mCursor : NamedCursor(QSW("UI_CURSOR_ARROW")));
}

// Replaces the contents of out with all controls below this one, without the control itself, and
// returns their number.
uint32_t LControl::CollectDescendants(RCPtrArray<LControl>& out)
{
    out.RemoveAll();
    // Pre-order without recursion: a child's subtree goes right after it.
    RCPtrArray<LControl> pending;
    // The list is used as a stack, so children are pushed last to first. For children A, with a
    // child A1, and B, the stack holds B, A; A is taken, A1 pushed and taken, then B, which gives
    // A, A1, B.
    for (uint32_t i = mChildren.GetCount(); i-- > 0;)
        pending.Add(mChildren.GetAt(i, kInsertionOrder));
    while (pending.GetCount() > 0) {
        RCPtr<LControl> controlRCPtr;
        pending.RemoveLast(controlRCPtr);
        out.Add(controlRCPtr);
        for (uint32_t i = controlRCPtr->GetChildCount(); i-- > 0;)
            pending.Add(controlRCPtr->GetChildAt(i));
    }
    return out.GetCount();
}

// --- Dragging the control ------------------------------------------------------------------

Result LControl::SetDragMode(int32_t mode, int32_t parameter)
{
    // As DragMove reads it, 0 means no drag, 1 a move with a drop target, 2 and 3 a move inside
    // the parent, 4 and 5 a resize, and 6 or more a scroll by dragging. Modes 3 and 5 also scroll
    // the parent at its edges. Neither value is checked here.
    mDragMode = mode;
    mDragModeParam = parameter;
    return 0;
}

// Records what DragMove computes from: size, placement, scale and the parent's scroll offset. It
// belongs after the mode is set and before the first step, since mode 1 also changes the clipping
// and docking here.
Result LControl::BeginDragMove()
{
    if (mConditions.leftDrag) {
        mDragStartSize = {mRect.width, mRect.height};
        mDragStartParentScroll = mParentRCPtr ? mParentRCPtr->GetScrollOffset() : DoublePoint{0.0, 0.0};
        if (mDragMode == 1) {
            mDropTargetRCPtr = nullptr;
            // Remembered so that EndDragMove does not turn clipping on for a control that had it
            // off before.
            mDragWasNonClipping = mLayoutRCPtr && !mLayoutRCPtr->clip;
            // Drawn above its siblings while it moves.
            SetClip(false);
            // Docked, so that the control stays under the pointer while the parent's
            // content scrolls beneath it.
            for (uint32_t axis = 0; axis < 2; ++axis) {
                PositionRecord position;
                SizeRecord size;
                if (GetPlacement(axis, position, size) != QS_S_OK) {
                    // EndDragMove goes by this flag, so it must not keep a value from an earlier
                    // drag.
                    mDragWasDocked[axis] = false;
                    continue;
                }
                mDragWasDocked[axis] = position.docked;
                if (!position.docked) {
                    position.docked = true;
                    // From content to docked coordinates: at x 300 with the parent scrolled by 120
                    // the docked offset is 180, and the control does not jump.
                    position.absOffset = (axis == 0 ? mRect.x : mRect.y) - Axis(mDragStartParentScroll, axis);
                    SetPlacement(axis, position, size);
                }
            }
        }
    }
    // Taken after the docking above, so that the start placement is the docked one. DragMove
    // compares this scale to notice a change during the drag.
    mDragStartScale = GetScale();
    for (uint32_t axis = 0; axis < 2; ++axis) {
        // The layout stores unscaled values, while the pointer moves in pixels: an offset of 50 at
        // scale 1.5 is kept as 75. Slots 0 and 1 hold the position, 2 and 3 the size; without a
        // layout they are 0.
        mDragStartPlacement[axis] = mLayoutRCPtr ? mLayoutRCPtr->position[axis].absOffset * mDragStartScale : 0.0;
        mDragStartPlacement[2 + axis] = mLayoutRCPtr ? mLayoutRCPtr->size[axis].absOffset * mDragStartScale : 0.0;
    }
    return QS_S_OK;
}

// Makes the present state the new start of a running drag. A press point of 105 with a
// displacement of 20 becomes 125 with 0, and the start values are taken anew to match.
void LControl::UpdateDragOrigin()
{
    mPressPoint.x = ClampCoordinate(mPressPoint.x + mDragDelta.x);
    mPressPoint.y = ClampCoordinate(mPressPoint.y + mDragDelta.y);
    // The displacement now counts from the new origin; a drag-scroll would otherwise
    // take the part already applied for new movement.
    mDragDelta = {0.0, 0.0};
    mDragStartSize = {mRect.width, mRect.height};
    mDragStartParentScroll = mParentRCPtr ? mParentRCPtr->GetScrollOffset() : DoublePoint{0.0, 0.0};
    mDragStartScale = GetScale();
    for (uint32_t axis = 0; axis < 2; ++axis) {
        mDragStartPlacement[axis] = mLayoutRCPtr ? mLayoutRCPtr->position[axis].absOffset * mDragStartScale : 0.0;
        mDragStartPlacement[2 + axis] = mLayoutRCPtr ? mLayoutRCPtr->size[axis].absOffset * mDragStartScale : 0.0;
    }
}

// Does one step of the drag: works out the displacement since the press, limits it, applies it as
// a move, resize or scroll, then looks after the drop target and the edge scrolling. The placement
// is computed from the start values rather than added up, so a repeated step does no harm to it.
Result LControl::DragMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr)
{
    if (!moveRCPtr)
        return QS_E_INVALIDARG;
    // Copied so that a callback changing the mode during the step cannot send its later parts down
    // another branch.
    const int32_t mode = mDragMode;
    const DoublePoint pointer{ClampCoordinate(moveRCPtr->GetPoint().x), ClampCoordinate(moveRCPtr->GetPoint().y)};
    if (GetScale() != mDragStartScale) {
        // The start values are pixels of the old scale and the control was laid out
        // anew: the drag goes on from where the control and the pointer are now.
        mPressPoint = {ClampCoordinate(mRect.x + pointer.x), ClampCoordinate(mRect.y + pointer.y)};
        mDragDelta = {0.0, 0.0};
        UpdateDragOrigin();
    }
    const DoublePoint rootPosition = GetRootPosition();
    // The hit tests work in window coordinates, while the move arrives relative to the control.
    const DoublePoint windowPoint{rootPosition.x + pointer.x, rootPosition.y + pointer.y};
    double delta[2] = {mRect.x + pointer.x - mPressPoint.x, mRect.y + pointer.y - mPressPoint.y};
    const double press[2] = {mPressPoint.x, mPressPoint.y};
    const double startPos[2] = {mDragStartPlacement[0], mDragStartPlacement[1]};
    const double startSize[2] = {mDragStartPlacement[2], mDragStartPlacement[3]};
    const DoublePoint parentScroll = mParentRCPtr ? mParentRCPtr->GetScrollOffset() : DoublePoint{0.0, 0.0};
    ScrollRequest request[2];

    // Mode 1 is not limited to the parent, because the control must be able to reach a drop target
    // elsewhere.
    const bool bounded = mode >= 2 && mode <= 5 && mParentRCPtr;
    if (bounded) {
        // The client area shifted by the scroll offset is the part of the content in view, in the
        // coordinates mRect uses. ConstrainDragRect may change the copy; the edge bands below
        // still need the unchanged one.
        const DoubleRect client = mParentRCPtr->GetClientRect();
        const DoubleRect visible{client.x + parentScroll.x, client.y + parentScroll.y, client.width, client.height};
        DoubleRect area = visible;
        ConstrainDragRect(area);
        const double areaNear[2] = {area.x, area.y};
        const double areaFar[2] = {area.x + area.width, area.y + area.height};
        const int32_t nearEdge[2] = {kEdgeLeft, kEdgeTop};
        const int32_t farEdge[2] = {kEdgeRight, kEdgeBottom};
        const int32_t axisFlags[2] = {kFlagX | kEdgeRight | kEdgeLeft, kFlagY | kEdgeTop | kEdgeBottom};
        for (uint32_t axis = 0; axis < 2; ++axis) {
            // Limits are expressed as displacements. When resizing, the pointer itself has to stay
            // inside the area.
            double low = areaNear[axis] - press[axis];
            double high = areaFar[axis] - press[axis];
            if (mode <= 3) {
                // The control's box stays inside, not only the pointer.
                low = areaNear[axis] - startPos[axis];
                high = areaFar[axis] - (startPos[axis] + startSize[axis]);
                // A control larger than the area leaves no room: in an area of 80 the limits above
                // are -50 and -70. Both become -50, which pins the control to the near edge.
                if (low >= high)
                    high = low;
            } else {
                // Resizing never turns the control inside out: at least one pixel stays.
                if ((mDragModeParam & farEdge[axis]) != 0 && low <= -startSize[axis])
                    low = 1.0 - startSize[axis];
                // With a start size of 100 the far edge can go back by 99 and the near edge
                // forward by 99, so 1 pixel is left either way.
                if ((mDragModeParam & nearEdge[axis]) != 0 && high >= startSize[axis])
                    high = startSize[axis] - 1.0;
            }

            if ((mode == 3 || mode == 5) && (mDragModeParam & axisFlags[axis]) != 0) {
                const double visNear = axis == 0 ? visible.x : visible.y;
                const double visSize = axis == 0 ? visible.width : visible.height;
                const double visFar = visNear + visSize;
                // The pointer in content coordinates. The half of the view it lies in decides
                // which edge may scroll, so the two bands cannot compete in a small parent.
                const double q = (axis == 0 ? mRect.x + pointer.x : mRect.y + pointer.y);
                if (q > visNear + 0.5 * visSize) {
                    // The band narrows by as much as the allowed area reaches beyond the view:
                    // with the view ending at 400 it is 30 wide for an area ending at 400, 10 for
                    // 420 and gone from 430 on.
                    const double zone = std::clamp<double>(
                        TruncateClamped<int32_t>(visFar) - TruncateClamped<int32_t>(areaFar[axis]) + kEdgeZone, 0.0,
                        kEdgeZone);
                    // The displacement at which the band begins. View end 400, press point 105 and
                    // a band of 30 give 265, so a displacement of 275 asks for a scroll with an
                    // amount of 10.
                    const double from = visFar - press[axis] - zone;
                    if (delta[axis] >= from)
                        request[axis] = {true, delta[axis] - from, 1.0};
                } else {
                    const double zone = std::clamp<double>(
                        kEdgeZone - TruncateClamped<int32_t>(TruncateClamped<int32_t>(visNear) - areaNear[axis]),
                        0.0, kEdgeZone);
                    // The mirrored case: a view starting at 0 with the same press point gives -75,
                    // and a displacement of -85 again is 10 deep.
                    const double from = visNear - press[axis] + zone;
                    if (from >= delta[axis])
                        request[axis] = {true, from - delta[axis], -1.0};
                }
            }

            // The lower limit is tested first and so wins if the two should cross.
            const double clamped = delta[axis] < low ? low : (delta[axis] > high ? high : delta[axis]);
            // Held back by the edge: the pointer is past it, so this axis does not scroll.
            if (clamped != delta[axis])
                request[axis] = {};
            delta[axis] = clamped;
        }
    }
    if (mode >= 1 && mode <= 5)
        mDragDelta = {delta[0], delta[1]};

    // Applying the step.
    if (mode >= 1 && mode <= 5) {
        for (uint32_t axis = 0; axis < 2; ++axis) {
            PositionRecord position;
            SizeRecord size;
            // An axis without a usable placement is skipped; the other one still moves.
            if (GetPlacement(axis, position, size) != QS_S_OK)
                continue;
            // A docked axis stays put while the parent scrolls, so the pointer's
            // displacement in content coordinates includes the scroll since the start.
            const double correction =
                position.docked ? Axis(parentScroll, axis) - Axis(mDragStartParentScroll, axis) : 0.0;
            bool changed = false;
            if (mode <= 3) {
                if ((mDragModeParam & (axis == 0 ? kFlagX : kFlagY)) != 0) {
                    // With a start of 180, a displacement of 40 and the parent scrolled from 120
                    // to 150 since then, the docked offset is 180 + 40 - 30 = 190. The 30 is
                    // already part of the displacement and would otherwise count twice.
                    position.absOffset = startPos[axis] + delta[axis] - correction;
                    changed = true;
                }
            } else {
                const int32_t nearEdge = axis == 0 ? kEdgeLeft : kEdgeTop;
                const int32_t farEdge = axis == 0 ? kEdgeRight : kEdgeBottom;
                if ((mDragModeParam & farEdge) != 0) {
                    size.absOffset = startSize[axis] + delta[axis];
                    changed = true;
                }
                // Position and size change by opposite amounts, so the far edge stays: 50 and 100
                // with a displacement of 20 become 70 and 80, which still ends at 150.
                if ((mDragModeParam & nearEdge) != 0) {
                    position.absOffset = startPos[axis] + delta[axis] - correction;
                    size.absOffset = startSize[axis] - delta[axis];
                    changed = true;
                }
            }
            // Axes the parameter does not name are not written at all.
            if (changed)
                SetPlacement(axis, position, size);
        }
    } else if (mode >= 6) {
        const DoubleRect extent = mParentRCPtr ? mParentRCPtr->GetScrollExtent(RCPtr<LControl>(this))
                                               : GetScrollExtent(RCPtr<LControl>(this));
        // The difference is read signed: on a step made at the press, the last move can be older
        // than the press. The result is then negative and the velocity is left alone.
        const double dt = static_cast<int32_t>(mLastMoveTime - mPreviousMoveTime) / 1000.0;
        // Taken before mDragDelta is overwritten at the end of this branch; unlike the moves,
        // scrolling needs the difference between two steps.
        const double previousDelta[2] = {mDragDelta.x, mDragDelta.y};
        double velocity[2] = {mDragVelocity.x, mDragVelocity.y};
        const bool axisOn[2] = {mDragModeParam == 1 || mDragModeParam == 3, mDragModeParam == 2 || mDragModeParam == 3};
        const double extentStart[2] = {extent.x, extent.y};
        const double extentSize[2] = {extent.width, extent.height};
        for (uint32_t axis = 0; axis < 2; ++axis) {
            // The pointer's movement since the last step, reversed: the content follows it.
            const double change = previousDelta[axis] - delta[axis];
            if (dt > 0.0) {
                // A change of 30 px in 0.02 s is 1500 px/s; averaged with a previous 1000 that
                // makes 1250. The averaging evens out single uneven steps, on which the kinetic
                // scroll would otherwise depend.
                double v = change / dt;
                if (velocity[axis] != 0.0 && dt < kSmoothingLimitSeconds)
                    v = 0.5 * v + 0.5 * velocity[axis];
                velocity[axis] = v;
            }
            if (axisOn[axis] && change != 0.0) {
                // Read anew for each axis, so the second axis keeps what the first one has just
                // set.
                DoublePoint offset = mScrollOffset;
                const double target = std::clamp(Axis(offset, axis) + change, extentStart[axis],
                                                  extentStart[axis] + extentSize[axis]);
                (axis == 0 ? offset.x : offset.y) = target;
                SetScrollOffset(offset);
            }
        }
        mDragVelocity = {velocity[0], velocity[1]};
        // Holds the full pointer movement even where the scroll was stopped at its end, so turning
        // back scrolls at once instead of first making up the lost distance.
        mDragDelta = {delta[0], delta[1]};
    }

    RCPtr<LControl> selfRCPtr(this);
    if (mode == 1) {
        RCPtr<LControl> underRCPtr;
        IntPoint point;
        {
            const RCPtrArray<LControl> none;
            // The dragged control lies right under the pointer and would otherwise be the one
            // found.
            HitTestExclusion exclusion(none, this);
            underRCPtr = HitTestWindow(*this, windowPoint, point, false);
        }
        RCPtr<LControl> targetRCPtr;
        if (underRCPtr) {
            targetRCPtr = underRCPtr->FindAcceptingAncestor(selfRCPtr, windowPoint);
            // The hit test gave a point relative to the control it found; the target is told
            // positions relative to itself.
            if (targetRCPtr && targetRCPtr != underRCPtr)
                targetRCPtr->ConvertPointFromControl(*underRCPtr, point);
        }
        // Enter and leave are sent on a change of target. The old target's scrolling is stopped
        // and it hears of the leave before the new one is entered.
        if (targetRCPtr != mDropTargetRCPtr) {
            if (RCPtr<LControl> oldRCPtr = mDropTargetRCPtr) {
                oldRCPtr->StopAutoScroll(0);
                oldRCPtr->StopAutoScroll(1);
                oldRCPtr->OnDraggedControlLeave(selfRCPtr);
            }
            // Stored before the enter callback, so that the callback already finds the new target
            // in place.
            mDropTargetRCPtr = targetRCPtr;
            if (targetRCPtr) {
                ShowCursor(*this, NamedCursor(QSW("UI_CURSOR_DROP_MOVE")));
                targetRCPtr->OnDraggedControlEnter(selfRCPtr);
            }
        }
        const DoublePoint targetPoint{static_cast<double>(point.x), static_cast<double>(point.y)};
        // Read from the member again, since the callbacks above may have cleared it.
        if (RCPtr<LControl> dropRCPtr = mDropTargetRCPtr) {
            dropRCPtr->OnDraggedControlOver(selfRCPtr, targetPoint);
            const int32_t edges = dropRCPtr->GetDragAutoScrollEdges(selfRCPtr);
            if (edges != 0) {
                const DoubleRect client = dropRCPtr->GetLookClientRect(-1);
                const DoublePoint scroll = dropRCPtr->GetScrollOffset();
                const double clientOrigin[2] = {client.x, client.y};
                const double clientSize[2] = {client.width, client.height};
                const int32_t farEdge[2] = {kEdgeRight, kEdgeBottom};
                const int32_t nearEdge[2] = {kEdgeLeft, kEdgeTop};
                for (uint32_t axis = 0; axis < 2; ++axis) {
                    // All three values are in the target's content coordinates. With a client area
                    // at x 10, 300 wide and scrolled by 200, the view runs from 200 to 500; a
                    // point at 295 lies at 485, which is 15 inside the far band starting at 470.
                    const double left = Axis(scroll, axis);
                    const double right = left + clientSize[axis];
                    const double at = left - clientOrigin[axis] + Axis(targetPoint, axis);
                    // The far edge is tested first and wins where both bands overlap in a narrow
                    // target.
                    if (at >= right - kEdgeZone && (edges & farEdge[axis]) != 0)
                        request[axis] = {true, at - (right - kEdgeZone), 1.0};
                    else if (left + kEdgeZone >= at && (edges & nearEdge[axis]) != 0)
                        request[axis] = {true, left + kEdgeZone - at, -1.0};
                }
            }
        } else {
            ShowCursor(*this, NamedCursor(QSW("UI_CURSOR_NO_DROP")));
        }
    }

    // Edge auto-scroll: the scrolling control steps this drag on after each scroll step.
    RCPtr<LControl> scrollerRCPtr = mode == 1 && mDropTargetRCPtr ? mDropTargetRCPtr : mParentRCPtr;
    // Mode 1 scrolls the drop target, or falls back to the parent when there is none. In the
    // latter case no request exists and the parent's scrolling is stopped.
    if (scrollerRCPtr) {
        for (uint32_t axis = 0; axis < 2; ++axis) {
            if (!request[axis].wanted) {
                scrollerRCPtr->StopAutoScroll(axis);
                continue;
            }
            // 10 pixels into the band give (10 + 1) * 15 = 165 px/s. The added 1 keeps the speed
            // from being 0 right where the band begins.
            const double speed = request[axis].sign * (request[axis].amount + 1.0) * kEdgeScrollStep;
            const DoubleRect extent = scrollerRCPtr->GetScrollExtent(selfRCPtr);
            const double start = axis == 0 ? extent.x : extent.y;
            const double size = axis == 0 ? extent.width : extent.height;
            // Called again on each step with the new depth. Passing the dragged control is what
            // lets the scroller carry the drag along while the pointer rests.
            scrollerRCPtr->StartAutoScroll(axis, speed, start + size, start, selfRCPtr);
        }
    }
    // Comes last, when placement, drop target and scrolling are settled for this step.
    OnDragMoved(moveRCPtr);
    return QS_S_OK;
}

void LControl::OnDragMoved(const RCPtr<LPointWithModifiersParam>&) {}

// Counterpart of BeginDragMove: mode 1 gets clipping and docking back and then drops; the other
// modes stop the parent's edge scrolling. Without a drop target the control stays where it was
// moved.
Result LControl::EndDragMove()
{
    RCPtr<LControl> selfRCPtr(this);
    if (mDragMode == 1) {
        ShowCursor(*this, NamedCursor(QSW("UI_CURSOR_ARROW")));
        if (!mDragWasNonClipping)
            SetClip(true);
        const DoublePoint parentScroll = mParentRCPtr ? mParentRCPtr->GetScrollOffset() : DoublePoint{0.0, 0.0};
        for (uint32_t axis = 0; axis < 2; ++axis) {
            // An axis that was docked before the drag stays docked, with the offset the drag gave
            // it.
            if (mDragWasDocked[axis])
                continue;
            PositionRecord position;
            SizeRecord size;
            if (GetPlacement(axis, position, size) != QS_S_OK)
                continue;
            // Back in content coordinates, where the control now lies.
            position.docked = false;
            // The reverse of the step in BeginDragMove, with the present scroll offset: a docked
            // 190 with the parent scrolled by 150 becomes 340.
            position.absOffset += Axis(parentScroll, axis);
            SetPlacement(axis, position, size);
        }
        // The target gets the drop after the control's own state is restored, and the leave after
        // the drop. The result of the drop is not looked at, so a refusal still ends the drag.
        if (RCPtr<LControl> targetRCPtr = mDropTargetRCPtr) {
            targetRCPtr->StopAutoScroll(0);
            targetRCPtr->StopAutoScroll(1);
            targetRCPtr->DropDraggedControl(selfRCPtr);
            targetRCPtr->OnDraggedControlLeave(selfRCPtr);
            mDropTargetRCPtr = nullptr;
        }
    } else if (mParentRCPtr) {
        // A local reference keeps the parent alive through both calls.
        RCPtr<LControl> parentRCPtr = mParentRCPtr;
        parentRCPtr->StopAutoScroll(0);
        parentRCPtr->StopAutoScroll(1);
    }
    return QS_S_OK;
}

// Finds the control that takes the drop, beginning with this one; point is in window coordinates.
// Clipping controls hand the question to their parent, floating ones to whatever lies beneath
// them. Null if nobody accepts.
RCPtr<LControl> LControl::FindAcceptingAncestor(const RCPtr<LControl>& draggedRCPtr, const DoublePoint& point)
{
    RCPtrArray<LControl> visited;
    RCPtrArray<LControl> descendants;
    RCPtr<LControl> currentRCPtr(this);
    while (currentRCPtr) {
        if (currentRCPtr->AcceptsDraggedControl(draggedRCPtr))
            return currentRCPtr;
        if (currentRCPtr->Clips()) {
            currentRCPtr = currentRCPtr->GetParent();
            continue;
        }
        // A floating control: what lies under it on the screen comes next, not its parent.
        if (Contains(visited, currentRCPtr.Get()))
            return nullptr;
        // The whole subtree is left out, not just the floating control, or the next hit test would
        // find one of its children again.
        visited.Add(currentRCPtr);
        currentRCPtr->CollectDescendants(descendants);
        visited.Append(descendants);
        RCPtr<LControl> foundRCPtr;
        {
            // The dragged control is left out as well, as it is still under the pointer.
            HitTestExclusion exclusion(visited, draggedRCPtr.Get());
            IntPoint localPoint;
            foundRCPtr = HitTestWindow(*this, point, localPoint, true);
        }
        // Finding nothing, or a control already passed, ends the search. Since a floating control
        // is added at most once, the loop cannot go round for ever.
        if (!foundRCPtr || Contains(visited, foundRCPtr.Get()))
            return nullptr;
        currentRCPtr = foundRCPtr;
    }
    return nullptr;
}

// The plain control takes no drops and asks for no edge scrolling; a control that wants drops has
// to answer differently here and in DropDraggedControl.
bool LControl::AcceptsDraggedControl(const RCPtr<LControl>&) { return false; }
int32_t LControl::GetDragAutoScrollEdges(const RCPtr<LControl>&) { return 0; }
// Leaves the area as it is, so a drag is limited to the visible part of the parent.
void LControl::ConstrainDragRect(DoubleRect&) {}
void LControl::OnDraggedControlEnter(const RCPtr<LControl>&) {}
void LControl::OnDraggedControlOver(const RCPtr<LControl>&, const DoublePoint&) {}
void LControl::OnDraggedControlLeave(const RCPtr<LControl>&) {}
// Fails because nothing was taken over; EndDragMove carries on regardless.
Result LControl::DropDraggedControl(const RCPtr<LControl>&) { return QS_E_FAIL; }

} // namespace QS
