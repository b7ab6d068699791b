// The device manager and the enumeration of the installed mixers: the list built from
// the instance records and its order, look-ups, connecting (enumerating first when
// needed), device information, sending lists of values, releasing, and the unload
// that must not wait.
#include <gtest/gtest.h>

#include <cstring>

#include "ClientTestSupport.h"
#include "Lissek/Device/DeviceLocal.h"
#include "Lissek/Device/DeviceManager.h"
#include "Platform/TempRoots.h"
#include "QSFramework/System/Event.h"

namespace DeviceManagerTests {

using namespace ClientTest;
using QS::DeviceBaseRCPtr;
using QS::LDeviceManager;

// A device that answers from memory, for the manager's own rules.
class FakeDevice : public QS::LDeviceBase {
public:
    // Only the identifier goes to the base class; name and instance state are left as the base
    // sets them up, so tests that need a name set it afterwards.
    explicit FakeDevice(const QS::DeviceIdentifier& identifier) : LDeviceBase(identifier) {}

    // Stands for the whole connection. Tests may write it directly to make a device look connected
    // without going through Connect.
    bool connected = false;
    // Counts calls, not state changes: a Disconnect on a device that was not connected raises it
    // too.
    int32_t disconnects = 0;
    // The set with this index (from 0) fails.
    size_t failingSet = SIZE_MAX;
    // Each set in order of arrival, the failing one included, because the record is made before
    // the result is chosen.
    std::vector<QS::ParamValue> sets;

    bool IsConnected(bool, uint32_t) override { return connected; }
    // The callback is dropped, so this device reports no changes to the host.
    int32_t Connect(DeviceControlCallback, void*) override
    {
        connected = true;
        return 0;
    }
    int32_t Disconnect() override
    {
        ++disconnects;
        connected = false;
        return 0;
    }
    int32_t Request(int32_t, const QS::Variant&) override { return 0; }
    int32_t GetParamRanges(const QS::ParamRanges&, QS::Variant&) override { return 0; }
    int32_t GetParamValues(const QS::ParamDescriptors&, QS::Variant&) override { return 0; }
    int32_t GetParamValue(const QS::ParamDescriptor&, QS::Variant&) override { return 0; }
    int32_t SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value) override
    {
        sets.emplace_back(descriptor, value);
        // The set just recorded has index size() - 1. With failingSet 1 the first set gives 0 and
        // the second QS_E_FAIL; the default SIZE_MAX matches no set.
        return sets.size() - 1 == failingSet ? QS::QS_E_FAIL : 0;
    }
    bool StopForUnload() override { return false; }
};

class DeviceManagerTest : public ::testing::Test {
protected:
    // Declared before the manager, so the roots exist when the manager is made and are destroyed
    // after it.
    TestSupport::TempRoots mRoots;
    QS::RCPtr<LDeviceManager> mManagerRCPtr{new LDeviceManager};

    // Runs after the test body's locals are gone but while the roots and the manager still exist.
    void TearDown() override { mManagerRCPtr->ReleaseAll(); }

    // The instance ordinals of the listed devices, in list order.
    std::vector<uint16_t> ListedOrdinals()
    {
        QS::Variant out;
        // FindDevices enumerates the records itself, so calling this helper also renews the
        // manager's list. Some tests call it for that effect alone.
        EXPECT_EQ(mManagerRCPtr->FindDevices(out), 0);
        EXPECT_EQ(out.GetType(), QS::VariantType::Array);
        std::vector<uint16_t> ordinals;
        QS::Variant item;
        // No count is asked for: the loop ends at the first index that GetArrayItem refuses.
        for (uint32_t i = 0; out.GetArrayItem(i, item) == 0; ++i)
            ordinals.push_back(QS::DeviceIdentifier(item).GetInstanceIndex());
        return ordinals;
    }

    // Returns the same object the manager lists, so a test can steer it and inspect it after the
    // manager has used or dropped it. The manager accepts a second device with an identifier it
    // already lists.
    QS::RCPtr<FakeDevice> AddFake(const QS::DeviceIdentifier& identifier)
    {
        QS::RCPtr<FakeDevice> deviceRCPtr(new FakeDevice(identifier));
        mManagerRCPtr->AddDevice(deviceRCPtr);
        return deviceRCPtr;
    }
};

TEST_F(DeviceManagerTest, WithoutRecordsNothingIsListed)
{
    // Starts as a number, so the array type below must come from FindDevices.
    QS::Variant out = Int32(1);
    EXPECT_EQ(mManagerRCPtr->FindDevices(out), 0);
    EXPECT_EQ(out.GetType(), QS::VariantType::Array);
    EXPECT_EQ(out.GetSize(), 0u);
    // Without the drivers key the list is left as it was, unconnected devices too.
    AddFake(MixerIdentifier(9));
    // The missing key has a result of its own here, while FindDevices above answers 0 with an
    // empty array for the same state.
    EXPECT_EQ(QS::LDeviceLocal::EnumerateDevices(*mManagerRCPtr), -19);
    EXPECT_EQ(mManagerRCPtr->GetDeviceCount(), 1u);
}

TEST_F(DeviceManagerTest, AttachedUnitsComeFirstTheMostRecentAtTheHead)
{
    // The arguments after the guid are attached, attach time and detach time. Units 1 and 2 share
    // the attach time 10, so their detach times, 100 and 200, decide between them. Units 3 and 4
    // are attached and come first, the attach time 70 ahead of 50.
    WriteInstance(QS::MakeInstanceGuid(1), false, 10, 100);
    WriteInstance(QS::MakeInstanceGuid(2), false, 10, 200);
    WriteInstance(QS::MakeInstanceGuid(3), true, 50, 0);
    WriteInstance(QS::MakeInstanceGuid(4), true, 70, 300);
    EXPECT_EQ(ListedOrdinals(), (std::vector<uint16_t>{4, 3, 2, 1}));
}

TEST_F(DeviceManagerTest, InstanceValuesAreReadByTheLibrarysRules)
{
    struct Case {
        const char* name;
        std::optional<QS::Variant> attached; // nothing: the subkey without a default value
        bool expected;
    };
    const Case cases[] = {
        {"serialised true", Bool(true), true},
        {"the text true", Text("true"), true},
        {"serialised false", Bool(false), false},
        {"the text false", Text("false"), false},
        {"no default value", std::nullopt, false},
    };
    uint8_t ordinal = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written as not attached with times 5 and 6; the case then replaces or deletes the
        // default value of the attached subkey, which is the part under test.
        QS::RegistryKeyRCPtr instanceRCPtr = WriteInstance(QS::MakeInstanceGuid(ordinal), false, 5, 6, "Left deck");
        QS::RegistryKeyRCPtr attachedRCPtr = Obrelle::ChildKey(*instanceRCPtr, Obrelle::kAttachedKey);
        if (c.attached)
            attachedRCPtr->SetValue(QS::WString(), *c.attached);
        else
            attachedRCPtr->DeleteValue(QS::WString());
        // Empties the list, so the device looked up below is built from the records as they are
        // now.
        mManagerRCPtr->ReleaseAll();
        ListedOrdinals();
        // A value FindDevice does not give for a hit, so the 0 below shows that it was written.
        int32_t kind = -1;
        const DeviceBaseRCPtr deviceRCPtr = mManagerRCPtr->FindDevice(MixerIdentifier(ordinal), kind);
        ASSERT_TRUE(deviceRCPtr);
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(deviceRCPtr->GetInstanceState().attached, c.expected);
        EXPECT_EQ(deviceRCPtr->GetInstanceState().lastAttachTime, 5);
        EXPECT_EQ(deviceRCPtr->GetInstanceState().lastDetachTime, 6);
        EXPECT_EQ(QS::NString(deviceRCPtr->GetName()), QS::NString("Left deck"));
        // Takes away the subkey alone. The next case writes and looks up a record of its own,
        // under the next ordinal, 1 to 5 in all.
        instanceRCPtr->DeleteSubKey(QS::WString(Obrelle::kAttachedKey));
        ++ordinal;
    }
}

TEST_F(DeviceManagerTest, OnlyTheMixersRecordsAreVisited)
{
    // Both product ids end in 025 like the mixer's 0x0025, so a comparison of the last digits
    // alone would list units 1 and 2.
    WriteInstance(QS::MakeInstanceGuid(1), true, 1, 0, nullptr, 0x1025);
    WriteInstance(QS::MakeInstanceGuid(2), true, 1, 0, nullptr, 0x2025);
    // Lower-case digits name the same instance.
    const QS::GuidBytes product = QS::MakeProductGuid(0x2F6B, 0x0025);
    Obrelle::RecordKey(Obrelle::InstancesKeyPath(product) + QS::WString(QSW("\\0000000000000000000000000000000a")))
        ->SetValue(QS::WString(Obrelle::kLastDetachTimeValue), Int64(1));
    // The key name ends in 0a, which is instance 10. Its record was given just a detach time, so a
    // record without an attached state is listed too.
    EXPECT_EQ(ListedOrdinals(), std::vector<uint16_t>{10});
}

TEST_F(DeviceManagerTest, ConnectedDevicesOutliveTheirRecords)
{
    // Attach times 2 and 1 put unit 1 ahead of unit 2 in the lists below.
    QS::RegistryKeyRCPtr firstRCPtr = WriteInstance(QS::MakeInstanceGuid(1), true, 2, 0);
    QS::RegistryKeyRCPtr secondRCPtr = WriteInstance(QS::MakeInstanceGuid(2), true, 1, 0);
    ScriptedServer server(MixerIdentifier(1));
    ASSERT_EQ(ListedOrdinals(), (std::vector<uint16_t>{1, 2}));
    int32_t kind = 0;
    const DeviceBaseRCPtr connectedRCPtr = mManagerRCPtr->FindDevice(MixerIdentifier(1), kind);
    // Holding this reference keeps the old object alive, so a new one cannot take its address and
    // pass for it in the comparison below.
    const DeviceBaseRCPtr idleRCPtr = mManagerRCPtr->FindDevice(MixerIdentifier(2), kind);
    EXPECT_EQ(mManagerRCPtr->ConnectDevice(MixerIdentifier(1), nullptr, nullptr), 0);

    // Every device not connected is a new object after an enumeration.
    ASSERT_EQ(ListedOrdinals(), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(mManagerRCPtr->FindDevice(MixerIdentifier(1), kind), connectedRCPtr);
    EXPECT_FALSE(mManagerRCPtr->FindDevice(MixerIdentifier(2), kind) == idleRCPtr);

    const QS::RegistryKeyRCPtr instancesRCPtr =
        Obrelle::RecordKey(Obrelle::InstancesKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025)));
    instancesRCPtr->DeleteSubKey(firstRCPtr->GetName());
    instancesRCPtr->DeleteSubKey(secondRCPtr->GetName());
    // Unit 1 stays because it is connected; unit 2 was not, and goes with its record.
    EXPECT_EQ(ListedOrdinals(), std::vector<uint16_t>{1});
}

TEST_F(DeviceManagerTest, LookupsCompareTheWholeValueAndTheLastListedWins)
{
    AddFake(MixerIdentifier(1));
    const QS::RCPtr<FakeDevice> laterRCPtr = AddFake(MixerIdentifier(1));
    // A marker: a hit overwrites it with 0, while each miss below must leave it at 5.
    int32_t kind = 5;
    EXPECT_EQ(mManagerRCPtr->FindDevice(MixerIdentifier(1), kind), laterRCPtr);
    EXPECT_EQ(kind, 0);
    struct Case {
        const char* name;
        QS::Variant value;
    };
    // Differs from the listed identifier in the instance index alone, so a comparison that left
    // the index out would find a device.
    QS::DeviceIdentifier otherInstance = MixerIdentifier(1);
    otherInstance.SetInstanceIndex(2);
    const Case misses[] = {
        {"empty", QS::Variant()},
        {"another type", Int32(1)},
        {"another instance", otherInstance},
    };
    for (const Case& c : misses) {
        SCOPED_TRACE(c.name);
        kind = 5;
        EXPECT_FALSE(mManagerRCPtr->FindDevice(c.value, kind));
        EXPECT_EQ(kind, 5);
    }
}

TEST_F(DeviceManagerTest, ConnectEnumeratesALocalIdentifierThatIsNotListed)
{
    WriteInstance(QS::MakeInstanceGuid(1), true, 1, 0);
    ScriptedServer server(MixerIdentifier(1));
    // Nothing has been enumerated yet, so the manager must read the record before it can find the
    // unit.
    EXPECT_EQ(mManagerRCPtr->ConnectDevice(MixerIdentifier(1), nullptr, nullptr), 0);
    // The first call left the unit listed and connected, so this one is answered without a second
    // connection.
    EXPECT_EQ(mManagerRCPtr->ConnectDevice(MixerIdentifier(1), nullptr, nullptr), AADI_ALREADY_CONNECTED);
}

TEST_F(DeviceManagerTest, ConnectDoesNotLookForEmptyOrNetworkIdentifiers)
{
    // A record that an enumeration would find, so the count of 0 at the end shows that none took
    // place.
    WriteInstance(QS::MakeInstanceGuid(1), true, 1, 0);
    QS::DeviceIdentifier network = MixerIdentifier(1);
    // A location other than 0 makes this a network identifier.
    network.SetInstanceLocation(0x112233445566);
    EXPECT_EQ(mManagerRCPtr->ConnectDevice(QS::Variant(), nullptr, nullptr), AADI_NOT_LISTED);
    EXPECT_EQ(mManagerRCPtr->ConnectDevice(network, nullptr, nullptr), AADI_NOT_LISTED);
    EXPECT_EQ(mManagerRCPtr->GetDeviceCount(), 0u) << "nothing was enumerated";
}

TEST_F(DeviceManagerTest, SetParamValuesStopsAtTheFirstFailure)
{
    const QS::RCPtr<FakeDevice> deviceRCPtr = AddFake(MixerIdentifier(1));
    // An empty list succeeds without a call to the device.
    EXPECT_EQ(mManagerRCPtr->SetParamValues(MixerIdentifier(1), QS::ParamValues()), 0);
    EXPECT_TRUE(deviceRCPtr->sets.empty());

    deviceRCPtr->failingSet = 1;
    // Each entry is id, value and sub-address. Set 0 (id 1) succeeds and set 1 (id 2) fails, so id
    // 3 is not sent: two sets are recorded, and the failing set's result is returned.
    const QS::ParamValues three = Values({{1, Int32(10), {}}, {2, Int32(20), Int32(4)}, {3, Int32(30), {}}});
    EXPECT_EQ(mManagerRCPtr->SetParamValues(MixerIdentifier(1), three), QS::QS_E_FAIL);
    ASSERT_EQ(deviceRCPtr->sets.size(), 2u);
    EXPECT_EQ(deviceRCPtr->sets[1].mDescriptor.mID, 2);
    EXPECT_TRUE(deviceRCPtr->sets[1].mDescriptor.mSubAddress.Equals(Int32(4)));

    // A record that does not read still goes, as id -1 without a value.
    deviceRCPtr->sets.clear();
    // Clearing the sets starts their index at 0 again, so the failure is switched off for the part
    // that follows.
    deviceRCPtr->failingSet = SIZE_MAX;
    QS::ParamValues malformed;
    malformed.Assign(List({Int32(7)}));
    EXPECT_EQ(mManagerRCPtr->SetParamValues(MixerIdentifier(1), malformed), 0);
    ASSERT_EQ(deviceRCPtr->sets.size(), 1u);
    EXPECT_EQ(deviceRCPtr->sets[0].mDescriptor.mID, -1);
    EXPECT_TRUE(deviceRCPtr->sets[0].mValue.IsEmpty());

    EXPECT_EQ(mManagerRCPtr->SetParamValues(MixerIdentifier(2), three), AADI_NOT_LISTED);
}

TEST_F(DeviceManagerTest, ReleaseAllDisconnectsAndForgetsEveryDevice)
{
    const QS::RCPtr<FakeDevice> firstRCPtr = AddFake(MixerIdentifier(1));
    const QS::RCPtr<FakeDevice> secondRCPtr = AddFake(MixerIdentifier(2));
    // One device connected and one not: each must get exactly one Disconnect, whatever its state.
    firstRCPtr->connected = true;
    EXPECT_EQ(mManagerRCPtr->ReleaseAll(), 0);
    EXPECT_EQ(firstRCPtr->disconnects, 1);
    EXPECT_EQ(secondRCPtr->disconnects, 1);
    int32_t kind = 0;
    EXPECT_FALSE(mManagerRCPtr->FindDevice(MixerIdentifier(1), kind));
}

TEST_F(DeviceManagerTest, DeviceInfoOfAnUnlistedIdentifierComesFromTheIdentifierAlone)
{
    AADI_DeviceInfo info;
    // Filled with a value other than 0, so a field that reads 0 below was written by the call, and
    // one that was skipped shows.
    std::memset(&info, 0xCC, sizeof info);
    // The result tells that the device is not listed, yet the structure is filled as far as the
    // identifier allows.
    EXPECT_EQ(mManagerRCPtr->GetDeviceInfo(MixerIdentifier(3), info), AADI_DEVICE_UNLISTED);
    const QS::GuidBytes product = QS::MakeProductGuid(0x2F6B, 0x0025);
    EXPECT_EQ(std::memcmp(info.productGuid, product.data(), 16), 0);
    EXPECT_EQ(info.vendorId, 0x2F6B);
    EXPECT_EQ(info.productId, 0x0025);
    EXPECT_EQ(info.instanceGuid[15], 3);
    EXPECT_EQ(info.instanceLocation, 0u);
    EXPECT_EQ(info.instanceIndex, 3);
    // All 64 bytes are compared, since a lone terminator would leave 0xCC behind it.
    EXPECT_EQ(std::memcmp(info.name, std::vector<char>(64, 0).data(), 64), 0);
    EXPECT_EQ(info.networkAddress, 0);
    EXPECT_EQ(info.networkPort, 0);
    EXPECT_FALSE(info.isRemote);
    EXPECT_EQ(info.reserved1[0], 0xCC) << "reserved bytes are not written";

    QS::DeviceIdentifier network = MixerIdentifier(3);
    network.SetInstanceLocation(0x010203040506);
    EXPECT_EQ(mManagerRCPtr->GetDeviceInfo(network, info), AADI_DEVICE_UNLISTED);
    EXPECT_TRUE(info.isRemote);
    EXPECT_EQ(info.instanceLocation, 0x010203040506u);
}

TEST_F(DeviceManagerTest, DeviceInfoTextsAreCutToTheirFieldOnACharacterBoundary)
{
    const QS::RCPtr<FakeDevice> deviceRCPtr = AddFake(MixerIdentifier(1));
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::string ascii(70, 'x');
    // 62 ASCII bytes and a two-byte character: 64 bytes, so the character goes whole.
    const std::string wide = std::string(62, 'y') + "\xC3\xA9";
    // The field has 64 bytes, one of them for the terminator, so 63 remain for text. The 70
    // letters are cut to 63. Cutting the third text at 63 would keep \xC3 without its \xA9, so it
    // ends at 62.
    const Case cases[] = {
        {"short", "Deck A", "Deck A"},
        {"ASCII", ascii, ascii.substr(0, 63)},
        {"a character across the end", wide, wide.substr(0, 62)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same device is renamed for each case, so the information must follow its current
        // name.
        deviceRCPtr->SetName(QS::WString(c.text.c_str()));
        AADI_DeviceInfo info{};
        EXPECT_EQ(mManagerRCPtr->GetDeviceInfo(MixerIdentifier(1), info), AADI_OK);
        EXPECT_EQ(std::string(info.name), c.expected);
        EXPECT_EQ(info.name[63], 0);
        EXPECT_FALSE(info.isRemote);
    }
}

// The manager goes with the library: a reader held up in the host's callback must not
// hold up the unload, and releasing everything from a callback must not wait for it.
TEST_F(DeviceManagerTest, UnloadAndReleaseFromACallbackDoNotWaitForReaders)
{
    WriteInstance(QS::MakeInstanceGuid(1), true, 1, 0);
    ScriptedServer server(MixerIdentifier(1));
    QS::Event entered(false);
    QS::Event release(false);
    CallbackLog log;
    // Holds the reader on id 5 alone; the connection's first callback and id 6 pass straight
    // through.
    log.SetDuringCall([&](const QS::DeviceIdentifier*, const QS::ParamValues* changes) {
        if (RecordsOf(*changes)[0].id == 5) {
            entered.Set();
            release.Wait(kWaitMs);
        }
    });
    // A manager of its own, so that dropping this reference unloads it while the fixture's stays
    // for the second half.
    QS::RCPtr<LDeviceManager> unloadedRCPtr(new LDeviceManager);
    ASSERT_EQ(unloadedRCPtr->ConnectDevice(MixerIdentifier(1), &CallbackLog::OnChanges, &log), 0);
    ASSERT_TRUE(log.WaitForCalls(1));
    ASSERT_TRUE(server.NotifyValues(Values({{5, Int32(1), {}}})));
    // Sent while id 5 is held up, so there is a further change that a reader still at work after
    // the unload would deliver as a third call.
    ASSERT_TRUE(server.NotifyValues(Values({{6, Int32(1), {}}})));
    // The unload must begin while the reader is inside the callback, or the timing below would
    // prove nothing.
    ASSERT_EQ(entered.Wait(kWaitMs), QS::kWaitSignalled);
    const uint64_t started = Platform::MonotonicMilliseconds();
    unloadedRCPtr = nullptr;
    // The reader is still held here, as release is set afterwards; an unload that waited for it
    // would overrun this limit.
    EXPECT_LT(Platform::MonotonicMilliseconds() - started, 1000u);
    release.Set();
    // Call 1 was the connection's first callback and call 2 is id 5. The log and both events must
    // outlive that call, since the callback uses them.
    ASSERT_TRUE(log.WaitForCalls(2));
    EXPECT_FALSE(log.WaitForCalls(3, 200)) << "no callback after the unload";
    // The same server serves the second half, so the first client must be gone before the next one
    // connects.
    ASSERT_TRUE(server.WaitForClientGone());

    CallbackLog releasing;
    // Written in the callback and read by the test's own thread, hence atomic. The -100 would show
    // that ReleaseAll did not run.
    std::atomic<int32_t> released{-100};
    // ReleaseAll runs inside the callback of the very device it releases, so waiting for that
    // reader would be waiting for itself.
    releasing.SetDuringCall([&](const QS::DeviceIdentifier*, const QS::ParamValues* changes) {
        if (RecordsOf(*changes)[0].id == 5)
            released.store(mManagerRCPtr->ReleaseAll());
    });
    // The fixture's manager has listed nothing so far; this call enumerates the record first.
    ASSERT_EQ(mManagerRCPtr->ConnectDevice(MixerIdentifier(1), &CallbackLog::OnChanges, &releasing), 0);
    ASSERT_TRUE(server.NotifyValues(Values({{5, Int32(1), {}}})));
    ASSERT_TRUE(releasing.WaitForCalls(2));
    EXPECT_EQ(released.load(), 0);
    // The list is empty although the release came from within a callback, and the server sees the
    // connection end as well.
    EXPECT_EQ(mManagerRCPtr->GetDeviceCount(), 0u);
    EXPECT_TRUE(server.WaitForClientGone());
}

} // namespace DeviceManagerTests
