// Painting and hit testing of control trees.
//
// PaintDirtyRectangle: a tree of 501 controls (a root, 20 panels, 24 leaves in each,
// every one with a look of a solid part) painted by its root window on the frame-buffer
// renderer. Ours repaints a dirty rectangle of 1 % of the window, the baseline the whole
// window: the ratio should follow the area (area_share), not the size of the tree.
//
// HitTestPerMouseMove: a tree of 1001 controls (a root, 10 columns, 99 leaves in each;
// every fifth leaf transparent, so the point falls through to its column) asked for the
// control under each point of a mouse path, sampling the looks for transparency, against
// a linear scan of the same rectangles for the last one holding the point.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/FakeWindowServices.h"

namespace {

using namespace QS;

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;

// A control placed by hand, with one look of a solid colour.
class LBenchControl : public LControl {
public:
    LBenchControl(const RCPtr<LControl>& parentRCPtr, const WString& name, const DoubleRect& rect, uint32_t argb)
        : LControl(nullptr, name)
    {
        mLayoutRCPtr = RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
        mRect = rect;
        Color color;
        color.SetFromARGB(argb);
        RCPtr<LColorizer> colorizerRCPtr = LColorizer::Create(color, LColorizer::kSolid, Color(), 0, 0, 0, 0);
        RCPtr<LVisualPartDescriptor> partRCPtr = LVisualPartDescriptor::CreateColorizer(
            colorizerRCPtr, 1, 1, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
        DockPlacement placement;
        placement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
        RCPtr<LLook> lookRCPtr = LLook::Create(
            LLookDescriptor::Create(LLookDescriptorBase::Create(LDockedPart::Create(partRCPtr, placement), nullptr,
                                                                nullptr)),
            false);
        lookRCPtr->SetSize(static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height));
        SelectLook(static_cast<uint32_t>(AddLook(lookRCPtr)));
        if (parentRCPtr)
            SetParent(parentRCPtr);
    }
};

RCPtr<LControl> Make(const RCPtr<LControl>& parentRCPtr, int index, const DoubleRect& rect, uint32_t argb)
{
    return RCPtr<LControl>(new LBenchControl(parentRCPtr, WString::Format(QSW("c%d"), index), rect, argb));
}

// An application for the controls, with no window: nothing is invalidated anywhere.
struct Application {
    Application() : factoryRCPtr(LControlFactory::Create(WString(QSW("Bench")))), appRCPtr(new LFrameworkApp(factoryRCPtr)) {}
    ~Application()
    {
        appRCPtr = nullptr;
        factoryRCPtr = nullptr;
    }
    RCPtr<LControlFactory> factoryRCPtr;
    RCPtr<LFrameworkApp> appRCPtr;
};

void PaintDirtyRectangle(benchmark::State& state)
{
    Application application;
    // 4 x 5 panels of 240 x 128, each with 6 x 4 leaves of 40 x 32.
    RCPtr<LControl> rootRCPtr = Make(nullptr, 0, {0, 0, kWidth, kHeight}, 0xFF202830);
    int index = 1;
    for (int panel = 0; panel < 20; ++panel) {
        const double px = (panel % 4) * 240.0;
        const double py = (panel / 4) * 128.0;
        RCPtr<LControl> panelRCPtr = Make(rootRCPtr, index++, {px, py, 240, 128}, 0xFF405060);
        for (int leaf = 0; leaf < 24; ++leaf)
            Make(panelRCPtr, index++, {(leaf % 6) * 40.0, (leaf / 6) * 32.0, 38, 30}, 0xFF80A0C0 + leaf);
    }

    RCPtr<LRenderer> rendererRCPtr = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
    ConstRCPtr<LRenderContextInfo> contextRCPtr;
    rendererRCPtr->InitRenderContextInfo({0, 0, kWidth, kHeight}, nullptr, true, contextRCPtr);
    // The window outlives its root window.
    TestSupport::FakeWindowServices window;
    window.clientSize = {kWidth, kHeight};
    RCPtr<LRootWindow> windowRCPtr(new LRootWindow(rendererRCPtr, &window));
    windowRCPtr->SetRootControl(rootRCPtr);
    const auto paint = [&](const LRegion& dirty) {
        rendererRCPtr->RenderStart(contextRCPtr);
        windowRCPtr->Paint(dirty);
        rendererRCPtr->RenderFinish(contextRCPtr);
    };
    // 78 x 78 of 960 x 640: 0.99 % of the area, across panel and leaf edges.
    LRegion small;
    small.AddRect({450, 290, 528, 368});
    LRegion whole;
    whole.AddRect({0, 0, kWidth, kHeight});

    BenchSupport::ReportAgainstBaseline(state, [&] { paint(small); }, [&] { paint(whole); }, 5);
    state.counters["area_share"] = 78.0 * 78.0 / (kWidth * kHeight);
    rootRCPtr = nullptr;
    windowRCPtr = nullptr;
}
BENCHMARK(PaintDirtyRectangle)->Unit(benchmark::kMicrosecond);

void HitTestPerMouseMove(benchmark::State& state)
{
    Application application;
    RCPtr<LControl> rootRCPtr = Make(nullptr, 0, {0, 0, kWidth, kHeight}, 0xFF202830);
    std::vector<IntRect> rects; // in root coordinates, in the order the scan prefers the last
    rects.push_back({0, 0, kWidth, kHeight});
    int index = 1;
    for (int column = 0; column < 10; ++column) {
        const double cx = column * 96.0;
        RCPtr<LControl> columnRCPtr = Make(rootRCPtr, index++, {cx, 0, 96, kHeight}, 0xFF405060);
        rects.push_back({static_cast<int32_t>(cx), 0, 96, kHeight});
        for (int leaf = 0; leaf < 99; ++leaf) {
            const double lx = (leaf % 3) * 32.0;
            const double ly = (leaf / 3) * 19.0;
            Make(columnRCPtr, index++, {lx, ly, 30, 18}, leaf % 5 == 0 ? 0x00000000u : 0xFF80A0C0u);
            rects.push_back({static_cast<int32_t>(cx + lx), static_cast<int32_t>(ly), 30, 18});
        }
    }

    // A mouse path that wanders over the whole window.
    std::vector<IntPoint> path;
    uint32_t seed = 12345;
    for (int i = 0; i < 1024; ++i) {
        seed = seed * 1664525u + 1013904223u;
        path.push_back({static_cast<int32_t>((seed >> 8) % kWidth), static_cast<int32_t>((seed >> 20) % kHeight)});
    }
    size_t ours = 0;
    size_t plain = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            const IntPoint& point = path[ours++ % path.size()];
            IntPoint hitPoint;
            int32_t layer = INT32_MIN;
            benchmark::DoNotOptimize(rootRCPtr->HitTest(point, true, hitPoint, layer));
        },
        [&] {
            const IntPoint& point = path[plain++ % path.size()];
            const IntRect* hit = nullptr;
            for (const IntRect& rect : rects) {
                if (point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
                    point.y < rect.y + rect.height)
                    hit = &rect;
            }
            benchmark::DoNotOptimize(hit);
        },
        256);
}
BENCHMARK(HitTestPerMouseMove)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
