// A hit in a full purgeable cache of 256 entries (the display-list size), keys cycling
// over every entry, against std::unordered_map::find over the same keys and objects.
// x_baseline = our time / the map's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "QSFramework/Utilities/Storage/PurgableObjectCache.h"
#include "bench/Support/InRunBaseline.h"

namespace {

class Made : public virtual QS::LRefCountedObject {
};

// Shape handles are heap addresses: 16 bytes apart at least.
int32_t Handle(const int32_t& key) { return key; }
using Cache = QS::PurgableObjectCache<Made, int32_t, int32_t, &Handle, 8, &QS::GetBits<8, 4, int32_t>>;

void CacheHit(benchmark::State& state)
{
    constexpr int32_t kCapacity = 256;
    Cache cache(kCapacity);
    std::unordered_map<int32_t, QS::RCPtr<Made>> map;
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < kCapacity; ++i) {
        const int32_t key = 0x10000 + i * 48;
        keys.push_back(key);
        QS::RCPtr<Made> made(new Made);
        cache.Lookup(key, false) = made;
        map.emplace(key, made);
    }
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            for (int32_t key : keys)
                benchmark::DoNotOptimize(cache.Lookup(key, false).Get());
        },
        [&] {
            for (int32_t key : keys)
                benchmark::DoNotOptimize(map.find(key)->second.Get());
        },
        20);
}

} // namespace

BENCHMARK(CacheHit);

BENCHMARK_MAIN();
