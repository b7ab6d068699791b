#pragma once
// Timing for benchmarks that report a ratio against a baseline measured in the same
// run, on the same data, so the figure survives a noisy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace BenchSupport {

// The smoke run (CTest's label bench) sets KOLDIVANT_BENCH_SMOKE: every benchmark runs
// once at the least work that gives its figures, to show that it still runs and that it
// agrees with its baseline, not what it costs.
inline bool SmokeRun()
{
    static const bool smoke = std::getenv("KOLDIVANT_BENCH_SMOKE") != nullptr;
    return smoke;
}

// A benchmark's fixed iteration count; one in the smoke run.
inline int64_t Iterations(int64_t count)
{
    return SmokeRun() ? 1 : count;
}

// Nanoseconds per call of `body`: the median of `batches` batches of `rounds` calls,
// so that one preempted batch on a busy machine does not set the figure.
template <class Body>
double MedianNanoseconds(Body&& body, int rounds, int batches = 15)
{
    if (SmokeRun())
        rounds = batches = 1;
    std::vector<double> perCall;
    for (int batch = 0; batch < batches; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            body();
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        perCall.push_back(elapsed.count() / rounds);
    }
    std::nth_element(perCall.begin(), perCall.begin() + batches / 2, perCall.end());
    return perCall[static_cast<size_t>(batches / 2)];
}

// Nanoseconds per memcpy of `bytes` bytes.
inline double MemcpyNanoseconds(size_t bytes)
{
    std::vector<uint8_t> source(bytes, 0x5A);
    std::vector<uint8_t> target(bytes);
    return MedianNanoseconds(
        [&] {
            benchmark::DoNotOptimize(source.data());
            std::memcpy(target.data(), source.data(), bytes);
            benchmark::ClobberMemory();
        },
        10000, 21);
}

// Runs `body` once per iteration of the benchmark's loop; nanoseconds per iteration.
template <class Body>
double NanosecondsPerIteration(benchmark::State& state, Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / static_cast<double>(state.iterations());
}

// The convention every benchmark reports by. `ours` and `baseline` (the same work done
// the plain way, at the same size) are timed in batches of `rounds` calls, one batch
// of each per iteration of the benchmark's loop, taken in turn and in alternating
// order so neither always runs on the other's warm cache. The counter x_baseline is
// the median of the batches' ratios, ours over the baseline's (lower is better): one
// preempted batch moves a median of ratios by one place, where it would swing a ratio
// of sums. ns and baseline_ns are the medians per call.
//
// ReportAgainstBaselineAfter runs `setup` untimed before every timed call, for work that
// changes what it works on (typing into a text that must be the same at every call).
namespace Detail {
// One timing of each per iteration, in alternating order; the medians as counters.
template <class TimeOurs, class TimeBaseline>
void ReportAlternating(benchmark::State& state, TimeOurs&& timeOurs, TimeBaseline&& timeBaseline)
{
    std::vector<double> ratios, oursNs, baselineNs;
    bool oursFirst = true;
    for (auto _ : state) {
        double mine = 0, plain = 0;
        if (oursFirst) {
            mine = timeOurs();
            plain = timeBaseline();
        } else {
            plain = timeBaseline();
            mine = timeOurs();
        }
        oursFirst = !oursFirst;
        oursNs.push_back(mine);
        baselineNs.push_back(plain);
        ratios.push_back(plain > 0 ? mine / plain : 0);
    }
    const auto median = [](std::vector<double>& values) {
        if (values.empty())
            return 0.0;
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    state.counters["x_baseline"] = median(ratios);
    state.counters["ns"] = median(oursNs);
    state.counters["baseline_ns"] = median(baselineNs);
}
} // namespace Detail

template <class Ours, class Baseline>
void ReportAgainstBaseline(benchmark::State& state, Ours&& ours, Baseline&& baseline, int rounds = 1)
{
    const auto timeBatch = [rounds](auto& body) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            body();
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / rounds;
    };
    Detail::ReportAlternating(state, [&] { return timeBatch(ours); }, [&] { return timeBatch(baseline); });
}

template <class Setup, class Ours, class Baseline>
void ReportAgainstBaselineAfter(benchmark::State& state, Setup&& setup, Ours&& ours, Baseline&& baseline)
{
    const auto timeOne = [&setup](auto& body) {
        setup();
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count();
    };
    Detail::ReportAlternating(state, [&] { return timeOne(ours); }, [&] { return timeOne(baseline); });
}

} // namespace BenchSupport
