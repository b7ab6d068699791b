// The list's costs that grow with its items, on the standard-control test skin's
// "listBox" (ten rows 14 high) under a fake window, each against plain work of the same
// size in the same run:
// - ScrollListOneRow: a 100,000-item list scrolled by one row (every row bound to
//   another item), against setting the labels of the same row controls directly.
// - SetItemsOf10000Texts: SetItems of 10,000 texts into a list of 10,000 (every object
//   replaced, its row bound and its width measured), against measuring those texts once
//   with the same renderer and font.
// - RemoveEveryItemFromTheEnd: a list of 10,000 items emptied by RemoveItem from the
//   last item down, the widest item last in the list so the first removal loses the
//   widest, against the same measuring of its texts once. Filling the list is not timed.
// - RemoveHalfWithHiddenItems: RemoveItems of the middle 5,000 of 10,000 items, every
//   third hidden, scrolled to the bottom, against measuring the 5,000 texts left once
//   (which the removal's new content width takes). Filling the list is not timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "bench/Support/StandardSkinWindow.h"

namespace {

using namespace QS;

// The skin's "listBox" made under the root control of a 320 x 240 window.
struct ListWindow : BenchSupport::StandardSkinWindow {
    ListWindow() : StandardSkinWindow({320, 240}), listRCPtr(Make<LListBox>(QSW("listBox")))
    {
        if (!listRCPtr)
            std::abort();
    }
    ~ListWindow() { listRCPtr = nullptr; }

    RCPtr<LListBox> listRCPtr;
};

// "Item 0", "Item 1", ...: the digits share one advance, so most items are equally wide.
StringArrayT<WChar, char> ItemTexts(uint32_t count, const WChar* prefix = QSW("Item "))
{
    StringArrayT<WChar, char> texts;
    for (uint32_t i = 0; i < count; ++i)
        texts.Add(WString(prefix) + WString::Format(QSW("%u"), i));
    return texts;
}

// The texts measured once in the rows' font by the renderer the list measures with.
double MeasureAll(LMeasurementRenderer& renderer, const ConstRCPtr<LFont>& font,
                  const StringArrayT<WChar, char>& texts)
{
    double total = 0;
    for (uint32_t i = 0; i < texts.GetCount(); ++i)
        total += renderer.MeasureText(texts[i], font).width;
    return total;
}

void ScrollListOneRow(benchmark::State& state)
{
    ListWindow window;
    LListBox& list = *window.listRCPtr;
    list.SetItemTexts(ItemTexts(100000));
    window.Settle();
    const uint32_t rows = list.GetItemControlCount();
    // The baseline gives the same row controls the labels they show on either side
    // directly, through the control's own label setter, which binding ends in too.
    std::vector<RCPtr<LControl>> plain;
    for (uint32_t i = 0; i < rows; ++i)
        plain.push_back(RCPtr<LControl>(list.GetItemControl(i)));
    std::vector<WString> labels[2];
    for (uint32_t i = 0; i < rows; ++i) {
        labels[0].push_back(WString::Format(QSW("Item %u"), 50000 + i));
        labels[1].push_back(WString::Format(QSW("Item %u"), 50001 + i));
    }
    const double rowHeight = list.GetItemHeight();
    const DoublePoint offsets[2] = {{0.0, 50000 * rowHeight}, {0.0, 50001 * rowHeight}};
    list.SetScrollOffset(offsets[0]);
    int ours = 0, theirs = 0;
    BenchSupport::ReportAgainstBaseline(
        state, [&] { list.SetScrollOffset(offsets[++ours & 1]); },
        [&] {
            const std::vector<WString>& texts = labels[++theirs & 1];
            for (uint32_t i = 0; i < rows; ++i)
                plain[i]->SetLabelText(texts[i], true);
        },
        16);
    // The rows must have moved on every step, or the ratio measures nothing.
    state.counters["rows"] = rows;
    state.counters["first_shown"] = list.GetFirstShownItem();
}
BENCHMARK(ScrollListOneRow)->Unit(benchmark::kMicrosecond);

void SetItemsOf10000Texts(benchmark::State& state)
{
    ListWindow window;
    LListBox& list = *window.listRCPtr;
    const StringArrayT<WChar, char> texts[2] = {ItemTexts(10000), ItemTexts(10000, QSW("Entry "))};
    const RCPtr<ItemObjectArray> items[2] = {CreateStringTagArray(texts[0]), CreateStringTagArray(texts[1])};
    list.SetItems(items[1]);
    window.Settle();
    const RCPtr<LMeasurementRenderer> rendererRCPtr = window.appRCPtr->GetMeasurementRenderer();
    const ConstRCPtr<LFont> fontRCPtr(list.GetItemControl(0)->GetFont());
    int ours = 0, theirs = 0;
    double sink = 0;
    BenchSupport::ReportAgainstBaseline(
        state, [&] { list.SetItems(items[++ours & 1]); },
        [&] { sink += MeasureAll(*rendererRCPtr, fontRCPtr, texts[++theirs & 1]); }, 1);
    benchmark::DoNotOptimize(sink);
    state.counters["items"] = list.GetItemCount();
    state.counters["content_width"] = list.GetContentWidth();
}
BENCHMARK(SetItemsOf10000Texts)->Unit(benchmark::kMillisecond);

void RemoveEveryItemFromTheEnd(benchmark::State& state)
{
    ListWindow window;
    LListBox& list = *window.listRCPtr;
    StringArrayT<WChar, char> texts = ItemTexts(static_cast<uint32_t>(state.range(0)) - 1);
    texts.Add(WString(QSW("The widest item of the list, last")));
    const RCPtr<ItemObjectArray> itemsRCPtr = CreateStringTagArray(texts);
    const RCPtr<LMeasurementRenderer> rendererRCPtr = window.appRCPtr->GetMeasurementRenderer();
    std::vector<double> ratios, oursNs, baselineNs;
    double sink = 0;
    for (auto _ : state) {
        list.SetItems(itemsRCPtr);
        window.Settle();
        const ConstRCPtr<LFont> fontRCPtr(list.GetItemControl(0)->GetFont());
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t n = list.GetItemCount(); n > 0; --n)
            list.RemoveItem(n - 1);
        const auto removed = std::chrono::steady_clock::now();
        sink += MeasureAll(*rendererRCPtr, fontRCPtr, texts);
        const auto measured = std::chrono::steady_clock::now();
        const double mine = std::chrono::duration<double, std::nano>(removed - start).count();
        const double plain = std::chrono::duration<double, std::nano>(measured - removed).count();
        oursNs.push_back(mine);
        baselineNs.push_back(plain);
        ratios.push_back(plain > 0 ? mine / plain : 0);
    }
    benchmark::DoNotOptimize(sink);
    const auto median = [](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["x_baseline"] = median(ratios);
    state.counters["ns"] = median(oursNs);
    state.counters["baseline_ns"] = median(baselineNs);
    state.counters["items_left"] = list.GetItemCount();
}
BENCHMARK(RemoveEveryItemFromTheEnd)->Unit(benchmark::kMillisecond)->Arg(10000)->Iterations(BenchSupport::Iterations(3));

void RemoveHalfWithHiddenItems(benchmark::State& state)
{
    ListWindow window;
    LListBox& list = *window.listRCPtr;
    const StringArrayT<WChar, char> texts = ItemTexts(10000);
    StringArrayT<WChar, char> left;
    for (uint32_t i = 0; i < texts.GetCount(); ++i) {
        if (i < 2500 || i >= 7500)
            left.Add(texts[i]);
    }
    const RCPtr<ItemObjectArray> itemsRCPtr = CreateStringTagArray(texts);
    const RCPtr<LMeasurementRenderer> rendererRCPtr = window.appRCPtr->GetMeasurementRenderer();
    const ConstRCPtr<LFont> fontRCPtr(list.GetItemControl(0)->GetFont());
    double sink = 0;
    int32_t firstShown = -1;
    uint32_t itemsLeft = 0;
    BenchSupport::ReportAgainstBaselineAfter(
        state,
        [&] {
            list.SetItems(itemsRCPtr);
            for (uint32_t i = 0; i < list.GetItemCount(); i += 3)
                list.SetItemHidden(i, true);
            list.SetScrollOffset({0.0, static_cast<double>(list.GetContentHeight())});
            window.Settle();
        },
        [&] {
            list.RemoveItems(2500, 5000);
            firstShown = list.GetFirstShownItem();
            itemsLeft = list.GetItemCount();
        },
        [&] { sink += MeasureAll(*rendererRCPtr, fontRCPtr, left); });
    benchmark::DoNotOptimize(sink);
    // The view stays at the bottom, among hidden items, so every step that maps a row to
    // an item walks the flags.
    state.counters["first_shown"] = firstShown;
    state.counters["items_left"] = itemsLeft;
}
BENCHMARK(RemoveHalfWithHiddenItems)->Unit(benchmark::kMillisecond)->Iterations(BenchSupport::Iterations(5));

} // namespace

BENCHMARK_MAIN();
