// What a text box and a combo box cost where their content is long, on the
// standard-control test skin's "textBox" and "comboBox" under a fake window, each
// against plain work of the same size in the same run:
// - HitTestEndOf10000Characters: the caret index under a point at the visible end of a
//   focused box scrolled to the end of a 10,000-character text, against measuring that
//   text once with the same renderer and font.
// - TypeAtEndOf10000Characters: one character typed at the end of a 10,000-character
//   text (filter, limit, the text applied, caret, scroll into view), against the same
//   10,001 characters assigned through the control base's SetText, each with the layout
//   pass that follows. Putting the 10,000 characters back before each round is not
//   timed.
// - OpenComboOf1000EqualItems: a combo of 1,000 items whose texts all equal its own
//   opened and closed again, against one exclusive selection and EnsureItemVisible on
//   the same list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "bench/Support/StandardSkinWindow.h"

namespace {

using namespace QS;

// The skin's control of the given descriptor made under the root control of a
// 320 x 240 window.
template <class T>
struct SkinWindow : BenchSupport::StandardSkinWindow {
    explicit SkinWindow(const WChar* descriptor) : StandardSkinWindow({320, 240}), controlRCPtr_(Make<T>(descriptor))
    {
        if (!controlRCPtr_)
            std::abort();
    }
    ~SkinWindow() { controlRCPtr_ = nullptr; }
    T& Control() { return *controlRCPtr_; }

    RCPtr<T> controlRCPtr_;
};

// Words of letters and blanks, so the advances vary as in real text.
WString TextOf(int32_t length)
{
    static const WChar kPattern[] = QSW("The quick brown fox jumps over the lazy dog. ");
    const int32_t patternLength = static_cast<int32_t>(sizeof(kPattern) / sizeof(kPattern[0])) - 1;
    WString text;
    for (int32_t i = 0; i < length; ++i)
        text.AppendChar(kPattern[i % patternLength]);
    return text;
}

RCPtr<LKeyParam> Key(uint32_t virtualKey) { return RCPtr<LKeyParam>(new LKeyParam(KeyCode(virtualKey, 0), true)); }

void HitTestEndOf10000Characters(benchmark::State& state)
{
    SkinWindow<LTextBox> window(QSW("textBox"));
    LTextBox& box = window.Control();
    const WString text = TextOf(10000);
    box.SetText(text);
    box.SetFocus(true);
    box.HandleKey(Key(VirtualKey::kEnd)); // End: the box scrolls the caret into view
    window.Settle();
    const DoubleRect client = box.GetLookClientRect(-1);
    const DoublePoint point{client.x + client.width - 2, client.y + client.height / 2};
    const RCPtr<LMeasurementRenderer> rendererRCPtr = window.appRCPtr->GetMeasurementRenderer();
    const ConstRCPtr<LFont> fontRCPtr(box.GetFont());
    int32_t index = 0;
    double sink = 0;
    BenchSupport::ReportAgainstBaseline(
        state, [&] { index = box.HitTestCharacter(point); },
        [&] { sink += rendererRCPtr->MeasureText(text, fontRCPtr).width; }, 16);
    benchmark::DoNotOptimize(sink);
    // The point must lie near the text's end, or the figure measures another case.
    state.counters["index"] = index;
    state.counters["offset"] = box.GetScrollOffset().x;
}
BENCHMARK(HitTestEndOf10000Characters)->Unit(benchmark::kMicrosecond);

void TypeAtEndOf10000Characters(benchmark::State& state)
{
    SkinWindow<LTextBox> window(QSW("textBox"));
    LTextBox& box = window.Control();
    const WString text = TextOf(10000);
    const WString typed = text + WString(QSW("x"));
    box.SetText(text);
    box.SetFocus(true);
    window.Settle();
    const RCPtr<LKeyParam> characterRCPtr(new LKeyParam(KeyCode::FromCharMessage('x', 0), true));
    bool everyCharacterTyped = true;
    BenchSupport::ReportAgainstBaselineAfter(
        state,
        [&] {
            box.SetText(text);
            box.HandleKey(Key(VirtualKey::kEnd));
            window.Settle();
        },
        [&] {
            box.HandleKey(characterRCPtr);
            window.Settle();
            everyCharacterTyped = everyCharacterTyped && box.GetTextLength() == typed.GetLength();
        },
        [&] {
            static_cast<LControl&>(box).SetText(typed);
            window.Settle();
        });
    if (!everyCharacterTyped)
        state.SkipWithError("the character was not typed");
}
BENCHMARK(TypeAtEndOf10000Characters)->Unit(benchmark::kMicrosecond);

void OpenComboOf1000EqualItems(benchmark::State& state)
{
    SkinWindow<LComboBox> window(QSW("comboBox"));
    LComboBox& combo = window.Control();
    const WString text(QSW("48000"));
    StringArrayT<WChar, char> texts;
    for (int i = 0; i < 1000; ++i)
        texts.Add(text);
    combo.SetItemTexts(texts);
    combo.SetText(text);
    window.Settle();
    LListBox& list = *combo.GetListBox();
    int theirs = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            combo.ShowDropDown(true);
            combo.ShowDropDown(false);
        },
        [&] {
            // Each round really moves the selection and the view.
            const uint32_t index = (++theirs & 1) != 0 ? 999 : 0;
            list.SetSelection(static_cast<int32_t>(index), -1, true);
            list.EnsureItemVisible(index);
        },
        4);
    state.counters["items"] = list.GetItemCount();
    state.counters["selected"] = combo.GetSelectedIndex();
}
BENCHMARK(OpenComboOf1000EqualItems)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
