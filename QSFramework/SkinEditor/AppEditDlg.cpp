#include "QSFramework/SkinEditor/AppEditDlg.h"

#include <stdexcept>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

LAppEditDlg::LAppEditDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LAppEditDlg::~LAppEditDlg() = default;

bool LAppEditDlg::CloseEditor()
{
    RCPtr<LControl> holdRCPtr(this);
    return EndDialog(2);
}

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

Result ExportOpenAppEditor() { return FindOpenAppEditDialog() ? QS_E_NOTIMPL : QS_E_FAIL; }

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
