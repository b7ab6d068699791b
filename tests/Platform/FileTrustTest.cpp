/*
 * Checks which program files OpenTrustedProgram accepts, and that Process then starts exactly the
 * file that was accepted. Each test copies system programs into a temporary folder, changes the
 * mode or owner of a file or folder there, and compares the returned status. On success the
 * TrustedProgram holds the opened file and is what Process::Start takes, so opening comes before
 * starting. Giving files to another user needs root, so those parts are skipped for other users.
 */
#include "Platform/FileTrust.h"
#include "Platform/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/TempRoots.h"

namespace FileTrustTests {

namespace fs = std::filesystem;
using Platform::FileTrustStatus;

// A folder below the temporary folder with copies of a few system programs in it.
class FileTrust : public ::testing::Test {
protected:
    // Sets mode 0755 outright, so every copy begins runnable and writable by its owner alone,
    // whatever the source file or an earlier step had. A second call for the same name overwrites
    // the copy.
    fs::path Program(const char* system, const fs::path& name)
    {
        const fs::path path = mRoots.Folder() / name;
        fs::create_directories(path.parent_path());
        fs::copy_file(system, path, fs::copy_options::overwrite_existing);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    TestSupport::TempRoots mRoots;
};

TEST_F(FileTrust, RefusesWhatOthersCouldHaveWritten)
{
    struct Case {
        const char* name;
        const char* program; // below the test folder
        const char* changed; // what the case makes unsafe, below the test folder ("" for none)
        mode_t mode;
        uid_t owner;
        FileTrustStatus expected;
        const char* reasonPart;
    };
    const uid_t me = ::geteuid();
    // One departure per row from a program that is accepted: 0775 adds the group's write bit, 0757
    // that of others. In the sticky row, 01777 is the mode of a shared temporary folder; the
    // sticky bit stops other users from replacing entries, but not the folder's owner, so a
    // foreign owner is still refused.
    const Case cases[] = {
        {"safe", "bin/prog", "", 0, me, FileTrustStatus::Trusted, ""},
        {"file writable by its group", "bin/prog", "bin/prog", 0775, me, FileTrustStatus::Untrusted, "writable by its group"},
        {"file writable by others", "bin/prog", "bin/prog", 0757, me, FileTrustStatus::Untrusted, "writable by others"},
        {"folder writable by others", "open/prog", "open", 0777, me, FileTrustStatus::Untrusted, "open is writable by others"},
        {"folder writable by its group", "grp/prog", "grp", 0775, me, FileTrustStatus::Untrusted, "is writable by its group"},
        {"file of another user", "bin/prog", "bin/prog", 0755, TestSupport::kNobody, FileTrustStatus::Untrusted, "belongs to user 65534"},
        {"folder of another user", "theirs/prog", "theirs", 0755, TestSupport::kNobody, FileTrustStatus::Untrusted, "belongs to user"},
        {"sticky folder of another user", "tmpish/prog", "tmpish", 01777, TestSupport::kNobody, FileTrustStatus::Untrusted, "belongs to user"},
        {"not executable", "bin/prog", "bin/prog", 0644, me, FileTrustStatus::NotAProgram, "may not be run"},
    };
    bool givenAway = false; // a row that gives a file to another user, which only root can
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != me && me != 0) {
            // Only this row is passed over. The skip is reported after the loop, so the rows that
            // need no root are still checked.
            givenAway = true;
            continue;
        }
        const fs::path program = Program("/usr/bin/true", c.program);
        if (*c.changed != '\0') {
            const fs::path changed = mRoots.Folder() / c.changed;
            ASSERT_EQ(::chmod(changed.c_str(), c.mode), 0);
            if (c.owner != me) {
                // A group of -1 leaves the group as it is, so only the owner changes.
                ASSERT_EQ(::chown(changed.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
            }
        }
        Platform::TrustedProgram trusted;
        std::string reason;
        EXPECT_EQ(Platform::OpenTrustedProgram(program.string(), trusted, reason), c.expected) << reason;
        // A refused program must not leave an open file that could be started.
        EXPECT_EQ(trusted.IsOpen(), c.expected == FileTrustStatus::Trusted);
        // An empty reasonPart is found at position 0 of any string, so the accepted row puts no
        // demand on the reason.
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
        // Several rows share "bin". Removing the row's folder keeps its changed mode and owner out
        // of the next one.
        fs::remove_all(mRoots.Folder() / fs::path(c.program).parent_path());
    }
    if (givenAway)
        GTEST_SKIP() << "the rows of another user's files need root, which may give a file away";
}

TEST_F(FileTrust, NamesWhatIsMissingOrNoProgram)
{
    const fs::path program = Program("/usr/bin/true", "bin/prog");
    struct Case {
        std::string path;
        FileTrustStatus expected;
    };
    // The first row lacks only the file, the second its folder too. A relative or empty path gives
    // NotAProgram, not Missing: it is refused for its form.
    const Case cases[] = {
        {(mRoots.Folder() / "bin/none").string(), FileTrustStatus::Missing},
        {(mRoots.Folder() / "nofolder/prog").string(), FileTrustStatus::Missing},
        {(mRoots.Folder() / "bin").string(), FileTrustStatus::NotAProgram},
        {"bin/prog", FileTrustStatus::NotAProgram},
        {"", FileTrustStatus::NotAProgram},
        {"/", FileTrustStatus::NotAProgram},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Platform::TrustedProgram trusted;
        std::string reason;
        EXPECT_EQ(Platform::OpenTrustedProgram(c.path, trusted, reason), c.expected);
        EXPECT_FALSE(reason.empty());
    }
}

TEST_F(FileTrust, ResolvesLinksAndChecksWhereTheyLead)
{
    const fs::path program = Program("/usr/bin/true", "bin/prog");
    fs::create_directories(mRoots.Folder() / "links");
    fs::create_symlink(program, mRoots.Folder() / "links/prog");
    Platform::TrustedProgram trusted;
    std::string reason;
    ASSERT_EQ(Platform::OpenTrustedProgram((mRoots.Folder() / "links/prog").string(), trusted, reason), FileTrustStatus::Trusted);
    // The path kept is the file the link leads to, not the link. canonical() is applied to the
    // expected side because the temporary folder may itself lie behind a link.
    EXPECT_EQ(trusted.GetPath(), fs::canonical(program).string());

    ::chmod((mRoots.Folder() / "bin").c_str(), 0777);
    // Only the target's folder was opened to others; the folder with the link is unchanged.
    // Checking just the path as given would miss it.
    EXPECT_EQ(Platform::OpenTrustedProgram((mRoots.Folder() / "links/prog").string(), trusted, reason), FileTrustStatus::Untrusted);
}

TEST_F(FileTrust, AFileOfTheServicesOwnUserIsTrustedByThatUserOnly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the program is given to another user, which only root can do";
    const fs::path folder = mRoots.Folder() / "own";
    const fs::path program = Program("/usr/bin/true", "own/prog");
    // Folder and file both change hands, since a foreign owner of either is enough for a refusal.
    ASSERT_EQ(::chown(folder.c_str(), TestSupport::kNobody, TestSupport::kNobody), 0);
    ASSERT_EQ(::chown(program.c_str(), TestSupport::kNobody, TestSupport::kNobody), 0);
    const auto probe = [&] {
        Platform::TrustedProgram trusted;
        std::string reason;
        return static_cast<int>(Platform::OpenTrustedProgram(program.string(), trusted, reason));
    };
    // The same file gets two answers: accepted when the probe runs as its owner, refused when it
    // runs as root, because the owner is then another user.
    EXPECT_EQ(TestSupport::RunForked(probe, TestSupport::kNobody), static_cast<int>(FileTrustStatus::Trusted));
    EXPECT_EQ(TestSupport::RunForked(probe), static_cast<int>(FileTrustStatus::Untrusted));
}

TEST_F(FileTrust, StartsTheFileThatWasCheckedWithItsArgumentsWhole)
{
    const fs::path program = Program("/usr/bin/true", "bin/prog");
    Platform::TrustedProgram trusted;
    std::string reason;
    ASSERT_EQ(Platform::OpenTrustedProgram(program.string(), trusted, reason), FileTrustStatus::Trusted);
    // Swapped after the check: what starts is still the checked file.
    Program("/usr/bin/false", "bin/swap");
    // The rename puts a new file under the old path, while the opened one lives on. `true` exits
    // with 0 and `false` with 1, so the exit code below tells which of them ran.
    fs::rename(mRoots.Folder() / "bin/swap", program);
    Platform::Process process;
    ASSERT_TRUE(process.Start(trusted, {program.string()}));
    int exitCode = -1;
    ASSERT_TRUE(process.Wait(10000, exitCode));
    EXPECT_EQ(exitCode, 0);

    // Quotes, spaces and backslashes reach the program as they are: `test a = a` is true.
    const fs::path test = Program("/usr/bin/test", "bin/test");
    // The same object is opened again and now stands for the second program.
    ASSERT_EQ(Platform::OpenTrustedProgram(test.string(), trusted, reason), FileTrustStatus::Trusted);
    const std::string tricky = "a \"b\" \\\"c\\ d";
    Platform::Process compare;
    ASSERT_TRUE(compare.Start(trusted, {test.string(), tricky, "=", tricky}));
    ASSERT_TRUE(compare.Wait(10000, exitCode));
    EXPECT_EQ(exitCode, 0);
}

TEST_F(FileTrust, StartedProgramTakesSignalsThisProcessBlocks)
{
    const fs::path sleep = Program("/usr/bin/sleep", "bin/sleep");
    Platform::TrustedProgram trusted;
    std::string reason;
    ASSERT_EQ(Platform::OpenTrustedProgram(sleep.string(), trusted, reason), FileTrustStatus::Trusted);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t previous;
    // A blocked signal stays blocked across fork and exec. If Start passed the mask on, SIGTERM
    // would stay pending in the child and sleep would run its full 30 seconds.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &previous), 0);
    Platform::Process process;
    const bool started = process.Start(trusted, {sleep.string(), "30"});
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Asserted only after the mask is restored: a failed ASSERT returns at once and would leave
    // SIGTERM blocked for the tests that follow.
    ASSERT_TRUE(started);
    ::kill(static_cast<pid_t>(process.GetId()), SIGTERM);
    int exitCode = -1;
    ASSERT_TRUE(process.Wait(10000, exitCode));
    // An end by signal is reported as shells do it, 128 plus the signal number: 128 + 15 = 143 for
    // SIGTERM.
    EXPECT_EQ(exitCode, 128 + SIGTERM);
}

} // namespace FileTrustTests
