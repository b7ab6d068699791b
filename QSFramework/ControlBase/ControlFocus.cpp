// Conditions and keyboard focus of a control: the condition mask and its announcement,
// the focus chain along the ancestors, enabling, showing and Tab navigation.
#include <climits>
#include <span>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

namespace {
const RCPtr<LControl>& NullControlRef()
{
    static const RCPtr<LControl> null;
    return null;
}

bool LayoutEnabled(const LControl& control)
{
    return !control.GetLayout() || control.GetLayout()->enabled;
}

bool ShownWithArea(const LControl& control)
{
    const DoubleRect& rect = control.GetRect();
    return (!control.GetLayout() || control.GetLayout()->visible) && rect.width > 0.0 && rect.height > 0.0;
}

// Shown, enabled with its ancestors, and focusable under the nearest focus scope: what
// CanTakeFocus asks of the control itself, apart from its descendants. Kept apart so
// that a walk over the descendants does not ask every subtree twice at every level.
bool MayTakeFocusItself(const LControl& control)
{
    const RCPtr<LControl>& parentRCPtr = control.GetParent();
    return control.IsVisible(true) && LayoutEnabled(control) && (!parentRCPtr || parentRCPtr->IsEnabled(true)) &&
           !control.IsNotFocusable(true);
}

// What a walk along the tab stops of `parent` may stop at.
bool IsTabStopEligible(const LControl& parent, const LControl& child)
{
    return child.IsVisible(true) && LayoutEnabled(child) && parent.IsEnabled(true);
}

// A bool answer of a focus step as a result code.
Result FocusAnswer(bool done)
{
    return done ? QS_S_OK : QS_E_FAIL;
}

// The condition notifications after NID_CONDITION_CHANGE, in the order they go out,
// with the mask bits each one follows. Listeners match these texts as they are, the
// visibility id's spelling included.
struct ConditionNotification {
    uint32_t bits;
    NotificationId id;
};
std::span<const ConditionNotification> ConditionNotifications()
{
    static const ConditionNotification table[] = {
        {LControl::kConditionHasFocus, NotificationId(QSW("NID_HAS_FOCUS_CONDITION_CHANGE"))},
        {LControl::kConditionContainsFocus, NotificationId(QSW("NID_CONTAINS_FOCUS_CONDITION_CHANGE"))},
        {LControl::kConditionHoverOrHighlighted, NotificationId(QSW("NID_HOVER_CONDITION_CHANGE"))},
        {LControl::kConditionCaptured, NotificationId(QSW("NID_CAPTURE_CONDITION_CHANGE"))},
        {LControl::kConditionLeftPressed | LControl::kConditionLeftDrag,
         NotificationId(QSW("NID_LEFT_DRAG_CONDITION_CHANGE"))},
        {LControl::kConditionMiddlePressed | LControl::kConditionMiddleDrag,
         NotificationId(QSW("NID_MIDDLE_DRAG_CONDITION_CHANGE"))},
        {LControl::kConditionRightPressed | LControl::kConditionRightDrag,
         NotificationId(QSW("NID_RIGHT_DRAG_CONDITION_CHANGE"))},
        {LControl::kConditionEnabled, NotificationId(QSW("NID_ENABLED_CONDITION_CHANGE"))},
        {LControl::kConditionVisible, NotificationId(QSW("NID_VISIBLITY_CONDITION_CHANGE"))},
    };
    return table;
}
} // namespace

// --- Conditions ------------------------------------------------------------------------------

bool LControl::IsVisible(bool recursive) const
{
    for (const LControl* control = this; control != nullptr; control = control->mParentRCPtr.Get()) {
        if (!ShownWithArea(*control))
            return false;
        if (!recursive)
            break;
    }
    return true;
}

bool LControl::IsEnabled(bool recursive) const
{
    for (const LControl* control = this; control != nullptr; control = control->mParentRCPtr.Get()) {
        if (!LayoutEnabled(*control))
            return false;
        if (!recursive)
            break;
    }
    return true;
}

bool LControl::IsNotFocusable(bool recursive) const
{
    if (!recursive)
        return mNotFocusable;
    for (const LControl* control = this; control != nullptr; control = control->mParentRCPtr.Get()) {
        if (control->mNotFocusable)
            return true;
        // A focus scope shields what lies below it from its ancestors' flags.
        if (control->mFocusScope)
            return false;
    }
    return false;
}

uint32_t LControl::GetConditions() const
{
    const Conditions& c = mConditions;
    uint32_t mask = 0;
    mask |= c.hasFocus ? kConditionHasFocus : 0;
    mask |= c.containsFocus ? kConditionContainsFocus : 0;
    mask |= c.hover ? kConditionHover : 0;
    mask |= c.captured ? kConditionCaptured : 0;
    mask |= c.leftPressed ? kConditionLeftPressed : 0;
    mask |= c.middlePressed ? kConditionMiddlePressed : 0;
    mask |= c.rightPressed ? kConditionRightPressed : 0;
    mask |= c.leftDrag ? kConditionLeftDrag : 0;
    mask |= c.middleDrag ? kConditionMiddleDrag : 0;
    mask |= c.rightDrag ? kConditionRightDrag : 0;
    if (LayoutEnabled(*this) && (!mParentRCPtr || mParentRCPtr->IsEnabled(true)))
        mask |= kConditionEnabled;
    mask |= IsVisible(true) ? kConditionVisible : 0;
    mask |= (c.hover || c.highlighted) ? kConditionHoverOrHighlighted : 0;
    return mask;
}

void LControl::NotifyConditionChanges()
{
    const uint32_t current = GetConditions();
    // Kept locally: a listener may change a condition again, and the nested announcement
    // rewrites the parameter before this one has finished.
    const uint32_t previous = mConditionsParamRCPtr->GetCurrentMask();
    if (current == previous)
        return;
    // A control still being constructed has no reference yet: holding one here would
    // free it when the hold ends.
    RCPtr<LControl> holdRCPtr = GetRefCount() > 0 ? this : nullptr;
    RCPtr<LConditionsParam> paramRCPtr = mConditionsParamRCPtr;
    paramRCPtr->Set(previous, current, mPressPoint);
    const uint32_t changed = previous ^ current;
    const uint32_t gained = changed & current;
    const uint32_t lost = changed & previous;
    RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();

    if (mCursor != nullptr && rootWindowRCPtr) {
        // While the control holds the capture the cursor stays until the capture ends.
        if ((gained & kConditionHover) != 0 && !mConditions.captured)
            mSavedCursor = rootWindowRCPtr->SetCursor(mCursor);
        if (((lost & kConditionHover) != 0 && !mConditions.captured) ||
            ((lost & kConditionCaptured) != 0 && !mConditions.hover))
            rootWindowRCPtr->SetCursor(mSavedCursor);
    }
    if (mDragMode != 0 && (lost & kConditionLeftDrag) != 0)
        EndDragMove();

    OnConditionsChanged(paramRCPtr);
    static const NotificationId kConditionChange(QSW("NID_CONDITION_CHANGE"));
    Distribute(LNotification::Create(kConditionChange, paramRCPtr));
    for (const ConditionNotification& entry : ConditionNotifications()) {
        if ((changed & entry.bits) != 0)
            Distribute(LNotification::Create(entry.id, paramRCPtr));
    }

    if (mDragMode != 0 && (gained & kConditionLeftDrag) != 0)
        BeginDragMove();

    // A control that vanished from under the mouse, or let the capture go while the mouse
    // is elsewhere, hands the hover to whatever the mouse is over now.
    if (rootWindowRCPtr &&
        ((mConditions.hover && (changed & kConditionVisible) != 0 && !IsVisible(true) && !mConditions.captured) ||
         ((lost & kConditionCaptured) != 0 && !mConditions.hover))) {
        IntPoint localPoint;
        rootWindowRCPtr->HitTest(rootWindowRCPtr->GetCursorPosition(), localPoint, true);
    }

    // The children's masks hold the ancestors' enabled and visible state.
    if ((changed & (kConditionEnabled | kConditionVisible)) != 0) {
        for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
            if (i >= mChildren.GetCount())
                continue;
            RCPtr<LControl> childRCPtr = mChildren.GetAt(i, kInsertionOrder);
            childRCPtr->NotifyConditionChanges();
        }
    }
}

void LControl::SetHighlighted(bool highlighted)
{
    if (mConditions.highlighted == highlighted)
        return;
    mConditions.highlighted = highlighted;
    NotifyConditionChanges();
}

void LControl::OnConditionsChanged(const RCPtr<LConditionsParam>&) {}

// --- Who may take the focus -------------------------------------------------------------------

bool LControl::CanTakeFocus()
{
    // A container with a focusable descendant passes the focus on instead of taking it.
    return MayTakeFocusItself(*this) && !HasFocusableDescendant();
}

bool LControl::HasFocusableDescendant()
{
    if (!IsVisible(true) || !LayoutEnabled(*this) || (mParentRCPtr && !mParentRCPtr->IsEnabled(true)) || mNotFocusable)
        return false;
    for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
        const RCPtr<LControl>& childRCPtr = mChildren.GetAt(i, kInsertionOrder);
        // Without a focusable descendant, CanTakeFocus of the child is its own checks.
        if (childRCPtr->HasFocusableDescendant() || MayTakeFocusItself(*childRCPtr))
            return true;
    }
    return false;
}

const RCPtr<LControl>& LControl::GetFocusedChild() const
{
    for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
        const RCPtr<LControl>& childRCPtr = mChildren.GetAt(i, kInsertionOrder);
        if (childRCPtr->HasOrContainsFocus())
            return childRCPtr;
    }
    return NullControlRef();
}

const RCPtr<LControl>& LControl::FindFocusableChild(bool backward)
{
    const uint32_t count = mChildren.GetCount();
    if (count == 0)
        return NullControlRef();
    const RCPtr<LControl>& startRCPtr = mChildren.GetAt(backward ? count - 1 : 0, kTabOrder);
    if (startRCPtr->IsFocusCandidate())
        return startRCPtr;
    // The walk passes over hidden and disabled children, so it may circle without ever
    // meeting the start again; every child is met within `count` steps.
    const RCPtr<LControl>* current = &startRCPtr;
    for (uint32_t step = 0; step < count; ++step) {
        current = &GetNextTabStop(*current, backward);
        if (!*current || current->Get() == startRCPtr.Get())
            return NullControlRef();
        if ((*current)->IsFocusCandidate())
            return *current;
    }
    return NullControlRef();
}

const RCPtr<LControl>& LControl::GetFirstFocusableChild()
{
    return FindFocusableChild(false);
}

const RCPtr<LControl>& LControl::GetLastFocusableChild()
{
    return FindFocusableChild(true);
}

const RCPtr<LControl>& LControl::GetNextTabStop(const RCPtr<LControl>& childRCPtr, bool backward)
{
    if (!childRCPtr || childRCPtr->mParentRCPtr.Get() != this)
        return NullControlRef();
    const int32_t start = mChildren.IndexOf(childRCPtr.Get(), kTabOrder);
    if (start < 0)
        return NullControlRef();
    const uint32_t count = mChildren.GetCount();
    if (count == 1)
        return IsTabStopEligible(*this, *childRCPtr) ? mChildren.GetAt(0, kTabOrder) : NullControlRef();
    uint32_t index = static_cast<uint32_t>(start);
    for (;;) {
        index = backward ? (index == 0 ? count - 1 : index - 1) : (index + 1 == count ? 0 : index + 1);
        if (index == static_cast<uint32_t>(start))
            return NullControlRef();
        const RCPtr<LControl>& candidateRCPtr = mChildren.GetAt(index, kTabOrder);
        if (IsTabStopEligible(*this, *candidateRCPtr))
            return candidateRCPtr;
    }
}

// --- Giving and taking the focus ----------------------------------------------------------------

Result LControl::SetFocus(bool forward)
{
    RCPtr<LControl> holdRCPtr(this);
    RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (!mConditions.hasFocus && rootWindowRCPtr) {
        RCPtr<LControl> focusRCPtr = rootWindowRCPtr->GetFocusControl();
        if (focusRCPtr && !focusRCPtr->CanLoseFocus())
            return QS_E_FAIL;
    }
    if (mConditions.hasFocus && CanTakeFocus())
        return QS_S_OK;

    const bool hasFocusableDescendant = HasFocusableDescendant();
    if (hasFocusableDescendant) {
        if (mConditions.containsFocus) {
            RCPtr<LControl> focusedRCPtr = GetFocusedChild();
            if (!focusedRCPtr)
                return QS_E_FAIL;
            if (focusedRCPtr->IsFocusCandidate())
                return focusedRCPtr->SetFocus(forward);
        }
        RCPtr<LControl> pickRCPtr = forward ? GetFirstFocusableChild() : GetLastFocusableChild();
        return pickRCPtr ? pickRCPtr->SetFocus(forward) : QS_E_FAIL;
    }

    if (MayTakeFocusItself(*this)) {
        Result result = QS_S_OK;
        mConditions.hasFocus = true;
        if (mConditions.containsFocus) {
            mConditions.containsFocus = false;
            RCPtr<LControl> focusedRCPtr = GetFocusedChild();
            result = focusedRCPtr ? FocusAnswer(focusedRCPtr->KillFocus()) : QS_E_FAIL;
        } else if (mParentRCPtr) {
            RCPtr<LControl> parentRCPtr = mParentRCPtr;
            result = FocusAnswer(parentRCPtr->OnChildFocused(holdRCPtr));
        }
        // The chain's announcements may have passed the focus on already (a row that
        // hands it to its editor); the control that holds it now has recorded itself.
        if (rootWindowRCPtr && mConditions.hasFocus)
            rootWindowRCPtr->SetFocusControl(holdRCPtr);
        NotifyConditionChanges();
        return result;
    }

    if (mConditions.hasFocus)
        return QS_E_FAIL;
    // Nothing here can take it: the request goes to the top of the tree, which finds the
    // focus a place again when it holds it; a top control never asks itself twice.
    RCPtr<LControl> rootControlRCPtr = GetRootControl();
    if (rootControlRCPtr.Get() != this && rootControlRCPtr->HasOrContainsFocus())
        return rootControlRCPtr->SetFocus(true);
    return 1;
}

bool LControl::OnChildFocused(const RCPtr<LControl>& childRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    if (mConditions.containsFocus) {
        // The chains meet here: the old branch below gives the focus up.
        for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
            RCPtr<LControl> otherRCPtr = mChildren.GetAt(i, kInsertionOrder);
            if (otherRCPtr.Get() != childRCPtr.Get() && otherRCPtr->HasOrContainsFocus())
                return otherRCPtr->KillFocus();
        }
        return false;
    }
    mConditions.containsFocus = true;
    if (mConditions.hasFocus) {
        mConditions.hasFocus = false;
        NotifyConditionChanges();
        return true;
    }
    if (mParentRCPtr) {
        RCPtr<LControl> parentRCPtr = mParentRCPtr;
        parentRCPtr->OnChildFocused(holdRCPtr);
    }
    NotifyConditionChanges();
    return true;
}

bool LControl::KillFocus()
{
    RCPtr<LControl> holdRCPtr(this);
    if (mConditions.hasFocus) {
        mConditions.hasFocus = false;
        NotifyConditionChanges();
        if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow())
            rootWindowRCPtr->ClearFocusControl();
        ClearContainsFocusAbove();
        return true;
    }
    mConditions.containsFocus = false;
    RCPtr<LControl> focusedRCPtr = GetFocusedChild();
    const bool done = focusedRCPtr && focusedRCPtr->KillFocus();
    NotifyConditionChanges();
    ClearContainsFocusAbove();
    return done;
}

void LControl::ClearContainsFocusAbove()
{
    // Ancestors left marked would take the next SetFocus below them for a move between
    // branches and refuse it. A mark stays where another branch holds the focus: there
    // the focus is moving, not going away.
    for (RCPtr<LControl> parentRCPtr = mParentRCPtr; parentRCPtr && parentRCPtr->mConditions.containsFocus;
         parentRCPtr = parentRCPtr->mParentRCPtr) {
        if (parentRCPtr->GetFocusedChild())
            return;
        parentRCPtr->mConditions.containsFocus = false;
        parentRCPtr->NotifyConditionChanges();
    }
}

Result LControl::GetNextFocusInChain(const RCPtr<LControl>&)
{
    // Not focusable under the nearest focus scope: the request climbs on.
    if (!IsNotFocusable(true)) {
        SetFocus(true);
    } else if (mParentRCPtr) {
        RCPtr<LControl> parentRCPtr = mParentRCPtr;
        parentRCPtr->GetNextFocusInChain(RCPtr<LControl>(this));
    }
    return QS_S_OK;
}

void LControl::SetFocusable(bool notFocusable)
{
    // The tab stop's sign says the same as the flag, so the tab order can skip by it.
    const bool tabStopSays = mLayoutRCPtr ? mLayoutRCPtr->tabStop < 0 : notFocusable;
    if (mNotFocusable == notFocusable && tabStopSays == notFocusable)
        return;
    RCPtr<LControl> holdRCPtr = GetRefCount() > 0 ? this : nullptr;
    mNotFocusable = notFocusable;
    if (tabStopSays != notFocusable) {
        int32_t& tabStop = mLayoutRCPtr->tabStop;
        tabStop = tabStop == 0 ? -1 : (tabStop == INT32_MIN ? INT32_MAX : -tabStop);
    }
    if (!mParentRCPtr)
        return;
    RCPtr<LControl> parentRCPtr = mParentRCPtr;
    parentRCPtr->mChildren.MarkChanged();
    if (parentRCPtr->mConditions.hasFocus && IsFocusCandidate())
        SetFocus(true);
    else if (mNotFocusable && mConditions.hasFocus)
        parentRCPtr->SetFocus(true);
}

// --- Enabling and showing ---------------------------------------------------------------------

Result LControl::SetEnabled(bool enabled)
{
    if (!mLayoutRCPtr || mLayoutRCPtr->enabled == enabled)
        return QS_S_OK;
    RCPtr<LControl> holdRCPtr(this);
    mLayoutRCPtr->enabled = enabled;
    if (!enabled && HasOrContainsFocus() && mParentRCPtr) {
        RCPtr<LControl> parentRCPtr = mParentRCPtr;
        parentRCPtr->SetFocus(true);
    }
    if (mParentRCPtr && mParentRCPtr->mConditions.hasFocus && IsFocusCandidate())
        SetFocus(true);
    NotifyConditionChanges();
    Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
    InvalidateNonClipping();
    return QS_S_OK;
}

bool LControl::SetVisible(bool visible)
{
    if (!mLayoutRCPtr || mLayoutRCPtr->visible == visible)
        return IsVisible(true);
    RCPtr<LControl> holdRCPtr = GetRefCount() > 0 ? this : nullptr;
    if (visible) {
        mLayoutRCPtr->visible = true;
        if (mParentRCPtr && mParentRCPtr->mConditions.hasFocus && IsFocusCandidate())
            SetFocus(true);
        Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
        InvalidateNonClipping();
    } else {
        // While still shown, or the invalidation would stop at the hidden control.
        Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
        InvalidateNonClipping();
        mLayoutRCPtr->visible = false;
        if (HasOrContainsFocus() && mParentRCPtr) {
            RCPtr<LControl> parentRCPtr = mParentRCPtr;
            parentRCPtr->SetFocus(true);
        }
    }
    NotifyConditionChanges();
    return IsVisible(true);
}

// --- Tab navigation ---------------------------------------------------------------------------

Result LControl::HandleFocusNavigationKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t code = keyRCPtr->GetKeyCode().code;
    const bool backward = (code & KeyCode::kShift) != 0;

    // Past the top of the tree the window layer moves to the next window.
    auto passUp = [this](const RCPtr<LKeyParam>& passedRCPtr) {
        passedRCPtr->GetRoute().Add(RCPtr<LControl>(this));
        if (mParentRCPtr) {
            RCPtr<LControl> parentRCPtr = mParentRCPtr;
            parentRCPtr->HandleFocusNavigationKey(passedRCPtr);
        } else if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow()) {
            rootWindowRCPtr->MoveFocusToNextWindow(passedRCPtr);
        }
    };

    if ((code & KeyCode::kCtrl) != 0) {
        // Ctrl+Tab leaves this container: a plain Tab, not from input, climbs from here.
        RCPtr<LKeyParam> climbingRCPtr(
            new LKeyParam(KeyCode::FromCharMessage(9, backward ? KeyCode::kFlagShift : 0), false));
        passUp(climbingRCPtr);
        return QS_S_OK;
    }

    const bool climbing = !keyRCPtr->IsFromInput();
    const RCPtrArray<LControl>& route = keyRCPtr->GetRoute();
    RCPtr<LControl> fromRCPtr = route.GetCount() > 0 ? route[route.GetCount() - 1] : RCPtr<LControl>();
    RCPtr<LControl> currentRCPtr = GetNextTabStop(fromRCPtr, backward);
    while (currentRCPtr && currentRCPtr.Get() != fromRCPtr.Get()) {
        if (climbing) {
            // A climbing key that wraps at this level goes on to the next level up.
            const int32_t fromIndex = mChildren.IndexOf(fromRCPtr.Get(), kTabOrder);
            const int32_t currentIndex = mChildren.IndexOf(currentRCPtr.Get(), kTabOrder);
            if (backward ? currentIndex >= fromIndex : currentIndex <= fromIndex) {
                passUp(keyRCPtr);
                return QS_S_OK;
            }
        }
        if (currentRCPtr->IsFocusCandidate()) {
            currentRCPtr->SetFocus(!backward);
            return QS_S_OK;
        }
        // A start the walk passes over could never be met again.
        if (!IsTabStopEligible(*this, *fromRCPtr))
            fromRCPtr = currentRCPtr;
        currentRCPtr = GetNextTabStop(currentRCPtr, backward);
    }
    if (climbing) {
        passUp(keyRCPtr);
        return QS_S_OK;
    }
    return 1;
}

} // namespace QS
