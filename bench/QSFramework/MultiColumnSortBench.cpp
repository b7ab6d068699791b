// MultiColumnSort: PerformSort of a table of 10,000 rows over three columns (the
// standard-control skin's list box as each column, under the root control of a fake
// window): the keys gathered, the selection registrations taken off, the columns
// deselected, the records sorted, every cell object put in its new row, the alternate
// marks and the selection moved along, the registrations made again. One row is
// selected and every seventh row is alternate. The baseline is std::stable_sort of the
// same key texts with the same case-insensitive comparison. Before every timed call,
// untimed, the table's rows and the baseline's keys are put back into the same shuffled
// order, and the sort column's flag to ascending.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "QSFramework/Controls/MultiColumnListBox.h"
#include "bench/Support/InRunBaseline.h"
#include "bench/Support/StandardSkinWindow.h"
#include "tests/QSFramework/Controls/MultiColumnListBoxFixture.h"

namespace {

using namespace QS;

constexpr uint32_t kRows = 10000;
constexpr uint32_t kColumns = 3;
constexpr int32_t kSortColumn = 1;

// Words of mixed case and length, so the comparison meets upper and lower case, shared
// prefixes and equal keys.
WString KeyText(std::mt19937& random)
{
    static const char* const kParts[] = {"alpha", "Bravo", "charlie", "DELTA", "echo", "Fox", "golf", "hotel"};
    std::uniform_int_distribution<size_t> part(0, std::size(kParts) - 1);
    std::uniform_int_distribution<int> number(0, 999);
    std::string text = std::string(kParts[part(random)]) + kParts[part(random)] + std::to_string(number(random));
    return WString(text.c_str());
}

void MultiColumnSort(benchmark::State& state)
{
    BenchSupport::StandardSkinWindow window({400, 240});
    MultiColumnTesting::TableShape shape;
    shape.columns = {1, 2, 3};
    shape.headers = {1, 2, 3};
    RCPtr<LControl> controlRCPtr;
    window.factoryRCPtr->CreateChildControl(controlRCPtr,
                                            MultiColumnTesting::TableDescriptor(*window.factoryRCPtr, shape),
                                            window.rootRCPtr->GetRootControl());
    window.Settle();
    RCPtr<LMultiColumnListBox> tableRCPtr = RCPtr<LMultiColumnListBox>::Downcast(controlRCPtr);
    if (!tableRCPtr || tableRCPtr->GetColumnCount() != kColumns) {
        state.SkipWithError("the table was not made");
        return;
    }
    LMultiColumnListBox& table = *tableRCPtr;

    std::mt19937 random(45);
    std::vector<RCPtrArray<LTaggableObject>> rows(kRows);
    std::vector<WString> keys;
    keys.reserve(kRows);
    for (uint32_t r = 0; r < kRows; ++r) {
        rows[r].Add(CreateStringTag(WString::Format(QSW("row %u"), r)));
        const WString key = KeyText(random);
        keys.push_back(key);
        rows[r].Add(CreateStringTag(key));
        rows[r].Add(CreateStringTag(WString::Format(QSW("%u"), r * 7919u % kRows)));
    }
    table.SetRowCount(kRows);
    for (uint32_t r = 0; r < kRows; ++r)
        table.SetRowObjects(r, rows[r]);
    for (uint32_t r = 0; r < kRows; r += 7)
        table.SetRowAlternate(r, true);
    table.SetSelection(static_cast<int32_t>(kRows / 2), -1, true);
    window.Settle();

    std::vector<WString> sorted;
    const auto restore = [&] {
        for (uint32_t r = 0; r < kRows; ++r)
            table.SetRowObjects(r, rows[r]);
        table.mNextSortAscending[kSortColumn] = true;
        sorted = keys;
    };
    BenchSupport::ReportAgainstBaselineAfter(
        state, restore, [&] { benchmark::DoNotOptimize(table.PerformSort(kSortColumn)); },
        [&] {
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const WString& a, const WString& b) { return a.Compare(b, false) < 0; });
            benchmark::DoNotOptimize(sorted.data());
        });
    table.Destroy();
}

BENCHMARK(MultiColumnSort)->Unit(benchmark::kMillisecond)->Iterations(BenchSupport::Iterations(20));

} // namespace

BENCHMARK_MAIN();
