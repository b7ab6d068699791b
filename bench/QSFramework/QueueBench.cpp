// The counted-pointer queue against a standard deque under a standard mutex, on the
// same number of payloads in the same run: bursts of enqueues followed by dequeues of
// all, as the notification queues see them. Two baselines: shared pointers, and our own
// counted pointers (which separates the queue's cost from the reference count's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "QSFramework/Utilities/Storage/RCPtrQueue.h"

namespace {

class LPayload : public virtual QS::LRefCountedObject {
public:
    int mValue = 0;
};

struct Payload {
    int mValue = 0;
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// One burst through a locked deque; answers the time it took.
template <class Ptr>
double DequeBurst(std::deque<Ptr>& deque, std::mutex& mutex, const std::vector<Ptr>& items, int64_t& sum)
{
    Clock::time_point start = Clock::now();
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
    return Seconds(start, Clock::now());
}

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

    double oursSeconds = 0;
    double sharedSeconds = 0;
    double countedSeconds = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (const QS::RCPtr<LPayload>& item : ours)
            queue.Enqueue(item);
        while (queue.GetCount() != 0)
            sum += queue.Dequeue()->mValue;
        double oursTime = Seconds(start, Clock::now());
        oursSeconds += oursTime;
        sharedSeconds += DequeBurst(sharedDeque, baselineMutex, shared, sum);
        countedSeconds += DequeBurst(countedDeque, baselineMutex, ours, sum);
        state.SetIterationTime(oursTime);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * burst);
    state.counters["ratio_vs_deque"] = sharedSeconds > 0 ? oursSeconds / sharedSeconds : 0;
    state.counters["ratio_vs_deque_same_pointers"] = countedSeconds > 0 ? oursSeconds / countedSeconds : 0;
}

} // namespace

// 64 entries stay within the first ring; 1000 make it grow slot by slot once.
BENCHMARK(QueueVsDeque)->Arg(64)->Arg(1000)->UseManualTime();

BENCHMARK_MAIN();
