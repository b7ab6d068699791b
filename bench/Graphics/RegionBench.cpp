// A panel's dirty set: 40 rectangles of a 1280 x 800 panel added to a region and
// optimised, against the same union banded by hand in vectors (each band between two
// consecutive edges, its spans sorted and merged, equal neighbouring bands joined), which
// must cover the same area. And the node pool: 64 nodes taken and returned, against new
// and delete of the same nodes. x_baseline = our time / the baseline's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "QSFramework/Utilities/Graphics/Region.h"
#include "bench/Support/InRunBaseline.h"

namespace {

// Buttons, meters and faders of a panel: small rectangles, some overlapping.
std::vector<QS::RegionRect> DirtySet(size_t count)
{
    // The fixed seed gives the same set on each run with the same standard library, so times can
    // be compared between runs.
    std::mt19937 random(7);
    // The largest values add up to the panel's own edges (1200 + 80 = 1280, 740 + 60 = 800), and
    // the smallest size is 8, so no rectangle leaves the panel or is empty.
    std::uniform_int_distribution<int32_t> x(0, 1200), y(0, 740), width(8, 80), height(8, 60);
    std::vector<QS::RegionRect> rects;
    for (size_t i = 0; i < count; ++i) {
        const int32_t left = x(random), top = y(random);
        rects.push_back({left, top, left + width(random), top + height(random)});
    }
    return rects;
}

// The union of the rectangles as horizontal bands of disjoint spans, the plain way.
struct PlainBands {
    // Distinct tops and bottoms in ascending order; two neighbours bound one band.
    std::vector<int32_t> edges;
    // The current band's spans, and those of the band last written to out. Like the other vectors
    // they keep their capacity between calls, so a repeated Union reuses its storage.
    std::vector<std::pair<int32_t, int32_t>> spans, previous;
    std::vector<QS::RegionRect> out;

    // For {0,0,10,10} and {5,5,15,15} the edges are 0, 5, 10, 15 and the bands hold 0-10, 0-15 and
    // 5-15: areas 50 + 75 + 50 = 175, which is 100 + 100 less the shared 25.
    void Union(const std::vector<QS::RegionRect>& rects)
    {
        edges.clear();
        out.clear();
        previous.clear();
        for (const QS::RegionRect& r : rects) {
            edges.push_back(r.top);
            edges.push_back(r.bottom);
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        // Index in out where the last written band begins, so that joining can stretch all its
        // rectangles.
        size_t previousFirst = 0;
        int32_t previousBottom = 0;
        for (size_t e = 0; e + 1 < edges.size(); ++e) {
            const int32_t top = edges[e], bottom = edges[e + 1];
            spans.clear();
            // Every top and bottom is an edge, so a rectangle covers a band completely or not at
            // all, and this test needs no clipping.
            for (const QS::RegionRect& r : rects)
                if (r.top <= top && r.bottom >= bottom && r.left < r.right)
                    spans.emplace_back(r.left, r.right);
            std::sort(spans.begin(), spans.end());
            size_t merged = 0;
            for (size_t i = 0; i < spans.size(); ++i) {
                // With spans sorted by left side, only the last merged one can meet the next.
                // Touching spans join too (0-10 and 10-20 become 0-20), and max keeps 0-20 whole
                // when 5-10 lies inside it.
                if (merged > 0 && spans[i].first <= spans[merged - 1].second)
                    spans[merged - 1].second = std::max(spans[merged - 1].second, spans[i].second);
                else
                    spans[merged++] = spans[i];
            }
            spans.resize(merged);
            // A gap between bands: forgetting the previous spans keeps the bands on either side of
            // it apart.
            if (spans.empty()) {
                previous.clear();
                continue;
            }
            // {0,0,10,10} with {0,5,10,20} makes three bands of the same span 0-10; they join here
            // into the single rectangle {0,0,10,20}.
            if (previousBottom == top && spans == previous) {
                for (size_t i = previousFirst; i < out.size(); ++i)
                    out[i].bottom = bottom;
            } else {
                previousFirst = out.size();
                for (const auto& span : spans)
                    out.push_back({span.first, top, span.second, bottom});
                previous.swap(spans);
            }
            previousBottom = bottom;
        }
    }
};

// Widened before multiplying, so the product is computed in 64 bits. Summed areas equal the
// covered area only for rectangles that don't overlap.
int64_t Area(const QS::RegionRect& r)
{
    return int64_t(r.right - r.left) * (r.bottom - r.top);
}

void AddAndOptimize(benchmark::State& state)
{
    const std::vector<QS::RegionRect> rects = DirtySet(static_cast<size_t>(state.range(0)));
    // Lives across all timed calls, so the baseline soon stops allocating, whereas the region
    // below is built and destroyed in each call.
    PlainBands plain;
    {
        QS::LRegion region;
        for (const QS::RegionRect& r : rects)
            region.AddRect(r);
        region.Optimize();
        plain.Union(rects);
        int64_t ours = 0, theirs = 0;
        for (const QS::RegionRect& r : region)
            ours += Area(r);
        for (const QS::RegionRect& r : plain.out)
            theirs += Area(r);
        if (ours != theirs)
            state.SkipWithError("the region and the plain bands cover different areas");
    }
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
            plain.Union(rects);
            benchmark::DoNotOptimize(plain.out.data());
        },
        200);
}

void PoolNodes(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    // Both arrays are sized before timing. All nodes are held before the first goes back, so the
    // pool can't serve the whole round with one node.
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
