// A panel's dirty set: 40 rectangles of a 1280 x 800 panel added to a region and
// optimised, against std::sort of the same rectangles by top and left (the least any
// banding must do). And the node pool: 64 nodes taken and returned, against new and
// delete of the same nodes. x_baseline = our time / the baseline's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "QSFramework/Utilities/Graphics/Region.h"
#include "bench/Support/InRunBaseline.h"

namespace {

// Buttons, meters and faders of a panel: small rectangles, some overlapping.
std::vector<QS::RegionRect> DirtySet(size_t count)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> x(0, 1200), y(0, 740), width(8, 80), height(8, 60);
    std::vector<QS::RegionRect> rects;
    for (size_t i = 0; i < count; ++i) {
        const int32_t left = x(random), top = y(random);
        rects.push_back({left, top, left + width(random), top + height(random)});
    }
    return rects;
}

void AddAndOptimize(benchmark::State& state)
{
    const std::vector<QS::RegionRect> rects = DirtySet(static_cast<size_t>(state.range(0)));
    std::vector<QS::RegionRect> sorted;
    sorted.reserve(rects.size());
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            QS::LRegion region;
            for (const QS::RegionRect& r : rects)
                region.AddRect(r);
            region.Optimize();
            benchmark::DoNotOptimize(region.begin());
        },
        [&] {
            sorted.assign(rects.begin(), rects.end());
            std::sort(sorted.begin(), sorted.end(), [](const QS::RegionRect& a, const QS::RegionRect& b) {
                return a.top != b.top ? a.top < b.top : a.left < b.left;
            });
            benchmark::DoNotOptimize(sorted.data());
        },
        200);
}

void PoolNodes(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<QS::RegionNode*> nodes(count);
    std::vector<std::unique_ptr<QS::RegionNode>> heap(count);
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            for (QS::RegionNode*& node : nodes)
                node = QS::RegionNodePool::Take();
            benchmark::DoNotOptimize(nodes.data());
            for (QS::RegionNode* node : nodes)
                QS::RegionNodePool::Release(node);
        },
        [&] {
            for (std::unique_ptr<QS::RegionNode>& node : heap)
                node = std::make_unique<QS::RegionNode>();
            benchmark::DoNotOptimize(heap.data());
            for (std::unique_ptr<QS::RegionNode>& node : heap)
                node.reset();
        },
        1000);
}

} // namespace

BENCHMARK(AddAndOptimize)->Arg(40);
BENCHMARK(PoolNodes)->Arg(64);

BENCHMARK_MAIN();
