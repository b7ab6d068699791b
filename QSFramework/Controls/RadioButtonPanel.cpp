/*
 * Makes the panel's buttons into a group and turns their separate value changes into one selection
 * report. Initialize collects the buttons in tab order and registers OnButtonValueChange for each;
 * ReceiveNotification later leads their notifications to that handler before the base panel sees
 * them. The order in mButtons is the index that listeners receive, so reordering it changes what
 * they are told.
 */
#include "QSFramework/Controls/RadioButtonPanel.h"

#include "QSFramework/Notification/Notification.h"

namespace QS {

LRadioButtonPanel::LRadioButtonPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LRadioButtonPanel::~LRadioButtonPanel() = default;

void LRadioButtonPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                            const ConstNotificationRCPtr& notificationRCPtr)
{
    // The handler answers NH_FORWARD_TO_BASE when the panel should still see the notification; a
    // different answer ends it here.
    if (IsInitialized() && mNotificationHandler &&
        mNotificationHandler->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LRadioButtonPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mNotificationHandler)
        mNotificationHandler->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LRadioButtonPanel::Initialize()
{
    // The group works without the panel's key routing, so its failure stops nothing.
    LPanel::Initialize();
    mNotificationHandler = new LNotificationHandler<LRadioButtonPanel>(this);
    const ChildControlList& children = GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const RCPtr<LButton> buttonRCPtr = RCPtr<LButton>::Downcast(children.GetAt(i, kTabOrder));
        if (!buttonRCPtr)
            continue;
        buttonRCPtr->SetRadio(true);
        buttonRCPtr->SetAutoValueSet(true);
        mButtons.Add(buttonRCPtr);
        // Registered before the first button is switched on, which is why mInitializing has to
        // mute that change.
        mNotificationHandler->RegisterForNotification(&LRadioButtonPanel::OnButtonValueChange, buttonRCPtr,
                                                      QSW("NID_VALUE_CHANGE"), 0);
    }
    mInitializing = true;
    if (mButtons.GetCount() > 0)
        mButtons[0]->SetChecked(true);
    mInitializing = false;
    return QS_S_OK;
}

NHRESULT LRadioButtonPanel::OnButtonValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                const ConstNotificationRCPtr&)
{
    // The siblings a button switches off report their own change first; only the one
    // that went on counts, so a click gives one report.
    const auto* sender = dynamic_cast<const LControl*>(distributorRCPtr.Get());
    // A button counts as on from a value of 0.5; a change to off, or a sender that is no control,
    // gives no report.
    if (mInitializing || sender == nullptr || sender->GetValue() < 0.5)
        return NH_FORWARD_TO_BASE;
    uint32_t selected = kNoSelection;
    for (uint32_t i = 0; i < mButtons.GetCount(); ++i) {
        // The lowest index wins: with buttons 1 and 3 both on, 1 is reported even if 3 was the
        // sender.
        if (mButtons[i]->GetValue() >= 0.5) {
            selected = i;
            break;
        }
    }
    static const NotificationId kSelectionChange(QSW("NID_SELECTION_CHANGE"));
    // A listener may let go of the panel while the report is sent.
    RCPtr<LControl> holdRCPtr(this);
    Distribute(LNotification::Create(kSelectionChange, RCPtr<LRefCountedObject>(new LHolder<unsigned int>(selected))));
    return NH_FORWARD_TO_BASE;
}

} // namespace QS
