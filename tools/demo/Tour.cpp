// The scripted tour of the demonstration without a display: another client of the
// panel's X server plays a person's part through XTest and saves what the window shows.
//
//   koldivant-demo-tour <screenshot folder>
//   koldivant-demo-tour --probe          exit code 0 when $DISPLAY can be opened
//
// With the driver host (its mixer in demo mode), the service, the mixer's server and the
// panel running, the tour: shows the mixer's state; picks the next buffer size, reads the
// driver's new size back through the client library (koldivant-client-demo beside this
// program) and waits for the panel to show it; presses "Calibrate Crossfader", sees the
// dialog testing, then the mixer's answer and its crossfader's live value moving; presses
// "Exit" and ends the panel with Alt+F4. Where the controls are, and what the panel must
// show, comes from the panel's own document laid out and drawn here in memory, as the
// program draws it. Every wait has a bound; exit code 0 when every step was seen.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Panel/UI/Common/CalibrateFaderDialog.h"
#include "Platform/Process.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/Controls/Label.h"
#include "tests/Panel/PanelScene.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/DriverBufferReading.h"
#include "tests/Support/EngineTestSupport.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/WindowSystem/XClient.h"
#include "tools/demo/InstallerRecords.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::DeadlineMs;
using TestSupport::DriverBuffer;
using TestSupport::Image;
using TestSupport::SpawnedProgram;
using TestSupport::XClient;
using TestSupport::XWindow;

// The largest difference in a channel between the window and the picture drawn here.
constexpr int kTolerance = 1;
const std::string kBufferSizePanelPath = "viewDevice/panelDriverStandardProperties/panelBufferSize";

std::string Utf8(const QS::WString& text)
{
    const QS::NString utf8 = text.ToUtf8();
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}

// A rectangle of a window's client area.
using Place = Platform::WindowRect;

// Every pixel inside the place within the tolerance; the pictures are the same size.
bool SameIn(const Image& a, const Image& b, const Place& place)
{
    if (a.width != b.width || a.height != b.height || a.width <= 0)
        return false;
    for (int32_t y = std::max(place.y, 0); y < std::min(place.y + place.height, a.height); ++y) {
        for (int32_t x = std::max(place.x, 0); x < std::min(place.x + place.width, a.width); ++x) {
            const size_t i = static_cast<size_t>(y) * a.width + x;
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF);
                if (d > kTolerance || d < -kTolerance)
                    return false;
            }
        }
    }
    return true;
}

Place Whole(const Image& image)
{
    return {0, 0, image.width, image.height};
}

// What the panel must show and where its controls are, from its document laid out and
// drawn in memory.
struct Expected {
    Image attached;          // the main window with the driver's buffer as it was
    Image picked;            // ... with the size picked
    Place picker;            // the increase (or decrease) button, or the combo box
    Place calibrateButton;
    // The dialog's window: its instructions testing and calibrated, and where its
    // controls are.
    Image dialogTesting;
    Image dialogSuccess;
    Place instructions;
    Place liveValue;
    Place exitButton;
};

QS::RCPtr<QS::LControl> Child(const QS::LControl& parent, const QS::WChar* name)
{
    return parent.GetChild(QS::WString(name));
}

std::optional<Expected> SolvePanel(const DriverBuffer& driver)
{
    // The stand-in client library, listing no device: the panel needs a library to start.
    PanelTest::PanelScene::Options options;
    options.devices = {};
    options.rendererType = 1;
    // The scene has roots of its own: the version the device view shows is written there
    // as the demonstration's set-up wrote it for the program.
    options.beforeWindow = [] { Demo::WriteVersionRecords(); };
    PanelTest::PanelScene scene(options);
    if (!scene.Main())
        return std::nullopt;
    Expected expected;
    const auto show = [&](int32_t size) {
        scene.PostChange(-2, TestValues::Int32(1));
        scene.PostBatch(EngineTest::Values(
            {EngineTest::Record(3, TestValues::List({TestValues::Int32(driver.minimum), TestValues::Int32(driver.maximum),
                                                     TestValues::Int32(driver.granularity)})),
             EngineTest::Record(2, TestValues::Int32(size)), EngineTest::Record(9, TestValues::Int32(0))}));
        return scene.Snapshot();
    };
    const QS::RCPtr<QS::LControl> pickerRCPtr = scene.FindPath(
        kBufferSizePanelPath + (driver.Doubling() ? "/comboBoxBuffer" : driver.AtMaximum() ? "/buttonDec" : "/buttonInc"));
    const QS::RCPtr<QS::LControl> calibrateRCPtr = scene.FindPath("viewDevice/CalibrateFaderButton");
    if (!pickerRCPtr || !calibrateRCPtr) {
        std::fprintf(stderr, "tour: the document lacks the buffer-size controls or the calibrate button\n");
        return std::nullopt;
    }
    expected.picker = PanelTest::PanelScene::RectOf(*pickerRCPtr);
    expected.calibrateButton = PanelTest::PanelScene::RectOf(*calibrateRCPtr);
    expected.picked = show(driver.NextPick());
    expected.attached = show(driver.size);

    // The dialog told the mixer is away opens no ports; only its instructions change
    // below, which is all the tour compares.
    const QS::RCPtr<QS::LCalibrateFaderDialog> dialogRCPtr = scene.OpenCalibrationDialog(false);
    if (!dialogRCPtr) {
        std::fprintf(stderr, "tour: the document makes no calibration dialog\n");
        return std::nullopt;
    }
    const QS::RCPtr<QS::LLabel> instructionsRCPtr =
        QS::RCPtr<QS::LLabel>::Downcast(Child(*dialogRCPtr, QSW("instructionsTextLabel")));
    const QS::RCPtr<QS::LControl> liveRCPtr = Child(*dialogRCPtr, QSW("midiValueLabel"));
    const QS::RCPtr<QS::LControl> exitRCPtr = Child(*dialogRCPtr, QSW("buttonClose"));
    if (!instructionsRCPtr || !liveRCPtr || !exitRCPtr) {
        std::fprintf(stderr, "tour: the calibration dialog lacks its instructions, live value or exit button\n");
        return std::nullopt;
    }
    expected.instructions = PanelTest::PanelScene::RectOf(*instructionsRCPtr);
    expected.liveValue = PanelTest::PanelScene::RectOf(*liveRCPtr);
    expected.exitButton = PanelTest::PanelScene::RectOf(*exitRCPtr);
    const Platform::WindowHandle dialogWindow = PanelTest::PanelScene::WindowOf(*dialogRCPtr);
    const auto instructed = [&](const QS::WChar* key) {
        instructionsRCPtr->SetText(instructionsRCPtr->GetString(key));
        scene.Step();
        return scene.Snapshot(dialogWindow);
    };
    expected.dialogTesting = instructed(QSW("LABEL_TESTING_CROSSFADER"));
    expected.dialogSuccess = instructed(QSW("LABEL_SUCCESS"));
    return expected;
}

class Tour {
public:
    explicit Tour(fs::path folder) : mFolder(std::move(folder)) {}

    bool Run()
    {
        if (!mX.Connected()) {
            std::fprintf(stderr, "tour: cannot open the display\n");
            return false;
        }
        const std::optional<DriverBuffer> driver = ReadDriver();
        if (!driver || driver->minimum >= driver->maximum) {
            std::fprintf(stderr, "tour: the client library does not read the driver's buffer size\n");
            return false;
        }
        const std::optional<Expected> expected = SolvePanel(*driver);
        if (!expected)
            return false;
        mExpected = *expected;

        mMain = mX.FindWindow(Utf8(QS::WString(QS::kMainWindowClassName)), "", DeadlineMs(30'000));
        if (mMain == 0) {
            std::fprintf(stderr, "tour: the panel's window did not appear\n");
            return false;
        }
        mX.Focus(mMain);
        return ShowState(*driver) && PickBufferSize(*driver) && Calibrate() && EndPanel();
    }

private:
    // The driver's buffer through the client library, as another host program reads it.
    std::optional<DriverBuffer> ReadDriver()
    {
        const std::string client = (fs::path(Platform::CurrentProgramPath()).parent_path() / "koldivant-client-demo").string();
        return TestSupport::ReadDriverBuffer(client, 20'000);
    }

    bool Save(const Image& shot, const std::string& name, const std::string& what)
    {
        const std::string path = (mFolder / (name + ".png")).string();
        if (!TestSupport::WritePng(shot, path)) {
            std::fprintf(stderr, "tour: cannot write %s\n", path.c_str());
            return false;
        }
        std::printf("screenshot: %s  (%s)\n", path.c_str(), what.c_str());
        std::fflush(stdout);
        return true;
    }

    // Waits until the window shows the picture inside the place, the pointer away.
    Image WaitFor(XWindow window, const Image& expected, const Place& place, int timeoutMs, bool& shown)
    {
        const Image shot = mX.ScreenshotWhen(window, timeoutMs, [&](const Image& image) { return SameIn(image, expected, place); });
        shown = SameIn(shot, expected, place);
        return shot;
    }

    void PointerAway(XWindow window, const Image& size)
    {
        mX.MovePointer(window, size.width + 40, size.height + 40);
    }

    // The pointer brought over the control as a hand brings it, and held there until the
    // control shows it (a press goes to the control last found under the pointer).
    void Hover(XWindow window, const Place& place, const Image& before)
    {
        const int32_t x = place.x + place.width / 2;
        const int32_t y = place.y + place.height / 2;
        mX.MovePointer(window, x - 1, y);
        mX.MovePointer(window, x, y);
        (void)mX.ScreenshotWhen(window, DeadlineMs(3'000), [&](const Image& image) { return !SameIn(image, before, place); });
    }

    bool ShowState(const DriverBuffer& driver)
    {
        PointerAway(mMain, mExpected.attached);
        bool shown = false;
        const Image shot = WaitFor(mMain, mExpected.attached, Whole(mExpected.attached), DeadlineMs(30'000), shown);
        if (!shown)
            std::fprintf(stderr, "tour: the panel does not show the mixer as the driver has it\n");
        std::printf("the mixer is attached; the driver's buffer size is %d (range %d to %d)\n", driver.size,
                    driver.minimum, driver.maximum);
        return Save(shot, "1-attached", "the panel showing the mixer attached") && shown;
    }

    bool PickBufferSize(const DriverBuffer& driver)
    {
        const Place& picker = mExpected.picker;
        const int32_t x = picker.x + picker.width / 2;
        const int32_t y = picker.y + picker.height / 2;
        mX.Focus(mMain);
        Hover(mMain, picker, mExpected.attached);
        if (driver.Doubling()) {
            mX.Click(mMain, x, y, 1);
            mX.Key(driver.AtMaximum() ? "Up" : "Down");
            mX.Key("Return");
        } else {
            // The press and release go together: the button steps at the press and stops
            // repeating at the release, which the window takes in that order, so a slow
            // machine cannot hold it past its first repeat delay and step twice.
            mX.Click(mMain, x, y, 1);
        }
        const int32_t wanted = driver.NextPick();
        std::optional<DriverBuffer> now;
        for (int attempt = 0; attempt < 30; ++attempt) {
            now = ReadDriver();
            if (now && now->size == wanted)
                break;
        }
        if (!now || now->size != wanted) {
            std::fprintf(stderr, "tour: the driver's buffer size did not become %d (it is %d)\n", wanted,
                         now ? now->size : -1);
            return false;
        }
        std::printf("picked buffer size %d in the panel; the driver reports %d through the client library\n", wanted,
                    now->size);
        PointerAway(mMain, mExpected.picked);
        bool shown = false;
        const Image shot = WaitFor(mMain, mExpected.picked, Whole(mExpected.picked), DeadlineMs(20'000), shown);
        if (!shown)
            std::fprintf(stderr, "tour: the panel does not show the driver's size %d\n", wanted);
        return Save(shot, "2-buffer-size-picked", "the panel showing the driver's new buffer size") && shown;
    }

    bool Calibrate()
    {
        const XWindow main = mMain;
        mX.Focus(main);
        Hover(main, mExpected.calibrateButton, mExpected.picked);
        const Place& button = mExpected.calibrateButton;
        mX.Click(main, button.x + button.width / 2, button.y + button.height / 2, 1);
        // Every window of the program has the main window's class.
        const XWindow dialog = mX.FindWindow(Utf8(QS::WString(QS::kMainWindowClassName)), "", DeadlineMs(20'000), main);
        if (dialog == 0) {
            std::fprintf(stderr, "tour: the calibration dialog did not open\n");
            Save(mX.Screenshot(main), "3-calibration-missing", "the panel after the calibrate button");
            return false;
        }
        mX.Focus(dialog);
        PointerAway(dialog, mExpected.dialogTesting);
        // The mixer's hand sweeps twice before it answers; the dialog may be past testing
        // by the time it is first seen.
        bool testing = false;
        bool success = false;
        Image shot = mX.ScreenshotWhen(dialog, DeadlineMs(20'000), [&](const Image& image) {
            testing = SameIn(image, mExpected.dialogTesting, mExpected.instructions);
            success = SameIn(image, mExpected.dialogSuccess, mExpected.instructions);
            return testing || success;
        });
        if (!testing && !success) {
            std::fprintf(stderr, "tour: the dialog shows neither its testing nor its success text\n");
            Save(shot, "3-calibration-failed", "the calibration dialog");
            return false;
        }
        if (!Save(shot, "3-calibration-testing",
                  testing ? "the dialog asking for two sweeps of the crossfader"
                          : "the dialog (the mixer had answered before it was first seen)"))
            return false;
        const Image calibrated = WaitFor(dialog, mExpected.dialogSuccess, mExpected.instructions, DeadlineMs(30'000), success);
        if (!success) {
            std::fprintf(stderr, "tour: the dialog did not show the calibration's success\n");
            Save(calibrated, "4-calibration-failed", "the calibration dialog");
            return false;
        }
        std::printf("the mixer answered the calibration: success\n");
        // The mixer moves its crossfader slowly back and forth: the value shown follows
        // it, from the first move on (until then the label keeps its initial text).
        const auto nextValue = [&](const Image& before) {
            return mX.ScreenshotWhen(dialog, DeadlineMs(20'000),
                                     [&](const Image& image) { return !SameIn(image, before, mExpected.liveValue); });
        };
        const Image live = nextValue(calibrated);
        const Image moved = nextValue(live);
        if (SameIn(live, calibrated, mExpected.liveValue) || SameIn(moved, live, mExpected.liveValue)) {
            std::fprintf(stderr, "tour: the crossfader's live value did not move\n");
            Save(moved, "4-calibration-failed", "the calibration dialog");
            return false;
        }
        if (!Save(live, "4-calibrated", "the dialog calibrated, with the crossfader's live value") ||
            !Save(moved, "5-calibrated-value-moved", "the live value after the crossfader moved"))
            return false;
        return CloseDialog(dialog, moved);
    }

    bool CloseDialog(XWindow dialog, const Image& shown)
    {
        const Place& button = mExpected.exitButton;
        for (int attempt = 0; attempt < 3; ++attempt) {
            mX.Focus(dialog);
            Hover(dialog, button, shown);
            mX.Click(dialog, button.x + button.width / 2, button.y + button.height / 2, 1);
            if (mX.WaitWindowGone(dialog, DeadlineMs(5'000))) {
                std::printf("pressed \"Exit\": the dialog closed\n");
                return true;
            }
        }
        std::fprintf(stderr, "tour: \"Exit\" did not close the dialog\n");
        return false;
    }

    bool EndPanel()
    {
        mX.Focus(mMain);
        mX.Key("F4", {"Alt_L"});
        if (!mX.WaitWindowGone(mMain, DeadlineMs(20'000))) {
            std::fprintf(stderr, "tour: Alt+F4 did not end the panel\n");
            return false;
        }
        std::printf("Alt+F4: the panel ended\n");
        return true;
    }

    fs::path mFolder;
    XClient mX;
    XWindow mMain = 0;
    Expected mExpected;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--probe")
        return XClient().Connected() ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: koldivant-demo-tour <screenshot folder> | --probe\n");
        return 2;
    }
    std::error_code error;
    fs::create_directories(argv[1], error);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return Tour(argv[1]).Run() ? 0 : 1;
}
