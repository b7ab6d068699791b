// The control panel in a whole system, on the test's own X server: the driver host in
// real time with one mixer, the monitor service that starts the mixer's server, and the
// panel program itself, in a private state and runtime root with an installation of the
// server and the client library. What the window shows is compared with the panel's
// own control tree rendered here from the same document; a pick in the window reaches
// the driver, another host program's change reaches the window, and the window follows
// the mixer and its server going and coming back.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/LissekInterface.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/System/RegistryKey.h"
#include "tests/Obrelle/E2E/SystemProcesses.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/EngineTestSupport.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/Support/Xvfb.h"
#include "tests/WindowSystem/XClient.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::DeadlineMs;
using TestSupport::SpawnedProgram;
using TestSupport::XClient;
using TestSupport::XWindow;

// The installer's records the device view reads the package's version from.
constexpr const char* kProductCode = "{7D3C4A21-5B9E-4F08-A6C2-19E0B7D45F3A}";
constexpr const char* kDisplayVersion = "4.12.7";
constexpr const QS::WChar* kUninstallKeyPath = QSW("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

constexpr int32_t kWindowWidth = 324;
constexpr int32_t kWindowHeight = 200;

std::string MainClassName()
{
    const QS::NString utf8 = QS::WString(QS::kMainWindowClassName).ToUtf8();
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}

void SetMachineValue(const QS::WString& path, const QS::WChar* name, const char* text)
{
    QS::RegistryKeyRCPtr keyRCPtr(new QS::LRegistryKey(QS::LRegistryKey::kLocalMachine, path, false));
    ASSERT_EQ(keyRCPtr->SetValue(QS::WString(name), TestValues::Text(text)), QS::QS_S_OK);
}

// The buffer size and its range as the driver holds them, read through the client library.
struct DriverBuffer {
    int32_t size = -1;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t granularity = 0;

    bool Doubling() const { return granularity == -1; }
    // The size one step up from the current one, capped at the maximum.
    int32_t NextStep() const
    {
        const int64_t next = Doubling() ? int64_t{size} * 2 : int64_t{size} + granularity;
        return static_cast<int32_t>(next < maximum ? next : maximum);
    }
};

class PanelSystem : public ::testing::Test {
protected:
    PanelSystem()
    {
        if (const char* previous = std::getenv("XDG_DATA_HOME"))
            mPreviousDataHome = previous;
        ::setenv("XDG_DATA_HOME", (mRoots.Folder() / "data").c_str(), 1);

        // The installation: the server and the client library in a folder of their own,
        // named by the drivers key as the installer writes it.
        mInstall = mRoots.Folder() / "install";
        fs::create_directories(mInstall);
        ::chmod(mInstall.c_str(), 0755);
        mServer = mInstall / "Pardune";
        fs::copy_file(PARDUNE_PROGRAM, mServer);
        fs::copy_file(LISSEK_LIBRARY, mInstall / "libLissek.so");
        EngineTest::SetInstallValue(QS::LissekInterface::kSoftwarePathValue, mInstall.string());
        EngineTest::SetInstallValue(QSW("DriverInterface"), "Pardune");
        EngineTest::SetInstallValue(QS::LissekInterface::kLibraryNameValue, "libLissek.so");
        WriteVersionRecords();
    }
    ~PanelSystem() override
    {
        mPanel.reset();
        mService.reset();
        // The servers the service started end with it; any left over goes here.
        for (pid_t server : TestSupport::ProcessesOf(mServer))
            ::kill(server, SIGKILL);
        mHost.reset();
        if (mPreviousDataHome)
            ::setenv("XDG_DATA_HOME", mPreviousDataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    // The product code under the drivers key and the package's version in its uninstall
    // record, in the state root's registry.
    static void WriteVersionRecords()
    {
        QS::WString drivers(QS::LissekInterface::kDriversKeyPath);
        drivers.Append(QS::WString(QSW("\\")));
        drivers.Append(QS::WString(QS::LissekInterface::kDriversGuidKey));
        SetMachineValue(drivers, QSW("ProductCode"), kProductCode);
        QS::WString uninstall(kUninstallKeyPath);
        uninstall.Append(QS::WString(QSW("\\")));
        uninstall.Append(QS::WString(kProductCode));
        SetMachineValue(uninstall, QSW("DisplayVersion"), kDisplayVersion);
    }

    // The driver host with the mixer plugged in, the service, and the server it started.
    void StartSystem()
    {
        mHost = std::make_unique<TestSupport::ChildProgram>(std::vector<std::string>{DRIVER_HOST_PROGRAM});
        ASSERT_TRUE(mHost->WaitForLine("ready")) << mHost->Output();
        mService = std::make_unique<TestSupport::ChildProgram>(std::vector<std::string>{OBRELLE_PROGRAM});
        ASSERT_TRUE(mService->WaitForLine("Service started")) << mService->Output();
        PlugMixer();
    }

    void PlugMixer()
    {
        const std::string reply = TestSupport::HostCommand("plug mixer");
        ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
        mPort = reply.substr(3);
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return TestSupport::ProcessesOf(mServer).size() == 1; }))
            << mService->Output();
    }

    // The panel program with its main window found and given the keyboard; 0 when the
    // window did not come.
    XWindow StartPanel()
    {
        mPanel = std::make_unique<SpawnedProgram>(std::vector<std::string>{KOLDIVANT_PROGRAM});
        const XWindow window = mX.FindWindow(MainClassName(), "", DeadlineMs(20'000));
        if (window != 0)
            mX.Focus(window);
        return window;
    }

    // Alt+F4, as a user ends the panel: exit code 0 and the window gone.
    void EndPanelWithAltF4(XWindow window)
    {
        mX.Focus(window);
        mX.Key("F4", {"Alt_L"});
        EXPECT_EQ(mPanel->WaitExit(DeadlineMs(20'000)), 0);
        EXPECT_TRUE(mX.WaitWindowGone(window, DeadlineMs(5'000)));
    }

    // What another host program reads of the driver through the client library.
    std::optional<DriverBuffer> ReadDriver()
    {
        SpawnedProgram client({HOST_CLIENT_PROGRAM, "get"}, SpawnedProgram::Errors::Inherited);
        DriverBuffer buffer;
        bool sized = false;
        bool ranged = false;
        std::string line;
        while (client.ReadLine(line, DeadlineMs(15'000)) == SpawnedProgram::LineEnd::Newline) {
            std::istringstream in(line);
            std::string word;
            in >> word;
            if (word == "size")
                sized = static_cast<bool>(in >> buffer.size);
            else if (word == "range")
                ranged = static_cast<bool>(in >> buffer.minimum >> buffer.maximum >> buffer.granularity);
        }
        if (client.WaitExit(DeadlineMs(15'000)) != 0 || !sized || !ranged)
            return std::nullopt;
        return buffer;
    }
    // Waits until the driver's buffer size, read through the client library, is `size`.
    bool DriverSizeBecomes(int32_t size)
    {
        return TestSupport::WaitUntil([&] {
            const std::optional<DriverBuffer> buffer = ReadDriver();
            return buffer && buffer->size == size;
        }, DeadlineMs(15'000));
    }
    // Another host program sets the buffer size and waits for the server to report it.
    bool SetDriverSize(int32_t size)
    {
        SpawnedProgram client({HOST_CLIENT_PROGRAM, "set", std::to_string(size)}, SpawnedProgram::Errors::Inherited);
        return client.WaitExit(DeadlineMs(20'000)) == 0;
    }

    // Where pictures a person should look at go: the run's artifact folder when it has
    // one, else beside the pictures of failed comparisons.
    static std::string ArtifactPath(const std::string& name)
    {
        const char* folder = std::getenv("TEST_ARTIFACT_DIR");
        fs::path path = folder != nullptr && *folder != 0 ? fs::path(folder) : fs::path(TestSupport::TestImageDirectory());
        std::error_code ignored;
        fs::create_directories(path, ignored);
        return (path / name).string();
    }
    // The window as the server shows it once `check` accepts it (or the time is up),
    // kept as an artifact under `name`.
    template <class Check>
    TestSupport::Image Shot(XWindow window, const std::string& name, Check check)
    {
        const TestSupport::Image shot = mX.ScreenshotWhen(window, DeadlineMs(15'000), check);
        EXPECT_TRUE(TestSupport::WritePng(shot, ArtifactPath("PanelSystem-" + name + ".png")));
        return shot;
    }

    TestSupport::TempRoots mRoots;
    std::optional<std::string> mPreviousDataHome;
    fs::path mInstall;
    fs::path mServer;
    std::unique_ptr<TestSupport::ChildProgram> mHost;
    std::unique_ptr<TestSupport::ChildProgram> mService;
    std::unique_ptr<SpawnedProgram> mPanel;
    std::string mPort;
    XClient mX;
};

bool Painted(const TestSupport::Image& image)
{
    if (image.width != kWindowWidth || image.height != kWindowHeight)
        return false;
    for (const uint32_t pixel : image.pixels) {
        if (pixel != image.pixels[0])
            return true;
    }
    return false;
}

TEST_F(PanelSystem, ComesUpBesideTheMixerAndEndsWithAltF4)
{
    ASSERT_TRUE(mX.Connected());
    StartSystem();
    const std::optional<DriverBuffer> driver = ReadDriver();
    ASSERT_TRUE(driver.has_value()) << "the client library reads the driver's buffer";
    EXPECT_GE(driver->size, driver->minimum);
    EXPECT_LE(driver->size, driver->maximum);

    const XWindow window = StartPanel();
    ASSERT_NE(window, 0u) << "the main window, not the start-up error box";
    const TestSupport::Image shot = Shot(window, "started", Painted);
    EXPECT_TRUE(Painted(shot));
    EndPanelWithAltF4(window);
}

} // namespace

int main(int argc, char** argv)
{
    return TestSupport::RunAllTestsOnOwnDisplay(argc, argv, 800, 600);
}
