// The layout solver over a panel of 1000 children, each placed right of the child
// before it by name, against the same children placed against the parent's client area,
// timed in the same run, as x_baseline. Sibling lookups search the parent's list by
// name, so the figure is the cost of that search across a list this long.
#include <benchmark/benchmark.h>

#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/TestControl.h"

namespace {

using namespace QS;

constexpr int kChildren = 1000;

using PlacedControl = TestSupport::LTestControl;

WString ChildName(int index)
{
    return WString::Format(QSW("child%d"), index);
}

void ComputeRectAgainstSiblings(benchmark::State& state)
{
    RCPtr<PlacedControl> parentRCPtr(new PlacedControl(WString(QSW("panel"))));
    parentRCPtr->Place(RCPtr<LLayoutDescriptor>(new LLayoutDescriptor()), {0, 0, 20000, 400});
    std::vector<RCPtr<LLayoutDescriptor>> byName;
    std::vector<RCPtr<LLayoutDescriptor>> byClient;
    for (int i = 0; i < kChildren; ++i) {
        RCPtr<LLayoutDescriptor> siblingRCPtr(new LLayoutDescriptor());
        siblingRCPtr->position[0] = {0.0f, PositionReference::Sibling, ChildName(i - 1), 1.0f, 4.0};
        siblingRCPtr->size[1] = {SizeReference::SiblingHeight, ChildName(i - 1), 1.0f, 0.0};
        byName.push_back(siblingRCPtr);
        RCPtr<LLayoutDescriptor> clientRCPtr(new LLayoutDescriptor());
        clientRCPtr->position[0] = {0.0f, PositionReference::Client, WString(), 0.0f, 20.0 * i};
        clientRCPtr->size[1] = {SizeReference::Client, WString(), 1.0f, 0.0};
        byClient.push_back(clientRCPtr);

        RCPtr<PlacedControl> childRCPtr(new PlacedControl(ChildName(i)));
        childRCPtr->Place(siblingRCPtr, {20.0 * i, 0, 16, 40});
        childRCPtr->SetParent(parentRCPtr);
    }

    const auto solveAll = [&](const std::vector<RCPtr<LLayoutDescriptor>>& layouts) {
        const RCPtr<LControl> parent(parentRCPtr);
        for (const RCPtr<LLayoutDescriptor>& layoutRCPtr : layouts) {
            DoubleRect out;
            LLayoutDescriptor::ComputeRect(layoutRCPtr, parent, {}, {}, {}, 1.0, out);
            benchmark::DoNotOptimize(out);
        }
    };
    BenchSupport::ReportAgainstBaseline(
        state, [&] { solveAll(byName); }, [&] { solveAll(byClient); });
    parentRCPtr->RemoveAllChildren();
}
BENCHMARK(ComputeRectAgainstSiblings);

} // namespace

BENCHMARK_MAIN();
