#pragma once
// The control panel's application: the application base with the panel's own choices.
// Its root control is "mainControl", its settings live under the key prefix "1_0_0" in
// two settings files (the machine-wide "AppSettings.ini" in folder 2 and the user's
// "UserSettings.ini" in folder 3, both in the company's data folders), the renderer
// type is the application settings' "RendererType" (the switch "renderer_gdi" stores
// the GDI renderer there), and it has the drop cursors of its own. A user who may not
// write the machine's "AppSettings.ini" keeps one of their own in folder 3, whose
// values win over the machine's.
//
//   RCPtr<LApplication> appRCPtr(new LApplication(factoryRCPtr, tableRCPtr, commandLine));
//   appRCPtr->Initialize(commandLine);                      // "-renderer_gdi" -> type 1
//   appRCPtr->CreateMainWindow(appRCPtr->GetRendererType());
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "QSFramework/Application/ApplicationBase.h"

class LApplication : public QS::LApplicationBase<LApplication> {
public:
    static constexpr uint32_t kApplicationSettingsFile = 0;
    static constexpr uint32_t kUserSettingsFile = 1;
    // The folders the settings files live in.
    static constexpr uint32_t kCommonDataFolder = 2;
    static constexpr uint32_t kUserDataFolder = 3;
    // The cursors the panel brings for dragging.
    static constexpr uint32_t kDropMoveCursorId = 102;
    static constexpr uint32_t kDropCopyCursorId = 103;

    LApplication(const QS::RCPtr<QS::LControlFactory>& controlFactoryRCPtr,
                 const QS::RCPtr<QS::LStringTable>& stringTableRCPtr, const QS::WString& commandLine);
    ~LApplication() override;

    // Reads the switches of the command line (arguments that begin with '-' or '/',
    // without regard to case). QS_S_OK.
    QS::Result Initialize(const QS::WString& commandLine) override;
    // The base's start-up, then, when it succeeded, the panel's own control classes and
    // a new parameter engine at first id 0; skin 0 in either case. The base's answer.
    QS::Result RunApplicationStartup() override;
    // The parameter engine of the start-up; null before it or after a failed one. The
    // screens reach the device through it.
    const QS::RCPtr<LRootModuleEngine>& GetEngine() const { return mEngineRCPtr; }
    // The panel's own control classes, by their skin class names.
    static void RegisterControlClasses(QS::LControlFactory& factory);

    // The main control of the first root window decides; without one the panel may close.
    bool CanClose() override;

    void GetRootControlName(QS::WString& text) override;
    void GetVersionFolderName(QS::WString& text) override;
    QS::CursorHandle GetCursor(const QS::WChar* name) override;
    // Folders 2 and 3: the company's folders of the machine's and the user's application
    // data, made when missing (empty when the system has none); others as the base.
    void GetFolder(QS::WString& path, uint32_t folderId) override;
    // The settings file of the id, registered on first use and kept for the run; none
    // (0) for another id, or when the registration failed (tried again next time). The
    // application settings are the user's own copy in folder 3 where this user may not
    // write them in folder 2.
    uintptr_t GetSettingsFile(uint32_t fileId) override;
    // "RendererType" of the application settings (the machine's when the user's own
    // copy holds none), 1 when unset; read once per run.
    int32_t GetRendererType() const override;
    // Writes "RendererType" into the application settings; whether the write took.
    bool SetRendererType(int32_t rendererType);

private:
    uintptr_t mSettingsFiles[2] = {0, 0};
    // The machine's application settings, read under a desktop user's own copy; none
    // when this user keeps the machine's file itself.
    QS::IniFileHandle mMachineSettingsFile = nullptr;
    mutable bool mRendererTypeRead = false;
    mutable int32_t mRendererType = 1;
    QS::CursorHandle mDropCursors[2] = {nullptr, nullptr}; // move, copy
    // Released with the application: its worker stops and the client library goes.
    QS::RCPtr<LRootModuleEngine> mEngineRCPtr;
};
