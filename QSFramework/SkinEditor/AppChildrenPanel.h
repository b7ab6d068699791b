#pragma once
// The application editor's list of one application skin's top-level controls, with
// their classes. Add, edit and remove change the skin's top-level descriptors through
// the child-control dialog and a question, then distribute NID_VALUE_CHANGE; the
// context menu's two go-to commands open the control edit dialog on the chosen control
// through the application editor, without and with a preview window.
//
//   childrenPanelRCPtr->SetAppSkin(skinRCPtr);
//
// The panel edits the skin it is given in place. A control is found by its name, the
// last of that name when several share it, as the rows show names only. The context
// menu comes from the panel's own string table ("CONTEXT_MENU" keys, given by the
// descriptor that places it); its commands act only when the panel sits in an
// application editor.
//
// A layout that lacks the list, one of its two columns or a button, or holds one of
// another class, makes Initialize answer QS_E_FAIL; the panel then does nothing (the
// setter answers QS_E_FAIL after its argument check).
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LButton;
class LControlDescriptor;
class LMultiColumnListBox;

class LAppChildrenPanel : public LPanel {
public:
    LAppChildrenPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAppChildrenPanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The panel's result when that fails; then the children bound with the headings
    // "Control Class" and "Control Name", the handlers and the context menu. QS_E_FAIL
    // for a missing child or one of another class; a context-menu command that cannot
    // be entered raises Failed Result.
    Result Initialize() override;

    // Stores the skin and lists its top-level controls. 0; QS_E_INVALIDARG for a null
    // skin.
    Result SetAppSkin(const RCPtr<LAppSkin>& skinRCPtr);

protected:
    // Add, edit or remove, by the button that sent it. 1.
    NHRESULT OnButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);
    // The edit and remove buttons follow the selected row. 0.
    NHRESULT OnSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);
    // The clicked row becomes selected and the context menu opens. 1.
    NHRESULT OnItemRightClick(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);
    // NID_MENU_GOTO_CHILD and NID_MENU_GOTO_CONTROL open the selected row's control in
    // the application editor, without and with a preview; other items do nothing. 1.
    NHRESULT OnContextMenuItem(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);

private:
    void BindChildren();
    void SetUpContextMenu();
    void EnableButtons();
    void NotifyValueChange();
    // The list shown again from the skin, the row selected before kept where it still is.
    void Refill();
    // The index of the last top-level descriptor of that name; -1 when none.
    int32_t FindControlIndex(const WString& name) const;
    WString SelectedName() const;
    void AddOrEdit(bool edit);
    void Remove();

    RCPtr<LNotificationHandler<LAppChildrenPanel>> mHandlerRCPtr;
    RCPtr<LMultiColumnListBox> mListRCPtr;
    RCPtr<LButton> mAddRCPtr;
    RCPtr<LButton> mEditRCPtr;
    RCPtr<LButton> mRemoveRCPtr;
    RCPtr<LAppSkin> mSkinRCPtr;
    bool mUpdating = false;
    bool mComplete = false;
};

} // namespace QS
