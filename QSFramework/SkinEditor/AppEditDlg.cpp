#include "QSFramework/SkinEditor/AppEditDlg.h"

#include <stdexcept>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/AppChildrenPanel.h"
#include "QSFramework/SkinEditor/AppSkinsPanel.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"

namespace QS {

LAppEditDlg::LAppEditDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LAppEditDlg::~LAppEditDlg() = default;

void LAppEditDlg::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    LDialog::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LAppEditDlg::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return LDialog::Detach(distributorRCPtr, id);
}

void LAppEditDlg::OnAttachedToRootWindow() { LDialog::OnAttachedToRootWindow(); }

Result LAppEditDlg::UpdateMenuItem(const RCPtr<LMenuDescriptor>& menuRCPtr, int32_t itemIndex, const WString& itemId,
                                   MenuItemInfo& info)
{
    return LDialog::UpdateMenuItem(menuRCPtr, itemIndex, itemId, info);
}

Result LAppEditDlg::Initialize() { return LDialog::Initialize(); }

Result LAppEditDlg::ReleaseInternalReferences() { return LDialog::ReleaseInternalReferences(); }

void LAppEditDlg::FillFromApplication() {}

void LAppEditDlg::ShowSkin(const RCPtr<LAppSkin>&) {}

Result LAppEditDlg::UpdateTitle() { return QS_S_OK; }

void LAppEditDlg::TakeSnapshot() {}

bool LAppEditDlg::HasUnsavedEdits() const { return false; }

Result LAppEditDlg::OpenChildEditor(RCPtr<LControlEditDlg>& dialogRCPtr, const WString&, bool)
{
    dialogRCPtr = nullptr;
    return QS_E_FAIL;
}

NHRESULT LAppEditDlg::OnAppNameValidating(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LAppEditDlg::OnSkinSelectionChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LAppEditDlg::OnDescriptorChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LAppEditDlg::OnFontChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

NHRESULT LAppEditDlg::OnGotoChild(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }

RCPtr<LApplicationDescriptor> CloneApplicationDescriptor(const RCPtr<LApplicationDescriptor>&) { return nullptr; }

RCPtr<LAppEditDlg> FindOpenAppEditDialog()
{
    LFrameworkApp* application = LFrameworkApp::GetInstance();
    if (application == nullptr)
        return nullptr;
    for (int32_t i = application->GetRootWindowCount(); i-- > 0;) {
        if (auto* editor = dynamic_cast<LAppEditDlg*>(application->GetRootWindow(i)->GetRootControl().Get()))
            return RCPtr<LAppEditDlg>(editor);
    }
    return nullptr;
}

RCPtr<LAppEditDlg> OpenAppEditDialog()
{
    LFrameworkApp* application = LFrameworkApp::GetInstance();
    if (application == nullptr)
        return nullptr;
    // One editor at a time: an open one comes to the front.
    if (RCPtr<LAppEditDlg> editorRCPtr = FindOpenAppEditDialog()) {
        if (const RCPtr<LRootWindow>& windowRCPtr = editorRCPtr->GetRootWindow()) {
            if (IWindowOSServices* services = windowRCPtr->GetWindowServices())
                services->BringToTop();
        }
        return editorRCPtr;
    }
    RCPtr<LRootWindow> windowRCPtr;
    try {
        if (application->CreateRootWindow(windowRCPtr, WString(QSW("AppEditDlg")), 0) != QS_S_OK || !windowRCPtr)
            return nullptr;
    } catch (const std::runtime_error&) {
        // An application whose descriptor holds no editor: a menu command asking for it
        // finds none rather than failing in its handler.
        return nullptr;
    }
    return RCPtr<LAppEditDlg>(dynamic_cast<LAppEditDlg*>(windowRCPtr->GetRootControl().Get()));
}

} // namespace QS
