/*
 * Checks where a device instance's record lies in the registry and which record an arriving port
 * is given. AttachInstance takes a product key and a port path and returns the chosen record,
 * DetachInstance frees a record for reuse, and ResetInstanceFlags clears one and tells whether it
 * had to. Temporary roots give each test an empty store, so numbering starts again at instance 1.
 * The arrival test is one long sequence in which each step depends on the records left by those
 * before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lissek/Common/DeviceIdString.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Platform/Registry.h"
#include "Platform/TempRoots.h"

namespace InstanceRecordsTests {

using QS::WString;

class InstanceRecordsTest : public ::testing::Test {
protected:
    // Looks the product up again on each call. The two numbers are the ones that appear in the
    // port strings as vid_2f6b and pid_0025.
    QS::RegistryKeyRCPtr Product() { return Obrelle::RecordKey(Obrelle::ProductKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025))); }

    // A null key becomes "(none)", so a failed attach shows up as a readable mismatch instead of a
    // null dereference.
    static std::string InstanceName(const QS::RegistryKeyRCPtr& keyRCPtr)
    {
        return keyRCPtr.IsNull() ? std::string("(none)") : std::string(QS::NString(keyRCPtr->GetName()).GetString());
    }

    // The value's bytes exactly as the store holds them.
    static std::vector<uint8_t> RawValue(const QS::LRegistryKey& key, const char* name)
    {
        // Goes through the platform registry rather than the key object's typed reads, so the
        // stored form itself can be compared. An unopened key or a missing value gives an empty
        // vector, which the callers' comparisons reject.
        Platform::RegistryKey raw;
        Platform::RegistryValue value;
        const std::u16string path(key.GetPath().GetString());
        if (Platform::RegistryKey::Open(Platform::RegistryRoot::LocalMachine, path, Platform::RegistryAccess::Read, raw) !=
                Platform::RegistryStatus::Ok ||
            raw.GetValue(QS::WString(name).GetString(), value) != Platform::RegistryStatus::Ok)
            return {};
        return value.data;
    }

    TestSupport::TempRoots mRoots;
};

TEST_F(InstanceRecordsTest, LayoutOfTheMixersRecord)
{
    // In the product's hex name each number is written low byte first in four bytes: 0x2F6B
    // becomes 6B2F0000 and 0x0025 becomes 25000000. The instance number sits at the far end
    // instead, so instance 1 is a row of zeros ending in 1.
    const WString path = Obrelle::InstanceKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025), QS::MakeInstanceGuid(1));
    EXPECT_EQ(std::string(QS::NString(path).GetString()),
              "Software\\Trevoxa\\Audio\\Drivers\\{6e9aac96-aeda-4f9a-b222-13ea83facee8}\\"
              "010203046B2F000025000000DECAFBAD\\Instances\\00000000000000000000000000000001");
    EXPECT_EQ(std::string(QS::NString(QS::BytesToHex32(QS::MakeProductGuid(0x2F6B, 0x2025))).GetString()),
              "010203046B2F000025200000DECAFBAD");
}

TEST_F(InstanceRecordsTest, ArrivalsChooseRecords)
{
    QS::RegistryKeyRCPtr productRCPtr = Product();
    const WString portA("usb#vid_2f6b&pid_0025#A");
    const WString portB("usb#vid_2f6b&pid_0025#B");
    const WString portC("usb#vid_2f6b&pid_0025#C");

    QS::RegistryKeyRCPtr first = Obrelle::AttachInstance(*productRCPtr, portA);
    EXPECT_EQ(InstanceName(first), "00000000000000000000000000000001");
    EXPECT_TRUE(Obrelle::ReadAttached(*first));
    // The flag and the time in their serialised forms.
    EXPECT_EQ(RawValue(*Obrelle::ChildKey(*first, "Attached"), ""),
              (std::vector<uint8_t>{0x0D, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
    const std::vector<uint8_t> time = RawValue(*first, "LastAttachTime");
    // The size must hold before the next check takes the first 12 of the 20 bytes. The last eight
    // are left out because the time differs from run to run.
    ASSERT_EQ(time.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(time.begin(), time.begin() + 12),
              (std::vector<uint8_t>{0x14, 0, 0, 0, 1, 0, 0, 0, 0x0A, 0, 0, 0}));

    // Instance 1 attached: a second port gets a new instance 2, a third port instance 3.
    EXPECT_EQ(InstanceName(Obrelle::AttachInstance(*productRCPtr, portB)), "00000000000000000000000000000002");
    EXPECT_EQ(InstanceName(Obrelle::AttachInstance(*productRCPtr, portC)), "00000000000000000000000000000003");

    // The same port again, in other letter case, finds its record even without a
    // detach, and its "Initialized" is reset before it is marked attached.
    (void)Obrelle::WriteFlag(*first, "Initialized", true);
    QS::RegistryKeyRCPtr again = Obrelle::AttachInstance(*productRCPtr, WString("USB#VID_2F6B&PID_0025#a"));
    EXPECT_EQ(InstanceName(again), "00000000000000000000000000000001");
    EXPECT_FALSE(Obrelle::ReadFlag(*again, "Initialized"));
    EXPECT_TRUE(Obrelle::ReadAttached(*again));

    // A detached record is reused by a new port; a stale "Initialized" is cleared and
    // the path rewritten.
    Obrelle::DetachInstance(*Obrelle::RecordKey(Obrelle::InstanceKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025), QS::MakeInstanceGuid(2))));
    // Looked up again by its path, so the checks do not rely on the key object that was passed to
    // DetachInstance.
    QS::RegistryKeyRCPtr second = Obrelle::RecordKey(Obrelle::InstanceKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025), QS::MakeInstanceGuid(2)));
    EXPECT_FALSE(Obrelle::ReadAttached(*second));
    EXPECT_EQ(RawValue(*second, "LastDetachTime").size(), 20u);
    (void)Obrelle::WriteFlag(*second, "Initialized", true);
    // Instances 1 and 3 are still attached, so 2 is the only free record. A fourth port takes it,
    // and no instance 4 is made.
    QS::RegistryKeyRCPtr reused = Obrelle::AttachInstance(*productRCPtr, WString("usb#vid_2f6b&pid_0025#D"));
    EXPECT_EQ(InstanceName(reused), "00000000000000000000000000000002");
    EXPECT_FALSE(Obrelle::ReadFlag(*reused, "Initialized"));
    QS::Variant lastPath;
    ASSERT_EQ(reused->GetValue(WString("LastPath"), lastPath), QS::QS_S_OK);
    EXPECT_STREQ(lastPath.GetString(), "usb#vid_2f6b&pid_0025#D");
}

TEST_F(InstanceRecordsTest, ResetReportsWhetherAnythingChanged)
{
    QS::RegistryKeyRCPtr instanceRCPtr = Obrelle::AttachInstance(*Product(), WString("path"));
    ASSERT_FALSE(instanceRCPtr.IsNull());
    (void)Obrelle::WriteFlag(*instanceRCPtr, "Initialized", true);
    // Here QS_E_FAIL means that a flag was set and had to be cleared, not that the reset failed:
    // both flags read false right after it. The second call finds nothing to clear and gives
    // QS_S_OK.
    EXPECT_EQ(Obrelle::ResetInstanceFlags(*instanceRCPtr), QS::QS_E_FAIL);
    EXPECT_FALSE(Obrelle::ReadAttached(*instanceRCPtr));
    EXPECT_FALSE(Obrelle::ReadFlag(*instanceRCPtr, "Initialized"));
    EXPECT_EQ(Obrelle::ResetInstanceFlags(*instanceRCPtr), QS::QS_S_OK);
}

} // namespace InstanceRecordsTests
