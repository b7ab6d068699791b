// The host's control socket as a person's tool meets it: every message gets exactly
// one reply, whatever it holds, and a connection ends as soon as its client has gone.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DriverHost/ControlServer.h"
#include "Platform/Paths.h"
#include "Platform/Posix/UnixSocket.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"

namespace DriverHostTest {
namespace ControlServerTests {

constexpr int kWaitMs = TestSupport::DeadlineMs(10'000);

// A control server whose commands are only written down.
class ControlServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Platform::Posix::MakeFolders(Platform::RuntimeRoot(), 0700));
        ASSERT_TRUE(mServer.Start(mPath));
    }
    void TearDown() override { mServer.Stop(); }

    int Connect() { return Platform::Posix::ConnectPacketSocket(mPath); }
    // The reply to one message, or "(none)" when none came in time.
    static std::string Exchange(int socket, const std::string& message, std::span<const int> descriptors = {})
    {
        const std::vector<uint8_t> bytes(message.begin(), message.end());
        if (!Platform::Posix::SendPacket(socket, bytes, descriptors))
            return "(not sent)";
        pollfd readable{socket, POLLIN, 0};
        std::vector<uint8_t> reply;
        std::vector<int> none;
        if (::poll(&readable, 1, kWaitMs) != 1 ||
            Platform::Posix::ReceivePacket(socket, 4096, 0, reply, none) != Platform::Posix::ReceiveResult::Message)
            return "(none)";
        return std::string(reply.begin(), reply.end());
    }
    std::vector<std::string> Executed()
    {
        std::lock_guard guard(mLock);
        return mExecuted;
    }

    TestSupport::TempRoots mRoots;
    const std::string mPath = Platform::RuntimeRoot() + "/control";
    std::mutex mLock;
    std::vector<std::string> mExecuted;
    std::atomic<int> mQuits{0};
    DriverHost::ControlServer mServer{[this](const std::string& command) {
                                          std::lock_guard guard(mLock);
                                          mExecuted.push_back(command);
                                          return "ran " + command;
                                      },
                                      [this] { ++mQuits; }};
};

TEST_F(ControlServerTest, EveryMessageGetsOneReplyAndTheConnectionCarriesOn)
{
    const int event = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(event, 0);
    const int one[1] = {event};
    struct Case {
        const char* name;
        std::string message;
        std::span<const int> descriptors;
        std::string reply;
    };
    const Case cases[] = {
        {"a command", "list", {}, "ran list"},
        {"an empty message", "", {}, "error empty command"},
        {"a command with a descriptor", "list", one, "error a command takes no descriptors"},
        {"an empty message with a descriptor", "", one, "error a command takes no descriptors"},
        {"a command longer than any", std::string(257, 'x'), {}, "error command too long"},
        {"quit", "quit", {}, "ok"},
        {"a command after them all", "step 1", {}, "ran step 1"},
    };
    const int socket = Connect();
    ASSERT_GE(socket, 0);
    for (const Case& c : cases)
        EXPECT_EQ(Exchange(socket, c.message, c.descriptors), c.reply) << c.name;
    EXPECT_EQ(Executed(), (std::vector<std::string>{"list", "step 1"})) << "only commands reach the host";
    EXPECT_EQ(mQuits.load(), 1);
    ::close(socket);
    ::close(event);
}

TEST_F(ControlServerTest, AConnectionEndsAsSoonAsItsClientHasGone)
{
    const int socket = Connect();
    ASSERT_GE(socket, 0);
    EXPECT_EQ(Exchange(socket, "list"), "ran list");
    // The client says it sends no more; the host closes its end at once, without
    // waiting for the next client to come.
    ASSERT_EQ(::shutdown(socket, SHUT_WR), 0);
    pollfd ended{socket, POLLIN, 0};
    ASSERT_EQ(::poll(&ended, 1, kWaitMs), 1);
    char byte;
    EXPECT_EQ(::recv(socket, &byte, 1, MSG_DONTWAIT), 0);
    ::close(socket);
}

} // namespace ControlServerTests
} // namespace DriverHostTest
