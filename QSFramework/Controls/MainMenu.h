#pragma once
// A menu bar: a row of combo menus ("entries"), each opening the popup menu it holds as
// its "popupMenu" child. Entries declared in the skin come first ("fixed" entries);
// the others are made at run time as clones of a template entry, one per menu, each
// placed to the right of its predecessor. The template is the child "templateMenu"
// (taken out of the tree once read), else the first fixed entry's descriptor.
//
//   bar->SetMenuItemUpdater(editorRCPtr->GetMenuItemUpdater());  // item states, edit commands
//   bar->InsertMenuAt(bar->GetEntryCount() - fixed, QSW("View"), QSW("View"), viewMenuRCPtr);
//
// Menus also come from the bar's string table: the "CONTEXT_MENU" menus (as a control's
// context menus are read) labelled by the "MENU_LABEL.<n>" texts, made only when the
// counts agree. Chosen commands are posted into the window's notification queue and
// delivered on its next idle pass; the control that had the focus before the bar took
// it gets it back. No two entries ever share a name, also while menus are inserted.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LComboMenu;
class LControlDescriptor;
class LMenuDescriptor;
class LMenuItemUpdater;

class LMainMenu : public LControl {
public:
    // Where a template entry is found.
    static constexpr const WChar* kTemplateName = QSW("templateMenu");
    // A "MENU_LABEL." number above this is a typing error, as for a list's "ITEM." keys:
    // it must not size the label list.
    static constexpr int32_t kMaxMenuLabel = 65535;

    LMainMenu(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LMainMenu() override;

    // --- Control operations ------------------------------------------------------------
    // Its own handlers first (once initialised), then the control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the control's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The template and the fixed entries, then the menus of the string table. The
    // control's answer.
    Result Initialize() override;
    // Routes the popups into the window's queue when the bar was made inside a window
    // already (no attachment follows then).
    int32_t OnInitialized() override;
    // Saves the window's last focus control when the bar comes to contain the focus.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // The saved focus control when it takes edit commands, else the parent's target.
    RCPtr<LControl> GetEditTarget() override;
    // To the delegate's control: 1 without a delegate, QS_E_FAIL when its control is gone.
    Result UpdateMenuItem(const RCPtr<LMenuDescriptor>& menuRCPtr, int32_t itemIndex, const WString& itemId,
                          MenuItemInfo& info) override;
    // Every entry's popup posts into the window's queue (a popup with a target keeps it).
    void OnAttachedToRootWindow() override;
    // Lets go of the saved focus control: it belongs to the window being left, and
    // holding it (the root control, say) would keep that window's tree alive.
    void OnDetachingFromRootWindow() override;
    // The saved focus control, then the control's.
    Result ReleaseInternalReferences() override;
    // Entries made from menus are made again, with their names, labels and menus, after
    // the skin was applied. The control's answer.
    Result ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr) override;
    // On a skin change: existing children as the control does it; a descriptor without a
    // control makes nothing (a "templateMenu" one becomes the template): 0.
    Result CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                              const RCPtr<LControlDescriptor>& descriptorRCPtr) override;

    // --- Entries -----------------------------------------------------------------------
    // An entry index counts every entry; a menu index only those made from menus.
    uint32_t GetEntryCount() const;
    uint32_t GetFixedEntryCount() const { return mFixedEntryCount; }
    // Null for a bad index.
    RCPtr<LComboMenu> GetEntry(uint32_t entryIndex) const;
    // The menu the entry's popup shows; null for a bad index.
    RCPtr<LMenuDescriptor> GetMenuDescriptor(uint32_t entryIndex) const;
    // QS_E_INVALIDARG past the entries; otherwise the popup's answer.
    Result SetMenuDescriptor(uint32_t entryIndex, const RCPtr<LMenuDescriptor>& menuRCPtr);
    // The control that decides item states and receives edit commands. 1 when it is the
    // delegate already, else 0.
    Result SetMenuItemUpdater(const RCPtr<LMenuItemUpdater>& updaterRCPtr);
    // Before the entry that has that menu index now (at the end for the menu count).
    // QS_E_INVALIDARG past the count; otherwise InsertMenuBefore's answer.
    Result InsertMenuAt(uint32_t menuIndex, const WString& name, const WString& label,
                        const RCPtr<LMenuDescriptor>& menuRCPtr);
    // Before the entry of that name (at the end for an empty one): the new entry's menu
    // index. QS_E_INVALIDARG for an unknown name or a fixed entry; AddEntry's failure.
    Result InsertMenuBefore(const WString& beforeName, const WString& name, const WString& label,
                            const RCPtr<LMenuDescriptor>& menuRCPtr);
    // A new entry at the end from the template. QS_E_INVALIDARG when a child has the name;
    // QS_E_FAIL without a template or when it makes no combo menu.
    Result AddEntry(const WString& name);

    const RCPtr<LControl>& GetSavedFocusControl() const { return mSavedFocusRCPtr; }
    const RCPtr<LControlDescriptor>& GetEntryTemplate() const { return mTemplateRCPtr; }

protected:
    // Focus back to the saved control once an entry's popup activated an item.
    NHRESULT OnPopupItemActivated(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr);
    // What every entry needs from the bar: a focus scope of its own (the bar's flags do not
    // stop it), its item updater, the focus hand-back, and
    // (when routed) the window's queue as its target.
    void PrepareEntry(const RCPtr<LComboMenu>& entryRCPtr, bool routeToWindow);
    // Posts the entry's commands into the window's queue when the bar is in a window
    // with a root control; a popup with a target keeps it.
    void RouteToWindow(const RCPtr<LComboMenu>& entryRCPtr);
    // The labels and menus of the string table, made into entries when the counts agree.
    void CreateMenusFromStrings();
    // Renames through the parent's child list; while the name is taken by a sibling, "_"
    // is added until it is free. The name it got.
    WString RenameEntry(const RCPtr<LControl>& entryRCPtr, const WString& name);
    // The entry's position among the entries, searched from the last; -1 for none.
    int32_t FindEntry(const WString& name) const;

    RCPtr<LNotificationHandler<LMainMenu>> mMainMenuHandlerRCPtr;
    RCPtr<LControl> mSavedFocusRCPtr;
    RCPtr<LControlDescriptor> mTemplateRCPtr;
    RCPtr<LMenuItemUpdater> mDelegateRCPtr;
    uint32_t mFixedEntryCount = 0;
    bool mTemplateFromChild = false;
};

} // namespace QS
