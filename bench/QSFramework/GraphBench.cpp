// DrawGraphOf1000Points: a graph of 1,000 points (10 x 10 labels anchored at their
// centres, GraphFixture.h) on the test skin's fake window, its lines drawn by the
// graph's DrawOverChildren into an offscreen frame of the window's renderer. The
// baseline makes the same 999 DrawLine calls directly on the same renderer and frame,
// with the end points worked out beforehand.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "QSFramework/Controls/Graph.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "bench/Support/StandardSkinWindow.h"
#include "tests/QSFramework/Controls/GraphFixture.h"

namespace {

using namespace QS;

constexpr uint32_t kPoints = 1000;

void DrawGraphOf1000Points(benchmark::State& state)
{
    BenchSupport::StandardSkinWindow window({640, 480});
    GraphFixture::GraphSpec spec;
    spec.rect = {0.0, 0.0, 640.0, 480.0};
    spec.pointTemplate = {0.5f, 0.5f, 10.0, 10.0};
    const RCPtr<LGraph> graphRCPtr =
        GraphFixture::MakeGraph(*window.factoryRCPtr, window.rootRCPtr->GetRootControl(), spec);
    if (!graphRCPtr) {
        state.SkipWithError("no graph from the fixture");
        return;
    }
    LGraph& graph = *graphRCPtr;
    // A zigzag across the window, so the lines run in every direction and length.
    for (uint32_t i = 0; i < kPoints; ++i) {
        const double x = 10.0 + (i * 7 % 620);
        const double y = 10.0 + (i * 37 % 460);
        if (!GraphFixture::AddPoint(*window.factoryRCPtr, graph, WString::Format(QSW("p%u"), i), x, y)) {
            state.SkipWithError("a point could not be made");
            return;
        }
    }
    window.Settle();
    graph.SetLineColor(Color().SetFromARGB(0xFFF03030));
    graph.SetLineWidth(1.5f);

    std::vector<FloatPoint> ends;
    for (uint32_t i = 0; i < graph.GetPoints().GetCount(); ++i) {
        const DoubleRect& rect = graph.GetPoints()[i]->GetRect();
        ends.push_back({static_cast<float>(rect.x + 5.0), static_cast<float>(rect.y + 5.0)});
    }
    const Color color = Color().SetFromARGB(0xFFF03030);

    const RCPtr<LRenderer> rendererRCPtr = window.rootRCPtr->GetRenderer();
    ConstRCPtr<LRenderContextInfo> contextRCPtr;
    if (!rendererRCPtr ||
        rendererRCPtr->InitRenderContextInfo({0, 0, 640, 480}, nullptr, true, contextRCPtr) != QS_S_OK) {
        state.SkipWithError("no offscreen frame");
        return;
    }
    LRenderer& renderer = *rendererRCPtr;
    renderer.RenderStart(contextRCPtr);
    BenchSupport::ReportAgainstBaseline(
        state, [&] { graph.DrawOverChildren(renderer); },
        [&] {
            for (size_t i = 1; i < ends.size(); ++i)
                renderer.DrawLine(ends[i - 1], ends[i], color, 1.5f);
        });
    renderer.RenderFinish(contextRCPtr);
    state.counters["lines"] = static_cast<double>(ends.size() - 1);
    graphRCPtr->Destroy();
}
BENCHMARK(DrawGraphOf1000Points)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
