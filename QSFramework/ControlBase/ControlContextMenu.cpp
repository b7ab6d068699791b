// Context menus of a control: the menu descriptor, its popup, the hot-key handlers of
// its items, menus from the string table's "CONTEXT_MENU" keys, and the menu-item
// updater.
#include <algorithm>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/PopupMenu.h"

namespace QS {

namespace {

// Whether a hot key of the window or of the application fires this id.
bool IsHotKeyCommand(const LControl& control, const WChar* id)
{
    if (RCPtr<LRootWindow> rootWindowRCPtr = control.GetRootWindow()) {
        const RCPtr<LGlobalHotKeyManager>& managerRCPtr = rootWindowRCPtr->GetHotKeyManager();
        if (managerRCPtr && managerRCPtr->GetKeyBindingMap().IsBound(id))
            return true;
    }
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app != nullptr && app->GetHotKeyManager() && app->GetHotKeyManager()->GetKeyBindingMap().IsBound(id);
}

// The entries under "<prefix>." with that part of their keys taken off.
LMenuDescriptor::PathEntries EntriesUnder(const LStringTable& table, const WString& group)
{
    const WString prefix = group + WString(QSW("."));
    Array<LStringTable::IdAndText> strings;
    table.GetStringsWithPrefix(prefix, strings);
    LMenuDescriptor::PathEntries entries;
    for (uint32_t i = 0; i < strings.GetCount(); ++i)
        entries.Add({strings[i].first.MidFrom(prefix.GetLength()), strings[i].second});
    return entries;
}

void AppendMenu(const LMenuDescriptor::PathEntries& entries, RCPtrArray<LMenuDescriptor>& out)
{
    RCPtr<LMenuDescriptor> menuRCPtr;
    LMenuDescriptor::CreateFromPaths(menuRCPtr, entries);
    if (menuRCPtr)
        out.Add(menuRCPtr);
}

const WChar* const kContextMenuKey = QSW("CONTEXT_MENU");

} // namespace

Result LControl::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const WString&, MenuItemInfo&) { return 1; }

const RCPtr<LMenuDescriptor>& LControl::GetContextMenuDescriptor() const { return mContextMenuDescriptorRCPtr; }

Result LControl::SetContextMenuDescriptor(const RCPtr<LMenuDescriptor>& menuRCPtr)
{
    if (mContextMenuDescriptorRCPtr)
        RegisterMenuItemHandlers(mContextMenuDescriptorRCPtr, false);
    mContextMenuDescriptorRCPtr = menuRCPtr;
    if (mContextMenuDescriptorRCPtr)
        RegisterMenuItemHandlers(mContextMenuDescriptorRCPtr, true);
    return QS_S_OK;
}

Result LControl::RegisterMenuItemHandlers(const RCPtr<LMenuDescriptor>& menuRCPtr, bool registerHandlers)
{
    if (!menuRCPtr)
        return QS_E_INVALIDARG;
    const uint32_t count = menuRCPtr->GetItemCount();
    for (uint32_t i = 0; i < count; ++i) {
        const RCPtr<LMenuItemDescriptor> itemRCPtr = menuRCPtr->GetItem(i);
        if (itemRCPtr->GetItemCount() > 0) {
            RegisterMenuItemHandlers(itemRCPtr, registerHandlers);
            continue;
        }
        const WChar* id = itemRCPtr->GetCommandId().GetString();
        // Before Initialize the control has no table to enter handlers in.
        if (!mNotificationHandlerRCPtr || !IsHotKeyCommand(*this, id))
            continue;
        if (registerHandlers)
            mNotificationHandlerRCPtr->RegisterForAnyNotification(&LControl::ForwardMenuCommand, id);
        else
            mNotificationHandlerRCPtr->Unregister(nullptr, id);
    }
    return QS_S_OK;
}

Result LControl::ShowContextMenu(const RCPtr<LMenuDescriptor>& menuRCPtr)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr || !app->GetControlFactory())
        return QS_S_OK;
    const RCPtr<LControlFactory>& factoryRCPtr = app->GetControlFactory();
    const RCPtr<LControlDescriptor> descriptorRCPtr = factoryRCPtr->FindControlDescriptor(QSW("contextMenu"), nullptr);
    if (!descriptorRCPtr)
        return QS_S_OK;
    RCPtr<LControl> holdRCPtr(this);
    // A popup still open here holds the name the new one is made under, and the child
    // list would refuse the new one: the old one goes first.
    DestroyPendingChildren();
    if (RCPtr<LPopupMenu> oldRCPtr = RCPtr<LPopupMenu>::Downcast(GetChild(descriptorRCPtr->GetName())))
        oldRCPtr->Destroy();

    RCPtr<LControl> childRCPtr;
    factoryRCPtr->CreateChildControl(childRCPtr, descriptorRCPtr, holdRCPtr);
    if (!childRCPtr)
        return QS_S_OK;
    RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(childRCPtr);
    // Only a popup in the tree is shown; anything else made here goes again.
    if (!popupRCPtr || childRCPtr->GetParent().Get() != this) {
        childRCPtr->Destroy();
        return QS_S_OK;
    }
    popupRCPtr->SetVisible(false);
    if (mNotificationTargetRCPtr)
        popupRCPtr->SetNotificationTarget(mNotificationTargetRCPtr);
    popupRCPtr->SetMenuDescriptor(menuRCPtr);
    PrepareContextMenu(popupRCPtr);
    popupRCPtr->ShowAtMousePosition();
    return QS_S_OK;
}

void LControl::PrepareContextMenu(const RCPtr<LPopupMenu>&) {}

Result LControl::CreateMenuDescriptorsFromStrings(RCPtrArray<LMenuDescriptor>& out)
{
    if (!mStringTableRCPtr)
        return 1;
    const LStringTable& table = *mStringTableRCPtr;
    const WString contextMenu(kContextMenuKey);
    const LMenuDescriptor::PathEntries single = EntriesUnder(table, contextMenu);
    if (single.GetCount() > 0) {
        AppendMenu(single, out);
        return 1;
    }

    Array<LStringTable::IdAndText> strings;
    table.GetStringsWithPrefix(contextMenu, strings);
    std::vector<WString> groups;
    for (uint32_t i = 0; i < strings.GetCount(); ++i) {
        const WString& key = strings[i].first;
        const int32_t dot = key.Find(WString(QSW(".")));
        if (dot < 0)
            continue;
        const WString group = key.Mid(0, dot);
        bool known = false;
        for (const WString& other : groups)
            known = known || other.Compare(group, false) == 0;
        if (!known)
            groups.push_back(group);
    }
    std::sort(groups.begin(), groups.end(), [](const WString& a, const WString& b) { return a.Less(b); });
    for (const WString& group : groups)
        AppendMenu(EntriesUnder(table, group), out);
    return 1;
}

const RCPtr<LMenuItemUpdater>& LControl::GetMenuItemUpdater()
{
    if (!mMenuItemUpdaterRCPtr) {
        mMenuItemUpdaterRCPtr = new LMenuItemUpdater(RCPtr<LControl>(this));
        // The updater's link does not keep the control alive: it is cut with the last
        // outside reference (ReleaseInternalReferences).
        AddInternalReferenceLocked();
    }
    return mMenuItemUpdaterRCPtr;
}

} // namespace QS
