// The panel's application: its names, its switches, its two settings files in the
// company's data folders, the renderer type kept in the application settings across
// runs, its cursors and its close check.
#include "Panel/UI/Common/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include "Panel/UI/Common/BufferSizePanel.h"
#include "Panel/UI/Common/CalibrateFaderDialog.h"
#include "Panel/UI/Common/DeviceView.h"
#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Panel/UI/Common/MainControl.h"
#include "Panel/UI/Common/SampleRatePanel.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Settings/IniFileManager.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/ScopedVariables.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/FakeLissek/FakeLibrary.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestText.h"

namespace ApplicationTests {

using QS::RCPtr;
using QS::WString;

using TestSupport::Utf8;

// TempRoots gives the state, runtime and configuration roots; the user's data folder
// (folder 3) is set here beside them.
class PanelApplicationTest : public ::testing::Test {
protected:
    // Both the data folder and the window system have to be in place before the first Run, because
    // the applications made there look up folder 3 under XDG_DATA_HOME and fetch their cursors
    // from the installed window system.
    void SetUp() override
    {
        // The old value is copied into a string, since the pointer from getenv may stop being
        // valid once setenv changes the same variable. An unset variable leaves the optional
        // empty, which TearDown tells apart from one set to an empty string.
        if (const char* previous = std::getenv("XDG_DATA_HOME"))
            mPreviousDataHome = previous;
        ::setenv("XDG_DATA_HOME", (mRoots.Folder() / "data").c_str(), 1);
        Platform::InstallWindowSystem(&mSystem);
    }
    void TearDown() override
    {
        // The application goes first, while the window system is still installed and XDG_DATA_HOME
        // still points into the temporary folder, because its end may write settings files.
        mAppRCPtr = nullptr;
        Platform::InstallWindowSystem(nullptr);
        // A variable that was unset before the test is removed again. Setting it to an empty
        // string instead would leave later tests with a variable that exists.
        if (mPreviousDataHome)
            ::setenv("XDG_DATA_HOME", mPreviousDataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    // Starts a new run in place of the current one. The returned reference lasts until the next
    // Run, End or TearDown. Initialize is not called here, so a test that needs it, such as the
    // one for the renderer switch, does so itself.
    LApplication& Run(const char* commandLine = "koldivant")
    {
        // The old application is released before the new one is constructed. With the assignment
        // below alone, the new one would be built while the old one was still alive and had not
        // yet written its settings.
        mAppRCPtr = nullptr;
        mAppRCPtr = RCPtr<LApplication>(
            new LApplication(QS::LControlFactory::Create(QSW("Koldivant")), nullptr, WString(commandLine)));
        return *mAppRCPtr;
    }

    // The end of a run: changed settings files are written when the application goes.
    void End() { mAppRCPtr = nullptr; }

    // Needs a live application, so a test that wants a path after End has to fetch it before.
    // Asking also makes a missing folder, and an empty path comes back where it cannot be made.
    std::filesystem::path Folder(uint32_t id)
    {
        WString path;
        mAppRCPtr->GetFolder(path, id);
        return Utf8(path);
    }

    // Members are destroyed in reverse order, so the application, declared last, would go before
    // the window system and the temporary roots even if TearDown had not already released it.
    TestSupport::TempRoots mRoots;
    std::optional<std::string> mPreviousDataHome;
    TestSupport::MemoryWindowSystem mSystem;
    RCPtr<LApplication> mAppRCPtr;
};

TEST_F(PanelApplicationTest, NamesAndCloseCheck)
{
    LApplication& app = Run();
    // One string serves both getters, so the second check also shows that a getter replaces the
    // earlier contents: the text must be exactly 1_0_0, with nothing left of the control name.
    WString text;
    app.GetRootControlName(text);
    EXPECT_EQ(Utf8(text), "mainControl");
    app.GetVersionFolderName(text);
    EXPECT_EQ(Utf8(text), "1_0_0");
    EXPECT_TRUE(app.CanClose()) << "no main control yet";
}

TEST_F(PanelApplicationTest, DataFoldersOfTheCompany)
{
    Run();
    const std::string application = "{6e9aac96-aeda-4f9a-b222-13ea83facee8}";
    struct Case {
        uint32_t id;
        std::filesystem::path expected;
    };
    // Both paths end in the same two parts, and the ids differ in their base: 2 lies under the
    // state root that TempRoots gives, 3 under the data folder set in SetUp.
    const Case cases[] = {
        {2, std::filesystem::path(mRoots.StateRoot()) / "appdata" / "Vosk" / application},
        {3, mRoots.Folder() / "data" / "Vosk" / application},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Folder(c.id), c.expected);
        // Checked after the call to Folder, because that call is what makes the directory below
        // the fresh temporary roots.
        EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << "made when missing";
    }
    EXPECT_EQ(Folder(1), "::") << "other ids go to the framework";
}

TEST_F(PanelApplicationTest, SettingsFilesRegisteredOnceAndWrittenAtTheEnd)
{
    LApplication& app = Run();
    const uintptr_t appSettings = app.GetSettingsFile(LApplication::kApplicationSettingsFile);
    const uintptr_t userSettings = app.GetSettingsFile(LApplication::kUserSettingsFile);
    EXPECT_NE(appSettings, 0u);
    EXPECT_NE(userSettings, 0u);
    EXPECT_NE(appSettings, userSettings);
    EXPECT_EQ(app.GetSettingsFile(0), appSettings) << "kept for the run";
    // A handle of 0 means no file. Index 2 is the first one past the two files, and 0xFFFFFFFF
    // would turn into -1 in a signed comparison, so an upper bound checked on a signed value would
    // let it through.
    EXPECT_EQ(app.GetSettingsFile(2), 0u);
    EXPECT_EQ(app.GetSettingsFile(0xFFFFFFFFu), 0u);

    QS::IIniFileManager* manager = app.GetIniFileManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->SetInt(reinterpret_cast<QS::IniFileHandle>(userSettings), WString(QSW("CurrentSkinIndex")), 3), 0);
    // Both paths are fetched while the application lives, since Folder goes through mAppRCPtr,
    // which End clears.
    const std::filesystem::path userFile = Folder(3) / "UserSettings.ini";
    const std::filesystem::path appFile = Folder(2) / "AppSettings.ini";
    EXPECT_FALSE(std::filesystem::exists(userFile)) << "nothing on disk before the end";
    End();
    EXPECT_TRUE(std::filesystem::exists(userFile));
    EXPECT_FALSE(std::filesystem::exists(appFile)) << "an unchanged file is not written";

    LApplication& next = Run();
    // The three possible results can be told apart: -1 if GetInt left the variable alone, 0 if the
    // key was not found and the default was given, and 3 if the value came back from the file of
    // the previous run.
    int32_t index = -1;
    next.GetIniFileManager()->GetInt(reinterpret_cast<QS::IniFileHandle>(next.GetSettingsFile(1)),
                                     WString(QSW("CurrentSkinIndex")), 0, index);
    EXPECT_EQ(index, 3);
}

TEST_F(PanelApplicationTest, RendererTypeSwitchIsKeptForTheNextRun)
{
    struct Case {
        const char* commandLine;
        bool written;
    };
    // The accepted rows show the rule: the name counts in either case, directly after a dash or
    // slash, even one inside an argument as in -x-renderer_gdi. It must also end there, so a
    // following dash is accepted while the extra letter in -renderer_gdix is not. A space after
    // the dash separates it from the name.
    const Case cases[] = {
        {"koldivant -renderer_gdi", true},
        {"koldivant /RENDERER_GDI", true},
        {"koldivant -x-renderer_gdi", true},
        {"koldivant -x/renderer_gdi", true},
        {"koldivant -DEBUG_CONSOLE 5000 -Renderer_Gdi", true},
        {"koldivant -renderer_gdi-x", true},
        {"\"/opt/my programs/koldivant\" -renderer_gdi", true},
        {"koldivant renderer_gdi", false},
        {"koldivant -renderer_gdix", false},
        {"koldivant -renderer_gd", false},
        {"koldivant - renderer_gdi", false},
        {"koldivant -", false},
        {"koldivant", false},
        {"", false},
        // The program's own path is not read for switches.
        {"/opt/renderer_gdi/koldivant", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        LApplication& app = Run(c.commandLine);
        const auto file = reinterpret_cast<QS::IniFileHandle>(app.GetSettingsFile(0));
        QS::IIniFileManager* manager = app.GetIniFileManager();
        // Stores 0 before Initialize, because the earlier rows share this folder and may have left
        // a 1, and because a missing value reads as 1 through GetRendererType. After this, a 1 can
        // come from nothing but the switch.
        ASSERT_EQ(manager->SetInt(file, WString(QSW("RendererType")), 0), 0);
        EXPECT_EQ(app.Initialize(WString(c.commandLine)), QS::QS_S_OK);
        int32_t stored = -1;
        manager->GetInt(file, WString(QSW("RendererType")), -1, stored);
        EXPECT_EQ(stored, c.written ? 1 : 0);
        End();
        // This run gets the default command line without the switch, so a 1 here has to come from
        // the file that End wrote.
        EXPECT_EQ(Run().GetRendererType(), c.written ? 1 : 0) << "kept for the next run";
        End();
    }
}

TEST_F(PanelApplicationTest, RendererTypeIsReadOncePerRun)
{
    struct Case {
        const char* name;
        std::optional<int32_t> before;
        int32_t seen;
    };
    const Case cases[] = {
        {"absent", std::nullopt, 1},
        {"OpenGL", 0, 0},
        {"GDI", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This run serves to find the folder. It changes no setting, so its end, inside the next
        // Run, does not write the removed file back. In the first row there is no file yet, and
        // remove then just returns false.
        Run();
        std::filesystem::remove(Folder(2) / "AppSettings.ini");
        LApplication& app = Run();
        // The optional keeps an absent value apart from a stored 0. The absent row leaves the file
        // missing, so the default of 1 has to show.
        if (c.before) {
            EXPECT_TRUE(app.SetRendererType(*c.before));
        }
        End();

        LApplication& run = Run();
        EXPECT_EQ(run.GetRendererType(), c.seen);
        // A change during the run is seen at the next start only.
        const int32_t changed = c.seen == 0 ? 1 : 0;
        // The new value goes to the settings while the type already read stays for this run. In
        // the absent row, 1 is seen, 0 is stored, the getter still answers 1, and the run after
        // End answers 0.
        EXPECT_TRUE(run.SetRendererType(changed));
        EXPECT_EQ(run.GetRendererType(), c.seen);
        End();
        EXPECT_EQ(Run().GetRendererType(), changed);
        End();
    }
}

// A data folder the system cannot give: nothing is registered in its place, so the
// renderer stays at its default and cannot be stored.
TEST_F(PanelApplicationTest, AMissingDataFolderRegistersNoSettingsFile)
{
    // A file where each base folder would have to be made.
    std::filesystem::create_directories(mRoots.StateRoot());
    { std::ofstream(std::filesystem::path(mRoots.StateRoot()) / "appdata") << "x"; }
    { std::ofstream(mRoots.Folder() / "blocker") << "x"; }
    ::setenv("XDG_DATA_HOME", (mRoots.Folder() / "blocker" / "data").c_str(), 1);

    // A regular file in the way stops the making of a directory even for root, whom folder
    // permissions would not stop. The variable is changed before Run, so the application meets the
    // blocked folder from its start.
    LApplication& app = Run("koldivant -renderer_gdi");
    EXPECT_EQ(Folder(2), "");
    EXPECT_EQ(Folder(3), "");
    // Each file is asked for twice, so that a first failure cannot leave behind a handle that the
    // second call would hand out.
    for (uint32_t file : {0u, 1u}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(app.GetSettingsFile(file), 0u);
        EXPECT_EQ(app.GetSettingsFile(file), 0u);
    }
    EXPECT_FALSE(app.SetRendererType(0));
    // A switch that cannot be stored does not fail the start. The type read afterwards is the
    // default 1, which also shows that the 0 offered just before was not kept.
    EXPECT_EQ(app.Initialize(WString("koldivant -renderer_gdi")), QS::QS_S_OK);
    EXPECT_EQ(app.GetRendererType(), 1);
    End();
    // Joining an empty folder with the file name would give a path in the root directory, or, with
    // a backslash, a file of that odd name in the working directory. Both are looked for after
    // End, when files are written.
    EXPECT_FALSE(std::filesystem::exists("/AppSettings.ini"));
    EXPECT_FALSE(std::filesystem::exists("\\AppSettings.ini"));
}

// Where the machine's folder cannot be had, the user's own folder keeps the
// application settings.
TEST_F(PanelApplicationTest, WithoutTheMachinesFolderTheUsersCopyKeepsTheRenderer)
{
    std::filesystem::create_directories(mRoots.StateRoot());
    { std::ofstream(std::filesystem::path(mRoots.StateRoot()) / "appdata") << "x"; }
    // Here the machine's base alone is blocked and the user's data folder still works, so the
    // handle below is not 0 although folder 2 is empty.
    LApplication& app = Run();
    EXPECT_EQ(Folder(2), "");
    EXPECT_NE(app.GetSettingsFile(LApplication::kApplicationSettingsFile), 0u);
    // Uses 0 because the default is 1. The last check could not tell a stored 1 from a value that
    // was lost.
    EXPECT_TRUE(app.SetRendererType(0));
    const std::filesystem::path userFolder = Folder(3);
    End();
    EXPECT_TRUE(std::filesystem::exists(userFolder / "AppSettings.ini"));
    EXPECT_FALSE(std::filesystem::exists(userFolder / "UserSettings.ini")) << "apart from the user settings";
    EXPECT_EQ(Run().GetRendererType(), 0);
}

// A desktop user beside the machine's settings, which the administrator wrote and the
// user may not change: the user reads them until their own copy holds the value, and
// their change goes to that copy. Run as another user, whom the rights bind.
TEST_F(PanelApplicationTest, ADesktopUsersChangeGoesToTheirOwnCopyOverTheMachines)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the application runs as another user, which only root can become";
    // The machine's file, made by root as the service would.
    const std::filesystem::path machineFolder = (Run(), Folder(2));
    // The run started inside the initialiser above is still the current one. It stores 0, not the
    // default, so a child that reads 0 must have read the machine's file.
    ASSERT_TRUE(mAppRCPtr->SetRendererType(0));
    // Ends the run before the fork, which writes the file for the child to read and leaves the
    // child with no application inherited from root.
    End();
    ASSERT_TRUE(std::filesystem::exists(machineFolder / "AppSettings.ini"));
    ::chmod(machineFolder.c_str(), 0755);
    ::chmod((machineFolder / "AppSettings.ini").c_str(), 0644);
    // The other user gets a data folder of their own, since folders made by root so far would not
    // be theirs to write in. It is set before the fork so that the child inherits the variable.
    const std::filesystem::path userData = mRoots.Folder() / "data-of-nobody";
    std::filesystem::create_directories(userData);
    ASSERT_EQ(::chown(userData.c_str(), TestSupport::kNobody, TestSupport::kNobody), 0);
    TestSupport::ScopedVariables variables;
    variables.Set("XDG_DATA_HOME", userData.string());

    enum : int { kKept = 0, kMachinesNotRead, kNotKept, kWrongFolder };
    // The child is a separate process, so its findings come back as a number. Each step has its
    // own code, which lets the one check in the parent tell which step went wrong.
    const int outcome = TestSupport::RunForked([&] {
        if (Run().GetRendererType() != 0)
            return static_cast<int>(kMachinesNotRead);
        End();
        LApplication& app = Run();
        if (!app.SetRendererType(1))
            return static_cast<int>(kNotKept);
        const std::filesystem::path userFolder = Folder(3);
        End();
        // A result of 0 from rfind with start position 0 means that the path begins with the
        // user's data folder, so a copy written elsewhere is reported as well as a missing one.
        if (!std::filesystem::exists(userFolder / "AppSettings.ini") || userFolder.string().rfind(userData.string(), 0) != 0)
            return static_cast<int>(kWrongFolder);
        const int32_t seen = Run().GetRendererType();
        End();
        return seen == 1 ? static_cast<int>(kKept) : static_cast<int>(kNotKept);
    }, TestSupport::kNobody);
    EXPECT_EQ(outcome, kKept);
    // XDG_DATA_HOME still names the user's folder, whose copy now holds 1, so the 0 expected here
    // has to come from the machine's file.
    EXPECT_EQ(Run().GetRendererType(), 0) << "the machine's file is as the administrator left it";
}

TEST_F(PanelApplicationTest, Cursors)
{
    LApplication& app = Run();
    // The arrow is also what an unknown name yields, as the last check shows. A drop cursor is
    // therefore compared with it, since a null check alone would pass for a name that was not
    // recognised.
    const QS::CursorHandle arrow = mSystem.LoadSystemCursor(32512);
    const QS::CursorHandle move = app.GetCursor(QSW("UI_CURSOR_DROP_MOVE"));
    const QS::CursorHandle copy = app.GetCursor(QSW("UI_CURSOR_DROP_COPY"));
    EXPECT_NE(move, nullptr);
    EXPECT_NE(copy, nullptr);
    EXPECT_NE(move, copy);
    EXPECT_NE(move, arrow);
    EXPECT_NE(copy, arrow);
    // These names are known but have no cursor, so they give null and not the arrow that an
    // unknown name gets.
    for (const QS::WChar* name : {QSW("UI_CURSOR_SPLIT_V"), QSW("UI_CURSOR_SPLIT_H"), QSW("UI_CURSOR_ROTATE"),
                                  QSW("UI_CURSOR_MAG"), QSW("UI_CURSOR_MAG_PLUS"), QSW("UI_CURSOR_MAG_MINUS")}) {
        SCOPED_TRACE(Utf8(WString(name)));
        EXPECT_EQ(app.GetCursor(name), nullptr);
    }
    EXPECT_EQ(app.GetCursor(QSW("UI_CURSOR_HAND")), mSystem.LoadSystemCursor(32649)) << "the base's table";
    // Cursor names are matched with regard to case, unlike the command line switches, so the
    // lower-case ending makes this an unknown name.
    EXPECT_EQ(app.GetCursor(QSW("UI_CURSOR_DROP_move")), arrow);
}

// The panel's start-up: the framework's, then its own classes when that succeeded, and
// skin 0 either way. The skin step records what it is asked and can throw once, as a
// skin step that cannot finish does, which fails the framework's start-up.
class LStartupRecordingApplication : public LApplication {
public:
    LStartupRecordingApplication(const RCPtr<QS::LControlFactory>& factoryRCPtr, bool throwOnce)
        : LApplication(factoryRCPtr, nullptr, WString("koldivant")), mThrowOnce(throwOnce)
    {
    }
    QS::Result SetSkin(int32_t skinIndex) override
    {
        // Recorded before the throw, so a failed call counts too. The flag is cleared before
        // throwing, which lets the second call, for skin 0, succeed.
        skinsAsked.push_back(skinIndex);
        if (mThrowOnce) {
            mThrowOnce = false;
            QS_THROW(FailedResult, QS::FormatResultCode(QS::QS_E_FAIL));
        }
        return QS::QS_S_OK;
    }
    std::vector<int32_t> skinsAsked;

private:
    bool mThrowOnce;
};

TEST_F(PanelApplicationTest, StartUpRegistersThePanelsClassesAndAppliesSkinZero)
{
    struct Row {
        const QS::WChar* className;
        std::type_index type;
    };
    const Row kRows[] = {
        {QSW("ControlPanel.CalibrateFaderDialog"), typeid(QS::LCalibrateFaderDialog)},
        {QSW("ControlPanel.MainControl"), typeid(QS::LMainControl)},
        {QSW("ControlPanel.Panel.BufferSize"), typeid(QS::LBufferSizePanel)},
        {QSW("ControlPanel.Panel.DriverStandardProperties"), typeid(QS::LDriverStandardPropertiesPanel)},
        {QSW("ControlPanel.Panel.SampleRate"), typeid(QS::LSampleRatePanel)},
        {QSW("ControlPanel.View.Device"), typeid(QS::LDeviceView)},
    };
    // The test keeps its own reference to the factory given to the application, so that it can
    // make controls by name once the start-up has registered them.
    RCPtr<QS::LControlFactory> factoryRCPtr = QS::LControlFactory::Create(QSW("Koldivant"));
    RCPtr<LStartupRecordingApplication> appRCPtr(new LStartupRecordingApplication(factoryRCPtr, false));
    EXPECT_EQ(appRCPtr->RunApplicationStartup(), QS::QS_S_OK);
    ASSERT_FALSE(appRCPtr->skinsAsked.empty());
    EXPECT_EQ(appRCPtr->skinsAsked.back(), 0) << "skin 0 after the framework's remembered skin";
    EXPECT_EQ(appRCPtr->skinsAsked.size(), 2u);
    for (const Row& row : kRows) {
        SCOPED_TRACE(Utf8(WString(row.className)));
        RCPtr<QS::LControl> controlRCPtr;
        if (row.type == typeid(QS::LCalibrateFaderDialog)) {
            // The dialog is not made without its children: a bare descriptor raises the
            // error of the first one it looks for.
            EXPECT_THROW(factoryRCPtr->CreateControl(controlRCPtr, TestSupport::ControlSpec(row.className, QSW("c")).Build(),
                                                     nullptr),
                         std::runtime_error);
            continue;
        }
        factoryRCPtr->CreateControl(controlRCPtr, TestSupport::ControlSpec(row.className, QSW("c")).Build(), nullptr);
        ASSERT_TRUE(controlRCPtr);
        // The typeid of the dereferenced pointer is that of the object actually made, so a name
        // registered for a base class or for another panel is noticed.
        EXPECT_EQ(std::type_index(typeid(*controlRCPtr)), row.type);
        EXPECT_TRUE(controlRCPtr->IsInitialized());
    }
    // The framework's classes came first.
    QS::LControlFactory::CreateFunction create = nullptr;
    EXPECT_EQ(factoryRCPtr->GetControlCreateFunction(WString(QSW("Framework.Button")), create), 0);
}

// The start-up makes the engine at first id 0 without binding the client library (the
// main control enables it); the engine goes with the application, and the library with
// it.
TEST_F(PanelApplicationTest, StartUpMakesTheEngineWhichGoesWithTheApplication)
{
    // Declared before the application so that it is destroyed after it, as the engine's end still
    // calls into the library. The device is added before the engine is enabled, so there is one to
    // connect to.
    EngineTest::FakeLibrary fake;
    fake.Edit([](FakeLissekState& state) { state.devices = {EngineTest::Identifier(1)}; });
    RCPtr<LStartupRecordingApplication> appRCPtr(
        new LStartupRecordingApplication(QS::LControlFactory::Create(QSW("Koldivant")), false));
    EXPECT_TRUE(appRCPtr->GetEngine().IsNull());
    ASSERT_EQ(appRCPtr->RunApplicationStartup(), QS::QS_S_OK);
    RCPtr<LRootModuleEngine> engineRCPtr = appRCPtr->GetEngine();
    ASSERT_TRUE(engineRCPtr);
    EXPECT_EQ(engineRCPtr->GetRootFirstParamID(), 0);
    EXPECT_FALSE(engineRCPtr->IsEnabled());
    EXPECT_TRUE(fake.Calls("FindDevices").empty());
    QS::Variant bufferSize;
    EXPECT_EQ(engineRCPtr->GetParamValue(QS::ParamDescriptor(2), bufferSize), 0);
    EXPECT_EQ(bufferSize.ToInt32(), 256) << "the tree's default at id 2";

    ASSERT_EQ(engineRCPtr->Enable(true), 0);
    // The state is polled, not read once, because the connection need not be up when Enable
    // returns. The release count below is meaningful after a connection was made.
    ASSERT_TRUE(EngineTest::WaitUntil(
        [&] { return engineRCPtr->GetConnectionState() == LRootModuleEngine::kConnected; }));
    // The test's own reference has to go first. If it were still held when the application went,
    // the engine would live on and the count would stay 0.
    engineRCPtr = nullptr;
    EXPECT_EQ(fake.State().releaseAllCalls, 0) << "the application still holds it";
    appRCPtr = nullptr;
    EXPECT_EQ(fake.State().releaseAllCalls, 1);
}

TEST_F(PanelApplicationTest, AFailedFrameworkStartUpSkipsThePanelsClassesButStillAppliesSkinZero)
{
    RCPtr<QS::LControlFactory> factoryRCPtr = QS::LControlFactory::Create(QSW("Koldivant"));
    RCPtr<LStartupRecordingApplication> appRCPtr(new LStartupRecordingApplication(factoryRCPtr, true));
    // The exception thrown in the first skin step comes back as a result code and does not leave
    // the start-up. The second recorded skin is the 0 that is applied in spite of the failure.
    EXPECT_EQ(appRCPtr->RunApplicationStartup(), QS::QS_E_FAIL);
    ASSERT_EQ(appRCPtr->skinsAsked.size(), 2u);
    EXPECT_EQ(appRCPtr->skinsAsked[1], 0);
    QS::LControlFactory::CreateFunction create = nullptr;
    // Looking up an unregistered name throws, where a registered one gives 0, so this shows that
    // the registration step was not reached.
    EXPECT_THROW(factoryRCPtr->GetControlCreateFunction(WString(QSW("ControlPanel.MainControl")), create),
                 std::exception);
    EXPECT_TRUE(appRCPtr->GetEngine().IsNull());
}

// A machine whose font configuration names no font at all: the start still applies its
// skin, with the platform's fixed face as the system font. Run in a child, so the
// empty configuration reaches no font cache of the other tests.
TEST_F(PanelApplicationTest, StartsWithoutAnyFontConfigured)
{
    const std::filesystem::path configuration = mRoots.Folder() / "fonts.conf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the fork. The cache directory inside the temporary folder keeps the machine's own font cache
    // out of the run.
    std::ofstream(configuration) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <cachedir>"
                                 << (mRoots.Folder() / "font-cache").string() << "</cachedir>\n</fontconfig>\n";
    TestSupport::ScopedVariables variables;
    variables.Set("FONTCONFIG_FILE", configuration.string());
    enum : int { kStarted = 0, kFailed, kThrew, kNoDefaultFont };
    const int outcome = TestSupport::RunForked([] {
        // An exception is turned into an outcome of its own, so the parent can tell a throw from a
        // failed result or a missing default font.
        try {
            RCPtr<LApplication> appRCPtr(
                new LApplication(QS::LControlFactory::Create(QSW("Koldivant")), nullptr, WString("koldivant")));
            if (appRCPtr->RunApplicationStartup() != QS::QS_S_OK)
                return static_cast<int>(kFailed);
            const RCPtr<QS::LFont>& fontRCPtr = appRCPtr->GetDefaultFont();
            if (!fontRCPtr || Utf8(fontRCPtr->GetFace()) != "DejaVu Sans")
                return static_cast<int>(kNoDefaultFont);
        } catch (const std::exception&) {
            return static_cast<int>(kThrew);
        }
        return static_cast<int>(kStarted);
    });
    EXPECT_EQ(outcome, kStarted);
}

} // namespace ApplicationTests
