#pragma once
// A DNS service discovery engine that the test scripts: what a browse answers (instances
// appearing and going, on interfaces), what a resolve answers (IPv4 or IPv6, a port, TXT
// bytes, incomplete answers), the ticks of the next event, poll results, and failures on
// demand. Nothing reaches a network.
//
//   auto engine = std::make_unique<TestSupport::FakeDnsSdEngine>();
//   TestSupport::FakeDnsSdEngine& fake = *engine;       // kept for scripting
//   LNetworkDiscoveryClient::Start(clientRCPtr, filter, std::move(engine));
//   fake.Announce("Mixer A", 2);                        // delivered by the loop's next poll
//   fake.AnswerResolve("Mixer A", {.family = kIPv4, .ipv4Address = 0x0A000005, .port = 51000, .txt = ...});
//   ASSERT_TRUE(fake.WaitIdle(kWaitMs));                // every scripted answer delivered
//
// Scripted answers are queued and delivered on the thread that polls, one Poll at a time
// delivering everything queued, as the real engine calls back only inside its loop.
// Poll waits (bounded by its time-out) until something is queued. A stop from another
// thread waits for its request's callback under way, as the real engine's does, and the
// final exit stops every request the same way.
//
// Threading: the test's thread scripts; the loop's thread polls; all state is locked.
// Counts and logs are read through the locked accessors.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/DnsSd.h"

namespace TestSupport {

class FakeDnsSdEngine : public Platform::DnsSdEngine {
public:
    static constexpr const char* kServiceSuffix = "._trevoxa-device._tcp.local.";

    // The full instance name of `label` under the mixers' service type.
    static std::string InstanceName(const std::string& label);

    FakeDnsSdEngine();
    ~FakeDnsSdEngine() override;

    // ---- the script ----
    void FailInit(int32_t result);          // Init answers `result`
    void FailBrowse(int32_t result);        // StartBrowse answers `result` (0: works again)
    void FailPolls(int32_t result);         // every Poll answers `result` (0: works again)
    // Execute answers TimeNow() + `ticks` from now on (the default: one second ahead).
    void SetNextEventIn(int32_t ticks);
    void SetTime(int32_t now);              // TimeNow
    void SetTicksPerSecond(int32_t ticks);  // default 1000
    // MayExitNow answers false this many times before true.
    void SetGoodbyePending(uint32_t checks);
    // Holds every Poll, once its wait is over, until ReleasePolls, the exit begun or
    // not, as a poll held up inside the system's library would be; what is queued is
    // delivered after the release.
    void HoldPolls();
    void ReleasePolls();
    // True once a Poll is being held, within the time-out.
    bool WaitPollHeld(uint32_t timeoutMs);

    // A browse answer for every running browse: the instance `label` (full name built
    // with InstanceName unless `label` already ends in the suffix) appeared or went, on
    // `interfaceIndex`; `recordType` other than PTR for a stray answer.
    void Announce(const std::string& label, uint32_t interfaceIndex = 1,
                  uint16_t recordType = Platform::kDnsSdRecordTypePtr);
    void Withdraw(const std::string& label, uint32_t interfaceIndex = 1);
    // A resolve answer for every running resolve of the instance.
    void AnswerResolve(const std::string& label, const Platform::DnsSdResolveAnswer& answer);

    // True once every scripted answer was delivered by a Poll and the loop is back in
    // Poll (or has ended), within the time-out.
    bool WaitIdle(uint32_t timeoutMs);

    // ---- what the engine saw ----
    uint32_t InitCount();
    uint32_t SetupInterfacesCount();
    uint32_t StartExitCount();
    uint32_t FinalExitCount();
    uint32_t ReportBusyCount();
    uint32_t PollCount();
    std::vector<uint32_t> PollTimeouts(); // every Poll's time-out, in order
    uint32_t RunningBrowses();
    // The instance names of the resolves running now, one per running resolve.
    std::vector<std::string> RunningResolves();
    uint32_t ResolvesStarted();

    // ---- the engine ----
    int32_t Init(uint32_t cacheEntries) override;
    void SetupInterfaces() override;
    int32_t Execute() override;
    int32_t TimeNow() override;
    int32_t TicksPerSecond() override;
    int32_t Poll(uint32_t timeoutMs) override;
    void ReportBusy() override;
    int32_t StartBrowse(const std::string& serviceType, const std::string& domain,
                        Platform::DnsSdBrowseCallback* callback, uint64_t& browse) override;
    void StopBrowse(uint64_t browse) override;
    int32_t StartResolve(const std::string& instanceName, uint32_t interfaceIndex,
                         Platform::DnsSdResolveCallback* callback, uint64_t& resolve) override;
    void StopResolve(uint64_t resolve) override;
    void StartExit() override;
    bool IsExiting() override;
    bool MayExitNow() override;
    void FinalExit() override;

private:
    // The implementation's state, behind one lock.
    struct State;
    std::unique_ptr<State> mState;
};

// An engine that hands every call on to a fake the test keeps, for an owner that destroys
// its engine (a core does): the script and the counts outlive the owner. A test may
// derive from it to count more.
class SharedFakeDnsSdEngine : public Platform::DnsSdEngine {
public:
    explicit SharedFakeDnsSdEngine(std::shared_ptr<FakeDnsSdEngine> fake) : mFake(std::move(fake)) {}

    int32_t Init(uint32_t cacheEntries) override { return mFake->Init(cacheEntries); }
    void SetupInterfaces() override { mFake->SetupInterfaces(); }
    int32_t Execute() override { return mFake->Execute(); }
    int32_t TimeNow() override { return mFake->TimeNow(); }
    int32_t TicksPerSecond() override { return mFake->TicksPerSecond(); }
    int32_t Poll(uint32_t timeoutMs) override { return mFake->Poll(timeoutMs); }
    void ReportBusy() override { mFake->ReportBusy(); }
    int32_t StartBrowse(const std::string& serviceType, const std::string& domain,
                        Platform::DnsSdBrowseCallback* callback, uint64_t& browse) override
    {
        return mFake->StartBrowse(serviceType, domain, callback, browse);
    }
    void StopBrowse(uint64_t browse) override { mFake->StopBrowse(browse); }
    int32_t StartResolve(const std::string& instanceName, uint32_t interfaceIndex,
                         Platform::DnsSdResolveCallback* callback, uint64_t& resolve) override
    {
        return mFake->StartResolve(instanceName, interfaceIndex, callback, resolve);
    }
    void StopResolve(uint64_t resolve) override { mFake->StopResolve(resolve); }
    void StartExit() override { mFake->StartExit(); }
    bool IsExiting() override { return mFake->IsExiting(); }
    bool MayExitNow() override { return mFake->MayExitNow(); }
    void FinalExit() override { mFake->FinalExit(); }

protected:
    std::shared_ptr<FakeDnsSdEngine> mFake;
};

} // namespace TestSupport
