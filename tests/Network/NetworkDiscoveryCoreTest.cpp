// The discovery core on the scripted engine: its wait arithmetic, its loop on the
// worker, the exit, and the one core a process may have.
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Lissek/Network/NetworkDiscoveryCore.h"
#include "Platform/Time.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/Network/FakeDnsSdEngine.h"

namespace NetworkDiscoveryCoreTests {

using QS::LNetworkDiscoveryCore;
using TestSupport::DeadlineMs;
using TestSupport::FakeDnsSdEngine;

const uint32_t kCoreWaitMs = DeadlineMs(10000);

bool PollUntil(const std::function<bool()>& condition, uint32_t timeoutMs = kCoreWaitMs)
{
    const uint64_t deadline = Platform::MonotonicMilliseconds() + timeoutMs;
    while (!condition()) {
        if (Platform::MonotonicMilliseconds() >= deadline)
            return false;
        Platform::SleepMilliseconds(1);
    }
    return true;
}

// The engine a core owns, passing every call to a fake that the test keeps, so that
// what the engine saw can still be read once the core is gone. It also counts the
// calls the fake does not, and notes how many polls had run at each busy report.
class RelayEngine : public TestSupport::SharedFakeDnsSdEngine {
public:
    using SharedFakeDnsSdEngine::SharedFakeDnsSdEngine;

    struct Seen {
        std::mutex mutex;
        uint32_t executes = 0;
        uint32_t exitChecks = 0;
        std::vector<uint32_t> pollsAtBusyReports;
        bool destroyed = false;
    };
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();

    ~RelayEngine() override
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->destroyed = true;
    }

    int32_t Execute() override
    {
        {
            std::lock_guard<std::mutex> lock(seen->mutex);
            ++seen->executes;
        }
        return mFake->Execute();
    }
    void ReportBusy() override
    {
        {
            std::lock_guard<std::mutex> lock(seen->mutex);
            seen->pollsAtBusyReports.push_back(mFake->PollCount());
        }
        mFake->ReportBusy();
    }
    bool MayExitNow() override
    {
        {
            std::lock_guard<std::mutex> lock(seen->mutex);
            ++seen->exitChecks;
        }
        return mFake->MayExitNow();
    }
};

class TestCore : public LNetworkDiscoveryCore {
public:
    using LNetworkDiscoveryCore::GetCoreLock;
    using LNetworkDiscoveryCore::GetEngine;
    using LNetworkDiscoveryCore::LNetworkDiscoveryCore;
    using LNetworkDiscoveryCore::SetPauses;
};

// A fake to script, a core running on it, and what its engine saw.
struct Rig {
    std::shared_ptr<FakeDnsSdEngine> fake = std::make_shared<FakeDnsSdEngine>();
    std::shared_ptr<RelayEngine::Seen> seen;
    QS::RCPtr<TestCore> core;

    // The fake is scripted by `prepare` before the core sees it.
    explicit Rig(bool waitForGoodbyes = false, const std::function<void(FakeDnsSdEngine&)>& prepare = {})
    {
        if (prepare)
            prepare(*fake);
        auto relay = std::make_unique<RelayEngine>(fake);
        seen = relay->seen;
        core = QS::RCPtr<TestCore>(new TestCore(64, waitForGoodbyes, std::move(relay)));
    }

    uint32_t Executes()
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        return seen->executes;
    }
    uint32_t ExitChecks()
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        return seen->exitChecks;
    }
    std::vector<uint32_t> PollsAtBusyReports()
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        return seen->pollsAtBusyReports;
    }
    bool EngineDestroyed()
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        return seen->destroyed;
    }
};

class NetworkDiscoveryCoreTest : public ::testing::Test {
protected:
    // The pauses of the failed poll and the goodbye wait would only slow the tests.
    void SetUp() override { TestCore::SetPauses(1, 1); }
    void TearDown() override
    {
        TestCore::SetPauses(LNetworkDiscoveryCore::kFailedPollPauseMs, LNetworkDiscoveryCore::kGoodbyeCheckMs);
    }
};

TEST(NetworkDiscoveryCoreWait, FollowsTheNextEventWithinItsBounds)
{
    struct Case {
        std::string_view name;
        int32_t ticksToNext;
        int32_t ticksPerSecond;
        uint32_t milliseconds;
        bool busy;
    };
    const Case kCases[] = {
        {"one second away", 1000, 1000, 1000, false},
        {"ten seconds away: capped", 10000, 1000, 2000, false},
        {"a coarse clock", 3, 2, 1500, false},
        {"due now", 0, 1000, 1, true},
        {"past", -5, 1000, 1, true},
        {"the most past", std::numeric_limits<int32_t>::min(), 1000, 1, true},
        {"under a millisecond away", 5, 10000, 1, true},
        {"the last tick count that scales", 2147483, 2147483000, 1, false},
        {"beyond 2147483 ticks, no overflow", 2147484, 1000, 2000, false},
        {"beyond 2147483 ticks, a fast clock", 2147484, std::numeric_limits<int32_t>::max(), 1, false},
        {"the farthest event", std::numeric_limits<int32_t>::max(), 1000, 2000, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const LNetworkDiscoveryCore::LoopWait wait = LNetworkDiscoveryCore::ComputeWait(c.ticksToNext, c.ticksPerSecond);
        EXPECT_EQ(wait.milliseconds, c.milliseconds);
        EXPECT_EQ(wait.busy, c.busy);
    }
}

TEST_F(NetworkDiscoveryCoreTest, LoopPollsUntilTheNextEventAndEndsAtTheExit)
{
    Rig rig(false, [](FakeDnsSdEngine& fake) {
        fake.SetTime(std::numeric_limits<int32_t>::max() - 100); // the next event lies past the wrap
        fake.SetNextEventIn(10 * 1000);
    });
    EXPECT_FALSE(rig.core->HasFailed());
    ASSERT_TRUE(PollUntil([&] { return rig.fake->PollCount() >= 1; }));
    EXPECT_EQ(rig.fake->InitCount(), 1u);
    EXPECT_EQ(rig.fake->SetupInterfacesCount(), 1u);

    rig.core->Exit();
    const uint32_t polls = rig.fake->PollCount();
    EXPECT_EQ(rig.fake->StartExitCount(), 1u);
    EXPECT_EQ(rig.fake->FinalExitCount(), 1u);
    for (uint32_t timeout : rig.fake->PollTimeouts())
        EXPECT_EQ(timeout, LNetworkDiscoveryCore::kMaxWaitMs);
    // The worker has ended: nothing polls any more.
    rig.core = nullptr;
    EXPECT_EQ(rig.fake->PollCount(), polls);
    EXPECT_EQ(rig.fake->StartExitCount(), 1u);
    EXPECT_EQ(rig.fake->FinalExitCount(), 1u);
}

TEST_F(NetworkDiscoveryCoreTest, AnswersArriveOnTheWorker)
{
    struct Listener : Platform::DnsSdBrowseCallback, Platform::DnsSdResolveCallback {
        std::mutex mutex;
        std::vector<std::string> browsed;
        std::vector<uint64_t> resolved;
        std::vector<std::thread::id> threads;
        void OnBrowseAnswer(const Platform::DnsSdBrowseAnswer& answer) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            browsed.push_back(answer.instanceName);
            threads.push_back(std::this_thread::get_id());
        }
        void OnResolveAnswer(uint64_t resolve, const Platform::DnsSdResolveAnswer& /*answer*/) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            resolved.push_back(resolve);
            threads.push_back(std::this_thread::get_id());
        }
    } listener;
    Rig rig;
    uint64_t browse = 0;
    uint64_t resolveA = 0;
    uint64_t resolveB = 0;
    {
        QS::MutexGuard guard(rig.core->GetCoreLock());
        Platform::DnsSdEngine& engine = *rig.core->GetEngine();
        ASSERT_EQ(engine.StartBrowse("_trevoxa-device._tcp.", "local.", &listener, browse), 0);
        ASSERT_EQ(engine.StartResolve(FakeDnsSdEngine::InstanceName("Mixer A"), 1, &listener, resolveA), 0);
        ASSERT_EQ(engine.StartResolve(FakeDnsSdEngine::InstanceName("Mixer B"), 1, &listener, resolveB), 0);
    }
    rig.fake->Announce("Mixer A");
    // Names compare without ASCII case, as the engine compares them.
    rig.fake->AnswerResolve("MIXER A", {});
    ASSERT_TRUE(rig.fake->WaitIdle(kCoreWaitMs));
    rig.core->Exit();

    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_EQ(listener.browsed, std::vector<std::string>{FakeDnsSdEngine::InstanceName("Mixer A")});
    EXPECT_EQ(listener.resolved, std::vector<uint64_t>{resolveA});
    for (std::thread::id thread : listener.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(NetworkDiscoveryCoreTest, ReportsBusyOnceASecondsWorthOfPassesFoundWorkDue)
{
    constexpr int32_t kTicksPerSecond = 5;
    Rig rig(false, [&](FakeDnsSdEngine& fake) {
        fake.SetTicksPerSecond(kTicksPerSecond);
        fake.SetNextEventIn(0);
    });
    ASSERT_TRUE(PollUntil([&] { return rig.fake->ReportBusyCount() >= 2; }));
    rig.core->Exit();

    // The count is the process's, so an earlier core may have left part of a second;
    // from one report to the next it is exactly a second's worth.
    const std::vector<uint32_t> reports = rig.PollsAtBusyReports();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_LE(reports[0], static_cast<uint32_t>(kTicksPerSecond) - 1);
    EXPECT_EQ(reports[1] - reports[0], static_cast<uint32_t>(kTicksPerSecond));
    for (uint32_t timeout : rig.fake->PollTimeouts())
        EXPECT_EQ(timeout, 1u);
}

TEST_F(NetworkDiscoveryCoreTest, AFailedPollReadsTheInterfacesAgainAndEndsTheLoop)
{
    Rig rig(false, [](FakeDnsSdEngine& fake) { fake.FailPolls(-1); });
    ASSERT_TRUE(PollUntil([&] { return rig.fake->SetupInterfacesCount() >= 2; }));
    // A loop that went on would run another pass before it could see the exit.
    rig.core->Exit();
    EXPECT_EQ(rig.Executes(), 1u);
    EXPECT_EQ(rig.fake->PollCount(), 1u);
    EXPECT_EQ(rig.fake->SetupInterfacesCount(), 2u);
    EXPECT_EQ(rig.fake->FinalExitCount(), 1u);
}

TEST_F(NetworkDiscoveryCoreTest, AFailedInitStartsNoWorkerAndStillFinishesTheExitOnce)
{
    Rig rig(false, [](FakeDnsSdEngine& fake) { fake.FailInit(-65537); });
    EXPECT_TRUE(rig.core->HasFailed());
    EXPECT_EQ(rig.fake->InitCount(), 1u);
    EXPECT_EQ(rig.fake->SetupInterfacesCount(), 1u);
    rig.core = nullptr;
    EXPECT_EQ(rig.Executes(), 0u);
    EXPECT_EQ(rig.fake->PollCount(), 0u);
    EXPECT_EQ(rig.fake->StartExitCount(), 0u);
    EXPECT_EQ(rig.fake->FinalExitCount(), 1u);
}

TEST_F(NetworkDiscoveryCoreTest, ExitTwiceShutsDownOnce)
{
    Rig rig;
    rig.core->Exit();
    rig.core->Exit();
    rig.core = nullptr;
    EXPECT_EQ(rig.fake->StartExitCount(), 1u);
    EXPECT_EQ(rig.fake->FinalExitCount(), 1u);
}

TEST_F(NetworkDiscoveryCoreTest, GoodbyeWaitIsBounded)
{
    struct Case {
        std::string_view name;
        bool waitForGoodbyes;
        uint32_t pending;
        uint32_t checks;
    };
    const Case kCases[] = {
        {"not waiting", false, 5, 0},
        {"nothing to send", true, 0, 1},
        {"three checks answered no", true, 3, 4},
        {"goodbyes that never end", true, std::numeric_limits<uint32_t>::max(), LNetworkDiscoveryCore::kGoodbyeChecks},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.waitForGoodbyes, [&](FakeDnsSdEngine& fake) { fake.SetGoodbyePending(c.pending); });
        rig.core->Exit();
        EXPECT_EQ(rig.ExitChecks(), c.checks);
        EXPECT_EQ(rig.fake->FinalExitCount(), 1u);
    }
}

// A poll held up inside the engine past the exit's wait for the worker, with an answer
// in it: the exit returns all the same, the core goes, and the answer, whenever it
// comes out, reaches nobody; the worker keeps its engine, and the process's one core,
// until it has ended.
TEST_F(NetworkDiscoveryCoreTest, AnAnswerHeldUpPastTheExitsWaitNeverRunsAfterIt)
{
    TestCore::SetPauses(1, 1, 50);
    struct Listener : Platform::DnsSdBrowseCallback {
        std::atomic<int> answers{0};
        void OnBrowseAnswer(const Platform::DnsSdBrowseAnswer&) override { ++answers; }
    } listener;
    Rig rig;
    {
        QS::MutexGuard guard(rig.core->GetCoreLock());
        uint64_t browse = 0;
        ASSERT_EQ(rig.core->GetEngine()->StartBrowse("_trevoxa-device._tcp.", "local.", &listener, browse), 0);
    }
    rig.fake->HoldPolls();
    rig.fake->Announce("Mixer A");
    ASSERT_TRUE(rig.fake->WaitPollHeld(kCoreWaitMs));

    rig.core->Exit();
    EXPECT_EQ(rig.fake->FinalExitCount(), 1u);
    EXPECT_FALSE(rig.EngineDestroyed()) << "the held worker keeps its engine";
    rig.core = nullptr;
    Rig refused;
    EXPECT_TRUE(refused.core->HasFailed()) << "the engine of the held worker still counts";
    refused.core = nullptr;

    rig.fake->ReleasePolls();
    ASSERT_TRUE(PollUntil([&] { return rig.EngineDestroyed(); })) << "the worker ended and let its engine go";
    EXPECT_EQ(listener.answers.load(), 0);
    Rig next;
    EXPECT_FALSE(next.core->HasFailed());
}

TEST_F(NetworkDiscoveryCoreTest, OneCoreAtATime)
{
    Rig first;
    ASSERT_FALSE(first.core->HasFailed());

    Rig second;
    EXPECT_TRUE(second.core->HasFailed());
    second.core->Exit();
    second.core = nullptr;
    // Its engine was never used: not even the exit reached it.
    EXPECT_EQ(second.fake->InitCount(), 0u);
    EXPECT_EQ(second.fake->SetupInterfacesCount(), 0u);
    EXPECT_EQ(second.Executes(), 0u);
    EXPECT_EQ(second.fake->StartExitCount(), 0u);
    EXPECT_EQ(second.fake->FinalExitCount(), 0u);

    // The first runs on, untouched by the refusal.
    const uint32_t polls = first.fake->PollCount();
    first.fake->Announce("Mixer A");
    ASSERT_TRUE(PollUntil([&] { return first.fake->PollCount() > polls; }));
    first.core = nullptr;
    EXPECT_EQ(first.fake->FinalExitCount(), 1u);

    Rig third;
    EXPECT_FALSE(third.core->HasFailed());
    EXPECT_EQ(third.fake->InitCount(), 1u);
    ASSERT_TRUE(PollUntil([&] { return third.fake->PollCount() >= 1; }));
}

} // namespace NetworkDiscoveryCoreTests
