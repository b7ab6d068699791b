#pragma once
// Timing for benchmarks that report a ratio against a baseline measured in the same
// run, on the same data, so the figure survives a noisy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace BenchSupport {

// Nanoseconds per call of `body`: the median of `batches` batches of `rounds` calls,
// so that one preempted batch on a busy machine does not set the figure.
template <class Body>
double MedianNanoseconds(Body&& body, int rounds, int batches = 15)
{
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

} // namespace BenchSupport
