#pragma once
// A client of the server in a process of its own, as the server tells peers apart,
// optionally running as another user. The test drives it step by step: each side
// tells the other one byte and waits, bounded, for the other's. The body runs in a
// copy of the test process, so it may use what the test set up, but not the test
// framework's assertions (they would report in the child); it answers an exit code.
//
//   PeerProcess flood([](PeerProcess::Channel& test) { ...; test.Tell('r'); test.Hear(); return 0; }, kNobody);
//   ASSERT_EQ(flood.Hear(), 'r');
//   flood.Tell('q');
//   EXPECT_EQ(flood.WaitExit(), 0);
//
// A process still running when the object goes is killed and reaped. The body runs in
// a fork of a process whose other threads (a server's, say) may be anywhere: it must
// not need a lock or a static that one of them holds or is still making at that
// moment. The shared empty strings every body needs are therefore made (or waited
// for, when another thread is making them) before the fork.
#include <cstdint>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Pardune/Unit/PipeTestSupport.h"
#include "QSFramework/Utilities/Storage/StringT.h"
#include "Platform/Time.h"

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

    static constexpr uid_t kThisUser = static_cast<uid_t>(-1);
    // What WaitExit answers when the peer could not become the user, was killed, or
    // did not end in time.
    static constexpr int kBroken = 99;

    explicit PeerProcess(const std::function<int(Channel&)>& body, uid_t user = kThisUser)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        const pid_t parent = ::getpid();
        (void)QS::WString();
        (void)QS::NString();
        mPid = ::fork();
        if (mPid == 0) {
            ::close(ends[0]);
            if (user != kThisUser && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
                ::_exit(kBroken);
            // A peer never outlives its test, however the test ends (set after the
            // change of user, which clears it).
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                ::_exit(kBroken);
            Channel test(ends[1]);
            ::_exit(body(test));
        }
        ::close(ends[1]);
        mLine = ends[0];
        mChannel = Channel(mLine);
    }
    ~PeerProcess()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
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

private:
    pid_t mPid = -1;
    int mLine = -1;
    Channel mChannel;
};

} // namespace TestSupport
