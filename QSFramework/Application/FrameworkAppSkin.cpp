// Skin selection: the factory's current skin, the default font that goes with it, the
// skin re-applied to every ordinary window, and the choice remembered for the next start
// in the user settings file.
#include <vector>

#include "QSFramework/Application/BusyIndicator.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Settings/IniFileManager.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS {

namespace {

constexpr const WChar* kCurrentSkinIndexKey = QSW("CurrentSkinIndex");
// The user settings file, where the skin choice is kept.
constexpr uint32_t kUserSettingsFile = 1;

// The skin editor's windows keep the editor's own look.
bool IsSkinEditorWindow(const RCPtr<LControl>& rootControlRCPtr)
{
    LControl* control = rootControlRCPtr.Get();
    return dynamic_cast<LControlEditDlg*>(control) != nullptr || dynamic_cast<LAppEditDlg*>(control) != nullptr;
}

bool Contains(const std::vector<RCPtr<LRootWindow>>& windows, const LRootWindow* window)
{
    for (const RCPtr<LRootWindow>& entryRCPtr : windows) {
        if (entryRCPtr.Get() == window)
            return true;
    }
    return false;
}

} // namespace

int32_t LFrameworkApp::GetCurrentSkinIndex() const
{
    const int32_t factoryIndex = mControlFactoryRCPtr ? mControlFactoryRCPtr->GetCurrentSkinIndex() : -1;
    // Registering the settings file on first use changes nothing anyone can see.
    LFrameworkApp& self = const_cast<LFrameworkApp&>(*this);
    const auto file = reinterpret_cast<IniFileHandle>(self.GetSettingsFile(kUserSettingsFile));
    IIniFileManager* manager = self.GetIniFileManager();
    if (file == nullptr || manager == nullptr)
        return factoryIndex;
    int32_t value = factoryIndex < 0 ? 0 : factoryIndex;
    manager->GetInt(file, WString(kCurrentSkinIndexKey), value, value);
    return value;
}

Result LFrameworkApp::SetSkin(int32_t skinIndex)
{
    // Read before anything changes: without a system font the skin is not switched.
    WString face;
    float size = 0.0f;
    int32_t style = 0;
    VERIFY_SUCCEEDED(GetSystemFont(face, size, style));

    if (mControlFactoryRCPtr) {
        mControlFactoryRCPtr->SetCurrentSkinIndex(skinIndex);
        // Whatever the skin's font leaves unset stays the system's.
        mControlFactoryRCPtr->GetCurrentSkinFont(face, size, style);
    }
    mDefaultFontRCPtr = LFont::Get(face, size, style);

    // Each busy indicator runs an idle pass, whose notifications may close windows or
    // open new ones. So the list is read afresh on every step, and each step takes the
    // first registered window not switched yet: none is indexed past the list's end,
    // skipped because an earlier one went, or switched twice.
    std::vector<RCPtr<LRootWindow>> visited;
    for (;;) {
        RCPtr<LRootWindow> windowRCPtr;
        for (int32_t i = 0; i < GetRootWindowCount(); ++i) {
            const RCPtr<LRootWindow>& candidateRCPtr = GetRootWindow(i);
            if (candidateRCPtr && !Contains(visited, candidateRCPtr.Get())) {
                windowRCPtr = candidateRCPtr;
                break;
            }
        }
        if (!windowRCPtr)
            break;
        visited.push_back(windowRCPtr);

        RCPtr<LControl> rootControlRCPtr = windowRCPtr->GetRootControl();
        if (IsSkinEditorWindow(rootControlRCPtr))
            continue;
        LAppBusyIndicator busy(QSW("Loading Skin..."));
        // A window closed by what the idle pass delivered has nothing left to switch.
        bool stillRegistered = false;
        for (int32_t i = 0; i < GetRootWindowCount() && !stillRegistered; ++i)
            stillRegistered = GetRootWindow(i).Get() == windowRCPtr.Get();
        if (!stillRegistered)
            continue;
        IWindowOSServices* services = windowRCPtr->GetWindowServices();
        // Only the active window has a focus to take away and give back.
        const bool wasActive = services != nullptr && services->IsActive();
        if (wasActive)
            windowRCPtr->OnWindowDeactivated();
        // A root control the skin has no descriptor for keeps the one it has.
        if (mControlFactoryRCPtr)
            mControlFactoryRCPtr->ApplySkinToRoot(rootControlRCPtr);
        windowRCPtr->FitToClientArea();
        if (wasActive)
            windowRCPtr->RestoreFocus();
    }

    const auto file = reinterpret_cast<IniFileHandle>(GetSettingsFile(kUserSettingsFile));
    IIniFileManager* manager = GetIniFileManager();
    if (file != nullptr && manager != nullptr)
        manager->SetInt(file, WString(kCurrentSkinIndexKey), skinIndex);
    return QS_S_OK;
}

} // namespace QS
