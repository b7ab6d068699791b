#pragma once
// A menu shown as a floating list: a checked list box in drop-down mode whose rows are
// clones of its "templateItem" (a menu item row), one list entry per item of a menu
// descriptor. It is the context menu of a control (made from the application's
// "contextMenu" control descriptor as a child of the clicked control), and the list
// of a menu bar or a combo menu.
//
//   popupRCPtr->SetNotificationTarget(targetRCPtr);   // else the nearest non-popup ancestor
//   popupRCPtr->SetMenuDescriptor(menuRCPtr);         // cloned; hot-key texts filled in
//   popupRCPtr->ShowAtMousePosition();
//
// Items with sub-items open a cascading submenu: another popup of the same descriptor,
// made as a child of this one, showing the parent's item itself as its menu. Choosing
// an item sends the item's notification id with a pooled LMenuActivationParam (the menu
// that holds the item and its index) straight to the target, and the root popup
// announces NID_ITEM_ACTIVATED; then the whole cascade closes from its root, each popup
// destroyed at its parent's next idle pass. A popup whose closing flag is off (a combo
// menu's) is only hidden. The item states come from the target control's
// UpdateMenuItem each time the popup shows.
//
// The row template may lack its "checkBox" and "hotKeyLabel" children (the panel's
// own has neither): a missing part adds nothing to the widths and its steps are
// skipped.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/Controls/CheckedListBox.h"

namespace QS {

class LMenuItemUpdater;
class LNotificationQueue;

class LPopupMenu : public LCheckedListBox {
public:
    // How long the pointer rests on an item before its submenu opens or the open one
    // closes, in milliseconds.
    static constexpr uint32_t kHoverDelayMs = 250;

    LPopupMenu(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LPopupMenu() override;

    // --- Control operations ------------------------------------------------------------
    // Its own handlers first (once initialised), then the checked list box's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the checked list box's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // A shown popup that has or contains the focus closes first, unless the popup moves
    // the focus itself (ignore-next-focus) or its closing flag is off.
    Result SetFocus(bool forward) override;
    // Focus loss closes a shown root popup; showing refreshes the item states; hiding
    // closes a root popup's submenu.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // The list box's, then the rows are built again for the menu.
    Result ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr) override;
    // Does nothing: a click on a row never moves the focus to the popup.
    Result GetNextFocusInChain(const RCPtr<LControl>& childRCPtr) override;
    // The list box's hover tracking, then a drag leaving the popup presses the menu of
    // the cascade (or the combo menu) under the pointer.
    void OnMouseMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override;
    // Left, Right and Escape for the cascade (always handled); the rest to the list box.
    Result HandleKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // The hover timer.
    void OnIdle() override;
    // The checked list box's, drop-down mode, passive check boxes, a focus boundary and
    // the menu from the string table (whose answer this is).
    Result Initialize() override;
    // Drawn over everything, hidden, and the size limits once more.
    int32_t OnInitialized() override;

    // --- List box operations -----------------------------------------------------------
    // Keeps a submenu's parent on its item and starts or stops the hover timer.
    void OnSelectionChanged() override;
    // Opens a submenu or activates the caret item; whether the list box goes on.
    bool OnItemActivation() override;
    // The checked list box's, then the status-text link on the new row.
    Result AddItemControl() override;
    // The checked list box's, then the row's hot-key text, separator, enabled state and
    // check look.
    Result UpdateItemControl(int32_t index, int32_t& slot) override;
    // GetMenuItemWidth, so that the list's own record of the widest item agrees.
    int32_t GetItemWidth(uint32_t index) override;
    // Rows and separators, each at its own height.
    int32_t GetContentHeight() override;
    // Enabled and not a separator; false past the menu's items.
    bool IsItemSelectable(uint32_t index) const override;
    // QS_E_NOTIMPL: a menu is never sorted.
    Result SwapItemEntries(uint32_t a, uint32_t b) override;

    // The label's width in the rows' font, the hot-key text's in the "hotKeyLabel"
    // font, and the text margin; 0 without a menu or past its items.
    virtual int32_t GetMenuItemWidth(uint32_t index);

    // --- The menu ----------------------------------------------------------------------
    // Keeps a clone, fills in hot-key texts and builds the rows; the build's answer.
    // QS_E_INVALIDARG for null, nothing changed.
    Result SetMenuDescriptor(const RCPtr<LMenuDescriptor>& menuRCPtr);
    const RCPtr<LMenuDescriptor>& GetMenuDescriptor() const { return mMenuRCPtr; }
    // One entry per item, the text margin measured once, the width to the widest item.
    // 1 without rows; 0.
    Result RebuildItems();
    // Hot-key texts for the items that have none, from the bindings in force for the
    // target. QS_E_FAIL without a menu, a target, or (with an explicit target) a root
    // window.
    Result FillHotKeyTexts(const RCPtr<LMenuDescriptor>& menuRCPtr);
    // Asks the updater's control about every plain item, last first.
    void UpdateItemStates();
    // The updater asked for item states in place of the target control's: a menu bar's
    // popups ask the bar.
    void SetItemUpdater(const RCPtr<LMenuItemUpdater>& updaterRCPtr);
    // QS_E_INVALIDARG past the items; 1 unchanged; else 0 after the row was refreshed.
    Result ApplyItemInfo(uint32_t index, const MenuItemInfo& info);
    // The menu from the popup's string table. 1 without a table; QS_E_INVALIDARG when
    // it yields no menu.
    Result BuildFromStringTable();
    // Activations are posted into that queue. QS_E_INVALIDARG for null, QS_E_FAIL when a
    // target is set.
    Result SetNotificationTargetFrom(const RCPtr<LNotificationQueue>& queueRCPtr);
    // The explicit target, else the nearest ancestor that is not a popup.
    NotificationReceiverRCPtr GetMenuTarget() const;

    // --- Showing, the cascade, activation ------------------------------------------------
    // At the pointer, kept inside the root window; shown and focused. 0.
    Result ShowAtMousePosition();
    // Where a popup of that size goes for a pointer, in root coordinates, per axis.
    static IntPoint PlaceAtPointer(const IntPoint& pointer, const IntPoint& popupSize, const IntPoint& rootSize);
    // The submenu's offsets from its item's rectangle (this popup's client
    // coordinates), the root position of this popup's client area, the submenu's size
    // and the root's.
    static IntPoint PlaceSubmenu(const DoubleRect& itemRect, const IntPoint& clientRootPosition,
                                 const IntPoint& submenuSize, const IntPoint& rootSize);
    // QS_E_INVALIDARG for an item without sub-items; else 0 with the submenu shown.
    Result OpenSubmenu(uint32_t index);
    // Shows the parent popup's item (not a clone) as this popup's menu. QS_E_INVALIDARG
    // when the parent is no popup or the item has no sub-items.
    Result SetMenuFromParentItem(uint32_t index);
    // Hides the open submenu (and its own) and queues it for destruction.
    void CloseSubmenu();
    // Closes the cascade from its root; the root asks its parent to destroy it.
    void CloseMenu();
    // The caret item: focus back inside a menu bar, hidden, NID_ITEM_ACTIVATED from the
    // root popup and the item's id to the target, closed.
    Result ActivateMenuItem();
    bool IsSubmenu() const;
    const RCPtr<LPopupMenu>& GetSubmenu() const { return mSubmenuRCPtr; }
    bool IsClosing() const { return mClosing; }
    bool IsHoverTimerRunning() const { return mHoverTimerRunning; }
    void SetCloseOnActivation(bool close) { mCloseOnActivation = close; }
    bool GetCloseOnActivation() const { return mCloseOnActivation; }
    // Set before the popup itself moves the focus; cleared by the next SetFocus.
    void SetIgnoreNextFocus() { mIgnoreNextFocus = true; }

protected:
    // Status texts of hovered rows.
    NHRESULT OnItemHoverCondition(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr);
    // The absolute size limits from the current size where the layout sets none; the
    // text margin to be measured again.
    void ApplySizeLimits();
    void StartHoverTimer();
    void StopHoverTimer();
    // The popup at the root of this cascade.
    RCPtr<LPopupMenu> GetRootPopup();
    // The open submenu's first selectable row, alone.
    void SelectFirstSubmenuRow();

    // Declared in reverse of the order in which the destructor releases them: the
    // handler table first, the item updater last.
    RCPtr<LMenuItemUpdater> mItemUpdaterRCPtr;
    // The item whose submenu is open, and that submenu's popup.
    RCPtr<LMenuDescriptor> mSubmenuItemRCPtr;
    RCPtr<LPopupMenu> mSubmenuRCPtr;
    RCPtr<LMenuDescriptor> mMenuRCPtr;
    RCPtr<LNotificationHandler<LPopupMenu>> mPopupMenuHandlerRCPtr;
    bool mHoverTimerRunning = false;
    // Milliseconds of the application clock when the hover timer started.
    uint32_t mHoverStart = 0;
    bool mIgnoreNextFocus = false;
    bool mCloseOnActivation = true;
    bool mClosing = false;
    int32_t mSeparatorHeight = 0;
    int32_t mSeparatorCount = 0;
};

} // namespace QS
