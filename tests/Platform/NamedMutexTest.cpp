/*
 * Checks a named lock that one holder at a time can have across processes, by asking for it from
 * this process and from forked ones and comparing the status each gets. Create both makes the name
 * and takes the lock: Created means the object now holds it, AlreadyExists that another does, and
 * the same object may then try again. The lock ends with Close or with the death of the holder.
 * Each test has its own temporary roots, and forked children answer with a number or a byte
 * through a pipe, which the parent then checks.
 */
#include "Platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Paths.h"
#include "Platform/Process.h"
#include "Platform/Time.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"

namespace NamedMutexTests {

using namespace Platform;
using TestSupport::RunForked;

constexpr const char* kName = "Global\\DeviceID_01";

class NamedMutexes : public ::testing::Test {
protected:
    TestSupport::TempRoots mRoots;
};

TEST_F(NamedMutexes, OneHolderAtATime)
{
    NamedMutex first, second;
    ASSERT_EQ(first.Create(kName), NamedMutexStatus::Created);
    EXPECT_TRUE(first.IsHeld());
    // Refused although both objects live in one process, so the lock belongs to the object and not
    // to the process.
    EXPECT_EQ(second.Create(kName), NamedMutexStatus::AlreadyExists);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(RunForked([] { return static_cast<int>(NamedMutex().Create(kName)); }),
              static_cast<int>(NamedMutexStatus::AlreadyExists))
        << "another process sees it taken";

    // Scopes are names of their own.
    EXPECT_EQ(second.Create("Local\\DeviceID_01"), NamedMutexStatus::Created);
    // second now holds Local\DeviceID_01, so the name without a scope meets that lock and is
    // refused.
    NamedMutex bare;
    EXPECT_EQ(bare.Create("DeviceID_01"), NamedMutexStatus::AlreadyExists) << "a bare name is local";

    // second keeps only its local name, so after this nobody holds the global one and a child can
    // take it.
    first.Close();
    EXPECT_EQ(RunForked([] { return static_cast<int>(NamedMutex().Create(kName)); }),
              static_cast<int>(NamedMutexStatus::Created));
}

TEST_F(NamedMutexes, NamesAreOneComponent)
{
    // What follows the scope must be one file name: not empty, without a separator of either kind,
    // and neither . nor .., which would lead out of the scope's folder.
    for (const char* name : {"Global\\", "Global\\a\\b", "Global\\a/b", "Global\\..", "Local\\.", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(NamedMutex().Create(name), NamedMutexStatus::InvalidName);
    }
}

TEST_F(NamedMutexes, DyingHolderLetsGo)
{
    // The child reports through this pipe once it has tried the lock; the parent's read blocks
    // until then, so the two cannot race.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // Made after the fork, so the parent has no share in it. The child then sleeps until
        // SIGKILL, which runs no destructor: the release has to come from the system.
        NamedMutex mutex;
        const char created = mutex.Create(kName) == NamedMutexStatus::Created ? 'y' : 'n';
        (void)::write(ready[1], &created, 1);
        ::pause();
        ::_exit(0);
    }
    char created = 0;
    ASSERT_EQ(::read(ready[0], &created, 1), 1);
    ASSERT_EQ(created, 'y');
    NamedMutex mutex;
    EXPECT_EQ(mutex.Create(kName), NamedMutexStatus::AlreadyExists);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // waitpid has returned by now, so the holder is gone and its descriptors are closed. Straight
    // after the kill alone, the lock might still be held.
    EXPECT_EQ(mutex.Create(kName), NamedMutexStatus::Created);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(NamedMutexes, ProgramsStartedByTheHolderDoNotHoldIt)
{
    NamedMutex mutex;
    ASSERT_EQ(mutex.Create(kName), NamedMutexStatus::Created);
    Process child;
    // The sleep is far longer than the wait below, so a lock the child had kept would still be
    // held at the deadline.
    ASSERT_TRUE(child.Start("/bin/sh -c \"sleep 60\""));
    mutex.Close();
    // A sanitizer's spawn may return before the child has run its program, while the
    // child still has the descriptor that closes at exec; only a lock kept past that
    // moment is the fault.
    const uint64_t deadline = Platform::MonotonicMilliseconds() + TestSupport::DeadlineMs(1000);
    NamedMutexStatus status = mutex.Create(kName);
    // Only AlreadyExists is retried; another failure ends the loop at once and shows up in the
    // check below.
    while (status == NamedMutexStatus::AlreadyExists && Platform::MonotonicMilliseconds() < deadline) {
        Platform::SleepMilliseconds(5);
        status = mutex.Create(kName);
    }
    EXPECT_EQ(status, NamedMutexStatus::Created) << "the child must not have inherited the lock";
    ::kill(static_cast<pid_t>(child.GetId()), SIGKILL);
    int exitCode = 0;
    EXPECT_TRUE(child.Wait(5000, exitCode));
}

TEST_F(NamedMutexes, OnlyTheOwnerMakesNames)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the probe runs as another user, which only root can become";
    NamedMutex mutex;
    ASSERT_EQ(mutex.Create(kName), NamedMutexStatus::Created);
    // The lock folder is root's: another user can neither take a name first nor hold
    // one of root's.
    EXPECT_EQ(RunForked([] { return static_cast<int>(NamedMutex().Create("Global\\Other")); }, TestSupport::kNobody),
              static_cast<int>(NamedMutexStatus::UnsafeFolder));
    mutex.Close();
    ::chmod((RuntimeRoot() + "/lock/Global").c_str(), 0777);
    // The first Create made this folder with a mode it accepts, so the refusal comes from the
    // chmod alone.
    EXPECT_EQ(mutex.Create(kName), NamedMutexStatus::UnsafeFolder) << "a folder others may write is refused";

    // Local names are each session's own: another user's program takes a local name
    // in its own session while root's program holds the same one.
    NamedMutex local;
    ASSERT_EQ(local.Create("Local\\PanelPrevent"), NamedMutexStatus::Created);
    // The session folder has to belong to the other user, so root makes it and then gives it away.
    // The variable is set inside the forked child and leaves this process's own session as it was.
    const std::string session = (mRoots.Folder() / "session-of-nobody").string();
    ASSERT_EQ(::mkdir(session.c_str(), 0700), 0);
    ASSERT_EQ(::chown(session.c_str(), TestSupport::kNobody, TestSupport::kNobody), 0);
    EXPECT_EQ(RunForked(
                  [&] {
                      ::setenv(kSessionDirVariable, session.c_str(), 1);
                      return static_cast<int>(NamedMutex().Create("Local\\PanelPrevent"));
                  },
                  TestSupport::kNobody),
              static_cast<int>(NamedMutexStatus::Created));
}

} // namespace NamedMutexTests
