// The network device's liveness checks with time held still: nothing within the
// interval, a TCP probe beyond it, a ping on every 150th check of the process, and a
// peer that went away disconnecting the device. Also the peer's own ping.
#include "Lissek/Network/DeviceNetwork.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/Network/DeviceNetworkTestSupport.h"
#include "tests/Support/Network/DevicePeer.h"
#include "tests/Support/Network/NetworkNamespace.h"
#include "tests/Support/VariantBuilders.h"

namespace DeviceNetworkLivenessTests {

using namespace DeviceNetworkTest;
using QS::LDeviceNetwork;
using QS::ParamDescriptor;
using QS::RCPtr;
using TestSupport::DevicePeer;
namespace Wire = TestSupport::PeerWire;

constexpr uint32_t kIntervalMs = 1000;

class DeviceNetworkLiveness : public ::testing::Test {
protected:
    void SetUp() override
    {
        QS_SKIP_UNLESS_PRIVATE_NETWORK();
        ASSERT_TRUE(mPeer.IsListening());
        mPeer.SetValue(2, Wire::Int32(512));
        // The device's times are first set by Connect's requests: the clock goes in first.
        mTime.emplace();
        mDeviceRCPtr = NewConnectedDevice(mLog);
        ASSERT_TRUE(mDeviceRCPtr);
    }

    void TearDown() override
    {
        mDeviceRCPtr = nullptr;
        mTime.reset();
    }

    RCPtr<LDeviceNetwork> NewConnectedDevice(HostLog& log)
    {
        RCPtr<LDeviceNetwork> deviceRCPtr(new LDeviceNetwork(mPeer.MakeRecord(), kReplyMs));
        if (deviceRCPtr->Connect(&HostLog::OnChanges, &log) != 0)
            return {};
        return deviceRCPtr;
    }

    DevicePeer mPeer;
    HostLog mLog;
    std::optional<SteppedTime> mTime;
    RCPtr<LDeviceNetwork> mDeviceRCPtr;
};

TEST_F(DeviceNetworkLiveness, ProbesOnlyWhenNothingWasHeardOrSentForLongerThanTheInterval)
{
    LDeviceNetwork::SetProbeCounter(0);
    const uint32_t probes = mPeer.GetProbeCount();

    EXPECT_TRUE(mDeviceRCPtr->IsConnected(true, kIntervalMs));
    mTime->Step(kIntervalMs);
    EXPECT_EQ(mDeviceRCPtr->GetIdleTime(), kIntervalMs);
    EXPECT_TRUE(mDeviceRCPtr->IsConnected(true, kIntervalMs));
    EXPECT_EQ(LDeviceNetwork::GetProbeCounter(), 0u);
    EXPECT_EQ(mPeer.GetProbeCount(), probes);

    mTime->Step(1);
    EXPECT_TRUE(mDeviceRCPtr->IsConnected(true, kIntervalMs));
    EXPECT_EQ(LDeviceNetwork::GetProbeCounter(), 1u);
    EXPECT_TRUE(mPeer.WaitForProbes(probes + 1, kWaitMs));
    EXPECT_EQ(mDeviceRCPtr->GetIdleTime(), 0u);
    EXPECT_EQ(mPeer.GetPingCount(), 0u);

    // Without the check the answer is whether a connection is held, and costs nothing.
    mTime->Step(kIntervalMs + 1);
    EXPECT_TRUE(mDeviceRCPtr->IsConnected(false, kIntervalMs));
    EXPECT_EQ(LDeviceNetwork::GetProbeCounter(), 1u);
}

TEST_F(DeviceNetworkLiveness, APeerThatStoppedFailsTheProbeAndDisconnects)
{
    LDeviceNetwork::SetProbeCounter(0);
    mPeer.StopListening();
    mTime->Step(kIntervalMs + 1);
    EXPECT_FALSE(mDeviceRCPtr->IsConnected(true, kIntervalMs));
    EXPECT_FALSE(mDeviceRCPtr->IsConnected(false, 0));

    QS::Variant out = TestValues::Int32(99);
    EXPECT_EQ(mDeviceRCPtr->GetParamValue(ParamDescriptor(2), out), LDeviceNetwork::kNoConnection);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(mDeviceRCPtr->Request(-7, TestValues::Int32(1)), LDeviceNetwork::kNoConnection);
}

TEST_F(DeviceNetworkLiveness, EveryHundredAndFiftiethCheckOfTheProcessPingsInstead)
{
    HostLog otherLog;
    RCPtr<LDeviceNetwork> otherRCPtr = NewConnectedDevice(otherLog);
    ASSERT_TRUE(otherRCPtr);
    const uint32_t probes = mPeer.GetProbeCount();
    const uint32_t pings = mPeer.GetPingCount();

    // The counter is the process's: the other device's check makes this one's the 150th.
    LDeviceNetwork::SetProbeCounter(148);
    mTime->Step(kIntervalMs + 1);
    EXPECT_TRUE(otherRCPtr->IsConnected(true, kIntervalMs));
    EXPECT_TRUE(mPeer.WaitForProbes(probes + 1, kWaitMs));
    EXPECT_TRUE(mDeviceRCPtr->IsConnected(true, kIntervalMs));
    EXPECT_EQ(LDeviceNetwork::GetProbeCounter(), 150u);
    EXPECT_TRUE(WaitUntil([&] { return mPeer.GetPingCount() == pings + 1; }));
    EXPECT_EQ(mDeviceRCPtr->GetIdleTime(), 0u);

    // The 151st probes again; once its probe is counted, the 150th is known to have made none.
    mTime->Step(kIntervalMs + 1);
    EXPECT_TRUE(mDeviceRCPtr->IsConnected(true, kIntervalMs));
    EXPECT_TRUE(mPeer.WaitForProbes(probes + 2, kWaitMs));
    EXPECT_EQ(mPeer.GetProbeCount(), probes + 2);
    EXPECT_EQ(mPeer.GetPingCount(), pings + 1);
    otherRCPtr = nullptr;
}

TEST_F(DeviceNetworkLiveness, APingFromThePeerIsAnsweredCountsAsContactAndReachesNoHost)
{
    ASSERT_TRUE(mPeer.Notify(Wire::ValuesMessage({Wire::ConnectionStateRecord(DevicePeer::kDefaultHandle, true)}), 0));
    ASSERT_TRUE(mLog.WaitForCalls(1));
    LDeviceNetwork::SetProbeCounter(0);

    mTime->Step(kIntervalMs + 1);
    EXPECT_TRUE(mPeer.Ping(kWaitMs));
    EXPECT_EQ(mDeviceRCPtr->GetIdleTime(), 0u);
    EXPECT_TRUE(mDeviceRCPtr->IsConnected(true, kIntervalMs));
    EXPECT_EQ(LDeviceNetwork::GetProbeCounter(), 0u);
    EXPECT_EQ(mLog.Count(), 1u);
}

} // namespace DeviceNetworkLivenessTests
