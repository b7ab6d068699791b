// The control panel in a whole system, on the test's own X server: the driver host in
// real time with one mixer, the monitor service that starts the mixer's server, and the
// panel program itself, in a private state and runtime root with an installation of the
// server and the client library. What the window shows is compared with the panel's
// own control tree rendered here from the same document; a pick in the window reaches
// the driver, another host program's change reaches the window, the window follows
// the mixer and its server going and coming back, and the crossfader's calibration runs
// in the dialog against the mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/LissekInterface.h"
#include "Platform/Windowing.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/System/RegistryKey.h"
#include "tests/Panel/PanelScene.h"
#include "tests/Obrelle/E2E/SystemProcesses.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/DriverBufferReading.h"
#include "tests/Support/EngineTestSupport.h"
#include "tests/Support/FakeMidi/FakeMidiSystem.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/Support/Xvfb.h"
#include "tests/WindowSystem/XClient.h"

namespace PanelSystemTests {

namespace fs = std::filesystem;
using TestSupport::DeadlineMs;
using TestSupport::DriverBuffer;
using TestSupport::SpawnedProgram;
using TestSupport::XClient;
using TestSupport::XWindow;

// The installer's records the device view reads the package's version from.
constexpr const char* kProductCode = "{7D3C4A21-5B9E-4F08-A6C2-19E0B7D45F3A}";
constexpr const char* kDisplayVersion = "4.12.7";
constexpr const QS::WChar* kUninstallKeyPath = QSW("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

constexpr int32_t kWindowWidth = 324;
constexpr int32_t kWindowHeight = 200;
// The largest difference in a channel between the window and the picture drawn here:
// the same renderer on both sides, presented through another window system.
constexpr int kTolerance = 1;
const std::string kBufferSizePanelPath = "viewDevice/panelDriverStandardProperties/panelBufferSize";
const std::string kCalibrateButtonPath = "viewDevice/CalibrateFaderButton";
// The windows are named by their root controls' labels.
constexpr const char* kMainWindowTitle = "Koldivant";
constexpr const char* kCalibrationDialogTitle = "Calibrate Crossfader";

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

// The product code under the drivers key and the package's version in its uninstall
// record, in the registry of the state root in force.
void WriteVersionRecords()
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

// The device's state a picture shows.
struct ShownState {
    bool attached = true;
    DriverBuffer buffer;
};

struct Reference {
    TestSupport::Image picture;
    // The version label's text, which the scene read from the records as the program does.
    std::string version;
    // Client rectangles of the controls asked for, in the order asked.
    std::vector<Platform::WindowRect> places;
    // Where a pick of the next size goes: the increase button in linear mode, the combo
    // box in doubling mode; and whether the window's hit test finds it at its middle.
    Platform::WindowRect picker;
    bool pickerTakesClicks = false;
};

// Whether a click at the middle of the place reaches the control: the window's own hit
// test, so the place is where the user would click.
bool TakesClicksAtItsMiddle(PanelTest::PanelScene& scene, const QS::RCPtr<QS::LControl>& controlRCPtr,
                            const Platform::WindowRect& place)
{
    QS::IntPoint local;
    const QS::RCPtr<QS::LControl> hitRCPtr =
        scene.RootWindow()->HitTest({place.x + place.width / 2, place.y + place.height / 2}, local, false);
    return controlRCPtr && hitRCPtr == controlRCPtr;
}

// The control at the path, which the shipped document must have.
QS::RCPtr<QS::LControl> Required(PanelTest::PanelScene& scene, const std::string& path)
{
    QS::RCPtr<QS::LControl> controlRCPtr = scene.FindPath(path);
    EXPECT_TRUE(controlRCPtr) << "no control at " << path;
    return controlRCPtr;
}

// What the window should show: the panel's control tree built here from the same
// document on the GDI renderer (renderer type 1, as the program's default), with a
// client library that lists no device, and the device's state pushed through the main
// control as the engine posts it. The scene has roots of its own, so nothing else of the test may run while
// one stands; the picture and the places of the controls outlive it.
Reference RenderReference(const ShownState& state, std::initializer_list<std::string> placesOf = {})
{
    PanelTest::PanelScene::Options options;
    options.devices = {};
    options.rendererType = 1;
    options.beforeWindow = &WriteVersionRecords;
    PanelTest::PanelScene scene(options);
    Reference reference;
    if (!scene.Main())
        return reference;
    scene.PostChange(-2, TestValues::Int32(state.attached ? 1 : 0));
    const DriverBuffer& buffer = state.buffer;
    scene.PostBatch(EngineTest::Values(
        {EngineTest::Record(3, TestValues::List({TestValues::Int32(buffer.minimum), TestValues::Int32(buffer.maximum),
                                                 TestValues::Int32(buffer.granularity)})),
         EngineTest::Record(2, TestValues::Int32(buffer.size)), EngineTest::Record(9, TestValues::Int32(0))}));
    reference.picture = scene.Snapshot();
    if (const QS::RCPtr<QS::LLabel> labelRCPtr = QS::RCPtr<QS::LLabel>::Downcast(scene.FindPath("viewDevice/labelVersionNumber")))
        reference.version = labelRCPtr->GetLabelText().ToUtf8().GetString();
    for (const std::string& path : placesOf) {
        const QS::RCPtr<QS::LControl> controlRCPtr = Required(scene, path);
        reference.places.push_back(controlRCPtr ? PanelTest::PanelScene::RectOf(*controlRCPtr) : Platform::WindowRect{});
    }
    // The control a pick goes to, by the range's mode, with its place checked.
    const QS::RCPtr<QS::LControl> pickerRCPtr =
        Required(scene, kBufferSizePanelPath + (buffer.Doubling() ? "/comboBoxBuffer" : "/buttonInc"));
    if (pickerRCPtr) {
        reference.picker = PanelTest::PanelScene::RectOf(*pickerRCPtr);
        reference.pickerTakesClicks = TakesClicksAtItsMiddle(scene, pickerRCPtr, reference.picker);
    }
    return reference;
}

// Every pixel within the tolerance, without pictures written: for waits.
bool Matches(const TestSupport::Image& actual, const TestSupport::Image& expected, const std::vector<uint8_t>& mask = {})
{
    if (actual.width != expected.width || actual.height != expected.height)
        return false;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        if (!mask.empty() && mask[i] == 0)
            continue;
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((actual.pixels[i] >> shift) & 0xFF);
            const int e = static_cast<int>((expected.pixels[i] >> shift) & 0xFF);
            if (std::abs(a - e) > kTolerance)
                return false;
        }
    }
    return true;
}

// A mask comparing only the rectangle's pixels, in a window of the size given.
std::vector<uint8_t> MaskOf(const Platform::WindowRect& place, int32_t width = kWindowWidth,
                            int32_t height = kWindowHeight)
{
    std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
    for (int32_t y = std::max(place.y, 0); y < std::min(place.y + place.height, height); ++y)
        for (int32_t x = std::max(place.x, 0); x < std::min(place.x + place.width, width); ++x)
            mask[static_cast<size_t>(y) * width + x] = 1;
    return mask;
}

// The calibration dialog's pictures as the scenario meets them, drawn by the dialog made
// here as the device view makes it, on the GDI renderer, over a MIDI system of the
// test's own whose mixer ports answer as the driver host's mixer is told to; and the
// places of its buttons in the dialog's window.
struct DialogReferences {
    TestSupport::Image testing;    // the request sent, a reply awaited
    TestSupport::Image calibrated; // success, no crossfader move since
    TestSupport::Image at100;      // then the crossfader at 100
    TestSupport::Image failed;     // a second dialog, failure answered
    TestSupport::Image retried;    // its retry, success answered
    TestSupport::Image unplugged;  // the mixer gone
    TestSupport::Image replugged;  // back, a new request answered with success
    Platform::WindowRect exitButton;
    Platform::WindowRect retryButton;
};

class ReferenceMixer {
public:
    ReferenceMixer()
    {
        mInput = mMidi->AddInput(u"Vosk KOLDIVANT");
        mOutput = mMidi->AddOutput(u"Vosk KOLDIVANT");
    }
    size_t Requests() const
    {
        const std::vector<TestSupport::FakeMidiSystem::Sent> sent = mMidi->SentTo(mOutput);
        return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [](const auto& message) {
            return message.isLong && message.bytes == std::vector<uint8_t>{0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E,
                                                                           0x00, 0x01, 0x00, 0xF7};
        }));
    }
    void Answer(uint8_t result) { mMidi->PlaySysEx(mInput, {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, result, 0xF7}); }
    void MoveFader(uint8_t value) { mMidi->PlayShort(mInput, 0xBFu | 0x08u << 8 | uint32_t{value} << 16, 0); }

private:
    std::shared_ptr<TestSupport::FakeMidiSystem> mMidi = std::make_shared<TestSupport::FakeMidiSystem>();
    TestSupport::ScopedMidiSystem mInstalled{mMidi};
    size_t mInput = 0;
    size_t mOutput = 0;
};

DialogReferences RenderDialogReferences()
{
    DialogReferences references;
    ReferenceMixer mixer;
    PanelTest::PanelScene::Options options;
    options.devices = {};
    options.rendererType = 1;
    options.beforeWindow = &WriteVersionRecords;
    PanelTest::PanelScene scene(options);
    if (!scene.Main())
        return references;

    QS::RCPtr<QS::LCalibrateFaderDialog> dialogRCPtr;
    const auto child = [&](const QS::WChar* name) {
        QS::RCPtr<QS::LControl> childRCPtr = dialogRCPtr ? dialogRCPtr->GetChild(name) : nullptr;
        EXPECT_TRUE(childRCPtr) << "the dialog has no " << QS::WString(name).ToUtf8().GetString();
        return childRCPtr;
    };
    const auto shown = [&](const QS::WChar* name) {
        const QS::RCPtr<QS::LControl> childRCPtr = child(name);
        return childRCPtr && childRCPtr->IsVisible(false);
    };
    const auto picture = [&] { return scene.Snapshot(PanelTest::PanelScene::WindowOf(*dialogRCPtr)); };
    // The mixer answers the latest request; the dialog takes the answer on an idle pass.
    const auto answered = [&](size_t requests, uint8_t result) {
        EXPECT_EQ(mixer.Requests(), requests);
        mixer.Answer(result);
        const QS::WChar* expectedShown = result == 0x01 ? QSW("crossFaderSlider") : QSW("retryButton");
        EXPECT_TRUE(scene.StepUntil([&] { return shown(expectedShown); })) << "no answer taken";
        return picture();
    };

    dialogRCPtr = scene.OpenCalibrationDialog(true);
    if (!dialogRCPtr) {
        ADD_FAILURE() << "no calibration dialog";
        return references;
    }
    if (const QS::RCPtr<QS::LControl> exitRCPtr = child(QSW("buttonClose")))
        references.exitButton = PanelTest::PanelScene::RectOf(*exitRCPtr);
    if (const QS::RCPtr<QS::LControl> retryRCPtr = child(QSW("retryButton")))
        references.retryButton = PanelTest::PanelScene::RectOf(*retryRCPtr);
    references.testing = picture();
    references.calibrated = answered(1, 0x01);
    mixer.MoveFader(100);
    EXPECT_TRUE(scene.StepUntil([&] {
        const QS::RCPtr<QS::LLabel> valueRCPtr = QS::RCPtr<QS::LLabel>::Downcast(child(QSW("midiValueLabel")));
        return valueRCPtr && valueRCPtr->GetLabelText().Equals(QSW("100"));
    })) << "the live value never showed";
    references.at100 = picture();
    if (const QS::RCPtr<QS::LControl> exitRCPtr = child(QSW("buttonClose")))
        scene.Click(*exitRCPtr);

    dialogRCPtr = scene.OpenCalibrationDialog(true);
    if (!dialogRCPtr)
        return references;
    references.failed = answered(2, 0x00);
    if (const QS::RCPtr<QS::LControl> retryRCPtr = child(QSW("retryButton")))
        scene.Click(*retryRCPtr);
    references.retried = answered(3, 0x01);
    dialogRCPtr->SetDeviceConnected(false);
    scene.Step();
    references.unplugged = picture();
    dialogRCPtr->SetDeviceConnected(true);
    references.replugged = answered(4, 0x01);
    return references;
}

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
        // A client that comes before the server's pipes starts a server of its own, which
        // gives way to this one only after a while.
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return ServerListens(); })) << mService->Output();
    }

    // Both of the server's pipes are there: the command pipe "S..." and the notification
    // pipe "N...".
    bool ServerListens() const
    {
        bool command = false;
        bool notification = false;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(mRoots.RuntimeRoot()) / "pipe", error)) {
            const std::string name = entry.path().filename().string();
            command = command || name.rfind('S', 0) == 0;
            notification = notification || name.rfind('N', 0) == 0;
        }
        return command && notification;
    }

    // The panel program with its main window found by its title and given the keyboard;
    // 0 when the window did not come.
    XWindow StartPanel()
    {
        mPanel = std::make_unique<SpawnedProgram>(std::vector<std::string>{KOLDIVANT_PROGRAM});
        const XWindow window = mX.FindWindow(MainClassName(), kMainWindowTitle, DeadlineMs(20'000));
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
    std::optional<DriverBuffer> ReadDriver() { return TestSupport::ReadDriverBuffer(HOST_CLIENT_PROGRAM, 15'000); }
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
    // Waits until the window shows the expected picture (where the mask says), with the
    // pointer away from the controls; the last screenshot and the expected picture are
    // kept as artifacts, and a mismatch writes the difference.
    void ExpectShows(XWindow window, const std::string& name, const TestSupport::Image& expected,
                     const std::vector<uint8_t>& mask = {})
    {
        SCOPED_TRACE(name);
        mX.MovePointer(window, expected.width + 40, expected.height + 40);
        const TestSupport::Image shot = mX.ScreenshotWhen(
            window, DeadlineMs(15'000), [&](const TestSupport::Image& image) { return Matches(image, expected, mask); });
        const std::string stem = "PanelSystem-" + name;
        EXPECT_TRUE(TestSupport::WritePng(shot, ArtifactPath(stem + ".png")));
        EXPECT_TRUE(TestSupport::WritePng(expected, ArtifactPath(stem + "-expected.png")));
        EXPECT_TRUE(TestSupport::ImagesMatch(shot, expected, TestSupport::CompareOptions().Tolerance(kTolerance).Mask(mask).Name(stem)));
    }

    // A left click at the middle of the place, once the window shows the pointer over
    // it: the window takes the pointer's move on its own schedule, and a press goes to
    // the control it last found under the pointer. `before` is what the window shows
    // without the pointer; a control that does not change under the pointer is clicked
    // when the wait is up.
    void ClickWhenHovered(XWindow window, const Platform::WindowRect& place, const TestSupport::Image& before)
    {
        const int32_t x = place.x + place.width / 2;
        const int32_t y = place.y + place.height / 2;
        mX.Focus(window);
        // Entering the window is one event and moving inside it another; the window
        // looks for the control under the pointer at the second.
        mX.MovePointer(window, x - 1, y);
        mX.MovePointer(window, x, y);
        const std::vector<uint8_t> placeOnly = MaskOf(place, before.width, before.height);
        (void)mX.ScreenshotWhen(window, DeadlineMs(5'000), [&](const TestSupport::Image& image) {
            return !Matches(image, before, placeOnly);
        });
        mX.Click(window, x, y, 1);
    }
    // The calibration dialog the panel shows over its main window; 0 when none came.
    XWindow FindCalibrationDialog(XWindow main)
    {
        return mX.FindWindow(MainClassName(), kCalibrationDialogTitle, DeadlineMs(20'000), main);
    }
    std::string Host(const std::string& command) { return TestSupport::HostCommand(command); }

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

TEST_F(PanelSystem, ShowsTheMixerAsTheDriverHasItAndEndsWithAltF4)
{
    ASSERT_TRUE(mX.Connected());
    StartSystem();
    const std::optional<DriverBuffer> driver = ReadDriver();
    ASSERT_TRUE(driver.has_value()) << "the client library reads the driver's buffer";
    const Reference reference = RenderReference({true, *driver});
    EXPECT_EQ(reference.version, kDisplayVersion) << "the version the records give";
    ASSERT_EQ(reference.picture.width, kWindowWidth);
    ASSERT_EQ(reference.picture.height, kWindowHeight);

    const XWindow window = StartPanel();
    ASSERT_NE(window, 0u) << "the main window, not the start-up error box";
    ExpectShows(window, "attached", reference.picture);
    EndPanelWithAltF4(window);
}

TEST_F(PanelSystem, APickReachesTheDriverAndAnotherProgramsSizeReachesTheWindow)
{
    ASSERT_TRUE(mX.Connected());
    StartSystem();
    std::optional<DriverBuffer> driver = ReadDriver();
    ASSERT_TRUE(driver.has_value());
    ASSERT_LT(driver->minimum, driver->maximum) << "a range with a step to pick";
    if (driver->size >= driver->maximum) {
        ASSERT_TRUE(SetDriverSize(driver->minimum));
        driver->size = driver->minimum;
    }
    const Reference before = RenderReference({true, *driver}, {kBufferSizePanelPath + "/labelValue"});
    ASSERT_TRUE(before.pickerTakesClicks) << "the picker is shown where the layout puts it";
    const XWindow window = StartPanel();
    ASSERT_NE(window, 0u);
    ExpectShows(window, "before-pick", before.picture);

    // One step up: a click on the increase button in linear mode; in doubling mode the
    // combo box opened and its next item chosen with the keyboard.
    // No window manager gives the window the keyboard at the click, so it is given here.
    // The window takes the pointer's move on its own schedule, and a press goes to the
    // control it last found under the pointer: the press waits until the picker shows
    // the pointer over it. The click's press and release go together: the button steps at
    // the press and stops repeating at the release, which the window takes in that order,
    // so a slow machine cannot hold it past its first repeat delay. Every wait is
    // bounded; the driver's size below is what is checked.
    const Platform::WindowRect& picker = before.picker;
    const int32_t x = picker.x + picker.width / 2;
    const int32_t y = picker.y + picker.height / 2;
    mX.Focus(window);
    // Entering the window is one event and moving inside it another; the window looks
    // for the control under the pointer at the second.
    mX.MovePointer(window, x - 1, y);
    mX.MovePointer(window, x, y);
    const std::vector<uint8_t> pickerOnly = MaskOf(picker);
    (void)mX.ScreenshotWhen(window, DeadlineMs(5'000), [&](const TestSupport::Image& image) {
        return !Matches(image, before.picture, pickerOnly);
    });
    if (driver->Doubling()) {
        mX.Click(window, x, y, 1);
        mX.Key("Down");
        mX.Key("Return");
    } else {
        ASSERT_EQ(before.places.size(), 1u);
        mX.Click(window, x, y, 1);
    }
    DriverBuffer picked = *driver;
    picked.size = driver->NextStep();
    EXPECT_TRUE(DriverSizeBecomes(picked.size)) << "the driver's size is the next step, " << picked.size << "; it is "
                                                << (ReadDriver() ? ReadDriver()->size : -1);
    ExpectShows(window, "picked", RenderReference({true, picked}).picture);

    // Another host program's size, one the panel did not show.
    DriverBuffer other = picked;
    other.size = picked.size != driver->minimum ? driver->minimum : driver->maximum;
    ASSERT_TRUE(SetDriverSize(other.size));
    ExpectShows(window, "other-program", RenderReference({true, other}).picture);
    EndPanelWithAltF4(window);
}

TEST_F(PanelSystem, FollowsTheMixerAndItsServerGoingAndComingBack)
{
    ASSERT_TRUE(mX.Connected());
    StartSystem();
    const std::optional<DriverBuffer> driver = ReadDriver();
    ASSERT_TRUE(driver.has_value());
    const Reference attached = RenderReference({true, *driver}, {"viewDevice/labelAttachedState"});
    const Reference detached = RenderReference({false, *driver});
    ASSERT_EQ(attached.places.size(), 1u);
    // Only the attached state is compared while the mixer is away: what else the panel
    // shows then is not this test's business.
    const std::vector<uint8_t> stateOnly = MaskOf(attached.places[0]);

    const XWindow window = StartPanel();
    ASSERT_NE(window, 0u);
    ExpectShows(window, "attached-first", attached.picture);

    ASSERT_EQ(TestSupport::HostCommand("unplug " + mPort), "ok");
    ExpectShows(window, "unplugged", detached.picture, stateOnly);
    PlugMixer();
    ExpectShows(window, "plugged-again", attached.picture, stateOnly);

    // The mixer's server killed: the panel's link to it is lost, which shows as detached,
    // until the engine connects again (the client library starts a new server).
    // Around the replug a second server may stand for a moment (one ending, or one a
    // client started while the service's own came up); the one left is the mixer's.
    std::vector<pid_t> servers;
    ASSERT_TRUE(TestSupport::WaitUntil([&] {
        servers = TestSupport::ProcessesOf(mServer);
        return servers.size() == 1;
    })) << servers.size() << " servers";
    // A new server would come up within the engine's pass that finds the link lost, too
    // soon for the detached state to be seen: the server's program is away until it has
    // been.
    const fs::path away = mServer.string() + ".away";
    fs::rename(mServer, away);
    ::kill(servers[0], SIGKILL);
    ExpectShows(window, "server-killed", detached.picture, stateOnly);
    fs::rename(away, mServer);
    ExpectShows(window, "server-back", attached.picture, stateOnly);

    EndPanelWithAltF4(window);
}

// One system start for the whole calibration story, in the order a person meets it.
TEST_F(PanelSystem, CalibratesTheCrossfaderInTheDialogAgainstTheMixer)
{
    ASSERT_TRUE(mX.Connected());
    StartSystem();
    // The first request waits until the crossfader has been swept twice.
    ASSERT_EQ(Host("calibration " + mPort + " success sweeps"), "ok");
    const std::optional<DriverBuffer> driver = ReadDriver();
    ASSERT_TRUE(driver.has_value());
    const Reference main = RenderReference({true, *driver}, {kCalibrateButtonPath});
    ASSERT_EQ(main.places.size(), 1u);
    const Platform::WindowRect calibrate = main.places[0];
    const DialogReferences dialog = RenderDialogReferences();
    ASSERT_GT(dialog.testing.width, 0) << "the reference dialog was not drawn";

    const XWindow window = StartPanel();
    ASSERT_NE(window, 0u);
    // The dialog is told the attached state it opens with: the panel shows it first.
    ExpectShows(window, "before-calibration", main.picture);

    ClickWhenHovered(window, calibrate, main.picture);
    XWindow calibration = FindCalibrationDialog(window);
    ASSERT_NE(calibration, 0u) << "the calibrate button opened no dialog";
    ExpectShows(calibration, "calibration-testing", dialog.testing);
    ASSERT_EQ(Host("sweep " + mPort), "ok");
    ASSERT_EQ(Host("sweep " + mPort), "ok");
    ExpectShows(calibration, "calibration-success", dialog.calibrated);
    ASSERT_EQ(Host("fader " + mPort + " 100"), "ok");
    ExpectShows(calibration, "calibration-fader-100", dialog.at100);
    ClickWhenHovered(calibration, dialog.exitButton, dialog.at100);
    EXPECT_TRUE(mX.WaitWindowGone(calibration, DeadlineMs(10'000))) << "Exit closes the dialog";

    // A failed calibration in a dialog opened again, then its retry with success.
    ASSERT_EQ(Host("calibration " + mPort + " failure now"), "ok");
    ClickWhenHovered(window, calibrate, main.picture);
    calibration = FindCalibrationDialog(window);
    ASSERT_NE(calibration, 0u) << "the calibrate button opened no second dialog";
    ExpectShows(calibration, "calibration-failure", dialog.failed);
    ASSERT_EQ(Host("calibration " + mPort + " success now"), "ok");
    ClickWhenHovered(calibration, dialog.retryButton, dialog.failed);
    ExpectShows(calibration, "calibration-retried", dialog.retried);

    // The mixer going while the dialog runs, and a new calibration when it is back (a
    // mixer plugged in answers success at once).
    ASSERT_EQ(Host("unplug " + mPort), "ok");
    ExpectShows(calibration, "calibration-unplugged", dialog.unplugged);
    PlugMixer();
    ExpectShows(calibration, "calibration-plugged-again", dialog.replugged);

    ClickWhenHovered(calibration, dialog.exitButton, dialog.replugged);
    EXPECT_TRUE(mX.WaitWindowGone(calibration, DeadlineMs(10'000))) << "Exit closes the dialog";
    EndPanelWithAltF4(window);
}

} // namespace PanelSystemTests

int main(int argc, char** argv)
{
    return TestSupport::RunAllTestsOnOwnDisplay(argc, argv, 800, 600);
}
