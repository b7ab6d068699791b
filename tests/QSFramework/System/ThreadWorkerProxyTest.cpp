#include "QSFramework/System/ThreadWorkerProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "QSFramework/System/Event.h"
#include "QSFramework/System/EventGatedThreader.h"
#include "tests/QSFramework/System/SystemTestSupport.h"

namespace ThreadWorkerProxyTests {

// What a target saw, kept outside it so that it can be read after the target is gone.
struct TargetRecord {
    std::atomic<bool> destroyed{false};
    std::atomic<int> services{0};
    std::atomic<bool> releasedAtOnce{true};
    std::atomic<bool> destroyedDuringService{true};
};

// Counts its services and its end; may ask its own proxy to let go from inside one.
class ServicedTarget : public virtual QS::LRefCountedObject {
public:
    explicit ServicedTarget(TargetRecord& record) : mRecord(record) {}
    ~ServicedTarget() override { mRecord.destroyed.store(true); }

    QS::Result Service()
    {
        ++mRecord.services;
        if (proxy != nullptr) {
            mRecord.releasedAtOnce.store(proxy->ReleaseTarget());
            mRecord.destroyedDuringService.store(mRecord.destroyed.load());
        }
        return 7;
    }

    QS::LThreadWorkerProxy<ServicedTarget>* proxy = nullptr;

private:
    TargetRecord& mRecord;
};

using Proxy = QS::LThreadWorkerProxy<ServicedTarget>;

TEST(ThreadWorkerProxy, RunCallsTheMemberUntilTheTargetIsReleased)
{
    TargetRecord record;
    QS::RCPtr<Proxy> proxyRCPtr(new Proxy(new ServicedTarget(record), &ServicedTarget::Service));

    EXPECT_EQ(proxyRCPtr->Run(), 7);
    EXPECT_EQ(record.services.load(), 1);

    // Off the running thread the proxy's reference, the only one, goes at once.
    EXPECT_TRUE(proxyRCPtr->ReleaseTarget());
    EXPECT_TRUE(record.destroyed.load());
    EXPECT_FALSE(proxyRCPtr->HasTarget());
    EXPECT_EQ(proxyRCPtr->Run(), 0);
    EXPECT_EQ(record.services.load(), 1);
    EXPECT_TRUE(proxyRCPtr->ReleaseTarget());
}

TEST(ThreadWorkerProxy, ReleasedFromItsOwnRunTheTargetLivesUntilTheCallReturns)
{
    TargetRecord record;
    auto* target = new ServicedTarget(record);
    QS::RCPtr<Proxy> proxyRCPtr(new Proxy(target, &ServicedTarget::Service));
    target->proxy = proxyRCPtr.Get();

    // Run on a threader's thread, as the proxy is meant to be.
    QS::RCPtr<QS::LEvent> gateRCPtr(new QS::LEvent);
    QS::RCPtr<QS::LEventGatedThreader> threaderRCPtr(
        new QS::LEventGatedThreader(gateRCPtr, proxyRCPtr, nullptr, Platform::kThreadPriorityNormal));
    gateRCPtr->Set();
    ASSERT_TRUE(QS::Testing::WaitUntil([&] { return record.destroyed.load(); }));
    threaderRCPtr = nullptr;

    // Not released under its own call, but as the call returned.
    EXPECT_FALSE(record.releasedAtOnce.load());
    EXPECT_FALSE(record.destroyedDuringService.load());
    EXPECT_EQ(record.services.load(), 1);
    EXPECT_FALSE(proxyRCPtr->HasTarget());
}

TEST(ThreadWorkerProxy, ToStringIsTheNameOrTheClassName)
{
    TargetRecord record;
    QS::RCPtr<ServicedTarget> targetRCPtr(new ServicedTarget(record));
    QS::RCPtr<Proxy> namedRCPtr(new Proxy(targetRCPtr.Get(), &ServicedTarget::Service, QS::WString("sender")));
    QS::RCPtr<Proxy> unnamedRCPtr(new Proxy(targetRCPtr.Get(), &ServicedTarget::Service));

    EXPECT_EQ(namedRCPtr->ToString().ToUtf8().GetString(), std::string("sender"));
    EXPECT_NE(std::string(unnamedRCPtr->ToString().ToUtf8().GetString()).find("LThreadWorkerProxy"),
              std::string::npos);
}

} // namespace ThreadWorkerProxyTests
