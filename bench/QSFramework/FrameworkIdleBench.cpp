// One idle pass of the application with a panel's load, against delivering the same
// notifications straight through their distributors in the same run. The load: the
// "application" centre and two more, each with four idle listeners; the main root
// window with 64 idle listeners (meters, animations) and a second root window with 8.
// The pass is a first pass, as every pass of the 33 ms timer is, so every centre and
// window sends its idle notification. Measured empty, and with 256 notifications queued
// on the "application" centre for one receiver; the baseline makes the same
// notifications and distributes them directly, with no queue between.
//
// Counters: x_baseline (the pass over the direct delivery), ns per pass, and
// us_per_s_at_30: what 30 passes cost each second, in microseconds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/FakeWindowServices.h"

namespace {

using namespace QS;

class LCountingClient : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override
    {
        ++mReceived;
    }
    int64_t mReceived = 0;
};

const WChar* const kIdleId = QSW("NID_IDLE");
const WChar* const kQueuedId = QSW("NID_BENCH_PARAMETER");

struct PanelLoad {
    RCPtr<LFrameworkApp> appRCPtr{new LFrameworkApp};
    TestSupport::FakeWindowServices mainServices;
    TestSupport::FakeWindowServices secondServices;
    std::vector<NotificationCenterRCPtr> centers;
    std::vector<RCPtr<LRootWindow>> windows;
    std::vector<RCPtr<LCountingClient>> clients;
    RCPtr<LCountingClient> queuedClientRCPtr{new LCountingClient};

    PanelLoad()
    {
        appRCPtr->RunApplicationStartup(); // recycling on, as in the panel
        RCPtr<LNotificationCenterManager> managerRCPtr = LNotificationCenterManager::GetInstance();
        for (const WChar* name : {QSW("application"), QSW("engine"), QSW("devices")})
            centers.push_back(managerRCPtr->GetNotificationCenter(WString(name)));
        windows.push_back(RCPtr<LRootWindow>(new LRootWindow(LRenderer::Create(2, {0, 0, 640, 480}, nullptr), &mainServices)));
        windows.push_back(
            RCPtr<LRootWindow>(new LRootWindow(LRenderer::Create(2, {0, 0, 320, 200}, nullptr), &secondServices)));
        for (const auto& windowRCPtr : windows)
            appRCPtr->AddRootWindow(windowRCPtr);
        for (const auto& centerRCPtr : centers)
            Listen(centerRCPtr, 4);
        Listen(windows[0], 64);
        Listen(windows[1], 8);
        queuedClientRCPtr->RegisterForNotification(centers[0], kQueuedId, 0);
    }

    ~PanelLoad()
    {
        for (auto& clientRCPtr : clients)
            clientRCPtr->UnregisterAll();
        queuedClientRCPtr->UnregisterAll();
        for (const auto& windowRCPtr : windows)
            appRCPtr->RemoveRootWindow(windowRCPtr);
    }

    void Listen(const NotificationDistributorRCPtr& distributorRCPtr, int count)
    {
        for (int i = 0; i < count; ++i) {
            clients.emplace_back(new LCountingClient);
            clients.back()->RegisterForNotification(distributorRCPtr, kIdleId, 0);
        }
    }

    // What a first pass delivers, made and distributed without queues.
    void DistributeIdleDirectly()
    {
        for (const auto& centerRCPtr : centers)
            centerRCPtr->Distribute(LNotification::Create(kIdleId));
        for (const auto& windowRCPtr : windows)
            windowRCPtr->Distribute(LNotification::Create(kIdleId));
    }
};

void IdlePass(benchmark::State& state)
{
    const int queued = static_cast<int>(state.range(0));
    PanelLoad load;
    const NotificationId queuedId(kQueuedId);
    const auto ours = [&] {
        for (int i = 0; i < queued; ++i)
            load.centers[0]->Post(LNotification::Create(queuedId));
        benchmark::DoNotOptimize(load.appRCPtr->OnIdle(true));
    };
    const auto baseline = [&] {
        for (int i = 0; i < queued; ++i)
            load.centers[0]->Distribute(LNotification::Create(queuedId));
        load.DistributeIdleDirectly();
    };
    BenchSupport::ReportAgainstBaseline(state, ours, baseline, 20);
    state.counters["us_per_s_at_30"] = state.counters["ns"] * 30.0 / 1000.0;
    if (load.queuedClientRCPtr->mReceived == 0 && queued > 0)
        state.SkipWithError("the queued notifications were not delivered");
}

BENCHMARK(IdlePass)->Arg(0)->Arg(256)->ArgName("queued");

} // namespace

BENCHMARK_MAIN();
