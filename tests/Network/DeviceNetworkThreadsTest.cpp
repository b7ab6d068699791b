// The network device with more than one thread in it: host callbacks that call back
// into the device, requests from two threads, Disconnect and the last release racing
// deliveries; and a thousand changes through a link that loses, repeats and reorders
// datagrams.
#include "Lissek/Network/DeviceNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/Network/DeviceNetworkTestSupport.h"
#include "tests/Support/Network/DevicePeer.h"
#include "tests/Support/Network/LossyRelay.h"
#include "tests/Support/Network/NetworkNamespace.h"
#include "tests/Support/VariantBuilders.h"

namespace DeviceNetworkThreadsTests {

using namespace DeviceNetworkTest;
using QS::LDeviceNetwork;
using QS::ParamDescriptor;
using QS::RCPtr;
using TestSupport::DevicePeer;
using TestSupport::PeerBytes;
namespace Wire = TestSupport::PeerWire;

constexpr int32_t kSampleRate = 3;

PeerBytes Change(int32_t id, int32_t value) { return Wire::ValuesMessage({Wire::Record(id, Wire::Int32(value))}); }
PeerBytes OwnState() { return Wire::ValuesMessage({Wire::ConnectionStateRecord(DevicePeer::kDefaultHandle, true)}); }

class DeviceNetworkThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        QS_SKIP_UNLESS_PRIVATE_NETWORK();
        ASSERT_TRUE(mPeer.IsListening());
        mPeer.SetValue(kBufferSize, Wire::Int32(512));
        mPeer.SetValue(kSampleRate, Wire::Int32(48000));
    }

    RCPtr<LDeviceNetwork> NewDevice() { return RCPtr<LDeviceNetwork>(new LDeviceNetwork(mPeer.MakeRecord(), kReplyMs)); }

    DevicePeer mPeer;
};

TEST_F(DeviceNetworkThreads, AHostCallbackMayDisconnectItsDevice)
{
    HostLog log;
    RCPtr<LDeviceNetwork> deviceRCPtr = NewDevice();
    std::atomic<int32_t> disconnected{-100};
    log.SetDuringCall(
        [&](const QS::DeviceIdentifier*, const QS::ParamValues*) { disconnected = deviceRCPtr->Disconnect(); });
    ASSERT_EQ(deviceRCPtr->Connect(&HostLog::OnChanges, &log), 0);

    ASSERT_TRUE(mPeer.Notify(OwnState(), 0));
    // The call is logged after Disconnect returned inside it: it did not wait for itself.
    ASSERT_TRUE(log.WaitForCalls(1));
    EXPECT_EQ(disconnected.load(), 0);
    EXPECT_FALSE(deviceRCPtr->IsConnected(false, 0));
    QS::Variant out;
    EXPECT_EQ(deviceRCPtr->GetParamValue(ParamDescriptor(kBufferSize), out), LDeviceNetwork::kNoConnection);
}

TEST_F(DeviceNetworkThreads, AHostCallbackMayMakeARequest)
{
    HostLog log;
    RCPtr<LDeviceNetwork> deviceRCPtr = NewDevice();
    std::atomic<int32_t> result{-100};
    std::atomic<int32_t> value{0};
    log.SetDuringCall([&](const QS::DeviceIdentifier*, const QS::ParamValues*) {
        QS::Variant out;
        result = deviceRCPtr->GetParamValue(ParamDescriptor(kBufferSize), out);
        value = out.ToInt32();
    });
    ASSERT_EQ(deviceRCPtr->Connect(&HostLog::OnChanges, &log), 0);

    ASSERT_TRUE(mPeer.Notify(OwnState(), 0));
    ASSERT_TRUE(log.WaitForCalls(1));
    EXPECT_GT(result.load(), 0);
    EXPECT_EQ(value.load(), 512);
    // The delivery thread is free again: the next change comes through too.
    ASSERT_TRUE(mPeer.Notify(Change(kBufferSize, 256), 0));
    EXPECT_TRUE(log.WaitForCalls(2));
    deviceRCPtr->Disconnect();
}

TEST_F(DeviceNetworkThreads, RequestsFromTwoThreadsEachGetTheirOwnReply)
{
    HostLog log;
    RCPtr<LDeviceNetwork> deviceRCPtr = NewDevice();
    ASSERT_EQ(deviceRCPtr->Connect(&HostLog::OnChanges, &log), 0);

    constexpr int kRounds = 100;
    const auto reader = [&](int32_t id, int32_t expected) {
        int wrong = 0;
        for (int i = 0; i < kRounds; ++i) {
            QS::Variant out;
            if (deviceRCPtr->GetParamValue(ParamDescriptor(id), out) <= 0 || out.ToInt32() != expected)
                ++wrong;
            // Sets share the device's message buffer with the reads.
            if (deviceRCPtr->SetParamValue(ParamDescriptor(id), TestValues::Int32(expected)) != 0)
                ++wrong;
        }
        return wrong;
    };
    auto other = std::async(std::launch::async, reader, kSampleRate, 48000);
    EXPECT_EQ(reader(kBufferSize, 512), 0);
    EXPECT_EQ(other.get(), 0);

    // Every set arrived whole, with the id and value of the thread that made it.
    ASSERT_TRUE(mPeer.WaitForRequests(2 + 4 * kRounds, kWaitMs));
    int sets = 0;
    for (const TestSupport::PeerRequest& request : mPeer.GetRequests()) {
        if (request.kind != 0)
            continue;
        ++sets;
        EXPECT_TRUE(request.message == Change(kBufferSize, 512) || request.message == Change(kSampleRate, 48000));
    }
    EXPECT_EQ(sets, 2 * kRounds);
    deviceRCPtr->Disconnect();
}

TEST_F(DeviceNetworkThreads, TheLastReleaseEndsTheConnection)
{
    HostLog log;
    RCPtr<LDeviceNetwork> deviceRCPtr = NewDevice();
    ASSERT_EQ(deviceRCPtr->Connect(&HostLog::OnChanges, &log), 0);
    ASSERT_TRUE(mPeer.Ping(kWaitMs));
    deviceRCPtr = nullptr;
    // Nobody answers the peer's ping any more: the device's connection is closed.
    EXPECT_FALSE(mPeer.Ping(kReplyMs));
}

TEST_F(DeviceNetworkThreads, DisconnectAndTheLastReleaseRaceDeliveries)
{
    // Outlives every device of the test: a device let go during a delivery ends on
    // the delivery's thread, after its last call.
    static HostLog log;
    constexpr int kRounds = 24;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        RCPtr<LDeviceNetwork> deviceRCPtr = NewDevice();
        ASSERT_EQ(deviceRCPtr->Connect(&HostLog::OnChanges, &log), 0);
        const size_t before = log.Count();
        ASSERT_TRUE(mPeer.Notify(OwnState(), 0));
        ASSERT_TRUE(log.WaitForCalls(before + 1));

        std::atomic<bool> stop{false};
        std::thread notifier([&] {
            // The peer may find the connection gone at any point.
            for (int32_t i = 0; i < 200 && !stop.load(); ++i)
                if (!mPeer.Notify(Change(kBufferSize, i), 4))
                    break;
        });
        EXPECT_TRUE(log.WaitForCalls(before + 2 + round % 5));
        if (round % 2 == 0) {
            // Disconnect waits for a delivery in progress: no call follows it.
            deviceRCPtr->Disconnect();
            const size_t calls = log.Count();
            deviceRCPtr = nullptr;
            stop = true;
            notifier.join();
            EXPECT_EQ(log.Count(), calls);
        } else {
            // The last release ends the device at once, or right after the call in
            // progress: nothing queued behind that call reaches the host.
            deviceRCPtr = nullptr;
            const size_t calls = log.Count();
            stop = true;
            notifier.join();
            EXPECT_LE(log.Count(), calls + 1);
        }
        mPeer.CloseConnections();
    }
}

// A thousand changes with eight earlier ones behind each, through a relay that loses,
// repeats and reorders the datagrams of both reliable channels: each reaches the host
// once and in order. The real clock and the real reply wait: recovery needs the
// connection's retransmissions.
TEST(DeviceNetworkLossyLink, EveryChangeReachesTheHostOnceAndInOrder)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    TestSupport::LossyRelay relay(
        {.seed = 42, .dropPercent = 5, .duplicatePercent = 2, .reorderPercent = 5, .maxFaults = 300});
    ASSERT_TRUE(relay.Open());
    DevicePeer peer;
    ASSERT_TRUE(peer.IsListening());
    peer.RouteDatagramsThrough(&relay);
    HostLog log;
    RCPtr<LDeviceNetwork> deviceRCPtr(new LDeviceNetwork(peer.MakeRecord()));
    ASSERT_EQ(deviceRCPtr->Connect(&HostLog::OnChanges, &log), 0);

    constexpr int32_t kChanges = 1000;
    ASSERT_TRUE(peer.Notify(OwnState(), 8));
    for (int32_t i = 0; i < kChanges; ++i)
        ASSERT_TRUE(peer.Notify(Change(kBufferSize, i), 8));
    ASSERT_TRUE(log.WaitForCalls(1 + kChanges, TestSupport::DeadlineMs(30000)))
        << log.Count() << " calls; relay dropped " << relay.GetCounts().dropped;
    ASSERT_TRUE(peer.WaitNotificationsAcknowledged(kWaitMs));

    const auto calls = log.Calls();
    ASSERT_EQ(calls.size(), 1u + kChanges);
    EXPECT_EQ(calls[0][0].id, -2);
    for (int32_t i = 0; i < kChanges; ++i) {
        ASSERT_EQ(calls[1 + i].size(), 1u) << i;
        ASSERT_EQ(calls[1 + i][0].value.ToInt32(), i);
    }
    const TestSupport::RelayCounts counts = relay.GetCounts();
    EXPECT_GT(counts.dropped, 0u);
    EXPECT_GT(counts.reordered, 0u);
    deviceRCPtr = nullptr;
}

} // namespace DeviceNetworkThreadsTests
