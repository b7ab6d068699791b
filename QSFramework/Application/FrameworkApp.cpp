#include "QSFramework/Application/FrameworkApp.h"

#include <atomic>

#include "Platform/InstalledFonts.h"
#include "Platform/Time.h"
#include "QSFramework/Application/Clipboard.h"
#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/FrameworkStrings.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Renderer/Renderer.h"

namespace QS {

namespace {

std::atomic<LFrameworkApp*> gApplication{nullptr};

const RCPtr<LRootWindow>& NullRootWindow()
{
    static const RCPtr<LRootWindow> sNull;
    return sNull;
}

// Virtual keys of the mouse buttons, and the button bit each stands for.
constexpr struct {
    uint32_t virtualKey;
    uint32_t bit;
} kMouseButtonKeys[] = {{0x01, 1}, {0x04, 2}, {0x02, 4}};

} // namespace

LFrameworkApp::LFrameworkApp() : LFrameworkApp(RCPtr<LControlFactory>()) {}

LFrameworkApp::LFrameworkApp(const RCPtr<LControlFactory>& controlFactoryRCPtr)
    : LFrameworkApp(controlFactoryRCPtr, RCPtr<LStringTable>(), NString())
{
}

LFrameworkApp::LFrameworkApp(const RCPtr<LControlFactory>& controlFactoryRCPtr,
                             const RCPtr<LStringTable>& applicationStringTableRCPtr, const NString& commandLineUtf8)
    : mControlFactoryRCPtr(controlFactoryRCPtr),
      mCommandLine(commandLineUtf8),
      mApplicationStringTableRCPtr(applicationStringTableRCPtr)
{
    gApplication.store(this);
    // Hot keys go through the "application" centre, so they arrive on idle like every
    // other application-wide request.
    NotificationCenterRCPtr centerRCPtr = GetApplicationNotificationCenter();
    mHotKeyManagerRCPtr = RCPtr<LGlobalHotKeyManager>(new LGlobalHotKeyManager(centerRCPtr->GetPostingReceiver()));
    mClipboardRCPtr = LClipboard::Create();
    if (mControlFactoryRCPtr)
        mSkinStringTableRCPtr = mControlFactoryRCPtr->GetCurrentSkinStringTable();
    mLastMilliseconds = GetMilliseconds();
}

LFrameworkApp::~LFrameworkApp()
{
    UnregisterAll();
    // The next application starts with no centres and no queued leftovers of this one.
    LNotificationCenterManager::ReleaseInstance();
    LNotification::SetPoolingEnabled(false);
    // Only its own: a second application made and destroyed meanwhile must not clear
    // the first one's pointer.
    LFrameworkApp* self = this;
    gApplication.compare_exchange_strong(self, nullptr);
}

Result LFrameworkApp::ReleaseInternalReferences()
{
    return LNotificationClient::ReleaseInternalReferences();
}

Result LFrameworkApp::Initialize(const WString&)
{
    return QS_S_OK;
}

Result LFrameworkApp::ProcessCommandLine(const WString&)
{
    return QS_S_OK;
}

Result LFrameworkApp::OnSecondInstanceCommandLine(const WString&)
{
    return QS_S_OK;
}

Result LFrameworkApp::CreateMainWindow(int32_t)
{
    return QS_E_FAIL;
}

void LFrameworkApp::OnBeforeMainLoop() {}

void LFrameworkApp::RunMessageLoop() {}

Result LFrameworkApp::Shutdown()
{
    mControlFactoryRCPtr = nullptr;
    mHotKeyManagerRCPtr = nullptr;
    // Whatever still comes for it (an edit request, our window told the clipboard was
    // taken) finds no service and does nothing.
    mClipboardRCPtr = nullptr;
    return QS_S_OK;
}

bool LFrameworkApp::OnIdle(bool firstPass)
{
    // Centres first: what they deliver may queue keys and notifications on the windows,
    // which then go out in the same pass.
    bool moreWork = LNotificationCenterManager::GetInstance()->ProcessAllQueues(firstPass);
    // The latest window first: a dialog registers after the window it runs over. A
    // window's idle step may close windows, so each is held and the index checked.
    for (int32_t i = GetRootWindowCount(); i-- > 0;) {
        RCPtr<LRootWindow> windowRCPtr = GetRootWindow(i);
        if (windowRCPtr && windowRCPtr->ProcessQueuedEvents(firstPass))
            moreWork = true;
    }
    return moreWork;
}

Result LFrameworkApp::OnObjectEvent(const RCPtr<LRefCountedObject>&, uintptr_t, uintptr_t)
{
    return QS_S_OK;
}

Result LFrameworkApp::OnPowerBroadcast(uint32_t, uintptr_t)
{
    return QS_S_OK;
}

LFrameworkApp* LFrameworkApp::GetInstance()
{
    return gApplication.load();
}

uint32_t AppMilliseconds()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app != nullptr ? app->GetMilliseconds() : 0;
}

double AppElapsedSeconds()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app != nullptr ? app->GetElapsedSeconds() : 0.0;
}

int32_t LFrameworkApp::AddRootWindow(const RCPtr<LRootWindow>& rootWindowRCPtr)
{
    for (uint32_t i = 0; i < mRootWindows.GetCount(); ++i) {
        if (mRootWindows[i].Get() == rootWindowRCPtr.Get())
            return static_cast<int32_t>(i);
    }
    return mRootWindows.Add(rootWindowRCPtr);
}

int32_t LFrameworkApp::RemoveRootWindow(const RCPtr<LRootWindow>& rootWindowRCPtr)
{
    for (uint32_t i = 0; i < mRootWindows.GetCount(); ++i) {
        if (mRootWindows[i].Get() == rootWindowRCPtr.Get()) {
            RCPtr<LRootWindow> removedRCPtr;
            mRootWindows.RemoveItem(i, removedRCPtr);
            return GetRootWindowCount();
        }
    }
    return -1;
}

const RCPtr<LRootWindow>& LFrameworkApp::GetRootWindow(int32_t index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= mRootWindows.GetCount())
        return NullRootWindow();
    return mRootWindows[static_cast<uint32_t>(index)];
}

const RCPtr<LRootWindow>& LFrameworkApp::GetFirstRootWindow() const
{
    return GetRootWindow(0);
}

const RCPtr<LRootWindow>& LFrameworkApp::GetActiveRootWindow() const
{
    // The latest first: a dialog registers after the window it runs over.
    for (uint32_t i = mRootWindows.GetCount(); i-- > 0;) {
        IWindowOSServices* services = mRootWindows[i]->GetWindowServices();
        if (services != nullptr && services->IsActive())
            return mRootWindows[i];
    }
    return NullRootWindow();
}

RCPtr<LMeasurementRenderer> LFrameworkApp::GetMeasurementRenderer() const
{
    const RCPtr<LRootWindow>& firstRCPtr = GetFirstRootWindow();
    if (firstRCPtr)
        return firstRCPtr->GetRenderer();
    return mMeasurementRendererRCPtr;
}

void LFrameworkApp::SetMeasurementRenderer(const RCPtr<LMeasurementRenderer>& rendererRCPtr)
{
    mMeasurementRendererRCPtr = rendererRCPtr;
}

uint32_t LFrameworkApp::GetMilliseconds() const
{
    if (mMillisecondSource)
        return mMillisecondSource();
    // The low 32 bits of the monotonic count: wraps as callers expect of this clock.
    return static_cast<uint32_t>(Platform::MonotonicMilliseconds());
}

void LFrameworkApp::SetMillisecondSource(MillisecondSource source)
{
    GetElapsedSeconds();
    mMillisecondSource = std::move(source);
    mLastMilliseconds = GetMilliseconds();
}

double LFrameworkApp::GetElapsedSeconds()
{
    const uint32_t now = GetMilliseconds();
    mElapsedSeconds += static_cast<uint32_t>(now - mLastMilliseconds) / 1000.0;
    mLastMilliseconds = now;
    return mElapsedSeconds;
}

Result LFrameworkApp::GetKeyState(uint32_t, bool& down, bool& toggled)
{
    down = false;
    toggled = false;
    return QS_S_OK;
}

void LFrameworkApp::GetVirtualScreenRect(IntRect& rect)
{
    rect = IntRect{0, 0, 0, 0};
}

CursorHandle LFrameworkApp::GetCursor(const WChar*)
{
    return nullptr;
}

IntPoint& LFrameworkApp::GetSystemCursorPos(IntPoint& point)
{
    point = IntPoint{0, 0};
    return point;
}

IntPoint& LFrameworkApp::GetCursorPos(IntPoint& point)
{
    const RCPtr<LRootWindow>& activeRCPtr = GetActiveRootWindow();
    if (!activeRCPtr)
        return GetSystemCursorPos(point);
    IWindowOSServices* services = activeRCPtr->GetWindowServices();
    IntPoint client;
    services->GetCursorPos(client);
    return services->ClientToScreen(point, client);
}

uint32_t LFrameworkApp::GetMouseButtons()
{
    const RCPtr<LRootWindow>& activeRCPtr = GetActiveRootWindow();
    if (activeRCPtr)
        return activeRCPtr->GetWindowServices()->GetMouseButtons();
    uint32_t buttons = 0;
    for (const auto& key : kMouseButtonKeys) {
        bool down = false;
        bool toggled = false;
        GetKeyState(key.virtualKey, down, toggled);
        if (down)
            buttons |= key.bit;
    }
    return buttons;
}

void LFrameworkApp::OnWindowMoved(const RCPtr<LRootWindow>&, const IntRect&, const IntRect&) {}

void LFrameworkApp::ShowCursor(bool) {}

Result LFrameworkApp::SetCursorPos(int32_t, int32_t)
{
    return QS_E_FAIL;
}

int32_t LFrameworkApp::GetRendererType() const
{
    return 2;
}

int32_t LFrameworkApp::ShowMessageBox(const WString&, const WString&, uint32_t)
{
    return 0;
}

Result LFrameworkApp::GetLocalTime(int32_t fields[8])
{
    for (int32_t i = 0; i < 8; ++i)
        fields[i] = 0;
    return QS_E_FAIL;
}

uint32_t LFrameworkApp::GetLocaleId() const
{
    return 0;
}

void LFrameworkApp::GetFolder(WString& path, uint32_t)
{
    path = WString();
}

void LFrameworkApp::GetCompanyName(WString& text)
{
    text = WString();
}

void LFrameworkApp::GetProductName(WString& text)
{
    text = WString();
}

void LFrameworkApp::GetProductVersion(WString& text)
{
    text = WString();
}

void LFrameworkApp::GetVersionFolderName(WString& text)
{
    text = WString();
}

void LFrameworkApp::GetApplicationName(WString& text)
{
    text = WString();
}

void LFrameworkApp::GetRootControlName(WString& text)
{
    text = WString();
}

IIniFileManager* LFrameworkApp::GetIniFileManager() const
{
    // The manager is the application's to change; const callers read through it.
    return const_cast<LFrameworkApp*>(this)->GetIniFileManager();
}

IIniFileManager* LFrameworkApp::GetIniFileManager()
{
    return nullptr;
}

uintptr_t LFrameworkApp::GetSettingsFile(uint32_t)
{
    return 0;
}

Result LFrameworkApp::GetSystemFont(WString& face, float& sizePoints, int32_t& style) const
{
    std::string family;
    float size = 0.0f;
    int32_t bits = 0;
    // The system's own texts always have a face, as they do where the configuration
    // names none: the skin switch and the start need one.
    Platform::GetSystemFontFace(&family, &size, &bits);
    face = WString(family.c_str());
    sizePoints = size;
    style = bits;
    return QS_S_OK;
}

ConstRCPtr<LStringTable> LFrameworkApp::GetStringTable() const
{
    if (mStringTableRCPtr)
        return mStringTableRCPtr;
    return GetFrameworkStringTable();
}

void LFrameworkApp::SetStringTable(const ConstRCPtr<LStringTable>& tableRCPtr)
{
    mStringTableRCPtr = tableRCPtr;
}

} // namespace QS
