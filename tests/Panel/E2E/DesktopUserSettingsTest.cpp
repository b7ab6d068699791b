// The panel program as a desktop user meets it on a machine whose state root belongs to
// root: the machine's application settings there say OpenGL and the user may not write
// them, yet the user's "-renderer_gdi" is kept, in a copy of the user's own, and the
// next start draws with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/Paths.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/Settings/IniFileManager.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/WindowSystem/XClient.h"

namespace DesktopUserSettingsTests {

namespace fs = std::filesystem;
using TestSupport::DeadlineMs;
using TestSupport::kNobody;
using TestSupport::SpawnedProgram;
using TestSupport::XWindow;

constexpr const char* kApplicationFolder = "{6e9aac96-aeda-4f9a-b222-13ea83facee8}";

std::string MainClassName()
{
    const QS::NString utf8 = QS::WString(QS::kMainWindowClassName).ToUtf8();
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}

// The leak checker's options for a program run as another user: a suppressions file
// named there may lie in a folder only the tree's owner can read, so the user's run
// reads a copy in `folder`.
std::string LeakOptionsFor(const std::string& options, const fs::path& folder)
{
    constexpr std::string_view kKey = "suppressions=";
    const size_t start = options.find(kKey);
    if (start == std::string::npos)
        return options;
    const size_t valueStart = start + kKey.size();
    const size_t end = options.find(':', valueStart);
    const fs::path original = options.substr(valueStart, end == std::string::npos ? std::string::npos : end - valueStart);
    const fs::path copy = folder / "lsan-suppressions.txt";
    std::error_code error;
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing, error);
    ::chmod(copy.c_str(), 0644);
    return options.substr(0, valueStart) + copy.string() + (end == std::string::npos ? "" : options.substr(end));
}

// "RendererType" of a settings file as the panel reads it; none when the file or the
// key is missing.
std::optional<int32_t> StoredRendererType(const fs::path& file)
{
    if (!fs::exists(file))
        return std::nullopt;
    QS::RCPtr<QS::LIniFileManager> managerRCPtr = QS::LIniFileManager::Create();
    QS::IniFileHandle handle = nullptr;
    if (managerRCPtr->RegisterFile(QS::WString(file.c_str()), QS::WString(QSW("1_0_0")), QS::WString(QSW("Koldivant")),
                                   handle) < 0 ||
        !managerRCPtr->HasKey(handle, QS::WString(QSW("RendererType"))))
        return std::nullopt;
    int32_t value = -1;
    managerRCPtr->GetInt(handle, QS::WString(QSW("RendererType")), -1, value);
    managerRCPtr->CloseAll();
    return value;
}

// Whether the process drew through OpenGL: only the OpenGL renderer opens the EGL
// display, which brings the system's EGL driver into the process.
bool UsesOpenGL(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libEGL_mesa") != std::string::npos)
            return true;
    return false;
}

class DesktopUser : public ::testing::Test {
protected:
    DesktopUser()
    {
        // The machine's roots, made by root as the service makes them, with the
        // administrator's choice of OpenGL in the machine's application settings.
        mMachineFolder = fs::path(mRoots.StateRoot()) / "appdata" / "Vosk" / kApplicationFolder;
        fs::create_directories(mMachineFolder);
        fs::create_directories(mRoots.RuntimeRoot());
        for (fs::path folder = mMachineFolder; folder != mRoots.Folder(); folder = folder.parent_path())
            ::chmod(folder.c_str(), 0755);
        ::chmod(mRoots.RuntimeRoot().c_str(), 0755);
        QS::RCPtr<QS::LIniFileManager> managerRCPtr = QS::LIniFileManager::Create();
        QS::IniFileHandle handle = nullptr;
        managerRCPtr->RegisterFile(QS::WString((mMachineFolder / "AppSettings.ini").c_str()), QS::WString(QSW("1_0_0")),
                                   QS::WString(QSW("Koldivant")), handle);
        managerRCPtr->SetInt(handle, QS::WString(QSW("RendererType")), 0);
        managerRCPtr->CloseAll();

        // The user's program: an installed copy, since the build folder may be private
        // to whoever cloned the tree.
        const fs::path install = mRoots.Folder() / "install";
        fs::create_directories(install);
        ::chmod(install.c_str(), 0755);
        mProgram = install / "Koldivant";
        fs::copy_file(KOLDIVANT_PROGRAM, mProgram);
        ::chmod(mProgram.c_str(), 0755);
        // Its client library beside it, where the panel looks without an installation's
        // records: the stand-in, which lists no device. Without one the panel would end
        // at once.
        const fs::path library = install / "libLissek.so";
        fs::copy_file(FAKE_LISSEK_PATH, library);
        ::chmod(library.c_str(), 0755);

        // The user's home with their own session folder, as a login would make them.
        mHome = mRoots.Folder() / "home-of-nobody";
        fs::create_directories(mHome / "session");
        for (const fs::path& folder : {mHome, mHome / "session"}) {
            // Only root may give them away; without root the test skips.
            if (::geteuid() == 0) {
                EXPECT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
            }
            ::chmod(folder.c_str(), 0700);
        }
    }

    // The panel as the user, told only the machine's roots, its display and its home.
    std::unique_ptr<SpawnedProgram> StartPanel(const std::vector<std::string>& switches)
    {
        std::vector<std::string> environment{
            std::string(Platform::kStateDirVariable) + "=" + mRoots.StateRoot(),
            std::string(Platform::kRuntimeDirVariable) + "=" + mRoots.RuntimeRoot(),
            "HOME=" + mHome.string(),
            "XDG_RUNTIME_DIR=" + (mHome / "session").string(),
            // Mesa's drawing threads are outside the thread sanitizer's view, as in
            // every test that draws through OpenGL.
            "LP_NUM_THREADS=0",
        };
        for (const char* name : {"DISPLAY", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "FONTCONFIG_FILE"})
            if (const char* value = std::getenv(name))
                environment.push_back(std::string(name) + "=" + value);
        if (const char* value = std::getenv("LSAN_OPTIONS"))
            environment.push_back("LSAN_OPTIONS=" + LeakOptionsFor(value, mProgram.parent_path()));
        std::vector<std::string> arguments{mProgram.string()};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        return std::make_unique<SpawnedProgram>(arguments, SpawnedProgram::Options{.user = kNobody, .environment = environment});
    }

    // Waits for the main window, reads whether the panel draws through OpenGL, and ends
    // it with Alt+F4 as the user would.
    std::optional<bool> RunUntilShownThenEnd(SpawnedProgram& panel)
    {
        const XWindow window = mX.FindWindow(MainClassName(), "", DeadlineMs(20'000));
        EXPECT_NE(window, 0u) << "the main window never came";
        if (window == 0)
            return std::nullopt;
        const bool openGL = UsesOpenGL(panel.Pid());
        mX.Focus(window);
        mX.Key("F4", {"Alt_L"});
        EXPECT_EQ(panel.WaitExit(DeadlineMs(20'000)), 0);
        EXPECT_TRUE(mX.WaitWindowGone(window, DeadlineMs(5'000)));
        return openGL;
    }

    TestSupport::TempRoots mRoots;
    fs::path mMachineFolder;
    fs::path mProgram;
    fs::path mHome;
    TestSupport::XClient mX;
};

TEST_F(DesktopUser, KeepsTheRendererSwitchInACopyOfTheirOwnThatWinsOverTheMachines)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the panel runs as another user, which only root can become";
    ASSERT_TRUE(mX.Connected());
    const fs::path machineFile = mMachineFolder / "AppSettings.ini";
    const fs::path userFile = mHome / ".local" / "share" / "Vosk" / kApplicationFolder / "AppSettings.ini";
    ASSERT_EQ(StoredRendererType(machineFile), 0);

    {
        SCOPED_TRACE("without a copy of the user's own: the machine's choice");
        const std::unique_ptr<SpawnedProgram> panel = StartPanel({});
        EXPECT_EQ(RunUntilShownThenEnd(*panel), true);
        EXPECT_FALSE(fs::exists(userFile)) << "nothing was changed, so nothing was written";
    }
    {
        SCOPED_TRACE("-renderer_gdi");
        const std::unique_ptr<SpawnedProgram> panel = StartPanel({"-renderer_gdi"});
        (void)RunUntilShownThenEnd(*panel);
        EXPECT_EQ(StoredRendererType(userFile), 1);
        struct stat status {};
        ASSERT_EQ(::stat(userFile.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, kNobody);
        EXPECT_EQ(StoredRendererType(machineFile), 0) << "the machine's file is the administrator's";
    }
    {
        SCOPED_TRACE("the next start");
        const std::unique_ptr<SpawnedProgram> panel = StartPanel({});
        EXPECT_EQ(RunUntilShownThenEnd(*panel), false) << "the kept GDI renderer, not the machine's OpenGL";
    }
}

} // namespace DesktopUserSettingsTests
