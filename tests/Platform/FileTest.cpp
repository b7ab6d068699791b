// Files replaced whole, alone or several as one save: what lands in place, with which
// permissions, what a failure leaves, and the temporary files of writers that were killed.
#include "Platform/File.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/SmallDisk.h"

namespace FileTests {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so an empty result does not prove that the
// file exists. Binary mode keeps the bytes as they are.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are in the file before the caller's next step; a failed write is not reported.
void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Names of files and folders directly in the folder, hidden ones included, so a forgotten
// temporary shows up. The set makes the comparison independent of the order in which the system
// lists them.
std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The id of a process that has ended, as a writer killed before its rename left it.
pid_t DeadProcessId()
{
    // The child ends with _exit, which skips the exit handlers and stream buffers it shares by
    // copy with the test process.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    // Until it is waited for, an ended child stays in the process table and its id still counts as
    // existing. A failed fork returns -1, which callers must rule out before they use the id.
    if (dead > 0)
        ::waitpid(dead, nullptr, 0);
    return dead;
}

// The mask 07777 drops the file type and keeps the permission, set-id and sticky bits. A path that
// stat can't reach gives 0. Links are followed.
mode_t Permissions(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The umask belongs to the whole process and can only be read by setting it. The destructor puts
// the old one back even when a failed ASSERT leaves the test early, so later tests don't inherit
// it.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : mPrevious(::umask(mask)) {}
    ~UmaskScope() { ::umask(mPrevious); }

private:
    mode_t mPrevious;
};

// The tests work in a "files" folder of their own, so that the "disk" folder some of them create
// beside it does not appear when Entries lists Folder().
class ReplaceFileContentsTest : public ::testing::Test {
protected:
    fs::path Path(const char* name) const { return mRoots.Folder() / "files" / name; }
    fs::path Folder() const { return mRoots.Folder() / "files"; }
    void SetUp() override { fs::create_directories(Folder()); }

    TestSupport::TempRoots mRoots;
};

TEST_F(ReplaceFileContentsTest, PutsTheWholeContentInPlace)
{
    struct Case {
        const char* name;
        const char* before; // nullptr: no file yet
        std::string bytes;
    };
    // The third row passes its length, 4, because its first byte is zero: built from the pointer
    // alone, the string would be empty. Its \r\n and \xFF would show a text conversion on the way.
    const Case kCases[] = {
        {"a new file", nullptr, "settings\r\n"},
        {"a longer file replaced by a shorter one", "0123456789abcdef", "xy"},
        {"bytes of every value", "old", std::string("\0\r\n\xFF", 4)},
        {"an empty content", "old", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path path = Path("Settings.ini");
        // Each row starts from its own "before" state, not from the file the previous row left.
        fs::remove(path);
        if (c.before != nullptr)
            WriteBytes(path, c.before);
        EXPECT_EQ(Platform::ReplaceFileContents(path.string(), c.bytes), 0);
        EXPECT_EQ(ReadBytes(path), c.bytes);
        EXPECT_EQ(Entries(Folder()), std::set<std::string>{"Settings.ini"}) << "no temporary file is left";
    }

    // Backslashes separate folders, as in paths code written for Windows builds.
    fs::create_directories(Folder() / "sub");
    // A backslash is an ordinary character in a Linux file name. Taken literally, this path would
    // create one file called "files\sub\x.bin" next to the folder, and the read below would find
    // nothing in sub.
    EXPECT_EQ(Platform::ReplaceFileContents(Folder().string() + "\\sub\\x.bin", "x"), 0);
    EXPECT_EQ(ReadBytes(Folder() / "sub" / "x.bin"), "x");

    // A link in the file's place is replaced, never written through.
    WriteBytes(Path("target"), "kept");
    fs::create_symlink(Path("target"), Path("link"));
    EXPECT_EQ(Platform::ReplaceFileContents(Path("link").string(), "new"), 0);
    // Reading follows links, so the content alone can't tell a new file from one written through
    // the link. This check and the unchanged target settle it together.
    EXPECT_FALSE(fs::is_symlink(Path("link")));
    EXPECT_EQ(ReadBytes(Path("link")), "new");
    EXPECT_EQ(ReadBytes(Path("target")), "kept");
}

TEST_F(ReplaceFileContentsTest, PermissionsAreExactOrWhatTheUmaskLeaves)
{
    struct Case {
        const char* name;
        mode_t umask;
        int permissions;
        mode_t expected;
    };
    // A permissions value of -1 means the default, 0666 less the umask: 0666 without 022 is 0644,
    // without 077 it is 0600. The third row can't be met by the mode given at creation, since
    // umask 077 would cut 0644 down to 0600.
    const Case kCases[] = {
        {"default under 022", 022, -1, 0644},
        {"default under 077", 077, -1, 0600},
        {"asked for, whatever the umask", 077, 0644, 0644},
        {"asked for, tighter than the umask", 022, 0600, 0600},
    };
    // The file of the previous row stays in place, so the rows also show that its permissions are
    // not carried over: the second expects 0600 where a 0644 file stood, the third 0644 where a
    // 0600 one did.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UmaskScope mask(c.umask);
        ASSERT_EQ(Platform::ReplaceFileContents(Path("unit").string(), "x", {.permissions = c.permissions,
                                                                            .temporaryPrefix = {}}),
                  0);
        EXPECT_EQ(Permissions(Path("unit")), c.expected);
    }
}

TEST_F(ReplaceFileContentsTest, FailuresLeaveTheOldFileAndNoTemporary)
{
    fs::create_directories(Path("Folder.ini") / "inside");
    WriteBytes(Path("Settings.ini"), "old");
    struct Case {
        const char* name;
        std::string path;
        int error;
    };
    // The second path ends in a separator, so no file name is left to write to, and the result is
    // EINVAL although the folder itself exists.
    const Case kCases[] = {
        {"a folder that does not exist", (Folder() / "none" / "Settings.ini").string(), ENOENT},
        {"a path that names a folder", Folder().string() + "/", EINVAL},
        {"a folder in the file's place", Path("Folder.ini").string(), EISDIR},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::ReplaceFileContents(c.path, "new"), c.error);
    }
    EXPECT_EQ(Entries(Folder()), (std::set<std::string>{"Folder.ini", "Settings.ini"}));
    EXPECT_EQ(ReadBytes(Path("Settings.ini")), "old");

    // A folder the writer may not change: the file stays, and the reason is the system's.
    EXPECT_EQ(TestSupport::RunWithoutWriteRight(
                  Folder().string(), [&] { return Platform::ReplaceFileContents(Path("Settings.ini").string(), "new"); }),
              EACCES);
    // Creating a temporary and renaming it both change the folder, so the right that counts is the
    // folder's, not the old file's.
    EXPECT_EQ(ReadBytes(Path("Settings.ini")), "old");

    // A full disk refuses the bytes, not the file's creation: the old file is whole.
    const fs::path diskFolder = mRoots.Folder() / "disk";
    TestSupport::SmallDisk disk(diskFolder.string());
    if (!disk.Ready())
        QS_SKIP_OR_FAIL_IN_CI(disk.Why());
    WriteBytes(diskFolder / "Settings.ini", "old");
    ASSERT_TRUE(disk.Fill());
    // Taken after Fill, so that anything Fill itself puts in the folder belongs to both sides of
    // the comparison.
    const std::set<std::string> before = Entries(diskFolder);
    // 64 * 1024 is 65536 bytes, which need new blocks on a disk that has none to give.
    EXPECT_EQ(Platform::ReplaceFileContents((diskFolder / "Settings.ini").string(), std::string(64 * 1024, 'x')),
              ENOSPC);
    EXPECT_EQ(ReadBytes(diskFolder / "Settings.ini"), "old");
    EXPECT_EQ(Entries(diskFolder), before);
    // The same path works once there is room, so the failed attempt left nothing that stands in
    // the way of the next.
    disk.Free();
    EXPECT_EQ(Platform::ReplaceFileContents((diskFolder / "Settings.ini").string(), "new"), 0);
    EXPECT_EQ(ReadBytes(diskFolder / "Settings.ini"), "new");
}

TEST_F(ReplaceFileContentsTest, TemporariesOfKilledWritersAreSwept)
{
    // A writer that ended without its rename: its process id no longer runs.
    const pid_t dead = DeadProcessId();
    // A failed fork would give -1 and names that no writer produces, and the test would then check
    // nothing.
    ASSERT_GT(dead, 0);
    const std::string deadId = std::to_string(dead);
    // The parent process is running for certain, and its id differs from that of this process,
    // which does the sweeping.
    const std::string liveId = std::to_string(::getppid());

    // A temporary is named after its target: a dot, the file name, ".tmp-", the writer's process
    // id and two more numbers. Each name here departs from a sweepable one in a single part: the
    // id, the file name, an id that is no number, or the leading dot.
    const std::string kept[] = {
        ".Settings.ini.tmp-" + liveId + "-1-1",  // a writer still at work
        ".Other.ini.tmp-" + deadId + "-1-1",     // another file's
        ".Settings.ini.tmp-x-1-1",               // not a writer's name
        "Settings.ini.tmp-" + deadId + "-1-1",   // not hidden: not ours
    };
    // The last two numbers differ from those above, so the match can't rest on them. With process
    // id 4711 the name is ".Settings.ini.tmp-4711-7-12345".
    const std::string swept = ".Settings.ini.tmp-" + deadId + "-7-12345";
    for (const std::string& name : kept)
        WriteBytes(Folder() / name, "half");
    WriteBytes(Folder() / swept, "half");

    // There is no separate call for the sweep: replacing a file also clears what dead writers of
    // that same file left.
    ASSERT_EQ(Platform::ReplaceFileContents(Path("Settings.ini").string(), "new"), 0);
    // The exact set catches both mistakes, a leftover that stays and a kept file that is removed.
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert("Settings.ini");
    EXPECT_EQ(Entries(Folder()), expected);
}

// Several files of one save share the fixture's folder.
using StagedFilesTest = ReplaceFileContentsTest;

TEST_F(StagedFilesTest, ACommitReplacesEveryStagedFileAndNothingBefore)
{
    fs::create_directories(Folder() / "sub");
    WriteBytes(Path("a.skn"), "old a");
    WriteBytes(Folder() / "sub" / "b.skn", "old b");

    // Stage writes the content to a temporary beside its target and Commit renames the temporaries
    // into place. Until then the targets must read as before, which the checks between the two
    // confirm.
    Platform::StagedFiles files;
    ASSERT_EQ(files.Stage(Path("a.skn").string(), "first a"), 0);
    ASSERT_EQ(files.Stage(Folder().string() + "\\sub\\b.skn", "new b"), 0);
    ASSERT_EQ(files.Stage(Path("c.skn").string(), "new c"), 0);
    // A later stage of one place is the one that lands there.
    ASSERT_EQ(files.Stage(Path("a.skn").string(), "new a"), 0);
    // Four calls but three places: the second stage of a.skn takes over the first one's entry.
    EXPECT_EQ(files.GetCount(), 3u);
    EXPECT_EQ(ReadBytes(Path("a.skn")), "old a");
    EXPECT_EQ(ReadBytes(Folder() / "sub" / "b.skn"), "old b");
    EXPECT_FALSE(fs::exists(Path("c.skn")));
    // The temporary for b.skn lies in sub and is not counted here. A fifth entry would mean that
    // the temporary holding "first a" was left behind.
    EXPECT_EQ(Entries(Folder()).size(), 4u) << "a.skn, sub and one temporary for each of a and c";

    EXPECT_EQ(files.Commit(), 0);
    // A commit empties the list, so the object holds nothing more to rename or remove.
    EXPECT_EQ(files.GetCount(), 0u);
    EXPECT_EQ(ReadBytes(Path("a.skn")), "new a");
    EXPECT_EQ(ReadBytes(Folder() / "sub" / "b.skn"), "new b");
    EXPECT_EQ(ReadBytes(Path("c.skn")), "new c");
    EXPECT_EQ(Entries(Folder()), (std::set<std::string>{"a.skn", "c.skn", "sub"}));
    EXPECT_EQ(Entries(Folder() / "sub"), std::set<std::string>{"b.skn"});
}

TEST_F(StagedFilesTest, AFailedStageLeavesEveryTargetAsItWas)
{
    fs::create_directories(Path("Folder.skn") / "inside");
    WriteBytes(Path("a.skn"), "old a");
    struct Case {
        const char* name;
        std::string path;
        int error;
    };
    const Case kCases[] = {
        {"a folder that does not exist", (Folder() / "none" / "b.skn").string(), ENOENT},
        {"a path that names a folder", Folder().string() + "/", EINVAL},
        {"a folder in the file's place", Path("Folder.skn").string(), EISDIR},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        {
            // The block ends without a commit. Its end destroys the object, which has to remove
            // the temporary of a.skn, so the folder is checked only after it.
            Platform::StagedFiles files;
            ASSERT_EQ(files.Stage(Path("a.skn").string(), "new a"), 0);
            EXPECT_EQ(files.Stage(c.path, "new"), c.error);
            // The refused stage adds nothing, and the one before it stays staged.
            EXPECT_EQ(files.GetCount(), 1u);
        }
        EXPECT_EQ(ReadBytes(Path("a.skn")), "old a");
        EXPECT_EQ(Entries(Folder()), (std::set<std::string>{"Folder.skn", "a.skn"})) << "no temporary is left";
    }

    // A folder the writer may not change, after one it may: the reason is the system's.
    fs::create_directories(Folder() / "open");
    ::chmod((Folder() / "open").c_str(), 0777);
    // The folder was opened to everyone above, so the first stage succeeds without the write right
    // and the refusal can only come from the second.
    WriteBytes(Folder() / "open" / "b.skn", "old b");
    EXPECT_EQ(TestSupport::RunWithoutWriteRight(Folder().string(),
                                                [&] {
                                                    Platform::StagedFiles files;
                                                    // -1 is no errno value, so a failure of this first
                                                    // stage can't pass for the expected EACCES.
                                                    if (files.Stage((Folder() / "open" / "b.skn").string(), "new b") != 0)
                                                        return -1;
                                                    return files.Stage(Path("a.skn").string(), "new a");
                                                }),
              EACCES);
    EXPECT_EQ(ReadBytes(Folder() / "open" / "b.skn"), "old b");
    // The lambda's StagedFiles goes out of scope on the failing return too, and takes the
    // temporary of b.skn with it.
    EXPECT_EQ(Entries(Folder() / "open"), std::set<std::string>{"b.skn"});

    // A rename refused at the commit: the files before it are in place, the rest are not
    // and leave nothing behind.
    {
        Platform::StagedFiles files;
        ASSERT_EQ(files.Stage(Path("a.skn").string(), "new a"), 0);
        ASSERT_EQ(files.Stage(Path("late.skn").string(), "late"), 0);
        ASSERT_EQ(files.Stage(Path("c.skn").string(), "new c"), 0);
        // Made after the stages, because Stage itself refuses a target that is a folder. Only the
        // rename in Commit can meet this one.
        fs::create_directories(Path("late.skn") / "inside");
        // Files land in the order they were staged: a.skn is renamed, late.skn fails with EISDIR,
        // and c.skn is not tried. What has landed is not taken back, so a failed commit can leave
        // a save half in place.
        EXPECT_EQ(files.Commit(), EISDIR);
        // A failed commit empties the list as well, so calling it again would not resume with
        // c.skn.
        EXPECT_EQ(files.GetCount(), 0u);
    }
    EXPECT_EQ(ReadBytes(Path("a.skn")), "new a");
    EXPECT_EQ(Entries(Folder()), (std::set<std::string>{"Folder.skn", "a.skn", "late.skn", "open"}));

    // A full disk refuses the bytes of the second file: the first one's target is whole too.
    const fs::path diskFolder = mRoots.Folder() / "disk";
    TestSupport::SmallDisk disk(diskFolder.string());
    if (!disk.Ready())
        QS_SKIP_OR_FAIL_IN_CI(disk.Why());
    WriteBytes(diskFolder / "b.skn", "old b");
    ASSERT_TRUE(disk.Fill());
    const std::set<std::string> before = Entries(diskFolder);
    {
        Platform::StagedFiles files;
        // This target lies outside the filled disk, so its stage succeeds and the failure comes
        // from the second file alone.
        ASSERT_EQ(files.Stage(Path("a.skn").string(), "newer a"), 0);
        EXPECT_EQ(files.Stage((diskFolder / "b.skn").string(), std::string(64 * 1024, 'x')), ENOSPC);
    }
    // "new a" is what the partial commit above left there; "newer a" would mean that a stage had
    // reached its target.
    EXPECT_EQ(ReadBytes(Path("a.skn")), "new a");
    EXPECT_EQ(ReadBytes(diskFolder / "b.skn"), "old b");
    EXPECT_EQ(Entries(diskFolder), before);
}

TEST_F(StagedFilesTest, TemporariesOfACrashedSaveAreSwept)
{
    const pid_t dead = DeadProcessId();
    ASSERT_GT(dead, 0);
    const std::string deadId = std::to_string(dead);
    fs::create_directories(Folder() / "sub");
    // What a save killed between its stages and its commit left, in both folders.
    WriteBytes(Folder() / (".a.skn.tmp-" + deadId + "-1-1"), "half");
    WriteBytes(Folder() / "sub" / (".b.skn.tmp-" + deadId + "-2-7"), "half");
    // Same target and same trailing numbers as the dead writer's file above. Only the process id
    // tells them apart.
    const std::string live = ".a.skn.tmp-" + std::to_string(::getppid()) + "-1-1";
    WriteBytes(Folder() / live, "a writer still at work");

    Platform::StagedFiles files;
    // Each target's own folder is swept, so the leftover in sub goes because b.skn is staged
    // there.
    ASSERT_EQ(files.Stage(Path("a.skn").string(), "a"), 0);
    ASSERT_EQ(files.Stage((Folder() / "sub" / "b.skn").string(), "b"), 0);
    ASSERT_EQ(files.Commit(), 0);
    EXPECT_EQ(Entries(Folder()), (std::set<std::string>{"a.skn", "sub", live}));
    EXPECT_EQ(Entries(Folder() / "sub"), std::set<std::string>{"b.skn"});
}

} // namespace FileTests
