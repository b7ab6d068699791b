/*
 * Checks QS::File on real files in a temporary folder: opening by flags, reads and writes at
 * offsets, shared descriptors, and the static helpers that make, test, search and take apart
 * paths. The fixture turns short names into full paths and prepares or inspects content with
 * standard streams, so File is not its only witness. Text crosses into and out of the library's
 * wide strings through W and U8, and expected errors are caught as strings. Many tests reuse one
 * File or one name from step to step, so the order of their calls carries the expected positions
 * and lengths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "QSFramework/Utilities/Storage/File.h"
#include "tests/Platform/TempRoots.h"

namespace FileTests {

using QS::File;
using QS::WString;

std::string U8(const WString& text) { return text.ToUtf8().GetString(); }

WString W(const std::string& utf8) { return WString(utf8.c_str()); }

// The text of a Runtime Error that the call raises, or "" when it raises none.
template <class Call>
std::string RuntimeErrorOf(Call call)
{
    // Only std::runtime_error is caught; another exception type leaves the helper and fails the
    // test. An error with an empty text would look like no error at all.
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

class FileTest : public ::testing::Test {
protected:
    std::string Folder() const { return mRoots.Folder().string(); }
    std::string PathOf(const std::string& name) const { return (mRoots.Folder() / name).string(); }
    void WriteFile(const std::string& name, const std::string& content) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the test opens the same file through File.
        std::ofstream(PathOf(name), std::ios::binary) << content;
    }
    std::string ContentOf(const std::string& name) const
    {
        // A missing file gives "", the same as an empty one, so existence has to be checked
        // separately.
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // gtest builds a new fixture object for each test, so this member is constructed anew every
    // time.
    TestSupport::TempRoots mRoots;
};

TEST_F(FileTest, OpensFolderAndNameOrTheFolderPathAlone)
{
    std::filesystem::create_directories(PathOf("data/sub"));
    WriteFile("data/sub/a.bin", "abc");

    // A folder written with backslashes, as Windows code writes it.
    File joined;
    ASSERT_EQ(joined.Open(W(Folder() + "\\data\\sub"), W("a.bin"), 0), QS::QS_S_OK);
    // The backslashes stay in the reported path and the name is joined with a slash; only the
    // access to the system has to understand both.
    EXPECT_EQ(U8(joined.GetPath()), Folder() + "\\data\\sub/a.bin");
    EXPECT_EQ(U8(joined.GetName()), "a.bin");
    EXPECT_EQ(joined.GetLength(), 3);

    File whole;
    // With an empty name the first argument is the whole path, and GetName stays empty instead of
    // being derived from it.
    ASSERT_EQ(whole.Open(W(PathOf("data/sub/a.bin")), WString(), 0), QS::QS_S_OK);
    EXPECT_EQ(whole.GetLength(), 3);
    EXPECT_EQ(U8(whole.GetName()), "");

    // An open file stays as it is.
    EXPECT_EQ(whole.Open(W(Folder()), W("other.bin"), File::kCreate | File::kReadWrite), QS::QS_S_FALSE);
    EXPECT_EQ(U8(whole.GetPath()), PathOf("data/sub/a.bin"));
    // The flags of the second Open would have created other.bin, so its absence shows that the
    // call did nothing.
    EXPECT_FALSE(std::filesystem::exists(PathOf("other.bin")));

    File none;
    const std::string message = RuntimeErrorOf([&] { none.Open(WString(), WString(), 0); });
    EXPECT_NE(message.find("Runtime Error : invalid pathname : QS::File::Open"), std::string::npos) << message;
    // The constructor opens as well, so it raises for the same empty arguments.
    EXPECT_NE(RuntimeErrorOf([] { File raising{WString(), WString(), 0}; }), "");
}

TEST_F(FileTest, CreatesOnlyAsTheFlagsSay)
{
    struct Case {
        const char* label;
        bool exists;
        uint32_t flags;
        QS::Result result;
    };
    // kExclusive makes a difference only when the file is already there: the missing file is
    // created with or without it, the existing one is refused.
    const Case kCases[] = {
        {"missing, no create", false, File::kReadWrite, QS::QS_E_FAIL},
        {"missing, create", false, File::kCreate | File::kReadWrite, QS::QS_S_OK},
        {"missing, exclusive create", false, File::kCreate | File::kExclusive | File::kReadWrite, QS::QS_S_OK},
        {"existing, create", true, File::kCreate | File::kReadWrite, QS::QS_S_OK},
        {"existing, exclusive create", true, File::kCreate | File::kExclusive | File::kReadWrite, QS::QS_E_FAIL},
        {"existing, read-only", true, File::kNotOpened, QS::QS_S_OK},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // The rows share one name and some of them create it, so each row starts by removing it.
        // Removing a missing file is not an error here.
        std::filesystem::remove(PathOf("f"));
        if (c.exists)
            WriteFile("f", "kept");
        File file;
        EXPECT_EQ(file.Open(W(Folder()), W("f"), c.flags), c.result);
        EXPECT_EQ(file.IsOpen(), c.result == QS::QS_S_OK);
        EXPECT_EQ(file.GetFlags(), c.flags) << "the flags are kept even when the open fails";
        if (c.exists) {
            EXPECT_EQ(ContentOf("f"), "kept") << "opening never truncates";
        }
    }
}

TEST_F(FileTest, ReadsAndWritesAtOffsets)
{
    File file(W(Folder()), W("data.bin"), File::kCreate | File::kReadWrite);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Write("hello world", 11, 0), 11);
    // Offset 6 is the "w", so the text becomes "hello World" and the position moves to 7, where
    // the next write puts an "o" over the same letter.
    EXPECT_EQ(file.Write("W", 1, 6), 1);
    EXPECT_EQ(file.Write("o", 1, -1), 1) << "-1 writes at the current position";
    // Origin 2 counts from the end, 1 from the current position and 0 from the start. The new
    // position is returned, here 11, where the "!" is then appended.
    EXPECT_EQ(file.Seek(0, 2), 11);
    EXPECT_EQ(file.Write("!", 1, -1), 1);
    char buffer[32] = {};
    EXPECT_EQ(file.Read(buffer, 5, 6), 5);
    EXPECT_EQ(std::string(buffer, 5), "World");
    // The read before took bytes 6 to 10 and left the position at 11, so only the "!" remains
    // although 32 bytes are asked for.
    EXPECT_EQ(file.Read(buffer, 32, -1), 1);
    EXPECT_EQ(buffer[0], '!');
    EXPECT_EQ(file.Read(buffer, 4, 1000), 0) << "beyond the end is the end";
    // The length is still 12: reading at 1000 did not extend the file. From there, 2 back gives
    // 10.
    EXPECT_EQ(file.Seek(0, 2), 12);
    EXPECT_EQ(file.Seek(-2, 1), 10);
    // A position before the start and an unknown origin both give -1 without raising.
    EXPECT_EQ(file.Seek(-1, 0), -1);
    EXPECT_EQ(file.Seek(0, 7), -1);

    EXPECT_EQ(file.Trunc(5), 0);
    EXPECT_EQ(file.GetLength(), 5);
    // Growing the file fills bytes 5 to 7 with zeros. The expected string needs its explicit
    // length 8, or it would end at the first zero.
    EXPECT_EQ(file.Trunc(8), 0);
    EXPECT_EQ(file.Read(buffer, 8, 0), 8);
    EXPECT_EQ(std::string(buffer, 8), std::string("hello\0\0\0", 8));
    file.Close();
    EXPECT_EQ(file.GetLength(), 0);
}

TEST_F(FileTest, RefusesWritesToAReadOnlyFileAndReportsFailedCalls)
{
    WriteFile("ro", "content");
    File file(W(Folder()), W("ro"), 0);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_NE(RuntimeErrorOf([&] { file.Write("x", 1, 0); }).find("file is read only : QS::File::Write"),
              std::string::npos);
    EXPECT_NE(RuntimeErrorOf([&] { file.Trunc(0); }).find("file is read only : QS::File::Trunc"),
              std::string::npos);
    EXPECT_EQ(ContentOf("ro"), "content");

    char buffer[4];
    // Only -1 means the current position; another negative offset goes to the seek and fails
    // there.
    EXPECT_NE(RuntimeErrorOf([&] { file.Read(buffer, 4, -5); }).find("lseek"), std::string::npos);
    File closed;
    // With -1 there is no seek, so on a closed file it is the read itself that fails. Seek reports
    // the same state by -1 instead of raising.
    EXPECT_NE(RuntimeErrorOf([&] { closed.Read(buffer, 4, -1); }).find("Runtime Error : read"), std::string::npos);
    EXPECT_EQ(closed.Seek(0, 0), -1);
}

TEST_F(FileTest, CopiesShareOneDescriptorUntilTheLastCloses)
{
    File file(W(Folder()), W("temp.bin"), File::kCreate | File::kReadWrite | File::kDeleteOnClose);
    ASSERT_TRUE(file.IsOpen());
    {
        File copy = file;
        EXPECT_EQ(file.Close(), QS::QS_S_OK);
        EXPECT_TRUE(file.IsOpen()) << "a shared descriptor is not this copy's to close";
        EXPECT_TRUE(std::filesystem::exists(PathOf("temp.bin")));
        EXPECT_EQ(copy.Write("abc", 3, 0), 3);
        EXPECT_EQ(file.GetLength(), 3);
    }
    // The end of the block destroyed the copy, but file still holds the descriptor, so
    // kDeleteOnClose has not taken effect yet.
    EXPECT_TRUE(std::filesystem::exists(PathOf("temp.bin")));
    file.Close(); // the only holder left
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(PathOf("temp.bin")));
    {
        File last(W(Folder()), W("gone.bin"), File::kCreate | File::kDeleteOnClose);
        EXPECT_TRUE(std::filesystem::exists(PathOf("gone.bin")));
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("gone.bin"))) << "the destructor closes too";

    File a(W(Folder()), W("shared.bin"), File::kCreate | File::kReadWrite);
    File b = a;
    a.Write("12345", 5, 0);
    char c = 0;
    // The write through a left the shared position at 5, the end, so this reads nothing and c
    // keeps its 0.
    b.Read(&c, 1, -1);
    EXPECT_EQ(c, '\0') << "copies share the position: it is at the end";
    EXPECT_EQ(b.Seek(0, 1), 5);
}

TEST_F(FileTest, CreatesFolderPathsLevelByLevel)
{
    std::filesystem::create_directories(PathOf("a"));
    WriteFile("file", "");
    // Only "a" exists, so two levels are created, from a path that mixes both separators.
    EXPECT_EQ(File::CreateDirectories(W(Folder() + "\\a\\b/c")), QS::QS_S_OK);
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("a/b/c")));
    // QS_S_FALSE tells that the folder was already there; a file in the place of the last or an
    // earlier level is a failure.
    EXPECT_EQ(File::CreateDirectories(W(PathOf("a/b"))), QS::QS_S_FALSE);
    EXPECT_EQ(File::CreateDirectories(W(PathOf("file"))), QS::QS_E_FAIL);
    EXPECT_EQ(File::CreateDirectories(W(PathOf("file/below"))), QS::QS_E_FAIL);

    EXPECT_TRUE(File::FolderExists(W("/")));
    EXPECT_TRUE(File::FolderExists(W(PathOf("a") + "\\")));
    EXPECT_TRUE(File::FolderExists(W(PathOf("a") + "/")));
    EXPECT_FALSE(File::FolderExists(W(PathOf("file"))));
    EXPECT_TRUE(File::FileExists(W(PathOf("file"))));
    EXPECT_FALSE(File::FileExists(W(PathOf("a"))));
    EXPECT_FALSE(File::FileExists(W(PathOf("missing"))));
}

TEST_F(FileTest, PathExistsForAnythingTheSystemReports)
{
    std::filesystem::create_directories(PathOf("folder"));
    WriteFile("file", "x");
    std::filesystem::create_symlink(PathOf("folder"), PathOf("to folder"));
    std::filesystem::create_symlink(PathOf("missing"), PathOf("dangling"));
    struct Case {
        const char* name;
        std::string path;
        bool exists;
    };
    // Links are followed, so the dangling one counts as missing although its entry is in the
    // folder.
    const Case cases[] = {
        {"a file", PathOf("file"), true},
        {"a folder", PathOf("folder"), true},
        {"a folder with a trailing backslash", PathOf("folder") + "\\", true},
        {"a device", "/dev/null", true},
        {"a link to a folder", PathOf("to folder"), true},
        {"a link to nothing", PathOf("dangling"), false},
        {"nothing", PathOf("missing"), false},
        {"below a file", PathOf("file") + "/below", false},
        {"the empty path", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(File::PathExists(W(c.path)), c.exists);
    }
}

TEST_F(FileTest, FindsFilesByPattern)
{
    // The folder's name matches *.ttf too, so the counts below show that folders are left out.
    std::filesystem::create_directories(PathOf("fonts/sub.ttf"));
    for (const char* name : {"Arial.TTF", "b.ttf", "c.otf", "noext"})
        WriteFile(std::string("fonts/") + name, "");
    QS::StringArrayT<QS::WChar, char> found;
    // An entry from before the search, which must be gone from the first result.
    found.Add(W("stale"));

    // The order in which a folder lists its files is not defined, so the names are sorted before
    // comparing.
    auto sorted = [&] {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < found.GetCount(); ++i)
            names.push_back(U8(found[i]));
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string fonts = PathOf("fonts");
    // The pattern ignores case, so Arial.TTF is found as well.
    EXPECT_EQ(File::FindFiles(W(fonts), W("*.ttf"), found), 2);
    EXPECT_EQ(sorted(), (std::vector<std::string>{fonts + "/Arial.TTF", fonts + "/b.ttf"}));
    EXPECT_EQ(File::FindFiles(W(fonts), W("*.*"), found), 4) << "every file, not the folder";
    // Each question mark stands for one character: b.ttf and c.otf match, Arial.TTF does not.
    EXPECT_EQ(File::FindFiles(W(fonts), W("?.?tf"), found), 2);
    EXPECT_EQ(File::FindFiles(W(fonts), W("*.none"), found), 0);
    // A missing folder gives an error code, unlike a search without matches, which gives 0.
    EXPECT_EQ(File::FindFiles(W(PathOf("missing")), W("*"), found), QS::QS_E_NOTIMPL);
    EXPECT_EQ(found.GetCount(), 0u);
}

TEST_F(FileTest, TakesNamesApart)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* fileName;
        const char* withoutExtension;
        bool endsWithSeparator;
    };
    // Without a separator, folder and file name are both the whole input; a path ending in a
    // separator comes back whole as its file name. Only the last extension is removed, and a
    // leading dot does not start one.
    const Case kCases[] = {
        {"C:\\dir\\a.txt", "C:\\dir", "a.txt", "C:\\dir\\a", false},
        {"C:\\dir\\", "C:\\dir", "C:\\dir\\", "C:\\dir\\", true},
        {"C:\\dir/x.txt", "C:\\dir", "x.txt", "C:\\dir/x", false},
        {"/var/lib/a.b.c", "/var/lib", "a.b.c", "/var/lib/a.b", false},
        {"a.txt", "a.txt", "a.txt", "a", false},
        {".profile", ".profile", ".profile", ".profile", false},
        {"noext", "noext", "noext", "noext", false},
        {"", "", "", "", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(U8(File::GetFolder(W(c.path))), c.folder);
        EXPECT_EQ(U8(File::GetFileName(W(c.path))), c.fileName);
        EXPECT_EQ(U8(File::RemoveExtension(W(c.path))), c.withoutExtension);
        EXPECT_EQ(File::EndsWithSeparator(W(c.path)), c.endsWithSeparator);
    }
    EXPECT_EQ(U8(File::MakeValidFileName(W("a:b*c"))), "a_b_c");
    // Each of the 15 characters becomes one underscore, so the length of the name is kept.
    EXPECT_EQ(U8(File::MakeValidFileName(W("\\/:*?\"<>|&;,^()ok"))), "_______________ok");
    EXPECT_EQ(U8(File::GetLongPath(W("/usr/lib"))), "/usr/lib");
}

} // namespace FileTests
