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
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"

namespace QS {

class LPopupMenu : public LControl {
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

    // Focusable, and a focus boundary: an unfocusable ancestor does not keep it out.
    Result Initialize() override;
    // Drawn over everything, and hidden until shown.
    int32_t OnInitialized() override;
    // Losing the focus closes a shown popup.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;

private:
    void RemoveItemControls();

    RCPtr<LMenuDescriptor> mMenuRCPtr;
    RCPtrArray<ItemControl> mItemControls;
    bool mClosing = false;
};

} // namespace QS
