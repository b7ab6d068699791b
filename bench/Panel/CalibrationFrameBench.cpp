// FollowCrossfader: one frame of the running panel while the calibration dialog follows
// a moving crossfader. The panel's application windows on the in-memory window system
// with the GDI renderer drawing pixels, the shipped document built in: the main window
// with "mainControl" and, over it, "dialogCalibrateFader" made as the device view makes
// it, calibrated against the fake MIDI system (the request sent on its output, the
// mixer's success reply played on its input). Each frame a new crossfader value arrives
// as a captured BF 08 vv, then the application's idle pass and the paint of what it
// invalidated. The baseline, in the same run, is the same idle pass with the value still,
// which invalidates nothing (checked before timing), then the paint message for the same
// area a move invalidates, invalidated on the window alone: as for an area the system
// lost, the window presents it again from the renderer's surface without drawing the
// controls anew, so the baseline has neither the capture, the value and the text nor the
// controls' drawing. Counters: x_baseline, ns and baseline_ns per frame, us_per_frame,
// and painted_px, the area a move invalidates.
//
// The captured record goes to the dialog through the MIDI object's own delivery
// (DoWork, the body its pool thread runs), called on the benchmark's thread: the frame
// is then one thread's work, and no timing includes a hand-over between threads, whose
// cost MidiDeliveryBench measures on its own.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Panel/UI/Common/Application.h"
#include "Panel/UI/Common/CalibrateFaderDialog.h"
#include "Platform/WindowSystem.h"
#include "Platform/Windowing.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Midi/MidiCommBase.h"
#include "QSFramework/Midi/MidiNotificationData.h"
#include "QSFramework/Midi/WinmmMidiComm.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/FakeMidi/FakeMidiSystem.h"
#include "tests/Support/MemoryWindowSystem.h"

namespace {

using namespace QS;

const std::u16string kMixerName = u"Vosk KOLDIVANT";

// The panel's application base with the shipped document's root control and no engine:
// the dialog's frames need no device values, and an engine would bring a thread of its
// own into the timings.
class LBenchPanelApp : public LApplicationBase<LBenchPanelApp> {
public:
    using LApplicationBase<LBenchPanelApp>::LApplicationBase;
    bool CanClose() override { return true; }
    void GetRootControlName(WString& text) override { text = WString(QSW("mainControl")); }
};

Platform::WindowHandle HandleOf(const RCPtr<LRootWindow>& rootRCPtr)
{
    IWindowOSServices* services = rootRCPtr ? rootRCPtr->GetWindowServices() : nullptr;
    return services != nullptr ? services->GetWindowHandle() : nullptr;
}

bool IsEmpty(const Platform::WindowRect& rect)
{
    return rect.width <= 0 || rect.height <= 0;
}

// The panel with the dialog open over it, calibrated, or at rest on its main screen
// without it; every step of getting there is checked, and `failure` says which one did
// not hold.
class CalibratedPanel {
public:
    explicit CalibratedPanel(bool openDialog = true)
    {
        Platform::InstallWindowSystem(&mSystem);
        mMidiInput = mMidi->AddInput(kMixerName);
        mMidiOutput = mMidi->AddOutput(kMixerName);

        RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(WString(QSW("Koldivant")));
        if (factoryRCPtr->LoadSkins(WString(QSW("::")), LStringTable::kEnglishLocale) < 0) {
            failure = "the shipped document does not load";
            return;
        }
        RegisterFrameworkControlClasses(*factoryRCPtr, nullptr);
        LApplication::RegisterControlClasses(*factoryRCPtr);
        const RCPtr<LStringTable> tableRCPtr = RCPtr<LStringTable>::Downcast(factoryRCPtr->GetFrameworkStringTable());
        mAppRCPtr = new LBenchPanelApp(factoryRCPtr, tableRCPtr, WString(QSW("koldivant")));
        if (mAppRCPtr->RunApplicationStartup() < 0 || mAppRCPtr->CreateMainWindow(kRendererTypeGdi) < 0 ||
            mAppRCPtr->GetFirstRootWindow()->CreateRootControl(WString(QSW("mainControl"))) < 0) {
            failure = "the main window was not made";
            return;
        }
        mMainWindow = HandleOf(mAppRCPtr->GetFirstRootWindow());
        mSystem.ShowWindow(mMainWindow, Platform::kShow);
        Settle();
        if (!openDialog)
            return;

        // The device view's road: the dialog window, told that the mixer is attached.
        mDialogRCPtr = RCPtr<LCalibrateFaderDialog>::Downcast(CreateDialogWindow(WString(QSW("dialogCalibrateFader"))));
        if (!mDialogRCPtr) {
            failure = "the document made no calibration dialog";
            return;
        }
        mDialogWindow = HandleOf(mDialogRCPtr->GetRootWindow());
        (void)mDialogRCPtr->SetDeviceConnected(true);
        // As the modal run shows it.
        mSystem.ShowWindow(mDialogWindow, Platform::kShowNormal);
        Settle();
        if (mMidi->SentTo(mMidiOutput).empty()) {
            failure = "the dialog sent no calibration request";
            return;
        }
        mMidi->PlaySysEx(mMidiInput, {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x01, 0xF7});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Calibrated() && std::chrono::steady_clock::now() < deadline) {
            Settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!Calibrated()) {
            failure = "the dialog did not show the calibration's success";
            return;
        }
        mMidiComm = RCPtr<LMidiCommBase>::Downcast(LWinmmMidiComm::GetInstance());
        if (!mMidiComm) {
            failure = "no MIDI object";
            return;
        }
        Settle();
    }

    ~CalibratedPanel()
    {
        if (mDialogRCPtr) {
            // Ends its window; the next pass collects it, and the ports go with the dialog.
            if (const RCPtr<LRootWindow> rootRCPtr = mDialogRCPtr->GetRootWindow())
                rootRCPtr->EndModal(0);
            mDialogRCPtr = nullptr;
            Settle();
        }
        mMidiComm = nullptr;
        if (mAppRCPtr) {
            if (const RCPtr<LRootWindow>& rootRCPtr = mAppRCPtr->GetFirstRootWindow())
                rootRCPtr->SetRootControl(nullptr);
            mAppRCPtr = nullptr;
        }
        Platform::InstallWindowSystem(nullptr);
    }
    CalibratedPanel(const CalibratedPanel&) = delete;
    CalibratedPanel& operator=(const CalibratedPanel&) = delete;

    // The value controls are shown only once the mixer reported success.
    bool Calibrated() const
    {
        const RCPtr<LControl>& sliderRCPtr = mDialogRCPtr->GetChild(QSW("crossFaderSlider"));
        return sliderRCPtr && sliderRCPtr->IsVisible(false);
    }

    // What the loop does between messages: the waiting messages (paints among them),
    // then the idle pass.
    void Settle()
    {
        Platform::WindowMessage message;
        while (mSystem.PeekMessage(message, true))
            Platform::DispatchWindowMessage(message);
        mAppRCPtr->OnIdle(true);
        PaintInvalid();
    }

    // The capture of one crossfader position, delivered as the MIDI object delivers it.
    void Capture(const RefCountedObjectRCPtr& recordRCPtr)
    {
        RefCountedObjectRCPtr payloadRCPtr = recordRCPtr;
        mMidiComm->DoWork(&payloadRCPtr);
    }

    // One idle pass of the application over both windows.
    void IdlePass() { mAppRCPtr->OnIdle(true); }

    // The paint messages of both windows: the windows' dirty regions drawn and presented.
    void PaintInvalid()
    {
        mSystem.UpdateWindow(mDialogWindow);
        mSystem.UpdateWindow(mMainWindow);
        // The window keeps a record of every copy; the frames would grow it without end.
        Platform::ClearWindowCopies(mDialogWindow);
        Platform::ClearWindowCopies(mMainWindow);
    }

    std::string failure;
    TestSupport::MemoryWindowSystem mSystem;
    std::shared_ptr<TestSupport::FakeMidiSystem> mMidi = std::make_shared<TestSupport::FakeMidiSystem>();
    TestSupport::ScopedMidiSystem mMidiInstalled{mMidi};
    size_t mMidiInput = 0;
    size_t mMidiOutput = 0;
    RCPtr<LBenchPanelApp> mAppRCPtr;
    Platform::WindowHandle mMainWindow = nullptr;
    Platform::WindowHandle mDialogWindow = nullptr;
    RCPtr<LCalibrateFaderDialog> mDialogRCPtr;
    RCPtr<LMidiCommBase> mMidiComm;
};

// The crossfader moved slowly from one end to the other and back: each capture differs
// from the one before it.
struct Sweep {
    Sweep()
    {
        for (int value = 0; value <= 127; ++value)
            values.push_back(static_cast<uint8_t>(value));
        for (int value = 126; value >= 1; --value)
            values.push_back(static_cast<uint8_t>(value));
        for (uint8_t value : values) {
            const uint8_t bytes[] = {0xBF, 0x08, value};
            RCPtr<LMidiCaptureNotificationData> recordRCPtr =
                LMidiCaptureNotificationData::Create(nullptr, WString(QSW("Vosk KOLDIVANT")));
            recordRCPtr->SetBytes(bytes, 3);
            records.emplace_back(recordRCPtr);
        }
    }
    std::vector<uint8_t> values;
    std::vector<RefCountedObjectRCPtr> records;
};

void FollowCrossfader(benchmark::State& state)
{
    // The device view reads the installation's records, the application its settings:
    // from roots of the benchmark's own.
    const std::filesystem::path stateRoot =
        std::filesystem::temp_directory_path() / ("koldivant-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(stateRoot / "data");
    ::setenv("KOLDIVANT_STATE_DIR", stateRoot.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (stateRoot / "data").c_str(), 1);
    {
        CalibratedPanel panel;
        if (!panel.failure.empty()) {
            state.SkipWithError(panel.failure.c_str());
            return;
        }
        const Sweep sweep;
        size_t next = 0;
        const auto follow = [&] {
            panel.Capture(sweep.records[next]);
            next = (next + 1) % sweep.records.size();
            panel.IdlePass();
            panel.PaintInvalid();
        };
        Platform::WindowRect moved{};
        const auto still = [&] {
            panel.IdlePass();
            panel.mSystem.InvalidateRect(panel.mDialogWindow, moved);
            panel.PaintInvalid();
        };

        // What the timings stand for: a move repaints the dialog and shows the value; a
        // still value, written again by the idle pass, invalidates nothing.
        follow();
        panel.Capture(sweep.records[next]);
        panel.IdlePass();
        moved = panel.mSystem.GetUpdateRect(panel.mDialogWindow);
        const std::string shown = panel.mDialogRCPtr->GetChild(QSW("midiValueLabel"))->GetLabelText().ToUtf8().GetString();
        const int expected = sweep.values[next];
        next = (next + 1) % sweep.records.size();
        panel.PaintInvalid();
        if (IsEmpty(moved) || shown != std::to_string(expected)) {
            state.SkipWithError("a new crossfader value did not repaint the dialog with its value");
            return;
        }
        panel.IdlePass();
        if (!IsEmpty(panel.mSystem.GetUpdateRect(panel.mDialogWindow)) ||
            !IsEmpty(panel.mSystem.GetUpdateRect(panel.mMainWindow))) {
            state.SkipWithError("an idle pass with the value still invalidated the window");
            return;
        }
        panel.PaintInvalid();

        BenchSupport::ReportAgainstBaseline(state, follow, still, 20);
        state.counters["us_per_frame"] = state.counters["ns"] / 1000.0;
        // The dialog's area a move invalidates: the value label and the slider, not the window.
        state.counters["painted_px"] = static_cast<double>(moved.width) * moved.height;
    }
    std::filesystem::remove_all(stateRoot);
}
BENCHMARK(FollowCrossfader)->Unit(benchmark::kMicrosecond);

// IdleMinuteAtRest: a minute of the panel at rest on its main screen, as the loop runs
// it: the idle timer's 1800 wakes (one every 33 ms), each taking the waiting messages,
// running the idle pass (a second one when the first says more work is left) and
// painting what it made invalid. At rest nothing changes, so nothing may be painted.
// The baseline is the framework's own wake with no control on it, in the same run: the
// same messages taken and the same centres' pass, over a root window without a tree.
// Counters: x_baseline, paints per idle minute (0), cpu_ms: the CPU time of the
// panel's idle minute, and cpu_pct: that as a share of one core.
void IdleMinuteAtRest(benchmark::State& state)
{
    constexpr int kWakesPerMinute = 60'000 / 33;
    const std::filesystem::path stateRoot =
        std::filesystem::temp_directory_path() / ("koldivant-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(stateRoot / "data");
    ::setenv("KOLDIVANT_STATE_DIR", stateRoot.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (stateRoot / "data").c_str(), 1);
    {
        CalibratedPanel panel(false);
        if (!panel.failure.empty()) {
            state.SkipWithError(panel.failure.c_str());
            return;
        }
        const RCPtr<LRootWindow> bareRCPtr(new LRootWindow(LRenderer::Create(kRendererTypeNull, {}, nullptr), nullptr));
        int64_t paints = 0;
        double cpuSeconds = 0;
        const auto threadCpuSeconds = [] {
            timespec now{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
        };
        // A paint the loop takes among the messages counts as well as one after the pass.
        bool counting = false;
        const auto takeMessages = [&] {
            Platform::WindowMessage message;
            while (panel.mSystem.PeekMessage(message, true)) {
                if (counting && message.message == Platform::kMessagePaint)
                    ++paints;
                Platform::DispatchWindowMessage(message);
            }
        };
        const auto panelMinute = [&] {
            const double cpuStart = threadCpuSeconds();
            counting = true;
            for (int wake = 0; wake < kWakesPerMinute; ++wake) {
                takeMessages();
                if (panel.mAppRCPtr->OnIdle(true))
                    panel.mAppRCPtr->OnIdle(false);
                if (!IsEmpty(panel.mSystem.GetUpdateRect(panel.mMainWindow))) {
                    ++paints;
                    panel.PaintInvalid();
                }
            }
            counting = false;
            cpuSeconds += threadCpuSeconds() - cpuStart;
        };
        const auto bareMinute = [&] {
            for (int wake = 0; wake < kWakesPerMinute; ++wake) {
                takeMessages();
                benchmark::DoNotOptimize(LNotificationCenterManager::GetInstance()->ProcessAllQueues(true));
                benchmark::DoNotOptimize(bareRCPtr->ProcessQueuedEvents(true));
            }
        };
        // Whatever the start left to settle is drawn before the minutes are counted.
        panel.Settle();
        BenchSupport::ReportAgainstBaseline(state, panelMinute, bareMinute);
        const double minutes = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
        state.counters["paints"] = static_cast<double>(paints) / minutes;
        state.counters["cpu_ms"] = cpuSeconds * 1000.0 / minutes;
        state.counters["cpu_pct"] = cpuSeconds / minutes / 60.0 * 100.0;
        if (paints > 0)
            state.SkipWithError("the panel at rest painted");
        bareRCPtr->ReleaseInternalReferences();
    }
    std::filesystem::remove_all(stateRoot);
}
BENCHMARK(IdleMinuteAtRest)->Unit(benchmark::kMillisecond)->Iterations(BenchSupport::Iterations(5));

} // namespace

BENCHMARK_MAIN();
