// Walking a control's 1000 children in layer order, as painting and hit testing do on
// every frame and mouse move: once just after a change (the walk sorts first) and once
// with the order current, each against walking a std::vector of the same pointers,
// timed in the same run, as x_baseline.
#include <benchmark/benchmark.h>

#include <vector>

#include "QSFramework/ControlBase/Control.h"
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

void LayerOrderWalkAfterChange(benchmark::State& state)
{
    Tree tree;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            tree.parentRCPtr->GetChildren().MarkChanged();
            benchmark::DoNotOptimize(WalkLayerOrder(*tree.parentRCPtr));
        },
        [&] { benchmark::DoNotOptimize(WalkVector(tree.plain)); });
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
