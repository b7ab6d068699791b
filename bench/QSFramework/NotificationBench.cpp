// Posting notifications into a centre and draining them to a receiver, against the
// plainest hand-made equivalent in the same run on the same number of messages: a
// heap-allocated message pushed into a std::deque under a std::mutex, then taken out
// and handed to a callback. Bursts of posts followed by one drain, as the idle pump
// sees them; with notification recycling off and on, and the id named by its text
// (interned on every Create) or interned once beforehand.
#include <benchmark/benchmark.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "bench/Support/InRunBaseline.h"

namespace {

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

const QS::WChar* const kIdText = QSW("NID_BENCH_POST");

void PostAndDrain(benchmark::State& state)
{
    const int burst = static_cast<int>(state.range(0));
    const bool recycling = state.range(1) != 0;
    const bool internedOnce = state.range(2) != 0;
    QS::LNotification::SetPoolingEnabled(recycling);
    std::string name = "bench." + std::to_string(burst) + (recycling ? ".recycling" : "") + (internedOnce ? ".id" : "");
    QS::NotificationCenterRCPtr centerRCPtr =
        QS::LNotificationCenterManager::GetInstance()->GetNotificationCenter(QS::WString(name.c_str()));
    const QS::NotificationId id(kIdText);
    QS::RCPtr<LCountingClient> clientRCPtr(new LCountingClient);
    clientRCPtr->RegisterForNotification(centerRCPtr, kIdText, 0);

    std::mutex mutex;
    std::deque<std::unique_ptr<Message>> deque;
    int64_t baselineReceived = 0;
    const std::function<void(const Message&)> receiver = [&baselineReceived](const Message& message) {
        baselineReceived += message.id != nullptr ? 1 : 0;
    };

    const auto ours = [&] {
        for (int i = 0; i < burst; ++i)
            centerRCPtr->Post(internedOnce ? QS::LNotification::Create(id) : QS::LNotification::Create(kIdText));
        centerRCPtr->ProcessQueue(false);
    };
    const auto baseline = [&] {
        for (int i = 0; i < burst; ++i) {
            auto message = std::make_unique<Message>(Message{kIdText});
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
    };
    BenchSupport::ReportAgainstBaseline(state, ours, baseline);
    benchmark::DoNotOptimize(baselineReceived);
    if (clientRCPtr->mReceived != baselineReceived)
        state.SkipWithError("the two paths delivered different numbers of messages");
    state.SetItemsProcessed(state.iterations() * burst);
    clientRCPtr->UnregisterAll();
    QS::LNotification::SetPoolingEnabled(false);
}

} // namespace

// 16 posts fit the first room easily; 1000 make it grow once. Recycling off (0) and on
// (1); the id by its text (0) or interned once (1).
BENCHMARK(PostAndDrain)->ArgsProduct({{16, 1000}, {0, 1}, {0, 1}});

BENCHMARK_MAIN();
