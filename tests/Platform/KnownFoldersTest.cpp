// Where the known folders are, as the environment places them, and that they are made.
#include "Platform/KnownFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

#include "tests/Platform/ScopedVariables.h"
#include "tests/Platform/TempRoots.h"

namespace Platform {
namespace KnownFoldersTests {

namespace fs = std::filesystem;

// Every test starts with HOME inside the temporary roots and both XDG variables unset, so the
// account that runs the tests has no say in the results. The fixture only names the home folder
// and does not make it.
class KnownFolders : public ::testing::Test {
protected:
    KnownFolders()
    {
        mVariables.Set("HOME", Home().string());
        mVariables.Set("XDG_DATA_HOME", std::nullopt);
        mVariables.Set("XDG_DOCUMENTS_DIR", std::nullopt);
    }
    fs::path Home() const { return mRoots.Folder() / "home"; }
    // Replaces the whole file on each call. The stream is a temporary, so the text is flushed and
    // closed before the next statement reads it.
    void WriteUserDirs(const std::string& text)
    {
        fs::create_directories(mRoots.ConfigHome());
        std::ofstream(mRoots.ConfigHome() / "user-dirs.dirs", std::ios::trunc) << text;
    }

    // Declared before mVariables, because members are destroyed in reverse order: the variables go
    // first, while the folders they point into still stand.
    TestSupport::TempRoots mRoots;
    TestSupport::ScopedVariables mVariables;
};

TEST_F(KnownFolders, TheProgramsIsTheFolderOfItsFile)
{
    const std::string folder = GetKnownFolder(KnownFolder::Program);
    // On Linux this link gives the absolute path of the running binary, here the test program
    // itself.
    EXPECT_EQ(folder, fs::read_symlink("/proc/self/exe").parent_path().string());
    EXPECT_NE(folder.back(), '/');
}

TEST_F(KnownFolders, TheMachinesDataLivesUnderTheStateRootAndIsMade)
{
    const std::string folder = GetKnownFolder(KnownFolder::CommonAppData);
    EXPECT_EQ(folder, mRoots.StateRoot() + "/appdata");
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask keeps the nine permission bits and drops the file type checked above. Only the
    // owner may write; others may list and enter.
    EXPECT_EQ(status.st_mode & 0777, 0755u);
}

TEST_F(KnownFolders, TheUsersDataFollowsXdgDataHome)
{
    struct Case {
        const char* name;
        std::optional<std::string> dataHome;
        fs::path expected;
    };
    // The second case uses data2, since the is_directory check would otherwise be met by the
    // folder the first case made. The last two share .local/share, so the fourth also covers a
    // folder that already exists.
    const Case kCases[] = {
        {"set", (mRoots.Folder() / "data").string(), mRoots.Folder() / "data"},
        {"a trailing separator is dropped", (mRoots.Folder() / "data2/").string(), mRoots.Folder() / "data2"},
        {"unset: under the home folder", std::nullopt, Home() / ".local/share"},
        {"relative: ignored, as the XDG rules have it", "data", Home() / ".local/share"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Lives for one round, on top of the fixture's settings; nullopt stands for an unset
        // variable.
        TestSupport::ScopedVariables variables;
        variables.Set("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(GetKnownFolder(KnownFolder::LocalAppData), c.expected.string());
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

TEST_F(KnownFolders, DocumentsComeFromTheVariableTheUserDirsFileOrTheHome)
{
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::optional<std::string> userDirs;
        fs::path expected;
    };
    const std::string elsewhere = (mRoots.Folder() / "elsewhere").string();
    // Each case leaves out the source that would win over the one it checks. In the first, both
    // are present and the variable wins over Docs. $HOME must be the whole variable name, so
    // $HOMEX/Docs falls through to ~/Documents.
    const Case kCases[] = {
        {"the variable first", elsewhere, "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", elsewhere},
        {"the file, under $HOME", std::nullopt,
         "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n",
         Home() / "Papiere"},
        {"the file, an absolute path", std::nullopt, "XDG_DOCUMENTS_DIR=\"" + elsewhere + "/docs\"\n",
         fs::path(elsewhere) / "docs"},
        {"the file's last entry counts", std::nullopt,
         "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", Home() / "B"},
        {"an entry neither absolute nor under $HOME is ignored", std::nullopt, "XDG_DOCUMENTS_DIR=\"Docs\"\n",
         Home() / "Documents"},
        {"another variable than $HOME is ignored", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOMEX/Docs\"\n",
         Home() / "Documents"},
        {"no file: ~/Documents", std::nullopt, std::nullopt, Home() / "Documents"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestSupport::ScopedVariables variables;
        variables.Set("XDG_DOCUMENTS_DIR", c.variable);
        // Drops the file of the round before, or the last case would still find it. Removing a
        // file that is not there is no error, which the first round needs.
        fs::remove(mRoots.ConfigHome() / "user-dirs.dirs");
        if (c.userDirs)
            WriteUserDirs(*c.userDirs);
        EXPECT_EQ(GetKnownFolder(KnownFolder::Documents), c.expected.string());
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

TEST_F(KnownFolders, AFolderThatCannotBeMadeIsEmpty)
{
    // A file stands where the folder would be.
    std::ofstream(mRoots.Folder() / "taken") << "x";
    mVariables.Set("XDG_DATA_HOME", (mRoots.Folder() / "taken").string());
    // The path exists, but as an ordinary file, so existence alone must not count as success.
    EXPECT_EQ(GetKnownFolder(KnownFolder::LocalAppData), "");
    mVariables.Set("XDG_DOCUMENTS_DIR", (mRoots.Folder() / "taken" / "below").string());
    // Here a parent is the ordinary file, so no folder can be made below it; the result is the
    // same empty string.
    EXPECT_EQ(GetKnownFolder(KnownFolder::Documents), "");
}

} // namespace KnownFoldersTests
} // namespace Platform
