// HoverSweepAcross200Buttons: the pointer sweeps a window of 200 buttons (a grid of 20 x
// 10, 16 x 16 each, side by side), each move crossing from one button to the next, as
// the OS window delivers it: the hit test, the hover leaving one button and entering the
// next, both buttons choosing their look and invalidating, the dirty region taken. The
// baseline is the same sweep over 200 plain controls with the same fourteen looks in a
// window of its own, where the hover changes but no look does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/SkinBuilder.h"

namespace {

using namespace QS;
using TestSupport::ControlSpec;

constexpr int32_t kColumns = 20;
constexpr int32_t kRows = 10;
constexpr int32_t kCell = 16;

// Fourteen flat looks, one colour each, filling the control.
std::vector<RCPtr<LLookDescriptorBase>> FlatLooks()
{
    std::vector<RCPtr<LLookDescriptorBase>> looks;
    DockPlacement placement;
    placement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    for (uint32_t i = 0; i < LButton::kLookCount; ++i) {
        Color color;
        color.SetFromARGB(0xFF000000u | (i * 0x111111u));
        const WString name = WString::Format(QSW("fill%u"), i);
        RCPtr<LColorizer> colorizerRCPtr =
            LColorizer::CreateNamed(name, color, LColorizer::kSolid, Color(), 0, 0, 0, 0);
        RCPtr<LVisualPartDescriptor> partRCPtr = LVisualPartDescriptor::CreateNamedColorizer(
            name, colorizerRCPtr, 1, 1, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
        looks.push_back(LLookDescriptorBase::CreateNamed(WString::Format(QSW("look%u"), i),
                                                         LDockedPart::Create(partRCPtr, placement), nullptr, nullptr));
    }
    return looks;
}

// A window whose root control holds the grid of controls of one class.
struct GridWindow {
    GridWindow(LFrameworkApp& app, const WChar* className, const std::vector<RCPtr<LLookDescriptorBase>>& looks)
        : rootRCPtr(new LRootWindow(LRenderer::Create(kRendererTypeGdi, {}, nullptr), &services))
    {
        services.clientSize = {kColumns * kCell, kRows * kCell};
        app.AddRootWindow(rootRCPtr);
        rootRCPtr->SetDpi(96, 96);
        // The root shows a look: the hit test looks for children only under one.
        ControlSpec rootSpec(QSW("Bench.Root"), QSW("root"));
        rootSpec.Layout(TestSupport::FillLayout()).Looks({looks[0]});
        for (int32_t row = 0; row < kRows; ++row) {
            for (int32_t column = 0; column < kColumns; ++column) {
                const WString name = WString::Format(QSW("c%d_%d"), column, row);
                ControlSpec child(className, name.GetString());
                child.Layout(TestSupport::FixedLayout(column * kCell, row * kCell, kCell, kCell));
                child.Looks({looks[0], looks[1], looks[2], looks[3], looks[4], looks[5], looks[6], looks[7], looks[8],
                             looks[9], looks[10], looks[11], looks[12], looks[13]});
                rootSpec.Child(child);
            }
        }
        LControl::Create<LControl>(controlRCPtr, nullptr, rootSpec.Build(), rootRCPtr);
        rootRCPtr->SetRootControl(controlRCPtr);
        rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        for (int32_t row = 0; row < kRows; ++row) {
            // Along each row and back, so that every move crosses one border.
            for (int32_t column = 0; column < kColumns; ++column) {
                const int32_t x = (row % 2 == 0 ? column : kColumns - 1 - column) * kCell + kCell / 2;
                path.push_back({x, row * kCell + kCell / 2});
            }
        }
    }
    ~GridWindow()
    {
        controlRCPtr = nullptr;
        rootRCPtr->SetRootControl(nullptr);
        LFrameworkApp::GetInstance()->RemoveRootWindow(rootRCPtr);
        rootRCPtr = nullptr;
    }

    void Step()
    {
        rootRCPtr->OnMouseMove(path[next], 0, 0);
        next = next + 1 == path.size() ? 0 : next + 1;
        rootRCPtr->TakeDirtyRegion(dirty);
        benchmark::DoNotOptimize(dirty);
    }

    TestSupport::FakeWindowServices services;
    RCPtr<LRootWindow> rootRCPtr;
    RCPtr<LControl> controlRCPtr;
    std::vector<IntPoint> path;
    size_t next = 0;
    LRegion dirty;
};

void HoverSweepAcross200Buttons(benchmark::State& state)
{
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(WString(QSW("ButtonBench")));
    factoryRCPtr->RegisterControlClass(WString(QSW("Bench.Root")), &LControl::Create<LControl>);
    factoryRCPtr->RegisterControlClass(WString(QSW("Bench.Button")), &LControl::Create<LButton>);
    factoryRCPtr->RegisterControlClass(WString(QSW("Bench.Plain")), &LControl::Create<LControl>);
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp(factoryRCPtr));
    {
        const std::vector<RCPtr<LLookDescriptorBase>> looks = FlatLooks();
        GridWindow buttons(*appRCPtr, QSW("Bench.Button"), looks);
        GridWindow plain(*appRCPtr, QSW("Bench.Plain"), looks);
        // Every button shows its hover look once the pointer is on it.
        buttons.Step();
        plain.Step();
        const int32_t hoverLook = buttons.controlRCPtr->GetChildAt(0)->GetCurrentLookIndex();

        BenchSupport::ReportAgainstBaseline(
            state, [&] { buttons.Step(); }, [&] { plain.Step(); }, 200);
        state.counters["hover_look"] = hoverLook;
    }
    appRCPtr = nullptr;
    factoryRCPtr = nullptr;
}
BENCHMARK(HoverSweepAcross200Buttons)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
