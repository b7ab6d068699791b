// The panel's path of a device change: twelve-record change lists handed by the client
// library's thread to the device link (copy, queue, wake) until the communication
// thread has delivered them to the receiver, and the module tree taking such a list
// (compare with the cache, store, report). Each per list against memcpy of the list's
// bytes, timed in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunicationInterface.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "Platform/Time.h"
#include "bench/Support/InRunBaseline.h"

namespace {

// The twelve values of the tree, every one of them changed from `round` to the next.
QS::ParamValues MakeChanges(int32_t round)
{
    std::vector<QS::ParamValue> records(12);
    for (int32_t id = 0; id < 12; ++id) {
        records[id].mDescriptor.mID = id;
        switch (id % 3) {
        case 0: records[id].mValue.SetInt32(round * 64 + id); break;
        case 1: records[id].mValue.SetDouble(44100.0 + round); break;
        default: records[id].mValue.SetBool(round % 2 == 0); break;
        }
    }
    QS::ParamValues list;
    list.Set(records.data(), 12);
    return list;
}

// Times `body`, which does `perIteration` units of work, and reports the time of one
// unit against one memcpy of `bytes` bytes.
template <class Body>
void Measure(benchmark::State& state, size_t bytes, int64_t perIteration, Body body)
{
    const double baseline = BenchSupport::MemcpyNanoseconds(bytes);
    const double ours = BenchSupport::NanosecondsPerIteration(state, body) / static_cast<double>(perIteration);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["ns_per_list"] = ours;
    state.counters["memcpy_ns"] = baseline;
    state.counters["ratio_vs_memcpy"] = ours / baseline;
}

class CountingReceiver : public DeviceCommunicationReceiver {
public:
    void ReceiveParamValues(const QS::ParamValues&) override { delivered.fetch_add(1); }
    int32_t ConvertPersistedValues(const QS::ParamValues&, int32_t, QS::ParamValues&) override
    {
        return QS::QS_E_FAIL;
    }
    std::atomic<int64_t> delivered{0};
};

// Lists handed over in one go before the communication thread has caught up.
constexpr int64_t kBurst = 32;

void BM_LibraryCallbackToReceiver(benchmark::State& state)
{
    const QS::ParamValues changes = MakeChanges(1);
    CountingReceiver receiver;
    QS::RCPtr<LDeviceCommunicationInterfaceT<1>> linkRCPtr(new LDeviceCommunicationInterfaceT<1>);
    linkRCPtr->SetReceiver(&receiver);
    linkRCPtr->SetReceiving(true);
    int64_t calls = 0;
    bool lost = false;
    Measure(state, changes.GetSize(), kBurst, [&] {
        for (int64_t i = 0; i < kBurst; ++i)
            LDeviceCommunicationInterfaceT<1>::DeviceControlCallbackImpl(linkRCPtr.Get(), nullptr, &changes);
        calls += kBurst;
        // The burst counts until the receiver has had all of it.
        const uint64_t deadline = Platform::MonotonicMilliseconds() + 10000;
        while (receiver.delivered.load() != calls && !lost)
            lost = Platform::MonotonicMilliseconds() > deadline;
    });
    if (lost)
        state.SkipWithError("changes were lost");
    linkRCPtr->SetReceiving(false);
    linkRCPtr->SetReceiver(nullptr);
}

int32_t CountReports(void* context, const QS::Array<QS::ParamValue>* changes, int32_t)
{
    *static_cast<int64_t*>(context) += changes->GetCount();
    return 0;
}

void BM_TreeReceivesChanges(benchmark::State& state)
{
    const QS::ParamValues lists[2] = {MakeChanges(1), MakeChanges(2)};
    int64_t reports = 0;
    QS::RCPtr<LParamCache> cacheRCPtr(new LParamCache(12));
    QS::RCPtr<QS::LRootModule> rootRCPtr = QS::LRootModule::Create(false);
    rootRCPtr->Initialize(&CountReports, &reports, cacheRCPtr, nullptr, 0);
    size_t next = 0;
    Measure(state, lists[0].GetSize(), 1, [&] {
        rootRCPtr->ReceiveParamValues(lists[next]);
        next ^= 1;
    });
    // Every value of every list was a change.
    if (reports < static_cast<int64_t>(state.iterations()) * 12 - 12)
        state.SkipWithError("changes were not reported");
}

BENCHMARK(BM_LibraryCallbackToReceiver);
BENCHMARK(BM_TreeReceivesChanges);

} // namespace

BENCHMARK_MAIN();
