#pragma once
// The baseline of the benchmarks that stream a second of audio through the driver:
// the same samples copied with memcpy the way the driver moves them, one 1-ms frame at
// a time, so each copy has the size of the driver's and its memory is as warm as the
// driver's buffers are, rather than one copy of a block that leaves the caches.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace BenchSupport {

class SecondOfAudioCopy {
public:
    // `channels` counts both directions: every sample the second carries is copied once.
    SecondOfAudioCopy(uint32_t rate, uint32_t channels, uint32_t bytesPerSample = 4)
        : mPiece(size_t(rate / 1000) * channels * bytesPerSample), mFrom(mPiece, 0x5A), mTo(mPiece)
    {
    }

    size_t BytesPerSecond() const { return mPiece * 1000; }

    void operator()()
    {
        for (int ms = 0; ms < 1000; ++ms) {
            benchmark::DoNotOptimize(mFrom.data());
            std::memcpy(mTo.data(), mFrom.data(), mPiece);
            benchmark::ClobberMemory();
        }
    }

private:
    size_t mPiece;
    std::vector<uint8_t> mFrom;
    std::vector<uint8_t> mTo;
};

} // namespace BenchSupport
