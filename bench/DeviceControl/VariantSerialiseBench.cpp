// A 64-record parameter-value list, built and serialised as a pipe message is, and
// parsed and read record by record as a receiver does; each against memcpy of the same
// number of bytes, timed in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "bench/Support/InRunBaseline.h"

namespace {

constexpr uint32_t kRecords = 64;

// Values of the kinds the device reports: integers, levels, flags and names.
std::vector<QS::ParamValue> MakeValues()
{
    std::vector<QS::ParamValue> values(kRecords);
    for (uint32_t i = 0; i < kRecords; ++i) {
        QS::ParamValue& record = values[i];
        record.mDescriptor.mID = static_cast<int32_t>(1000 + i);
        switch (i % 4) {
        case 0: record.mValue.SetInt32(static_cast<int32_t>(i * 64)); break;
        case 1: record.mValue.SetDouble(i * 0.25); break;
        case 2: record.mValue.SetBool(i % 8 == 2); break;
        default: record.mValue.SetString("KOLDIVANT Deck"); break;
        }
    }
    return values;
}

std::vector<uint8_t> Wire(const std::vector<QS::ParamValue>& values)
{
    QS::ParamValues list;
    list.Set(values.data(), kRecords);
    std::vector<uint8_t> wire;
    list.Serialize(wire);
    return wire;
}

template <class Body>
void Measure(benchmark::State& state, size_t bytes, Body body)
{
    const double baseline = BenchSupport::MemcpyNanoseconds(bytes);
    const double ours = BenchSupport::NanosecondsPerIteration(state, body);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["memcpy_ns"] = baseline;
    state.counters["ratio_vs_memcpy"] = ours / baseline;
}

void BM_SerialiseParamValues(benchmark::State& state)
{
    const std::vector<QS::ParamValue> values = MakeValues();
    std::vector<uint8_t> wire;
    wire.reserve(Wire(values).size());
    Measure(state, Wire(values).size(), [&] {
        QS::ParamValues list;
        list.Set(values.data(), kRecords);
        wire.clear();
        list.Serialize(wire);
        benchmark::DoNotOptimize(wire.data());
    });
}

void BM_ParseParamValues(benchmark::State& state)
{
    const std::vector<uint8_t> wire = Wire(MakeValues());
    Measure(state, wire.size(), [&] {
        QS::ParamValues list;
        if (list.SetFromBuffer(wire) != QS::QS_S_OK)
            state.SkipWithError("the list did not parse");
        QS::Variant value;
        QS::Variant subAddress;
        int32_t id = 0;
        int64_t sum = 0;
        for (uint32_t i = 0; i < kRecords; ++i) {
            list.GetAt(i, value, id, subAddress);
            sum += id;
        }
        benchmark::DoNotOptimize(sum);
    });
}

BENCHMARK(BM_SerialiseParamValues);
BENCHMARK(BM_ParseParamValues);

} // namespace

BENCHMARK_MAIN();
