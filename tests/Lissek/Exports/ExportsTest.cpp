// The library as a host loads it: the exported functions with their refusals, the
// product filter, the device-list states, and output values filled through the host's
// own allocation.
#include <gtest/gtest.h>

#include <cstring>

#include "Lissek/ClientTestSupport.h"
#include "Lissek/Include/Lissek/Lissek.h"
#include "Platform/TempRoots.h"

namespace ExportsTests {

using namespace ClientTest;

// A host's value whose memory must come from the host: counts its own allocations.
class HostVariant : public QS::Variant {
public:
    ~HostVariant() override { Clear(); }
    uint8_t* AllocateData(size_t bytes) override
    {
        ++allocations;
        return QS::Variant::AllocateData(bytes);
    }
    void FreeData(void* data) override
    {
        ++frees;
        QS::Variant::FreeData(data);
    }
    int allocations = 0;
    int frees = 0;
};

AADI_Guid GuidOf(const QS::GuidBytes& bytes)
{
    AADI_Guid guid;
    std::memcpy(guid.bytes, bytes.data(), 16);
    return guid;
}

class ExportsTest : public ::testing::Test {
protected:
    TestSupport::TempRoots mRoots;

    void SetUp() override { ASSERT_EQ(AADI_ReleaseAll(), 0); }
    void TearDown() override { AADI_ReleaseAll(); }

    static std::vector<uint16_t> Ordinals(const QS::Variant& list)
    {
        std::vector<uint16_t> ordinals;
        QS::Variant item;
        for (uint32_t i = 0; list.GetArrayItem(i, item) == 0; ++i)
            ordinals.push_back(QS::DeviceIdentifier(item).GetInstanceIndex());
        return ordinals;
    }
};

TEST_F(ExportsTest, NullArgumentsAreRefused)
{
    const QS::DeviceIdentifier id = MixerIdentifier();
    QS::Variant out;
    AADI_DeviceInfo info;
    QS::ParamDescriptor descriptor(2);
    struct Case {
        const char* name;
        int32_t result;
    };
    const Case cases[] = {
        {"FindDevices without output", AADI_FindDevices(nullptr, 0, nullptr)},
        {"FindDevices without filter", AADI_FindDevices(nullptr, 1, &out)},
        {"FindRemoteDevices without output", AADI_FindRemoteDevices(nullptr, 0, nullptr, false, 0, 0, 0, 0, 0)},
        {"GetDeviceInfo without identifier", AADI_GetDeviceInfo(nullptr, &info, false)},
        {"GetDeviceInfo without record", AADI_GetDeviceInfo(&id, nullptr, false)},
        {"ConnectDevice", AADI_ConnectDevice(nullptr, nullptr, nullptr)},
        {"DisconnectDevice", AADI_DisconnectDevice(nullptr)},
        {"IsDeviceConnected", AADI_IsDeviceConnected(nullptr, false, 0)},
        {"RequestParamRanges", AADI_RequestParamRanges(&id, nullptr)},
        {"RequestParamValues", AADI_RequestParamValues(&id, nullptr)},
        {"GetParamRanges", AADI_GetParamRanges(&id, nullptr, &out)},
        {"GetParamValues", AADI_GetParamValues(&id, nullptr, &out)},
        {"GetParamValue without output", AADI_GetParamValue(&id, &descriptor, nullptr)},
        {"SetParamValue without value", AADI_SetParamValue(&id, &descriptor, nullptr)},
        {"SetParamValues", AADI_SetParamValues(&id, nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, AADI_E_INVALIDARG);
    }
}

TEST_F(ExportsTest, UnlistedAndUnconnectedDevicesAnswerTheirCodes)
{
    WriteInstance(QS::MakeInstanceGuid(1), true, 1, 0);
    const QS::DeviceIdentifier id = MixerIdentifier(1);
    QS::ParamDescriptor descriptor(2);
    QS::Variant value = Int32(256);
    EXPECT_EQ(AADI_IsDeviceConnected(&id, true, 500), AADI_NOT_LISTED);
    EXPECT_EQ(AADI_SetParamValue(&id, &descriptor, &value), AADI_NOT_LISTED);
    QS::Variant devices;
    ASSERT_EQ(AADI_FindDevices(nullptr, 0, &devices), 0);
    EXPECT_EQ(AADI_IsDeviceConnected(&id, true, 500), AADI_NOT_CONNECTED);
    EXPECT_EQ(AADI_SetParamValue(&id, &descriptor, &value), AADI_E_FAIL);
    EXPECT_EQ(AADI_DisconnectDevice(&id), 0);
    ASSERT_EQ(AADI_ReleaseAll(), 0);
    EXPECT_EQ(AADI_DisconnectDevice(&id), AADI_NOT_LISTED);
}

TEST_F(ExportsTest, TheProductFilterKeepsOnlyExactGuids)
{
    WriteInstance(QS::MakeInstanceGuid(1), true, 2, 0);
    WriteInstance(QS::MakeInstanceGuid(2), true, 1, 0);
    const AADI_Guid mixer = GuidOf(QS::MakeProductGuid(0x2F6B, 0x0025));
    AADI_Guid almost = mixer;
    almost.bytes[15] ^= 1;
    const AADI_Guid both[] = {almost, mixer};
    struct Case {
        const char* name;
        const AADI_Guid* filter;
        uint32_t count;
        std::vector<uint16_t> ordinals;
    };
    const Case cases[] = {
        {"no filter", nullptr, 0, {1, 2}},
        {"the mixer", &mixer, 1, {1, 2}},
        {"one byte off", &almost, 1, {}},
        {"either", both, 2, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QS::Variant devices;
        EXPECT_EQ(AADI_FindDevices(c.filter, c.count, &devices), 0);
        EXPECT_EQ(devices.GetType(), QS::VariantType::Array);
        EXPECT_EQ(Ordinals(devices), c.ordinals);
    }

    // No network search: the caller's list stays, and is only filtered.
    QS::Variant devices;
    ASSERT_EQ(AADI_FindDevices(nullptr, 0, &devices), 0);
    const QS::Variant before = devices;
    EXPECT_EQ(AADI_FindRemoteDevices(nullptr, 0, &devices, true, 0, 1, 2, 3, 4), AADI_NOT_AVAILABLE);
    EXPECT_TRUE(devices.Equals(before));
    EXPECT_EQ(AADI_FindRemoteDevices(&almost, 1, &devices, true, 0, 1, 2, 3, 4), AADI_NOT_AVAILABLE);
    EXPECT_EQ(devices.GetType(), QS::VariantType::Array);
    EXPECT_EQ(devices.GetSize(), 0u);
}

TEST_F(ExportsTest, OutputValuesAreFilledThroughTheHostsOwnAllocation)
{
    WriteInstance(QS::MakeInstanceGuid(1), true, 1, 0);
    HostVariant devices;
    devices.SetBlock("old", 3);
    const int allocationsBefore = devices.allocations;
    ASSERT_EQ(AADI_FindDevices(nullptr, 0, &devices), 0);
    EXPECT_GT(devices.allocations, allocationsBefore);
    EXPECT_EQ(devices.frees, 1) << "the old content went back through the host";
    EXPECT_EQ(Ordinals(devices), std::vector<uint16_t>{1});
}

TEST_F(ExportsTest, DeviceInfoOfAListedDevice)
{
    WriteInstance(QS::MakeInstanceGuid(1), true, 1, 0, "Booth");
    QS::Variant devices;
    ASSERT_EQ(AADI_FindDevices(nullptr, 0, &devices), 0);
    const QS::DeviceIdentifier id = MixerIdentifier(1);
    AADI_DeviceInfo info{};
    EXPECT_EQ(AADI_GetDeviceInfo(&id, &info, true), AADI_OK);
    EXPECT_STREQ(info.name, "Booth");
    EXPECT_EQ(info.instanceIndex, 1);
    EXPECT_FALSE(info.isRemote);
    const QS::DeviceIdentifier other = MixerIdentifier(2);
    EXPECT_EQ(AADI_GetDeviceInfo(&other, &info, true), AADI_DEVICE_UNLISTED);
    EXPECT_STREQ(info.name, "");
}

} // namespace ExportsTests
