#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Pardune/ServerApp/DeviceInstancePersistentStore.h"
#include "Pardune/ServerApp/EngineInterface.h"
#include "Platform/TempRoots.h"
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
