// One frame of the mixer's meters: 26 level meters (12 capture and 14 playback
// channels), each 16 x 160 and upright as in a channel strip, fed new levels, peaks and
// now and then a new clip value, as a 60 Hz panel feeds them; then the dirty region
// taken and painted on the frame-buffer renderer. The baseline fills the same
// rectangles of the same frame with one colour through the platform's 2D drawing (Cairo
// underneath). The levels repeat every kFrames frames; one run through them beforehand
// records each frame's dirty rectangles for the baseline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Imaging.h"
#include "QSFramework/Controls/LevelMeter.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "bench/Support/StandardSkinWindow.h"
#include "tests/QSFramework/Controls/LevelMeterFixture.h"

namespace {

using namespace QS;

constexpr int32_t kCapture = 12;
constexpr int32_t kPlayback = 14;
constexpr int32_t kMeters = kCapture + kPlayback;
constexpr int32_t kMeterWidth = 16;
constexpr int32_t kMeterHeight = 160;
// Capture meters, a gap, then playback meters.
constexpr int32_t kPitch = 20;
constexpr int32_t kGap = 16;
constexpr int32_t kWidth = kMeters * kPitch + kGap + 8;
constexpr int32_t kHeight = kMeterHeight + 16;
constexpr int kFrames = 64;

struct Feed {
    double level;
    double peak;
    int32_t clip;
};

// Levels that move a few pixels a frame, as music does, with peaks that hold above
// them and a clip now and then.
std::vector<std::vector<Feed>> MakeFeeds()
{
    std::vector<std::vector<Feed>> feeds(kFrames, std::vector<Feed>(kMeters));
    uint32_t seed = 2024;
    for (int32_t meter = 0; meter < kMeters; ++meter) {
        int32_t clip = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            seed = seed * 1664525u + 1013904223u;
            const double phase = 6.283185307179586 * (frame + meter * 3) / kFrames;
            const double level = 0.45 + 0.35 * std::sin(phase) + ((seed >> 24) % 16) / 400.0;
            if ((seed >> 8) % 97 == 0)
                ++clip;
            feeds[frame][meter] = {level, level + 0.08, clip};
        }
    }
    return feeds;
}

void FeedAndPaint26Meters(benchmark::State& state)
{
    BenchSupport::StandardSkinWindow window({kWidth, kHeight});
    std::vector<RCPtr<LLevelMeter>> meters;
    for (int32_t i = 0; i < kMeters; ++i) {
        LevelMeterFixture::MeterSpec spec;
        const WString name = WString::Format(QSW("meter%d"), i);
        spec.name = name.GetString();
        spec.x = 4 + i * kPitch + (i >= kCapture ? kGap : 0);
        spec.y = 8;
        spec.width = kMeterWidth;
        spec.height = kMeterHeight;
        RCPtr<LControl> controlRCPtr;
        window.factoryRCPtr->CreateChildControl(controlRCPtr, LevelMeterFixture::BuildMeter(spec),
                                                window.rootRCPtr->GetRootControl());
        meters.push_back(RCPtr<LLevelMeter>::Downcast(controlRCPtr));
        if (!meters.back()) {
            state.SkipWithError("a level meter was not made");
            return;
        }
    }
    window.Settle();

    const RCPtr<LRenderer>& rendererRCPtr = window.rootRCPtr->GetRenderer();
    ConstRCPtr<LRenderContextInfo> contextRCPtr;
    rendererRCPtr->InitRenderContextInfo({0, 0, kWidth, kHeight}, nullptr, true, contextRCPtr);
    const std::vector<std::vector<Feed>> feeds = MakeFeeds();
    int frame = 0;
    std::vector<std::vector<RegionRect>> dirtyRects(kFrames);
    const auto runFrame = [&](std::vector<RegionRect>* record) {
        // The stand-in window keeps every area it is asked to repaint; a window lets
        // them go with each paint, and a list grown over the whole run would be timed.
        window.services.invalidations.clear();
        const std::vector<Feed>& feed = feeds[static_cast<size_t>(frame)];
        for (int32_t i = 0; i < kMeters; ++i)
            meters[static_cast<size_t>(i)]->SetLevelsAndClip(feed[i].level, feed[i].peak, feed[i].clip);
        window.Settle();
        LRegion dirty;
        window.rootRCPtr->TakeDirtyRegion(dirty);
        if (record != nullptr)
            record->assign(dirty.begin(), dirty.end());
        rendererRCPtr->RenderStart(contextRCPtr);
        window.rootRCPtr->Paint(dirty);
        rendererRCPtr->RenderFinish(contextRCPtr);
        frame = (frame + 1) % kFrames;
    };
    // The first frame covers the window; the second pass through the levels is the
    // steady state the timed frames repeat.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kFrames; ++i)
            runFrame(pass == 1 ? &dirtyRects[static_cast<size_t>(i)] : nullptr);
    }

    std::unique_ptr<Platform::Imaging::Bitmap> bitmap = Platform::Imaging::Bitmap::Create(kWidth, kHeight, nullptr);
    std::unique_ptr<Platform::Imaging::Graphics> graphics =
        bitmap ? Platform::Imaging::Graphics::FromBitmap(*bitmap, nullptr) : nullptr;
    if (!graphics) {
        state.SkipWithError("no bitmap to fill");
        return;
    }
    int plainFrame = 0;
    double rectangles = 0;
    for (const std::vector<RegionRect>& rects : dirtyRects)
        rectangles += static_cast<double>(rects.size());

    BenchSupport::ReportAgainstBaseline(
        state, [&] { runFrame(nullptr); },
        [&] {
            const Platform::Imaging::Brush brush = Platform::Imaging::Brush::Solid(0xFF60C060u + (plainFrame & 1));
            for (const RegionRect& rect : dirtyRects[static_cast<size_t>(plainFrame)]) {
                graphics->FillRectangle(brush, {static_cast<float>(rect.left), static_cast<float>(rect.top),
                                                static_cast<float>(rect.right - rect.left),
                                                static_cast<float>(rect.bottom - rect.top)});
            }
            graphics->Flush(Platform::Imaging::FlushIntention::Sync);
            plainFrame = (plainFrame + 1) % kFrames;
        },
        kFrames);
    state.counters["rects_per_frame"] = rectangles / kFrames;
    graphics.reset();
    bitmap.reset();
    meters.clear();
}
BENCHMARK(FeedAndPaint26Meters)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
