// The network device against the device-side peer on loopback: its requests as they
// leave, Connect's results by the peer's answers, the reply check, the client change
// gate end to end, the identity query, and a connection that goes away.
#include "Lissek/Network/DeviceNetwork.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/Network/DeviceNetworkTestSupport.h"
#include "tests/Support/Network/DevicePeer.h"
#include "tests/Support/Network/NetworkNamespace.h"
#include "tests/Support/TestText.h"
#include "tests/Support/VariantBuilders.h"
#include "tests/Support/WireBytes.h"

namespace DeviceNetworkTests {

using namespace DeviceNetworkTest;
using QS::LDeviceNetwork;
using QS::ParamDescriptor;
using QS::RCPtr;
using TestBytes::Words;
using TestSupport::DevicePeer;
using TestSupport::PeerBytes;
namespace Wire = TestSupport::PeerWire;

constexpr int64_t kHandle = DevicePeer::kDefaultHandle;

PeerBytes Concat(std::initializer_list<PeerBytes> parts)
{
    PeerBytes bytes;
    for (const PeerBytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

PeerBytes Truncated(PeerBytes bytes, size_t length)
{
    bytes.resize(length);
    return bytes;
}

// The value reply for one parameter, as the device's server lays it out.
PeerBytes ValueReply(int32_t id, const PeerBytes& value, uint32_t kind = 0)
{
    return Wire::PipeMessage(kind, id, Wire::Values({Wire::Record(id, value)}));
}

using TestSupport::Utf8;

class DeviceNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QS_SKIP_UNLESS_PRIVATE_NETWORK();
        ASSERT_TRUE(mPeer.IsListening());
        mPeer.SetValue(kBufferSize, Wire::Int32(512));
        mDeviceRCPtr = NewDevice();
    }

    RCPtr<LDeviceNetwork> NewDevice(uint32_t replyMs = kReplyMs)
    {
        return RCPtr<LDeviceNetwork>(new LDeviceNetwork(mPeer.MakeRecord(), replyMs));
    }

    int32_t Connect() { return mDeviceRCPtr->Connect(&HostLog::OnChanges, &mLog); }

    // Connected, and the peer's connection-state record for this client passed the gate.
    void ConnectAndOpenGate()
    {
        ASSERT_EQ(Connect(), 0);
        ASSERT_TRUE(mPeer.Notify(Wire::ValuesMessage({Wire::ConnectionStateRecord(kHandle, true)}), 8));
        ASSERT_TRUE(mLog.WaitForCalls(1));
    }

    DevicePeer mPeer;
    HostLog mLog;
    // Released first: its delivery thread calls into the log.
    RCPtr<LDeviceNetwork> mDeviceRCPtr;
};

TEST_F(DeviceNetworkTest, RequestsLeaveAsLaidOutByHand)
{
    ASSERT_EQ(Connect(), 0);

    // The read of the client handle, the first datagram of channel 1: the header, then a
    // kind-2 pipe message of command -3 whose payload is the empty sub-address.
    const std::optional<PeerBytes> first = mPeer.GetFirstRequestDatagram();
    ASSERT_TRUE(first.has_value());
    const PeerBytes expected = Concat({
        {0x13, 0xE1, 0x5C, 0x78, 0x28, 0x1E, 0xB6, 0x42, 0xB3, 0x3D, 0x69, 0x0F, 0x16, 0xE3, 0x5C, 0x7E},
        // total, header length, version, flags, channel, sequence, history, fragments, index
        Words({76, 52, 2, 0, 1, 0, 0, 1, 0}),
        {0x18, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF,
         0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    });
    EXPECT_EQ(*first, expected);

    // The buffer size set to 256: kind 0, command -6, the list of one record
    // [int32 256, int32 2, empty]; no reply is awaited.
    const size_t before = mPeer.GetRequests().size();
    ASSERT_EQ(mDeviceRCPtr->SetParamValue(ParamDescriptor(kBufferSize), TestValues::Int32(256)), 0);
    ASSERT_TRUE(mPeer.WaitForRequests(before + 1, kWaitMs));
    const TestSupport::PeerRequest set = mPeer.GetRequests()[before];
    EXPECT_EQ(set.kind, 0u);
    EXPECT_EQ(set.command, -6);
    EXPECT_EQ(set.message, Words({80, 0, -6,        // pipe header
                                  68, 1, 16,        // the list
                                  56, 1, 16,        // its one record
                                  16, 1, 6, 256,    // value
                                  16, 1, 6, 2,      // id
                                  12, 1, 0}));      // sub-address
}

TEST_F(DeviceNetworkTest, ConnectWithoutACallbackOpensNothing)
{
    EXPECT_EQ(mDeviceRCPtr->Connect(nullptr, &mLog), LDeviceNetwork::kConnectFailed);
    EXPECT_EQ(mPeer.GetConnectionCount(), 0u);
    EXPECT_FALSE(mDeviceRCPtr->IsConnected(false, 0));
    EXPECT_FALSE(mDeviceRCPtr->IsLocal());
}

TEST(DeviceNetworkConnect, ResultsByThePeersAnswers)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    struct Case {
        const char* name;
        std::function<void(DevicePeer&)> script;
        int32_t result;
        // Whether the connection is left after the result: a refused reply leaves it,
        // a transaction that timed out disconnects.
        bool connectedAfter;
        // What the peer does before the second Connect, and that Connect's result.
        std::function<void(DevicePeer&)> mend;
        int32_t again;
    };
    const auto nothing = [](DevicePeer&) {};
    const Case cases[] = {
        {"state true", nothing, 0, true, nothing, LDeviceNetwork::kAlreadyConnected},
        {"state false", [](DevicePeer& p) { p.SetConnectionState(false); }, 1, true, nothing,
         LDeviceNetwork::kAlreadyConnected},
        {"handle reply of kind 1", [](DevicePeer& p) { p.SetReply(-3, ValueReply(-3, Wire::Int64(kHandle), 1)); },
         LDeviceNetwork::kConnectFailed, true, nothing, LDeviceNetwork::kAlreadyConnected},
        {"handle reply of 12 bytes", [](DevicePeer& p) { p.SetReply(-3, Words({12, 0, -3})); },
         LDeviceNetwork::kConnectFailed, true, nothing, LDeviceNetwork::kAlreadyConnected},
        {"state reply with two records",
         [](DevicePeer& p) {
             p.SetReply(-4, Wire::PipeMessage(0, -4, Wire::Values({Wire::Record(-4, Wire::Bool(true)),
                                                                   Wire::Record(-4, Wire::Bool(true))})));
         },
         LDeviceNetwork::kConnectFailed, true, nothing, LDeviceNetwork::kAlreadyConnected},
        {"handle not answered", [](DevicePeer& p) { p.SetRequestMode(DevicePeer::RequestMode::kStall); },
         LDeviceNetwork::kConnectFailed, false,
         [](DevicePeer& p) { p.SetRequestMode(DevicePeer::RequestMode::kAnswer); }, 0},
        {"state not answered", [](DevicePeer& p) { p.SetReply(-4, {}); }, LDeviceNetwork::kConnectFailed, false,
         [](DevicePeer& p) { p.SetConnectionState(true); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevicePeer peer;
        ASSERT_TRUE(peer.IsListening());
        HostLog log;
        RCPtr<LDeviceNetwork> deviceRCPtr(new LDeviceNetwork(peer.MakeRecord(), kReplyMs));
        c.script(peer);

        EXPECT_EQ(deviceRCPtr->Connect(&HostLog::OnChanges, &log), c.result);
        EXPECT_EQ(deviceRCPtr->IsLocal(), c.result >= 0);
        EXPECT_EQ(deviceRCPtr->IsConnected(false, 0), c.connectedAfter);
        if (c.result >= 0) {
            EXPECT_EQ(deviceRCPtr->GetClientHandle(), kHandle);
        }

        c.mend(peer);
        EXPECT_EQ(deviceRCPtr->Connect(&HostLog::OnChanges, &log), c.again);
        EXPECT_TRUE(deviceRCPtr->IsConnected(false, 0));
        deviceRCPtr->Disconnect();
        EXPECT_FALSE(deviceRCPtr->IsConnected(false, 0));
    }
}

TEST_F(DeviceNetworkTest, TheHandleIsReadAsASixtyFourBitInteger)
{
    struct Case {
        PeerBytes value;
        int64_t handle;
    };
    const Case cases[] = {{Wire::Double(2.5), 3}, {Wire::Double(-2.5), -3}, {Wire::Int32(-7), -7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        mPeer.SetReply(-3, ValueReply(-3, c.value));
        RCPtr<LDeviceNetwork> deviceRCPtr = NewDevice();
        ASSERT_EQ(deviceRCPtr->Connect(&HostLog::OnChanges, &mLog), 0);
        EXPECT_EQ(deviceRCPtr->GetClientHandle(), c.handle);
        deviceRCPtr->Disconnect();
    }
}

TEST_F(DeviceNetworkTest, ReadsSetsAndReceivesEveryChangeInOrderUntilThePeerGoes)
{
    const PeerBytes ranges = Wire::Values({Wire::Record(kBufferSize, Wire::Array({Wire::Int32(32), Wire::Int32(4096)}))});
    const PeerBytes rangesReply = Wire::PipeMessage(0, -5, ranges);
    mPeer.SetReply(-5, rangesReply);
    ConnectAndOpenGate();
    {
        const auto calls = mLog.Calls();
        ASSERT_EQ(calls[0].size(), 1u);
        EXPECT_EQ(calls[0][0].id, -2);
        EXPECT_EQ(calls[0][0].value.GetType(), QS::VariantType::Int32);
        EXPECT_EQ(calls[0][0].value.ToInt32(), 1);
        EXPECT_EQ(mLog.LastDevice(), &mDeviceRCPtr->GetIdentifier());
    }

    // The range of the buffer size, as the peer laid it out.
    QS::ParamRanges wanted;
    const QS::ParamRange range{kBufferSize, 1};
    ASSERT_EQ(wanted.Set(&range, 1), 0);
    QS::Variant out;
    EXPECT_EQ(mDeviceRCPtr->GetParamRanges(wanted, out), static_cast<int32_t>(rangesReply.size()));
    std::vector<uint8_t> outBytes;
    ASSERT_EQ(out.Serialize(outBytes), QS::QS_S_OK);
    EXPECT_EQ(outBytes, ranges);

    // Its value, then a new one.
    EXPECT_GT(mDeviceRCPtr->GetParamValue(ParamDescriptor(kBufferSize), out), 0);
    EXPECT_EQ(out.GetType(), QS::VariantType::Int32);
    EXPECT_EQ(out.ToInt32(), 512);
    const size_t before = mPeer.GetRequests().size();
    ASSERT_EQ(mDeviceRCPtr->SetParamValue(ParamDescriptor(kBufferSize), TestValues::Int32(256)), 0);
    ASSERT_EQ(mDeviceRCPtr->Request(-7, TestValues::Int32(9)), 0);
    ASSERT_TRUE(mPeer.WaitForRequests(before + 2, kWaitMs));
    const auto requests = mPeer.GetRequests();
    EXPECT_EQ(requests[before].kind, 0u);
    EXPECT_EQ(requests[before].command, -6);
    EXPECT_EQ(requests[before + 1].kind, 1u);
    EXPECT_EQ(requests[before + 1].command, -7);

    // Every change the peer sends, each once and in order.
    constexpr int32_t kChanges = 40;
    for (int32_t i = 0; i < kChanges; ++i)
        ASSERT_TRUE(mPeer.Notify(Wire::ValuesMessage({Wire::Record(kBufferSize, Wire::Int32(i))}), 8));
    ASSERT_TRUE(mLog.WaitForCalls(1 + kChanges));
    ASSERT_TRUE(mPeer.WaitNotificationsAcknowledged(kWaitMs));
    const auto calls = mLog.Calls();
    ASSERT_EQ(calls.size(), 1u + kChanges);
    for (int32_t i = 0; i < kChanges; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(calls[1 + i].size(), 1u);
        EXPECT_EQ(calls[1 + i][0].id, kBufferSize);
        EXPECT_EQ(calls[1 + i][0].value.ToInt32(), i);
    }

    // The peer goes away: the device falls back to disconnected and requests find no
    // connection.
    mPeer.CloseConnections();
    mPeer.StopListening();
    EXPECT_TRUE(WaitUntil([&] { return !mDeviceRCPtr->IsConnected(true, 0); }));
    EXPECT_FALSE(mDeviceRCPtr->IsConnected(false, 0));
    out = TestValues::Int32(99);
    EXPECT_EQ(mDeviceRCPtr->GetParamValue(ParamDescriptor(kBufferSize), out), LDeviceNetwork::kNoConnection);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(mDeviceRCPtr->SetParamValue(ParamDescriptor(kBufferSize), TestValues::Int32(1)),
              LDeviceNetwork::kNoConnection);
}

TEST_F(DeviceNetworkTest, ValuesOfSeveralParametersComeAsTheReplyHoldsThem)
{
    const PeerBytes values =
        Wire::Values({Wire::Record(kBufferSize, Wire::Int32(512)), Wire::Record(3, Wire::Text("Deck"))});
    const PeerBytes reply = Wire::PipeMessage(0, -7, values);
    mPeer.SetReply(-7, reply);
    ASSERT_EQ(Connect(), 0);

    const QS::ParamDescriptor wanted[] = {ParamDescriptor(kBufferSize), ParamDescriptor(3)};
    QS::ParamDescriptors descriptors;
    ASSERT_EQ(descriptors.Set(wanted, 2), 0);
    QS::Variant out;
    EXPECT_EQ(mDeviceRCPtr->GetParamValues(descriptors, out), static_cast<int32_t>(reply.size()));
    std::vector<uint8_t> outBytes;
    ASSERT_EQ(out.Serialize(outBytes), QS::QS_S_OK);
    EXPECT_EQ(outBytes, values);
    const auto requests = mPeer.GetRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().kind, 2u);
    EXPECT_EQ(requests.back().command, -7);
}

TEST_F(DeviceNetworkTest, TheReplyCheckRefusesWhatItCannotUse)
{
    struct Case {
        const char* name;
        PeerBytes reply;
        int32_t result;  // 0: the reply's length
        bool outEmptied; // checked where the result promises an empty `out`
    };
    const PeerBytes good = ValueReply(kBufferSize, Wire::Int32(5));
    const Case cases[] = {
        {"whole", good, 0, false},
        {"11 bytes", Truncated(good, 11), QS::kNetworkReplyRefused, true},
        {"kind 1", ValueReply(kBufferSize, Wire::Int32(5), 1), QS::kNetworkReplyRefused, true},
        {"kind 2", ValueReply(kBufferSize, Wire::Int32(5), 2), QS::kNetworkReplyRefused, true},
        {"total past its end", Truncated(good, good.size() - 1), QS::kNetworkReplyRefused, true},
        {"total 12", Words({12, 0, kBufferSize}), QS::QS_E_FAIL, false},
        {"total 15", Concat({Words({15, 0, kBufferSize}), {1, 2, 3}}), QS::QS_E_FAIL, false},
        {"two records",
         Wire::PipeMessage(0, kBufferSize, Wire::Values({Wire::Record(kBufferSize, Wire::Int32(5)),
                                                          Wire::Record(3, Wire::Int32(6))})),
         QS::kNetworkReplyRefused, true},
        {"no record", Wire::PipeMessage(0, kBufferSize, Wire::Values({})), QS::kNetworkReplyRefused, true},
        // The value announces 100 bytes of which 8 are there.
        {"value that does not deserialise", Words({20, 0, kBufferSize, 100, 1}), QS::QS_E_FAIL, false},
    };
    ASSERT_EQ(Connect(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mPeer.SetReply(kBufferSize, c.reply);
        QS::Variant out = TestValues::Int32(99);
        const int32_t result = mDeviceRCPtr->GetParamValue(ParamDescriptor(kBufferSize), out);
        if (c.result == 0) {
            EXPECT_EQ(result, static_cast<int32_t>(c.reply.size()));
            EXPECT_EQ(out.ToInt32(), 5);
        } else {
            EXPECT_EQ(result, c.result);
        }
        if (c.outEmptied) {
            EXPECT_TRUE(out.IsEmpty());
        }
        // A reply the device cannot use is no failed transaction: the connection stays.
        EXPECT_TRUE(mDeviceRCPtr->IsConnected(false, 0));
    }
}

TEST_F(DeviceNetworkTest, OnlyTheOwnConnectionStateOpensTheWayToTheHost)
{
    for (const bool state : {false, true}) {
        SCOPED_TRACE(state);
        HostLog log;
        RCPtr<LDeviceNetwork> deviceRCPtr = NewDevice();
        ASSERT_EQ(deviceRCPtr->Connect(&HostLog::OnChanges, &log), 0);

        ASSERT_TRUE(mPeer.Notify(Wire::ValuesMessage({Wire::Record(kBufferSize, Wire::Int32(1))}), 0));
        ASSERT_TRUE(mPeer.Notify(Wire::ValuesMessage({Wire::ConnectionStateRecord(kHandle + 1, true)}), 0));
        ASSERT_TRUE(mPeer.Notify(Wire::ValuesMessage({Wire::ConnectionStateRecord(kHandle, state)}), 0));
        ASSERT_TRUE(mPeer.Notify(Wire::ValuesMessage({Wire::Record(kBufferSize, Wire::Int32(7))}), 0));
        ASSERT_TRUE(mPeer.WaitNotificationsAcknowledged(kWaitMs));
        ASSERT_TRUE(log.WaitForCalls(2));

        // Delivery is in order: once the last change is in, the first two were dropped.
        const auto calls = log.Calls();
        ASSERT_EQ(calls.size(), 2u);
        ASSERT_EQ(calls[0].size(), 1u);
        EXPECT_EQ(calls[0][0].id, -2);
        EXPECT_EQ(calls[0][0].value.GetType(), QS::VariantType::Int32);
        EXPECT_EQ(calls[0][0].value.ToInt32(), state ? 1 : 0);
        ASSERT_EQ(calls[1].size(), 1u);
        EXPECT_EQ(calls[1][0].id, kBufferSize);
        EXPECT_EQ(calls[1][0].value.ToInt32(), 7);
        deviceRCPtr->Disconnect();
    }
}

// The identity the peer answers: the cleared identifier (the peer's record) and a name.
PeerBytes IdentityReply(const char* name, int32_t firstItem = 0)
{
    std::vector<PeerBytes> items(QS::DeviceIdentifier::kItemCount, Wire::Int32(0));
    items[0] = Wire::Int32(firstItem);
    return Wire::Array({Wire::Array(items), Wire::Text(name)});
}

TEST_F(DeviceNetworkTest, TheIdentityQueryMatchesRefreshesOrRefuses)
{
    const std::string ownName = Utf8(mPeer.MakeRecord().name);
    struct Step {
        const char* name;
        PeerBytes reply;
        int32_t result;
        std::string deviceName; // the device's name after the query
    };
    // In order: the device has not been reached when the first query answers.
    const Step steps[] = {
        {"first match", IdentityReply(ownName.c_str()), 0, ownName},
        {"equal again", IdentityReply(ownName.c_str()), 1, ownName},
        {"renamed", IdentityReply("Deck B"), 0, "Deck B"},
        {"renamed, equal again", IdentityReply("Deck B"), 1, "Deck B"},
        {"another identity", IdentityReply("Deck B", 7), QS::QS_E_FAIL, "Deck B"},
        {"one item", Wire::Array({Wire::Text("Deck B")}), QS::QS_E_FAIL, "Deck B"},
        {"three items", Wire::Array({Wire::Int32(0), Wire::Text("Deck B"), Wire::Int32(0)}), QS::QS_E_FAIL, "Deck B"},
    };
    EXPECT_FALSE(mDeviceRCPtr->IsLocal());
    uint32_t queries = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        mPeer.SetIdentityReply(s.reply);
        QS::DeviceIdentifier out;
        EXPECT_EQ(mDeviceRCPtr->QueryDeviceInfo(out), s.result);
        // Without a connection of its own the device asks over a stream made for it.
        EXPECT_EQ(mPeer.GetIdentityQueryCount(), ++queries);
        EXPECT_FALSE(mDeviceRCPtr->IsConnected(false, 0));
        EXPECT_EQ(Utf8(mDeviceRCPtr->GetName()), s.deviceName);
        if (s.result >= 0) {
            EXPECT_EQ(Utf8(out.name), s.deviceName);
            EXPECT_EQ(out.networkAddress, mDeviceRCPtr->GetNetworkAddress());
            EXPECT_EQ(out.networkPort, mDeviceRCPtr->GetNetworkPort());
            EXPECT_TRUE(mDeviceRCPtr->IsLocal());
        }
    }

    // Over the device's own connection once it has one.
    ASSERT_EQ(Connect(), 0);
    const uint32_t connections = mPeer.GetConnectionCount();
    mPeer.SetIdentityReply(IdentityReply("Deck B"));
    QS::DeviceIdentifier out;
    EXPECT_EQ(mDeviceRCPtr->QueryDeviceInfo(out), 1);
    EXPECT_EQ(mPeer.GetIdentityQueryCount(), queries + 1);
    EXPECT_EQ(mPeer.GetConnectionCount(), connections);
}

// The identity of an instance of the cleared identifier's product and instance GUID
// with index `index`, laid out by hand: the embedding instance GUID carries the index in
// its bytes 14 and 15 (the upper half of item 9), item 11 carries it below the location.
PeerBytes IndexedIdentityReply(uint16_t index, const char* name)
{
    std::vector<PeerBytes> items(QS::DeviceIdentifier::kItemCount, Wire::Int32(0));
    items[9] = Wire::Int32(static_cast<int32_t>(static_cast<uint32_t>((index >> 8) | (index & 0xFF) << 8) << 16));
    items[11] = Wire::Int32(index);
    return Wire::Array({Wire::Array(items), Wire::Text(name)});
}

// A record announced for the device's address and port with another identity takes the
// device over only when the unit the device is connected to answers with that identity;
// without a connection nothing is asked, since a stream made for the question would
// reach whoever answers on the address.
TEST_F(DeviceNetworkTest, AnotherIdentityAtTheSameAddressIsTakenOnlyWhenTheUnitConfirmsIt)
{
    QS::DeviceIdentifier own = mPeer.MakeRecord();
    own.SetInstanceIndex(1);
    QS::DeviceIdentifier other = mPeer.MakeRecord();
    other.SetInstanceIndex(2);
    other.name = QS::WString(QSW("Deck B"));
    QS::DeviceIdentifier elsewhere = other;
    elsewhere.networkPort = own.networkPort + 1;
    mDeviceRCPtr = RCPtr<LDeviceNetwork>(new LDeviceNetwork(own, kReplyMs));

    struct Step {
        const char* name;
        bool connected;
        const QS::DeviceIdentifier* record;
        PeerBytes reply;    // what the unit answers to the identity query
        bool matches;
        uint32_t queries;   // identity queries the unit saw by then
        uint16_t index;     // the device's instance index afterwards
    };
    const Step steps[] = {
        {"not connected", false, &other, IndexedIdentityReply(2, "Deck B"), true, 0, 1},
        {"another address", true, &elsewhere, IndexedIdentityReply(2, "Deck B"), false, 0, 1},
        {"the unit is still itself", true, &other, IndexedIdentityReply(1, "Peer"), true, 1, 1},
        {"the unit is a third one", true, &other, IndexedIdentityReply(3, "Deck C"), true, 2, 1},
        {"the unit confirms", true, &other, IndexedIdentityReply(2, "Deck B"), true, 3, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.connected && !mDeviceRCPtr->IsConnected(false, 0)) {
            ASSERT_EQ(Connect(), 0);
        }
        mPeer.SetIdentityReply(s.reply);
        EXPECT_EQ(mDeviceRCPtr->MatchesIdentifier(*s.record), s.matches);
        EXPECT_EQ(mPeer.GetIdentityQueryCount(), s.queries);
        const QS::DeviceIdentifier now = mDeviceRCPtr->CopyRecord();
        EXPECT_EQ(now.GetInstanceIndex(), s.index);
        EXPECT_EQ(Utf8(now.name), s.index == 2 ? "Deck B" : "Peer");
        EXPECT_EQ(now.networkPort, own.networkPort);
    }
    // The device that took the record over is that record's.
    EXPECT_TRUE(mDeviceRCPtr->CopyRecord().Equals(other));
    EXPECT_TRUE(mDeviceRCPtr->MatchesIdentifier(other));
    EXPECT_EQ(mPeer.GetIdentityQueryCount(), 3u);
}

TEST_F(DeviceNetworkTest, AnIdentityQueryWithoutAnAnswerFails)
{
    mPeer.StopListening();
    QS::DeviceIdentifier out;
    EXPECT_EQ(mDeviceRCPtr->QueryDeviceInfo(out), QS::QS_E_FAIL);
    EXPECT_FALSE(mDeviceRCPtr->IsLocal());
}

TEST_F(DeviceNetworkTest, AConnectionErrorClosesAndTheNextRequestDisconnects)
{
    ConnectAndOpenGate();
    const size_t calls = mLog.Count();
    mPeer.CloseConnections();

    // The error only closes the connection: the device still holds it until a request
    // or a check finds it closed.
    QS::Variant out = TestValues::Int32(99);
    const int32_t result = mDeviceRCPtr->GetParamValue(ParamDescriptor(kBufferSize), out);
    EXPECT_TRUE(result == LDeviceNetwork::kTransactionFailed || result == LDeviceNetwork::kNoConnection) << result;
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(mDeviceRCPtr->IsConnected(false, 0));
    EXPECT_EQ(mDeviceRCPtr->GetParamValue(ParamDescriptor(kBufferSize), out), LDeviceNetwork::kNoConnection);
    EXPECT_EQ(mLog.Count(), calls) << "a connection error reaches no host callback";

    // The peer still listens: a new connection works.
    EXPECT_EQ(Connect(), 0);
    EXPECT_GT(mDeviceRCPtr->GetParamValue(ParamDescriptor(kBufferSize), out), 0);
    EXPECT_EQ(out.ToInt32(), 512);
}

} // namespace DeviceNetworkTests
