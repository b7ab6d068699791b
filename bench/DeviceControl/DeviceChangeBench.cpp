// The panel's path of a device change: twelve-record change lists handed by the client
// library's thread to the device link (copy, queue, wake) until the communication
// thread has delivered them to the receiver, against the same hand-off of the same
// lists through a std::condition_variable to a thread of the benchmark's own; and the
// module tree taking such a list (compare with the cache, store, report), against the
// plain form of that work (read each record, compare with a vector of values, store,
// report). Timed in the same run by the common convention (x_baseline).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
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

class CountingReceiver : public DeviceCommunicationReceiver {
public:
    void ReceiveParamValues(const QS::ParamValues&) override { delivered.fetch_add(1); }
    int32_t ConvertPersistedValues(const QS::ParamValues&, int32_t, QS::ParamValues&) override
    {
        return QS::QS_E_FAIL;
    }
    std::atomic<int64_t> delivered{0};
};

// Lists handed over in one go before the receiving thread has caught up.
constexpr int kBurst = 32;

// Whether `delivered` reaches `calls` within a bound.
bool WaitForDeliveries(const std::atomic<int64_t>& delivered, int64_t calls)
{
    const uint64_t deadline = Platform::MonotonicMilliseconds() + 10000;
    while (delivered.load() != calls)
        if (Platform::MonotonicMilliseconds() > deadline)
            return false;
    return true;
}

// The plain hand-off: each list copied into a queue under a std::mutex, a
// std::condition_variable wakes a thread that takes the lists out and hands each to
// the receiver.
class ConditionHandOff {
public:
    ConditionHandOff()
        : mThread([this] {
              std::unique_lock<std::mutex> guard(mLock);
              for (;;) {
                  mChanged.wait(guard, [this] { return !mQueue.empty() || mStop; });
                  if (mQueue.empty())
                      return;
                  std::unique_ptr<QS::ParamValues> list = std::move(mQueue.front());
                  mQueue.pop_front();
                  guard.unlock();
                  mReceiver.ReceiveParamValues(*list);
                  guard.lock();
              }
          })
    {
    }
    ~ConditionHandOff()
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mStop = true;
        }
        mChanged.notify_one();
        mThread.join();
    }
    void Hand(const QS::ParamValues& changes)
    {
        auto copy = std::make_unique<QS::ParamValues>();
        copy->Assign(changes);
        {
            std::lock_guard<std::mutex> guard(mLock);
            mQueue.push_back(std::move(copy));
        }
        mChanged.notify_one();
    }
    const std::atomic<int64_t>& Delivered() const { return mReceiver.delivered; }

private:
    CountingReceiver mReceiver;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<std::unique_ptr<QS::ParamValues>> mQueue;
    bool mStop = false;
    std::thread mThread;
};

void BM_LibraryCallbackToReceiver(benchmark::State& state)
{
    const QS::ParamValues changes = MakeChanges(1);
    CountingReceiver receiver;
    QS::RCPtr<LDeviceCommunicationInterfaceT<1>> linkRCPtr(new LDeviceCommunicationInterfaceT<1>);
    linkRCPtr->SetReceiver(&receiver);
    linkRCPtr->SetReceiving(true);
    ConditionHandOff plain;
    int64_t calls = 0, plainCalls = 0;
    bool lost = false;
    // A burst counts until the receiver has had all of it.
    const auto ours = [&] {
        for (int i = 0; i < kBurst; ++i)
            LDeviceCommunicationInterfaceT<1>::DeviceControlCallbackImpl(linkRCPtr.Get(), nullptr, &changes);
        calls += kBurst;
        lost = lost || !WaitForDeliveries(receiver.delivered, calls);
    };
    const auto baseline = [&] {
        for (int i = 0; i < kBurst; ++i)
            plain.Hand(changes);
        plainCalls += kBurst;
        lost = lost || !WaitForDeliveries(plain.Delivered(), plainCalls);
    };
    BenchSupport::ReportAgainstBaseline(state, ours, baseline);
    if (lost)
        state.SkipWithError("changes were lost");
    state.counters["lists_per_burst"] = kBurst;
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
    int64_t reports = 0, plainReports = 0;
    QS::RCPtr<LParamCache> cacheRCPtr(new LParamCache(12));
    QS::RCPtr<QS::LRootModule> rootRCPtr = QS::LRootModule::Create(false);
    rootRCPtr->Initialize(&CountReports, &reports, cacheRCPtr, nullptr, 0);
    // The plain form: the values in a vector by id, each change stored and reported.
    std::vector<QS::Variant> cache(12);
    QS::Array<QS::ParamValue> report;
    report.SetCount(1);
    size_t next = 0, plainNext = 0;
    const auto ours = [&] {
        rootRCPtr->ReceiveParamValues(lists[next]);
        next ^= 1;
    };
    const auto baseline = [&] {
        const QS::ParamValues& list = lists[plainNext];
        plainNext ^= 1;
        for (uint32_t i = 0; i < list.GetArrayCount(); ++i) {
            QS::ParamValue record;
            if (list.GetAt(i, record.mValue, record.mDescriptor.mID, record.mDescriptor.mSubAddress) != 0 ||
                record.mDescriptor.mID < 0 || record.mDescriptor.mID >= 12)
                continue;
            QS::Variant& cached = cache[static_cast<size_t>(record.mDescriptor.mID)];
            if (cached.Equals(record.mValue))
                continue;
            cached = record.mValue;
            report[0] = record;
            CountReports(&plainReports, &report, 0);
        }
    };
    BenchSupport::ReportAgainstBaseline(state, ours, baseline);
    // Every value of every list was a change, both ways.
    if (reports < static_cast<int64_t>(state.iterations()) * 12 - 12 || plainReports != reports)
        state.SkipWithError("changes were not reported");
}

BENCHMARK(BM_LibraryCallbackToReceiver);
BENCHMARK(BM_TreeReceivesChanges);

} // namespace

BENCHMARK_MAIN();
