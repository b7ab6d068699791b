// Parameter-value lists of 8, 64 and 512 records, built and serialised as a pipe
// message is, and parsed and read record by record as a receiver does (the values as
// views, copied by nobody); each against memcpy of the same bytes, timed in the same
// run by the common convention.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "bench/Support/InRunBaseline.h"

namespace {

// Values of the kinds the device reports: integers, levels, flags and names.
std::vector<QS::ParamValue> MakeValues(size_t records)
{
    std::vector<QS::ParamValue> values(records);
    for (size_t i = 0; i < records; ++i) {
        QS::ParamValue& record = values[i];
        record.mDescriptor.mID = static_cast<int32_t>(1000 + i);
        switch (i % 4) {
        case 0: record.mValue.SetInt32(static_cast<int32_t>(i * 64)); break;
        case 1: record.mValue.SetDouble(static_cast<double>(i) * 0.25); break;
        case 2: record.mValue.SetBool(i % 8 == 2); break;
        default: record.mValue.SetString("KOLDIVANT Deck"); break;
        }
    }
    return values;
}

std::vector<uint8_t> Wire(const std::vector<QS::ParamValue>& values)
{
    QS::ParamValues list;
    list.Set(values.data(), static_cast<uint32_t>(values.size()));
    std::vector<uint8_t> wire;
    list.Serialize(wire);
    return wire;
}

// memcpy of `bytes` bytes between two buffers of their own.
class MemcpyBaseline {
public:
    explicit MemcpyBaseline(size_t bytes) : mSource(bytes, 0x5A), mTarget(bytes) {}
    void operator()()
    {
        benchmark::DoNotOptimize(mSource.data());
        std::memcpy(mTarget.data(), mSource.data(), mSource.size());
        benchmark::ClobberMemory();
    }

private:
    std::vector<uint8_t> mSource;
    std::vector<uint8_t> mTarget;
};

void BM_SerialiseParamValues(benchmark::State& state)
{
    const std::vector<QS::ParamValue> values = MakeValues(static_cast<size_t>(state.range(0)));
    const size_t bytes = Wire(values).size();
    std::vector<uint8_t> wire;
    wire.reserve(bytes);
    MemcpyBaseline baseline(bytes);
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            QS::ParamValues list;
            list.Set(values.data(), static_cast<uint32_t>(values.size()));
            wire.clear();
            list.Serialize(wire);
            benchmark::DoNotOptimize(wire.data());
        },
        baseline, 20);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ParseParamValues(benchmark::State& state)
{
    const std::vector<uint8_t> wire = Wire(MakeValues(static_cast<size_t>(state.range(0))));
    MemcpyBaseline baseline(wire.size());
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            QS::ParamValues list;
            if (list.SetFromBuffer(wire) != QS::QS_S_OK)
                state.SkipWithError("the list did not parse");
            // Views of the values, as a receiver that keeps few of them reads them.
            QS::VariantArrayCursor::Item value;
            QS::VariantArrayCursor::Item subAddress;
            int32_t id = 0;
            int64_t sum = 0;
            QS::ParamValuesCursor records(list);
            while (records.Next(value, id, subAddress) != QS::kParamMissing)
                sum += id;
            benchmark::DoNotOptimize(sum);
        },
        baseline, 20);
    state.counters["bytes"] = static_cast<double>(wire.size());
}

BENCHMARK(BM_SerialiseParamValues)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_ParseParamValues)->Arg(8)->Arg(64)->Arg(512);

} // namespace

BENCHMARK_MAIN();
