/*
 * Decides when a control's part opens and closes in answer to the mouse, the focus and keys, and
 * leaves the part itself to overrides of IsDropDownVisible and ShowDropDown. A press runs through
 * SetFocus, OnMouseDownNotification and OnConditionsChanged, which hand one fact along in
 * mClosedByFocus and mSkipNextOpen and depend on that order. Initialize builds the handler table
 * that lets the middle step be heard. The key helpers and ShowPart are there for derived classes
 * to call from their own overrides.
 */
#include "QSFramework/Controls/DropDownControl.h"

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"

#include "QSFramework/Notification/Notification.h"

namespace QS {

LDropDownControl::LDropDownControl(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name)
{
}

LDropDownControl::~LDropDownControl() = default;

void LDropDownControl::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mDropDownHandlerRCPtr &&
        mDropDownHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LDropDownControl::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // The table does not exist until Initialize has run, and a detach may come before that.
    if (mDropDownHandlerRCPtr)
        mDropDownHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

Result LDropDownControl::Initialize()
{
    const Result result = LControl::Initialize();
    mDropDownHandlerRCPtr = new LNotificationHandler<LDropDownControl>(this);
    // Part of the press cycle: a press whose focus step closed the part must not
    // reopen it. A failed registration leaves only that second click reopening.
    mDropDownHandlerRCPtr->RegisterForNotification(&LDropDownControl::OnMouseDownNotification,
                                                   NotificationDistributorRCPtr(this), QSW("NID_MOUSE_DOWN"), 0);
    return result;
}

Result LDropDownControl::SetFocus(bool forward)
{
    // Keeps this object alive to the end of the call, since the members are still used after the
    // focus change has run other code.
    RCPtr<LControl> holdRCPtr(this);
    const Result result = LControl::SetFocus(forward);
    // Tested whatever the base call answered. The else branch matters as much: it clears the flag
    // left by an earlier press, so a third click, which finds the part closed, opens it again.
    if (IsDropDownVisible()) {
        ShowDropDown(false);
        mClosedByFocus = true;
    } else {
        mClosedByFocus = false;
    }
    return result;
}

void LDropDownControl::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LControl::OnConditionsChanged(conditionsRCPtr);
    if (!conditionsRCPtr)
        return;
    // Only the change from up to down counts: with the left bit in both masks, as when another
    // condition changes during a held press, nothing opens.
    const bool leftWentDown = (conditionsRCPtr->GetCurrentMask() & kConditionLeftPressed) != 0 &&
                              (conditionsRCPtr->GetPreviousMask() & kConditionLeftPressed) == 0;
    if (!leftWentDown)
        return;
    // The skip is used up by one press, so it cannot swallow a later one.
    if (mSkipNextOpen)
        mSkipNextOpen = false;
    else
        ShowDropDown(true);
}

bool LDropDownControl::KillFocus()
{
    RCPtr<LControl> holdRCPtr(this);
    // The focus leaves the part first: hiding a part that still held it would hand it
    // back to this control on its way out.
    const bool result = LControl::KillFocus();
    // Runs even when the base call answers false; the answer returned is still the base's.
    ShowDropDown(false);
    return result;
}

NHRESULT LDropDownControl::OnMouseDownNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (mClosedByFocus)
        mSkipNextOpen = true;
    return 0;
}

namespace {

// The plain keys a combo acts on, as virtual keys going down without modifiers.
constexpr uint32_t kEscapeKey = KeyCode::Pressed(VirtualKey::kEscape);
constexpr uint32_t kEnterKey = KeyCode::Pressed(VirtualKey::kReturn);
constexpr uint32_t kDownKey = KeyCode::Pressed(VirtualKey::kDown);

} // namespace

Result LDropDownControl::HandleOpenCloseKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return 1;
    const uint32_t code = keyRCPtr->GetKeyCode().code;
    // The same key means different things in the two states: Enter opens a closed part, but with
    // the part open it answers 1 and is left to the caller.
    if (!IsDropDownVisible()) {
        if (code == kDownKey || code == kEnterKey) {
            ShowDropDown(true);
            return QS_S_OK;
        }
        return 1;
    }
    if (code == kEscapeKey) {
        ShowDropDown(false);
        return QS_S_OK;
    }
    return 1;
}

// A null key is answered like a dropped one, with QS_S_OK.
Result LDropDownControl::CloseOnEscapeOnly(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (keyRCPtr && keyRCPtr->GetKeyCode().code == kEscapeKey)
        ShowDropDown(false);
    return QS_S_OK;
}

Result LDropDownControl::ShowPart(const RCPtr<LControl>& partRCPtr, bool show)
{
    if (!partRCPtr)
        return QS_E_FAIL;
    // Listeners of the opening notification run inside this call and could release the control.
    RCPtr<LControl> holdRCPtr(this);
    if (show) {
        // Only a placed control has a window to open in.
        if (GetParent())
            Distribute(LNotification::Create(QSW("NID_DROPDOWN_OPENING"), nullptr));
        // Shown only after the listeners have returned, so what they fill in is there when the
        // part appears; closing sends no notification from here.
        partRCPtr->SetVisible(true);
    } else {
        partRCPtr->SetVisible(false);
    }
    return QS_S_OK;
}

} // namespace QS
