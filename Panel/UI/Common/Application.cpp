#include "Panel/UI/Common/Application.h"

#include <string>
#include <string_view>

#include "Panel/UI/Common/BufferSizePanel.h"
#include "Panel/UI/Common/CalibrateFaderDialog.h"
#include "Panel/UI/Common/DeviceView.h"
#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Panel/UI/Common/MainControl.h"
#include "Panel/UI/Common/SampleRatePanel.h"
#include "Platform/EmbeddedResources.h"
#include "Platform/Imaging.h"
#include "Platform/WindowSystem.h"
#include "QSFramework/Application/ApplicationFolders.h"
#include "QSFramework/Application/Version.h"
#include "QSFramework/Settings/IniFileManager.h"
#include "QSFramework/Utilities/Storage/File.h"

using namespace QS;

namespace {

const WChar* const kSettingsFileNames[2] = {QSW("AppSettings.ini"), QSW("UserSettings.ini")};
const WChar* const kRendererTypeKey = QSW("RendererType");

// The file in the folder. The store keeps the text as written; the file layer reads
// either separator.
WString Joined(const WString& folder, const WString& name)
{
    WString path = folder;
    path.Append(WString(QSW("\\")));
    path.Append(name);
    return path;
}

// The framework's names of cursors the panel has no image for: no cursor at all.
bool IsCursorWithoutImage(const std::u16string_view name)
{
    static constexpr std::u16string_view kNames[] = {u"UI_CURSOR_SPLIT_V", u"UI_CURSOR_SPLIT_H",
                                                     u"UI_CURSOR_ROTATE",  u"UI_CURSOR_MAG",
                                                     u"UI_CURSOR_MAG_PLUS", u"UI_CURSOR_MAG_MINUS"};
    for (std::u16string_view known : kNames) {
        if (known == name)
            return true;
    }
    return false;
}

// The program's own cursors: colour images built into the program (make-images.py),
// their hot spot at the top-left pixel. A window system that cannot make colour cursors
// keeps cursors by id, and the program's resource ids lie below every system cursor id,
// so the two never meet.
CursorHandle LoadProgramCursor(uint32_t resourceId)
{
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    const std::string_view name = resourceId == LApplication::kDropCopyCursorId ? "UI_CURSOR_DROP_COPY" : "UI_CURSOR_DROP_MOVE";
    if (const auto bytes = Platform::FindEmbeddedResource(name, "GDIPLUS")) {
        if (const auto image = Platform::Imaging::Bitmap::Decode(*bytes, nullptr)) {
            if (CursorHandle cursor = system.CreateImageCursor(image->ToArgbPixels(), image->Width(), image->Height(), 0, 0))
                return cursor;
        }
    }
    return system.LoadSystemCursor(resourceId);
}

} // namespace

LApplication::LApplication(const RCPtr<LControlFactory>& controlFactoryRCPtr, const RCPtr<LStringTable>& stringTableRCPtr,
                           const WString& commandLine)
    : LApplicationBase<LApplication>(controlFactoryRCPtr, stringTableRCPtr, commandLine, 0)
{
}

LApplication::~LApplication() = default;

Result LApplication::Initialize(const WString& commandLine)
{
    const std::string line = commandLine.ToLower().ToUtf8().GetString();
    // The program's own path is no switch: here every path is made of '/'-led words.
    size_t position = 0;
    if (!line.empty() && line[0] == '"') {
        const size_t quote = line.find('"', 1);
        position = quote == std::string::npos ? line.size() : quote + 1;
    } else {
        position = line.find_first_of(" \t");
        if (position == std::string::npos)
            position = line.size();
    }
    // A switch starts after '-' or '/' and runs to the next '-', '/' or blank, so
    // switches may follow each other without a blank.
    for (;;) {
        const size_t start = line.find_first_of("-/", position);
        if (start == std::string::npos)
            break;
        size_t end = line.find_first_of("-/ ", start + 1);
        if (end == std::string::npos)
            end = line.size();
        if (line.compare(start + 1, end - start - 1, "renderer_gdi") == 0)
            (void)SetRendererType(1);
        position = end;
    }
    return QS_S_OK;
}

Result LApplication::RunApplicationStartup()
{
    const Result result = LApplicationBase<LApplication>::RunApplicationStartup();
    if (result >= 0) {
        if (const RCPtr<LControlFactory>& factoryRCPtr = GetControlFactory())
            RegisterControlClasses(*factoryRCPtr);
        // Made before the main window, so the main control finds it. First id 0: the
        // panel's parameter ids are then the tree's relative ids.
        mEngineRCPtr = nullptr;
        mEngineRCPtr = new LRootModuleEngine;
        (void)mEngineRCPtr->Initialize(0);
    }
    // Whatever the base answered: the panel always shows its first skin, and a skin that
    // cannot be applied leaves the loaded one. The caller judges the base's answer.
    SetSkin(0);
    return result;
}

void LApplication::RegisterControlClasses(LControlFactory& factory)
{
    // The factory keeps the first registration of a name and never refuses one.
    factory.RegisterControlClass(WString(QSW("ControlPanel.CalibrateFaderDialog")),
                                 &LControl::Create<LCalibrateFaderDialog>);
    factory.RegisterControlClass(WString(QSW("ControlPanel.MainControl")), &LControl::Create<LMainControl>);
    factory.RegisterControlClass(WString(QSW("ControlPanel.Panel.BufferSize")),
                                 &LControl::Create<LBufferSizePanel>);
    factory.RegisterControlClass(WString(QSW("ControlPanel.Panel.DriverStandardProperties")),
                                 &LControl::Create<LDriverStandardPropertiesPanel>);
    factory.RegisterControlClass(WString(QSW("ControlPanel.Panel.SampleRate")),
                                 &LControl::Create<LSampleRatePanel>);
    factory.RegisterControlClass(WString(QSW("ControlPanel.View.Device")), &LControl::Create<LDeviceView>);
}

bool LApplication::CanClose()
{
    const RCPtr<LRootWindow>& windowRCPtr = GetFirstRootWindow();
    if (!windowRCPtr)
        return true;
    const RCPtr<LMainControl> mainRCPtr = RCPtr<LMainControl>::Downcast(windowRCPtr->GetRootControl());
    return mainRCPtr ? mainRCPtr->CanClose() : true;
}

void LApplication::GetRootControlName(WString& text)
{
    text = QSW("mainControl");
}

void LApplication::GetVersionFolderName(WString& text)
{
    text = QSW("1_0_0");
}

CursorHandle LApplication::GetCursor(const WChar* name)
{
    const std::u16string_view text = name != nullptr ? std::u16string_view(name) : std::u16string_view();
    // Made once per run: the window system keeps every cursor it made until it goes.
    if (text == u"UI_CURSOR_DROP_MOVE" || text == u"UI_CURSOR_DROP_COPY") {
        const bool copy = text == u"UI_CURSOR_DROP_COPY";
        CursorHandle& cursor = mDropCursors[copy ? 1 : 0];
        if (cursor == nullptr)
            cursor = LoadProgramCursor(copy ? kDropCopyCursorId : kDropMoveCursorId);
        return cursor;
    }
    if (IsCursorWithoutImage(text))
        return nullptr;
    return LApplicationBase<LApplication>::GetCursor(name);
}

void LApplication::GetFolder(WString& path, uint32_t folderId)
{
    if (folderId == kCommonDataFolder || folderId == kUserDataFolder) {
        WString company;
        GetCompanyName(company);
        path = GetApplicationDataFolder(folderId, company);
        return;
    }
    LApplicationBase<LApplication>::GetFolder(path, folderId);
}

uintptr_t LApplication::GetSettingsFile(uint32_t fileId)
{
    if (fileId > kUserSettingsFile)
        return 0;
    if (mSettingsFiles[fileId] != 0)
        return mSettingsFiles[fileId];
    IIniFileManager* manager = GetIniFileManager();
    if (manager == nullptr)
        return 0;
    const WString name(kSettingsFileNames[fileId]);
    WString path;
    WString machinePath;
    GetFolder(path, fileId == kApplicationSettingsFile ? kCommonDataFolder : kUserDataFolder);
    if (fileId == kApplicationSettingsFile && !MayKeepFileIn(path, name)) {
        // The machine's folder is the service's to write: a desktop user keeps the file
        // in their own folder, and reads the machine's for what their copy does not hold.
        if (!path.IsEmpty())
            machinePath = Joined(path, name);
        GetFolder(path, kUserDataFolder);
    }
    // Without its folder the file would land at the root of the file system: none.
    if (path.IsEmpty())
        return 0;
    WString prefix;
    GetVersionFolderName(prefix);
    IniFileHandle handle = nullptr;
    if (manager->RegisterFile(Joined(path, name), prefix, Version().GetProductName(), handle) < 0 || handle == nullptr)
        return 0;
    mSettingsFiles[fileId] = reinterpret_cast<uintptr_t>(handle);
    // Never changed, so never written.
    IniFileHandle machineHandle = nullptr;
    if (!machinePath.IsEmpty() && File::FileExists(machinePath) &&
        manager->RegisterFile(machinePath, prefix, Version().GetProductName(), machineHandle) >= 0)
        mMachineSettingsFile = machineHandle;
    return mSettingsFiles[fileId];
}

int32_t LApplication::GetRendererType() const
{
    if (!mRendererTypeRead) {
        // Registering the file on first use is the only change a read makes.
        LApplication& self = const_cast<LApplication&>(*this);
        auto file = reinterpret_cast<IniFileHandle>(self.GetSettingsFile(kApplicationSettingsFile));
        int32_t value = 1;
        if (IIniFileManager* manager = self.GetIniFileManager()) {
            const WString key(kRendererTypeKey);
            if (mMachineSettingsFile != nullptr && !manager->HasKey(file, key))
                file = mMachineSettingsFile;
            manager->GetInt(file, key, 1, value);
        }
        mRendererType = value;
        mRendererTypeRead = true;
    }
    return mRendererType;
}

bool LApplication::SetRendererType(int32_t rendererType)
{
    IIniFileManager* manager = GetIniFileManager();
    if (manager == nullptr)
        return false;
    const auto file = reinterpret_cast<IniFileHandle>(GetSettingsFile(kApplicationSettingsFile));
    if (file == nullptr)
        return false; // no settings file to keep it in
    return manager->SetInt(file, WString(kRendererTypeKey), rendererType) >= 0;
}
