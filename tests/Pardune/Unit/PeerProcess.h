#pragma once
// A client of the server in a process of its own, as the server tells peers apart,
// optionally running as another user. The test drives it step by step: each side
// tells the other one byte and waits, bounded, for the other's. The body is a
// function given by TEST_PEER; it answers an exit code and may not use the test
// framework's assertions (they would report in the peer).
//
//   TEST_PEER(Flood, test) { ...; test.Tell('r'); test.Hear(); return 0; }
//   ...
//   PeerProcess flood(Flood, kNobody);
//   ASSERT_EQ(flood.Hear(), 'r');
//   flood.Tell('q');
//   EXPECT_EQ(flood.WaitExit(), 0);
//
// The peer is a fresh run of this test program, started with the test's environment
// (so it finds the test's roots) and running only its body. A mere fork would copy a
// process whose other threads (a server's, say) may hold any lock at that moment, and
// the copy could wait on it for good. A process still running when the object goes is
// killed and reaped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Pardune/Unit/PipeTestSupport.h"

extern char** environ;

namespace TestSupport {

class PeerProcess {
public:
    // One end of the line between test and peer.
    class Channel {
    public:
        explicit Channel(int fd = -1) : mFd(fd) {}
        bool Tell(char word) const { return ::write(mFd, &word, 1) == 1; }
        // The next word, or 0 when none came within the time (or the other side went).
        char Hear(uint32_t timeoutMs = kWaitMs) const
        {
            pollfd entry{mFd, POLLIN, 0};
            char word = 0;
            if (::poll(&entry, 1, static_cast<int>(timeoutMs)) != 1 || ::read(mFd, &word, 1) != 1)
                return 0;
            return word;
        }

    private:
        int mFd;
    };

    using Body = int (*)(Channel&);
    // Makes a body known by name to the peers this program starts.
    struct Registration {
        Registration(const char* name, Body body) { Bodies().emplace_back(name, body); }
    };

    static constexpr uid_t kThisUser = static_cast<uid_t>(-1);
    // What WaitExit answers when the peer could not start or become the user, was
    // killed, or did not end in time.
    static constexpr int kBroken = 99;

    explicit PeerProcess(Body body, uid_t user = kThisUser)
    {
        const char* name = NameOf(body);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        if (name == nullptr || test == nullptr) {
            ADD_FAILURE() << "a peer runs a TEST_PEER body from within a test";
            return;
        }
        // Everything the child needs is made before the fork: between it and the start
        // of the program the child may only make system calls.
        const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        const char* const arguments[] = {"/proc/self/exe", filter.c_str(), nullptr};
        const std::vector<std::string> settings = {std::string(kBodyVariable) + "=" + name,
                                                   std::string(kUserVariable) + "=" + std::to_string(user),
                                                   std::string(kParentVariable) + "=" + std::to_string(::getpid())};
        std::vector<const char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (!IsShardSetting(*entry))
                environment.push_back(*entry);
        for (const std::string& setting : settings)
            environment.push_back(setting.c_str());
        environment.push_back(nullptr);
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        int ends[2];
        if (quiet < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            ADD_FAILURE() << "no line to a peer: " << std::strerror(errno);
            if (quiet >= 0)
                ::close(quiet);
            return;
        }
        mPid = ::fork();
        if (mPid == 0) {
            // The peer's own report of the test run says nothing worth reading.
            if (::dup2(quiet, STDOUT_FILENO) < 0 || ::dup2(ends[1], kChannelFd) < 0 || ::fcntl(kChannelFd, F_SETFD, 0) != 0)
                ::_exit(kBroken);
            ::execve(arguments[0], const_cast<char* const*>(arguments), const_cast<char* const*>(environment.data()));
            ::_exit(kBroken);
        }
        ::close(quiet);
        ::close(ends[1]);
        mLine = ends[0];
        mChannel = Channel(mLine);
    }
    ~PeerProcess()
    {
        Kill();
        if (mLine >= 0)
            ::close(mLine);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    pid_t Pid() const { return mPid; }
    bool Tell(char word) const { return mChannel.Tell(word); }
    char Hear(uint32_t timeoutMs = kWaitMs) const { return mChannel.Hear(timeoutMs); }

    // The exit code once the peer ended within the time; kBroken otherwise.
    int WaitExit(uint32_t timeoutMs = kWaitMs)
    {
        if (mPid <= 0)
            return kBroken;
        int status = 0;
        if (!WaitUntil([&] { return ::waitpid(mPid, &status, WNOHANG) == mPid; }, timeoutMs))
            return kBroken;
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : kBroken;
    }
    // Ends the peer at once, and with it every connection it holds.
    void Kill()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
            mPid = -1;
        }
    }

    // In a run of the program started as a peer, becomes the peer's user and runs its
    // body, then ends; in any other run, returns at once. Called before the first test.
    static void RunIfPeer()
    {
        const char* name = std::getenv(kBodyVariable);
        if (name == nullptr)
            return;
        const char* userSetting = std::getenv(kUserVariable);
        const char* parentSetting = std::getenv(kParentVariable);
        if (userSetting == nullptr || parentSetting == nullptr)
            ::_exit(kBroken);
        const uid_t user = static_cast<uid_t>(std::strtoul(userSetting, nullptr, 10));
        const pid_t parent = static_cast<pid_t>(std::strtol(parentSetting, nullptr, 10));
        if (user != kThisUser && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
            ::_exit(kBroken);
        // A peer never outlives its test, however the test ends (set after the change
        // of user, which clears it).
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(kBroken);
        for (const auto& [known, body] : Bodies())
            if (known == name) {
                Channel test(kChannelFd);
                ::_exit(body(test));
            }
        ::_exit(kBroken);
    }

private:
    static constexpr int kChannelFd = 200;
    static constexpr const char* kBodyVariable = "KOLDIVANT_TEST_PEER";
    static constexpr const char* kUserVariable = "KOLDIVANT_TEST_PEER_USER";
    static constexpr const char* kParentVariable = "KOLDIVANT_TEST_PEER_PARENT";

    static std::vector<std::pair<std::string, Body>>& Bodies()
    {
        static auto* bodies = new std::vector<std::pair<std::string, Body>>;
        return *bodies;
    }
    static const char* NameOf(Body body)
    {
        for (const auto& [name, known] : Bodies())
            if (known == body)
                return name.c_str();
        return nullptr;
    }
    // A peer runs the one test it belongs to, whatever share of the tests this run has.
    static bool IsShardSetting(const char* entry)
    {
        return std::strncmp(entry, "GTEST_SHARD_INDEX=", 18) == 0 || std::strncmp(entry, "GTEST_TOTAL_SHARDS=", 19) == 0;
    }

    pid_t mPid = -1;
    int mLine = -1;
    Channel mChannel;
};

// Runs the body of a peer before any test, when this run is one.
class PeerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { PeerProcess::RunIfPeer(); }
};
inline ::testing::Environment* const kPeerEnvironment = ::testing::AddGlobalTestEnvironment(new PeerEnvironment);

} // namespace TestSupport

// Defines the body of a peer, `name`, whose channel to the test is `channel`.
#define TEST_PEER(name, channel)                                                                    \
    int name(::TestSupport::PeerProcess::Channel& channel);                                         \
    const ::TestSupport::PeerProcess::Registration name##Registration(#name, name);               \
    int name(::TestSupport::PeerProcess::Channel& channel)
