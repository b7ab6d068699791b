// Context menus of a control: the menu descriptor, its popup, the hot-key handlers of
// its items, menus from the string table's "CONTEXT_MENU" keys, and the menu-item
// updater.
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"

namespace QS {

Result LControl::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const WString&, int32_t&) { return 1; }
const RCPtr<LMenuDescriptor>& LControl::GetContextMenuDescriptor() const { return mContextMenuDescriptorRCPtr; }
Result LControl::SetContextMenuDescriptor(const RCPtr<LMenuDescriptor>& menuRCPtr)
{
    mContextMenuDescriptorRCPtr = menuRCPtr;
    return 0;
}
Result LControl::ShowContextMenu(const RCPtr<LMenuDescriptor>&) { return 0; }
void LControl::PrepareContextMenu(const RCPtr<LPopupMenu>&) {}
Result LControl::RegisterMenuItemHandlers(const RCPtr<LMenuDescriptor>& menuRCPtr, bool)
{
    return menuRCPtr ? 0 : QS_E_INVALIDARG;
}
Result LControl::CreateMenuDescriptorsFromStrings(RCPtrArray<LMenuDescriptor>&) { return 1; }
const RCPtr<LMenuItemUpdater>& LControl::GetMenuItemUpdater() { return mMenuItemUpdaterRCPtr; }

} // namespace QS
