// The application's folders by id: the program's, the resources', the documents', and
// the two data folders named by the company and made on first use.
#include "QSFramework/Application/ApplicationFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "QSFramework/ObjectBase/Exception.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/ScopedVariables.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace FoldersTests {

namespace fs = std::filesystem;

using TestSupport::Utf8;

class ApplicationFolders : public ::testing::Test {
protected:
    ApplicationFolders()
    {
        mVariables.Set("HOME", (mRoots.Folder() / "home").string());
        mVariables.Set("XDG_DATA_HOME", (mRoots.Folder() / "data").string());
        mVariables.Set("XDG_DOCUMENTS_DIR", (mRoots.Folder() / "documents").string());
    }

    TestSupport::TempRoots mRoots;
    TestSupport::ScopedVariables mVariables;
};

TEST_F(ApplicationFolders, TheFrameworkAnswersTheProgramResourcesAndDocuments)
{
    const std::string program = Utf8(GetFrameworkFolder(0));
    EXPECT_EQ(program, fs::read_symlink("/proc/self/exe").parent_path().string());
    EXPECT_NE(program.back(), '/');
    EXPECT_EQ(Utf8(GetFrameworkFolder(1)), "::");
    EXPECT_EQ(Utf8(GetFrameworkFolder(4)), (mRoots.Folder() / "documents").string());
    // The bare data folders, for the ids the application itself answers.
    EXPECT_EQ(Utf8(GetFrameworkFolder(2)), mRoots.StateRoot() + "/appdata");
    EXPECT_EQ(Utf8(GetFrameworkFolder(3)), (mRoots.Folder() / "data").string());
}

TEST_F(ApplicationFolders, AnUnknownIdIsOutOfRange)
{
    for (uint32_t id : {5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        try {
            GetFrameworkFolder(id);
            ADD_FAILURE() << "no error";
        } catch (const OutOfRangeException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Out of Range : Unknown Path ID. : QS::GetFrameworkFolder : ", 0), 0u)
                << e.what();
        }
    }
    for (uint32_t id : {0u, 1u, 4u, 5u})
        EXPECT_THROW(GetApplicationDataFolder(id, WString(QSW("Vosk"))), OutOfRangeException) << id;
}

TEST_F(ApplicationFolders, TheDataFoldersAreTheCompanysThenTheApplicationsAndAreMade)
{
    struct Case {
        uint32_t id;
        const char* company;
        fs::path expected;
    };
    const fs::path common = fs::path(mRoots.StateRoot()) / "appdata";
    const fs::path local = mRoots.Folder() / "data";
    const char* application = "{6e9aac96-aeda-4f9a-b222-13ea83facee8}";
    const Case kCases[] = {
        {2, "Vosk", common / "Vosk" / application},
        {3, "Vosk", local / "Vosk" / application},
        {2, "Vosk: Audio & Co", common / "Vosk_ Audio _ Co" / application},
        {3, "a/b\\c", local / "a_b_c" / application},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected.string());
        EXPECT_EQ(Utf8(GetApplicationDataFolder(c.id, WString(c.company))), c.expected.string());
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

TEST_F(ApplicationFolders, NoBaseFolderGivesNoDataFolder)
{
    // A file stands where the base folder would be made.
    fs::create_directories(mRoots.Folder());
    std::ofstream(mRoots.Folder() / "taken") << "x";
    mVariables.Set("XDG_DATA_HOME", (mRoots.Folder() / "taken").string());
    EXPECT_EQ(Utf8(GetApplicationDataFolder(3, WString(QSW("Vosk")))), "");
    EXPECT_FALSE(fs::exists(mRoots.Folder() / "Vosk"));
}

// Whether a user may keep a settings file in a folder, asked as a user the folder's
// rights bind: root writes anywhere, so under root the question goes to another user.
TEST_F(ApplicationFolders, AFileIsKeptOnlyWhereTheUserMayWriteIt)
{
    struct Case {
        const char* name;
        int folderMode;              // -1: no folder
        std::optional<int> fileMode; // none: no file yet
        bool kept;
    };
    const Case kCases[] = {
        {"no folder", -1, std::nullopt, false},
        {"a folder that takes new files, no file yet", 0777, std::nullopt, true},
        {"a folder that takes new files and a file the user may write", 0777, 0666, true},
        {"a file the user may not change", 0777, 0444, false},
        {"a folder that takes no new files", 0555, std::nullopt, false},
        {"a folder that takes no new files, with a file the user may write", 0555, 0666, false},
    };
    const uid_t probeUser = ::geteuid() == 0 ? TestSupport::kNobody : static_cast<uid_t>(-1);
    const fs::path folder = mRoots.Folder() / "shared";
    // A folder left read-only keeps what it holds from its owner: its rights come back first.
    const auto removeFolder = [&folder] {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::all, ignored);
        fs::remove_all(folder, ignored);
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        removeFolder();
        if (c.folderMode >= 0) {
            fs::create_directories(folder);
            if (c.fileMode) {
                std::ofstream(folder / "AppSettings.ini") << "x";
                ::chmod((folder / "AppSettings.ini").c_str(), static_cast<mode_t>(*c.fileMode));
            }
            ::chmod(folder.c_str(), static_cast<mode_t>(c.folderMode));
        }
        const int kept = TestSupport::RunForked(
            [&] { return MayKeepFileIn(WString(folder.c_str()), WString(QSW("AppSettings.ini"))) ? 1 : 0; }, probeUser);
        EXPECT_EQ(kept, c.kept ? 1 : 0);
    }
    removeFolder();
    EXPECT_FALSE(MayKeepFileIn(WString(), WString(QSW("AppSettings.ini")))) << "no folder named";
}

} // namespace FoldersTests
} // namespace QS
