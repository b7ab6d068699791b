// Breaking one 2000-character label line that has no break character, measured by the
// frame-buffer renderer, against one measurement of the whole line (x_baseline): how
// many measurements' worth of time finding where the line breaks costs. The break
// lies halfway, so the search has to go past a thousand characters.
#include <benchmark/benchmark.h>

#include "QSFramework/ControlBase/FontText.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "bench/Support/InRunBaseline.h"

namespace {

using namespace QS;

void FindLineBreakOnALongLine(benchmark::State& state)
{
    const RCPtr<LRenderer> renderer = LRenderer::Create(kRendererTypeGdi, {0, 0, 64, 64}, nullptr);
    const RCPtr<LFont> font = LFont::Get(QSW("DejaVu Sans"), 9.0f, 0);
    WString line;
    for (int i = 0; i < 2000; ++i)
        line.AppendChar(static_cast<WChar>(u'a' + i % 26));
    const RCPtr<LFontText> text(new LFontText(line, font));
    const FloatRect whole = renderer->MeasureText(line, font);
    const auto halfWidth = static_cast<int32_t>((whole.x + whole.width) / 2);
    uint32_t fit = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            fit = text->FindLineBreak(*renderer, halfWidth, line);
            benchmark::DoNotOptimize(fit);
        },
        [&] { benchmark::DoNotOptimize(renderer->MeasureText(line, font)); });
    state.counters["characters_on_line"] = fit;
}
BENCHMARK(FindLineBreakOnALongLine)->Iterations(BenchSupport::Iterations(15))->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
