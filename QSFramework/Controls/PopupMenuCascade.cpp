// The popup's cascade: submenus and their placement, closing, the hover timer, the
// keys, activation, the focus and drags across the menus of a cascade.
#include <cmath>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboMenu.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/PopupMenu.h"

namespace QS {

namespace {

// HandleKey tests incoming key codes against these three with KeyCode::Matches. Any other key goes
// to the checked list box.
constexpr uint32_t kKeyLeft = KeyCode::Pressed(VirtualKey::kLeft);
constexpr uint32_t kKeyRight = KeyCode::Pressed(VirtualKey::kRight);
constexpr uint32_t kKeyEscape = KeyCode::Pressed(VirtualKey::kEscape);

// The two bits are tested together because submenus are children of their popup: focus passing
// from a popup into its submenu trades one bit for the other and is not a loss.
constexpr uint32_t kFocusConditions = LControl::kConditionHasFocus | LControl::kConditionContainsFocus;

// Accepts null, so callers can pass on the nullptr they get for an index out of range.
bool HasSubItems(const RCPtr<LMenuItemDescriptor>& itemRCPtr)
{
    return itemRCPtr && itemRCPtr->GetItemCount() > 0;
}

// The popup a control belongs to: itself or its nearest popup ancestor.
RCPtr<LPopupMenu> NearestPopup(RCPtr<LControl> controlRCPtr)
{
    while (controlRCPtr) {
        if (RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(controlRCPtr))
            return popupRCPtr;
        controlRCPtr = controlRCPtr->GetParent();
    }
    return nullptr;
}

} // namespace

// --- Focus and conditions ----------------------------------------------------------------

Result LPopupMenu::SetFocus(bool forward)
{
    // Keeps the popup alive through the closing and the base call after it.
    RCPtr<LControl> holdRCPtr(this);
    // A second request while the menu has the focus is a click on the menu itself,
    // which closes it; the popup's own moves of the focus are let through.
    if (HasOrContainsFocus() && !mIgnoreNextFocus && mCloseOnActivation && !mClosing)
        CloseMenu();
    // Cleared on every call, needed or not, so one SetIgnoreNextFocus covers exactly one focus
    // request.
    mIgnoreNextFocus = false;
    return LCheckedListBox::SetFocus(forward);
}

// The XOR of the two masks leaves the bits that flipped. A change from "has focus" to "contains
// focus" flips both, but the current mask still holds one of them, so the menu stays open.
void LPopupMenu::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LCheckedListBox::OnConditionsChanged(conditionsRCPtr);
    if (!conditionsRCPtr)
        return;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t previous = conditionsRCPtr->GetPreviousMask();
    const uint32_t current = conditionsRCPtr->GetCurrentMask();
    const uint32_t changed = previous ^ current;
    // Submenus are left out because the cascade closes from its root. The mClosing test keeps a
    // focus loss caused by the closing itself from starting it again.
    if ((changed & kFocusConditions) != 0 && (current & kFocusConditions) == 0 && !IsSubmenu() &&
        IsVisible(false) && mCloseOnActivation && !mClosing)
        CloseMenu();
    // A submenu does nothing when hidden, since CloseSubmenu has already closed its nested submenu
    // before hiding it.
    if ((changed & kConditionVisible) != 0) {
        if ((current & kConditionVisible) != 0)
            UpdateItemStates();
        else if (!IsSubmenu())
            CloseSubmenu();
    }
}

Result LPopupMenu::GetNextFocusInChain(const RCPtr<LControl>&) { return QS_S_OK; }

// --- Pointer and keys ------------------------------------------------------------------

void LPopupMenu::OnMouseMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr)
{
    LCheckedListBox::OnMouseMoved(moveRCPtr);
    if (!moveRCPtr || !mConditions.leftDrag)
        return;
    const IntPoint& point = moveRCPtr->GetPoint();
    // The point is relative to the popup, so only the width and height count. With a width of 100,
    // x = 99 is still inside and x = 100 is outside.
    const DoubleRect& rect = GetRect();
    if (point.x >= 0 && point.y >= 0 && point.x < rect.width && point.y < rect.height)
        return;
    RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (!rootWindowRCPtr)
        return;
    RCPtr<LControl> holdRCPtr(this);
    const DoublePoint origin = GetRootPosition();
    // Turns the local point into root window coordinates for the hit test: x = -5 in a popup whose
    // origin is 120.4 gives 120 - 5 = 115.
    const IntPoint windowPoint{point.x + static_cast<int32_t>(std::lround(origin.x)),
                               point.y + static_cast<int32_t>(std::lround(origin.y))};
    IntPoint localPoint;
    RCPtr<LControl> targetRCPtr = rootWindowRCPtr->HitTest(windowPoint, localPoint, false);
    if (!targetRCPtr || targetRCPtr.Get() == this)
        return;
    // A combo menu qualifies by its type alone. Any other control must lie in a popup of this same
    // cascade, so a drag over an unrelated control or menu presses nothing.
    bool press = dynamic_cast<LComboMenu*>(targetRCPtr.Get()) != nullptr;
    if (!press) {
        const RCPtr<LPopupMenu> popupRCPtr = NearestPopup(targetRCPtr);
        // Searches down through the open submenus first, then up through the parents. When the
        // control under the pointer has no popup, both loops end at once.
        for (RCPtr<LPopupMenu> chainRCPtr = GetSubmenu(); popupRCPtr && chainRCPtr && !press;
             chainRCPtr = chainRCPtr->GetSubmenu())
            press = chainRCPtr.Get() == popupRCPtr.Get();
        for (RCPtr<LPopupMenu> chainRCPtr = RCPtr<LPopupMenu>::Downcast(GetParent()); popupRCPtr && chainRCPtr && !press;
             chainRCPtr = RCPtr<LPopupMenu>::Downcast(chainRCPtr->GetParent()))
            press = chainRCPtr.Get() == popupRCPtr.Get();
    }
    // The other menu takes the press over, so that the release lands there.
    if (press)
        targetRCPtr->OnMouseDown(LMouseButtonParam::Create(LRootWindow::kLeftButton, {0, 0}, moveRCPtr->GetModifiers(),
                                                           false, static_cast<int32_t>(rootWindowRCPtr->GetMouseButtons()),
                                                           0));
}

Result LPopupMenu::HandleKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t code = keyRCPtr->GetKeyCode().code;
    // The parent owns the submenu, so the parent has to close it. In a root popup the key is used
    // up without effect.
    if (KeyCode::Matches(kKeyLeft, code)) {
        if (RCPtr<LPopupMenu> parentRCPtr = RCPtr<LPopupMenu>::Downcast(GetParent()))
            parentRCPtr->CloseSubmenu();
        return QS_S_OK;
    }
    // OpenSubmenu refuses an item without sub-items, so Right on a plain item changes nothing. The
    // caret is -1 when no row is chosen and must be tested before the unsigned cast.
    if (KeyCode::Matches(kKeyRight, code)) {
        if (mCaret >= 0 && OpenSubmenu(static_cast<uint32_t>(mCaret)) == QS_S_OK)
            SelectFirstSubmenuRow();
        return QS_S_OK;
    }
    // CloseMenu climbs to the root, so Escape in a nested submenu closes the whole cascade, not
    // just one level.
    if (KeyCode::Matches(kKeyEscape, code)) {
        if (mCloseOnActivation && !mClosing)
            CloseMenu();
        return QS_S_OK;
    }
    return LCheckedListBox::HandleKey(keyRCPtr);
}

// --- Hover timing ----------------------------------------------------------------------

void LPopupMenu::StartHoverTimer()
{
    // Calling this while the timer runs only moves the start time, so the full delay begins again
    // and the popup is registered as an idle client just once.
    mHoverStart = AppMilliseconds();
    if (!mHoverTimerRunning) {
        mHoverTimerRunning = true;
        AddIdleClient();
    }
}

void LPopupMenu::StopHoverTimer()
{
    // The early return keeps each RemoveIdleClient paired with one AddIdleClient.
    if (!mHoverTimerRunning)
        return;
    mHoverTimerRunning = false;
    RemoveIdleClient();
}

// Fires once more than kHoverDelayMs has passed; at exactly 250 it still waits. Across a wrap, a
// start of 0xFFFFFF00 and a clock of 0x10 give 0x110, or 272 ms, so it fires.
void LPopupMenu::OnIdle()
{
    // Unsigned: the difference stays right across the clock's wrap.
    if (!mHoverTimerRunning || AppMilliseconds() - mHoverStart <= kHoverDelayMs)
        return;
    RCPtr<LControl> holdRCPtr(this);
    // Also stops the timer, so the delay fires once per start. If the caret is on a plain item,
    // closing the old submenu is all that happens.
    CloseSubmenu();
    if (mCaret >= 0 && mMenuRCPtr && static_cast<uint32_t>(mCaret) < mMenuRCPtr->GetItemCount() &&
        HasSubItems(mMenuRCPtr->GetItem(static_cast<uint32_t>(mCaret))))
        OpenSubmenu(static_cast<uint32_t>(mCaret));
}

// Works in two steps: a submenu first puts its parent back on the open item, then the popup
// decides from its own caret whether its hover timer should run.
void LPopupMenu::OnSelectionChanged()
{
    RCPtr<LControl> holdRCPtr(this);
    // The pointer reached the submenu over other items of the parent: the parent shows
    // the open item again and forgets the close it had started.
    if (RCPtr<LPopupMenu> parentRCPtr = RCPtr<LPopupMenu>::Downcast(GetParent())) {
        const RCPtr<LMenuDescriptor>& parentMenuRCPtr = parentRCPtr->mMenuRCPtr;
        const RCPtr<LMenuDescriptor>& openRCPtr = parentRCPtr->mSubmenuItemRCPtr;
        if (parentMenuRCPtr && openRCPtr) {
            const int32_t parentCaret = parentRCPtr->GetCaret();
            const bool onOpenItem = parentCaret >= 0 &&
                                    static_cast<uint32_t>(parentCaret) < parentMenuRCPtr->GetItemCount() &&
                                    parentMenuRCPtr->GetItem(static_cast<uint32_t>(parentCaret)).Get() == openRCPtr.Get();
            if (!onOpenItem) {
                // Items are compared by identity, not by text. If item 2 is open and the pointer
                // crossed item 3 on its way, the parent's caret is 3; the loop finds 2 and selects
                // it again.
                for (uint32_t i = 0; i < parentMenuRCPtr->GetItemCount(); ++i) {
                    if (parentMenuRCPtr->GetItem(i).Get() == openRCPtr.Get()) {
                        parentRCPtr->SetSelection(static_cast<int32_t>(i), -1, true);
                        break;
                    }
                }
                // Comes after the selection change, so that no close or open stays pending in the
                // parent once its caret is back.
                parentRCPtr->StopHoverTimer();
            }
        }
    }
    if (mCaret < 0 || !mMenuRCPtr || static_cast<uint32_t>(mCaret) >= mMenuRCPtr->GetItemCount())
        return;
    const RCPtr<LMenuItemDescriptor> itemRCPtr = mMenuRCPtr->GetItem(static_cast<uint32_t>(mCaret));
    if (HasSubItems(itemRCPtr)) {
        // Back on the item whose submenu is already open: a close started by a neighbouring item
        // is cancelled and the submenu stays.
        if (itemRCPtr.Get() == mSubmenuItemRCPtr.Get()) {
            StopHoverTimer();
            return;
        }
        // Only the pointer resting on the item opens it later; the keys open at once.
        const RCPtr<LListBoxItem> rowRCPtr = GetItemControl(static_cast<uint32_t>(std::max(GetItemControlSlot(mCaret), 0)));
        RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
        // A negative slot means the caret item has no row control. The std::max above only keeps
        // the index valid for the lookup; this test rejects the case.
        if (GetItemControlSlot(mCaret) < 0 || !rowRCPtr || !rootWindowRCPtr)
            return;
        const IntPoint cursor = rootWindowRCPtr->GetCursorPosition();
        const DoublePoint origin = rowRCPtr->GetRootPosition();
        const DoubleRect& rowRect = rowRCPtr->GetRect();
        // The right and bottom edges are excluded: a row at x = 10 with a width of 100 accepts 10
        // up to, but not including, 110, so adjoining rows never both match.
        if (cursor.x >= origin.x && cursor.y >= origin.y && cursor.x < origin.x + rowRect.width &&
            cursor.y < origin.y + rowRect.height)
            StartHoverTimer();
        return;
    }
    // On a plain item the timer serves only to close an open submenu; without one there is nothing
    // to wait for.
    if (mSubmenuRCPtr)
        StartHoverTimer();
}

// --- Activation --------------------------------------------------------------------------

bool LPopupMenu::OnItemActivation()
{
    // Without a valid caret item the list box simply carries on with its own handling.
    if (mCaret < 0 || !mMenuRCPtr || static_cast<uint32_t>(mCaret) >= mMenuRCPtr->GetItemCount())
        return true;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t index = static_cast<uint32_t>(mCaret);
    const RCPtr<LMenuItemDescriptor> itemRCPtr = mMenuRCPtr->GetItem(index);
    // An item with both sub-items and a command id is treated as a command here; its submenu is
    // reached by hovering or with Right.
    if (HasSubItems(itemRCPtr) && itemRCPtr->GetCommandId().IsEmpty()) {
        if (itemRCPtr.Get() != mSubmenuItemRCPtr.Get() && OpenSubmenu(index) == QS_S_OK)
            SelectFirstSubmenuRow();
        // The activation stops here: going on would hide this popup, and the submenu
        // just opened with it. The popup stays shown with its submenu open.
        return false;
    }
    // Hiding this submenu can hand the focus to the parent, whose SetFocus would otherwise take
    // that for a click and close the menu.
    if (RCPtr<LPopupMenu> parentRCPtr = RCPtr<LPopupMenu>::Downcast(GetParent()))
        parentRCPtr->SetIgnoreNextFocus();
    ActivateMenuItem();
    return true;
}

Result LPopupMenu::ActivateMenuItem()
{
    RCPtr<LPopupMenu> holdRCPtr(this);
    // Fetched before anything is hidden or sent, so the command still refers to the chosen item if
    // a handler changes the caret or the menu.
    const RCPtr<LMenuItemDescriptor> itemRCPtr =
        mMenuRCPtr && mCaret >= 0 && static_cast<uint32_t>(mCaret) < mMenuRCPtr->GetItemCount()
            ? mMenuRCPtr->GetItem(static_cast<uint32_t>(mCaret))
            : nullptr;
    // Hidden before the notifications go out, so the target's handler runs with this popup already
    // off the screen.
    if (mCloseOnActivation && !mClosing)
        SetVisible(false);
    const NotificationReceiverRCPtr targetRCPtr = GetMenuTarget();
    if (targetRCPtr) {
        // Checked against the list's own entries; -1 tells the target that no valid row goes with
        // the activation.
        const int32_t index = mCaret >= 0 && static_cast<uint32_t>(mCaret) < GetItemCount() ? mCaret : -1;
        // Sent from the root, so a listener there also learns of choices made in nested submenus.
        // It precedes the item's own id, and without a target neither is sent.
        if (RCPtr<LPopupMenu> rootRCPtr = GetRootPopup())
            rootRCPtr->Distribute(LNotification::Create(QSW("NID_ITEM_ACTIVATED"), nullptr));
        // An item without an id stands for no command: there is nothing to send.
        if (itemRCPtr && !itemRCPtr->GetCommandId().IsEmpty())
            SendNotificationTo(targetRCPtr, itemRCPtr->GetCommandId().GetString(),
                               LMenuActivationParam::Create(ConstRCPtr<LMenuDescriptor>(mMenuRCPtr), index));
    }
    // mClosing is read again because a handler of the notifications above may have closed the menu
    // already.
    if (mCloseOnActivation && !mClosing)
        CloseMenu();
    return QS_S_OK;
}

Result LPopupMenu::SwapItemEntries(uint32_t, uint32_t) { return QS_E_NOTIMPL; }

// --- Submenus ----------------------------------------------------------------------------

IntPoint LPopupMenu::PlaceSubmenu(const DoubleRect& itemRect, const IntPoint& clientRootPosition,
                                  const IntPoint& submenuSize, const IntPoint& rootSize)
{
    // Example across: client area at 600, item right edge at 150, submenu 120 wide, root 800. 600
    // + 150 + 120 = 870 is too far, so x becomes -120 and the submenu spans 480 to 600. Had that
    // started below 0, it would return to the right side, even though it is cut off there.
    const int32_t right = static_cast<int32_t>(itemRect.x + itemRect.width);
    int32_t x = right;
    // 64 bits: a skin's sizes must not wrap the comparisons.
    if (static_cast<int64_t>(clientRootPosition.x) + x + submenuSize.x > rootSize.x) {
        x = -submenuSize.x;
        if (static_cast<int64_t>(clientRootPosition.x) + x < 0)
            x = right;
    }
    int32_t y = static_cast<int32_t>(itemRect.y);
    // Example down: client area at 300, item at 200, submenu 150 high, root 600. 650 is too far,
    // so y = 600 - 300 - 150 = 150 and the bottom edge lands on 600. If the submenu would then
    // start above the window, it is aligned with the top of the client area.
    if (static_cast<int64_t>(clientRootPosition.y) + y + submenuSize.y > rootSize.y) {
        y = rootSize.y - clientRootPosition.y - submenuSize.y;
        if (static_cast<int64_t>(clientRootPosition.y) + y < 0)
            y = 0;
    }
    return {x, y};
}

Result LPopupMenu::OpenSubmenu(uint32_t index)
{
    const RCPtr<LMenuItemDescriptor> itemRCPtr =
        mMenuRCPtr && index < mMenuRCPtr->GetItemCount() ? mMenuRCPtr->GetItem(index) : nullptr;
    // Refused before CloseSubmenu runs, so a submenu that is already open survives a call for a
    // plain item.
    if (!HasSubItems(itemRCPtr))
        return QS_E_INVALIDARG;
    RCPtr<LPopupMenu> holdRCPtr(this);
    // A popup has at most one submenu open. From here on a failure leaves none open.
    CloseSubmenu();
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    const RCPtr<LControlDescriptor>& ownRCPtr = GetDescriptor();
    if (app == nullptr || !app->GetControlFactory() || !ownRCPtr || !ownRCPtr->GetLayout())
        return QS_E_FAIL;
    RCPtr<LControlDescriptor> cloneRCPtr;
    app->GetControlFactory()->CloneControlDescriptor(
        cloneRCPtr, ownRCPtr, LLayoutDescriptor::CreateCopy(*ownRCPtr->GetLayout()), WString(QSW("submenu")));
    if (!cloneRCPtr)
        return QS_E_FAIL;
    // A closed submenu still waiting for the idle pass holds the name.
    DestroyPendingChildren();
    // Set before the child is created and shown, so a focus request reaching this popup meanwhile
    // does not close the menu.
    SetIgnoreNextFocus();
    RCPtr<LControl> childRCPtr;
    app->GetControlFactory()->CreateChildControl(childRCPtr, cloneRCPtr, RCPtr<LControl>(this));
    RCPtr<LPopupMenu> submenuRCPtr = RCPtr<LPopupMenu>::Downcast(childRCPtr);
    // The factory may yield another kind of control or none. A child that did end up under this
    // popup is destroyed, so a failure leaves no stray control behind.
    if (!submenuRCPtr || childRCPtr->GetParent().Get() != this) {
        if (childRCPtr && childRCPtr->GetParent().Get() == this)
            childRCPtr->Destroy();
        return QS_E_FAIL;
    }
    // Both fields are set before the submenu receives its menu, because the submenu's
    // OnSelectionChanged reads its parent's mSubmenuItemRCPtr.
    mSubmenuRCPtr = submenuRCPtr;
    mSubmenuItemRCPtr = itemRCPtr;
    // Must come before the submenu's rectangle is read below: building the rows sets its width to
    // the widest item.
    submenuRCPtr->SetMenuFromParentItem(index);
    // Only an explicit target is handed down. Otherwise the submenu finds the nearest ancestor
    // that is not a popup, which is the one this popup finds too.
    if (mNotificationTargetRCPtr)
        submenuRCPtr->SetNotificationTarget(mNotificationTargetRCPtr);
    // The flag and the updater must be in place before SetVisible, since showing the submenu
    // refreshes its item states through the updater.
    submenuRCPtr->mCloseOnActivation = mCloseOnActivation;
    submenuRCPtr->mItemUpdaterRCPtr = mItemUpdaterRCPtr;

    RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    const IntPoint rootSize = rootWindowRCPtr ? rootWindowRCPtr->GetWindowSize() : IntPoint{0, 0};
    // The item's rectangle and the submenu's offsets are both in the client area's
    // coordinates, so the window's edges are measured from the client area's origin:
    // from the popup's own corner they would be off by its frame.
    const DoublePoint rootPosition = GetRootPosition();
    const DoubleRect client = GetLookClientRect(-1);
    const DoubleRect& submenuRect = submenuRCPtr->GetRect();
    const IntPoint offset = PlaceSubmenu(
        GetItemRect(index),
        {static_cast<int32_t>(rootPosition.x + client.x), static_cast<int32_t>(rootPosition.y + client.y)},
        {static_cast<int32_t>(submenuRect.width), static_cast<int32_t>(submenuRect.height)}, rootSize);
    PositionRecord position[2];
    SizeRecord size[2];
    bool placed = true;
    for (uint32_t axis = 0; axis < 2; ++axis) {
        // Reads the current placement first, so the size records go back unchanged. If either axis
        // cannot be read, nothing is written and the submenu is shown where its layout puts it.
        placed = placed && submenuRCPtr->GetPlacement(axis, position[axis], size[axis]) == QS_S_OK;
        position[axis].anchor = 0.0f;
        // The item's rectangle is in the client area's coordinates.
        position[axis].reference = PositionReference::Client;
        position[axis].name = WString();
        position[axis].relOffset = 0.0f;
        // With the anchor and the relative offset at zero, this offset alone decides the position.
        position[axis].absOffset = axis == 0 ? offset.x : offset.y;
        // The popup's scrolling must not carry its submenu away.
        position[axis].docked = true;
    }
    if (placed)
        submenuRCPtr->SetPlacements(position[0], size[0], position[1], size[1]);
    submenuRCPtr->SetVisible(true);
    return QS_S_OK;
}

Result LPopupMenu::SetMenuFromParentItem(uint32_t index)
{
    RCPtr<LPopupMenu> parentRCPtr = RCPtr<LPopupMenu>::Downcast(GetParent());
    if (!parentRCPtr || !parentRCPtr->mMenuRCPtr || index >= parentRCPtr->mMenuRCPtr->GetItemCount())
        return QS_E_INVALIDARG;
    const RCPtr<LMenuItemDescriptor> itemRCPtr = parentRCPtr->mMenuRCPtr->GetItem(index);
    if (!HasSubItems(itemRCPtr))
        return QS_E_INVALIDARG;
    RCPtr<LPopupMenu> holdRCPtr(this);
    // The selection and any nested submenu belong to the old menu, so both go before the menu is
    // replaced.
    DeselectAll();
    CloseSubmenu();
    // The parent's own item: its hot-key texts were filled in with the parent's menu.
    mMenuRCPtr = itemRCPtr;
    return RebuildItems();
}

void LPopupMenu::SelectFirstSubmenuRow()
{
    RCPtr<LPopupMenu> submenuRCPtr = mSubmenuRCPtr;
    if (!submenuRCPtr)
        return;
    // Skips separators and disabled items. If no row can be selected, the submenu's selection is
    // left as it is.
    for (uint32_t i = 0; i < submenuRCPtr->GetItemCount(); ++i) {
        if (submenuRCPtr->IsItemSelectable(i)) {
            submenuRCPtr->SetSelection(static_cast<int32_t>(i), -1, true);
            return;
        }
    }
}

void LPopupMenu::CloseSubmenu()
{
    StopHoverTimer();
    // A local reference, so the submenu outlives the clearing of the field.
    RCPtr<LPopupMenu> submenuRCPtr = mSubmenuRCPtr;
    if (submenuRCPtr) {
        RCPtr<LControl> holdRCPtr(this);
        // Hiding the submenu hands its focus back here; that is no click on this menu.
        SetIgnoreNextFocus();
        // The recursion closes the deepest submenu first, so each popup is hidden only after those
        // below it.
        submenuRCPtr->CloseSubmenu();
        submenuRCPtr->SetVisible(false);
        // Queued rather than destroyed at once, because the call may come from the submenu's own
        // code, as when its HandleKey handles Left.
        ScheduleDestroyChild(RCPtr<LControl>(submenuRCPtr));
    }
    mSubmenuRCPtr = nullptr;
    mSubmenuItemRCPtr = nullptr;
}

void LPopupMenu::CloseMenu()
{
    RCPtr<LPopupMenu> holdRCPtr(this);
    // Set on every popup on the way up, before anything is hidden, so that focus changes caused by
    // the closing fail the !mClosing tests and do not start it again.
    mClosing = true;
    if (RCPtr<LPopupMenu> parentRCPtr = RCPtr<LPopupMenu>::Downcast(GetParent())) {
        parentRCPtr->CloseMenu();
        return;
    }
    StopHoverTimer();
    CloseSubmenu();
    // The root cannot destroy itself in the middle of its own call, so its parent does that later.
    // A root without a parent is merely hidden.
    if (RCPtr<LControl> parentRCPtr = GetParent())
        parentRCPtr->ScheduleDestroyChild(RCPtr<LControl>(this));
    else
        SetVisible(false);
}

bool LPopupMenu::IsSubmenu() const { return RCPtr<LPopupMenu>::Downcast(GetParent()) != nullptr; }

RCPtr<LPopupMenu> LPopupMenu::GetRootPopup()
{
    RCPtr<LPopupMenu> rootRCPtr(this);
    // Stops at the first parent that is not a popup, so a popup that is no submenu returns itself.
    while (RCPtr<LPopupMenu> parentRCPtr = RCPtr<LPopupMenu>::Downcast(rootRCPtr->GetParent()))
        rootRCPtr = parentRCPtr;
    return rootRCPtr;
}

} // namespace QS
