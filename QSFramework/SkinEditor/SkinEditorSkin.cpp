/*
 * Makes the editor's windows with the skin carried by the running application's descriptor. Both
 * window makers go through CreateEditorWindow, which looks the skin up afresh each time, and both
 * turn a success without a window into QS_E_FAIL, so a non-negative answer from them means that
 * out is set.
 */
#include "QSFramework/SkinEditor/SkinEditorSkin.h"

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/ControlFactory.h"

namespace QS {

const RCPtr<LAppSkin>& GetSkinEditorSkin()
{
    // The answer is a reference, so the null case needs an object that outlives the call.
    static const RCPtr<LAppSkin> none;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr || !app->GetControlFactory())
        return none;
    const RCPtr<LApplicationDescriptor>& descriptorRCPtr = app->GetControlFactory()->GetApplicationDescriptor();
    if (!descriptorRCPtr)
        return none;
    // Made here on every call: nothing of an earlier descriptor is kept.
    const AppSkinName skinName{WString(LApplicationDescriptor::kSkinningSkinName)};
    return descriptorRCPtr->FindAppSkin(skinName);
}

Result CreateEditorWindow(RCPtr<LRootWindow>& out, const WString& descriptorName, uint32_t flags)
{
    // Cleared first, so an earlier window is not taken for a new one when there is no application.
    out = nullptr;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return QS_E_FAIL;
    return app->CreateRootWindow(out, descriptorName, GetSkinEditorSkin(), flags);
}

Result CreateModelessEditorWindow(RCPtr<LRootWindow>& out, const WString& descriptorName)
{
    const Result result = CreateEditorWindow(out, descriptorName, kEditorModelessWindowFlags);
    if (result < 0 || !out)
        return result < 0 ? result : QS_E_FAIL;
    // A window without services still counts as made; it is just not shown here.
    if (IWindowOSServices* services = out->GetWindowServices()) {
        services->ShowWindow(1);
        services->BringToTop();
    }
    return result;
}

Result CreateModalEditorWindow(RCPtr<LRootWindow>& out, const WString& descriptorName)
{
    const Result result = CreateEditorWindow(out, descriptorName, kEditorModalWindowFlags);
    return result < 0 || !out ? (result < 0 ? result : QS_E_FAIL) : result;
}

void CloseEditorWindow(const RCPtr<LRootWindow>& window)
{
    if (window)
        window->EndModal(0);
}

} // namespace QS
