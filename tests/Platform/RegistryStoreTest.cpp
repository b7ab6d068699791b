/*
 * Checks a registry kept as folders and files by working it from two sides: through RegistryKey,
 * and through the file system underneath. The fixture supplies temporary roots, and tests usually
 * write through one key, then read through a second key or inspect the folder that MachineFolder()
 * names. Files planted by hand play the part of damaged values, interrupted writers and stray
 * entries. The watch tests add a small counter, Changes, that carries callbacks from the thread
 * they run on back to the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Registry.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/SmallDisk.h"

namespace RegistryStoreTests {

using Platform::RegistryAccess;
using Platform::RegistryKey;
using Platform::RegistryRoot;
using Platform::RegistryStatus;
using Platform::RegistryValue;

class RegistryStore : public ::testing::Test {
protected:
    // Opening for write creates the key and its missing parents, so several tests call this for
    // that effect alone and drop the result. It uses EXPECT rather than ASSERT because ASSERT
    // cannot return from a function with a result. After a failure the caller therefore goes on
    // with whatever key Open left.
    static RegistryKey OpenForWrite(std::u16string_view path, RegistryRoot root = RegistryRoot::LocalMachine)
    {
        RegistryKey key;
        EXPECT_EQ(RegistryKey::Open(root, path, RegistryAccess::Write, key), RegistryStatus::Ok);
        return key;
    }

    // Opens a fresh key each time, so the value comes from the store and not from anything the
    // writing key holds. A failed open is returned in place of the read's status, so NotFound can
    // mean that either the key or the value is absent.
    static RegistryStatus Read(std::u16string_view path, std::u16string_view name, RegistryValue& value)
    {
        RegistryKey key;
        RegistryStatus status = RegistryKey::Open(RegistryRoot::LocalMachine, path, RegistryAccess::Read, key);
        return status == RegistryStatus::Ok ? key.GetValue(name, value) : status;
    }

    // A key path below LocalMachine becomes nested folders here, and a value becomes a file in its
    // key's folder.
    std::filesystem::path MachineFolder() const { return mRoots.RegistryFolder() / "HKLM"; }

    // GoogleTest builds a new fixture for each test, so each test has its own TempRoots object.
    TestSupport::TempRoots mRoots;
};

TEST_F(RegistryStore, EveryTypeRoundTrips)
{
    RegistryKey key = OpenForWrite(u"Software\\Vendor");
    // Besides the plain types, the list holds binary data of no bytes, text outside ASCII, a name
    // with a space, and the empty name, which is the key's default value and still needs a file of
    // its own.
    const std::pair<std::u16string, RegistryValue> kValues[] = {
        {u"String", RegistryValue::String(u"C:\\Program Files\\x")},
        {u"Expand", RegistryValue::ExpandString(u"%ProgramFiles%")},
        {u"Dword", RegistryValue::Dword(0xDEADBEEF)},
        {u"Qword", RegistryValue::Qword(0x0123456789ABCDEFull)},
        {u"Binary", RegistryValue::Binary(std::vector<uint8_t>{0, 1, 2, 0xFF})},
        {u"Empty binary", RegistryValue::Binary({})},
        {u"Multi", RegistryValue::MultiString({u"one", u"two", u"\u00e9"})},
        {u"", RegistryValue::String(u"the default value")},
    };
    // Everything is written before anything is read, so a value that landed on another one's file
    // would show.
    for (const auto& [name, value] : kValues)
        ASSERT_EQ(key.SetValue(name, value), RegistryStatus::Ok);
    for (const auto& [name, value] : kValues) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        RegistryValue read;
        ASSERT_EQ(Read(u"Software\\Vendor", name, read), RegistryStatus::Ok);
        EXPECT_EQ(read, value);
    }
}

TEST_F(RegistryStore, KeepsTheLayoutThatOtherToolsSee)
{
    RegistryKey key = OpenForWrite(u"Software\\Vendor");
    // The slash cannot appear in a file name, so it becomes %2F. The percent sign has to become
    // %25 as well, or a value literally named "Path%2F" would share a file with "Path/".
    ASSERT_EQ(key.SetValue(u"Path/With%", RegistryValue::Dword(1)), RegistryStatus::Ok);
    EXPECT_TRUE(std::filesystem::is_regular_file(MachineFolder() / "Software" / "Vendor" / "Path%2FWith%25"));

    // Returns the permission bits, including the set-id and sticky bits. A failed stat gives 0,
    // which equals no mode expected below, so a missing folder fails the check too.
    auto mode = [](const std::filesystem::path& folder) {
        struct stat status {};
        return ::stat(folder.c_str(), &status) == 0 ? status.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(mode(MachineFolder()), 0755u) << "the machine root is writable only by its owner";
    EXPECT_EQ(mode(mRoots.StateRoot()), 0755u) << "everyone reads the machine's records";

    // The users' root is the machine's too; a user's own keys live in that user's
    // configuration home, private from the first folder the suite makes there.
    OpenForWrite(u"Software", RegistryRoot::Users);
    EXPECT_TRUE(std::filesystem::is_directory(mRoots.RegistryFolder() / "HKU" / "Software"));
    EXPECT_EQ(mode(mRoots.RegistryFolder() / "HKU"), 0755u);
    OpenForWrite(u"Settings", RegistryRoot::CurrentUser);
    EXPECT_TRUE(std::filesystem::is_directory(mRoots.UserRegistryFolder() / "Settings"));
    // Climbs from the user's registry folder to just below the temporary root, checking each
    // folder on the way. It ends only if UserRegistryFolder() lies below Folder() and is spelled
    // with the same leading path.
    for (auto folder = mRoots.UserRegistryFolder(); folder != mRoots.Folder(); folder = folder.parent_path()) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(mode(folder), 0700u) << "a user's keys are private";
    }
    EXPECT_FALSE(std::filesystem::exists(mRoots.RegistryFolder() / "HKCU")) << "no user's keys among the machine's";
}

// The first write fixes how a name is spelled; a later write in another case replaces the data and
// keeps that spelling.
TEST_F(RegistryStore, NamesIgnoreCaseAndKeepTheirFirstCase)
{
    {
        RegistryKey key = OpenForWrite(u"Software\\Vendor");
        ASSERT_EQ(key.SetValue(u"LastPath", RegistryValue::String(u"one")), RegistryStatus::Ok);
        ASSERT_EQ(key.SetValue(u"LASTPATH", RegistryValue::String(u"two")), RegistryStatus::Ok);
    }
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"SOFTWARE\\vendor", RegistryAccess::Read, key),
              RegistryStatus::Ok);
    RegistryValue value;
    ASSERT_EQ(key.GetValue(u"lastpath", value), RegistryStatus::Ok);
    EXPECT_EQ(value, RegistryValue::String(u"two"));
    std::vector<std::u16string> names;
    ASSERT_EQ(key.ListValues(names), RegistryStatus::Ok);
    EXPECT_EQ(names, std::vector<std::u16string>{u"LastPath"});

    // This must find the existing Software and Vendor folders in spite of the case. If it made new
    // ones, the root would list two entries below instead of one.
    RegistryKey other = OpenForWrite(u"software\\VENDOR\\Sub");
    // An empty path opens the root itself.
    RegistryKey root = OpenForWrite(u"");
    // The vector still holds "LastPath" from the listing above, so the match also shows that a
    // listing replaces the old contents rather than adding to them.
    ASSERT_EQ(root.ListSubKeys(names), RegistryStatus::Ok);
    EXPECT_EQ(names, std::vector<std::u16string>{u"Software"});
}

TEST_F(RegistryStore, ListsNamesInOrderAndHidesWhatIsNotAnEntry)
{
    RegistryKey key = OpenForWrite(u"List");
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma"})
        ASSERT_EQ(key.SetValue(name, RegistryValue::Dword(0)), RegistryStatus::Ok);
    for (const char16_t* name : {u"Zeta", u"eta"})
        OpenForWrite(std::u16string(u"List\\") + name);
    // A file dropped in by hand that no name escapes to is not a value.
    std::ofstream(MachineFolder() / "List" / "%41") << "x";

    std::vector<std::u16string> names;
    ASSERT_EQ(key.ListValues(names), RegistryStatus::Ok);
    // The planted file's name would unescape to "A", but a plain letter is stored as it is, so
    // "%41" is not the stored form of any name and is skipped.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    ASSERT_EQ(key.ListSubKeys(names), RegistryStatus::Ok);
    // The order ignores case. By code unit "Zeta" would come first, since 'Z' is 0x5A and 'e' is
    // 0x65.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"eta", u"Zeta"}));
}

TEST_F(RegistryStore, RefusesWhatItCannotDo)
{
    RegistryKey missing;
    // Read access never creates the key it asks for, and the key object stays closed after the
    // failure.
    EXPECT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Nothing\\Here", RegistryAccess::Read, missing),
              RegistryStatus::NotFound);
    EXPECT_FALSE(missing.IsOpen());
    // The number 7 serves as a root the store does not know. Write access, which otherwise creates
    // what is missing, must not create anything for it.
    EXPECT_EQ(RegistryKey::Open(static_cast<RegistryRoot>(7), u"", RegistryAccess::Write, missing),
              RegistryStatus::NotFound);

    RegistryKey writer = OpenForWrite(u"Key");
    ASSERT_EQ(writer.SetValue(u"Shared", RegistryValue::Dword(1)), RegistryStatus::Ok);
    RegistryKey reader;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Key", RegistryAccess::Read, reader),
              RegistryStatus::Ok);
    EXPECT_EQ(reader.SetValue(u"x", RegistryValue::Dword(1)), RegistryStatus::AccessDenied);
    // The value exists, so the refusal can only come from the key's read access and not from a
    // failed lookup.
    EXPECT_EQ(reader.DeleteValue(u"Shared"), RegistryStatus::AccessDenied);

    RegistryValue value;
    EXPECT_EQ(reader.GetValue(u"absent", value), RegistryStatus::NotFound);
    EXPECT_EQ(writer.DeleteValue(u"absent"), RegistryStatus::NotFound);
    EXPECT_EQ(writer.DeleteSubKeyTree(u"absent"), RegistryStatus::NotFound);

    // A value and a subkey of one key cannot share a name, whatever its case.
    RegistryKey clash;
    EXPECT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Key\\SHARED", RegistryAccess::Write, clash),
              RegistryStatus::NameInUse);
    OpenForWrite(u"Key\\Sub");
    EXPECT_EQ(writer.SetValue(u"sub", RegistryValue::Dword(1)), RegistryStatus::NameInUse);
    EXPECT_EQ(writer.GetValue(u"Sub", value), RegistryStatus::NotFound) << "a key is not a value";

    // A value's name becomes a file name, and 300 characters exceed the 255 bytes that common
    // Linux file systems allow.
    EXPECT_EQ(writer.SetValue(std::u16string(300, u'n'), RegistryValue::Dword(1)), RegistryStatus::BadName);
    RegistryValue badDword = RegistryValue::Dword(1);
    // Leaves three bytes under a type that needs four. The write is refused, so such data does not
    // reach the disk.
    badDword.data.pop_back();
    EXPECT_EQ(writer.SetValue(u"bad", badDword), RegistryStatus::BadData);

    // A damaged value file reads as damaged, not as a value.
    std::ofstream(MachineFolder() / "Key" / "Damaged") << "KRV1";
    // The file holds the four magic bytes and then ends before its type and length. It was planted
    // after the reader opened the key, so the file is looked up at the time of the call.
    EXPECT_EQ(reader.GetValue(u"Damaged", value), RegistryStatus::BadData);
}

TEST_F(RegistryStore, NoKeyIsOpenedThroughALink)
{
    // The target and its subkey really exist, so following the link would succeed. NotFound below
    // can then only mean that the link was refused.
    RegistryKey target = OpenForWrite(u"Target\\Sub");
    std::filesystem::create_directory_symlink("Target", MachineFolder() / "Linked"); // stays inside the store
    // The link at the end of the path and in its middle, named in its own case and not.
    for (std::u16string_view path : {u"Linked", u"Linked\\Sub", u"LINKED\\sub"}) {
        RegistryKey key;
        EXPECT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, path, RegistryAccess::Read, key), RegistryStatus::NotFound);
        EXPECT_FALSE(key.IsOpen());
    }
    RegistryKey key;
    // The same subkey opens by its real path in another case, which shows that the failures above
    // come from the link and not from the lookup of names.
    EXPECT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"TARGET\\sub", RegistryAccess::Read, key), RegistryStatus::Ok);
}

TEST_F(RegistryStore, DeletesWholeTrees)
{
    RegistryKey parent = OpenForWrite(u"Parent");
    {
        RegistryKey deep = OpenForWrite(u"Parent\\Child\\Grandchild");
        ASSERT_EQ(deep.SetValue(u"v", RegistryValue::Dword(1)), RegistryStatus::Ok);
        RegistryKey child = OpenForWrite(u"Parent\\Child");
        ASSERT_EQ(child.SetValue(u"w", RegistryValue::Dword(2)), RegistryStatus::Ok);
    }
    // Held open across the deletion, to be tried again once its folder is gone.
    RegistryKey stillOpen = OpenForWrite(u"Parent\\Child\\Grandchild");
    ASSERT_EQ(parent.DeleteSubKeyTree(u"CHILD"), RegistryStatus::Ok);

    std::vector<std::u16string> names;
    ASSERT_EQ(parent.ListSubKeys(names), RegistryStatus::Ok);
    EXPECT_TRUE(names.empty());
    // Counts the raw folder entries, because a listing through the key hides leftovers such as a
    // ".del-" folder. The iterator leaves out "." and "..", so 0 means really empty.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(MachineFolder() / "Parent"),
                            std::filesystem::directory_iterator()),
              0)
        << "nothing is left behind";
    // A key deleted while open is gone for its holder too, not brought back by a write.
    EXPECT_EQ(stillOpen.SetValue(u"late", RegistryValue::Dword(3)), RegistryStatus::NotFound);
    RegistryValue value;
    EXPECT_EQ(stillOpen.GetValue(u"v", value), RegistryStatus::NotFound);

    // A path below the key works as a name does.
    OpenForWrite(u"Parent\\A\\B\\C");
    ASSERT_EQ(parent.DeleteSubKeyTree(u"a\\b"), RegistryStatus::Ok);
    RegistryKey a;
    // Opened for reading, which creates nothing, so success proves that deleting A\B took B and C
    // but left A.
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Parent\\A", RegistryAccess::Read, a),
              RegistryStatus::Ok);
    ASSERT_EQ(a.ListSubKeys(names), RegistryStatus::Ok);
    EXPECT_TRUE(names.empty());
}

TEST_F(RegistryStore, SweepsWhatADeadWriterLeft)
{
    RegistryKey key = OpenForWrite(u"Key");
    ASSERT_EQ(key.SetValue(u"kept", RegistryValue::Dword(1)), RegistryStatus::Ok);
    const auto folder = MachineFolder() / "Key";
    // One planted entry looks like an unfinished value file, the other like a tree that was being
    // deleted. The second has a folder inside, so removing it takes a recursive delete.
    std::ofstream(folder / ".tmp-123-1-1") << "half a value";
    std::filesystem::create_directories(folder / ".del-123-2-2" / "inner");

    std::vector<std::u16string> names;
    ASSERT_EQ(key.ListValues(names), RegistryStatus::Ok);
    EXPECT_EQ(names, std::vector<std::u16string>{u"kept"}) << "they are never seen";
    // The key was opened before the leftovers were planted, so opening it cannot have removed
    // them. Adding a name the key does not have yet must do it.
    ASSERT_EQ(key.SetValue(u"new", RegistryValue::Dword(2)), RegistryStatus::Ok);
    EXPECT_FALSE(std::filesystem::exists(folder / ".tmp-123-1-1"));
    EXPECT_FALSE(std::filesystem::exists(folder / ".del-123-2-2"));
}

// A key whose values are only ever rewritten never misses a lookup, so its leftovers
// go when a writer opens it; a writer still at work holds the key's lock while its
// temporary file exists, and that file stays.
TEST_F(RegistryStore, AWriterOpeningTheKeySweepsWhatTheDeadLeftButNotTheLive)
{
    // The key is a temporary that goes at the end of the statement, before the leftovers are
    // planted.
    ASSERT_EQ(OpenForWrite(u"Key").SetValue(u"kept", RegistryValue::Dword(1)), RegistryStatus::Ok);
    const auto folder = MachineFolder() / "Key";
    std::ofstream(folder / ".tmp-123-1-1") << "half a value";
    std::filesystem::create_directories(folder / ".del-123-2-2" / "inner");
    // The lock is taken on the key's folder itself. An flock belongs to the open file description,
    // so this descriptor conflicts with one the store opens, although both are in the same
    // process.
    const int liveWriter = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(liveWriter, 0);
    ASSERT_EQ(::flock(liveWriter, LOCK_EX), 0);
    std::ofstream(folder / ".tmp-456-1-1") << "being written";

    // The open must succeed without waiting for the lock. The test has one thread and releases the
    // lock only further down, so a blocking open would hang here.
    RegistryKey whileBusy = OpenForWrite(u"Key");
    EXPECT_TRUE(std::filesystem::exists(folder / ".tmp-456-1-1")) << "a live writer's file is never swept";

    ::close(liveWriter); // the writer dies, its lock with it
    // With the lock free, the open alone has to remove all three leftovers, before any value is
    // written.
    RegistryKey writer = OpenForWrite(u"Key");
    for (const char* leftover : {".tmp-123-1-1", ".del-123-2-2", ".tmp-456-1-1"})
        EXPECT_FALSE(std::filesystem::exists(folder / leftover)) << leftover;
    ASSERT_EQ(writer.SetValue(u"kept", RegistryValue::Dword(2)), RegistryStatus::Ok);
    RegistryValue value;
    ASSERT_EQ(Read(u"Key", u"kept", value), RegistryStatus::Ok);
    EXPECT_EQ(value, RegistryValue::Dword(2));
}

TEST_F(RegistryStore, AWriteTheDiskRefusesLeavesTheOldValueWholeAndSaysWhy)
{
    // Set up before the first key is opened, so that the key's folder is created on the small
    // disk.
    TestSupport::SmallDisk disk(mRoots.StateRoot());
    if (!disk.Ready())
        QS_SKIP_OR_FAIL_IN_CI(disk.Why());
    RegistryKey key = OpenForWrite(u"Key");
    ASSERT_EQ(key.SetValue(u"size", RegistryValue::Dword(256)), RegistryStatus::Ok);
    ASSERT_TRUE(disk.Fill());

    // Replacing a value needs new space even at the same size, because the old file has to stay
    // whole until the new one is complete.
    EXPECT_EQ(key.SetValue(u"size", RegistryValue::Dword(512)), RegistryStatus::NoSpace);
    EXPECT_EQ(key.SetValue(u"other", RegistryValue::Dword(1)), RegistryStatus::NoSpace);
    RegistryValue value;
    ASSERT_EQ(Read(u"Key", u"size", value), RegistryStatus::Ok);
    EXPECT_EQ(value, RegistryValue::Dword(256));
    // The raw listing also shows names starting with a dot, so a temporary file left by either
    // failed write would be caught.
    for (const auto& entry : std::filesystem::directory_iterator(MachineFolder() / "Key"))
        EXPECT_EQ(entry.path().filename(), "size") << "nothing half-written stays behind";
    EXPECT_EQ(key.Location(), std::filesystem::canonical(MachineFolder() / "Key").string());

    // The same key object is used again, so a refused write must not leave it unusable.
    disk.Free();
    ASSERT_EQ(key.SetValue(u"size", RegistryValue::Dword(512)), RegistryStatus::Ok);
    ASSERT_EQ(Read(u"Key", u"size", value), RegistryStatus::Ok);
    EXPECT_EQ(value, RegistryValue::Dword(512));
}

// Collects watch callbacks and waits for them with a bound.
class Changes {
public:
    // The callback keeps a pointer to this object, so the object must outlive any watch that can
    // still fire.
    std::function<void()> Callback()
    {
        return [this] {
            std::lock_guard lock(mMutex);
            ++mCount;
            mChanged.notify_all();
        };
    }
    // Returns false after ten seconds. A callback that came before the call counts too, since the
    // condition is tested before sleeping. More callbacks than asked for also pass, so a test that
    // needs an exact number checks Count().
    bool WaitFor(int count)
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mCount >= count; });
    }
    int Count()
    {
        std::lock_guard lock(mMutex);
        return mCount;
    }

private:
    // Guards mCount, which the callback changes on another thread.
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mCount = 0;
};

TEST_F(RegistryStore, WatchFiresOnceOnTheNextChange)
{
    RegistryKey watched = OpenForWrite(u"Watched");
    RegistryKey writer = OpenForWrite(u"Watched");
    Changes changes;
    ASSERT_EQ(watched.Watch(false, changes.Callback()), RegistryStatus::Ok);
    ASSERT_EQ(writer.SetValue(u"Attached", RegistryValue::Dword(1)), RegistryStatus::Ok);
    ASSERT_TRUE(changes.WaitFor(1));

    // The callback runs after the value is in place, so whoever it wakes reads it.
    RegistryValue value;
    ASSERT_EQ(watched.GetValue(u"Attached", value), RegistryStatus::Ok);
    EXPECT_EQ(value, RegistryValue::Dword(1));

    // Fired watches stay quiet until armed again.
    ASSERT_EQ(writer.SetValue(u"Attached", RegistryValue::Dword(0)), RegistryStatus::Ok);
    ASSERT_EQ(watched.Watch(false, changes.Callback()), RegistryStatus::Ok);
    ASSERT_EQ(writer.DeleteValue(u"Attached"), RegistryStatus::Ok);
    ASSERT_TRUE(changes.WaitFor(2));
    // The two calls belong to the first write and to the deletion. The write of 0 between them
    // came while no watch was armed.
    EXPECT_EQ(changes.Count(), 2);
}

TEST_F(RegistryStore, WatchCoversTheSubtreeOnlyWhenAsked)
{
    RegistryKey watched = OpenForWrite(u"Top");
    RegistryKey below = OpenForWrite(u"Top\\Middle\\Bottom");
    Changes flat;
    Changes deep;
    ASSERT_EQ(watched.Watch(false, flat.Callback()), RegistryStatus::Ok);
    ASSERT_EQ(watched.Watch(true, deep.Callback()), RegistryStatus::Ok);
    ASSERT_EQ(below.SetValue(u"x", RegistryValue::Dword(1)), RegistryStatus::Ok);
    // Waiting for the deep watch first shows that the change was noticed, which gives the zero
    // count of the flat watch its meaning.
    ASSERT_TRUE(deep.WaitFor(1));
    EXPECT_EQ(flat.Count(), 0);

    // Creating a subkey is a change of the key itself.
    OpenForWrite(u"Top\\New");
    // The flat watch is still armed from the start of the test, because the write two levels down
    // did not use it up.
    EXPECT_TRUE(flat.WaitFor(1));
}

TEST_F(RegistryStore, ClosingAKeyCancelsItsWatch)
{
    RegistryKey watched = OpenForWrite(u"Closed");
    // Atomic because a callback that wrongly came would run on another thread.
    std::atomic<int> calls{0};
    ASSERT_EQ(watched.Watch(false, [&] { ++calls; }), RegistryStatus::Ok);
    watched.Close();
    RegistryKey writer = OpenForWrite(u"Closed");
    ASSERT_EQ(writer.SetValue(u"x", RegistryValue::Dword(1)), RegistryStatus::Ok);

    // A second watch on the same key proves the change was seen by the watch thread.
    RegistryKey witness = OpenForWrite(u"Closed");
    Changes changes;
    ASSERT_EQ(witness.Watch(false, changes.Callback()), RegistryStatus::Ok);
    ASSERT_EQ(writer.SetValue(u"y", RegistryValue::Dword(1)), RegistryStatus::Ok);
    ASSERT_TRUE(changes.WaitFor(1));
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(RegistryStore, WritersInThreadsLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kValues = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kValues; ++i) {
                // Each round opens the key anew, so the threads also compete to create Busy\Key at
                // the start.
                RegistryKey key;
                ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Busy\\Key", RegistryAccess::Write, key),
                          RegistryStatus::Ok);
                // Names run from t0v0 to t3v19, so no two threads share one of these.
                const std::string name = "t" + std::to_string(t) + "v" + std::to_string(i);
                ASSERT_EQ(key.SetValue(std::u16string(name.begin(), name.end()), RegistryValue::Dword(t)),
                          RegistryStatus::Ok);
                // One name in different cases from every thread: still one value.
                ASSERT_EQ(key.SetValue(i % 2 ? u"COMMON" : u"common", RegistryValue::Dword(t)), RegistryStatus::Ok);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    RegistryKey key = OpenForWrite(u"Busy\\Key");
    std::vector<std::u16string> names;
    ASSERT_EQ(key.ListValues(names), RegistryStatus::Ok);
    // 4 threads times 20 names make 80, and the shared name adds one: 81. A lost write gives
    // fewer, and a second spelling of the shared name gives more.
    EXPECT_EQ(names.size(), static_cast<size_t>(kThreads * kValues + 1));
}

} // namespace RegistryStoreTests
