/*
 * Seeds registry keys under LocalMachine, calls Obrelle::RestoreSettingsBackup and reads the
 * result back. A test writes a live settings tree and, where it needs one, a backup tree beside it
 * under the same drivers key. The helpers open the key afresh on each call, so the seeding, the
 * restore and the checks share nothing but the registry. The returned status separates the two
 * outcomes: QS_S_OK after a merge, QS_S_FALSE when there is no backup.
 */
#include "Obrelle/Common/SettingsBackup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Registry.h"
#include "Platform/TempRoots.h"

namespace SettingsBackupTests {

using Platform::RegistryAccess;
using Platform::RegistryKey;
using Platform::RegistryStatus;
using Platform::RegistryValue;

const std::u16string kDrivers = u"Software\\Trevoxa\\Audio\\Drivers";
const std::u16string kLive = kDrivers + u"\\{6e9aac96-aeda-4f9a-b222-13ea83facee8}";
const std::u16string kBackup = kDrivers + u"\\SettingsBackup_{6e9aac96-aeda-4f9a-b222-13ea83facee8}";
// The three product keys differ in a single group of digits (25000000, 25100000, 25200000), so a
// value restored under the wrong product shows up as a failed lookup.
const std::u16string kMixer = u"010203046B2F000025000000DECAFBAD";
const std::u16string kLeft = u"010203046B2F000025100000DECAFBAD";
const std::u16string kRight = u"010203046B2F000025200000DECAFBAD";
const std::u16string kFirst = u"Instances\\00000000000000000000000000000001";

// Serialised variants as the records hold them, written out from their layout.
const std::vector<uint8_t> kTrue{13, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
// Differs from kBackupParam in one byte, 1 here and 2 there, so a read after the restore tells
// which tree the value came from.
const std::vector<uint8_t> kLiveParam{16, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0};
const std::vector<uint8_t> kBackupParam{16, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0};
// Not a serialised variant: kept as it is.
const std::vector<uint8_t> kForeign{1, 2, 3};

class SettingsBackupTest : public ::testing::Test {
protected:
    // A failed ASSERT returns from this helper, not from the calling test: the failure is
    // recorded, but the test body runs on without the value.
    static void Set(const std::u16string& path, const std::u16string& name, const RegistryValue& value)
    {
        RegistryKey key;
        ASSERT_EQ(RegistryKey::Open(Platform::RegistryRoot::LocalMachine, path, RegistryAccess::Write, key), RegistryStatus::Ok);
        ASSERT_EQ(key.SetValue(name, value), RegistryStatus::Ok);
    }
    // A key that does not open and a value that cannot be read both give nullopt. That is unequal
    // to any RegistryValue, so a missing value also fails an EXPECT_EQ.
    static std::optional<RegistryValue> Get(const std::u16string& path, const std::u16string& name)
    {
        RegistryKey key;
        RegistryValue value;
        if (RegistryKey::Open(Platform::RegistryRoot::LocalMachine, path, RegistryAccess::Read, key) != RegistryStatus::Ok ||
            key.GetValue(name, value) != RegistryStatus::Ok)
            return std::nullopt;
        return value;
    }
    static bool Exists(const std::u16string& path)
    {
        RegistryKey key;
        return RegistryKey::Open(Platform::RegistryRoot::LocalMachine, path, RegistryAccess::Read, key) == RegistryStatus::Ok;
    }

    // GoogleTest builds a new fixture object for each test, so this is constructed before the test
    // body and destroyed after it.
    TestSupport::TempRoots mRoots;
};

TEST_F(SettingsBackupTest, NothingToRestore)
{
    Set(kLive + u"\\" + kMixer + u"\\" + kFirst, u"LastPath", RegistryValue::String(u"live"));
    EXPECT_EQ(Obrelle::RestoreSettingsBackup(), QS::QS_S_FALSE);
    EXPECT_EQ(Get(kLive + u"\\" + kMixer + u"\\" + kFirst, u"LastPath"), RegistryValue::String(u"live"));
}

TEST_F(SettingsBackupTest, RestoresInstancesOverTheLiveRecordsAndDeletesItself)
{
    const std::u16string live = kLive + u"\\" + kMixer + u"\\" + kFirst;
    Set(live, u"LastPath", RegistryValue::String(u"live"));
    Set(live, u"Param00001", RegistryValue::Binary(kLiveParam));
    // Has no counterpart in the backup: it must survive, which shows that the restore merges and
    // does not replace the key.
    Set(live, u"OnlyLive", RegistryValue::String(u"kept"));
    Set(live + u"\\Attached", u"", RegistryValue::Binary(kTrue));

    const std::u16string backup = kBackup + u"\\" + kMixer + u"\\" + kFirst;
    Set(backup, u"LastPath", RegistryValue::String(u"backup"));
    Set(backup, u"Param00001", RegistryValue::Binary(kBackupParam));
    Set(backup, u"Foreign", RegistryValue::Binary(kForeign));
    Set(backup, u"Number", RegistryValue::Dword(7));
    // Sits in a subkey of the instance, so the restore has to descend below the instance key to
    // bring it over.
    Set(backup + u"\\UserDefinedName", u"", RegistryValue::String(u"Deck A"));
    // A product only the backup knows, one without instances, and a value on a product key.
    Set(kBackup + u"\\" + kLeft + u"\\" + kFirst, u"LastPath", RegistryValue::String(u"left"));
    Set(kBackup + u"\\" + kRight, u"HardwareName", RegistryValue::String(u"not restored"));
    Set(kBackup + u"\\" + kMixer, u"HardwareName", RegistryValue::String(u"not restored"));

    EXPECT_EQ(Obrelle::RestoreSettingsBackup(), QS::QS_S_OK);

    EXPECT_EQ(Get(live, u"LastPath"), RegistryValue::String(u"backup"));
    EXPECT_EQ(Get(live, u"Param00001"), RegistryValue::Binary(kBackupParam));
    EXPECT_EQ(Get(live, u"Foreign"), RegistryValue::Binary(kForeign));
    EXPECT_EQ(Get(live, u"Number"), RegistryValue::Dword(7));
    EXPECT_EQ(Get(live + u"\\UserDefinedName", u""), RegistryValue::String(u"Deck A"));
    EXPECT_EQ(Get(live, u"OnlyLive"), RegistryValue::String(u"kept"));
    EXPECT_EQ(Get(live + u"\\Attached", u""), RegistryValue::Binary(kTrue));
    EXPECT_EQ(Get(kLive + u"\\" + kLeft + u"\\" + kFirst, u"LastPath"), RegistryValue::String(u"left"));
    EXPECT_FALSE(Get(kLive + u"\\" + kLeft, u"HardwareName").has_value());
    EXPECT_FALSE(Get(kLive + u"\\" + kMixer, u"HardwareName").has_value());
    EXPECT_FALSE(Exists(kLive + u"\\" + kRight));
    EXPECT_FALSE(Exists(kBackup));
    // The first call deleted the backup key, so a repeated call finds nothing and reports the same
    // status as NothingToRestore.
    EXPECT_EQ(Obrelle::RestoreSettingsBackup(), QS::QS_S_FALSE);
}

} // namespace SettingsBackupTests
