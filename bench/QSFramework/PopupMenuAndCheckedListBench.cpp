// What a context menu costs to open and a checked list to scroll, on the
// standard-control test skin's "contextMenu" and "checkedListBox" under a fake window,
// each against plain work of the same size in the same run:
// - OpenContextMenuOf50Items: SetMenuDescriptor of a 50-item menu (three separators, two
//   cascades, ten ids bound to application hot keys) on a popup of the skin: the clone,
//   the hot-key texts looked up along the target's bindings, the rows rebuilt and every
//   item measured; against cloning the same descriptor and measuring its labels with the
//   popup's renderer and font.
// - RebindScrolledCheckedList: a checked list of 1,000 items, every third checked,
//   scrolled from end to end (every row bound to another item with its check and icon),
//   against the skin's plain "listBox" with the same texts scrolled the same way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "bench/Support/StandardSkinWindow.h"
#include "tests/Support/FakeWindowServices.h"

namespace {

using namespace QS;

// Controls of the skin made under the root control of a 640 x 480 window.
struct SkinWindow : BenchSupport::StandardSkinWindow {
    SkinWindow() : StandardSkinWindow({640, 480}) {}
};

// 50 items: separators at 10, 25 and 40, cascades of five at 20 and 30, the rest plain
// commands "NID_BENCH_<n>" with labels of varied length.
RCPtr<LMenuDescriptor> MenuOf50Items()
{
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    for (uint32_t i = 0; i < 50; ++i) {
        if (i == 10 || i == 25 || i == 40) {
            menuRCPtr->AddSeparator(i);
            continue;
        }
        const WString label = WString::Format(QSW("Command %u"), i) + WString(QSW(" and more")).Mid(0, static_cast<int32_t>(i % 9));
        if (i == 20 || i == 30) {
            RCPtr<LMenuItemDescriptor> cascadeRCPtr(new LMenuItemDescriptor(label, WString(), true, false, false));
            for (uint32_t j = 0; j < 5; ++j)
                cascadeRCPtr->AddItem(j, WString::Format(QSW("Sub %u.%u"), i, j),
                                      WString::Format(QSW("NID_BENCH_%u_%u"), i, j), true, false);
            menuRCPtr->InsertItem(i, cascadeRCPtr);
            continue;
        }
        menuRCPtr->AddItem(i, label, WString::Format(QSW("NID_BENCH_%u"), i), i % 7 != 3, i % 5 == 1);
    }
    return menuRCPtr;
}

void OpenContextMenuOf50Items(benchmark::State& state)
{
    SkinWindow window;
    // Ten commands carry application hot keys (F1 to F10), so the search finds some and
    // misses the rest.
    const RCPtr<LGlobalHotKeyManager>& keysRCPtr = window.appRCPtr->GetHotKeyManager();
    if (!keysRCPtr)
        std::abort();
    for (uint32_t i = 0; i < 10; ++i)
        keysRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString::Format(QSW("VKEY_F%u"), i + 1)),
                                           WString::Format(QSW("NID_BENCH_%u"), i * 4 + 1).GetString());
    const RCPtr<LPopupMenu> popupRCPtr = window.Make<LPopupMenu>(QSW("contextMenu"));
    if (!popupRCPtr) {
        state.SkipWithError("the skin has no popup \"contextMenu\"");
        return;
    }
    const RCPtr<LMenuDescriptor> menuRCPtr = MenuOf50Items();
    Result result = QS_S_OK;
    RCPtr<LMenuDescriptor> cloneRCPtr;
    // The baseline does what every menu must: copies the items and measures each label
    // with the popup's renderer and font.
    const RCPtr<LMeasurementRenderer> rendererRCPtr = window.appRCPtr->GetMeasurementRenderer();
    const ConstRCPtr<LFont> fontRCPtr(popupRCPtr->GetFont());
    double widths = 0;
    const auto cloneAndMeasure = [&] {
        cloneRCPtr = menuRCPtr->Clone();
        for (uint32_t i = 0; i < cloneRCPtr->GetItemCount(); ++i)
            widths += rendererRCPtr->MeasureText(cloneRCPtr->GetItem(i)->GetText(), fontRCPtr).width;
    };
    BenchSupport::ReportAgainstBaseline(
        state, [&] { result = popupRCPtr->SetMenuDescriptor(menuRCPtr); }, cloneAndMeasure, 4);
    benchmark::DoNotOptimize(widths);
    if (result != QS_S_OK)
        state.SkipWithError("the menu was refused");
    // The popup must hold the menu with its hot-key texts, or the figure measures less.
    const RCPtr<LMenuDescriptor>& shownRCPtr = popupRCPtr->GetMenuDescriptor();
    state.counters["items"] = popupRCPtr->GetItemCount();
    state.counters["hot_keys"] = [&] {
        int found = 0;
        for (uint32_t i = 0; shownRCPtr && i < shownRCPtr->GetItemCount(); ++i)
            found += shownRCPtr->GetItem(i)->GetHotKeyText().IsEmpty() ? 0 : 1;
        return found;
    }();
    popupRCPtr->Destroy();
}
BENCHMARK(OpenContextMenuOf50Items)->Unit(benchmark::kMicrosecond);

StringArrayT<WChar, char> ItemTexts(uint32_t count)
{
    StringArrayT<WChar, char> texts;
    for (uint32_t i = 0; i < count; ++i)
        texts.Add(WString::Format(QSW("Channel %u"), i));
    return texts;
}

void RebindScrolledCheckedList(benchmark::State& state)
{
    SkinWindow window;
    const RCPtr<LCheckedListBox> checkedRCPtr = window.Make<LCheckedListBox>(QSW("checkedListBox"));
    const RCPtr<LListBox> plainRCPtr = window.Make<LListBox>(QSW("listBox"));
    if (!checkedRCPtr || !plainRCPtr) {
        state.SkipWithError("the skin has no \"checkedListBox\" or \"listBox\"");
        return;
    }
    const StringArrayT<WChar, char> texts = ItemTexts(1000);
    checkedRCPtr->SetItemTexts(texts);
    plainRCPtr->SetItemTexts(texts);
    for (uint32_t i = 0; i < texts.GetCount(); i += 3)
        checkedRCPtr->SetItemChecked(i, true);
    window.Settle();
    const auto ends = [](LListBox& list) {
        const double end = static_cast<double>(list.GetItemCount()) * list.GetItemHeight();
        return std::pair<DoublePoint, DoublePoint>{{0.0, 0.0}, {0.0, end}};
    };
    const auto checkedEnds = ends(*checkedRCPtr);
    const auto plainEnds = ends(*plainRCPtr);
    int ours = 0, theirs = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] { checkedRCPtr->SetScrollOffset((++ours & 1) != 0 ? checkedEnds.second : checkedEnds.first); },
        [&] { plainRCPtr->SetScrollOffset((++theirs & 1) != 0 ? plainEnds.second : plainEnds.first); }, 16);
    // Both lists must show the same rows and move the whole way, or the ratio compares
    // unlike work.
    state.counters["rows"] = checkedRCPtr->GetItemControlCount();
    state.counters["plain_rows"] = plainRCPtr->GetItemControlCount();
    state.counters["checked"] = checkedRCPtr->GetCheckedCount();
    state.counters["first_shown"] = checkedRCPtr->GetFirstShownItem();
}
BENCHMARK(RebindScrolledCheckedList)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
