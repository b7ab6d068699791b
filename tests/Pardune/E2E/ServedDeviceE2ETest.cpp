#include <gtest/gtest.h>

#include <cstring>

#include "Obrelle/Common/InstanceRecords.h"
#include "Pardune/E2E/DriverHostProcess.h"
#include "Pardune/ServerApp/EngineInterface.h"
#include "Pardune/ServerApp/KsRequests.h"
#include "Pardune/Unit/ServerTestSupport.h"
#include "Platform/DeviceIo.h"
#include "Platform/TempRoots.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace ServedDeviceE2ETests {

using QS::ParamDescriptor;
using QS::Variant;

// The driver's buffer size, read and set over a handle of the test's own.
class DriverProbe {
public:
    explicit DriverProbe(const std::string& path) { mOpen = mHandle.Open(path) == Platform::kDeviceIoSuccess; }
    bool IsOpen() const { return mOpen; }
    bool Get(uint32_t id, uint32_t& value)
    {
        const auto request = KsRequests::Identifier(KsRequests::kDeviceControlSet, id, KsRequests::kPropertyGet);
        uint8_t data[4] = {};
        if (!mHandle.Control(KsRequests::kIoctlProperty, request, data).Succeeded())
            return false;
        value = QS::LoadLE32(data);
        return true;
    }
    bool Set(uint32_t id, uint32_t value)
    {
        const auto request = KsRequests::Identifier(KsRequests::kDeviceControlSet, id, KsRequests::kPropertySet);
        uint8_t data[4];
        QS::StoreLE32(data, value);
        return mHandle.Control(KsRequests::kIoctlProperty, request, data).Succeeded();
    }

private:
    Platform::DeviceHandle mHandle;
    bool mOpen = false;
};

class ServedDeviceE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mHost = std::make_unique<TestSupport::DriverHostProcess>();
        ASSERT_TRUE(mHost->IsReady());
        mPath = TestSupport::PublishedControlFilterPath();
        ASSERT_FALSE(mPath.empty());
        mRecord = Attach();
        ASSERT_FALSE(mRecord.IsNull());
    }

    // The record as the service writes it at the mixer's arrival.
    QS::RegistryKeyRCPtr Attach()
    {
        QS::RegistryKeyRCPtr product = Obrelle::RecordKey(Obrelle::ProductKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025)));
        return Obrelle::AttachInstance(*product, QS::WString(mPath.c_str()));
    }

    // The device is attached: the served device opens the driver while it starts, before
    // anyone could hear of it.
    QS::RCPtr<LConnectedDevice> Serve(TestSupport::ChangeRecorder& recorder)
    {
        QS::RCPtr<LConnectedDevice> device = CreateServedDevice(TestSupport::MixerIdentifier(), &recorder);
        EXPECT_TRUE(device->IsConnected());
        EXPECT_TRUE(Obrelle::ReadFlag(*mRecord, "Initialized"));
        return device;
    }

    static bool IsFalse(const Variant& v) { return v.GetType() == QS::VariantType::Bool && !v.ToBool(); }
    static bool IsTrue(const Variant& v) { return v.GetType() == QS::VariantType::Bool && v.ToBool(); }

    // The driver closed as at a removal: the clients heard the reset values (clock
    // status, streaming and status flag 0), then that the device is not connected, and
    // driver values fail.
    static void ExpectClosed(TestSupport::ChangeRecorder& recorder, LConnectedDevice& device)
    {
        ASSERT_TRUE(recorder.WaitFor(-2, IsFalse, TestSupport::kDriverWaitMs));
        EXPECT_FALSE(device.IsConnected());
        Variant value;
        for (int32_t id : {8, 9, 10}) {
            ASSERT_EQ(device.GetParamValue(ParamDescriptor(id), value), 0);
            EXPECT_EQ(value.ToInt32(), 0) << id;
        }
        EXPECT_EQ(device.GetParamValue(ParamDescriptor(-246), value), QS::QS_E_FAIL);
    }

    // Sizes to try; the driver takes only some of them at a given rate.
    static constexpr int32_t kSizes[] = {64, 128, 256, 512, 1024, 32, 2048};

    TestSupport::TempRoots mRoots;
    std::unique_ptr<TestSupport::DriverHostProcess> mHost;
    std::string mPath;
    QS::RegistryKeyRCPtr mRecord;
};

TEST_F(ServedDeviceE2ETest, SettingsReachTheDriverAndTheDriversChangesComeBack)
{
    TestSupport::ChangeRecorder recorder;
    QS::RCPtr<LConnectedDevice> device = Serve(recorder);
    Variant version;
    ASSERT_EQ(device->GetParamValue(ParamDescriptor(1), version), 0);
    ASSERT_EQ(version.GetType(), QS::VariantType::String);
    EXPECT_GT(std::strlen(version.GetString()), 0u); // the firmware answered

    DriverProbe probe(mPath);
    ASSERT_TRUE(probe.IsOpen());
    uint32_t driverSize = 0;
    ASSERT_TRUE(probe.Get(KsRequests::kBufferSize, driverSize));

    // Set through the served device, seen in the driver. A size the driver refuses is
    // refused to the client as well.
    int32_t wanted = 0;
    for (int32_t candidate : kSizes) {
        if (candidate == static_cast<int32_t>(driverSize))
            continue;
        Variant size;
        size.SetInt32(candidate);
        if (device->SetParamValue(ParamDescriptor(2), size) == 0) {
            wanted = candidate;
            break;
        }
        Variant kept;
        ASSERT_EQ(device->GetParamValue(ParamDescriptor(2), kept), 0);
        EXPECT_NE(kept.ToInt32(), candidate);
    }
    ASSERT_NE(wanted, 0);
    ASSERT_TRUE(probe.Get(KsRequests::kBufferSize, driverSize));
    EXPECT_EQ(driverSize, static_cast<uint32_t>(wanted));

    // Changed in the driver, arriving as the module parameter.
    int32_t changed = 0;
    for (int32_t candidate : kSizes)
        if (candidate != wanted && probe.Set(KsRequests::kBufferSize, static_cast<uint32_t>(candidate))) {
            changed = candidate;
            break;
        }
    ASSERT_NE(changed, 0);
    EXPECT_TRUE(recorder.WaitFor(2, [changed](const Variant& v) { return v.ToInt32() == changed; }));
    Variant cached;
    ASSERT_EQ(device->GetParamValue(ParamDescriptor(2), cached), 0);
    EXPECT_EQ(cached.ToInt32(), changed);

    // The served device starts again with the persisted size, and gives it the driver.
    device.Reset();
    ASSERT_TRUE(probe.Set(KsRequests::kBufferSize, static_cast<uint32_t>(wanted)));
    TestSupport::ChangeRecorder again;
    device = Serve(again);
    ASSERT_EQ(device->GetParamValue(ParamDescriptor(2), cached), 0);
    EXPECT_EQ(cached.ToInt32(), changed);
    ASSERT_TRUE(probe.Get(KsRequests::kBufferSize, driverSize));
    EXPECT_EQ(driverSize, static_cast<uint32_t>(changed));
}

// Every driver value is read through the host; the range the driver gives replaces the
// module's default, which is what a panel builds its list of sizes from.
TEST_F(ServedDeviceE2ETest, DriverValuesAnswerThroughTheHost)
{
    TestSupport::ChangeRecorder recorder;
    QS::RCPtr<LConnectedDevice> device = Serve(recorder);
    struct Case {
        int32_t id;
        size_t size;
    };
    const Case cases[] = {
        {-244, 8},  // latencies
        {-245, 12}, // buffer-size range without its default
        {-243, 0},  // audio status: the driver takes it only as a write, so there is none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Variant value;
        ASSERT_EQ(device->GetParamValue(ParamDescriptor(c.id), value), 0);
        size_t size = 0;
        (void)value.GetConstData(size);
        EXPECT_EQ(size, c.size);
    }
    Variant range;
    ASSERT_EQ(device->GetParamValue(ParamDescriptor(3), range), 0);
    ASSERT_EQ(range.GetArrayCount(), 3u);
    const int32_t expected[] = {16, 1024, 16};
    for (uint32_t i = 0; i < 3; ++i) {
        Variant item;
        ASSERT_EQ(range.GetArrayItem(i, item), 0);
        EXPECT_EQ(item.ToInt32(), expected[i]) << i;
    }
}

TEST_F(ServedDeviceE2ETest, UnplugClosesTheDriver)
{
    TestSupport::ChangeRecorder recorder;
    QS::RCPtr<LConnectedDevice> device = Serve(recorder);

    EXPECT_EQ(mHost->Command("unplug 1").rfind("ok", 0), 0u);
    Obrelle::DetachInstance(*mRecord); // what the service does at the removal
    ExpectClosed(recorder, *device);
}

// A value changed just before the device goes is on disk by the time the clients hear
// that it is gone: the detach writes what was still waiting to be written.
TEST_F(ServedDeviceE2ETest, ADetachLeavesTheLastValueOnDisk)
{
    TestSupport::ChangeRecorder recorder;
    QS::RCPtr<LConnectedDevice> device = Serve(recorder);
    Variant config;
    config.SetInt32(7);
    ASSERT_EQ(device->SetParamValue(ParamDescriptor(11), config), 0);
    Obrelle::DetachInstance(*mRecord);
    ASSERT_TRUE(recorder.WaitFor(-2, IsFalse, TestSupport::kDriverWaitMs));
    EXPECT_EQ(TestSupport::StoredInt32(*mRecord, "Param00011"), 7);
}

// The host ends while the record still says "Attached": the driver counts as closed, as
// at a removal, and the device's next arrival opens it again.
TEST_F(ServedDeviceE2ETest, AHostThatEndsClosesTheDriverUntilTheNextArrival)
{
    TestSupport::ChangeRecorder recorder;
    QS::RCPtr<LConnectedDevice> device = Serve(recorder);
    mHost->Kill();
    ExpectClosed(recorder, *device);

    mHost = std::make_unique<TestSupport::DriverHostProcess>();
    ASSERT_TRUE(mHost->IsReady());
    mPath = TestSupport::PublishedControlFilterPath();
    ASSERT_FALSE(Attach().IsNull());
    ASSERT_TRUE(recorder.WaitFor(-2, IsTrue, TestSupport::kDriverWaitMs));
    EXPECT_TRUE(device->IsConnected());
    Variant value;
    EXPECT_EQ(device->GetParamValue(ParamDescriptor(-246), value), 0);
}

} // namespace ServedDeviceE2ETests
