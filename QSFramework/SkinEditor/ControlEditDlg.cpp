#include "QSFramework/SkinEditor/ControlEditDlg.h"

#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/TabControl.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"
#include "QSFramework/SkinEditor/LookEditPanel.h"
#include "QSFramework/SkinEditor/SizeOrPositionPanel.h"

namespace QS {

LControlEditDlg::LControlEditDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LControlEditDlg::~LControlEditDlg() = default;

void LControlEditDlg::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    LDialog::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LControlEditDlg::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return LDialog::Detach(distributorRCPtr, id);
}

void LControlEditDlg::OnAttachedToRootWindow() { LDialog::OnAttachedToRootWindow(); }

Result LControlEditDlg::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const WString&, MenuItemInfo&) { return 0; }

Result LControlEditDlg::Initialize() { return LDialog::Initialize(); }

void LControlEditDlg::OnDialogEnded() {}

Result LControlEditDlg::ReleaseInternalReferences() { return LDialog::ReleaseInternalReferences(); }

void LControlEditDlg::AddChildMenuItems(const RCPtr<LMenuDescriptor>&, const RCPtr<LControlDescriptor>&) {}

RCPtr<LControlEditDlg> LControlEditDlg::OpenChildFromMenuItem(const RCPtr<LMenuItemDescriptor>&) { return nullptr; }

RCPtr<LControlEditDlg> LControlEditDlg::OpenChildByName(const WString&) { return nullptr; }

RCPtr<LFontDescriptor> LControlEditDlg::GetEffectiveFont() { return LFontDescriptor::CreateDefault(); }

void LControlEditDlg::GetInheritableFonts(RCPtr<LFontDescriptor>&, RCPtr<LFontDescriptor>&) {}

RCPtr<LControlEditDlg> OpenControlEditDialogForDescriptor(const RCPtr<LControlDescriptor>&, const StringArrayT<WChar, char>&)
{
    return nullptr;
}

RCPtr<LControlEditDlg> OpenControlEditDialogForControl(const RCPtr<LControl>&) { return nullptr; }

RCPtr<LControlEditDlg> FindControlEditDialogForControl(const RCPtr<LControl>&) { return nullptr; }

WString GetControlPath(const RCPtr<LControlDescriptor>&) { return WString(); }

void GetControlAncestorPath(const RCPtr<LControl>&, StringArrayT<WChar, char>&) {}

bool CloseAllControlEditDialogs() { return true; }

bool AnyControlEditDialogOpen() { return false; }

int32_t GetControlEditDialogCount() { return 0; }

RCPtr<LControlEditDlg> GetControlEditDialog(int32_t) { return nullptr; }

RCPtr<LFontDescriptor> GetControlFontDescriptor(const RCPtr<LControl>&) { return LFontDescriptor::CreateDefault(); }

void GetInheritedFontsFromPath(const StringArrayT<WChar, char>&, RCPtr<LFontDescriptor>&, RCPtr<LFontDescriptor>&) {}

} // namespace QS
