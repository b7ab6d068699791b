// SliderThumbDragStep: one step of a thumb drag on a horizontal slider of 224 x 24 with its
// 12 x 12 markers at both ends, as the OS window delivers it: the move to the captured
// thumb, the thumb's NID_MOUSE_MOVE to the slider, the point taken into the slider,
// constrained to the track, the thumb's placements rewritten, the value taken from the
// thumb and NID_VALUE_CHANGE to a listener; the pointer alternates between two points of
// the track. The baseline is SetValue of the same two values on the same slider outside
// the drag, which places the thumb and sends the same notification. A drag holds back
// values set from outside, so each batch of steps runs inside its own press and release
// and each batch of SetValue outside it; neither is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "bench/Support/ControlWindow.h"
#include "tests/Support/SkinBuilder.h"

namespace {

using namespace QS;
using TestSupport::ControlSpec;
using TestSupport::FixedLayout;

struct SliderWindow : BenchSupport::ControlWindow {
    SliderWindow()
        : ControlWindow(QSW("SliderBench"), {{QSW("Framework.Slider"), &LControl::Create<LSlider>},
                                             {QSW("Framework.Button"), &LControl::Create<LButton>}})
    {
        const RCPtr<LLookDescriptorBase> lookRCPtr = BenchSupport::FlatLook(QSW("fill"), 0xFF406080u);
        ControlSpec slider(QSW("Framework.Slider"), QSW("slider"));
        slider.Layout(FixedLayout(16, 16, 224, 24))
            .Looks({lookRCPtr, lookRCPtr, lookRCPtr})
            .Child(ControlSpec(QSW("Framework.Button"), QSW("thumbStart")).Layout(FixedLayout(0, 6, 12, 12)).Looks({lookRCPtr}))
            .Child(ControlSpec(QSW("Framework.Button"), QSW("thumbEnd")).Layout(FixedLayout(212, 6, 12, 12)).Looks({lookRCPtr}));
        ControlSpec root(QSW("Bench.Plain"), QSW("root"));
        root.Layout(TestSupport::FillLayout()).Looks({lookRCPtr}).Child(slider);
        Show(root);
        sliderRCPtr = RCPtr<LSlider>::Downcast(mainRCPtr->GetChild(QSW("slider")));
    }

    // Pressed on the thumb's centre and moved past its drag threshold: the drag is on.
    void PressThumb()
    {
        const DoublePoint origin = sliderRCPtr->GetThumb()->GetRootPosition();
        const IntPoint at{static_cast<int32_t>(origin.x) + 6, static_cast<int32_t>(origin.y) + 6};
        rootRCPtr->OnMouseMove(at, 0, 0);
        services.mouseButtons = 1; // as the OS reports the left button held
        rootRCPtr->OnMouseButton(0, 1, 0, at, 0);
        rootRCPtr->OnMouseMove({at.x + 2, at.y}, 0, 0);
        lastPoint = {at.x + 2, at.y};
    }
    void Release()
    {
        services.mouseButtons = 0;
        rootRCPtr->OnMouseButton(1, 1, 0, lastPoint, 0);
    }

    RCPtr<LSlider> sliderRCPtr;
    IntPoint lastPoint;
};

class CountingClient : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override { ++count; }
    void StopListening() { UnregisterAll(); }
    int64_t count = 0;
};

double Median(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void SliderThumbDragStep(benchmark::State& state)
{
    SliderWindow window;
    LSlider& slider = *window.sliderRCPtr;
    LRootWindow& root = *window.rootRCPtr;
    // Two points of the track (window coordinates) and the values they give, from one
    // drag before timing.
    window.PressThumb();
    const int32_t trackY = window.lastPoint.y;
    const IntPoint points[2] = {{16 + 60, trackY}, {16 + 160, trackY}};
    double values[2];
    for (int i = 0; i < 2; ++i) {
        root.OnMouseMove(points[i], 0, 0);
        window.lastPoint = points[i];
        values[i] = slider.GetValue();
    }
    window.Release();

    RCPtr<CountingClient> changesRCPtr(new CountingClient);
    changesRCPtr->RegisterForNotification(window.sliderRCPtr, QSW("NID_VALUE_CHANGE"), 0);

    // The convention of the framework's other benchmarks (x_baseline: the median of the
    // batches' ratios, in alternating order), with the press and release around each
    // batch of steps left out of the timing.
    constexpr int kRounds = 64;
    using Clock = std::chrono::steady_clock;
    auto dragBatch = [&] {
        window.PressThumb();
        const auto start = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            root.OnMouseMove(points[i & 1], 0, 0);
        const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
        window.lastPoint = points[(kRounds - 1) & 1];
        window.Release();
        return elapsed.count() / kRounds;
    };
    auto setValueBatch = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            slider.SetValue(values[i & 1]);
        const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
        return elapsed.count() / kRounds;
    };
    std::vector<double> ratios, oursNs, baselineNs;
    bool oursFirst = true;
    for (auto _ : state) {
        double mine = 0, plain = 0;
        if (oursFirst) {
            mine = dragBatch();
            plain = setValueBatch();
        } else {
            plain = setValueBatch();
            mine = dragBatch();
        }
        oursFirst = !oursFirst;
        oursNs.push_back(mine);
        baselineNs.push_back(plain);
        ratios.push_back(plain > 0 ? mine / plain : 0);
    }
    state.counters["x_baseline"] = Median(ratios);
    state.counters["ns"] = Median(oursNs);
    state.counters["baseline_ns"] = Median(baselineNs);
    // Both sides must change the value on every step, or the ratio measures nothing:
    // about 2 x kRounds changes per iteration.
    state.counters["value_changes_per_step"] =
        static_cast<double>(changesRCPtr->count) / (2.0 * kRounds * static_cast<double>(state.iterations()));
    state.counters["value_a"] = values[0];
    state.counters["value_b"] = values[1];
    changesRCPtr->StopListening();
}
BENCHMARK(SliderThumbDragStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
