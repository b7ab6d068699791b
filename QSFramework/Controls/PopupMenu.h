#pragma once
// A menu shown as a floating list of item controls, one per item of a menu descriptor:
// the context menu of a control, made from the application's "contextMenu" control
// descriptor as a child of the clicked control. Choosing an item sends the item's
// notification id, with a menu activation payload (this menu and the item's index),
// straight to the notification target; the popup then closes, which asks its parent
// to destroy it at the parent's next idle pass. Losing the focus closes it too.
//
//   popupRCPtr->SetNotificationTarget(targetRCPtr);
//   popupRCPtr->SetMenuDescriptor(menuRCPtr);
//   popupRCPtr->ShowAtMousePosition();
//
// It is a checked list box: the list's record operations stand ready for the menu's
// items, and an item is selectable when it is enabled and no separator.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/Controls/CheckedListBox.h"

namespace QS {

class LPopupMenu : public LCheckedListBox {
public:
    // One row of the popup, showing one item's label; a click on it activates the item.
    class ItemControl : public LControl {
    public:
        ItemControl(const RCPtr<LControl>& parentRCPtr, const WString& name, uint32_t index);
        // A row with its layout, ready for notifications, as the popup's last child; null
        // when the popup refuses it.
        static RCPtr<ItemControl> Make(const RCPtr<LPopupMenu>& popupRCPtr, uint32_t index);
        uint32_t GetIndex() const { return mIndex; }
        void HandleLeftClick(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
        // A row has no looks of its own, yet takes the clicks anywhere on it.
        bool IsTransparentAtPoint(const IntPoint&) override { return false; }

    private:
        uint32_t mIndex;
    };

    // Height of a row in logical pixels.
    static constexpr double kItemHeight = 20.0;

    LPopupMenu(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LPopupMenu() override;

    // Keeps the menu and makes one item control per item, in place of the earlier ones;
    // the popup's height follows the rows. QS_E_INVALIDARG for null, nothing changed.
    Result SetMenuDescriptor(const RCPtr<LMenuDescriptor>& menuRCPtr);
    const RCPtr<LMenuDescriptor>& GetMenuDescriptor() const { return mMenuRCPtr; }
    uint32_t GetItemControlCount() const { return mItemControls.GetCount(); }
    // Null past the rows.
    RCPtr<ItemControl> GetItemControl(uint32_t index) const;

    // At the mouse, moved back inside the root window per axis; shown and focused.
    void ShowAtMousePosition();
    // Hides the popup, sends the item's id with the activation payload to the target and
    // closes. QS_E_INVALIDARG without such an item, for a separator or a disabled item.
    Result ActivateMenuItem(uint32_t index);
    // Hidden and queued for destruction at the parent; once.
    void CloseMenu();
    bool IsClosing() const { return mClosing; }

    // Its own handlers first, then the checked list box's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the checked list box's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Enabled and not a separator; false past the menu's items.
    bool IsItemSelectable(uint32_t index) const override;

    // Focusable, and a focus boundary: an unfocusable ancestor does not keep it out.
    Result Initialize() override;
    // Drawn over everything, and hidden until shown.
    int32_t OnInitialized() override;
    // Losing the focus closes a shown popup.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;

protected:
    RCPtrArray<ItemControl> mItemControls;
    // The six references, declared in reverse of the order in which the destructor
    // releases them: the handler table first, the item updater last.
    RCPtr<LMenuItemUpdater> mItemUpdaterRCPtr;
    // Where the cascade's commands go; empty: the nearest ancestor that is no popup.
    RCPtr<LNotificationReceiver> mCascadeTargetRCPtr;
    // The item whose submenu is open, and that submenu's popup.
    RCPtr<LMenuDescriptor> mSubmenuItemRCPtr;
    RCPtr<LPopupMenu> mSubmenuRCPtr;
    RCPtr<LMenuDescriptor> mMenuRCPtr;
    RCPtr<LNotificationHandler<LPopupMenu>> mPopupMenuHandlerRCPtr;
    bool mHoverTimerRunning = false;
    // Set before the popup itself moves the focus, so that the move does not close it.
    bool mIgnoreNextFocus = false;
    bool mCloseOnActivation = true;
    bool mClosing = false;
    int32_t mSeparatorHeight = 0;
    int32_t mSeparatorCount = 0;

private:
    void RemoveItemControls();
};

} // namespace QS
