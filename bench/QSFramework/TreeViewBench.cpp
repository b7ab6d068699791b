// CollapseAndExpandRoot: a tree of 10,000 rows (a root over 99 nodes of 100 leaves each,
// every node expanded) in the test skin's checked list made a tree, on a fake window.
// One call collapses the root and expands it again through its expand box, as a click
// does: every row's hidden flag from its ancestors, the rows bound again, the extent,
// the selection and the report. The baseline sets the same 9,999 rows' hidden flags
// with the list box's SetItemHidden, hiding then showing them, on the same tree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/TreeView.h"
#include "QSFramework/Controls/TreeViewItem.h"
#include "bench/Support/InRunBaseline.h"
#include "bench/Support/StandardSkinWindow.h"
#include "tests/QSFramework/Controls/TreeViewFixture.h"

namespace {

using namespace QS;

constexpr uint32_t kNodes = 99;
constexpr uint32_t kLeaves = 100;

void CollapseAndExpandRoot(benchmark::State& state)
{
    BenchSupport::StandardSkinWindow window({640, 480});
    RCPtr<LControl> controlRCPtr;
    window.factoryRCPtr->CreateChildControl(
        controlRCPtr, TestSupport::TreeViewDescriptor(*window.factoryRCPtr, QSW("tree")),
        window.rootRCPtr->GetRootControl());
    const RCPtr<LTreeView> treeRCPtr = RCPtr<LTreeView>::Downcast(controlRCPtr);
    if (!treeRCPtr) {
        state.SkipWithError("no tree view from the skin's checked list");
        return;
    }
    std::vector<int32_t> parents{-1};
    for (uint32_t node = 0; node < kNodes; ++node) {
        const int32_t nodeRow = static_cast<int32_t>(parents.size());
        parents.push_back(0);
        parents.insert(parents.end(), kLeaves, nodeRow);
    }
    if (!TestSupport::FillTree(*treeRCPtr, parents)) {
        state.SkipWithError("the tree was not built as meant");
        return;
    }
    window.Settle();
    LTreeView& tree = *treeRCPtr;
    const RCPtr<LButton> rootBoxRCPtr = tree.GetTreeItemControl(0)->GetCheckBox();
    const uint32_t count = tree.GetItemCount();
    uint32_t hiddenWhenCollapsed = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            rootBoxRCPtr->SetValue(0.0);
            hiddenWhenCollapsed = static_cast<uint32_t>(tree.GetItemCount()) -
                                  static_cast<uint32_t>(tree.GetContentHeight() / tree.GetItemHeight());
            rootBoxRCPtr->SetValue(1.0);
        },
        [&] {
            for (uint32_t i = 1; i < count; ++i)
                tree.SetItemHidden(i, true);
            for (uint32_t i = 1; i < count; ++i)
                tree.SetItemHidden(i, false);
        });
    // The collapse must have hidden every row but the root, and the expansion shown
    // them again, or the ratio compares unlike work.
    state.counters["rows"] = count;
    state.counters["hidden_when_collapsed"] = hiddenWhenCollapsed;
    state.counters["shown_after"] = tree.GetContentHeight() / tree.GetItemHeight();
    treeRCPtr->Destroy();
}
BENCHMARK(CollapseAndExpandRoot)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
