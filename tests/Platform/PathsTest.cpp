// The roots and the paths names map to, as every program of the suite finds them, and
// what a program says when it cannot reach one.
#include "Platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/NamedMutex.h"
#include "Platform/NamedPipe.h"
#include "Platform/Registry.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/TempRoots.h"

namespace PathsTests {

namespace fs = std::filesystem;
using namespace Platform;
using TestSupport::kNobody;
using TestSupport::RunForked;

// A user the user database does not know, so it has no home folder.
constexpr uid_t kUnlisted = 54321;

// Null removes the variable, while an empty string sets it to empty. The cases below need both,
// since a program can tell them apart.
void SetOrUnset(const char* name, const char* value)
{
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

// Runs `probe` in a child as `user` (this process's own when none), with its standard
// error on a pipe; the probe's answer and what it wrote there.
std::pair<int, std::string> RunForkedWithErrors(const std::function<int()>& probe, std::optional<uid_t> user = {})
{
    int errors[2];
    if (::pipe(errors) != 0)
        return {TestSupport::kProbeBroken, {}};
    // The child shares the pipe through the fork and puts its write end in place of standard
    // error. RunForked returns with the child's answer, so the reading starts only after the probe
    // is done, and what a probe writes has to fit in the pipe's buffer.
    const int code = RunForked(
        [&] {
            ::dup2(errors[1], STDERR_FILENO);
            return probe();
        },
        user.value_or(static_cast<uid_t>(-1)));
    ::close(errors[1]);
    // This process has just closed its own write end. While that was open, the loop would never
    // see the end of the data and would wait forever. A read of 0 or an error ends it.
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(errors[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(errors[0]);
    return {code, text};
}

// The four roots in one line, as a child running as `user` finds them.
std::string RootsAs(std::optional<uid_t> user)
{
    // Standard error serves as the way back for the text, as an exit code could not carry it. The
    // code is dropped: if the child fails, the text does not match what the caller expects.
    return RunForkedWithErrors(
               [] {
                   std::string config, session, problem;
                   const std::string line = StateRoot() + " " + RuntimeRoot() + " " +
                                            (UserConfigRoot(config, problem) ? config : "none") + " " +
                                            (SessionRoot(session, problem) ? session : "none");
                   // Standard error is not buffered, so the line is in the pipe however the child
                   // exits.
                   std::fputs(line.c_str(), stderr);
                   return 0;
               },
               user)
        .second;
}

TEST(Roots, TheMachinesAreTheSameForEveryUserAndEachUsersOwnAreTheirs)
{
    struct Case {
        const char* name;
        const char* state;
        const char* runtime;
        const char* configHome;
        const char* session;
        const char* home;
        // "~" stands for the home folder of the user the program runs as.
        const char* expected;
    };
    // The expected line gives the state, runtime, configuration and session roots in that order.
    // The first two are used as the variables give them, while the XDG folders get a folder of
    // their own below: /t/config becomes /t/config/koldivant. Configuration falls back to the home
    // folder, but a session root has no fallback and becomes "none".
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, nullptr, "/home/desk",
         "/var/lib/koldivant /run/koldivant /home/desk/.config/koldivant none"},
        {"every root moved", "/t/state", "/t/run", "/t/config", "/t/session", "/home/desk",
         "/t/state /t/run /t/config/koldivant /t/session/koldivant"},
        {"empty variables count as unset", "", "", "", "", "/home/desk",
         "/var/lib/koldivant /run/koldivant /home/desk/.config/koldivant none"},
        {"relative XDG folders count as unset", "/t/state", "/t/run", "config", "session", "/home/desk",
         "/t/state /t/run /home/desk/.config/koldivant none"},
        {"no HOME: the user database's home", nullptr, nullptr, nullptr, nullptr, nullptr,
         "/var/lib/koldivant /run/koldivant ~/.config/koldivant none"},
    };
    // No value stands for the user running the tests. The others are added only for root, since
    // other users cannot switch to them.
    std::vector<std::optional<uid_t>> users{std::nullopt};
    if (::geteuid() == 0)
        users.insert(users.end(), {kNobody, kUnlisted});
    // The roots' variables come back with these; HOME with the guard.
    TestSupport::TempRoots roots;
    // Puts HOME back on every way out of the test. The value is copied into a string because
    // setenv may invalidate the pointer from getenv, and `now` has to stand before `home`, whose
    // initialiser reads it.
    struct HomeBack {
        const char* now = std::getenv("HOME");
        std::optional<std::string> home = now != nullptr ? std::optional<std::string>(now) : std::nullopt;
        ~HomeBack() { SetOrUnset("HOME", home ? home->c_str() : nullptr); }
    } homeBack;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOrUnset(kStateDirVariable, c.state);
        SetOrUnset(kRuntimeDirVariable, c.runtime);
        SetOrUnset(kConfigHomeVariable, c.configHome);
        SetOrUnset(kSessionDirVariable, c.session);
        SetOrUnset("HOME", c.home);
        for (const std::optional<uid_t>& user : users) {
            const uid_t uid = user.value_or(::geteuid());
            SCOPED_TRACE("user " + std::to_string(uid));
            // Null for a user the database does not list, as is expected of kUnlisted.
            const passwd* entry = ::getpwuid(uid);
            std::string expected = c.expected;
            // With an entry only the '~' is replaced, so for a home of /root the word becomes
            // /root/.config/koldivant. Without one the whole word up to the next space becomes
            // "none", as such a user has no configuration root, and the line ends in "none none".
            if (const size_t tilde = expected.find('~'); tilde != std::string::npos) {
                if (entry != nullptr)
                    expected.replace(tilde, 1, entry->pw_dir);
                else
                    expected.replace(tilde, expected.find(' ', tilde) - tilde, "none");
            }
            EXPECT_EQ(RootsAs(user), expected);
        }
    }
}

TEST(Roots, NamesMapToTheRootOfTheirScope)
{
    struct Case {
        const char* name;
        bool pipe;
        // Below the runtime root, or below the session root when it starts with '~'.
        const char* path;
    };
    const Case cases[] = {
        {"\\\\.\\pipe\\SDeviceID_01", true, "pipe/SDeviceID_01"},
        {"\\\\.\\pipe\\Local\\Panel", true, "~pipe/Panel"},
        {"\\\\.\\PIPE\\local\\Panel2", true, "~pipe/Panel2"},
        {"Global\\SDeviceID_01", false, "lock/Global/SDeviceID_01"},
        {"Local\\PanelPrevent", false, "~lock/Local/PanelPrevent"},
        {"BarePrevent", false, "~lock/Local/BarePrevent"},
    };
    TestSupport::TempRoots roots;
    const fs::path session = roots.SessionFolder() / "koldivant";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string below = c.path;
        // The '~' is only a mark of this table and is cut off: "~pipe/Panel" is expected at
        // pipe/Panel below the session root.
        const fs::path expected =
            below.front() == '~' ? session / below.substr(1) : fs::path(roots.RuntimeRoot()) / below;
        // Both live until the end of the loop's turn, so the name is still held when its path is
        // looked for below.
        PipeListener listener;
        NamedMutex mutex;
        if (c.pipe) {
            std::string path;
            ASSERT_TRUE(PipePath(c.name, path));
            EXPECT_EQ(fs::path(path), expected);
            ASSERT_EQ(listener.Create(c.name, PipeMode::Byte), PipeStatus::Ok);
            PipeConnection client;
            EXPECT_EQ(ConnectPipe(c.name, PipeMode::Byte, client), PipeStatus::Ok);
        } else {
            ASSERT_EQ(mutex.Create(c.name), NamedMutexStatus::Created);
        }
        EXPECT_TRUE(fs::exists(expected));
        // The machine's names are for everyone to reach; a session's for its user.
        struct stat status {};
        // The folder holding the name is checked, not the name itself. The mask drops the file
        // type from st_mode and keeps the permissions with the set-id and sticky bits, so an extra
        // bit there fails too.
        ASSERT_EQ(::stat(expected.parent_path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, below.front() == '~' ? 0700u : 0755u);
    }

    // A session without a runtime folder has no session names; the machine's need none.
    // In a child, so that what it says is said there (once per process).
    const int noSession = RunForked([] {
        ::unsetenv(kSessionDirVariable);
        std::string path;
        PipeListener listener;
        PipeConnection connection;
        // Each step that goes wrong returns its own number, so the value of noSession tells which
        // one it was. The variable is removed in the child only and stays set in this process.
        if (PipePath("\\\\.\\pipe\\Local\\Panel", path))
            return 1;
        if (listener.Create("\\\\.\\pipe\\Local\\Panel", PipeMode::Byte) != PipeStatus::NoSessionFolder ||
            ConnectPipe("\\\\.\\pipe\\Local\\Panel", PipeMode::Byte, connection) != PipeStatus::NoSessionFolder)
            return 2;
        if (NamedMutex().Create("Local\\PanelPrevent") != NamedMutexStatus::NoSessionFolder)
            return 3;
        // A name of the machine has to work in the very process where the session's names were
        // just refused.
        return NamedMutex().Create("Global\\Other") == NamedMutexStatus::Created ? 0 : 4;
    });
    EXPECT_EQ(noSession, 0);
}

TEST(Roots, AProgramThatCannotReachARootSaysWhichFolderAndWhy)
{
    struct Case {
        const char* name;
        bool asNobody;
        // Runs in this process, before the fork, and so as root. It sets up folders and variables
        // that the child then meets, possibly as another user.
        std::function<void(const TestSupport::TempRoots&)> arrange;
        std::function<int()> probe;
        // The status of the second attempt as a number, since a probe can hand back only an int.
        int expected;
        // What the program writes, once however often it tries; "$ROOT" stands for
        // the test's folder.
        std::string said;
    };
    // Both attempts run in the same child, so a message written at each failure would show up
    // twice in the text. The answer is the second attempt's, which shows that staying silent does
    // not turn the failure into success.
    auto tryTwice = [](const std::function<int()>& attempt) {
        return [attempt] {
            attempt();
            return attempt();
        };
    };
    // Asks for write access, which makes the key where it is missing. The case with the closed
    // state root uses it that way, to have a record to read.
    auto writeMachineKey = [] {
        RegistryKey key;
        return static_cast<int>(RegistryKey::Open(RegistryRoot::LocalMachine, u"Software", RegistryAccess::Write, key));
    };
    auto readMachineKey = [] {
        RegistryKey key;
        return static_cast<int>(RegistryKey::Open(RegistryRoot::LocalMachine, u"Software", RegistryAccess::Read, key));
    };
    auto openUserKey = [] {
        RegistryKey key;
        return static_cast<int>(RegistryKey::Open(RegistryRoot::CurrentUser, u"Prefs", RegistryAccess::Read, key));
    };
    // Each message names the root, the variable that moves it, the folder concerned and the
    // reason. Folders that cannot be made or entered give the system's reason, while a folder of
    // the wrong owner is turned down by comparing users.
    const Case cases[] = {
        {"another user's server makes a machine name in root's runtime root", true,
         [](const TestSupport::TempRoots& roots) {
             // As the driver host leaves it.
             fs::create_directory(roots.RuntimeRoot());
             ::chmod(roots.RuntimeRoot().c_str(), 0755);
         },
         tryTwice([] { return static_cast<int>(NamedMutex().Create("Global\\Mine")); }),
         static_cast<int>(NamedMutexStatus::Failed),
         "the runtime root (KOLDIVANT_RUNTIME_DIR): $ROOT/run/lock cannot be made: Permission denied\n"},
        {"another user's server where root's server made the names", true,
         [](const TestSupport::TempRoots&) { ASSERT_EQ(NamedMutex().Create("Global\\Taken"), NamedMutexStatus::Created); },
         tryTwice([] { return static_cast<int>(NamedMutex().Create("Global\\Mine")); }),
         static_cast<int>(NamedMutexStatus::UnsafeFolder),
         "the runtime root (KOLDIVANT_RUNTIME_DIR): $ROOT/run/lock belongs to user 0, not to this user (65534), so "
         "it is not used\n"},
        {"another user writes the machine's registry before anyone made it", true,
         [](const TestSupport::TempRoots&) {}, tryTwice(writeMachineKey),
         static_cast<int>(RegistryStatus::AccessDenied),
         "the state root (KOLDIVANT_STATE_DIR): $ROOT/state cannot be made: Permission denied\n"},
        {"a client reads records in a state root only its owner may enter", true,
         [=](const TestSupport::TempRoots& roots) {
             // The record has to exist first, and only then is the folder closed to others. The
             // reader thus meets a key it may not reach, which must be reported as denied access
             // and not as a missing key.
             ASSERT_EQ(writeMachineKey(), static_cast<int>(RegistryStatus::Ok));
             ::chmod(roots.StateRoot().c_str(), 0700);
         },
         tryTwice(readMachineKey), static_cast<int>(RegistryStatus::AccessDenied),
         "the state root (KOLDIVANT_STATE_DIR): $ROOT/state/registry/HKLM cannot be opened: Permission denied\n"},
        {"a user's keys in a folder of another user", false,
         [](const TestSupport::TempRoots& roots) {
             RegistryKey key;
             ASSERT_EQ(RegistryKey::Open(RegistryRoot::CurrentUser, u"Prefs", RegistryAccess::Write, key), RegistryStatus::Ok);
             // Only the owner of this one folder changes. The probe runs as root, whom permission
             // bits do not stop, so the refusal has to come from the check of the owner.
             ASSERT_EQ(::chown(roots.UserRegistryFolder().c_str(), kNobody, kNobody), 0);
         },
         tryTwice(openUserKey), static_cast<int>(RegistryStatus::AccessDenied),
         "the user's configuration root (XDG_CONFIG_HOME): $ROOT/config/koldivant/registry/HKCU belongs to user "
         "65534, not to this user (0), so it is not used\n"},
        {"a session name in a session folder of another user", false,
         [](const TestSupport::TempRoots& roots) {
             // Here the owner changes on the folder XDG_RUNTIME_DIR names, one level above the
             // session root itself. The message accordingly names $ROOT/session.
             ASSERT_EQ(::chown(roots.SessionFolder().c_str(), kNobody, kNobody), 0);
         },
         tryTwice([] { return static_cast<int>(NamedMutex().Create("Local\\PanelPrevent")); }),
         static_cast<int>(NamedMutexStatus::UnsafeFolder),
         "the session root (XDG_RUNTIME_DIR): $ROOT/session belongs to user 65534, not to this user (0), so it is "
         "not used\n"},
        {"a session name in a session without a runtime folder", false,
         [](const TestSupport::TempRoots&) { ::unsetenv(kSessionDirVariable); },
         tryTwice([] { return static_cast<int>(NamedMutex().Create("Local\\PanelPrevent")); }),
         static_cast<int>(NamedMutexStatus::NoSessionFolder),
         "the session root (XDG_RUNTIME_DIR): there is none: XDG_RUNTIME_DIR is not set to an absolute folder, so "
         "this session has no place for session-local names\n"},
    };
    // The expected texts also depend on this: they give user 0 as the one running the tests.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the probes run as another user or change owners, which only root can do";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New folders for each case, so that owners, modes and variables changed by one
        // arrangement do not reach the next. They have to exist before arrange, which works on
        // them.
        TestSupport::TempRoots roots;
        c.arrange(roots);
        std::string said = c.said;
        // The folder differs from case to case, so it is filled in only now. The case without a
        // session folder names none and is left as it is.
        if (const size_t root = said.find("$ROOT"); root != std::string::npos)
            said.replace(root, 5, roots.Folder().string());
        const auto [code, text] = RunForkedWithErrors(c.probe, c.asNobody ? std::optional<uid_t>(kNobody) : std::nullopt);
        EXPECT_EQ(code, c.expected);
        // The whole text is compared, so a repeated message or any other output fails as much as a
        // wrong one.
        EXPECT_EQ(text, said);
    }
}

} // namespace PathsTests
