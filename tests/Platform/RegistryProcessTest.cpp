// The store as several processes share it: the service, the server, the client
// library and the panel each open it on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "Platform/Paths.h"
#include "Platform/Registry.h"
#include "tests/Platform/ChildProcess.h"
#include "tests/Platform/Child/ForeverText.h"
#include "tests/Platform/TempRoots.h"

namespace RegistryProcessTests {

using Platform::RegistryAccess;
using Platform::RegistryKey;
using Platform::RegistryRoot;
using Platform::RegistryStatus;
using Platform::RegistryValue;
using TestSupport::ChildProcess;
using TestSupport::RunChild;

// Cuts each unit down to one byte, which is right only for the ASCII texts these tests use.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A value that is missing or not a text gives a marker that matches none of the expected texts, so
// the comparison fails and shows why.
std::string ReadText(const RegistryKey& key, std::u16string_view name)
{
    RegistryValue value;
    std::u16string text;
    if (key.GetValue(name, value) != RegistryStatus::Ok || value.ReadText(text) != RegistryStatus::Ok)
        return "<unreadable>";
    return Narrow(text);
}

class RegistryProcesses : public ::testing::Test {
protected:
    TestSupport::TempRoots mRoots;
};

TEST_F(RegistryProcesses, WatchSeesAnotherProcessWrite)
{
    RegistryKey watched;
    // Nothing has made this key yet. Opening it for writing creates it, so there is something to
    // watch before the child writes.
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Instances\\Attached", RegistryAccess::Write, watched),
              RegistryStatus::Ok);
    std::mutex mutex;
    std::condition_variable fired;
    bool changed = false;
    ASSERT_EQ(watched.Watch(false,
                            [&] {
                                // The callback may run on another thread than the test, so the
                                // flag is set under the same mutex the wait below uses.
                                std::lock_guard lock(mutex);
                                changed = true;
                                fired.notify_all();
                            }),
              RegistryStatus::Ok);
    // The watch is in place before the child starts. The child spells the key in another case, and
    // the value is read back as "state", so both names have to match without regard to case across
    // processes. "2" selects the machine root.
    ASSERT_EQ(RunChild({"set", "2", "INSTANCES\\attached", "State", "on"}), "ok");
    std::unique_lock lock(mutex);
    // The child has finished by now and the change may already have been reported. The flag keeps
    // a notification that came before the wait from being lost.
    ASSERT_TRUE(fired.wait_for(lock, std::chrono::seconds(10), [&] { return changed; }));
    EXPECT_EQ(ReadText(watched, u"state"), "on");
}

TEST_F(RegistryProcesses, AKilledWriterLeavesEveryValueWhole)
{
    constexpr int kValues = 8;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ChildProcess child({"write-forever", "Crash", std::to_string(kValues)});
        ASSERT_TRUE(child.Started());
        // From this line on all eight values are expected to exist, so the count after the kill
        // does not depend on how far the writer got.
        ASSERT_EQ(child.ReadLine(), "ready");
        // Let it write for a while, at a different moment each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + 23 * attempt));
        child.Kill();
        // Shows that the kill ended the child, and not an error of its own before it.
        ASSERT_EQ(child.Wait(), 128 + SIGKILL);

        RegistryKey key;
        // Opened for reading first, to see the key just as the killed writer left it. Opening it
        // for writing clears up, and would hide a temporary file that shows as a value.
        ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Crash", RegistryAccess::Read, key),
                  RegistryStatus::Ok);
        std::vector<std::u16string> names;
        ASSERT_EQ(key.ListValues(names), RegistryStatus::Ok);
        EXPECT_EQ(names.size(), static_cast<size_t>(kValues)) << "no temporary file shows as a value";
        for (int index = 0; index < kValues; ++index) {
            SCOPED_TRACE(index);
            const std::string name = "v" + std::to_string(index);
            // The child builds its texts by the rule checked here, so a value cut short or mixed
            // from two writes is recognised, whichever round it comes from.
            EXPECT_TRUE(TestSupport::IsForeverText(ReadText(key, std::u16string(name.begin(), name.end())), index));
        }
        // The next writer to open the key leaves nothing of the killed one behind.
        ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Crash", RegistryAccess::Write, key),
                  RegistryStatus::Ok);
        // The folder is listed directly, because ListValues would not show temporary files. Their
        // names begin with a dot, which no stored value's file name does.
        for (const auto& entry : std::filesystem::directory_iterator(mRoots.RegistryFolder() / "HKLM" / "Crash"))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

TEST_F(RegistryProcesses, TwoWritersOfOneKeyLoseNeithersWrites)
{
    constexpr int kValues = 12;
    constexpr int kRounds = 6;
    // Both children run at the same time on a key neither finds ready made, so creating it is part
    // of the contest.
    ChildProcess first({"write-rounds", "Both\\Key", "first", std::to_string(kValues), std::to_string(kRounds)});
    ChildProcess second({"write-rounds", "Both\\Key", "second", std::to_string(kValues), std::to_string(kRounds)});
    ASSERT_EQ(first.ReadLine(), "ok done");
    ASSERT_EQ(second.ReadLine(), "ok done");

    RegistryKey key;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Both\\Key", RegistryAccess::Read, key),
              RegistryStatus::Ok);
    // Rounds count from 0, so after six of them "first0" must hold "first:5". An older round would
    // mean that a later write was lost.
    const std::string lastRound = ":" + std::to_string(kRounds - 1);
    for (const char* writer : {"first", "second"})
        for (int index = 0; index < kValues; ++index) {
            const std::string name = writer + std::to_string(index);
            EXPECT_EQ(ReadText(key, std::u16string(name.begin(), name.end())), writer + lastRound) << name;
        }
    std::vector<std::u16string> names;
    ASSERT_EQ(key.ListValues(names), RegistryStatus::Ok);
    // Twelve values of each writer and the shared one make 25.
    EXPECT_EQ(names.size(), static_cast<size_t>(2 * kValues + 1)) << "the shared name exists once, in one case";
    const std::string shared = ReadText(key, u"Shared");
    // Which of the two wrote last is left open, but the value has to be one of their texts in
    // full.
    EXPECT_TRUE(shared == "first" || shared == "second") << shared;
    RegistryKey parent;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Both", RegistryAccess::Read, parent),
              RegistryStatus::Ok);
    ASSERT_EQ(parent.ListSubKeys(names), RegistryStatus::Ok);
    // Two processes creating the key at once must end up with a single one.
    EXPECT_EQ(names, std::vector<std::u16string>{u"Key"});
}

TEST_F(RegistryProcesses, OnlyTheOwnerWritesTheMachineRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the probe runs as another user, which only root can become";
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Software\\Vendor", RegistryAccess::Write, key),
              RegistryStatus::Ok);
    ASSERT_EQ(key.SetValue(u"Path", RegistryValue::String(u"/opt/vendor")), RegistryStatus::Ok);
    const std::string nobody = "65534";

    // Reading is open to other users, so the refusals that follow concern writing alone.
    EXPECT_EQ(RunChild({"--uid", nobody, "get", "2", "Software\\Vendor", "Path"}), "ok /opt/vendor");
    EXPECT_EQ(RunChild({"--uid", nobody, "set", "2", "Software\\Vendor", "Path", "/tmp/evil"}), "access denied");
    // This key does not exist yet. The refusal has to come without creating it, which is checked
    // on disk below.
    EXPECT_EQ(RunChild({"--uid", nobody, "set", "2", "Software\\Other", "x", "y"}), "access denied");
    EXPECT_EQ(ReadText(key, u"Path"), "/opt/vendor");
    // The one entry is the file of "Path"; a temporary file of the refused write would make it
    // two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mRoots.RegistryFolder() / "HKLM" / "Software" / "Vendor"),
                            std::filesystem::directory_iterator()),
              1)
        << "a refused write leaves nothing behind";
    EXPECT_FALSE(std::filesystem::exists(mRoots.RegistryFolder() / "HKLM" / "Software" / "Other"));

    // Every user's own root is in that user's configuration home, made private there
    // by that user; no one else reads it.
    const std::filesystem::path home = mRoots.Folder() / "home-of-nobody";
    std::filesystem::create_directories(home);
    // The folder was made by root, and without this the child could not create its configuration
    // folder inside it.
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    ::setenv(Platform::kConfigHomeVariable, (home / ".config").c_str(), 1);
    EXPECT_EQ(RunChild({"--uid", nobody, "set", "1", "Prefs", "Window", "0,0,800,600"}), "ok");
    EXPECT_EQ(RunChild({"--uid", nobody, "get", "1", "Prefs", "Window"}), "ok 0,0,800,600");
    struct stat status {};
    ASSERT_EQ(::stat((home / ".config" / "koldivant" / "registry" / "HKCU").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    // The mask takes in the set-id and sticky bits too, so the mode must be 0700 and nothing more.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // A third user, neither root nor the owner, is given the same configuration home and still
    // cannot read the value just stored there.
    EXPECT_EQ(RunChild({"--uid", "65533", "get", "1", "Prefs", "Window"}), "access denied");
}

} // namespace RegistryProcessTests
