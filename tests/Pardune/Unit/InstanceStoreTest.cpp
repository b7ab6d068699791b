#include <gtest/gtest.h>

#include <filesystem>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Pardune/ServerApp/DeviceInstancePersistentStore.h"
#include "Pardune/ServerApp/EngineInterface.h"
#include "Platform/TempRoots.h"
#include "tests/Support/SmallDisk.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringArray.h"
#include "Pardune/Unit/ServerTestSupport.h"

namespace {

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

// The record on a disk of the test's own that it fills and frees: values the disk
// refuses stay in use, are logged once per episode with the folder and the reason, and
// reach the record once there is room, without being set again.
class FullDiskStoreTest : public InstanceStoreTest {
protected:
    void SetUp() override
    {
        if (!mDisk.Mounted())
            GTEST_SKIP() << mDisk.Why();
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
    ASSERT_EQ(Stored("Param00002"), 512);

    for (int episode = 0; episode < 2; ++episode) {
        SCOPED_TRACE(episode);
        ASSERT_TRUE(mDisk.Fill());
        testing::internal::CaptureStderr();
        for (int32_t size : {1024, 2048})
            EXPECT_EQ(device->SetParamValue(ParamDescriptor(2), Int32(size + episode)), 0);
        EXPECT_EQ(device->SetParamValue(ParamDescriptor(11), Int32(3 + episode)), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        Variant value;
        ASSERT_EQ(device->GetParamValue(ParamDescriptor(2), value), 0);
        EXPECT_EQ(value.ToInt32(), 2048 + episode) << "the value in use stands";
        EXPECT_TRUE(mRecorder.WaitFor(2, [&](const Variant& v) { return v.ToInt32() == 2048 + episode; }));
        EXPECT_EQ(CountLines(log, "could not be saved in " + mFolder), 1u) << log;
        EXPECT_EQ(CountLines(log, "no space left on the disk"), 1u) << log;
        EXPECT_EQ(Stored("Param00002"), episode == 0 ? 512 : 2047) << "the record keeps its last whole value";
        EXPECT_TRUE(Leftovers().empty());

        mDisk.Free();
        EXPECT_TRUE(WaitForStored("Param00002", 2048 + episode));
        EXPECT_TRUE(WaitForStored("Param00011", 3 + episode));
        // The next episode starts from a record that holds what is in use.
        if (episode == 0) {
            ASSERT_EQ(device->SetParamValue(ParamDescriptor(2), Int32(2047)), 0);
        }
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

TEST_F(FullDiskStoreTest, AnOrderlyStopTriesOnceMoreAndLogsWhatItCouldNotSave)
{
    struct Case {
        const char* name;
        bool roomBeforeTheStop;
        int32_t stored;
        size_t stopLines;
    };
    const Case cases[] = {
        {"room again before the stop", true, 1024, 0},
        {"still full at the stop", false, 512, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::RCPtr<LConnectedDevice> device = Serve();
        ASSERT_EQ(device->SetParamValue(ParamDescriptor(2), Int32(512)), 0);
        ASSERT_TRUE(mDisk.Fill());
        ASSERT_EQ(device->SetParamValue(ParamDescriptor(2), Int32(1024)), 0);
        if (c.roomBeforeTheStop)
            mDisk.Free();
        testing::internal::CaptureStderr();
        device = nullptr;
        const std::string log = testing::internal::GetCapturedStderr();
        mDisk.Free();
        EXPECT_EQ(Stored("Param00002"), c.stored);
        EXPECT_EQ(CountLines(log, "Stopped without saving the device's settings Param00002 in " + mFolder), c.stopLines)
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

} // namespace
