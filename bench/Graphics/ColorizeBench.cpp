// Colorizing a 512 × 512 image with a solid colorizer, as a visual part does once when
// it is built: ApplyColorizer makes a new image of the source's pixels with their colour
// bytes replaced. Measured against the same job done plainly in the same run, as
// x_baseline: the three byte maps worked out by the same formula, the source's pixels
// copied into a new std::vector and the same lookups made over it in a plain loop (the
// two agree on every pixel, checked at every run). x_memcpy: against memcpy of the
// image's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "bench/Support/InRunBaseline.h"

namespace {

constexpr int32_t kSide = 512;

std::vector<uint32_t> PixelsOf(const QS::LBitmap& bitmap)
{
    const QS::RCPtr<QS::LBitmapData> data = bitmap.GetBitmapData();
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < data->GetHeight(); ++y) {
        const uint32_t* row = data->GetPixelPointer(0, y);
        pixels.insert(pixels.end(), row, row + data->GetWidth());
    }
    return pixels;
}

// The colorizing written plainly: the byte maps by the formula, then the copy and the
// lookups.
std::vector<uint32_t> PlainColorize(const std::vector<uint32_t>& source, const QS::Color& color, float alphaMultiplier)
{
    const float a = alphaMultiplier * color.alpha;
    const float channels[3] = {color.red, color.green, color.blue};
    uint32_t maps[3][256];
    for (int channel = 0; channel < 3; ++channel)
        for (int c = 0; c < 256; ++c) {
            const float value = ((static_cast<float>(c) / 255.0f) * (1.0f - a) + a * channels[channel]) * 255.0f + 0.5f;
            maps[channel][c] = (static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFFu) << (16 - 8 * channel);
        }
    std::vector<uint32_t> pixels(source);
    for (uint32_t& pixel : pixels)
        pixel = (pixel & 0xFF000000u) | maps[0][(pixel >> 16) & 0xFF] | maps[1][(pixel >> 8) & 0xFF] |
                maps[2][pixel & 0xFF];
    return pixels;
}

void SolidColorize512(benchmark::State& state)
{
    // A gradient, so the pixels are not all one value.
    const QS::BitmapRCPtr source = QS::LBitmap::CreateGradientFilledBitmap(
        {kSide, kSide}, QS::Color(0.1f, 0.7f, 0.3f, 1), QS::Color(0.9f, 0.2f, 0.6f, 0.5f), {0, 0}, {kSide, kSide},
        false);
    const QS::Color color(1.0f, 0.5f, 0.0f, 0.6f);
    constexpr float kAlphaMultiplier = 0.8f;
    const QS::ColorizerRCPtr tint = QS::LColorizer::Create(color, QS::LColorizer::kSolid, QS::Color(), 0, 0, 0, 0);
    const std::vector<uint32_t> sourcePixels = PixelsOf(*source);
    const auto colorize = [&] { return QS::LBitmap::ApplyColorizer(tint, kAlphaMultiplier, {0, 0}, source, nullptr); };
    if (PixelsOf(*colorize()) != PlainColorize(sourcePixels, color, kAlphaMultiplier)) {
        state.SkipWithError("the colorized image differs from the plain colorizing");
        return;
    }
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            QS::BitmapRCPtr tinted = colorize();
            benchmark::DoNotOptimize(tinted.Get());
        },
        [&] {
            std::vector<uint32_t> tinted = PlainColorize(sourcePixels, color, kAlphaMultiplier);
            benchmark::DoNotOptimize(tinted.data());
        },
        8);
    const size_t bytes = sourcePixels.size() * 4;
    std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<uint8_t> to(bytes);
    state.counters["x_memcpy"] = state.counters["ns"] / BenchSupport::MedianNanoseconds(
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
