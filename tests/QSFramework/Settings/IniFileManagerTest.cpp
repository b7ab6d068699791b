// The settings-file manager: registration and the default document, typed reads with
// their defaults, writes by key path, arrays, and which files reach the disk when.
#include "QSFramework/Settings/IniFileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/TempRoots.h"
#include "tests/QSFramework/Settings/SettingsFiles.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace IniFileManagerTests {

using namespace SettingsTesting;

using TestSupport::Utf8;
using TestSupport::Wide;

// One manager over a fresh folder; files are named inside it.
class IniFileManagerTest : public testing::Test {
protected:
    // Every file name in these tests goes through here, so they stay inside the folder of the
    // running test.
    std::filesystem::path Path(const char* name) const { return mRoots.Folder() / name; }

    // Registers quietly (a malformed file's report goes to the standard error stream).
    IniFileHandle Register(const char* name, const WChar* prefix = QSW("1_0_0"),
                           const WChar* application = QSW("KOLDIVANT Control"), int32_t expected = 0)
    {
        // Null until RegisterFile stores a handle, so a caller can tell a refusal from a
        // registration.
        IniFileHandle handle = nullptr;
        // The capture has to end before anything else captures this stream, so it encloses just
        // the one call.
        testing::internal::CaptureStderr();
        const int32_t result = mManager->RegisterFile(Wide(Path(name).string()), prefix, application, handle);
        testing::internal::GetCapturedStderr();
        // 0 stands for a new registration and 1 for a path that this manager already has; both
        // hand out a usable handle.
        EXPECT_EQ(result, expected);
        return handle;
    }

    // Reads one integer and expects the call itself to succeed. The unusual default -99 makes a
    // missing key stand out from a stored 0.
    int32_t Int(IniFileHandle file, const WChar* key, int32_t defaultValue = -99)
    {
        int32_t value = 0;
        EXPECT_EQ(mManager->GetInt(file, key, defaultValue, value), 0);
        return value;
    }

    // Members are destroyed in reverse order, so the manager is released before the folder object
    // it works in.
    TestSupport::TempRoots mRoots;
    RCPtr<LIniFileManager> mManager = LIniFileManager::Create();
};

// Follows settings through a whole run: reads, writes held in memory, the write on CloseAll, and a
// second manager that reads the result.
TEST_F(IniFileManagerTest, SettingsReachTheDiskOnCloseAll)
{
    EXPECT_EQ(mManager->Reserved(QSW("")), 0);
    IniFileHandle user = Register("UserSettings.ini");
    IniFileHandle app = Register("AppSettings.ini");
    // Registered but never changed, to show that CloseAll writes changed documents and leaves
    // others off the disk.
    IniFileHandle untouched = Register("Untouched.ini");
    ASSERT_NE(user, nullptr);
    EXPECT_NE(user, app);
    EXPECT_NE(untouched, nullptr);

    // A missing file reads as its defaults and is not made by reading.
    EXPECT_EQ(Int(user, QSW("CurrentSkinIndex"), 4), 4);
    // The read before this answered the default 4, so the 2 read back below can only come from
    // this write.
    EXPECT_EQ(mManager->SetInt(user, QSW("CurrentSkinIndex"), 2), 0);
    EXPECT_EQ(mManager->SetInt(app, QSW("RendererType"), 1), 0);
    EXPECT_EQ(Int(user, QSW("CurrentSkinIndex")), 2);
    EXPECT_FALSE(std::filesystem::exists(Path("UserSettings.ini"))) << "writes stay in memory";

    EXPECT_EQ(mManager->CloseAll(), 0);
    EXPECT_EQ(ReadBytes(Path("UserSettings.ini")), Fixture("UserSettings.ini"));
    EXPECT_EQ(ReadBytes(Path("AppSettings.ini")), Fixture("AppSettings.ini"));
    EXPECT_FALSE(std::filesystem::exists(Path("Untouched.ini")));
    // The handle is still the old pointer value; after CloseAll the manager answers -3 for it
    // instead of starting a new document.
    EXPECT_EQ(mManager->SetInt(user, QSW("CurrentSkinIndex"), 3), -3) << "CloseAll unregisters";

    // A second run reads what the first wrote.
    RCPtr<LIniFileManager> next = LIniFileManager::Create();
    // The application name differs from the one in the file, which does not hinder reading. Both
    // the start value -1 and the default 0 differ from the stored 2, so an answer of 2 must come
    // from the file.
    IniFileHandle again = nullptr;
    ASSERT_EQ(next->RegisterFile(Wide(Path("UserSettings.ini").string()), QSW("1_0_0"), QSW("Other"), again), 0);
    int32_t index = -1;
    next->GetInt(again, QSW("currentskinindex"), 0, index);
    EXPECT_EQ(index, 2) << "key look-up ignores letter case";
}

// Covers how a path, a prefix and an application name are treated at registration.
TEST_F(IniFileManagerTest, RegistrationByPath)
{
    // The second call for the same path answers 1 with the first handle, although its prefix and
    // application name are different.
    IniFileHandle first = Register("Settings.ini");
    EXPECT_EQ(Register("Settings.ini", QSW("other"), QSW("Other"), 1), first);
    // Another spelling is another registration, even of the same file on disk.
    IniFileHandle other = Register("SETTINGS.ini");
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, first);

    // A prefix with dots becomes one dictionary.
    IniFileHandle dotted = Register("Dotted.ini", QSW("1.0.0"));
    EXPECT_EQ(mManager->SetInt(dotted, QSW("RendererType"), 1), 0);
    EXPECT_TRUE(mManager->HasKey(dotted, QSW("RendererType")));
    EXPECT_EQ(mManager->SaveFile(dotted), 0);
    EXPECT_EQ(ReadBytes(Path("Dotted.ini")), Fixture("AppSettings.ini"));

    // Markup in the application name is escaped into the default document.
    IniFileHandle marked = Register("Marked.ini", QSW("p"), QSW("A<&>B"));
    ASSERT_NE(marked, nullptr);
    // Storing 0 under a key that did not exist counts as a change, which SaveFile needs before it
    // writes.
    EXPECT_EQ(mManager->SetInt(marked, QSW("k"), 0), 0);
    EXPECT_EQ(mManager->SaveFile(marked), 0);
    EXPECT_EQ(ReadBytes(Path("Marked.ini")),
              OnDisk(std::string(kHeader) +
                     "<dict>\n\t<key>Application</key><string>A&lt;&amp;&gt;B</string>\n"
                     "\t<key>p</key><dict>\n\t\t<key>k</key><integer>0</integer>\n\t</dict>\n</dict>\n</plist>\n"));
}

// Reads one value of each kind both as an integer and as a string. The default is for a missing
// key; a key of an unsuitable kind gives 0 or an empty string instead.
TEST_F(IniFileManagerTest, ReadsByKindWithDefaults)
{
    WriteBytes(Path("Kinds.ini"), std::string(kHeader) +
                                      "<dict>\n\t<key>1_0_0</key><dict>\n"
                                      "\t\t<key>Real</key><real>2.7</real>\n"
                                      "\t\t<key>Negative</key><real>-2.7</real>\n"
                                      "\t\t<key>Huge</key><real>1e20</real>\n"
                                      "\t\t<key>Yes</key><true/>\n"
                                      "\t\t<key>Text</key><string>5</string>\n"
                                      "\t\t<key>Empty</key><string></string>\n"
                                      "\t\t<key>Blob</key><data>QUJD</data>\n"
                                      "\t\t<key>Number</key><integer>7</integer>\n"
                                      "\t\t<key>Unicode</key><string>K\xC3\xB6ln</string>\n"
                                      "\t</dict>\n</dict>\n</plist>\n");
    IniFileHandle file = Register("Kinds.ini");
    // Holds what GetInt answers with the default -99 and what GetString answers with the default
    // "default".
    struct Case {
        const WChar* key;
        int32_t integer;
        const char* text;
    };
    // Reals are cut towards zero, 2.7 to 2 and -2.7 to -2, and 1e20 stops at the largest 32-bit
    // integer. The string 5 is not converted, so it reads as 0. Data comes back as its encoded
    // text, QUJD, not as decoded bytes.
    const Case kCases[] = {
        {QSW("Real"), 2, ""},        {QSW("Negative"), -2, ""},         {QSW("Huge"), 2147483647, ""},
        {QSW("Yes"), 1, ""},         {QSW("Text"), 0, "5"},             {QSW("Empty"), 0, ""},
        {QSW("Blob"), 0, "QUJD"},     {QSW("Number"), 7, ""},            {QSW("Unicode"), 0, "K\xC3\xB6ln"},
        {QSW("Missing"), -99, "default"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Utf8(c.key));
        EXPECT_EQ(Int(file, c.key), c.integer);
        // A new string for each row, so an empty answer cannot be hidden by text from the row
        // before.
        WString text;
        EXPECT_EQ(mManager->GetString(file, c.key, QSW("default"), text), 0);
        EXPECT_EQ(Utf8(text), c.text);
    }
}

// Works on one document from start to end, so the order of the steps matters: each count and index
// depends on the changes before it, and the final file shows what is left.
TEST_F(IniFileManagerTest, ArraysAndChildren)
{
    IniFileHandle file = Register("Lists.ini");
    int32_t count = -1;
    WString text;

    // Writing index 3 of a list that does not exist creates it with four items; items 0 to 2 are
    // filled with empty strings.
    EXPECT_EQ(mManager->SetArrayString(file, QSW("List"), 3, QSW("four")), 0);
    EXPECT_EQ(mManager->GetArraySize(file, QSW("List"), count), 0);
    EXPECT_EQ(count, 4);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mManager->GetArrayString(file, QSW("List"), i, text), 0);
        EXPECT_TRUE(text.IsEmpty());
    }
    EXPECT_EQ(mManager->GetArrayString(file, QSW("List"), 3, text), 0);
    EXPECT_EQ(Utf8(text), "four");
    // Index 4 equals the count and is the first one out of range. Reading there fails, while
    // writing past the end grows the list, as above, up to some limit below INT32_MAX.
    EXPECT_EQ(mManager->GetArrayString(file, QSW("List"), 4, text), -1);
    EXPECT_EQ(mManager->SetArrayString(file, QSW("List"), -1, QSW("x")), -1);
    EXPECT_EQ(mManager->SetArrayString(file, QSW("List"), INT32_MAX, QSW("x")), -1);
    // Removal closes the gap: "four" moves from index 3 to index 2, and index 3 is then out of
    // range for the three items left.
    EXPECT_EQ(mManager->RemoveArrayItem(file, QSW("List"), 0), 0);
    EXPECT_EQ(mManager->RemoveArrayItem(file, QSW("List"), 3), -1);
    EXPECT_EQ(mManager->GetArrayString(file, QSW("List"), 2, text), 0);
    EXPECT_EQ(Utf8(text), "four");
    // Cutting to one item drops "four". The remaining item is one of the empty fillers, which is
    // why the saved file holds a single empty string.
    EXPECT_EQ(mManager->SetArraySize(file, QSW("List"), 1), 0);
    EXPECT_EQ(mManager->GetArraySize(file, QSW("List"), count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mManager->SetArraySize(file, QSW("List"), -1), -1);

    // A dictionary is no array, but it has children; the empty key is the prefix's own.
    EXPECT_EQ(mManager->SetInt(file, QSW("Dict.a"), 1), 0);
    EXPECT_EQ(mManager->SetString(file, QSW("Dict.b"), QSW("x")), 0);
    EXPECT_EQ(mManager->GetArraySize(file, QSW("Dict"), count), -1);
    // The count is 4-to-1 history no longer: a failing call stores 0 in it as well as answering
    // -1.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mManager->GetChildCount(file, QSW("Dict"), count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(mManager->GetChildCount(file, QSW(""), count), 0);
    EXPECT_EQ(count, 2) << "List and Dict";
    // A plain value exists and has no children, so the call succeeds with 0; a key that does not
    // exist fails with -1.
    EXPECT_EQ(mManager->GetChildCount(file, QSW("Dict.a"), count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mManager->GetChildCount(file, QSW("Nothing"), count), -1);
    // Children are numbered from 0 in the order they were added, so index 1 is b.
    EXPECT_EQ(mManager->GetChildKey(file, QSW("Dict"), 1, text), 0);
    EXPECT_EQ(Utf8(text), "b");
    EXPECT_EQ(mManager->GetChildKey(file, QSW("Dict"), 2, text), -1);
    // The text held "b" from the call before, so the failing call must have emptied it.
    EXPECT_TRUE(text.IsEmpty());

    // The file lists List before Dict, in order of creation, and the refused calls above have left
    // no entries behind.
    EXPECT_EQ(mManager->SaveFile(file), 0);
    EXPECT_EQ(ReadBytes(Path("Lists.ini")),
              OnDisk(std::string(kHeader) +
                     "<dict>\n\t<key>Application</key><string>KOLDIVANT Control</string>\n"
                     "\t<key>1_0_0</key><dict>\n"
                     "\t\t<key>List</key><array>\n\t\t\t<string></string>\n\t\t</array>\n"
                     "\t\t<key>Dict</key><dict>\n"
                     "\t\t\t<key>a</key><integer>1</integer>\n\t\t\t<key>b</key><string>x</string>\n"
                     "\t\t</dict>\n\t</dict>\n</dict>\n</plist>\n"));
}

// Checks that each operation refuses a null handle and a handle that has been unregistered, and
// that the reading ones still give their defaults.
TEST_F(IniFileManagerTest, UnregisteredHandlesAnswerMinusThree)
{
    IniFileHandle gone = Register("Gone.ini");
    EXPECT_EQ(mManager->UnregisterFile(gone, false), 0);
    // A new record may take the freed one's memory, and the same file may come back:
    // neither gets the old handle, which stays unregistered.
    IniFileHandle next = Register("Next.ini");
    IniFileHandle back = Register("Gone.ini");
    // If a handle were merely the record's address, a new record at the same place would make the
    // old handle work again and reach the wrong file.
    EXPECT_NE(next, gone);
    EXPECT_NE(back, gone);
    for (IniFileHandle handle : {IniFileHandle{nullptr}, gone}) {
        // Both variables start with something other than the default, so the checks below can see
        // that it was stored.
        int32_t value = 0;
        WString text(QSW("old"));
        EXPECT_EQ(mManager->GetInt(handle, QSW("k"), 5, value), -3);
        EXPECT_EQ(value, 5) << "the default is stored first";
        EXPECT_EQ(mManager->GetString(handle, QSW("k"), QSW("d"), text), -3);
        EXPECT_EQ(Utf8(text), "d");
        EXPECT_FALSE(mManager->HasKey(handle, QSW("k")));
        // The lambdas refer to handle, value and text of this turn of the loop, so they may not
        // outlive it. UnregisterFile is among them: a second unregistering is refused too.
        const std::function<int32_t()> kOperations[] = {
            [&] { return mManager->SetInt(handle, QSW("k"), 1); },
            [&] { return mManager->SetString(handle, QSW("k"), QSW("v")); },
            [&] { return mManager->SaveFile(handle); },
            [&] { return mManager->UnregisterFile(handle, true); },
            [&] { return mManager->GetChildCount(handle, QSW("k"), value); },
            [&] { return mManager->GetChildKey(handle, QSW("k"), 0, text); },
            [&] { return mManager->GetArraySize(handle, QSW("k"), value); },
            [&] { return mManager->SetArraySize(handle, QSW("k"), 1); },
            [&] { return mManager->GetArrayString(handle, QSW("k"), 0, text); },
            [&] { return mManager->SetArrayString(handle, QSW("k"), 0, QSW("v")); },
            [&] { return mManager->RemoveArrayItem(handle, QSW("k"), 0); },
        };
        for (const auto& operation : kOperations)
            EXPECT_EQ(operation(), -3);
    }
    // Gone.ini is registered again at this point, under another handle, yet saving through the old
    // one must not have written it.
    EXPECT_FALSE(std::filesystem::exists(Path("Gone.ini")));
}

// Runs each way of saving against each state of the file, nine combinations, first with no change
// and then with one.
TEST_F(IniFileManagerTest, AFileThatDidNotReadKeepsItsBytesUntilAChangeIsSaved)
{
    // Cut off inside the integer. Its 2 must not be taken over, which is why the read below
    // expects the default 6.
    const std::string broken = "<dict><key>CurrentSkinIndex</key><integer>2";
    // Each way a change reaches the disk.
    struct Way {
        const char* name;
        // Takes the manager and the handle so that the three ways can be called alike; the
        // CloseAll entry ignores the handle.
        std::function<int32_t(IIniFileManager&, IniFileHandle)> save;
    };
    const Way kWays[] = {
        {"SaveFile", [](IIniFileManager& m, IniFileHandle h) { return m.SaveFile(h); }},
        {"UnregisterFile with saving", [](IIniFileManager& m, IniFileHandle h) { return m.UnregisterFile(h, true); }},
        {"CloseAll", [](IIniFileManager& m, IniFileHandle) { return m.CloseAll(); }},
    };
    // What lay on disk, and what is kept aside once a change replaces it: bytes that did
    // not parse, never an empty or missing file.
    struct Before {
        const char* name;
        // No value stands for no file at all, which differs from an empty string: that creates a
        // file of length zero.
        std::optional<std::string> bytes;
        bool keptAside;
    };
    const Before kBefore[] = {
        {"malformed", broken, true},
        {"empty", "", false},
        {"missing", std::nullopt, false},
    };
    const std::filesystem::path path = Path("UserSettings.ini");
    const std::filesystem::path aside = Path("UserSettings.ini.unreadable");
    for (const Way& way : kWays) {
        for (const Before& before : kBefore) {
            SCOPED_TRACE(std::string(way.name) + ", " + before.name);
            // Both files are removed first, because the turn before has left a saved document and
            // perhaps a copy kept aside.
            std::filesystem::remove(path);
            std::filesystem::remove(aside);
            if (before.bytes)
                WriteBytes(path, *before.bytes);
            // A new manager per turn reads the file afresh; the fixture's own manager is used
            // after the loops.
            RCPtr<LIniFileManager> manager = LIniFileManager::Create();
            IniFileHandle file = nullptr;
            testing::internal::CaptureStderr();
            ASSERT_EQ(manager->RegisterFile(Wide(path.string()), QSW("1_0_0"), QSW("KOLDIVANT Control"), file), 0);
            testing::internal::GetCapturedStderr();
            int32_t index = 0;
            manager->GetInt(file, QSW("CurrentSkinIndex"), 6, index);
            EXPECT_EQ(index, 6) << "the default document holds no settings";

            // Nothing changed: nothing is written.
            IniFileHandle again = nullptr;
            // Without a change each way still answers 0, and the malformed bytes stay where they
            // are.
            EXPECT_EQ(way.save(*manager, file), 0);
            EXPECT_EQ(std::filesystem::exists(path), before.bytes.has_value());
            if (before.bytes) {
                EXPECT_EQ(ReadBytes(path), *before.bytes);
            }
            // SaveFile leaves the path registered, so this answers 1 with the same handle; after
            // UnregisterFile or CloseAll it is a new registration and answers 0. Either way the
            // handle in again is valid for the change below.
            EXPECT_GE(manager->RegisterFile(Wide(path.string()), QSW("1_0_0"), QSW("KOLDIVANT Control"), again), 0);

            EXPECT_EQ(manager->SetInt(again, QSW("CurrentSkinIndex"), 2), 0);
            EXPECT_EQ(way.save(*manager, again), 0);
            EXPECT_EQ(ReadBytes(path), Fixture("UserSettings.ini"));
            EXPECT_EQ(std::filesystem::exists(aside), before.keptAside);
            if (before.keptAside) {
                // The copy holds the original bytes, not the document that has just been written.
                EXPECT_EQ(ReadBytes(aside), broken);
            }
            // Ends the registration that the SaveFile way leaves open.
            manager->CloseAll();
        }
    }

    // Once aside, later saves replace only the file.
    WriteBytes(path, broken);
    IniFileHandle file = Register("UserSettings.ini");
    // The first save moves the malformed bytes aside. The second finds the document with index 1
    // on disk; were that moved aside too, it would overwrite the bytes worth keeping.
    EXPECT_EQ(mManager->SetInt(file, QSW("CurrentSkinIndex"), 1), 0);
    EXPECT_EQ(mManager->SaveFile(file), 0);
    EXPECT_EQ(mManager->SetInt(file, QSW("CurrentSkinIndex"), 2), 0);
    EXPECT_EQ(mManager->SaveFile(file), 0);
    EXPECT_EQ(ReadBytes(path), Fixture("UserSettings.ini"));
    EXPECT_EQ(ReadBytes(aside), broken);
}

// Covers a file that is well formed but cannot be opened for reading: its bytes are to survive a
// save just as malformed ones do.
TEST_F(IniFileManagerTest, AFileThisUserMayNotReadIsKeptAsideToo)
{
    // The folder lets anyone make files. Root reads every file, so under root the file is
    // root's alone and another user saves; under any other user the file is one its
    // owner may only write, and that user saves.
    const bool root = ::geteuid() == 0;
    const std::filesystem::path folder = Path("shared");
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    // The content is a valid document with another setting. Had it been read, the saved file would
    // hold RendererType as well and differ from the fixture compared below.
    WriteBytes(folder / "UserSettings.ini", Fixture("AppSettings.ini"));
    ::chmod((folder / "UserSettings.ini").c_str(), root ? 0600 : 0200);
    const int result = TestSupport::RunForked(
        [&] {
            // This runs in the forked child. It answers 1 when registering or setting fails and 2
            // when CloseAll fails, so the result tells which step went wrong.
            RCPtr<LIniFileManager> manager = LIniFileManager::Create();
            IniFileHandle file = nullptr;
            if (manager->RegisterFile(Wide((folder / "UserSettings.ini").string()), QSW("1_0_0"),
                                      QSW("KOLDIVANT Control"), file) != 0 ||
                manager->SetInt(file, QSW("CurrentSkinIndex"), 2) != 0)
                return 1;
            return manager->CloseAll() == 0 ? 0 : 2;
        },
        root ? TestSupport::kNobody : static_cast<uid_t>(-1));
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(folder / "UserSettings.ini"), Fixture("UserSettings.ini"));
    ::chmod((folder / "UserSettings.ini.unreadable").c_str(), 0600);
    // The chmod above lets the owner read the copy, which would otherwise fail if it still has the
    // write-only mode 0200.
    EXPECT_EQ(ReadBytes(folder / "UserSettings.ini.unreadable"), Fixture("AppSettings.ini"));
}

// Storing a value equal to the one already there still marks the document as changed; it is not
// skipped as a write without effect.
TEST_F(IniFileManagerTest, WritingTheStoredValueStillRewritesTheFile)
{
    // The file is read with LF line ends; any rewrite gives CR LF.
    std::string lineFeeds = Fixture("UserSettings.ini");
    std::erase(lineFeeds, '\r');
    WriteBytes(Path("UserSettings.ini"), lineFeeds);
    IniFileHandle user = Register("UserSettings.ini");
    // Reading first proves that the LF version was understood, so the value written next really
    // equals the stored one.
    EXPECT_EQ(Int(user, QSW("CurrentSkinIndex")), 2);
    EXPECT_EQ(mManager->SetInt(user, QSW("CurrentSkinIndex"), 2), 0);
    EXPECT_EQ(mManager->CloseAll(), 0);
    // Had the save been left out, the file would still have its LF line ends and would not match.
    EXPECT_EQ(ReadBytes(Path("UserSettings.ini")), Fixture("UserSettings.ini"));
}

// Follows a change through failed saves, then through a CloseAll that cannot write and a manager
// that is released without saving.
TEST_F(IniFileManagerTest, ChangedFilesAreWrittenWhole)
{
    // A file in a folder that does not exist: the save fails and the change is kept
    // until a later save succeeds; CloseAll says it lost the change.
    const std::filesystem::path folder = Path("later");
    IniFileHandle lost = nullptr;
    // Registration succeeds even though the folder is missing; the problem first shows when
    // saving.
    ASSERT_EQ(mManager->RegisterFile(Wide((folder / "AppSettings.ini").string()), QSW("1_0_0"),
                                     QSW("KOLDIVANT Control"), lost),
              0);
    EXPECT_EQ(mManager->SetInt(lost, QSW("RendererType"), 1), 0);
    EXPECT_EQ(mManager->SaveFile(lost), -1);
    std::filesystem::create_directories(folder);
    // No value is set between the two saves, so this one can write the change because the failed
    // save left it pending.
    EXPECT_EQ(mManager->SaveFile(lost), 0);
    EXPECT_EQ(ReadBytes(folder / "AppSettings.ini"), Fixture("AppSettings.ini"));

    std::filesystem::remove_all(folder);
    // The save above cleared the pending change, so a new one is needed for CloseAll to have
    // something to write.
    EXPECT_EQ(mManager->SetInt(lost, QSW("RendererType"), 1), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mManager->CloseAll(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("AppSettings.ini: settings not written"), std::string::npos);
    // CloseAll unregisters the file even when writing it failed, so there is no second try through
    // this handle.
    EXPECT_EQ(mManager->SaveFile(lost), -3);

    // A manager released with changes drops them unwritten.
    IniFileHandle dropped = Register("Dropped.ini");
    EXPECT_EQ(mManager->SetInt(dropped, QSW("k"), 1), 0);
    // Drops the fixture's reference without SaveFile or CloseAll. The pointer is null from here
    // on, so nothing below may use the manager.
    mManager = nullptr;
    EXPECT_FALSE(std::filesystem::exists(Path("Dropped.ini")));
}

// Two managers register the same path before either has written, so both start from the default
// document.
TEST_F(IniFileManagerTest, TwoManagersKeepTheirOwnDocuments)
{
    RCPtr<LIniFileManager> other = LIniFileManager::Create();
    IniFileHandle mine = Register("Shared.ini");
    IniFileHandle theirs = nullptr;
    ASSERT_EQ(other->RegisterFile(Wide(Path("Shared.ini").string()), QSW("1_0_0"), QSW("KOLDIVANT Control"), theirs),
              0);
    EXPECT_EQ(mManager->SetInt(mine, QSW("CurrentSkinIndex"), 2), 0);
    int32_t value = 0;
    // The default 9 shows that the change made through the first manager is not visible in the
    // second before it is saved.
    other->GetInt(theirs, QSW("CurrentSkinIndex"), 9, value);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(other->SaveFile(mine), -3) << "a handle belongs to its manager";
    EXPECT_EQ(mManager->CloseAll(), 0);
    // The order matters: the first manager has already written, so a needless write of the second
    // one's unchanged document would destroy that setting.
    EXPECT_EQ(other->CloseAll(), 0) << "unchanged: not written over the first";
    EXPECT_EQ(ReadBytes(Path("Shared.ini")), Fixture("UserSettings.ini"));
}

} // namespace IniFileManagerTests
} // namespace QS
