// Each kernel family over blocks of 14 interleaved channels (1 ms and 10 ms at 48 kHz),
// and the stereo client mix into the 14-channel ring. Every measurement times memcpy
// of the same destination bytes in the same iteration and reports the kernel's rate
// as a ratio of memcpy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "Streaming/Kernels/BlockCopy.h"

namespace {

using namespace Streaming;
using Clock = std::chrono::steady_clock;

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

std::vector<uint8_t> Noise(size_t bytes)
{
    std::mt19937 random(1);
    std::vector<uint8_t> data(bytes);
    for (auto& b : data)
        b = uint8_t(random());
    return data;
}

// Runs `work` and memcpy of `bytes` alternately, `repeat` times each per iteration.
template <class Work> void Measure(benchmark::State& state, size_t bytes, Work work)
{
    constexpr int kRepeat = 32;
    std::vector<uint8_t> from = Noise(bytes), to(bytes);
    double kernelSeconds = 0, memcpySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kRepeat; ++i)
            work();
        const auto t1 = Clock::now();
        for (int i = 0; i < kRepeat; ++i) {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::ClobberMemory();
        }
        const auto t2 = Clock::now();
        kernelSeconds += std::chrono::duration<double>(t1 - t0).count();
        memcpySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRepeat * int64_t(bytes));
    state.counters["ratio_vs_memcpy"] = kernelSeconds > 0 ? memcpySeconds / kernelSeconds : 0;
}

// A whole block of 14 interleaved channels converted into another of 14.
void BlockOf14(benchmark::State& state, Family family, Pair pair)
{
    const uint32_t frames = uint32_t(state.range(0));
    const ChannelRun source{pair.source, 14, 0, 14}, destination{pair.destination, 14, 0, 14};
    const size_t destinationBytes = size_t(frames) * 14 * BytesPerSample(pair.destination);
    std::vector<uint8_t> in = Noise(size_t(frames) * 14 * BytesPerSample(pair.source));
    std::vector<uint8_t> out(destinationBytes);
    std::vector<Gain> gains(14, MakeGain(0xB3333333u, 0));  // 0.7
    const bool mix = family == Family::Mix || family == Family::MixWithGain;
    const Gain* g = family == Family::CopyWithGain || family == Family::MixWithGain ? gains.data() : nullptr;
    Measure(state, destinationBytes, [&] {
        BlockCopy(frames, mix, source, in.data(), destination, out.data(), g);
        benchmark::ClobberMemory();
    });
}

// A stereo 16-bit client mixed into two channels of the 14-channel 32-bit ring.
void StereoIntoRing(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    const ChannelRun source{kFormatInt16, 2, 0, 2}, destination{kFormatInt32, 14, 4, 2};
    std::vector<uint8_t> in = Noise(size_t(frames) * 2 * 2), ring(size_t(frames) * 14 * 4);
    Measure(state, size_t(frames) * 2 * 4, [&] {
        BlockCopy(frames, true, source, in.data(), destination, ring.data(), nullptr);
        benchmark::ClobberMemory();
    });
}

void Register()
{
    const struct {
        Family family;
        const char* name;
    } families[] = {{Family::Copy, "copy"}, {Family::Mix, "mix"}, {Family::CopyWithGain, "copy_gain"},
                    {Family::MixWithGain, "mix_gain"}};
    for (const auto& f : families) {
        for (const Pair& pair : kPairs) {
            const std::string name = std::string("BlockOf14/") + f.name + "/" + FormatName(pair.source) + "_to_" +
                                     FormatName(pair.destination);
            benchmark::RegisterBenchmark(name.c_str(), BlockOf14, f.family, pair)
                ->Arg(48)
                ->Arg(480)
                ->UseManualTime();
        }
    }
    benchmark::RegisterBenchmark("StereoClientIntoRing", StereoIntoRing)->Arg(48)->Arg(480)->UseManualTime();
}

const int kRegistered = (Register(), 0);

} // namespace

BENCHMARK_MAIN();
