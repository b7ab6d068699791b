/*
 * Exercises the hand-over of a command line from a second start of a program to the one already
 * running, from the byte frame up to the live listener. The frame tests call the encoder and
 * decoder directly, without a connection. The fixture tests run several SingleInstance objects in
 * one process: the one that gets the role First passes received texts to a receiver, which stores
 * them in Deliveries together with the callbacks that release the senders. Start has to come
 * before HandOver, and a sender blocks until its callback runs, a time limit passes or the first
 * instance stops. The last test writes raw bytes to the pipe instead, reusing the decoder's table
 * of bad frames.
 */
#include "Platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/Platform/TempRoots.h"

namespace SingleInstanceTests {

using namespace Platform;
using HandOverResult = SingleInstance::HandOverResult;

constexpr const char* kName = "VoskKoldivantMainWindowClassPrevent";
// Has to match the name Start derives from kName, since SendRaw connects by it directly; a bare
// name counts as a local one, hence the Local part.
constexpr const char* kPipeName = "\\\\.\\pipe\\Local\\VoskKoldivantMainWindowClassPrevent";
// An upper limit for waits that normally end much sooner, not a duration the tests expect.
constexpr uint32_t kBoundMs = 10'000;

// Keeps NULs inside the view. Callers give such literals an explicit length, because a string_view
// made from a plain literal ends at its first NUL.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The first vector is taken by value, so appending to it leaves the shared kHeader4 unchanged.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(HandOverFrame, GoldenBytes)
{
    // Code 1125 = 0x465, count 4 ("a b" and its NUL).
    const std::vector<uint8_t> golden{0x65, 0x04, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 'a', ' ', 'b', 0x00};
    EXPECT_EQ(EncodeHandOverFrame("a b"), golden);
    std::string text;
    EXPECT_EQ(DecodeHandOverFrame(golden, text), HandOverFrameStatus::Ok);
    EXPECT_EQ(text, "a b");
}

TEST(HandOverFrame, EncodesUpToTheFirstNulAndWithinTheBound)
{
    // The view holds five bytes, and encoding stops at the third, so the two letters after the NUL
    // leave no trace in the frame.
    EXPECT_EQ(EncodeHandOverFrame(std::string_view("ab\0cd", 5)), EncodeHandOverFrame("ab"));
    EXPECT_EQ(EncodeHandOverFrame(""), (std::vector<uint8_t>{0x65, 0x04, 0, 0, 1, 0, 0, 0, 0}));
    // The count includes the closing NUL, so the longest text is one byte shorter than
    // kHandOverMaxCount. One more byte gives an empty vector rather than a shortened text.
    const std::string largest(kHandOverMaxCount - 1, 'x');
    EXPECT_EQ(EncodeHandOverFrame(largest).size(), kHandOverHeaderSize + kHandOverMaxCount);
    EXPECT_TRUE(EncodeHandOverFrame(largest + "x").empty());
}

// One frame and the status its decoding must give. The raw pipe test sends the refused ones to a
// real listener as well.
struct DecodeCase {
    const char* name;
    std::vector<uint8_t> frame;
    HandOverFrameStatus status;
};

// A header that promises four bytes; the cases below append three, five or exactly four to it, so
// that only the payload is at fault.
const std::vector<uint8_t> kHeader4{0x65, 0x04, 0, 0, 4, 0, 0, 0};

std::vector<DecodeCase> DecodeCases()
{
    std::vector<uint8_t> largest{0x65, 0x04, 0, 0, 0x00, 0x00, 0x01, 0x00}; // count 64 KiB
    largest.resize(kHandOverHeaderSize + kHandOverMaxCount, 'x');
    largest.back() = 0;
    std::vector<uint8_t> overBound{0x65, 0x04, 0, 0, 0x01, 0x00, 0x01, 0x00}; // count 64 KiB + 1
    overBound.resize(kHandOverHeaderSize + kHandOverMaxCount + 1, 'x');
    // The frame is as long as its count says and ends in a NUL, which leaves the count itself as
    // the only reason to refuse it.
    overBound.back() = 0;
    // Each refused frame pins one status. A count of 0xffffffff plus the eight header bytes would
    // wrap to 7 in 32 bits, so that frame must fail on the count and not on a computed total.
    // Unterminated covers both a missing NUL and one that comes too early, even if the last byte
    // is a NUL too.
    return {
        {"empty text", {0x65, 0x04, 0, 0, 1, 0, 0, 0, 0}, HandOverFrameStatus::Ok},
        {"largest", largest, HandOverFrameStatus::Ok},
        {"nothing", {}, HandOverFrameStatus::ShortHeader},
        {"half a header", {0x65, 0x04, 0, 0, 4, 0, 0}, HandOverFrameStatus::ShortHeader},
        {"another code", {0x66, 0x04, 0, 0, 1, 0, 0, 0, 0}, HandOverFrameStatus::WrongCode},
        {"code's high bytes", {0x65, 0x04, 0, 1, 1, 0, 0, 0, 0}, HandOverFrameStatus::WrongCode},
        {"count 0", {0x65, 0x04, 0, 0, 0, 0, 0, 0}, HandOverFrameStatus::BadCount},
        {"count over the bound", overBound, HandOverFrameStatus::BadCount},
        {"count near 4 GiB", {0x65, 0x04, 0, 0, 0xff, 0xff, 0xff, 0xff, 'a', 0}, HandOverFrameStatus::BadCount},
        {"fewer bytes than the count", Concat(kHeader4, Bytes(std::string_view("ab\0", 3))),
         HandOverFrameStatus::Truncated},
        {"bytes beyond the count", Concat(kHeader4, Bytes(std::string_view("abc\0d", 5))),
         HandOverFrameStatus::ExtraBytes},
        {"no NUL", Concat(kHeader4, Bytes("abcd")), HandOverFrameStatus::Unterminated},
        {"NUL before the last byte", Concat(kHeader4, Bytes(std::string_view("a\0c\0", 4))),
         HandOverFrameStatus::Unterminated},
    };
}

TEST(HandOverFrame, DecodesOrRefuses)
{
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        // Starts out non-empty, so that a refusal which leaves the caller's text untouched is
        // noticed.
        std::string text = "left over";
        EXPECT_EQ(DecodeHandOverFrame(c.frame, text), c.status);
        if (c.status == HandOverFrameStatus::Ok)
            EXPECT_EQ(EncodeHandOverFrame(text), c.frame) << "a decoded frame encodes back to its bytes";
        else
            EXPECT_TRUE(text.empty());
    }
}

TEST(HandOverFrame, OnlyThisUsersPeersAreServed)
{
    const std::vector<uint8_t> good = EncodeHandOverFrame("prog --x");
    struct Case {
        const char* name;
        uint32_t peerUser;
        std::vector<uint8_t> frame;
        HandOverFrameStatus status;
    };
    const Case cases[] = {
        {"same user, good frame", 1000, good, HandOverFrameStatus::Ok},
        {"another user, good frame", 65534, good, HandOverFrameStatus::ForeignUser},
        {"the administrator is another user too", 0, good, HandOverFrameStatus::ForeignUser},
        {"another user, bad frame: refused as foreign first", 65534, {1, 2}, HandOverFrameStatus::ForeignUser},
        {"same user, bad frame", 1000, {1, 2}, HandOverFrameStatus::ShortHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerCredentials peer;
        peer.processId = 4242;
        peer.userId = c.peerUser;
        peer.groupId = c.peerUser;
        std::string text;
        // The frames are served for user 1000. The two-byte frame gives ShortHeader for that user
        // but ForeignUser for 65534, which shows that the peer is checked before the bytes are
        // looked at.
        EXPECT_EQ(AcceptHandOverFrame(peer, 1000, c.frame, text), c.status);
        EXPECT_EQ(text, c.status == HandOverFrameStatus::Ok ? "prog --x" : "");
    }
}

// What a receiver was given, with the `handled` calls kept for the test to make.
class Deliveries {
public:
    // The returned callable keeps a pointer to this object, so the Deliveries must outlive the
    // listening instance. The fixture owns it while the instances are locals of the test body,
    // which are destroyed earlier.
    SingleInstance::Receiver Receiver(bool handleAtOnce)
    {
        return [this, handleAtOnce](std::string text, std::function<void()> handled) {
            // Runs before the text is stored, so a sender can see Delivered while mTexts still
            // lacks its text. Tests that look at the text afterwards have to go through WaitFor.
            if (handleAtOnce)
                handled();
            std::lock_guard guard(mLock);
            mTexts.push_back(std::move(text));
            mHandled.push_back(std::move(handled));
            mChanged.notify_all();
        };
    }
    // The texts once there are `count`, or what there is when the bound passes.
    std::vector<std::string> WaitFor(size_t count)
    {
        std::unique_lock guard(mLock);
        // The predicate is checked before sleeping and after each wake-up, so a text that arrived
        // before the call counts and a spurious wake-up does not.
        mChanged.wait_for(guard, std::chrono::milliseconds(kBoundMs), [&] { return mTexts.size() >= count; });
        return mTexts;
    }
    // Returns a copy, so the callback runs without mLock held. The index must have been delivered
    // already, as at() throws otherwise.
    std::function<void()> Handled(size_t index)
    {
        std::lock_guard guard(mLock);
        return mHandled.at(index);
    }
    // Does not wait, so it suits checks that nothing has arrived.
    size_t Count()
    {
        std::lock_guard guard(mLock);
        return mTexts.size();
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mTexts;
    std::vector<std::function<void()>> mHandled;
};

// Two starts in one process: the lock is per open file, so the second sees it taken
// as another process would.
class SingleInstances : public ::testing::Test {
protected:
    // Sets the session folder variable, which Start cannot do without. Each test gets a fresh
    // folder, so all of them can use kName even when run in parallel.
    TestSupport::TempRoots mRoots;
    Deliveries mDeliveries;
};

TEST_F(SingleInstances, NamesAndRoles)
{
    // Refused are an empty name, a prefix with nothing after it, a prefix other than the local
    // one, and a backslash within the name.
    for (const char* bad : {"", "Local\\", "Global\\X", "a\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(SingleInstance().Start(bad), InstanceRole::Failed);
    }
    SingleInstance first, second, local;
    EXPECT_EQ(first.Start(kName), InstanceRole::First);
    EXPECT_EQ(second.Start(kName), InstanceRole::Second);
    EXPECT_EQ(local.Start(std::string("Local\\") + kName), InstanceRole::Second) << "a bare name is a local one";
    EXPECT_EQ(first.GetRole(), InstanceRole::First);
    EXPECT_EQ(first.Start(kName), InstanceRole::First) << "decided once, still listening";
    EXPECT_EQ(second.Start(kName), InstanceRole::Second);
    EXPECT_EQ(first.HandOver("x", 100), HandOverResult::Failed) << "only a second start hands over";
}

TEST_F(SingleInstances, WithoutASessionFolderThereIsNoLock)
{
    // Copied into a string because the pointer from getenv need not stay valid after unsetenv. The
    // fixture has set the variable, so it is not null here.
    const std::string session = std::getenv(kSessionDirVariable);
    ::unsetenv(kSessionDirVariable);
    SingleInstance single;
    EXPECT_EQ(single.Start(kName), InstanceRole::Failed);
    EXPECT_EQ(single.HandOver("x", 100), HandOverResult::Failed);
    ::setenv(kSessionDirVariable, session.c_str(), 1);
}

TEST_F(SingleInstances, HeldUntilAReceiverIsSetAndRepliedOnlyWhenHandled)
{
    SingleInstance first, second;
    ASSERT_EQ(first.Start(kName), InstanceRole::First);
    ASSERT_EQ(second.Start(kName), InstanceRole::Second);
    // Quotes, spaces, backslashes and two-byte UTF-8 letters have to arrive byte for byte.
    const std::string commandLine = "\"/opt/k/Koldivant\" \"a b\" \xc3\xa9t\xc3\xa9 \\\"q\\\"";
    // HandOver blocks until the text is handled, so it needs a thread of its own. It may reach the
    // listener before SetReceiver is called below, and the text must then be held rather than
    // lost.
    auto handOver = std::async(std::launch::async, [&] { return second.HandOver(commandLine, kBoundMs); });

    first.SetReceiver(mDeliveries.Receiver(false));
    ASSERT_EQ(mDeliveries.WaitFor(1), std::vector<std::string>{commandLine});
    EXPECT_EQ(handOver.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "the sender waits until the running one has handled it";
    // Calls back from a fresh thread, as a receiver may finish its work on a thread other than the
    // one that brought the text.
    std::thread([handled = mDeliveries.Handled(0)] { handled(); }).join();
    EXPECT_EQ(handOver.get(), HandOverResult::Delivered);
    mDeliveries.Handled(0)(); // a second call does nothing
}

TEST_F(SingleInstances, ASenderNotHandledInTimeIsLetGo)
{
    // The listener's limit of 200 is far below the sender's kBoundMs, so it is the listener that
    // ends the wait.
    SingleInstance first(200), second;
    ASSERT_EQ(first.Start(kName), InstanceRole::First);
    ASSERT_EQ(second.Start(kName), InstanceRole::Second);
    first.SetReceiver(mDeliveries.Receiver(false));
    EXPECT_EQ(second.HandOver("late", kBoundMs), HandOverResult::Failed) << "the lock is still held";
    ASSERT_EQ(mDeliveries.Count(), 1u);
    mDeliveries.Handled(0)(); // too late: nothing to reply to
}

TEST_F(SingleInstances, StopLetsHeldSendersGoAndTheLockGoesWithTheObject)
{
    // Held by pointer so that the test can destroy it midway, which is what frees the lock; Stop
    // alone does not.
    auto first = std::make_unique<SingleInstance>();
    SingleInstance second, third;
    ASSERT_EQ(first->Start(kName), InstanceRole::First);
    ASSERT_EQ(second.Start(kName), InstanceRole::Second);
    ASSERT_EQ(third.Start(kName), InstanceRole::Second);
    first->SetReceiver(mDeliveries.Receiver(false));
    auto handOver = std::async(std::launch::async, [&] { return second.HandOver("unhandled", kBoundMs); });
    ASSERT_EQ(mDeliveries.WaitFor(1).size(), 1u);
    first->Stop(); // lets the sender go; the lock stays
    // Failed and not BecameFirst, because the stopped instance still holds the lock.
    EXPECT_EQ(handOver.get(), HandOverResult::Failed);

    first.reset();
    // The lock is free now, so the sender takes it and becomes the listener itself instead of
    // delivering its text.
    EXPECT_EQ(second.HandOver("again", kBoundMs), HandOverResult::BecameFirst);
    EXPECT_EQ(second.GetRole(), InstanceRole::First);
    second.SetReceiver(mDeliveries.Receiver(true));
    EXPECT_EQ(third.HandOver("to the new first", kBoundMs), HandOverResult::Delivered);
    // Two texts are awaited because the one left unhandled before Stop is still stored as the
    // first.
    EXPECT_EQ(mDeliveries.WaitFor(2).back(), "to the new first");
    mDeliveries.Handled(0)(); // after Stop: nothing to reply to
}

// Writes one raw message and tells whether the listener replied (Ok), closed the
// connection without a word (Closed), or neither.
PipeStatus SendRaw(const std::vector<uint8_t>& message, uint32_t& reply)
{
    PipeConnection connection;
    PipeStatus status = ConnectPipe(kPipeName, PipeMode::Message, connection);
    if (status != PipeStatus::Ok)
        return status;
    if ((status = connection.Write(message)) != PipeStatus::Ok)
        return status;
    // Has room for more than the four bytes of a reply, so a longer one shows in got.
    uint8_t word[8] = {};
    size_t got = 0;
    status = connection.Read(word, got, kBoundMs);
    // The reply is read low byte first: bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
    reply = got == 4 ? static_cast<uint32_t>(word[0] | word[1] << 8 | word[2] << 16 | word[3] << 24) : 0;
    // A successful read of any other length becomes Failed, so Ok vouches for a whole reply word.
    // Other statuses, Closed among them, pass through.
    return status == PipeStatus::Ok && got != 4 ? PipeStatus::Failed : status;
}

TEST_F(SingleInstances, MalformedFramesAreRefusedAndTheListenerServesOn)
{
    SingleInstance first;
    ASSERT_EQ(first.Start(kName), InstanceRole::First);
    first.SetReceiver(mDeliveries.Receiver(true));
    // A valid frame of the largest size with 4096 bytes after it.
    std::vector<uint8_t> oversized = EncodeHandOverFrame(std::string(kHandOverMaxCount - 1, 'x'));
    oversized.resize(oversized.size() + 4096, 'y');
    for (const DecodeCase& c : DecodeCases()) {
        // Well-formed frames would be delivered and spoil the count of zero checked below, and an
        // empty frame has no bytes to send.
        if (c.status == HandOverFrameStatus::Ok || c.frame.empty())
            continue;
        SCOPED_TRACE(c.name);
        uint32_t reply = 0;
        EXPECT_EQ(SendRaw(c.frame, reply), PipeStatus::Closed);
    }
    uint32_t reply = 0;
    EXPECT_EQ(SendRaw(oversized, reply), PipeStatus::Closed) << "a message longer than any frame";
    EXPECT_EQ(mDeliveries.Count(), 0u);

    ASSERT_EQ(SendRaw(EncodeHandOverFrame("good"), reply), PipeStatus::Ok);
    EXPECT_EQ(reply, kHandOverHandled);
    EXPECT_EQ(mDeliveries.WaitFor(1), std::vector<std::string>{"good"});
}

} // namespace SingleInstanceTests
