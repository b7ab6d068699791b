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
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LControlDescriptor;
class LCreateParamTable;
class LStringTable;

class LControlEditStringPropertyPanel : public LPanel {
public:
    // What the layout made the panel edit.
    enum class Role : int32_t { CreateParams = 0, StringTable = 1, Children = 2 };

    LControlEditStringPropertyPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LControlEditStringPropertyPanel() override;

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

private:
    Role mRole = Role::CreateParams;
};

} // namespace QS
