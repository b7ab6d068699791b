#pragma once
// A drop-down button that opens its child "popupMenu" under itself, as the entries of
// a menu bar do: a press opens the menu, a second press closes it, a press dragged into
// the menu and released on an item chooses it, and while one combo menu is open the
// pointer moving onto a sibling combo menu moves the open menu there. The popup stays a
// child: the combo menu hides it rather than letting it close itself.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/DropDownControl.h"

namespace QS {

class LPopupMenu;

class LComboMenu : public LDropDownControl {
public:
    LComboMenu(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LComboMenu() override;

    // Its own handlers first, then the drop-down control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the drop-down control's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    Result Initialize() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;

    bool IsDropDownVisible() const override;
    // Always 0.
    Result ShowDropDown(bool show) override;
    // The child "popupMenu" as a popup menu; empty when it is missing or of another class.
    RCPtr<LPopupMenu> GetPopupMenuChild() const;

protected:
    // The popup hid itself after a choice: the menu is closed.
    NHRESULT OnPopupItemActivated(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr);
    // The popup was shown or hidden by someone else: the look follows.
    NHRESULT OnPopupVisibilityChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr);
    // 3 disabled, 2 open, 1 hovered, else 0.
    void UpdateLook();
    // The sibling combo menu whose menu is open, searched from the last child to the
    // first; null when none is.
    RCPtr<LComboMenu> FindOpenSibling() const;

    RCPtr<LNotificationHandler<LComboMenu>> mComboMenuHandlerRCPtr;
    // The last left press, in the popup's coordinates as it lay then.
    DoublePoint mPopupPressPoint;
};

} // namespace QS
