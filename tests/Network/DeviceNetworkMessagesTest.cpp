// What a network device reads of its peer's messages: the channel-0 notifications with
// their history, the client change gate they pass, the synchronous reply check and the
// identity reply. Every message is laid out by hand from the pipe-message and value
// layouts: {u32 total, u32 kind, i32 command} and items {u32 size, u32 format 1, u32
// type, data}.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Lissek/Network/DeviceNetworkMessages.h"
#include "tests/Support/VariantBuilders.h"
#include "tests/Support/WireBytes.h"

namespace DeviceNetworkMessagesTests {

using TestBytes::Bytes;
using TestBytes::Words;

// The handle given to the gate as its own. Records of the second client differ from it in this
// number, so the handle decides whether a connection-state record passes.
constexpr int64_t kOwnHandle = 77;
constexpr int64_t kOtherHandle = 78;
// Differs from -4, the id of connection-state records, so a change with this id is an ordinary one
// to the gate.
constexpr int32_t kChangeId = 7;

// Lays the parts end to end without padding, so an entry starts at the sum of the lengths before
// it: a change behind the 4-byte placeholder starts at 4. Notification payloads are built this
// way, newest message first and older ones behind it.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A change message of `kind` and `command` with the one record [int32 value, int32 id,
// empty sub-address]: 80 bytes.
Bytes Message(int64_t kind, int64_t command, int32_t value, int32_t id = kChangeId)
{
    // Each size counts its own 12-byte item header and everything nested in it. The record is 12 +
    // 16 + 16 + 12 = 56, the list around it 12 + 56 = 68, and the message 12 + 68 = 80. Adding an
    // item means raising all three.
    return Words({80, kind, command, 68, 1, 16, 56, 1, 16, 16, 1, 6, value, 16, 1, 6, id, 12, 1, 0});
}

// Kind 0 with command -6 is the combination the receiver delivers as a value change; the tests
// alter one of the two to get an entry it steps over.
Bytes Change(int32_t value) { return Message(0, -6, value); }

// The bytes without their last `count`.
Bytes CutShort(Bytes bytes, size_t count)
{
    // The count must not exceed the size: the subtraction is unsigned and would wrap to a huge
    // length.
    bytes.resize(bytes.size() - count);
    return bytes;
}

// An entry that is nothing but its own length field, 4 bytes counting itself. It takes up one slot
// of the history without carrying a message.
const Bytes kPlaceholder = Words({4});

// The connection-state record [[int64 handle, int32 state], -4, empty]: 112 bytes.
Bytes StateRecord(int64_t handle, int32_t state)
{
    // The handle goes out as two 32-bit words, low word first. Sizes from the inside: the int64
    // item 12 + 8 = 20, the pair 12 + 20 + 16 = 48, the record 12 + 48 + 16 + 12 = 88, the list
    // 100, the message 112.
    return Words({112, 0, -6, 100, 1, 16, 88, 1, 16, 48, 1, 16, 20, 1, 10, handle & 0xFFFFFFFF, handle >> 32, 16, 1, 6,
                  state, 16, 1, 6, -4, 12, 1, 0});
}

// The record with its value a block: the handle's 8 bytes, then the state's 4 (88
// bytes), or the handle alone (84 bytes).
Bytes StateBlock(int64_t handle, int32_t state)
{
    // The block is 12 + 12 = 24 bytes, handle and state without item headers of their own, which
    // makes the record 64, the list 76 and the message 88.
    return Words({88, 0, -6, 76, 1, 16, 64, 1, 16, 24, 1, 14, handle & 0xFFFFFFFF, handle >> 32, state, 16, 1, 6, -4,
                  12, 1, 0});
}

Bytes ShortStateBlock(int64_t handle)
{
    // The block ends after the handle, 12 + 8 = 20 bytes, so there is no state to read and the
    // gate must stay closed.
    return Words({84, 0, -6, 72, 1, 16, 60, 1, 16, 20, 1, 14, handle & 0xFFFFFFFF, handle >> 32, 16, 1, 6, -4, 12, 1, 0});
}

// One value list as the host gets it: each record's id and int32 value, and the value's
// type (the gate's own record must carry an Int32).
struct Record {
    int32_t id;
    int32_t value;
    // Defaults to Int32, so an expected record written as id and value alone still checks the
    // type.
    QS::VariantType type = QS::VariantType::Int32;
    bool operator==(const Record&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the fields in a failure
// message instead of raw bytes.
void PrintTo(const Record& record, std::ostream* out)
{
    *out << "{id " << record.id << ", value " << record.value << ", type " << static_cast<uint32_t>(record.type)
         << "}";
}

// Collects what reaches the host, one entry per call, so the tests can check the number of calls
// and their order as well as the values.
struct Sink {
    std::vector<std::vector<Record>> lists;

    QS::NetworkNotificationReceiver::Sink Function()
    {
        // The function captures this object's address, so the Sink must outlive it and stay where
        // it is while a receiver can still call it.
        return [this](const QS::ParamValues& values) {
            std::vector<Record> records;
            for (uint32_t n = 0; n < values.GetArrayCount(); ++n) {
                QS::Variant value;
                QS::Variant subAddress;
                int32_t id = 0;
                EXPECT_EQ(values.GetAt(n, value, id, subAddress), 0);
                // ToInt32 may convert, so the type is stored beside the number; otherwise a value
                // of another type with the same number would pass unnoticed.
                records.push_back({id, value.ToInt32(), value.GetType()});
            }
            // A list without records is stored too. That keeps a delivered empty list apart from a
            // message that was dropped.
            lists.push_back(records);
        };
    }

    // The value of every single-record change list, in order.
    std::vector<int32_t> ChangeValues() const
    {
        std::vector<int32_t> values;
        for (const auto& list : lists) {
            EXPECT_EQ(list.size(), 1u);
            // EXPECT_EQ above does not stop the function, so at() is used here: on an empty list
            // it throws instead of reading past the end.
            EXPECT_EQ(list.at(0).id, kChangeId);
            values.push_back(list.at(0).value);
        }
        return values;
    }
};

// A receiver whose gate is open, as after the device's own connection-state record.
void OpenGate(QS::NetworkNotificationReceiver& receiver)
{
    // The handle has to be set before the record arrives, because the gate recognises its own
    // record by comparing handles.
    receiver.GetGate().SetClientHandle(kOwnHandle);
    receiver.DeliverMessage(StateRecord(kOwnHandle, 1), 0, nullptr);
    // ASSERT_TRUE returns from the function it stands in, so this helper has to return void, and a
    // failure here does not end the calling test.
    ASSERT_TRUE(receiver.GetGate().IsOpen());
}

// A length is accepted when it is exactly 4, or at least 12 with a known kind and wholly inside
// the payload. The history walk steps by this length, so a wrong answer would misplace each later
// entry.
TEST(PipeEntryLength, AcceptsPlaceholdersAndWholeMessagesOnly)
{
    const Bytes change = Change(3);
    struct Case {
        const char* name;
        Bytes payload;
        size_t offset;
        // No value means that no entry can be read at the offset, including an offset at or past
        // the end.
        std::optional<size_t> length;
    };
    const Case cases[] = {
        {"a whole message", change, 0, 80},
        {"a whole message after another", Cat({kPlaceholder, change}), 4, 80},
        {"a bare length field", Cat({kPlaceholder, change}), 0, 4},
        {"a bare length field at the very end", Cat({change, kPlaceholder}), 80, 4},
        {"a header of 12 bytes alone", Words({12, 0, -6}), 0, 12},
        {"at the end", change, 80, std::nullopt},
        {"past the end", change, 81, std::nullopt},
        {"three bytes left", Bytes{4, 0, 0}, 0, std::nullopt},
        {"length 0", Words({0, 0, -6}), 0, std::nullopt},
        {"length 3", Words({3, 0, -6}), 0, std::nullopt},
        {"length 5", Words({5, 0, -6}), 0, std::nullopt},
        {"length 11", Words({11, 0, -6}), 0, std::nullopt},
        {"kind 3", Words({12, 3, -6}), 0, std::nullopt},
        {"running past the payload", Words({16, 0, -6}), 0, std::nullopt},
        {"a length with no kind yet", Words({80}), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QS::PipeEntryLength(c.payload, c.offset), c.length);
    }
}

// The number replayed is the smaller of the missed messages and the count. From 5 to 9 three are
// missed (6, 7, 8); with a count of 2 the entries 8 and 7 are taken, delivered as 7, 8 and then 9.
TEST(NetworkNotificationReceiver, ReplaysMissedHistoryDeepestFirstThenTheFirstMessage)
{
    struct Notification {
        uint32_t sequence;
        // An upper limit on the replay, not a promise: the payload may hold fewer entries or more.
        // Zero and negative counts replay nothing.
        int32_t count;
        Bytes payload;
    };
    struct Case {
        const char* name;
        std::vector<uint32_t> before; // sequence numbers handled first, each with one change
        Notification notification;
        std::vector<int32_t> delivered;
        // Signed, like the comparison of sequence numbers: 0x80000000 is stored as INT32_MIN,
        // which is lower than 0x7FFFFFFF and so triggers no replay.
        int32_t last;
    };
    // An unreadable length ends the walk, since the next entry's start is then unknown, but
    // entries already found are still delivered. Only an unreadable first entry makes the whole
    // notification count for nothing and keeps the last number; a placeholder or a foreign message
    // in first place still moves it on.
    const Case cases[] = {
        {"5 then 9 with two carried: the two after the first, deeper first; 6 is lost",
         {5}, {9, 2, Cat({Change(9), Change(8), Change(7)})}, {7, 8, 9}, 9},
        {"more carried than missed: only the missed", {7}, {9, 3, Cat({Change(9), Change(8), Change(7), Change(6)})},
         {8, 9}, 9},
        {"more missed than the count: the count", {1}, {9, 2, Cat({Change(9), Change(8), Change(7), Change(6)})},
         {7, 8, 9}, 9},
        {"the next number: nothing missed", {8}, {9, 2, Cat({Change(9), Change(8), Change(7)})}, {9}, 9},
        {"an equal number: no replay", {9}, {9, 2, Cat({Change(9), Change(8), Change(7)})}, {9}, 9},
        {"a lower number: no replay, and it becomes the last", {9}, {4, 2, Cat({Change(4), Change(3), Change(2)})},
         {4}, 4},
        {"after a lower number, replay counts from it", {9, 4}, {6, 3, Cat({Change(6), Change(5), Change(4)})}, {5, 6},
         6},
        {"a negative count (joined from fragments): no replay", {5}, {9, -1, Cat({Change(9), Change(8), Change(7)})},
         {9}, 9},
        {"a count of 0: no replay", {5}, {9, 0, Cat({Change(9), Change(8), Change(7)})}, {9}, 9},
        {"the first notification ever: everything carried since 0", {}, {3, 5, Cat({Change(3), Change(2), Change(1),
                                                                                   Change(0)})},
         {0, 1, 2, 3}, 3},
        {"the first notification ever numbered 0: no replay", {}, {0, 2, Cat({Change(0), Change(8)})}, {0}, 0},
        {"past the largest signed number: lower, no replay", {0x7FFFFFFF}, {0x80000000u, 2, Cat({Change(1), Change(2)})},
         {1}, INT32_MIN},
        {"a placeholder is skipped and counts as one missed", {5}, {9, 3, Cat({Change(9), kPlaceholder, Change(7),
                                                                              Change(6)})},
         {6, 7, 9}, 9},
        {"a placeholder fills the only missed slot", {7}, {9, 3, Cat({Change(9), kPlaceholder, Change(7)})}, {9}, 9},
        {"an entry of another kind or command is stepped over", {5},
         {9, 3, Cat({Change(9), Message(1, -6, 8), Message(0, -5, 7), Change(6)})}, {6, 9}, 9},
        {"an entry of length 0 ends the walk", {5}, {9, 3, Cat({Change(9), Change(8), Words({0, 0, -6}), Change(6)})},
         {8, 9}, 9},
        {"an entry of length 11 ends the walk", {5},
         {9, 3, Cat({Change(9), Change(8), Words({11, 0, -6}), Change(6)})}, {8, 9}, 9},
        {"an entry running past the payload ends the walk", {5},
         {9, 3, Cat({Change(9), Change(8), Words({200, 0, -6}), Change(6)})}, {8, 9}, 9},
        {"an entry cut short by the payload's end ends the walk", {5},
         {9, 3, Cat({Change(9), Change(8), CutShort(Change(7), 1)})}, {8, 9}, 9},
        {"fewer entries than the count", {1}, {9, 7, Cat({Change(9), Change(8)})}, {8, 9}, 9},
        {"a first message that is a bare length: its history still goes", {5},
         {9, 2, Cat({kPlaceholder, Change(8), Change(7)})}, {7, 8}, 9},
        {"a first message running past the payload: nothing, last kept", {5},
         {9, 2, Cat({Words({200, 0, -6}), Change(8)})}, {}, 5},
        {"a first message of length 11: nothing, last kept", {5}, {9, 2, Cat({Words({11, 0, -6}), Change(8)})}, {}, 5},
        {"an empty payload: nothing, last kept", {5}, {9, 2, {}}, {}, 5},
        {"a whole first message that is not a change: history only", {5},
         {9, 2, Cat({Message(2, -6, 9), Change(8)})}, {8}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new receiver for each case, since the last sequence number and the open gate persist
        // between calls.
        QS::NetworkNotificationReceiver receiver;
        OpenGate(receiver);
        Sink sink;
        for (uint32_t sequence : c.before)
            receiver.Receive(Change(-1), sequence, 0, sink.Function());
        // The preparing notifications deliver their own changes of value -1; these are dropped so
        // that the notification under test is compared alone.
        sink.lists.clear();
        receiver.Receive(c.notification.payload, c.notification.sequence, c.notification.count, sink.Function());
        EXPECT_EQ(sink.ChangeValues(), c.delivered);
        EXPECT_EQ(receiver.GetLastSequenceNumber(), c.last);
    }
}

// The device's own connection-state record opens the gate whether its state is 0 or 1. It reaches
// the host rewritten as id -2 with an Int32 state, while another client's record is dropped before
// and after the opening.
TEST(NetworkNotificationReceiver, PassesNothingBeforeItsOwnConnectionStateRecord)
{
    using VT = QS::VariantType;
    struct Notification {
        uint32_t sequence;
        int32_t count;
        Bytes payload;
    };
    struct Case {
        const char* name;
        std::vector<Notification> notifications;
        std::vector<std::vector<Record>> delivered;
    };
    const Record change1{kChangeId, 1};
    const Record change2{kChangeId, 2};
    // In the case with the own record carried behind a change, history goes first: the record
    // opens the gate and Change(1) then passes. Delivered newest first, that change would meet a
    // closed gate and be lost.
    const Case cases[] = {
        {"changes before the own record and records of another client are dropped",
         {{0, 0, Change(1)},
          {1, 0, StateRecord(kOtherHandle, 1)},
          {2, 0, Change(2)},
          {3, 0, StateRecord(kOwnHandle, 0)},
          {4, 0, Change(1)},
          {5, 0, StateRecord(kOwnHandle, 1)},
          {6, 0, StateRecord(kOtherHandle, 0)},
          {7, 0, Change(2)}},
         {{{-2, 0, VT::Int32}}, {change1}, {{-2, 1, VT::Int32}}, {change2}}},
        {"the own record as a 12-byte block", {{0, 0, Change(1)}, {1, 0, StateBlock(kOwnHandle, 1)}, {2, 0, Change(2)}},
         {{{-2, 1, VT::Int32}}, {change2}}},
        {"another client's 12-byte block", {{0, 0, StateBlock(kOtherHandle, 1)}, {1, 0, Change(2)}}, {}},
        {"an 8-byte block names nobody", {{0, 0, ShortStateBlock(kOwnHandle)}, {1, 0, Change(2)}}, {}},
        {"the own record carried behind a change opens the way for it",
         {{1, 1, Cat({Change(1), StateRecord(kOwnHandle, 1)})}},
         {{{-2, 1, VT::Int32}}, {change1}}},
        {"several records and an empty list pass once open",
         {{0, 0, StateRecord(kOwnHandle, 1)},
          {1, 0, Words({136, 0, -6, 124, 1, 16, 56, 1, 16, 16, 1, 6, 5, 16, 1, 6, 3, 12, 1, 0, 56, 1, 16, 16, 1, 6, 6, 16,
                        1, 6, -4, 12, 1, 0})},
          {2, 0, Words({24, 0, -6, 12, 1, 16})}},
         {{{-2, 1, VT::Int32}}, {{3, 5}, {-4, 6}}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::NetworkNotificationReceiver receiver;
        // Only the handle is set here, not the state record as in OpenGate, so each case starts
        // with the gate closed.
        receiver.GetGate().SetClientHandle(kOwnHandle);
        Sink sink;
        for (const Notification& n : c.notifications)
            receiver.Receive(n.payload, n.sequence, n.count, sink.Function());
        EXPECT_EQ(sink.lists, c.delivered);
    }
}

// Calls DeliverMessage directly, leaving sequence numbers and history out, with the gate already
// open so that a dropped message can be put down to its own bytes.
TEST(NetworkNotificationReceiver, DeliversOnlyWholeValueChanges)
{
    struct Case {
        const char* name;
        Bytes message;
        bool delivered;
    };
    // The value that runs past its message has a total of 28, leaving 16 bytes for a value that
    // claims 20. The buffer holds 32 bytes, so the value would fit there: the limit must be the
    // message's total, not the buffer's end.
    const Case cases[] = {
        {"a change", Change(4), true},
        {"kind 1", Message(1, -6, 4), false},
        {"kind 2", Message(2, -6, 4), false},
        {"command -5", Message(0, -5, 4), false},
        {"a total of 15: no value", Words({15, 0, -6, 0}), false},
        {"a value running past its message into the next bytes", Words({28, 0, -6, 20, 1, 10, 4, 0}), false},
        {"a value that does not parse", Words({24, 0, -6, 13, 1, 6}), false},
        {"past the payload", CutShort(Change(4), 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::NetworkNotificationReceiver receiver;
        OpenGate(receiver);
        Sink sink;
        receiver.DeliverMessage(c.message, 0, sink.Function());
        EXPECT_EQ(sink.lists.size(), c.delivered ? 1u : 0u);
    }
}

// The payload of one channel-0 message written out in full: the buffer size (id 2)
// set to 256, behind it the two earlier notifications 128 and 64, most recent first.
TEST(NetworkNotificationReceiver, GoldenNotificationWithTwoEntriesBehindIt)
{
    // Written as literal words rather than through Message, so a mistake in that helper cannot
    // hide here.
    const Bytes payload = Words({
        80, 0, -6, 68, 1, 16, 56, 1, 16, 16, 1, 6, 256, 16, 1, 6, 2, 12, 1, 0, //
        80, 0, -6, 68, 1, 16, 56, 1, 16, 16, 1, 6, 128, 16, 1, 6, 2, 12, 1, 0, //
        80, 0, -6, 68, 1, 16, 56, 1, 16, 16, 1, 6, 64, 16, 1, 6, 2, 12, 1, 0,  //
    });
    QS::NetworkNotificationReceiver receiver;
    OpenGate(receiver);
    // Sets the last number to 10 without a host function. Number 13 then has 11 and 12 missing,
    // which are the entries 64 and 128.
    receiver.Receive(Change(0), 10, 0, nullptr);
    Sink sink;
    receiver.Receive(payload, 13, 2, sink.Function());
    const std::vector<std::vector<Record>> expected = {{{2, 64}}, {{2, 128}}, {{2, 256}}};
    EXPECT_EQ(sink.lists, expected);
    EXPECT_EQ(receiver.GetLastSequenceNumber(), 13);
}

// A usable reply returns its total, 12 + 16 = 28 here, even when more bytes follow. Failures come
// in two sorts: a refused reply empties the output, while for QS_E_FAIL just the result is
// checked.
TEST(CheckNetworkReply, KeepsOnlyWholeValueReplies)
{
    constexpr int32_t kRefused = QS::kNetworkReplyRefused;
    const Bytes good = Words({28, 0, -6, 16, 1, 6, 5});
    struct Case {
        const char* name;
        Bytes reply;
        int32_t result;
        bool emptied; // out left empty, the result refused
    };
    const Case cases[] = {
        {"a value reply", good, 28, false},
        {"bytes after the total", Cat({good, Words({99})}), 28, false},
        {"another command is not compared", Words({28, 0, 42, 16, 1, 6, 5}), 28, false},
        {"empty", {}, kRefused, true},
        {"11 bytes", CutShort(good, good.size() - 11), kRefused, true},
        {"kind 1", Words({28, 1, -6, 16, 1, 6, 5}), kRefused, true},
        {"kind 2", Words({28, 2, -6, 16, 1, 6, 5}), kRefused, true},
        {"kind 3", Words({28, 3, -6, 16, 1, 6, 5}), kRefused, true},
        {"a total past the end", Words({32, 0, -6, 16, 1, 6, 5}), kRefused, true},
        {"a total of 15", Cat({Words({15, 0, -6}), Bytes{0, 0, 0}}), QS::QS_E_FAIL, false},
        {"a total of 12", Words({12, 0, -6}), QS::QS_E_FAIL, false},
        {"a total of 0", Words({0, 0, -6}), QS::QS_E_FAIL, false},
        {"a value that does not parse", Words({24, 0, -6, 13, 1, 6}), QS::QS_E_FAIL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a text, so an output left untouched can be mistaken neither for an emptied one
        // nor for the expected number 5.
        QS::Variant out = TestValues::Text("stale");
        EXPECT_EQ(QS::CheckNetworkReply(c.reply, out), c.result);
        if (c.emptied) {
            EXPECT_TRUE(out.IsEmpty());
        }
        if (c.result > 0) {
            EXPECT_TRUE(out.Equals(TestValues::Int32(5)));
        }
    }
}

TEST(ReadNetworkIdentityReply, TakesExactlyTwoItems)
{
    // [[int32 1, int32 2], name]: the identity value and the name's UTF-8 text "Désk".
    const Bytes identityItem = Words({44, 1, 16, 16, 1, 6, 1, 16, 1, 6, 2});
    // The size counts the header, the UTF-8 bytes and the terminating zero: 12 + 5 + 1 = 18, the
    // accented letter taking two bytes.
    const Bytes nameItem = Cat({Words({18, 1, 15}), Bytes{'D', 0xC3, 0xA9, 's', 'k', 0}});
    const QS::Variant identity = TestValues::List({TestValues::Int32(1), TestValues::Int32(2)});
    const QS::WString name(QSW("D\u00E9sk"));
    // Values that no reply contains; finding them afterwards shows that a failed read left both
    // outputs alone.
    const QS::Variant oldIdentity = TestValues::Int32(-9);
    const QS::WString oldName(QSW("old"));

    struct Case {
        const char* title;
        Bytes reply;
        int32_t result;
        QS::Variant identity;
        QS::WString name;
    };
    // The outer size follows the items, 12 + 44 + 18 = 74 for the good reply. A second item that
    // is no string still succeeds but clears the name, whereas a wrong number of items fails and
    // changes neither output.
    const Case cases[] = {
        {"identity and name", Cat({Words({74, 1, 16}), identityItem, nameItem}), 0, identity, name},
        {"a name that is no string", Cat({Words({72, 1, 16}), identityItem, Words({16, 1, 6, 3})}), 0, identity,
         QS::WString()},
        {"one item", Cat({Words({56, 1, 16}), identityItem}), QS::QS_E_FAIL, oldIdentity, oldName},
        {"three items", Cat({Words({116, 1, 16}), identityItem, identityItem, Words({16, 1, 6, 3})}), QS::QS_E_FAIL,
         oldIdentity, oldName},
        {"no array", Words({16, 1, 6, 2}), QS::QS_E_FAIL, oldIdentity, oldName},
        {"garbage", Words({5, 1}), QS::QS_E_FAIL, oldIdentity, oldName},
        {"nothing", {}, QS::QS_E_FAIL, oldIdentity, oldName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QS::Variant outIdentity = oldIdentity;
        QS::WString outName = oldName;
        EXPECT_EQ(QS::ReadNetworkIdentityReply(c.reply, outIdentity, outName), c.result);
        EXPECT_TRUE(outIdentity.Equals(c.identity));
        EXPECT_TRUE(outName == c.name);
    }
}

} // namespace DeviceNetworkMessagesTests
