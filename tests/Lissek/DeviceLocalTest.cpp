// The local device against a scripted server on real pipes: connecting, the five
// reads, synchronous replies of every shape, sets and requests on the wire, the
// notification reader's connection rule and framing, and the ends of a connection.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "ClientTestSupport.h"
#include "Lissek/Device/DeviceLocal.h"
#include "Platform/NamedMutex.h"
#include "Platform/TempRoots.h"
#include "QSFramework/System/Event.h"

namespace DeviceLocalTests {

using namespace ClientTest;
using QS::LDeviceLocal;

// Id of the ordinary parameter that these tests set and notify. The callbacks compare against it
// to tell such a change from the connection state, which arrives under id -2.
constexpr int32_t kBufferSize = 2;

// Fixture with a scripted server and a device made for the same identifier, so that the device
// finds that server's pipes. Member order matters: the identifier is built before the server and
// the device that take it, and the temporary roots outlive both. The log is destroyed first of
// all, while the device still exists, so TearDown must disconnect beforehand; otherwise the reader
// could call into a log that is gone.
class DeviceLocalTest : public ::testing::Test {
protected:
    TestSupport::TempRoots mRoots;
    QS::DeviceIdentifier mIdentifier = MixerIdentifier();
    ScriptedServer mServer{mIdentifier};
    QS::RCPtr<LDeviceLocal> mDeviceRCPtr = LDeviceLocal::Create(mIdentifier);
    CallbackLog mLog;

    void TearDown() override { mDeviceRCPtr->Disconnect(); }

    int32_t Connect() { return mDeviceRCPtr->Connect(&CallbackLog::OnChanges, &mLog); }
    // Connected, with the connection-state change delivered.
    void ConnectAccepted()
    {
        // The connection state is call 0 in the log, so tests that start from here find their own
        // first change at index 1.
        ASSERT_EQ(Connect(), 0);
        ASSERT_TRUE(mLog.WaitForCalls(1));
    }
};

TEST_F(DeviceLocalTest, ConnectReadsTheClientsStateAndTexts)
{
    ASSERT_EQ(Connect(), 0);
    EXPECT_TRUE(mDeviceRCPtr->IsConnected(false, 0));
    EXPECT_EQ(mDeviceRCPtr->GetClientHandle(), ScriptedServer::kHandle);
    EXPECT_EQ(QS::NString(mDeviceRCPtr->GetVendorText()), QS::NString("Vosk"));
    EXPECT_EQ(QS::NString(mDeviceRCPtr->GetProductText()), QS::NString("KOLDIVANT"));
    EXPECT_EQ(QS::NString(mDeviceRCPtr->GetName()), QS::NString("Deck A"));
    // The server's change for this client arrives as the device-available pseudo parameter.
    ASSERT_TRUE(mLog.WaitForCalls(1));
    const auto calls = mLog.Calls();
    ASSERT_EQ(calls[0].size(), 1u);
    EXPECT_EQ(calls[0][0].id, -2);
    EXPECT_EQ(calls[0][0].value.GetType(), QS::VariantType::Int32);
    EXPECT_EQ(calls[0][0].value.ToInt32(), 1);
    EXPECT_TRUE(calls[0][0].subAddress.IsEmpty());
    // Compares addresses: the callback is handed the device's own identifier object, not a copy of
    // it.
    EXPECT_EQ(mLog.LastDevice(), &mDeviceRCPtr->GetIdentifier());
}

TEST_F(DeviceLocalTest, ConnectAnswersOneWhenTheServerHasNoDeviceOpen)
{
    // No open device is a result of its own and not a failure. The connection stays up, and the
    // state change carries 0 where an open device gives 1.
    mServer.SetDriverOpen(false);
    EXPECT_EQ(Connect(), AADI_DEVICE_NOT_OPEN);
    EXPECT_TRUE(mDeviceRCPtr->IsConnected(false, 0));
    ASSERT_TRUE(mLog.WaitForCalls(1));
    EXPECT_EQ(mLog.Calls()[0][0].value.ToInt32(), 0);
}

// A server that is being killed still takes connections into its pipes' queues until
// its last descriptor closes: the pipes open, and the command pipe ends without an
// answer. Connect then opens the pipes again and reaches the server started next,
// instead of answering that a connected server has no device open.
TEST_F(DeviceLocalTest, ConnectOpensThePipesAgainWhenTheServerItReachedEndsWithoutAnswering)
{
    const QS::WString sanitized = QS::SanitizeDeviceId(mIdentifier.GetDeviceIdString());
    // Held in optionals so that the thread below can destroy the listeners at a chosen moment,
    // while the connections they accepted are still open.
    std::optional<Platform::PipeListener> dyingCommands(std::in_place), dyingNotifications(std::in_place);
    ASSERT_EQ(dyingNotifications->Create(QS::NotificationPipeName(sanitized).GetString(), Platform::PipeMode::Byte),
              Platform::PipeStatus::Ok);
    // The command pipe keeps message boundaries, whereas the notification pipe is a plain byte
    // stream that the client's reader has to cut into messages itself.
    ASSERT_EQ(dyingCommands->Create(QS::CommandPipeName(sanitized).GetString(), Platform::PipeMode::Message),
              Platform::PipeStatus::Ok);
    std::optional<ScriptedServer> successor;
    std::thread dying([&] {
        Platform::PipeConnection commands, notifications;
        EXPECT_EQ(dyingCommands->Accept(commands, kWaitMs), Platform::PipeStatus::Ok);
        EXPECT_EQ(dyingNotifications->Accept(notifications, kWaitMs), Platform::PipeStatus::Ok);
        uint8_t request[256];
        size_t got = 0;
        // Waiting for the request puts the end of this server after the client has asked and
        // before it has an answer, which is the moment this test is about.
        EXPECT_EQ(commands.Read(request, got, kWaitMs), Platform::PipeStatus::Ok) << "the client's first request";
        // The order is the point. The old listeners go, the successor is set up, and the accepted
        // connections close last, as locals of the lambda. When the client notices the end of its
        // pipes, the server for its next attempt is therefore already there.
        dyingCommands.reset();
        dyingNotifications.reset();
        successor.emplace(mIdentifier);
        // Its connections close as the thread ends, without a reply.
    });
    // EXPECT and not ASSERT, because a return from here would destroy a thread that is still
    // joinable, and that terminates the process.
    EXPECT_EQ(Connect(), 0);
    dying.join();
    EXPECT_EQ(mDeviceRCPtr->GetClientHandle(), ScriptedServer::kHandle);
    EXPECT_TRUE(mLog.WaitForCalls(1)) << "the successor's connection state";
}

// A server that gives no handle for the client leaves no connection: neither one that
// closes the pipes at every attempt (it refuses this client), nor one that does not
// answer, nor one whose answer holds no handle. Connect says the server could not be
// reached, the device stays disconnected, and it connects once the server serves it.
TEST_F(DeviceLocalTest, ConnectFailsWhenTheServerGivesNoHandle)
{
    // A device of its own with a deadline of 300 ms, so that the server that does not answer costs
    // a short wait.
    const QS::RCPtr<LDeviceLocal> deviceRCPtr = LDeviceLocal::Create(mIdentifier, TestSupport::DeadlineMs(300));
    struct Case {
        const char* name;
        std::function<Bytes()> answer; // to the client-handle request
        // How many sessions the server should see for one Connect. Closed pipes are tried again up
        // to kConnectAttempts; silence or a malformed answer ends the connect after the first
        // session.
        size_t attempts;
    };
    const Case cases[] = {
        {"closes the pipes", [&] { mServer.DropClient(); return Bytes(); }, LDeviceLocal::kConnectAttempts},
        {"does not answer", [] { return Bytes(); }, 1},
        {"answers two records", [] { return ValuesMessage(Values({{-3, Int64(1), {}}, {-3, Int64(2), {}}})); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scripted answer goes to the client-handle request alone. An empty Bytes stands for
        // sending no reply, and std::nullopt is returned for the other commands.
        mServer.SetAnswer([&](int32_t command, const QS::Variant&) {
            return command == QS::kPipeCommandClientHandle ? std::optional<Bytes>(c.answer()) : std::nullopt;
        });
        // The server counts sessions over the whole test, so each case compares against the count
        // at its start.
        const size_t sessions = mServer.Sessions();
        EXPECT_EQ(deviceRCPtr->Connect(&CallbackLog::OnChanges, &mLog), AADI_PIPES_NOT_OPENED);
        EXPECT_FALSE(deviceRCPtr->IsConnected(false, 0));
        EXPECT_EQ(deviceRCPtr->SetParamValue(QS::ParamDescriptor(kBufferSize), Int32(1)), QS::QS_E_FAIL);
        // Waits until the server has seen the client leave, so that this case's last session is
        // over before the count is compared and the next case begins.
        EXPECT_TRUE(mServer.WaitForClientGone());
        EXPECT_EQ(mServer.Sessions() - sessions, c.attempts);
    }
    EXPECT_EQ(mServer.ReceivedCount(), 0u) << "nothing was sent past the failed connects";
    EXPECT_EQ(mLog.Count(), 0u);
    mServer.SetAnswer(nullptr);
    EXPECT_EQ(deviceRCPtr->Connect(&CallbackLog::OnChanges, &mLog), 0);
    EXPECT_EQ(deviceRCPtr->GetClientHandle(), ScriptedServer::kHandle);
    EXPECT_EQ(deviceRCPtr->Disconnect(), 0);
}

TEST_F(DeviceLocalTest, ConnectTwiceFailsUntilDisconnected)
{
    // A second Connect on a live connection is refused and does not replace it; Disconnect is what
    // makes the device ready to connect again.
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(Connect(), QS::QS_E_FAIL);
    EXPECT_EQ(mDeviceRCPtr->Disconnect(), 0);
    EXPECT_FALSE(mDeviceRCPtr->IsConnected(false, 0));
    EXPECT_EQ(Connect(), 0);
}

TEST_F(DeviceLocalTest, NothingIsSentOrReadWithoutAConnection)
{
    // Connect is not called on this device, so each call must fail by itself instead of opening a
    // connection on demand. Disconnect still answers 0, which lets callers use it without knowing
    // the state.
    const QS::RCPtr<LDeviceLocal> neverRCPtr = LDeviceLocal::Create(MixerIdentifier(7));
    QS::Variant out;
    EXPECT_EQ(neverRCPtr->SetParamValue(QS::ParamDescriptor(kBufferSize), Int32(256)), QS::QS_E_FAIL);
    EXPECT_EQ(neverRCPtr->Request(QS::kPipeCommandRanges, QS::ParamRanges()), QS::QS_E_FAIL);
    EXPECT_EQ(neverRCPtr->GetParamValue(QS::ParamDescriptor(kBufferSize), out), QS::QS_E_FAIL);
    EXPECT_EQ(neverRCPtr->Disconnect(), 0);
    EXPECT_FALSE(neverRCPtr->IsConnected(false, 0));
}

TEST_F(DeviceLocalTest, AnInvalidIdentifierValueBecomesTheClearedOne)
{
    // An int32 is no identifier at all, since a valid one is an array of twelve int32 items.
    // Create puts the cleared identifier in its place instead of failing.
    const QS::RCPtr<LDeviceLocal> deviceRCPtr = LDeviceLocal::Create(Int32(5));
    EXPECT_TRUE(deviceRCPtr->GetIdentifier().IsValid());
    EXPECT_TRUE(deviceRCPtr->GetIdentifier().Equals(QS::DeviceIdentifier()));
}

TEST_F(DeviceLocalTest, SetsAndRequestsGoOnTheCommandPipeAsTheyAre)
{
    ConnectAccepted();
    // A single set travels as a list of one record in a message of kind Values, the same shape
    // that the server uses for its changes.
    EXPECT_EQ(mDeviceRCPtr->SetParamValue(QS::ParamDescriptor(kBufferSize), Int32(256)), 0);
    ScriptedServer::Received received;
    ASSERT_TRUE(mServer.NextReceived(received));
    EXPECT_EQ(received.header.kind, QS::PipeMessageKind::Values);
    EXPECT_EQ(received.header.command, QS::kPipeCommandValues);
    const auto records = RecordsOf(received.payload);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, kBufferSize);
    EXPECT_TRUE(records[0].value.Equals(Int32(256)));

    // A range is a first id and a count. A request carries the caller's payload unchanged and
    // differs from a set by its kind, AsyncRequest, and by the command that names what is asked
    // for.
    QS::ParamRange range{0, 12};
    QS::ParamRanges ranges;
    ranges.Set(&range, 1);
    EXPECT_EQ(mDeviceRCPtr->Request(QS::kPipeCommandRanges, ranges), 0);
    ASSERT_TRUE(mServer.NextReceived(received));
    EXPECT_EQ(received.header.kind, QS::PipeMessageKind::AsyncRequest);
    EXPECT_EQ(received.header.command, QS::kPipeCommandRanges);
    EXPECT_TRUE(received.payload.Equals(ranges));
}

TEST_F(DeviceLocalTest, SynchronousReadsAnswerTheReplysLength)
{
    ConnectAccepted();
    mServer.Put(10, Int32(44100));
    mServer.Put(11, Int32(48000));
    // First id 10, count 2: ids 10 and 11.
    QS::ParamRange range{10, 2};
    QS::ParamRanges ranges;
    ranges.Set(&range, 1);
    QS::ParamValues out;
    const int32_t length = mDeviceRCPtr->GetParamRanges(ranges, out);
    const QS::ParamValues expected = Values({{10, Int32(44100), {}}, {11, Int32(48000), {}}});
    // A successful read returns the length in bytes of the whole reply message, header included,
    // and not the number of records.
    EXPECT_EQ(length, static_cast<int32_t>(ValuesMessage(expected).size()));
    EXPECT_TRUE(out.Equals(expected));

    QS::Variant value;
    EXPECT_GT(mDeviceRCPtr->GetParamValue(QS::ParamDescriptor(11), value), 0);
    EXPECT_TRUE(value.Equals(Int32(48000)));
}

TEST_F(DeviceLocalTest, ARepliesLongerThanAPipeBufferIsReadWhole)
{
    ConnectAccepted();
    std::vector<uint8_t> block(9000, 0x5A);
    QS::Variant big;
    big.SetBlock(block.data(), block.size());
    mServer.Put(3, big);
    QS::ParamDescriptor descriptor(3);
    QS::ParamDescriptors descriptors;
    descriptors.Set(&descriptor, 1);
    QS::ParamValues out;
    // More than 9000, because the length also counts the header and the encoding around the
    // 9000-byte block.
    EXPECT_GT(mDeviceRCPtr->GetParamValues(descriptors, out), 9000);
    const auto records = RecordsOf(out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].value.Equals(big));
}

// Replies of the wrong shape, by what each read makes of them.
TEST_F(DeviceLocalTest, WrongRepliesAreRefused)
{
    ConnectAccepted();
    // Two records are wrong for GetParamValue, which needs exactly one, but fine for
    // GetParamValues, which passes the list on as it came.
    const QS::ParamValues twoRecords = Values({{4, Int32(1), {}}, {5, Int32(2), {}}});
    // One record with two items instead of a full one. The message is well formed, so
    // GetParamValue returns its length, yet it finds no value to hand out and leaves the result
    // empty.
    const QS::Variant twoItemRecord = List({List({Int32(7), Int32(4)})});
    struct Case {
        const char* name;
        Bytes reply;
        int32_t valueResult; // GetParamValue; 0 stands for "the reply's length"
        bool valueEmpty;
        bool listFails;      // GetParamValues
    };
    // The raw replies start with a 12-byte header of three little-endian numbers: total length,
    // kind and command, where FA FF FF FF is -6. The "no payload" reply has length 12, the header
    // alone. The one that does not decode has length 20, so 8 bytes of payload follow that cannot
    // be read as a value.
    const Case cases[] = {
        {"two records", ValuesMessage(twoRecords), LDeviceLocal::kWrongReply, true, false},
        {"a record of two items", ValuesMessage(twoItemRecord), 0, true, false},
        {"kind 2", Message(QS::PipeMessageKind::SyncRequest, -6, Values({{4, Int32(1), {}}})), LDeviceLocal::kWrongReply, true, true},
        {"no payload", Bytes{12, 0, 0, 0, 0, 0, 0, 0, 0xFA, 0xFF, 0xFF, 0xFF}, LDeviceLocal::kWrongReply, true, true},
        {"a payload that does not decode", Bytes{20, 0, 0, 0, 0, 0, 0, 0, 0xFA, 0xFF, 0xFF, 0xFF, 99, 0, 0, 0, 1, 0, 0, 0},
         LDeviceLocal::kWrongReply, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mServer.SetAnswer([&](int32_t, const QS::Variant&) { return std::optional<Bytes>(c.reply); });
        // The preset 99 makes the difference visible: GetParamValue empties the caller's value
        // when the reply is wrong, while GetParamValues leaves it untouched on failure.
        QS::Variant value = Int32(99);
        const int32_t result = mDeviceRCPtr->GetParamValue(QS::ParamDescriptor(4), value);
        EXPECT_EQ(result, c.valueResult == 0 ? static_cast<int32_t>(c.reply.size()) : c.valueResult);
        EXPECT_EQ(value.IsEmpty(), c.valueEmpty);
        QS::Variant list = Int32(99);
        // The descriptors may be empty, because the scripted reply does not depend on what is
        // asked.
        const int32_t listResult = mDeviceRCPtr->GetParamValues(QS::ParamDescriptors(), list);
        EXPECT_EQ(listResult < 0, c.listFails);
        if (c.listFails) {
            EXPECT_TRUE(list.Equals(Int32(99))) << "the caller's value is left as it was";
        }
    }
    // A bad reply spoils the one read that got it. The connection survives, unlike after a bad
    // message on the notification pipe.
    EXPECT_TRUE(mDeviceRCPtr->IsConnected(false, 0));
}

TEST_F(DeviceLocalTest, ChangesReachTheHostOnlyAfterItsConnectionState)
{
    // The automatic announcement is switched off so that the test itself decides what arrives
    // before the connection state.
    mServer.SetAnnounceConnection(false);
    ASSERT_EQ(Connect(), 0);
    const QS::ParamValues change = Values({{kBufferSize, Int32(512), {}}});
    // Sent before the client's own state and therefore dropped. The same change is sent again
    // later and then delivered, so of the six messages in this test three reach the callback.
    ASSERT_TRUE(mServer.NotifyValues(change));
    // Another client's connection state is never delivered, and opens nothing.
    ASSERT_TRUE(mServer.NotifyConnectionState(ScriptedServer::kHandle + 8, true));
    ASSERT_TRUE(mServer.NotifyConnectionState(ScriptedServer::kHandle, true));
    ASSERT_TRUE(mServer.NotifyValues(change));
    ASSERT_TRUE(mServer.NotifyConnectionState(ScriptedServer::kHandle + 8, false));
    // A connection state in a message of two records is an ordinary change.
    const QS::ParamValues pair = Values({{-4, List({Int64(1), Bool(true)}), {}}, {kBufferSize, Int32(64), {}}});
    ASSERT_TRUE(mServer.NotifyValues(pair));
    ASSERT_TRUE(mLog.WaitForCalls(3));
    const auto calls = mLog.Calls();
    // The last message sent is also the last one expected, so a wrongly delivered message before
    // it would shift the ids compared below.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0][0].id, -2);
    ASSERT_EQ(calls[1].size(), 1u);
    EXPECT_EQ(calls[1][0].id, kBufferSize);
    EXPECT_TRUE(calls[1][0].value.Equals(Int32(512)));
    ASSERT_EQ(calls[2].size(), 2u);
    EXPECT_EQ(calls[2][0].id, -4);
}

TEST_F(DeviceLocalTest, AConnectionStateInTheByteFormNamesItsClientToo)
{
    mServer.SetAnnounceConnection(false);
    ASSERT_EQ(Connect(), 0);
    // The byte form is 12 bytes long: the client handle in the first eight, low byte first, then
    // the connected flag from byte 8.
    Bytes state(12, 0);
    for (int i = 0; i < 8; ++i)
        state[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(ScriptedServer::kHandle) >> (8 * i));
    state[8] = 1;
    QS::Variant block;
    block.SetBlock(state.data(), state.size());
    QS::Variant shortBlock;
    // One byte short of the form, so it names no client. It is sent first and must not open the
    // way for changes.
    shortBlock.SetBlock(state.data(), 11);
    ASSERT_TRUE(mServer.NotifyValues(Values({{-4, shortBlock, {}}})));
    ASSERT_TRUE(mServer.NotifyValues(Values({{-4, block, {}}})));
    ASSERT_TRUE(mLog.WaitForCalls(1));
    const auto calls = mLog.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0].id, -2);
    EXPECT_EQ(calls[0][0].value.ToInt32(), 1);
}

TEST_F(DeviceLocalTest, TwoMessagesInOneWriteAndOneMessageInThreeArriveWhole)
{
    // The notification pipe has no message boundaries, so two messages in one write reach the
    // reader as one run of bytes. It has to split them by the length at the start of each header.
    ConnectAccepted();
    Bytes both = ValuesMessage(Values({{1, Int32(1), {}}}));
    const Bytes second = ValuesMessage(Values({{2, Int32(2), {}}}));
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(mServer.Notify(both));
    // The opposite case: a message of over 10000 bytes must be collected until it is complete
    // before it is delivered, however the pipe divides it.
    std::vector<uint8_t> bytes(10000, 0x33);
    QS::Variant big;
    big.SetBlock(bytes.data(), bytes.size());
    ASSERT_TRUE(mServer.NotifyValues(Values({{3, big, {}}})));
    // Four calls: the connection state first, then ids 1, 2 and 3 in the order sent.
    ASSERT_TRUE(mLog.WaitForCalls(4));
    const auto calls = mLog.Calls();
    EXPECT_EQ(calls[1][0].id, 1);
    EXPECT_EQ(calls[2][0].id, 2);
    EXPECT_EQ(calls[3][0].id, 3);
    EXPECT_TRUE(calls[3][0].value.Equals(big));
}

// Whatever the reader cannot follow ends the connection; the device then reports
// itself disconnected, refuses requests, and the next connect connects again.
TEST_F(DeviceLocalTest, TheConnectionEndsWithWhatTheReaderCannotFollow)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedServer&)> act;
    };
    // The reader follows messages of kind 0 with command -6 and a payload. Apart from the first,
    // each case breaks one of these and keeps the others, so that no other rule can end the
    // connection: "kind 3", for instance, has the right command, a matching length of 16 and four
    // bytes of payload.
    const Case cases[] = {
        {"server gone", [](ScriptedServer& server) { server.DropClient(); }},
        {"kind 1", [](ScriptedServer& server) { server.Notify(Message(QS::PipeMessageKind::AsyncRequest, -6, QS::ParamValues())); }},
        {"another command", [](ScriptedServer& server) { server.Notify(Message(QS::PipeMessageKind::Values, -5, QS::ParamValues())); }},
        {"kind 3", [](ScriptedServer& server) { server.Notify(Bytes{16, 0, 0, 0, 3, 0, 0, 0, 0xFA, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}); }},
        {"shorter than a value", [](ScriptedServer& server) { server.Notify(Bytes{12, 0, 0, 0, 0, 0, 0, 0, 0xFA, 0xFF, 0xFF, 0xFF}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallbackLog log;
        // No Disconnect is called between the cases. Once the reader has ended, Connect works
        // again at once, although it is refused on a live connection.
        ASSERT_EQ(mDeviceRCPtr->Connect(&CallbackLog::OnChanges, &log), 0);
        ASSERT_TRUE(log.WaitForCalls(1));
        c.act(mServer);
        ASSERT_TRUE(mServer.WaitForClientGone());
        // The server may see the pipe close before the device reports the end, so the state is
        // polled with a time limit instead of being read once.
        const uint64_t deadline = Platform::MonotonicMilliseconds() + kWaitMs;
        while (mDeviceRCPtr->IsConnected(false, 0) && Platform::MonotonicMilliseconds() < deadline)
            Platform::SleepMilliseconds(2);
        EXPECT_FALSE(mDeviceRCPtr->IsConnected(false, 0));
        EXPECT_EQ(mDeviceRCPtr->SetParamValue(QS::ParamDescriptor(kBufferSize), Int32(1)), QS::QS_E_FAIL);
        EXPECT_EQ(log.Count(), 1u) << "no callback when the reader ends";
    }
    ASSERT_EQ(Connect(), 0);
    // Five cases and the connect just above make six sessions.
    EXPECT_EQ(mServer.Sessions(), 6u);
}

TEST_F(DeviceLocalTest, NoCallbackFollowsDisconnect)
{
    ConnectAccepted();
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        // Sends without a pause until the flag drops or a notification fails, so that changes are
        // on their way at the moment of Disconnect.
        while (flooding.load() && mServer.NotifyValues(Values({{kBufferSize, Int32(1), {}}})))
            ;
    });
    // Twenty calls show that the reader is busy delivering, which makes Disconnect compete with
    // running callbacks.
    ASSERT_TRUE(mLog.WaitForCalls(20));
    EXPECT_EQ(mDeviceRCPtr->Disconnect(), 0);
    // Taken right after Disconnect returns. One more call within the next 200 ms would mean that a
    // callback outlived it, and a host may have freed its context by then.
    const size_t atReturn = mLog.Count();
    EXPECT_FALSE(mLog.WaitForCalls(atReturn + 1, 200));
    flooding.store(false);
    // Closes the server's side before the join, so that the flooding thread is not left writing to
    // a client that has gone.
    mServer.DropClient();
    flood.join();
}

TEST_F(DeviceLocalTest, TheCallbackMayReadAndMayDisconnectItsOwnDevice)
{
    // Atomic because the callback runs on the reader's thread while the test reads the results on
    // its own. The presets 0 and -100 differ from what is expected, so a callback that did not run
    // cannot pass for success.
    std::atomic<int32_t> readResult{0};
    std::atomic<int32_t> disconnectResult{-100};
    mLog.SetDuringCall([&](const QS::DeviceIdentifier*, const QS::ParamValues* changes) {
        // Lets the connection-state call pass, so that the read and the disconnect happen in the
        // call for the buffer size.
        if (RecordsOf(*changes)[0].id != kBufferSize)
            return;
        QS::Variant value;
        readResult.store(mDeviceRCPtr->GetParamValue(QS::ParamDescriptor(kParamVendorName), value));
        // This runs on the reader's own thread, and a thread cannot join itself, so Disconnect has
        // to return here without waiting for the reader to finish.
        disconnectResult.store(mDeviceRCPtr->Disconnect());
    });
    ConnectAccepted();
    ASSERT_TRUE(mServer.NotifyValues(Values({{kBufferSize, Int32(128), {}}})));
    ASSERT_TRUE(mLog.WaitForCalls(2));
    EXPECT_GT(readResult.load(), 0);
    EXPECT_EQ(disconnectResult.load(), 0);
    EXPECT_FALSE(mDeviceRCPtr->IsConnected(false, 0));
    // The result is ignored, since the client has already left; what counts is that no third call
    // follows.
    mServer.NotifyValues(Values({{kBufferSize, Int32(64), {}}}));
    EXPECT_FALSE(mLog.WaitForCalls(3, 200));
    // The reader ended on its own thread; the device connects again.
    EXPECT_EQ(Connect(), 0);
}

TEST_F(DeviceLocalTest, ACallbackThatThrowsDoesNotEndTheReader)
{
    mLog.SetDuringCall([](const QS::DeviceIdentifier*, const QS::ParamValues* changes) {
        if (RecordsOf(*changes)[0].id == kBufferSize)
            throw std::runtime_error("host failure");
    });
    ConnectAccepted();
    ASSERT_TRUE(mServer.NotifyValues(Values({{kBufferSize, Int32(1), {}}})));
    // Id 3 can arrive only if the reader went on after the exception of the change before it.
    ASSERT_TRUE(mServer.NotifyValues(Values({{3, Int32(1), {}}})));
    ASSERT_TRUE(mLog.WaitForId(3).has_value());
    EXPECT_TRUE(mDeviceRCPtr->IsConnected(false, 0));
}

// The server is started only from the installed path, and only a trusted file.
class ServerStartTest : public ::testing::Test {
protected:
    // There is no scripted server in this fixture, so Connect finds no pipes and turns to starting
    // a program. The temporary roots hold the registry and the install folder that the tests fill.
    TestSupport::TempRoots mRoots;
    QS::RCPtr<LDeviceLocal> mDeviceRCPtr = LDeviceLocal::Create(MixerIdentifier());
};

// What is missing is named, with where it was looked for: the install record may be
// missing because it could never be written, which says nothing of the program.
TEST_F(ServerStartTest, WithoutAnInstallRecordConnectFailsAtOnceAndSaysWhatIsMissing)
{
    const QS::RegistryKeyRCPtr suiteRCPtr = Obrelle::RecordKey(Obrelle::DriversGuidKeyPath());
    struct Case {
        const char* name;
        const char* softwarePath; // written when not null
        // A function, so that the text is built after the record is written: canonical throws for
        // a path that does not exist.
        std::function<std::string()> missing;
    };
    // The order counts, because the SoftwarePath written for the second case stays in the record.
    // The first case has to run while nothing is there.
    const Case cases[] = {
        {"no record at all", nullptr,
         [] { return "\"SoftwarePath\" is missing or empty in HKEY_LOCAL_MACHINE\\Software\\"; }},
        {"no program name", "/opt/koldivant",
         [&] {
             return "\"DriverInterface\" is missing or empty in " +
                    std::filesystem::canonical(mRoots.RegistryFolder()).string() + "/HKLM/Software/";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.softwarePath != nullptr) {
            ASSERT_EQ(suiteRCPtr->SetValue(QS::WString("SoftwarePath"), Text(c.softwarePath)), QS::QS_S_OK);
        }
        testing::internal::CaptureStderr();
        const uint64_t started = Platform::MonotonicMilliseconds();
        EXPECT_EQ(mDeviceRCPtr->Connect(nullptr, nullptr), AADI_PIPES_NOT_OPENED);
        // With nothing to start there is nothing to wait for, so the failure must come within a
        // second and not after a server's start-up time.
        EXPECT_LT(Platform::MonotonicMilliseconds() - started, 1000u);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("no server to start: the install value " + c.missing()), std::string::npos) << said;
        EXPECT_TRUE(LDeviceLocal::LocateServerProgram().IsEmpty());
    }
}

// A server of the mixer that holds its single-instance mutex without pipes (one that is
// starting) is waited for only when a server could be started at all: with no program
// where the install record points, the connect fails at once, as it does with no server.
TEST_F(ServerStartTest, WithoutAProgramAConnectFailsAtOnceAlsoWhileAServerHoldsTheMixer)
{
    // Stands in for a server that is starting: it takes the mutex named "Global\" plus the
    // sanitized device id and opens no pipes. It is held until the test ends, so it covers the
    // whole Connect.
    Platform::NamedMutex holder;
    const QS::WString sanitized = QS::SanitizeDeviceId(MixerIdentifier().GetDeviceIdString());
    ASSERT_EQ(holder.Create(QS::NString(QS::WString(QSW("Global\\")) + sanitized).GetString()),
              Platform::NamedMutexStatus::Created);
    // The folder exists and the install record names a program in it, but no such file is created.
    const std::filesystem::path folder = mRoots.Folder() / "install";
    std::filesystem::create_directories(folder);
    WriteInstallPath(folder.string(), "Pardune");
    testing::internal::CaptureStderr();
    const uint64_t started = Platform::MonotonicMilliseconds();
    EXPECT_EQ(mDeviceRCPtr->Connect(nullptr, nullptr), AADI_PIPES_NOT_OPENED);
    EXPECT_LT(Platform::MonotonicMilliseconds() - started, 1000u) << "waited for the server that holds the mixer";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no server to start: there is no file at " + (folder / "Pardune").string()), std::string::npos)
        << said;
}

// A server that ends before it makes its pipes has said why on its own output; the
// library says that it ended, and how.
TEST_F(ServerStartTest, AServerThatEndsAtOnceIsReportedWithItsExitCode)
{
    const std::filesystem::path folder = mRoots.Folder() / "install";
    std::filesystem::create_directories(folder);
    // A program that ends at once with code 1.
    std::filesystem::copy_file("/bin/false", folder / "Pardune");
    WriteInstallPath(folder.string(), "Pardune");
    testing::internal::CaptureStderr();
    EXPECT_EQ(mDeviceRCPtr->Connect(nullptr, nullptr), AADI_PIPES_NOT_OPENED);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the server ended before opening its pipes, exit code 1\n"), std::string::npos) << said;
}

TEST_F(ServerStartTest, AServerFileOthersMayWriteIsNotStarted)
{
    const std::filesystem::path folder = mRoots.Folder() / "install";
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / "Pardune";
    std::ofstream(program) << "#!/bin/sh\nexit 0\n";
    // perms::all lets group and others write to the file, and that is what has it refused. The
    // script itself could run and would end with code 0.
    std::filesystem::permissions(program, std::filesystem::perms::all);
    // The trailing slash checks that folder and program name are joined without doubling the
    // separator.
    WriteInstallPath(folder.string() + "/", "Pardune");
    // Locating and starting are separate steps: the path is still reported for a file that Connect
    // then declines to run.
    EXPECT_EQ(QS::NString(LDeviceLocal::LocateServerProgram()), QS::NString(program.string().c_str()));
    const uint64_t started = Platform::MonotonicMilliseconds();
    EXPECT_EQ(mDeviceRCPtr->Connect(nullptr, nullptr), AADI_PIPES_NOT_OPENED);
    EXPECT_LT(Platform::MonotonicMilliseconds() - started, 1000u) << "refused without waiting for a server";
}

} // namespace DeviceLocalTests
