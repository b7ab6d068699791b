// ComboSliderDragStep: one step of a thumb drag on the slider inside an open combo
// slider, as the OS window delivers it: the slider's own step (the move to the captured
// thumb, the point constrained to the track, the thumb's placements, the value from the
// thumb and its NID_VALUE_CHANGE), then the combo's share: its value set from the
// slider's, the slider given it back, the text formatted and set, and the combo's
// NID_VALUE_CHANGE to a listener. The baseline is the same step on a bare slider of the
// same size in the same window, with a listener on the slider. The pointer alternates
// between two points of each track; each batch of steps runs inside its own press and
// release, which are not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboSlider.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "bench/Support/ControlWindow.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/SkinBuilder.h"

namespace {

using namespace QS;
using TestSupport::ControlSpec;
using TestSupport::FixedLayout;

// A slider of 224 x 24 with its 12 x 12 markers at both ends.
ControlSpec SliderSpec(const RCPtr<LLookDescriptorBase>& lookRCPtr, double x, double y)
{
    ControlSpec slider(QSW("Framework.Slider"), QSW("slider"));
    slider.Layout(FixedLayout(x, y, 224, 24))
        .Looks({lookRCPtr, lookRCPtr, lookRCPtr})
        .Child(ControlSpec(QSW("Framework.Button"), QSW("thumbStart")).Layout(FixedLayout(0, 6, 12, 12)).Looks({lookRCPtr}))
        .Child(ControlSpec(QSW("Framework.Button"), QSW("thumbEnd")).Layout(FixedLayout(212, 6, 12, 12)).Looks({lookRCPtr}));
    return slider;
}

struct ComboSliderWindow : BenchSupport::ControlWindow {
    ComboSliderWindow()
        : ControlWindow(QSW("ComboSliderBench"),
                        {{QSW("Framework.Slider"), &LControl::Create<LSlider>},
                         {QSW("Framework.Button"), &LControl::Create<LButton>},
                         {QSW("Framework.ComboSlider"), &LControl::Create<LComboSlider>},
                         {QSW("Framework.ComboSlider.DropDownPanel"), &LControl::Create<LPanel>}})
    {
        const RCPtr<LLookDescriptorBase> lookRCPtr = BenchSupport::FlatLook(QSW("fill"), 0xFF406080u);
        // The bare slider at the top; the combo below it, its panel opening under it.
        ControlSpec bare = SliderSpec(lookRCPtr, 16, 16);
        RCPtr<LLayoutDescriptor> panelLayoutRCPtr = FixedLayout(0, 20, 240, 32);
        panelLayoutRCPtr->clip = false;
        ControlSpec combo(QSW("Framework.ComboSlider"), QSW("combo"));
        combo.Layout(FixedLayout(16, 60, 80, 20))
            .Looks({lookRCPtr, lookRCPtr, lookRCPtr, lookRCPtr, lookRCPtr, lookRCPtr, lookRCPtr})
            .Child(ControlSpec(QSW("Framework.ComboSlider.DropDownPanel"), QSW("dropDownPanel"))
                       .Layout(panelLayoutRCPtr)
                       .Looks({lookRCPtr})
                       .Child(SliderSpec(lookRCPtr, 8, 4)));
        ControlSpec root(QSW("Bench.Plain"), QSW("root"));
        root.Layout(TestSupport::FillLayout()).Looks({lookRCPtr}).Child(bare).Child(combo);
        Show(root);
        bareRCPtr = RCPtr<LSlider>::Downcast(mainRCPtr->GetChild(QSW("slider")));
        comboRCPtr = RCPtr<LComboSlider>::Downcast(mainRCPtr->GetChild(QSW("combo")));
        comboRCPtr->SetValueRange(0.0, 127.0, 0);
        comboRCPtr->ShowDropDown(true);
        rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        comboSliderRCPtr = RCPtr<LSlider>::Downcast(comboRCPtr->GetSlider());
        // The bare slider reports its drag's end as the combo's does.
        bareRCPtr->mNotifyOnRelease = true;
    }
    ~ComboSliderWindow()
    {
        bareRCPtr = nullptr;
        comboSliderRCPtr = nullptr;
        comboRCPtr = nullptr;
    }

    // Pressed on the thumb's centre and moved past its drag threshold: the drag is on.
    IntPoint PressThumb(LSlider& slider)
    {
        const DoublePoint origin = slider.GetThumb()->GetRootPosition();
        const IntPoint at{static_cast<int32_t>(origin.x) + 6, static_cast<int32_t>(origin.y) + 6};
        rootRCPtr->OnMouseMove(at, 0, 0);
        services.mouseButtons = 1; // as the OS reports the left button held
        rootRCPtr->OnMouseButton(0, 1, 0, at, 0);
        rootRCPtr->OnMouseMove({at.x + 2, at.y}, 0, 0);
        return {at.x + 2, at.y};
    }
    void Release(const IntPoint& at)
    {
        services.mouseButtons = 0;
        rootRCPtr->OnMouseButton(1, 1, 0, at, 0);
    }

    RCPtr<LSlider> bareRCPtr;
    RCPtr<LComboSlider> comboRCPtr;
    RCPtr<LSlider> comboSliderRCPtr;
};

class CountingClient : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override { ++count; }
    void StopListening() { UnregisterAll(); }
    int64_t count = 0;
};

void ComboSliderDragStep(benchmark::State& state)
{
    ComboSliderWindow window;
    LRootWindow& root = *window.rootRCPtr;
    RCPtr<CountingClient> comboChangesRCPtr(new CountingClient);
    comboChangesRCPtr->RegisterForNotification(window.comboRCPtr, QSW("NID_VALUE_CHANGE"), 0);
    RCPtr<CountingClient> bareChangesRCPtr(new CountingClient);
    bareChangesRCPtr->RegisterForNotification(window.bareRCPtr, QSW("NID_VALUE_CHANGE"), 0);

    constexpr int kRounds = 64;
    // Steps between a quarter and three quarters of the track, on the thumb's line.
    auto dragBatch = [&](LSlider& slider) {
        const IntPoint start = window.PressThumb(slider);
        const IntPoint points[2] = {{start.x + 50, start.y}, {start.x + 150, start.y}};
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i)
            root.OnMouseMove(points[i & 1], 0, 0);
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - begin;
        window.Release(points[(kRounds - 1) & 1]);
        // Back to the start, untimed, so every batch begins at the same thumb.
        slider.SetValue(0.0);
        return elapsed.count() / kRounds;
    };
    BenchSupport::Detail::ReportAlternating(
        state, [&] { return dragBatch(*window.comboSliderRCPtr); }, [&] { return dragBatch(*window.bareRCPtr); });

    // Both sides must change their value on every step, or the ratio measures nothing:
    // about one report per step, plus the press, the release and the reset.
    const double steps = static_cast<double>(kRounds) * static_cast<double>(state.iterations());
    state.counters["combo_changes_per_step"] = static_cast<double>(comboChangesRCPtr->count) / steps;
    state.counters["slider_changes_per_step"] = static_cast<double>(bareChangesRCPtr->count) / steps;
    comboChangesRCPtr->StopListening();
    bareChangesRCPtr->StopListening();
}
BENCHMARK(ComboSliderDragStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
