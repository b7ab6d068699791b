// The counted-pointer queue against a standard deque under a standard mutex, on the
// same number of payloads in the same run: bursts of enqueues followed by dequeues of
// all, as the notification queues see them. Two baselines: shared pointers, and our own
// counted pointers (which separates the queue's cost from the reference count's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "QSFramework/Utilities/Storage/RCPtrQueue.h"
#include "bench/Support/InRunBaseline.h"

namespace {

class LPayload : public virtual QS::LRefCountedObject {
public:
    int mValue = 0;
};

struct Payload {
    int mValue = 0;
};

// One burst through a locked deque: every payload in, then every payload out.
template <class Ptr>
void DequeBurst(std::deque<Ptr>& deque, std::mutex& mutex, const std::vector<Ptr>& items, int64_t& sum)
{
    for (const Ptr& item : items) {
        std::lock_guard<std::mutex> guard(mutex);
        deque.push_back(item);
    }
    for (;;) {
        Ptr item;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (deque.empty())
                break;
            item = std::move(deque.front());
            deque.pop_front();
        }
        sum += item->mValue;
    }
}

// x_baseline is against the deque holding our own counted pointers, which leaves the
// queue's cost alone; x_shared is against shared pointers, for the pointer's cost too.
void QueueVsDeque(benchmark::State& state)
{
    const int burst = static_cast<int>(state.range(0));
    std::vector<QS::RCPtr<LPayload>> ours;
    std::vector<std::shared_ptr<Payload>> shared;
    for (int i = 0; i < burst; ++i) {
        ours.emplace_back(new LPayload);
        shared.push_back(std::make_shared<Payload>());
    }
    QS::Mutex mutex;
    QS::RCPtrQueue<LPayload> queue(&mutex);
    std::mutex baselineMutex;
    std::deque<std::shared_ptr<Payload>> sharedDeque;
    std::deque<QS::RCPtr<LPayload>> countedDeque;

    int64_t sum = 0;
    const auto throughQueue = [&] {
        for (const QS::RCPtr<LPayload>& item : ours)
            queue.Enqueue(item);
        while (queue.GetCount() != 0)
            sum += queue.Dequeue()->mValue;
    };
    const double sharedNs = BenchSupport::MedianNanoseconds([&] { DequeBurst(sharedDeque, baselineMutex, shared, sum); },
                                                            std::max(1, 64000 / burst), 7);
    BenchSupport::ReportAgainstBaseline(state, throughQueue, [&] { DequeBurst(countedDeque, baselineMutex, ours, sum); });
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * burst);
    state.counters["x_shared"] = sharedNs > 0 ? state.counters["ns"] / sharedNs : 0;
}

} // namespace

// 64 entries stay within the first ring; 1000 make it grow slot by slot once.
BENCHMARK(QueueVsDeque)->Arg(64)->Arg(1000);

BENCHMARK_MAIN();
