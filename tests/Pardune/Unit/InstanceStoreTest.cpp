#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <mutex>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Pardune/ServerApp/DeviceInstancePersistentStore.h"
#include "Pardune/ServerApp/EngineInterface.h"
#include "Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/SkipOrFailInCi.h"
#include "tests/Support/SmallDisk.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringArray.h"
#include "Pardune/Unit/ServerTestSupport.h"

namespace InstanceStoreTests {

using QS::ParamDescriptor;
using QS::Variant;
using QS::WString;

class InstanceStoreTest : public ::testing::Test {
protected:
    void SetUp() override { mRecord = TestSupport::MakeInstanceRecord(); }

    QS::RCPtr<LConnectedDevice> Serve() { return CreateServedDevice(TestSupport::MixerIdentifier(), &mRecorder); }

    std::vector<std::string> ValueNames()
    {
        QS::StringArrayT<QS::WChar, char> names;
        mRecord->GetValueNames(names);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < names.GetCount(); ++i)
            out.push_back(QS::NString(names[i]).GetString());
        return out;
    }

    void Put(const char* name, const Variant& value) { ASSERT_EQ(mRecord->SetValue(WString(name), value), QS::QS_S_OK); }

    static Variant Int32(int32_t n)
    {
        Variant v;
        v.SetInt32(n);
        return v;
    }
    static Variant Double(double d)
    {
        Variant v;
        v.SetDouble(d);
        return v;
    }

    TestSupport::TempRoots mRoots;
    TestSupport::ChangeRecorder mRecorder;
    QS::RegistryKeyRCPtr mRecord;
};

TEST_F(InstanceStoreTest, FirstStartClearsStrayValuesAndWritesTheVersion)
{
    Put("Param00002", Int32(999));
    Put("ParamJunk", Int32(1));
    Put("LastPath", [] { Variant v; v.SetString("kept"); return v; }());
    QS::RCPtr<LConnectedDevice> device = Serve();
    EXPECT_EQ(ValueNames(), (std::vector<std::string>{"Initialized", "LastPath", "Version"}));
    Variant version;
    ASSERT_EQ(mRecord->GetValue(WString("Version"), version), QS::QS_S_OK);
    EXPECT_EQ(version.GetType(), QS::VariantType::Int32);
    EXPECT_EQ(version.ToInt32(), 1);
    Variant value;
    ASSERT_EQ(device->GetParamValue(ParamDescriptor(2), value), 0);
    EXPECT_EQ(value.ToInt32(), 256); // the default, nothing loaded
}

TEST_F(InstanceStoreTest, LoadsValuesOfTheCurrentVersionWithoutWritingThemBack)
{
    Put("Version", Int32(1));
    Put("Param00004", Double(48000.0));
    Put("ParamX", Int32(5));          // id 0
    Put("Param00099", Int32(5));      // beyond the cache: dropped
    QS::RCPtr<LConnectedDevice> device = Serve();
    Variant value;
    ASSERT_EQ(device->GetParamValue(ParamDescriptor(4), value), 0);
    EXPECT_EQ(value.GetType(), QS::VariantType::Double);
    EXPECT_EQ(value.ToDouble(), 48000.0);
    EXPECT_TRUE(mRecorder.Changes().empty());
    EXPECT_EQ(ValueNames(), (std::vector<std::string>{"Initialized", "Param00004", "Param00099", "ParamX", "Version"}));
}

TEST_F(InstanceStoreTest, OtherVersionDropsEveryParameter)
{
    for (Variant version : {Int32(2), [] { Variant v; v.SetString("1"); return v; }()}) {
        Put("Version", version);
        Put("Param00004", Double(48000.0));
        QS::RCPtr<LConnectedDevice> device = Serve();
        EXPECT_EQ(ValueNames(), (std::vector<std::string>{"Initialized", "Version"}));
        Variant value;
        ASSERT_EQ(device->GetParamValue(ParamDescriptor(4), value), 0);
        EXPECT_EQ(value.ToDouble(), 44100.0);
    }
}

TEST_F(InstanceStoreTest, PersistedValuesSurviveARestartOfTheServedDevice)
{
    {
        QS::RCPtr<LConnectedDevice> device = Serve();
        EXPECT_EQ(device->SetParamValue(ParamDescriptor(2), Int32(512)), 0);
        EXPECT_EQ(device->SetParamValue(ParamDescriptor(11), Int32(3)), 0);
        EXPECT_EQ(device->SetParamValue(ParamDescriptor(7), Int32(3)), QS::QS_E_FAIL); // not a setting
    }
    Variant stored;
    ASSERT_EQ(mRecord->GetValue(WString("Param00002"), stored), QS::QS_S_OK);
    EXPECT_EQ(stored.ToInt32(), 512);
    ASSERT_EQ(mRecord->GetValue(WString("Param00011"), stored), QS::QS_S_OK);
    EXPECT_EQ(mRecord->GetValue(WString("Param00007"), stored), QS::QS_E_FAIL);

    QS::RCPtr<LConnectedDevice> again = Serve();
    Variant value;
    ASSERT_EQ(again->GetParamValue(ParamDescriptor(2), value), 0);
    EXPECT_EQ(value.ToInt32(), 512);
    ASSERT_EQ(again->GetParamValue(ParamDescriptor(11), value), 0);
    EXPECT_EQ(value.ToInt32(), 3);
}

// Holds the write lock of a key's folder, as a writer of another process would: every
// write to the key waits until it is let go.
class HeldFolder {
public:
    explicit HeldFolder(const std::string& folder)
        : mFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        mHeld = mFd >= 0 && ::flock(mFd, LOCK_EX) == 0;
    }
    ~HeldFolder() { Release(); }
    bool Held() const { return mHeld; }
    void Release()
    {
        if (mFd >= 0)
            ::close(mFd); // lets go of the lock
        mFd = -1;
    }

private:
    int mFd;
    bool mHeld = false;
};

// A set is announced before the disk is touched: with the record's folder held, the
// change is heard at once while the file keeps its old value, and the value reaches
// the file as soon as the folder is free, without a new set.
TEST_F(InstanceStoreTest, AChangeIsHeardBeforeTheDiskIsTouched)
{
    QS::RCPtr<LConnectedDevice> device = Serve();
    HeldFolder held(QS::NString(mRecord->GetLocation()).GetString());
    ASSERT_TRUE(held.Held());
    // On a thread of its own: a set that waited for the disk would wait for the folder.
    std::thread setter([&] { EXPECT_EQ(device->SetParamValue(ParamDescriptor(2), Int32(512)), 0); });
    EXPECT_TRUE(mRecorder.WaitFor(2, [](const Variant& v) { return v.ToInt32() == 512; },
                                  TestSupport::DeadlineMs(5000)));
    EXPECT_EQ(TestSupport::StoredInt32(*mRecord, "Param00002"), -1) << "the file was not touched";
    held.Release();
    setter.join();
    EXPECT_TRUE(TestSupport::WaitForStoredInt32(*mRecord, "Param00002", 512, TestSupport::DeadlineMs(5000)));
}

// Counts the values a key's folder receives by the store's rename into place.
class ValueWrites {
public:
    explicit ValueWrites(const std::string& folder) : mFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        // With the temporary files' names in between: the system merges an event into
        // the one before it when the two are alike.
        mWatching = mFd >= 0 && ::inotify_add_watch(mFd, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO) >= 0;
    }
    ~ValueWrites()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    bool Watching() const { return mWatching; }
    // Renames onto `name` seen so far.
    size_t Count(const std::string& name)
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(mFd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name == event->name)
                    ++mCount;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return mCount;
    }

private:
    int mFd;
    bool mWatching = false;
    size_t mCount = 0;
};

// A stream of changes to one value is written once per coalescing period at most, not
// once per change, and a reader of the record sees the last one within that period and
// the write, without a stop or a new set.
TEST_F(InstanceStoreTest, AStreamOfChangesIsCoalescedAndReachesTheDiskSoon)
{
    QS::RCPtr<LConnectedDevice> device = Serve();
    ValueWrites writes(QS::NString(mRecord->GetLocation()).GetString());
    ASSERT_TRUE(writes.Watching());
    constexpr int32_t kChanges = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t value = 1; value <= kChanges; ++value)
        ASSERT_EQ(device->SetParamValue(ParamDescriptor(11), Int32(value)), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(TestSupport::WaitForStoredInt32(*mRecord, "Param00011", kChanges,
                                                TestSupport::DeadlineMs(PersistedValueWriter::kCoalesceMs + 1000)));
    const auto periods = static_cast<size_t>(elapsed / std::chrono::milliseconds(PersistedValueWriter::kCoalesceMs));
    EXPECT_LE(writes.Count("Param00011"), periods + 2) << "one write per period, and one for what came during it";
    EXPECT_GE(writes.Count("Param00011"), 1u);
}

// What changed last is on disk the moment the served device is gone, however short a
// time ago it changed.
TEST_F(InstanceStoreTest, AnOrderlyStopLeavesTheLastValueOnDisk)
{
    for (int32_t round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QS::RCPtr<LConnectedDevice> device = Serve();
        for (int32_t value = 1; value <= 20; ++value)
            ASSERT_EQ(device->SetParamValue(ParamDescriptor(11), Int32(100 * round + value)), 0);
        device = nullptr;
        EXPECT_EQ(TestSupport::StoredInt32(*mRecord, "Param00011"), 100 * round + 20);
    }
}

// The writer holds the record's folder open; a record deleted and made anew meanwhile
// (as a reinstall would) is found again by its path, and the next value goes there.
TEST_F(InstanceStoreTest, AValueAfterTheRecordWasMadeAnewGoesToTheNewRecord)
{
    QS::RCPtr<LConnectedDevice> device = Serve();
    ASSERT_EQ(device->SetParamValue(ParamDescriptor(11), Int32(1)), 0);
    ASSERT_TRUE(TestSupport::WaitForStoredInt32(*mRecord, "Param00011", 1, TestSupport::DeadlineMs(5000)));
    QS::RegistryKeyRCPtr instances =
        Obrelle::RecordKey(Obrelle::InstancesKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025)));
    ASSERT_EQ(instances->DeleteSubKey(mRecord->GetName()), QS::QS_S_OK);
    mRecord = TestSupport::MakeInstanceRecord();
    ASSERT_FALSE(mRecord.IsNull());
    ASSERT_EQ(device->SetParamValue(ParamDescriptor(11), Int32(2)), 0);
    EXPECT_TRUE(TestSupport::WaitForStoredInt32(*mRecord, "Param00011", 2, TestSupport::DeadlineMs(5000)));
}

TEST_F(InstanceStoreTest, UserDefinedNameNeedsItsKey)
{
    QS::RCPtr<LDeviceInstancePersistentStore> store(new LDeviceInstancePersistentStore(TestSupport::MixerIdentifier()));
    Variant name;
    name.SetString("Booth left");
    EXPECT_EQ(store->SetParamValue(ParamDescriptor(-8), name), QS::QS_E_FAIL);
    Variant read;
    EXPECT_EQ(store->GetParamValue(ParamDescriptor(-8), read), QS::QS_S_FALSE);
    EXPECT_STREQ(read.GetString(), "");
    EXPECT_TRUE(mRecord->GetSubKey(WString("UserDefinedName")).IsNull()); // not created here

    // Once the key exists the name is kept in it.
    QS::RegistryKeyRCPtr nameKey = Obrelle::ChildKey(*mRecord, "UserDefinedName");
    ASSERT_EQ(nameKey->SetValue(WString(), [] { Variant v; v.SetString(""); return v; }()), QS::QS_S_OK);
    EXPECT_EQ(store->SetParamValue(ParamDescriptor(-8), name), QS::QS_S_OK);
    EXPECT_EQ(store->GetParamValue(ParamDescriptor(-8), read), QS::QS_S_OK);
    EXPECT_STREQ(read.GetString(), "Booth left");
    // Through the served device the name is read, not written: no module owns -8.
    QS::RCPtr<LConnectedDevice> device = Serve();
    EXPECT_EQ(QS::NString(device->GetUserDefinedName()), QS::NString("Booth left"));
    EXPECT_EQ(device->SetParamValue(ParamDescriptor(-8), name), QS::QS_E_FAIL);
}

TEST_F(InstanceStoreTest, DriverBackedValuesFailWhileDetached)
{
    QS::RCPtr<LConnectedDevice> device = Serve();
    EXPECT_FALSE(device->IsConnected());
    Variant value;
    EXPECT_EQ(device->GetParamValue(ParamDescriptor(-246), value), QS::QS_E_FAIL);
    EXPECT_EQ(device->GetParamValue(ParamDescriptor(-2), value), 0);
    EXPECT_FALSE(value.ToBool());

    int32_t code = 0;
    QS::ParamDescriptor back;
    for (int32_t id = -255; id <= -235; ++id) {
        const bool mapped = QS::Succeeded(LDeviceInstancePersistentStore::DeviceParamIdToDriverCode(id, code));
        EXPECT_EQ(mapped, id != -242 && id != -241 && id != -240) << id;
        if (mapped) {
            ASSERT_EQ(LDeviceInstancePersistentStore::DriverCodeToDeviceParamId(code, back), QS::QS_S_OK);
            EXPECT_EQ(back.mID, id);
        }
    }
    EXPECT_EQ(LDeviceInstancePersistentStore::DriverCodeToDeviceParamId(-1006, back), QS::QS_E_FAIL);
}

// The record names what the server opens: a path that is no control filter of the
// driver host is never opened, and the device is announced as not connected, with the
// driver released, so the server can stop once its clients are gone.
TEST_F(InstanceStoreTest, AttachWithAForeignPathIsAnnouncedNotConnected)
{
    Put("LastPath", [] { Variant v; v.SetString("/etc/passwd"); return v; }());
    QS::RCPtr<LConnectedDevice> device = Serve();
    ASSERT_EQ(Obrelle::WriteAttached(*mRecord, true), QS::QS_S_OK);
    EXPECT_TRUE(mRecorder.WaitFor(-2, [](const Variant& v) { return v.GetType() == QS::VariantType::Bool && !v.ToBool(); }, 20000));
    EXPECT_FALSE(device->IsConnected());
    EXPECT_FALSE(Obrelle::ReadFlag(*mRecord, "Initialized"));
}

// What this process writes to its standard error while the log is held, read as it
// comes, so a test can wait for an entry another thread writes.
class StderrLog {
public:
    StderrLog()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        std::fflush(stderr);
        mSaved = ::dup(STDERR_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        mReader = std::thread([this, fd = fds[0]] {
            char buffer[1024];
            ssize_t got = 0;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
                std::lock_guard guard(mLock);
                mText.append(buffer, static_cast<size_t>(got));
                mGrew.notify_all();
            }
            ::close(fd);
        });
    }
    ~StderrLog() { (void)Text(); }
    // Waits (bounded) until the text holds `part`.
    bool WaitFor(const std::string& part, int timeoutMs)
    {
        std::unique_lock lock(mLock);
        return mGrew.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return mText.find(part) != std::string::npos; });
    }
    // Gives standard error back and answers all that was written to it.
    std::string Text()
    {
        if (mSaved >= 0) {
            std::fflush(stderr);
            ::dup2(mSaved, STDERR_FILENO); // the pipe's last writer goes: the reader ends
            ::close(mSaved);
            mSaved = -1;
            mReader.join();
        }
        std::lock_guard guard(mLock);
        return mText;
    }

private:
    int mSaved = -1;
    std::thread mReader;
    std::mutex mLock;
    std::condition_variable mGrew;
    std::string mText;
};

// The record on a disk of the test's own that it fills and frees: values the disk
// refuses stay in use, are logged once per episode with the folder and the reason, and
// reach the record once there is room, without being set again.
class FullDiskStoreTest : public InstanceStoreTest {
protected:
    void SetUp() override
    {
        if (!mDisk.Ready())
            QS_SKIP_OR_FAIL_IN_CI(mDisk.Why());
        ::unsetenv("JOURNAL_STREAM"); // so the server's event-log entries reach standard error too
        InstanceStoreTest::SetUp();
        mFolder = std::filesystem::canonical(mRoots.RegistryFolder()).string();
    }

    int32_t Stored(const char* name) { return TestSupport::StoredInt32(*mRecord, name); }
    bool WaitForStored(const char* name, int32_t expected)
    {
        return TestSupport::WaitForStoredInt32(*mRecord, name, expected, 5 * PersistedValueWriter::kRetryIntervalMs + 5000);
    }

    static size_t CountLines(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    std::vector<std::string> Leftovers()
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mRoots.RegistryFolder()))
            if (entry.path().filename().string()[0] == '.')
                found.push_back(entry.path().string());
        return found;
    }

    TestSupport::SmallDisk mDisk{mRoots.StateRoot()};
    std::string mFolder;
};

TEST_F(FullDiskStoreTest, EachEpisodeOfRefusedWritesIsLoggedOnceAndEndsOnDiskWithoutANewSet)
{
    QS::RCPtr<LConnectedDevice> device = Serve();
    ASSERT_EQ(device->SetParamValue(ParamDescriptor(2), Int32(512)), 0);
    ASSERT_TRUE(WaitForStored("Param00002", 512));

    for (int episode = 0; episode < 2; ++episode) {
        SCOPED_TRACE(episode);
        ASSERT_TRUE(mDisk.Fill());
        StderrLog log;
        for (int32_t size : {1024, 2048})
            EXPECT_EQ(device->SetParamValue(ParamDescriptor(2), Int32(size + episode)), 0);
        EXPECT_EQ(device->SetParamValue(ParamDescriptor(11), Int32(3 + episode)), 0);
        Variant value;
        ASSERT_EQ(device->GetParamValue(ParamDescriptor(2), value), 0);
        EXPECT_EQ(value.ToInt32(), 2048 + episode) << "the value in use stands";
        EXPECT_TRUE(mRecorder.WaitFor(2, [&](const Variant& v) { return v.ToInt32() == 2048 + episode; }));
        // The values are written behind the sets: the refusal comes once they are tried.
        EXPECT_TRUE(log.WaitFor("could not be saved in " + mFolder, TestSupport::DeadlineMs(5000)));
        EXPECT_EQ(Stored("Param00002"), episode == 0 ? 512 : 2048) << "the record keeps its last whole value";
        EXPECT_TRUE(Leftovers().empty());

        mDisk.Free();
        EXPECT_TRUE(WaitForStored("Param00002", 2048 + episode));
        EXPECT_TRUE(WaitForStored("Param00011", 3 + episode));
        const std::string text = log.Text();
        EXPECT_EQ(CountLines(text, "could not be saved in " + mFolder), 1u) << text;
        EXPECT_EQ(CountLines(text, "no space left on the disk"), 1u) << text;
        // The next episode starts from a record that holds what is in use. (No value
        // is replaced between the last write seen and the next fill: the writer's
        // thread may still be freeing the old file's block when the test sees the new
        // one, and the fill would leave that block free.)
    }
}

// A record that starts afresh on a full disk keeps its "Version" unsaved too: written
// after the values it describes, or not at all, a restart would throw them away.
TEST_F(FullDiskStoreTest, AFirstStartOnAFullDiskSavesTheVersionWithTheValues)
{
    ASSERT_TRUE(mDisk.Fill());
    {
        QS::RCPtr<LConnectedDevice> device = Serve();
        ASSERT_EQ(device->SetParamValue(ParamDescriptor(2), Int32(512)), 0);
        mDisk.Free();
        EXPECT_TRUE(WaitForStored("Param00002", 512));
        EXPECT_EQ(Stored("Version"), 1);
    }
    QS::RCPtr<LConnectedDevice> again = Serve();
    Variant value;
    ASSERT_EQ(again->GetParamValue(ParamDescriptor(2), value), 0);
    EXPECT_EQ(value.ToInt32(), 512);
}

// Nothing but the start wrote: the refused "Version" is still retried on its own.
TEST_F(FullDiskStoreTest, AVersionRefusedAtTheStartIsSavedOnceThereIsRoom)
{
    ASSERT_TRUE(mDisk.Fill());
    QS::RCPtr<LConnectedDevice> device = Serve();
    EXPECT_EQ(Stored("Version"), -1);
    mDisk.Free();
    EXPECT_TRUE(WaitForStored("Version", 1));
}

TEST_F(FullDiskStoreTest, AnOrderlyStopTriesOnceMoreAndLogsWhatItCouldNotSave)
{
    // Each case on a value of its own, first written just before the fill: a value
    // replaced there could free the old file's block after the fill.
    struct Case {
        const char* name;
        int32_t id;
        const char* valueName;
        bool roomBeforeTheStop;
        int32_t stored;
        size_t stopLines;
    };
    const Case cases[] = {
        {"room again before the stop", 2, "Param00002", true, 1024, 0},
        {"still full at the stop", 11, "Param00011", false, 512, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<LConnectedDevice> device = Serve();
        ASSERT_EQ(device->SetParamValue(ParamDescriptor(c.id), Int32(512)), 0);
        ASSERT_TRUE(WaitForStored(c.valueName, 512));
        ASSERT_TRUE(mDisk.Fill());
        ASSERT_EQ(device->SetParamValue(ParamDescriptor(c.id), Int32(1024)), 0);
        if (c.roomBeforeTheStop)
            mDisk.Free();
        testing::internal::CaptureStderr();
        device = nullptr;
        const std::string log = testing::internal::GetCapturedStderr();
        mDisk.Free();
        EXPECT_EQ(Stored(c.valueName), c.stored);
        EXPECT_EQ(CountLines(log, std::string("Stopped without saving the device's settings ") + c.valueName + " in " +
                                      mFolder),
                  c.stopLines)
            << log;
    }
}

TEST(InstanceStoreAccess, RefusesWithoutARecord)
{
    TestSupport::TempRoots roots;
    EXPECT_THROW(LDeviceInstancePersistentStore store(TestSupport::MixerIdentifier(7)), std::runtime_error);
}

// A server started as another user than the record's owner must stop before it writes.
TEST(InstanceStoreAccess, AnotherUserIsRefusedBeforeWritingAnything)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    TestSupport::TempRoots roots;
    QS::RegistryKeyRCPtr record = TestSupport::MakeInstanceRecord();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        try {
            LDeviceInstancePersistentStore store(TestSupport::MixerIdentifier());
            ::_exit(1);
        } catch (const std::runtime_error&) {
            ::_exit(0);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Variant version;
    EXPECT_EQ(record->GetValue(WString("Version"), version), QS::QS_E_FAIL);
}

} // namespace InstanceStoreTests
