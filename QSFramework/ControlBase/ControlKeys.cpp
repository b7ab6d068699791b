// Keys at a control: its own and its siblings' local hot keys, HandleKey, Tab, and the
// window's and the application's hot keys; menu commands bound to hot keys; tooltips.
#include <algorithm>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ToolTip.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

// A typed Tab: a character (no virtual key, not a key going down, not the empty code)
// whose character is 9, with any modifiers. The key-down message of the Tab key is not
// one, so a single press moves the focus once.
bool IsTabKey(const KeyCode& key)
{
    constexpr uint32_t kNotTyped = KeyCode::kNone | KeyCode::kDown | KeyCode::kVirtualKeyMask;
    return (key.code & kNotTyped) == 0 && (key.code & KeyCode::kCharacterMask) == 9;
}

// Keys are dropped at a control that is hidden, disabled or under a disabled parent.
bool TakesKeys(const LControl& control)
{
    if (!control.IsVisible(true) || !control.IsEnabled(false))
        return false;
    const RCPtr<LControl>& parentRCPtr = control.GetParent();
    return !parentRCPtr || parentRCPtr->IsEnabled(true);
}

const WChar* const kSiblingKeyId = QSW("NID_SIBLING_KEY");

} // namespace

Result LControl::OnKeyEvent(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr || !TakesKeys(*this))
        return 1;
    RCPtr<LControl> selfRCPtr(this);
    const KeyCode& key = keyRCPtr->GetKeyCode();

    // The control's own local hot keys come first.
    const RCPtr<LSiblingKeyParam> siblingKeyRCPtr = LSiblingKeyParam::Create(key, selfRCPtr);
    SendNotificationTo(NotificationReceiverRCPtr(this), kSiblingKeyId, siblingKeyRCPtr);
    if (siblingKeyRCPtr->GetHandledIndex() == 0)
        return QS_S_OK;

    if (HandleKey(keyRCPtr) != 1)
        return QS_S_OK;
    keyRCPtr->GetRoute().Add(selfRCPtr);

    if (IsTabKey(key)) {
        // A control that wants Tab keeps it even when it did nothing with it.
        if (mWantsTab)
            return 1;
        if (mParentRCPtr)
            return RCPtr<LControl>(mParentRCPtr)->HandleFocusNavigationKey(keyRCPtr);
        if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow()) {
            rootWindowRCPtr->MoveFocusToNextWindow(keyRCPtr);
            return QS_S_OK;
        }
        return 1;
    }
    if (mParentRCPtr)
        return RCPtr<LControl>(mParentRCPtr)->ProcessHotKey(keyRCPtr);
    return LRootWindow::DispatchToHotKeyManagers(GetRootWindow().Get(), key);
}

Result LControl::HandleKey(const RCPtr<LKeyParam>&) { return 1; }

Result LControl::ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return 1;
    if (OnSiblingKey(keyRCPtr) != 1)
        return QS_S_OK;
    // Only this level's children are asked; the key does not climb further.
    return LRootWindow::DispatchToHotKeyManagers(GetRootWindow().Get(), keyRCPtr->GetKeyCode());
}

Result LControl::OnSiblingKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return 1;
    const NotificationClientPoolRCPtr poolRCPtr = FindClientPool(InternNotificationId(kSiblingKeyId));
    if (!poolRCPtr)
        return 1;
    RCPtrArray<LNotificationReceiver> clients;
    const int32_t registrations = poolRCPtr->GetRegistrationCount();
    for (int32_t i = 0; i < registrations; ++i) {
        if (NotificationReceiverRCPtr clientRCPtr = poolRCPtr->GetClientAt(i))
            clients.Add(clientRCPtr);
    }
    if (clients.GetCount() == 0)
        return 1;

    RCPtr<LControl> holdRCPtr(this);
    ArrayBuffer<uint32_t> order;
    SortByTabOrder(keyRCPtr, clients, order);

    const RCPtrArray<LControl>& route = keyRCPtr->GetRoute();
    const RCPtr<LControl> senderRCPtr = route.GetCount() > 0 ? route[route.GetCount() - 1] : RCPtr<LControl>();
    const RCPtr<LSiblingKeyParam> siblingKeyRCPtr = LSiblingKeyParam::Create(keyRCPtr->GetKeyCode(), senderRCPtr);
    const ConstNotificationRCPtr notificationRCPtr = LNotification::Create(kSiblingKeyId, siblingKeyRCPtr);
    const NotificationDistributorRCPtr selfRCPtr(this);
    for (uint32_t k = order.GetCount(); k-- > 0;) {
        const NotificationReceiverRCPtr& clientRCPtr = clients[order[k]];
        if (senderRCPtr && dynamic_cast<LControl*>(clientRCPtr.Get()) == senderRCPtr.Get())
            continue;
        // A handler may have changed the registrations: find the client's place anew.
        const int32_t index = poolRCPtr->IndexOfClient(clientRCPtr.Get());
        if (index < 0)
            continue;
        poolRCPtr->DeliverToClient(selfRCPtr, index, notificationRCPtr);
        if (siblingKeyRCPtr->GetHandledIndex() == 0)
            return QS_S_OK;
    }
    return 1;
}

NHRESULT LControl::OnSiblingKeyNotification(const NotificationDistributorRCPtr&,
                                            const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!notificationRCPtr || !TakesKeys(*this))
        return 1;
    auto* siblingKey = dynamic_cast<LSiblingKeyParam*>(notificationRCPtr->GetPayload().Get());
    if (siblingKey == nullptr)
        return 1;
    const WChar* id = mLocalHotKeys.FindIdForKey(siblingKey->GetKeyCode());
    if (*id == 0)
        return 1;
    siblingKey->SetHandledIndex(0);
    SendNotificationTo(NotificationReceiverRCPtr(this), id, RCPtr<LSiblingKeyParam>(siblingKey));
    return 1;
}

void LControl::SortByTabOrder(const RCPtr<LKeyParam>& keyRCPtr, const RCPtrArray<LNotificationReceiver>& clients,
                              ArrayBuffer<uint32_t>& order)
{
    order.SetCount(0);
    struct Entry {
        int64_t key;
        bool focusable;
        uint32_t client;
    };
    const int64_t count = clients.GetCount();
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (uint32_t i = 0; i < clients.GetCount(); ++i) {
        auto* control = dynamic_cast<LControl*>(clients[i].Get());
        const bool child = control != nullptr && control->mParentRCPtr.Get() == this;
        // Clients that are not children go below every tab index, keeping their order.
        const int64_t key = child ? mChildren.IndexOf(control, kTabOrder) : static_cast<int64_t>(i) - count;
        entries.push_back({key, control != nullptr && !control->mNotFocusable, i});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

    int64_t senderIndex = -1;
    if (keyRCPtr && keyRCPtr->GetRoute().GetCount() > 0) {
        const RCPtrArray<LControl>& route = keyRCPtr->GetRoute();
        senderIndex = mChildren.IndexOf(route[route.GetCount() - 1].Get(), kTabOrder);
    }
    size_t firstFocusable = 0;
    while (firstFocusable < entries.size() && !entries[firstFocusable].focusable)
        ++firstFocusable;
    for (size_t i = 0; i < firstFocusable; ++i)
        order.Add(entries[i].client);
    for (size_t i = firstFocusable; i < entries.size(); ++i) {
        if (entries[i].key > senderIndex)
            order.Add(entries[i].client);
    }
    for (size_t i = firstFocusable; i < entries.size(); ++i) {
        if (entries[i].key <= senderIndex)
            order.Add(entries[i].client);
    }
}

KeyCode LControl::GetLocalHotKey(const WChar* id) const
{
    const Array<KeyCode> keys = mLocalHotKeys.GetKeys(id);
    return keys.GetCount() > 0 ? keys[0] : KeyCode();
}

NHRESULT LControl::ForwardMenuCommand(const NotificationDistributorRCPtr&,
                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!notificationRCPtr)
        return 1;
    const WChar* id = notificationRCPtr->GetId();
    NotificationReceiverRCPtr receiverRCPtr;
    RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (rootWindowRCPtr && rootWindowRCPtr->GetHotKeyManager() &&
        rootWindowRCPtr->GetHotKeyManager()->GetKeyBindingMap().IsBound(id)) {
        receiverRCPtr = rootWindowRCPtr->GetHotKeyManager()->GetReceiver();
    } else if (LFrameworkApp* app = LFrameworkApp::GetInstance(); app != nullptr && app->GetHotKeyManager()) {
        receiverRCPtr = app->GetHotKeyManager()->GetReceiver();
    }
    SendNotificationTo(receiverRCPtr, id, nullptr);
    return 1;
}

Result LControl::ShowToolTip(bool show)
{
    RCPtr<LControl> holdRCPtr(this);
    if (!show) {
        RCPtr<LControl> childRCPtr = GetChild(QSW("toolTip"));
        if (auto* toolTip = dynamic_cast<LToolTip*>(childRCPtr.Get()))
            toolTip->Hide();
        return QS_S_OK;
    }
    const WString text = GetToolTipText();
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (text.IsEmpty() || app == nullptr || !app->GetControlFactory())
        return QS_S_OK;
    const RCPtr<LControlFactory>& factoryRCPtr = app->GetControlFactory();
    const RCPtr<LControlDescriptor> descriptorRCPtr = factoryRCPtr->FindControlDescriptor(QSW("toolTip"), nullptr);
    if (!descriptorRCPtr)
        return QS_S_OK;
    // A tooltip still showing here would keep the new one out of the children; it goes
    // first, hidden as any other, so that the new one follows it at once.
    RCPtr<LControl> oldRCPtr = GetChild(descriptorRCPtr->GetName());
    if (oldRCPtr) {
        if (auto* oldToolTip = dynamic_cast<LToolTip*>(oldRCPtr.Get()))
            oldToolTip->Hide();
        oldRCPtr->Destroy();
    }
    RCPtr<LControl> childRCPtr;
    factoryRCPtr->CreateChildControl(childRCPtr, descriptorRCPtr, holdRCPtr);
    if (!childRCPtr)
        return QS_S_OK;
    auto* toolTip = dynamic_cast<LToolTip*>(childRCPtr.Get());
    if (toolTip == nullptr || childRCPtr->GetParent().Get() != this) {
        // Not a tooltip, or not in the tree: nothing to show.
        childRCPtr->Destroy();
        return QS_S_OK;
    }
    toolTip->SetText(text);
    toolTip->Show();
    return QS_S_OK;
}

} // namespace QS
