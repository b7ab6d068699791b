/*
 * Checks where debug text goes and how it is cut up on the way. Text written to the narrow or wide
 * stream is buffered, then sent as datagrams to a real UDP socket on the loopback address, or to
 * standard error when there is no port or the console has taken over. The first flush to a
 * destination is preceded by a banner of three datagrams, so the tests read that before their own
 * text.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/UdpSocket.h"
#include "QSFramework/System/DebugOutput.h"

namespace DebugOutputTests {

using QS::DebugOutput;

// A receiver on the loopback address, standing in for the developer's log viewer.
class Receiver {
public:
    // Port 0 lets the system pick a free port, which Port() then reports, so tests do not collide
    // over a fixed number.
    Receiver() { EXPECT_TRUE(mSocket.BindLoopback(0)); }
    int32_t Port() const { return mSocket.GetLocalPort(); }
    // The next datagram, or "<none>" when none came within a generous bound.
    std::string Next()
    {
        std::vector<uint8_t> datagram;
        if (!mSocket.Receive(datagram, 10000))
            return "<none>";
        return std::string(datagram.begin(), datagram.end());
    }
    void ExpectBanner(const std::string& address)
    {
        EXPECT_EQ(Next(), "*** APPLICATION Launched on ");
        EXPECT_EQ(Next(), address);
        EXPECT_EQ(Next(), "***\n");
    }

private:
    Platform::UdpSocket mSocket;
};

// 2500 characters make two full chunks of 1023 and a rest of 454. The full chunks go out without a
// flush.
TEST(DebugOutput, SendsFlushedChunksOfAtMost1023Characters)
{
    Receiver receiver;
    DebugOutput record;
    record.SetDestination("127.0.0.1", receiver.Port());

    record.Narrow() << std::string(2500, 'a');
    receiver.ExpectBanner("127.0.0.1");
    EXPECT_EQ(receiver.Next(), std::string(1023, 'a'));
    EXPECT_EQ(receiver.Next(), std::string(1023, 'a'));
    record.Narrow() << std::flush;
    EXPECT_EQ(receiver.Next(), std::string(454, 'a')) << "the rest waited for the flush";

    // Characters put one at a time keep to the same bound.
    for (int i = 0; i < 1030; ++i)
        record.Narrow().put('b');
    EXPECT_EQ(receiver.Next(), std::string(1023, 'b'));
    // Of the 1030 characters 7 are left over, and the line end joins them before it flushes.
    record.Narrow() << std::endl;
    EXPECT_EQ(receiver.Next(), "bbbbbbb\n");
}

TEST(DebugOutput, AnEmptyFirstFlushSendsOnlyTheBanner)
{
    Receiver receiver;
    DebugOutput record;
    record.SetDestination("", receiver.Port()); // no host: this computer
    std::string own;
    if (!Platform::ResolveIPv4(Platform::LocalHostName(), own))
        own = "127.0.0.1";
    // The receiver listens on loopback only, so the test cannot work where the computer's own name
    // resolves to another address.
    ASSERT_EQ(own.rfind("127.", 0), 0u) << "this test keeps to the loopback network";

    record.Narrow() << std::flush;
    receiver.ExpectBanner(own);
    record.Narrow() << "x" << std::flush;
    EXPECT_EQ(receiver.Next(), "x") << "no empty datagram came before it";
}

TEST(DebugOutput, WideTextArrivesAsUtf8)
{
    Receiver receiver;
    DebugOutput record;
    record.SetDestination("localhost", receiver.Port());
    record.Wide() << QSW("Gr\u00fc\u00dfe \U0001F3B5\n") << std::flush;
    receiver.ExpectBanner("127.0.0.1");
    // The literal is split before the "e" because a hex escape would otherwise take it in as a
    // further digit.
    EXPECT_EQ(receiver.Next(), "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xb5\n");
}

TEST(DebugOutput, AnUnknownHostFallsBackToThisComputer)
{
    DebugOutput record;
    // Names under "invalid" are reserved and never resolve, which forces the fallback.
    QS::SendDebugText(record, "no-such-host.invalid", 9, nullptr);
    std::string own;
    if (!Platform::ResolveIPv4(Platform::LocalHostName(), own))
        own = "127.0.0.1";
    EXPECT_EQ(record.GetDestinationAddress(), own);
}

TEST(DebugOutput, WithoutAPortTextGoesToTheDebuggerOutput)
{
    for (int32_t port : {-1, 0}) {
        SCOPED_TRACE(port);
        DebugOutput record;
        record.SetDestination("127.0.0.1", port);
        testing::internal::CaptureStderr();
        record.Narrow() << "narrow " << 42 << std::endl;
        record.Wide() << QSW("wide \u00e9\n") << std::flush;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "narrow 42\nwide \xc3\xa9\n");
        EXPECT_EQ(record.GetDestinationAddress(), "") << "no socket was set up";
    }
}

TEST(DebugOutput, TheConsoleTakesOverTheOutput)
{
    DebugOutput record;
    QS::OpenDebugConsole(record);
    EXPECT_EQ(&record.Narrow(), &std::cerr);
    testing::internal::CaptureStderr();
    record.Wide() << QSW("console \u00e9\n") << std::flush;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "console \xc3\xa9\n");
}

// The lock is held from the first piece of a line to its flush; without it pieces from several
// threads could mix in the shared buffer.
TEST(DebugOutput, LinesFromManyThreadsArriveWhole)
{
    Receiver receiver;
    DebugOutput record;
    record.SetDestination("127.0.0.1", receiver.Port());
    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&record, t] {
            for (int i = 0; i < kLines; ++i) {
                auto lock = record.Lock();
                record.Narrow() << "thread " << t << " line " << i << std::endl;
            }
        });
    for (std::thread& writer : writers)
        writer.join();

    receiver.ExpectBanner("127.0.0.1");
    // Threads finish in any order, so the lines are compared as a set. Its size of 200 shows that
    // none came twice.
    std::set<std::string> lines;
    for (int n = 0; n < kThreads * kLines; ++n)
        lines.insert(receiver.Next());
    EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(lines.count("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n"), 1u);
}

} // namespace DebugOutputTests
