// The root window's input side: which control each OS event reaches (capture, hover,
// focus), the hover and tooltip controls, capture, focus on activation and between
// windows, file drops, size, move, DPI, cursor, caret, the modal end and the idle step.
#include <algorithm>
#include <climits>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Dialog.h"

namespace QS {

namespace {

bool IsMouseButton(int32_t button)
{
    return button == LRootWindow::kLeftButton || button == LRootWindow::kMiddleButton ||
           button == LRootWindow::kRightButton;
}

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A window point in the coordinates of something whose origin lies at `origin` (window
// coordinates, rounded half away from zero); 64-bit so that far points saturate.
IntPoint Relative(const IntPoint& point, const DoublePoint& origin)
{
    return {ClampToInt32(static_cast<int64_t>(point.x) - RoundHalfAway<int32_t>(origin.x)),
            ClampToInt32(static_cast<int64_t>(point.y) - RoundHalfAway<int32_t>(origin.y))};
}

bool IsActive(IWindowOSServices* services)
{
    return services != nullptr && services->IsActive();
}

void HideToolTip(const LRootWindow& window)
{
    if (RCPtr<LControl> toolTipRCPtr = window.GetToolTipControl())
        toolTipRCPtr->ShowToolTip(false);
}

} // namespace

// --- Root control --------------------------------------------------------------------------

Result LRootWindow::CreateRootControl(const WString& name)
{
    if (name.IsEmpty())
        return SetRootControl(nullptr);
    RCPtr<LControl> controlRCPtr;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app != nullptr && app->GetControlFactory())
        app->GetControlFactory()->CreateNamedControl(controlRCPtr, name, nullptr, RCPtr<LRootWindow>(this));
    return SetRootControl(controlRCPtr);
}

// --- Queries -------------------------------------------------------------------------------

RCPtr<LControl> LRootWindow::HitTest(const IntPoint& windowPoint, IntPoint& localPoint, bool updateHover)
{
    // Not held: the hit test only looks, and the window holds its root control.
    LControl* root = mRootControlRCPtr.Get();
    if (root == nullptr)
        return nullptr;
    const DoubleRect& area = root->GetRect();
    const IntPoint point = Relative(windowPoint, {area.x, area.y});
    IntPoint hitPoint = point;
    int32_t bestLayer = INT32_MIN;
    RCPtr<LControl> hitRCPtr = root->HitTest(point, true, hitPoint, bestLayer);
    if (updateHover)
        SetHoverControl(hitRCPtr);
    localPoint = hitPoint;
    return hitRCPtr;
}

uint32_t LRootWindow::GetModifierKeys() const
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return 0;
    // Virtual keys of Ctrl, Shift and Alt.
    constexpr struct {
        uint32_t virtualKey;
        uint32_t flag;
    } kModifierKeys[] = {{0x11, kModifierCtrl}, {0x10, kModifierShift}, {0x12, kModifierAlt}};
    uint32_t flags = 0;
    for (const auto& key : kModifierKeys) {
        bool down = false;
        bool toggled = false;
        app->GetKeyState(key.virtualKey, down, toggled);
        if (down)
            flags |= key.flag;
    }
    return flags;
}

uint32_t LRootWindow::GetMouseButtons() const
{
    if (mWindowServices == nullptr)
        return 0;
    if (mWindowServices->IsActive())
        return mWindowServices->GetMouseButtons();
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app != nullptr ? app->GetMouseButtons() : 0;
}

IntPoint LRootWindow::GetCursorPosition() const
{
    IntPoint point{0, 0};
    if (mWindowServices == nullptr)
        return point;
    if (mWindowServices->IsActive())
        return mWindowServices->GetCursorPos(point);
    IntPoint screen{0, 0};
    if (LFrameworkApp* app = LFrameworkApp::GetInstance())
        app->GetCursorPos(screen);
    return mWindowServices->ScreenToClient(point, screen);
}

RCPtr<LRootWindow> LRootWindow::FindOwnerRootWindow() const
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (mWindowServices == nullptr || app == nullptr)
        return nullptr;
    // A window without a parent has no owner, even among windows that have no handle.
    const Platform::WindowHandle parent = mWindowServices->GetParentWindowHandle();
    if (parent == nullptr)
        return nullptr;
    for (int32_t i = app->GetRootWindowCount(); i-- > 0;) {
        const RCPtr<LRootWindow>& windowRCPtr = app->GetRootWindow(i);
        IWindowOSServices* services = windowRCPtr ? windowRCPtr->GetWindowServices() : nullptr;
        if (services != nullptr && services->GetWindowHandle() == parent)
            return windowRCPtr;
    }
    return nullptr;
}

RCPtr<LControl> LRootWindow::FindToolTipProvider(const RCPtr<LControl>& controlRCPtr)
{
    RCPtr<LControl> providerRCPtr = controlRCPtr;
    while (providerRCPtr && providerRCPtr->GetToolTipText().IsEmpty() && providerRCPtr->UsesParentToolTip() &&
           providerRCPtr->GetParent())
        providerRCPtr = providerRCPtr->GetParent();
    return providerRCPtr;
}

// --- Input from the OS window ----------------------------------------------------------------

void LRootWindow::OnMouseMove(const IntPoint& point, uint32_t modifiers, int32_t extra)
{
    if (!IsActive(mWindowServices))
        return;
    RCPtr<LRootWindow> holdRCPtr(this);
    RCPtr<LControl> targetRCPtr;
    IntPoint localPoint;
    if (RCPtr<LControl> captureRCPtr = mCaptureControlRCPtr) {
        // The hover still follows the mouse (and is cleared off the holder).
        IntPoint ignored;
        HitTest(point, ignored, true);
        targetRCPtr = captureRCPtr;
        localPoint = Relative(point, captureRCPtr->GetRootPosition());
    } else {
        targetRCPtr = HitTest(point, localPoint, true);
    }
    if (targetRCPtr)
        targetRCPtr->OnMouseMove(LPointWithModifiersParam::Create(localPoint, modifiers, extra));
}

void LRootWindow::OnMouseButton(int32_t action, int32_t button, uint32_t modifiers, const IntPoint& point,
                                int32_t clickIndex)
{
    if (!IsActive(mWindowServices))
        return;
    RCPtr<LRootWindow> holdRCPtr(this);
    // The control under the press sees the mouse arrive there first.
    if (!(GetCursorPosition() == point))
        OnMouseMove(point, modifiers, clickIndex);
    HideToolTip(*this);

    if (action == kRelease) {
        RCPtr<LControl> captureRCPtr = mCaptureControlRCPtr;
        if (!captureRCPtr || !IsMouseButton(button))
            return;
        const bool doubleClick = (mDoubleClickBits & button) != 0;
        RCPtr<LMouseButtonParam> paramRCPtr =
            LMouseButtonParam::Create(button, Relative(point, captureRCPtr->GetRootPosition()), modifiers, doubleClick,
                                      static_cast<int32_t>(GetMouseButtons()), clickIndex);
        mDoubleClickBits &= ~button;
        captureRCPtr->OnMouseUp(paramRCPtr);
        return;
    }
    if (action != kPress && action != kDoubleClick)
        return;
    RCPtr<LControl> targetRCPtr = mCaptureControlRCPtr;
    IntPoint localPoint;
    if (targetRCPtr)
        localPoint = Relative(point, targetRCPtr->GetRootPosition());
    else
        targetRCPtr = HitTest(point, localPoint, true);
    if (!targetRCPtr || !IsMouseButton(button))
        return;
    const bool doubleClick = action == kDoubleClick;
    RCPtr<LMouseButtonParam> paramRCPtr = LMouseButtonParam::Create(
        button, localPoint, modifiers, doubleClick, static_cast<int32_t>(GetMouseButtons()), clickIndex);
    if (doubleClick)
        mDoubleClickBits |= button;
    else
        mDoubleClickBits &= ~button;
    targetRCPtr->OnMouseDown(paramRCPtr);
}

void LRootWindow::OnMouseWheel(const IntPoint& point, uint32_t modifiers, int32_t direction)
{
    if (!IsActive(mWindowServices))
        return;
    RCPtr<LRootWindow> holdRCPtr(this);
    HideToolTip(*this);
    RCPtr<LControl> targetRCPtr = mCaptureControlRCPtr;
    if (!targetRCPtr) {
        IntPoint localPoint;
        targetRCPtr = HitTest(point, localPoint, true);
    }
    if (!targetRCPtr)
        return;
    // The wheel parameter keeps the window point: the bubble hit-tests with it again.
    RCPtr<LMouseWheelParam> wheelRCPtr = LMouseWheelParam::Create(point, modifiers, direction);
    if (targetRCPtr->OnMouseWheel(wheelRCPtr) != 1)
        return;
    if (RCPtr<LControl> focusRCPtr = mFocusControlRCPtr)
        focusRCPtr->OnMouseWheel(wheelRCPtr);
}

void LRootWindow::OnKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    RCPtr<LRootWindow> holdRCPtr(this);
    HideToolTip(*this);
    if (RCPtr<LControl> focusRCPtr = mFocusControlRCPtr)
        focusRCPtr->OnKeyEvent(keyRCPtr);
    else if (keyRCPtr)
        DispatchToHotKeyManagers(this, keyRCPtr->GetKeyCode());
}

Result LRootWindow::DispatchToHotKeyManagers(const LRootWindow* window, const KeyCode& key)
{
    if (window != nullptr) {
        const RCPtr<LGlobalHotKeyManager>& managerRCPtr = window->GetHotKeyManager();
        if (managerRCPtr && managerRCPtr->Dispatch(key) != QS_S_FALSE)
            return QS_S_OK;
    }
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr || !app->GetHotKeyManager())
        return 1;
    return app->GetHotKeyManager()->Dispatch(key) != QS_S_FALSE ? QS_S_OK : 1;
}

int32_t LRootWindow::PostKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    return mKeyQueue.Enqueue(keyRCPtr);
}

void LRootWindow::OnCaptureLost()
{
    // The holder lets go through ReleaseCapture; the OS has taken the capture either way,
    // so none is kept for a holder that did not.
    if (RCPtr<LControl> captureRCPtr = mCaptureControlRCPtr)
        captureRCPtr->OnCaptureLost();
    mCaptureControlRCPtr = nullptr;
}

void LRootWindow::OnWindowDeactivated()
{
    RCPtr<LRootWindow> holdRCPtr(this);
    SetHoverControl(nullptr);
    RCPtr<LControl> rootRCPtr = mRootControlRCPtr;
    if (rootRCPtr && rootRCPtr->HasOrContainsFocus()) {
        // The focus is remembered as the last focus control, for RestoreFocus.
        rootRCPtr->SetFocus(true);
        rootRCPtr->KillFocus();
    }
}

void LRootWindow::RestoreFocus()
{
    RCPtr<LRootWindow> holdRCPtr(this);
    RCPtr<LControl> lastRCPtr = mLastFocusControlRCPtr;
    // A control taken out of this window's tree meanwhile does not come back.
    if (!mFocusControlRCPtr && lastRCPtr && lastRCPtr->GetRootWindow().Get() == this) {
        lastRCPtr->SetFocus(true);
        return;
    }
    if (RCPtr<LControl> rootRCPtr = mRootControlRCPtr)
        rootRCPtr->SetFocus(true);
}

void LRootWindow::OnWindowSized(const IntPoint& size)
{
    if (RCPtr<LControl> rootRCPtr = mRootControlRCPtr)
        rootRCPtr->OnParentSizeChanged(size);
}

void LRootWindow::OnWindowMoved(const IntRect& rect)
{
    const IntRect oldRect = mLastMovedRect;
    mLastMovedRect = rect;
    if (LFrameworkApp* app = LFrameworkApp::GetInstance())
        app->OnWindowMoved(RCPtr<LRootWindow>(this), oldRect, rect);
}

int32_t LRootWindow::AdjustWindowSize(IntPoint& size)
{
    IntPoint adjusted = size;
    RCPtr<LControl> rootRCPtr = mRootControlRCPtr;
    const RCPtr<LLayoutDescriptor> layoutRCPtr = rootRCPtr ? rootRCPtr->GetLayout() : nullptr;
    if (layoutRCPtr) {
        LFrameworkApp* app = LFrameworkApp::GetInstance();
        IntRect virtualScreen{0, 0, 0, 0};
        IntPoint cursor{0, 0};
        if (app != nullptr) {
            app->GetVirtualScreenRect(virtualScreen);
            app->GetCursorPos(cursor);
        }
        // Everything in the window's client coordinates: the virtual screen keeps its
        // own origin, which lies below 0 with a monitor left of or above the primary one.
        const IntRect window = GetWindowRect();
        const DoubleRect screen{static_cast<double>(virtualScreen.x) - window.x,
                                static_cast<double>(virtualScreen.y) - window.y,
                                static_cast<double>(virtualScreen.width), static_cast<double>(virtualScreen.height)};
        const DoublePoint proposed{static_cast<double>(size.x), static_cast<double>(size.y)};
        const DoublePoint mouse{static_cast<double>(cursor.x) - window.x, static_cast<double>(cursor.y) - window.y};
        DoubleRect solved;
        if (LLayoutDescriptor::ComputeRect(layoutRCPtr, nullptr, screen, proposed, mouse, GetScale(), solved) >= 0) {
            SnapRectToPixels(solved);
            DoublePoint position{solved.x, solved.y};
            DoublePoint extent{solved.width, solved.height};
            LLayoutDescriptor::ComputeMinSize(*rootRCPtr, position, extent);
            LLayoutDescriptor::ComputeMaxSize(*rootRCPtr, position, extent);
            DoubleRect limited{position.x, position.y, extent.x, extent.y};
            SnapRectToPixels(limited);
            adjusted = limited.GetSize();
        }
    }
    adjusted.x = std::max(adjusted.x, 1);
    adjusted.y = std::max(adjusted.y, 1);
    const bool changed = !(adjusted == size);
    size = adjusted;
    return changed ? 1 : 0;
}

void LRootWindow::OnCloseRequested()
{
    // A dialog closes as cancelled, and its closing listeners may keep it open.
    if (LDialog* dialog = dynamic_cast<LDialog*>(mRootControlRCPtr.Get())) {
        RCPtr<LControl> holdRCPtr(dialog);
        dialog->EndDialog(2);
        return;
    }
    if (mWindowServices != nullptr)
        EndModal(0);
}

// --- Drag and drop of files ----------------------------------------------------------------

void LRootWindow::SetDroppedFiles(const RCPtr<DroppedFiles>& filesRCPtr)
{
    mDroppedFilesRCPtr = filesRCPtr;
}

bool LRootWindow::OnDragOver(const IntPoint& point)
{
    IntPoint localPoint;
    RCPtr<LControl> controlRCPtr = HitTest(point, localPoint, false);
    if (controlRCPtr)
        mDropPoint = {static_cast<double>(localPoint.x), static_cast<double>(localPoint.y)};
    if (controlRCPtr.Get() != mDropTargetControlRCPtr.Get()) {
        mDropTargetControlRCPtr = controlRCPtr;
        if (controlRCPtr)
            mDropAnswer = controlRCPtr->CanAcceptFiles(mDroppedFilesRCPtr);
    }
    return mDropAnswer;
}

void LRootWindow::OnDragLeave()
{
    mDroppedFilesRCPtr = nullptr;
    mDropTargetControlRCPtr = nullptr;
    mDropAnswer = false;
}

Result LRootWindow::OnDrop()
{
    // The drop ends the drag as a leave would: the list and the target are let go, so
    // neither outlives it nor reaches the next drag.
    const RCPtr<LControl> targetRCPtr = mDropTargetControlRCPtr;
    const RCPtr<DroppedFiles> filesRCPtr = mDroppedFilesRCPtr;
    OnDragLeave();
    if (!targetRCPtr)
        return 0;
    return targetRCPtr->OnFilesDropped(filesRCPtr, mDropPoint);
}

// --- For controls ----------------------------------------------------------------------------

void LRootWindow::SetFocusControl(const RCPtr<LControl>& controlRCPtr)
{
    mFocusControlRCPtr = controlRCPtr;
}

void LRootWindow::ClearFocusControl()
{
    mLastFocusControlRCPtr = mFocusControlRCPtr;
    mFocusControlRCPtr = nullptr;
}

void LRootWindow::ForgetFocusWithin(const LControl& leaving)
{
    const auto isWithin = [&leaving](const RCPtr<LControl>& controlRCPtr) {
        for (const LControl* control = controlRCPtr.Get(); control != nullptr; control = control->GetParent().Get()) {
            if (control == &leaving)
                return true;
        }
        return false;
    };
    RCPtr<LRootWindow> holdRCPtr(this);
    // Taken away through the chain, so the ancestors that stay let go of it too.
    if (RCPtr<LControl> focusRCPtr = mFocusControlRCPtr; isWithin(focusRCPtr))
        focusRCPtr->KillFocus();
    if (isWithin(mFocusControlRCPtr))
        mFocusControlRCPtr = nullptr;
    if (isWithin(mLastFocusControlRCPtr))
        mLastFocusControlRCPtr = nullptr;
}

Result LRootWindow::SetCapture(const RCPtr<LControl>& controlRCPtr)
{
    if (!controlRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> newRCPtr = controlRCPtr;
    // Also a holder that asks again: it ends its press state before it starts anew.
    if (RCPtr<LControl> oldRCPtr = mCaptureControlRCPtr)
        oldRCPtr->OnCaptureLost();
    mCaptureControlRCPtr = newRCPtr;
    return QS_S_OK;
}

Result LRootWindow::ReleaseCapture()
{
    mCaptureControlRCPtr = nullptr;
    return QS_S_OK;
}

Result LRootWindow::SetHoverControl(const RCPtr<LControl>& controlRCPtr)
{
    // The hover that stays where it is, on nearly every mouse move, is settled without
    // taking a reference.
    {
        LControl* capture = mCaptureControlRCPtr.Get();
        LControl* control = controlRCPtr.Get();
        if ((capture != nullptr && control != capture ? nullptr : control) == mHoverControlRCPtr.Get())
            return QS_S_OK;
    }
    RCPtr<LRootWindow> holdRCPtr(this);
    RCPtr<LControl> newRCPtr = controlRCPtr;
    const RCPtr<LControl> captureRCPtr = mCaptureControlRCPtr;
    // While a control holds the capture, nothing else is hovered.
    if (captureRCPtr && newRCPtr.Get() != captureRCPtr.Get())
        newRCPtr = nullptr;
    if (newRCPtr.Get() == mHoverControlRCPtr.Get())
        return QS_S_OK;

    RCPtr<LControl> providerRCPtr;
    if (newRCPtr && newRCPtr.Get() != captureRCPtr.Get()) {
        providerRCPtr = FindToolTipProvider(newRCPtr);
        if (providerRCPtr && providerRCPtr->GetToolTipText().IsEmpty())
            providerRCPtr = nullptr;
    }
    if (providerRCPtr.Get() != mToolTipControlRCPtr.Get()) {
        RCPtr<LControl> oldToolTipRCPtr = mToolTipControlRCPtr;
        mToolTipControlRCPtr = providerRCPtr;
        if (oldToolTipRCPtr)
            oldToolTipRCPtr->ShowToolTip(false);
        if (providerRCPtr)
            providerRCPtr->ShowToolTip(true);
    }

    // The new hover is in place before the old one hears it left, so that a hover
    // refresh started from its leave finds the state it asks about current.
    RCPtr<LControl> oldRCPtr = mHoverControlRCPtr;
    mHoverControlRCPtr = newRCPtr;
    // A control taken out of every tree meanwhile is only forgotten.
    if (oldRCPtr && (oldRCPtr->GetParent() || oldRCPtr->GetRootWindow()))
        oldRCPtr->OnMouseLeave();
    if (newRCPtr && mHoverControlRCPtr.Get() == newRCPtr.Get())
        newRCPtr->OnMouseEnter();
    return QS_S_OK;
}

CursorHandle LRootWindow::SetCursor(CursorHandle cursor)
{
    if (mWindowServices == nullptr)
        return nullptr;
    if (cursor == nullptr) {
        if (LFrameworkApp* app = LFrameworkApp::GetInstance())
            cursor = app->GetCursor(QSW("UI_CURSOR_ARROW"));
    }
    return mWindowServices->SetCursor(cursor);
}

void LRootWindow::UpdateCaret(bool visible, const RCPtr<LControl>& controlRCPtr, const void* caret)
{
    if (mWindowServices == nullptr)
        return;
    if (!visible)
        mWindowServices->ShowCaret(false, caret);
    else if (controlRCPtr && controlRCPtr->GetConditionFlags().hasFocus)
        mWindowServices->ShowCaret(true, caret);
}

void LRootWindow::MoveFocusToNextWindow(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (mWindowServices == nullptr || !mWindowServices->IsActive() || mWindowServices->IsModal())
        return;
    RCPtr<LRootWindow> holdRCPtr(this);
    const bool backward = keyRCPtr && (keyRCPtr->GetKeyCode().code & KeyCode::kShift) != 0;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    const int32_t count = app != nullptr ? app->GetRootWindowCount() : 0;
    if (count < 2) {
        // The only window: the focus goes round to its first (last) candidate.
        if (RCPtr<LControl> rootRCPtr = mRootControlRCPtr) {
            rootRCPtr->KillFocus();
            rootRCPtr->SetFocus(!backward);
        }
        return;
    }
    int32_t index = -1;
    for (int32_t i = count; i-- > 0;) {
        if (app->GetRootWindow(i).Get() == this) {
            index = i;
            break;
        }
    }
    int32_t next = backward ? index - 1 : index + 1;
    if (next < 0)
        next = count - 1;
    else if (next >= count)
        next = 0;
    const RCPtr<LRootWindow>& nextRCPtr = app->GetRootWindow(next);
    IWindowOSServices* services = nextRCPtr ? nextRCPtr->GetWindowServices() : nullptr;
    if (services != nullptr && !services->IsActive())
        services->SetFocus();
}

Result LRootWindow::EndModal(int32_t result)
{
    if (mWindowServices == nullptr)
        return QS_E_FAIL;
    // Passed on from the idle step, once the handler that asked has returned.
    mModalResult = result;
    mModalEndPending = true;
    return QS_S_OK;
}

// --- Idle ------------------------------------------------------------------------------------

bool LRootWindow::ProcessQueuedEvents(bool sendIdle)
{
    RCPtr<LRootWindow> holdRCPtr(this);
    // One consumer (this thread), so an entry counted is still there to take.
    while (mKeyQueue.GetCount() > 0) {
        RCPtr<LKeyParam> keyRCPtr = mKeyQueue.Dequeue();
        HideToolTip(*this);
        if (RCPtr<LControl> focusRCPtr = mFocusControlRCPtr)
            focusRCPtr->OnKeyEvent(keyRCPtr);
        else if (keyRCPtr)
            DispatchToHotKeyManagers(this, keyRCPtr->GetKeyCode());
    }
    const bool notificationsLeft = ProcessQueue(sendIdle);
    // A control that has left this window's tree (destroyed at this pass, say) never
    // gets the focus back from it, so the window does not keep it alive for that.
    if (mLastFocusControlRCPtr && mLastFocusControlRCPtr->GetRootWindow().Get() != this)
        mLastFocusControlRCPtr = nullptr;
    const int32_t layouts = ProcessPendingLayouts(INT32_MAX);
    if (mModalEndPending && mWindowServices != nullptr) {
        mModalEndPending = false;
        mWindowServices->EndModal(mModalResult);
    }
    return layouts > 0 || notificationsLeft;
}

} // namespace QS
