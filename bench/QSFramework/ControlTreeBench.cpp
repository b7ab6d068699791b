// Walking a control's 1000 children in layer order, as painting and hit testing do on
// every frame and mouse move: once just after a change, when the walk sorts first,
// against the same layer keys gathered from the layouts, sorted and walked by hand; and
// once with the order current, against walking a std::vector of the same pointers.
// Each timed in the same run, as x_baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/TestControl.h"

namespace {

constexpr int kChildren = 1000;

struct Tree {
    QS::RCPtr<QS::LControl> parentRCPtr;
    std::vector<QS::LControl*> plain;

    Tree() : parentRCPtr(new QS::LControl(nullptr, QS::WString(QSW("parent"))))
    {
        for (int i = 0; i < kChildren; ++i) {
            // Layer keys that scatter the children: every fifth does not clip, the
            // z-orders repeat.
            QS::RCPtr<QS::LLayoutDescriptor> layoutRCPtr(new QS::LLayoutDescriptor);
            layoutRCPtr->clip = i % 5 != 0;
            layoutRCPtr->zOrder = (i * 7919) % 13;
            const QS::WString name = QS::WString::Format(QSW("child%d"), i);
            plain.push_back(TestSupport::LTestControl::Make(parentRCPtr, name.GetString(), layoutRCPtr).Get());
        }
    }

};

double WalkLayerOrder(const QS::LControl& parent)
{
    double sum = 0.0;
    const QS::LControl::ChildControlList& children = parent.GetChildren();
    const uint32_t count = children.GetCount();
    for (uint32_t i = 0; i < count; ++i)
        sum += children.GetAt(i, QS::LControl::kLayerOrder)->GetRect().x;
    return sum;
}

double WalkVector(const std::vector<QS::LControl*>& plain)
{
    double sum = 0.0;
    for (const QS::LControl* control : plain)
        sum += control->GetRect().x;
    return sum;
}

// The layer order sorted by hand: clipping before not, fewer docked axes first, then
// the z-order, then insertion; then walked.
double SortAndWalk(const std::vector<QS::LControl*>& plain, std::vector<std::pair<uint64_t, uint32_t>>& keys)
{
    keys.resize(plain.size());
    for (uint32_t i = 0; i < plain.size(); ++i) {
        const QS::LLayoutDescriptor& layout = *plain[i]->GetLayout();
        keys[i] = {(uint64_t(!layout.clip) << 34) | (uint64_t(layout.GetDockedAxisCount()) << 32) |
                       (uint32_t(layout.zOrder) ^ 0x80000000u),
                   i};
    }
    std::sort(keys.begin(), keys.end());
    double sum = 0.0;
    for (const auto& key : keys)
        sum += plain[key.second]->GetRect().x;
    return sum;
}

void LayerOrderWalkAfterChange(benchmark::State& state)
{
    Tree tree;
    std::vector<std::pair<uint64_t, uint32_t>> keys;
    if (WalkLayerOrder(*tree.parentRCPtr) != SortAndWalk(tree.plain, keys))
        state.SkipWithError("the walk and the sorted keys disagree");
    for (uint32_t i = 0; i < keys.size(); ++i) {
        if (tree.parentRCPtr->GetChildren().GetAt(i, QS::LControl::kLayerOrder).Get() != tree.plain[keys[i].second]) {
            state.SkipWithError("the layer order and the sorted keys disagree");
            break;
        }
    }
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            tree.parentRCPtr->GetChildren().MarkChanged();
            benchmark::DoNotOptimize(WalkLayerOrder(*tree.parentRCPtr));
        },
        [&] { benchmark::DoNotOptimize(SortAndWalk(tree.plain, keys)); });
}
BENCHMARK(LayerOrderWalkAfterChange);

void LayerOrderWalkUnchanged(benchmark::State& state)
{
    Tree tree;
    WalkLayerOrder(*tree.parentRCPtr);
    BenchSupport::ReportAgainstBaseline(
        state, [&] { benchmark::DoNotOptimize(WalkLayerOrder(*tree.parentRCPtr)); },
        [&] { benchmark::DoNotOptimize(WalkVector(tree.plain)); });
}
BENCHMARK(LayerOrderWalkUnchanged);

} // namespace

BENCHMARK_MAIN();
