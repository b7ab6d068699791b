// Colorizing a 512 × 512 image with a solid colorizer, as a visual part does once when
// it is built: ApplyColorizer takes a writeable copy of the image and replaces its colour
// bytes. Measured against memcpy of the image's bytes in the same run, as x_baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "bench/Support/InRunBaseline.h"

namespace {

constexpr int32_t kSide = 512;

void SolidColorize512(benchmark::State& state)
{
    // A gradient, so the pixels are not all one value.
    const QS::BitmapRCPtr source = QS::LBitmap::CreateGradientFilledBitmap(
        {kSide, kSide}, QS::Color(0.1f, 0.7f, 0.3f, 1), QS::Color(0.9f, 0.2f, 0.6f, 0.5f), {0, 0}, {kSide, kSide},
        false);
    const QS::ColorizerRCPtr tint =
        QS::LColorizer::Create(QS::Color(1.0f, 0.5f, 0.0f, 0.6f), QS::LColorizer::kSolid, QS::Color(), 0, 0, 0, 0);
    const size_t bytes = static_cast<size_t>(kSide) * kSide * 4;
    std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<uint8_t> to(bytes);
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            QS::BitmapRCPtr tinted = QS::LBitmap::ApplyColorizer(tint, 0.8f, {0, 0}, source, nullptr);
            benchmark::DoNotOptimize(tinted.Get());
        },
        [&] {
            benchmark::DoNotOptimize(from.data());
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::ClobberMemory();
        },
        8);
}
BENCHMARK(SolidColorize512);

} // namespace

BENCHMARK_MAIN();
