#pragma once
// The skin editor's list panel for one of three jobs, told by the children its layout
// holds (whatever class name made it): a control's create parameters, a string table
// in the languages the running application lists, or a control's children with their
// layout order. Rows are added, edited and removed through the editor's entry dialogs;
// NID_VALUE_CHANGE follows every change the user makes, never a setter's refill.
//
//   panelRCPtr->SetStringTable(workingRCPtr->GetStringTable());
//   ... NID_VALUE_CHANGE from the panel after each user edit ...
//
// The panel edits the objects it is given in place; it saves nothing itself. An edit
// finds its entry by the row the user chose: a string entry whose id the user changed
// moves to the new id with its texts in the other languages, and a child is taken by
// its row, so a child without a name is replaced by its edit, not doubled. The order
// cells of a child row (lOrder, tabStop, zOrder) are edited in place and re-sort the
// control skin's children without refilling the list.
//
// The child-view panel's context menu comes from its own string table ("CONTEXT_MENU"
// keys, given by the descriptor that places it); its NID_MENU_GOTO_CHILD item opens the
// editor of the current row's child through the control edit dialog that holds the
// panel.
//
// A layout that lacks a required child, or holds one of another class, makes Initialize
// answer QS_E_FAIL; every later operation then does nothing (the setters answer
// QS_E_FAIL after their own argument check).
//
// Threading: the user-interface thread only.
#include <cstdint>
#include <functional>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LButton;
class LCheckedComboBox;
class LControlDescriptor;
class LCreateParamTable;
class LStringTable;

class LControlEditStringPropertyPanel : public LPanel {
public:
    // What the layout made the panel edit.
    enum class Role : int32_t { CreateParams = 0, StringTable = 1, Children = 2 };

    LControlEditStringPropertyPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LControlEditStringPropertyPanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The child view's context-menu command that cannot be entered raises Failed Result
    // to the caller; a runtime error on the way is QS_E_FAIL.
    Result Initialize() override;

    Role GetRole() const { return mRole; }

    // String-table role: the application and skin whose languages the panel offers.
    Result SetApplicationDescriptor(const RCPtr<LApplicationDescriptor>& applicationRCPtr, const AppSkinName& skinName);
    // Child-view role: the descriptor whose control skin's children are listed and edited.
    Result SetControlDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    // String-table role: the table shown and edited in place.
    Result SetStringTable(const RCPtr<LStringTable>& tableRCPtr);
    // Create-parameter role: the table shown and edited in place.
    Result SetCreateParamTable(const RCPtr<LCreateParamTable>& tableRCPtr);

protected:
    // Add, edit or remove, by the button that sent it. 1.
    NHRESULT OnButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);
    // A cell edited in place (the order cells re-sort the children), or the panel's own
    // change: NID_VALUE_CHANGE unless a setter is refilling. 0.
    NHRESULT OnItemEdited(const NotificationDistributorRCPtr& distributorRCPtr,
                          const ConstNotificationRCPtr& notificationRCPtr);
    // The edit and remove buttons follow the current row. 0.
    NHRESULT OnSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);
    // The language chosen (rows in it) or a check turned over (the application's
    // locales). 1.
    NHRESULT OnLanguageChange(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);
    // The clicked row becomes current and the context menu opens. 1.
    NHRESULT OnItemRightClick(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);
    // An order cell's number editor: no auto-repeat, the column's range. 0.
    NHRESULT OnItemControlCreated(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr);
    // NID_MENU_GOTO_CHILD opens the current row's child; other items do nothing. 1.
    NHRESULT OnContextMenuItem(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);

private:
    bool IsComplete() const { return mComplete; }
    void BindChildren();
    void SetUpContextMenu();
    void SetUpOrderColumns();
    void ShapeOrderEditor(const RCPtr<LRefCountedObject>& itemRCPtr, int32_t column);
    void EnableButtons();
    // NID_VALUE_CHANGE from the panel, as the handler would send it.
    void Notify();
    void SelectRow(int32_t row);
    // The row made current after a refill that lost it: the old index, or the last row.
    void SelectRowNear(int32_t row);
    // A refill after which the row current before it is current again (or the last row).
    void RefillKeepingCurrentRow(const std::function<void()>& refill);

    void AddOrEditCreateParam(bool edit);
    void RemoveCreateParam();
    void AddOrEditString(bool edit);
    void RemoveString();
    void RefreshStrings();
    void AddOrEditChild(bool edit);
    void RemoveChild();
    // The child a row shows; empty for a row that is gone from the control skin.
    RCPtr<LControlDescriptor> ChildOfRow(int32_t row) const;
    int32_t ChildIndexOf(const LControlDescriptor* child) const;

    // The language items from the last to the first: checked when the application lists
    // them, dropped when `dropUnlisted` and it does not; then the language shown is the
    // one chosen before while it is offered, else the application's current one, else the
    // first listed. Without an application nothing is checked or dropped.
    void ShowLanguages(const LApplicationDescriptor* application, bool dropUnlisted);
    uint32_t CurrentLanguage() const;
    bool ConfirmRemoval(const WChar* format, const WString& text, const WChar* caption) const;

    RCPtr<LNotificationHandler<LControlEditStringPropertyPanel>> mHandlerRCPtr;
    Role mRole = Role::CreateParams;
    RCPtr<LButton> mAddRCPtr;
    RCPtr<LButton> mEditRCPtr;
    RCPtr<LButton> mRemoveRCPtr;
    RCPtr<LMultiColumnListBox> mListRCPtr;
    RCPtr<LCheckedComboBox> mLanguageRCPtr;
    RCPtr<LControlDescriptor> mDescriptorRCPtr;
    RCPtr<LStringTable> mStringTableRCPtr;
    RCPtr<LCreateParamTable> mCreateParamsRCPtr;
    RCPtr<LApplicationDescriptor> mApplicationRCPtr;
    RCPtr<LAppSkin> mAppSkinRCPtr;
    AppSkinName mAppSkinName;
    bool mUpdating = false;
    bool mComplete = false;
};

} // namespace QS
