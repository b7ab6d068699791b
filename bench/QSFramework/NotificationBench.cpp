// Posting notifications into a centre and draining them to a receiver, against the
// plainest hand-made equivalent in the same run on the same number of messages: a
// heap-allocated message pushed into a std::deque under a std::mutex, then taken out
// and handed to a callback. Bursts of posts followed by one drain, as the idle pump
// sees them; with notification recycling off and on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Notification/NotificationClient.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

class LCountingClient : public QS::LNotificationClient {
public:
    void ReceiveNotification(const QS::NotificationDistributorRCPtr&, const QS::ConstNotificationRCPtr&) override
    {
        ++mReceived;
    }
    int64_t mReceived = 0;
};

struct Message {
    const QS::WChar* id;
};

// One burst through the locked deque; answers the time it took.
double DequeBurst(std::deque<std::unique_ptr<Message>>& deque, std::mutex& mutex, const QS::WChar* id, int burst,
                  const std::function<void(const Message&)>& receiver)
{
    Clock::time_point start = Clock::now();
    for (int i = 0; i < burst; ++i) {
        auto message = std::make_unique<Message>(Message{id});
        std::lock_guard<std::mutex> guard(mutex);
        deque.push_back(std::move(message));
    }
    for (;;) {
        std::unique_ptr<Message> message;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (deque.empty())
                break;
            message = std::move(deque.front());
            deque.pop_front();
        }
        receiver(*message);
    }
    return Seconds(start, Clock::now());
}

void PostAndDrain(benchmark::State& state)
{
    const int burst = static_cast<int>(state.range(0));
    const bool recycling = state.range(1) != 0;
    QS::LNotification::SetPoolingEnabled(recycling);
    std::string name = "bench.";
    name += std::to_string(burst);
    name += recycling ? ".recycling" : "";
    QS::NotificationCenterRCPtr centerRCPtr =
        QS::LNotificationCenterManager::GetInstance()->GetNotificationCenter(QS::WString(name.c_str()));
    // Posters name ids by their text, as the framework's code does.
    const QS::WChar* id = QSW("NID_BENCH_POST");
    QS::RCPtr<LCountingClient> clientRCPtr(new LCountingClient);
    clientRCPtr->RegisterForNotification(centerRCPtr, id, 0);

    std::mutex mutex;
    std::deque<std::unique_ptr<Message>> deque;
    int64_t baselineReceived = 0;
    std::function<void(const Message&)> receiver = [&baselineReceived](const Message& message) {
        baselineReceived += message.id != nullptr ? 1 : 0;
    };

    double oursSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < burst; ++i)
            centerRCPtr->Post(QS::LNotification::Create(id));
        centerRCPtr->ProcessQueue(false);
        double oursTime = Seconds(start, Clock::now());
        oursSeconds += oursTime;
        baselineSeconds += DequeBurst(deque, mutex, id, burst, receiver);
        state.SetIterationTime(oursTime);
    }
    benchmark::DoNotOptimize(baselineReceived);
    if (clientRCPtr->mReceived != baselineReceived)
        state.SkipWithError("the two paths delivered different numbers of messages");
    state.SetItemsProcessed(state.iterations() * burst);
    state.counters["ratio_vs_deque"] = baselineSeconds > 0 ? oursSeconds / baselineSeconds : 0;
    clientRCPtr->UnregisterAll();
    QS::LNotification::SetPoolingEnabled(false);
}

} // namespace

// 16 posts fit the first ring easily; 1000 make it grow slot by slot once. Recycling
// off (0) and on (1).
BENCHMARK(PostAndDrain)->ArgsProduct({{16, 1000}, {0, 1}})->UseManualTime();

BENCHMARK_MAIN();
