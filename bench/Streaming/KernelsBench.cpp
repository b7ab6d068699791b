// Each kernel family over blocks of 14 interleaved channels at 48, 480 and 4800 frames
// (1, 10 and 100 ms at 48 kHz), through BlockCopy as the engine calls it, with the
// table the processor runs; and the stereo client mixed into the 14-channel ring.
// The baseline is memcpy of the larger of the bytes read (the source, and for a mix
// the destination too) and written, at the same block size, timed in batches
// interleaved with ours (x_baseline = our time / memcpy's).
//
// Inputs stay clear of the rails: samples are within a quarter of full scale, and a
// mix adds the block and then its negation, so the destination returns to where it
// was instead of pinning at the rails after a few rounds (a saturated mix measures
// the clamp, not the mix). Gains are 0.7 and 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Streaming/Kernels/BlockCopy.h"
#include "Streaming/Kernels/ConversionKernels.h"
#include "bench/Support/InRunBaseline.h"

namespace {

using namespace Streaming;

enum class Family { Copy, Mix, CopyWithGain, MixWithGain };

struct Pair {
    uint32_t source;
    uint32_t destination;
};

constexpr Pair kPairs[] = {
    {kFormatInt32, kFormatInt32},   {kFormatInt16, kFormatInt32},         {kFormatInt24, kFormatInt32},
    {kFormatInt32, kFormatInt16},   {kFormatInt32, kFormatInt24},         {kFormatInt16BigEndian, kFormatInt32},
    {kFormatInt32, kFormatQuadlet}, {kFormatQuadlet, kFormatInt24BigEndian},
};

const char* FormatName(uint32_t format)
{
    switch (format) {
    case kFormatInt16: return "s16le";
    case kFormatInt24: return "s24le";
    case kFormatInt32: return "s32le";
    case kFormatInt16BigEndian: return "s16be";
    case kFormatInt24BigEndian: return "s24be";
    default: return "quadlet";
    }
}

// Writes one sample of `format`; quadlets get the audio label.
void Encode(uint32_t format, uint8_t* p, int32_t value)
{
    const auto v = uint32_t(value);
    switch (format) {
    case kFormatInt16: p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); break;
    case kFormatInt24: p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16); break;
    case kFormatInt32: std::memcpy(p, &v, 4); break;
    case kFormatInt16BigEndian: p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); break;
    case kFormatInt24BigEndian: p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v); break;
    default: p[0] = kQuadletAudioLabel, p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v); break;
    }
}

int SampleBits(uint32_t format) { return format == kFormatQuadlet ? 24 : int(BytesPerSample(format)) * 8; }

// `samples` random samples within a quarter of full scale, and the same negated.
struct Signal {
    std::vector<uint8_t> plus, minus;
};

Signal QuarterScaleNoise(uint32_t format, size_t samples, unsigned seed)
{
    const int32_t quarter = int32_t(1) << (SampleBits(format) - 3);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> value(-quarter + 1, quarter - 1);
    const size_t bytes = BytesPerSample(format);
    Signal signal{std::vector<uint8_t>(samples * bytes), std::vector<uint8_t>(samples * bytes)};
    for (size_t i = 0; i < samples; ++i) {
        const int32_t v = value(random);
        Encode(format, &signal.plus[i * bytes], v);
        Encode(format, &signal.minus[i * bytes], -v);
    }
    return signal;
}

// A batch lasts some microseconds at every size, so the clock's cost stays small.
int RoundsFor(uint32_t frames) { return std::max(1, int(19200 / frames)); }

void BlockOf14(benchmark::State& state, Family family, Pair pair, Gain gain)
{
    constexpr uint32_t kChannels = 14;
    const uint32_t frames = uint32_t(state.range(0));
    const size_t samples = size_t(frames) * kChannels;
    const ChannelRun source{pair.source, kChannels, 0, kChannels}, destination{pair.destination, kChannels, 0, kChannels};
    const Signal in = QuarterScaleNoise(pair.source, samples, 1);
    std::vector<uint8_t> out = QuarterScaleNoise(pair.destination, samples, 2).plus;
    const std::vector<Gain> gains(kChannels, gain);
    const bool mix = family == Family::Mix || family == Family::MixWithGain;
    const Gain* g = family == Family::CopyWithGain || family == Family::MixWithGain ? gains.data() : nullptr;

    // A mix reads its destination as well as its source.
    const size_t bytesRead = samples * (BytesPerSample(pair.source) + (mix ? BytesPerSample(pair.destination) : 0));
    const size_t copyBytes = std::max(bytesRead, samples * BytesPerSample(pair.destination));
    std::vector<uint8_t> from(copyBytes, 0x5A), to(copyBytes);
    const auto baseline = [&] {
        benchmark::DoNotOptimize(from.data());
        std::memcpy(to.data(), from.data(), copyBytes);
        benchmark::ClobberMemory();
    };
    if (mix) {
        // The block and its negation: two kernel calls against two copies.
        BenchSupport::ReportAgainstBaseline(
            state,
            [&] {
                BlockCopy(frames, true, source, in.plus.data(), destination, out.data(), g);
                BlockCopy(frames, true, source, in.minus.data(), destination, out.data(), g);
                benchmark::ClobberMemory();
            },
            [&] {
                baseline();
                baseline();
            },
            RoundsFor(frames));
    } else {
        BenchSupport::ReportAgainstBaseline(
            state,
            [&] {
                BlockCopy(frames, false, source, in.plus.data(), destination, out.data(), g);
                benchmark::ClobberMemory();
            },
            baseline, RoundsFor(frames));
    }
    state.SetLabel(ActiveKernels().name);
}

// A stereo 16-bit client mixed into two channels of the 14-channel 32-bit ring. The
// kernel reads and writes a few bytes of every frame, which touches every cache line
// of the ring's span; the baseline copies that span onto the ring itself (from a copy
// of it, so the ring keeps its values).
void StereoIntoRing(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    const ChannelRun source{kFormatInt16, 2, 0, 2}, destination{kFormatInt32, 14, 4, 2};
    const Signal in = QuarterScaleNoise(kFormatInt16, size_t(frames) * 2, 1);
    std::vector<uint8_t> ring = QuarterScaleNoise(kFormatInt32, size_t(frames) * 14, 2).plus;
    const std::vector<uint8_t> ringAsItWas = ring;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            BlockCopy(frames, true, source, in.plus.data(), destination, ring.data(), nullptr);
            BlockCopy(frames, true, source, in.minus.data(), destination, ring.data(), nullptr);
            benchmark::ClobberMemory();
        },
        [&] {
            for (int i = 0; i < 2; ++i) {
                benchmark::DoNotOptimize(ringAsItWas.data());
                std::memcpy(ring.data(), ringAsItWas.data(), ring.size());
                benchmark::ClobberMemory();
            }
        },
        RoundsFor(frames));
    state.SetLabel(ActiveKernels().name);
}

void Register()
{
    const struct {
        Family family;
        const char* name;
        Gain gain;
    } families[] = {
        {Family::Copy, "copy", kUnityGain},
        {Family::Mix, "mix", kUnityGain},
        {Family::CopyWithGain, "copy_gain0.7", MakeGain(0xB3333333u, 0)},
        {Family::CopyWithGain, "copy_gain1.5", MakeGain(0x80000000u, 1)},
        {Family::MixWithGain, "mix_gain0.7", MakeGain(0xB3333333u, 0)},
        {Family::MixWithGain, "mix_gain1.5", MakeGain(0x80000000u, 1)},
    };
    for (const auto& f : families) {
        for (const Pair& pair : kPairs) {
            const std::string name = std::string("BlockOf14/") + f.name + "/" + FormatName(pair.source) + "_to_" +
                                     FormatName(pair.destination);
            benchmark::RegisterBenchmark(name.c_str(), BlockOf14, f.family, pair, f.gain)->Arg(48)->Arg(480)->Arg(4800);
        }
    }
    benchmark::RegisterBenchmark("StereoClientIntoRing", StereoIntoRing)->Arg(48)->Arg(480)->Arg(4800);
}

const int kRegistered = (Register(), 0);

} // namespace

BENCHMARK_MAIN();
