// The protocol as a client sees it on the real pipes of a running connection manager.
// Expected bytes are laid out by hand from the message layout.
#include <gtest/gtest.h>

#include "Pardune/Unit/PipeTestSupport.h"

namespace PipeProtocolTests {

using namespace TestSupport;
using QS::ParamDescriptor;
using QS::ParamValue;
using QS::PipeMessageKind;

// The double 48000.0, little-endian.
const Bytes k48000 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0xE7, 0x40};

// Splits a 64-bit handle into two 32-bit words, low half first, so that the bytes equal those of
// one 8-byte little-endian number. For example, 0x100000002 becomes the words 2 and 1.
Bytes Handle(int64_t handle) { return Words({handle & 0xFFFFFFFF, handle >> 32}); }

// The test framework builds this fixture anew for each test, so device values, refused ids and
// outstanding requests never carry over from one test to the next.
class PipeProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mClient.Connect(kDeviceId));
        // Connect returns once the pipes are open, which may be before the manager's own thread
        // counts the client. The tests start only after that count has moved.
        ASSERT_TRUE(mServer.WaitForClients(1));
    }

    // Declared before the client so that it is already running when the client connects and is
    // destroyed after it. Its destructor then stops the manager with a short-lived client of its
    // own.
    RunningServer mServer;
    PipeClient mClient;
};

TEST_F(PipeProtocol, SynchronousRequestsAnswerOneMessageOfRecords)
{
    QS::Variant falseFlag;
    falseFlag.SetBool(false);
    // Put stores a value without reporting it, so these lines cause no notices. Id 11 is left out:
    // the ranges case needs one id without a value between 10 and 12.
    mServer.Device().Put(ParamDescriptor(10), Int32(7));
    mServer.Device().Put(ParamDescriptor(12), Text("ab"));
    mServer.Device().Put(ParamDescriptor(4, Int32(2)), Double(48000.0));
    mServer.Device().Put(ParamDescriptor(-2), falseFlag);

    struct Case {
        const char* name;
        Bytes request;
        Bytes reply;
    };
    // Lengths count themselves and everything nested inside. The first request is 68 = 12 for the
    // header + 56 of payload, 56 = 12 + 44 for one range, and 44 = 12 + 16 + 16 for its start and
    // count. In its reply, 175 = 12 + 56 + 52 + 55. Nothing is padded: the text takes 12 + 3
    // bytes, which makes the whole message 187. A request names id, then sub-address; a reply
    // record holds value, id, sub-address. In the case cut short the header's 36 matches the bytes
    // sent, so only the payload inside is broken.
    const Case cases[] = {
        {"ranges {10, 3}: every id, an empty value included",
         Words({68, 2, -5, 56, 1, 16, 44, 1, 16, 16, 1, 6, 10, 16, 1, 6, 3}),
         Cat({Words({187, 0, -6, 175, 1, 16,                    //
                     56, 1, 16, 16, 1, 6, 7, 16, 1, 6, 10, 12, 1, 0, //
                     52, 1, 16, 12, 1, 0, 16, 1, 6, 11, 12, 1, 0,    //
                     55, 1, 16, 15, 1, 15}),
              {'a', 'b', 0},
              Words({16, 1, 6, 12, 12, 1, 0})})},
        {"parameter 4 at sub-address 2", Words({28, 2, 4, 16, 1, 6, 2}),
         Cat({Words({88, 0, -6, 76, 1, 16, 64, 1, 16, 20, 1, 9}), k48000, Words({16, 1, 6, 4, 16, 1, 6, 2})})},
        {"descriptors [-2]", Words({64, 2, -7, 52, 1, 16, 40, 1, 16, 16, 1, 6, -2, 12, 1, 0}),
         Cat({Words({77, 0, -6, 65, 1, 16, 53, 1, 16, 13, 1, 1}), {0}, Words({16, 1, 6, -2, 12, 1, 0})})},
        {"an id nobody has", Words({24, 2, 99, 12, 1, 0}),
         Words({76, 0, -6, 64, 1, 16, 52, 1, 16, 12, 1, 0, 16, 1, 6, 99, 12, 1, 0})},
        {"a payload that is no list: no records", Words({28, 2, -5, 16, 1, 6, 3}), Words({24, 0, -6, 12, 1, 16})},
        {"a payload cut short: no records", Words({36, 2, -5, 56, 1, 16, 44, 1, 16}), Words({24, 0, -6, 12, 1, 16})},
        {"records of the wrong shape: none read",
         Words({76, 2, -7, 64, 1, 16, 52, 1, 16, 16, 1, 6, 1, 12, 1, 0, 12, 1, 0}),
         Words({24, 0, -6, 12, 1, 16})},
        {"a negative count: no ids", Words({68, 2, -5, 56, 1, 16, 44, 1, 16, 16, 1, 6, 10, 16, 1, 6, -3}),
         Words({24, 0, -6, 12, 1, 16})},
    };
    // The cases share one connection, so a bad payload must still get its empty list of 24 bytes
    // and leave the pipe usable, or the cases after it fail as well. Reading each reply before the
    // next request keeps the pairs matched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(mClient.Send(c.request));
        Bytes reply;
        ASSERT_TRUE(mClient.NextReply(reply));
        EXPECT_EQ(reply, c.reply);
    }
}

TEST_F(PipeProtocol, ClientHandleAndConnectionState)
{
    // A message of just a header has an empty payload.
    for (const Bytes& request : {Words({24, 2, -3, 12, 1, 0}), Words({12, 2, -3})}) {
        ASSERT_TRUE(mClient.Send(request));
        Bytes reply;
        ASSERT_TRUE(mClient.NextReply(reply));
        // Fatal on purpose: the next line reads 8 bytes at offset 48, which a shorter reply would
        // not have.
        ASSERT_EQ(reply.size(), 84u);
        // The handle's bytes follow four headers of 12 bytes: the message's, the list's, the
        // record's and the value's own. The handle cannot be known beforehand, so it is read here
        // and put into the expected bytes below.
        const int64_t handle = static_cast<int64_t>(QS::LoadLE(reply.data() + 48, 8));
        EXPECT_GT(handle, 0);
        EXPECT_EQ(reply, Cat({Words({84, 0, -6, 72, 1, 16, 60, 1, 16, 20, 1, 10}), Handle(handle),
                              Words({16, 1, 6, -3, 12, 1, 0})}));
    }
    const int64_t handle = mClient.Handle();
    PipeClient other;
    ASSERT_TRUE(other.Connect(kDeviceId));
    // The answer to this question also shows that the server is serving the second client before
    // the connection state is asked for, so that client can be expected to hear the notice.
    EXPECT_NE(other.Handle(), handle) << "every connection has its own handle";

    ASSERT_TRUE(mClient.Send(Words({24, 2, -4, 12, 1, 0})));
    Bytes reply;
    ASSERT_TRUE(mClient.NextReply(reply));
    EXPECT_EQ(reply, Cat({Words({77, 0, -6, 65, 1, 16, 53, 1, 16, 13, 1, 1}), {1}, Words({16, 1, 6, -4, 12, 1, 0})}));
    // Every client hears whose connection state it is, the asker included.
    const Bytes notice = Cat({Words({109, 0, -6, 97, 1, 16, 85, 1, 16, 45, 1, 16, 20, 1, 10}), Handle(handle),
                              Words({13, 1, 1}), {1}, Words({16, 1, 6, -4, 12, 1, 0})});
    // The notice's value is itself a list, 45 = 12 + 20 + 13: the asker's handle, then the flag.
    // The fake device builds it from the value it is handed for the connection state, and its flag
    // starts out true, hence the 1.
    for (PipeClient* client : {&mClient, &other}) {
        Bytes received;
        ASSERT_TRUE(client->NextNotification(received));
        EXPECT_EQ(received, notice);
    }
}

TEST_F(PipeProtocol, SetsReachTheDeviceInOrderAndAnswerNothing)
{
    // One message carries both sets: 128 = 12 + 56 for id 2 with the value 256, + 60 for id 4 with
    // the double.
    ASSERT_TRUE(mClient.Send(Cat({Words({140, 0, -6, 128, 1, 16,                                   //
                                         56, 1, 16, 16, 1, 6, 256, 16, 1, 6, 2, 12, 1, 0, //
                                         60, 1, 16, 20, 1, 9}),
                                  k48000, Words({16, 1, 6, 4, 12, 1, 0})})));
    // Kind 0 with another command is ignored; so is a set of the connection state,
    // which would speak for another client.
    ASSERT_TRUE(mClient.Send(Words({52, 0, -5, 40, 1, 16, 28, 1, 16, 16, 1, 6, 1, 12, 1, 0})));
    ASSERT_TRUE(mClient.Send(PipeMessageKind::Values, QS::kPipeCommandValues,
                             Values({ParamValue(ParamDescriptor(QS::kPipeCommandConnectionState), Int32(5))})));
    // The next thing on the command pipe is the answer to the next question.
    EXPECT_EQ(IdsOf(mClient.Ask(QS::kPipeCommandClientHandle)), std::vector<int32_t>{QS::kPipeCommandClientHandle});

    // The question above was answered after the messages sent before it on the same pipe, so the
    // list is complete here without a wait. Had the ignored command been taken as a set, id 1
    // would be a third entry.
    const std::vector<FakeServedDevice::Set> sets = mServer.Device().Sets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].id, 2);
    EXPECT_EQ(sets[0].value.ToInt32(), 256);
    EXPECT_EQ(sets[1].id, 4);
    EXPECT_EQ(sets[1].value.ToDouble(), 48000.0);
    // The setter hears its own changes like everyone else (in one message when the
    // second came while the first still waited).
    std::vector<int32_t> heard;
    Bytes notice;
    // The count is tested first, so the loop does not wait for a third notice. If one is missing,
    // the bounded wait ends the loop and the comparison below fails. These changes arrive although
    // the client never asked for its connection state; only answers to asynchronous requests wait
    // for that.
    while (heard.size() < 2 && mClient.NextNotification(notice))
        for (int32_t id : IdsOf(notice))
            heard.push_back(id);
    EXPECT_EQ(heard, (std::vector<int32_t>{2, 4}));
}

TEST_F(PipeProtocol, AsynchronousRequestsAreAnsweredOnceTheConnectionStateWasSent)
{
    mServer.Device().Put(ParamDescriptor(4), Int32(40));
    mServer.Device().Put(ParamDescriptor(5), Int32(50));
    // The range starts at 4 and counts 2, so ids 4 and 5 become outstanding. The next request
    // names 5 again, yet the notice below holds it once.
    ASSERT_TRUE(mClient.Send(Words({68, 1, -5, 56, 1, 16, 44, 1, 16, 16, 1, 6, 4, 16, 1, 6, 2})));
    // Asking again for what is outstanding adds nothing.
    ASSERT_TRUE(mClient.Send(Words({68, 1, -5, 56, 1, 16, 44, 1, 16, 16, 1, 6, 5, 16, 1, 6, 1})));
    Bytes notice;
    // A passing run spends the full 100 ms here. The time needs no scaling for slow machines, as a
    // late answer could not make this check fail.
    EXPECT_FALSE(mClient.NextNotification(notice, 100)) << "no answer before the connection state";

    // Ask also takes the reply off the command pipe. The state notice and the held answers come on
    // the other pipe.
    mClient.Ask(QS::kPipeCommandConnectionState);
    ASSERT_TRUE(mClient.NextNotification(notice));
    EXPECT_EQ(IdsOf(notice), std::vector<int32_t>{QS::kPipeCommandConnectionState}) << "the state comes first";
    ASSERT_TRUE(mClient.NextNotification(notice));
    EXPECT_EQ(notice, Words({136, 0, -6, 124, 1, 16,                          //
                             56, 1, 16, 16, 1, 6, 50, 16, 1, 6, 5, 12, 1, 0,   //
                             56, 1, 16, 16, 1, 6, 40, 16, 1, 6, 4, 12, 1, 0})) //
        << "outstanding requests answered last id first";

    // From now on answers come at once: descriptors, and any id with its sub-address.
    ASSERT_TRUE(mClient.Send(PipeMessageKind::AsyncRequest, 7, Int32(3)));
    ASSERT_TRUE(mClient.NextNotification(notice));
    const std::vector<Record> records = RecordsOf(notice);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 7);
    EXPECT_EQ(records[0].subAddress.ToInt32(), 3);
    // The device has nothing for id 7, so its read fails and clears the value. The answer is sent
    // all the same, with an empty value.
    EXPECT_TRUE(records[0].value.IsEmpty());
}

TEST_F(PipeProtocol, ARefusedSetIsAnsweredWithTheCurrentValue)
{
    mServer.Device().Put(ParamDescriptor(8), Int32(1));
    // The fake returns its failure before storing or reporting anything, so a notice for id 8 can
    // only be the server's answer to the refused set.
    mServer.Device().Refuse(8);
    // Without this the server would hold back the answer to the asynchronous request below, and
    // the state notice would be mixed in with the records collected.
    mClient.TakeConnectionState();
    ASSERT_TRUE(mClient.Send(PipeMessageKind::Values, QS::kPipeCommandValues,
                             Values({ParamValue(ParamDescriptor(8), Int32(2))})));
    // Asks for id 3, which has no value. Its record still comes, and its place after id 8 shows
    // that answers keep the order of the requests.
    ASSERT_TRUE(mClient.Send(Words({64, 1, -7, 52, 1, 16, 40, 1, 16, 16, 1, 6, 3, 12, 1, 0})));
    // The two answers share a notice when the server reads both requests at once, and
    // come in two when it answers the first before the second arrives.
    std::vector<Record> records;
    Bytes notice;
    while (records.size() < 2 && mClient.NextNotification(notice)) {
        for (const Record& record : RecordsOf(notice))
            records.push_back(record);
    }
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, 8);
    EXPECT_EQ(records[0].value.ToInt32(), 1) << "the device's value, not the refused one";
    EXPECT_EQ(records[1].id, 3);
}

TEST_F(PipeProtocol, MessagesLongerThanOnePieceArriveWhole)
{
    // A request of 300 descriptors, each with a text sub-address: well over 4096 bytes,
    // written in pieces of 4096; its reply is as long.
    std::vector<QS::Variant> descriptors;
    for (int32_t i = 0; i < 300; ++i) {
        QS::Variant items[2] = {Int32(i), Text("a sub-address of some length")};
        descriptors.emplace_back();
        descriptors.back().SetArray(items, 2);
    }
    QS::Variant list;
    list.SetArray(descriptors.data(), descriptors.size());
    Bytes request;
    QS::BuildPipeMessage(PipeMessageKind::SyncRequest, QS::kPipeCommandDescriptors, list, request);
    // Guards the test itself: a shorter request would pass without ever being split. A descriptor
    // takes 12 + 16 + 41 = 69 bytes here, so 300 of them with the two outer headers make 20724,
    // against a bound of 12288.
    ASSERT_GT(request.size(), 3 * QS::kPipeChunkSize);
    ASSERT_TRUE(mClient.Send(request));
    Bytes reply;
    ASSERT_TRUE(mClient.NextReply(reply));
    EXPECT_GT(reply.size(), 3 * QS::kPipeChunkSize);
    const std::vector<Record> records = RecordsOf(reply);
    ASSERT_EQ(records.size(), 300u);
    // The last record is the one that goes missing or is garbled if a later piece is lost or
    // joined wrongly.
    EXPECT_EQ(records[299].id, 299);
    EXPECT_STREQ(records[299].subAddress.GetString(), "a sub-address of some length");
}

TEST_F(PipeProtocol, MessagesSharingOneWriteAreEachHandled)
{
    // The write holds 24 + 28 = 52 bytes, so the server has to find the second message by the
    // length of the first.
    ASSERT_TRUE(mClient.Send(Cat({Words({24, 2, -3, 12, 1, 0}), Words({28, 2, 4, 16, 1, 6, 2})})));
    Bytes first, second;
    ASSERT_TRUE(mClient.NextReply(first));
    ASSERT_TRUE(mClient.NextReply(second));
    EXPECT_EQ(IdsOf(first), std::vector<int32_t>{-3});
    EXPECT_EQ(IdsOf(second), std::vector<int32_t>{4});
}

TEST_F(PipeProtocol, RangesAreServedUpToTheRequestLimit)
{
    // The first range alone asks for more ids than the limit allows. Ids without a value still
    // count, so the reply holds exactly the limit.
    const QS::ParamRange ranges[] = {{0, 0x7FFFFFFF}, {5, 10}};
    QS::ParamRanges list;
    list.Set(ranges, 2);
    EXPECT_EQ(RecordsOf(mClient.Ask(QS::kPipeCommandRanges, list)).size(), QS::LClientConnection::kMaxRequestIDs);
    // A range running past the largest id stops there.
    const QS::ParamRange top = {0x7FFFFFFE, 5};
    // Five ids from 0x7FFFFFFE would end at 0x80000002, which a signed 32-bit id cannot hold, so
    // two remain.
    list.Set(&top, 1);
    EXPECT_EQ(IdsOf(mClient.Ask(QS::kPipeCommandRanges, list)), (std::vector<int32_t>{0x7FFFFFFE, 0x7FFFFFFF}));
}

TEST_F(PipeProtocol, MalformedHeadersEndOnlyThatConnection)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool thenHangUp; // the header is fine so far: only the client's leaving ends it
    };
    // A message that starts its pipe message may go on in later ones, so 24 bytes of an announced
    // 100 are no error yet. One begun behind another has no such right: its 12 of 24 bytes end the
    // connection at once.
    const Case cases[] = {
        {"a message of 3 bytes", {24, 0, 0}, false},
        {"shorter than a header", Words({8, 2}), false},
        {"a message begun behind another, ending with its pipe message",
         Cat({Words({24, 2, -3, 12, 1, 0}), Words({24, 2, -3})}), false},
        {"a bare length", Words({4}), false},
        {"a zero length", Words({0, 2, -3}), false},
        {"kind 3", Words({24, 3, -3, 12, 1, 0}), false},
        {"kind 0xFFFFFFFF", Words({24, 0xFFFFFFFF, -3, 12, 1, 0}), false},
        {"longer than any message", Words({QS::kMaxPipeMessageSize + 1, 2, -3}), false},
        {"longer than what arrived", Words({100, 2, -3, 12, 1, 0}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeClient bad;
        ASSERT_TRUE(bad.Connect(kDeviceId));
        // Exactly two: the fixture's client and this one. The count is clean because the case
        // before waited for its own client to go.
        ASSERT_TRUE(mServer.WaitForClients(2, true));
        ASSERT_TRUE(bad.Send(c.bytes));
        // Waiting for the drop reads and discards whatever still arrives, such as the reply to the
        // complete message in the third case.
        if (c.thenHangUp)
            bad.Commands().Disconnect();
        else
            EXPECT_TRUE(bad.WaitUntilDropped());
        // Must be exact: "at least one" would hold at once, while the bad client is still counted.
        EXPECT_TRUE(mServer.WaitForClients(1, true));
        EXPECT_EQ(IdsOf(mClient.Ask(QS::kPipeCommandClientHandle)), std::vector<int32_t>{-3}) << "the others go on";
    }
}

} // namespace PipeProtocolTests
