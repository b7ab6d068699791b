/*
 * Runs a module tree between two test doubles and checks what passes through it: clients read and
 * set values at the root, while a fake device side records writes and supplies answers. The
 * fixture builds a new tree for each test, with a cache that notes which ids are persisted and a
 * callback that collects announced changes. A set is judged by its result code, the bytes written,
 * the value read back, the changes and the persisted ids. Device parameters carry other ids than
 * the client values they feed, so a report under -246 is read back under 2. The records keep
 * growing during a test, so they are cleared before a step that is judged on its own.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <vector>

#include "Pardune/Middleware/CommonMiddleware/Device.h"
#include "Pardune/Middleware/CommonMiddleware/DriverStandardProperties.h"
#include "Pardune/Middleware/CommonMiddleware/RootModule.h"
#include "Pardune/Middleware/CommonMiddleware/Versions.h"
#include "QSFramework/ObjectBase/Result.h"
#include "tests/Support/VariantBuilders.h"
#include "tests/Support/WireBytes.h"

namespace MiddlewareTests {

using QS::ParamDescriptor;
using QS::Variant;

using TestBytes::Words;
using TestValues::Double;
using TestValues::Int32;
using TestValues::List;

// Device reports in these tests are mostly raw bytes, so numbers are first laid out by Words or
// Doubles and then wrapped here.
Variant BlockValue(const std::vector<uint8_t>& bytes)
{
    Variant v;
    v.SetBlock(bytes.data(), bytes.size());
    return v;
}

// Shifting the bits out fixes the order at least significant byte first, whatever the host uses.
// For 1.0 the bits are 0x3FF0000000000000, which gives six zero bytes, then F0, then 3F.
std::vector<uint8_t> Doubles(std::vector<double> numbers)
{
    std::vector<uint8_t> bytes;
    for (double d : numbers) {
        const uint64_t bits = std::bit_cast<uint64_t>(d);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return bytes;
}

// A value without block data gives an empty vector, so a recorded write of such a value shows up
// as no bytes.
std::vector<uint8_t> BytesOf(const Variant& value)
{
    size_t size = 0;
    const uint8_t* data = value.GetConstData(size);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

// The type has to match as well as the value, so Int32(1) does not pass for a Bool that is true.
bool Same(const Variant& a, const Variant& b)
{
    return a.GetType() == b.GetType() && a.Equals(b);
}

// The device side as the tree sees it: what it was asked to write, and what the device
// answers for each device parameter.
class FakeDeviceSide : public LDeviceCommunicationInterfaceT<2> {
public:
    bool IsAvailable() override { return available; }
    // Does nothing, so `available` changes only when a test sets it.
    void OpenDriverIfAttached() override {}
    // An answer scripted in deviceValues comes first, even for an id that would otherwise fail.
    // Without one, ids that IsModulePseudoParamID accepts fail and the rest are left to the base
    // class.
    int32_t GetParamValue(const ParamDescriptor& descriptor, Variant& outValue) override
    {
        auto it = deviceValues.find(descriptor.mID);
        if (it != deviceValues.end()) {
            outValue = it->second;
            return 0;
        }
        return IsModulePseudoParamID(descriptor.mID) ? QS::QS_E_FAIL
                                                     : LDeviceCommunicationInterfaceT<2>::GetParamValue(descriptor, outValue);
    }
    // The write is recorded before the result is given, so a write the fake refuses still appears
    // in `writes`.
    int32_t SetParamValue(const ParamDescriptor& descriptor, const Variant& value) override
    {
        writes.push_back({descriptor.mID, BytesOf(value)});
        return writeResult;
    }

    struct Write {
        int32_t id;
        std::vector<uint8_t> bytes;
    };
    // Tests start with the device away; one that needs it open sets this before the step it
    // judges.
    bool available = false;
    int32_t writeResult = 0;
    // Keyed by the device's parameter id, not by the id clients use.
    std::map<int32_t, Variant> deviceValues;
    std::vector<Write> writes;
};

// Notes the ids it is asked to persist, in order and with repeats, and answers 0 as if the store
// had taken them. The values themselves are not noted.
class PersistCountingCache : public LParamCache {
public:
    PersistCountingCache() : LParamCache(12) {}
    int32_t StorePersistedValue(int32_t id, const Variant&) override
    {
        persisted.push_back(id);
        return 0;
    }
    std::vector<int32_t> persisted;
};

class MiddlewareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = QS::RCPtr<QS::LRootModule>(new QS::LRootModule);
        // The fixture passes itself as the context that OnChange casts back. A failed assertion
        // here keeps the test body from running on a tree that was not set up.
        ASSERT_EQ(mRoot->Initialize(&MiddlewareTest::OnChange, this, mCache, mDevice, 0), 0);
    }
    // Members are destroyed in reverse order, so mChanges would go before mRoot. Dropping the root
    // here lets go of it while the list that OnChange writes to still exists.
    void TearDown() override { mRoot.Reset(); }

    // One call can carry several values. They are split into one Change each, in the order given,
    // and share the call's kind.
    static void OnChange(void* context, const QS::ParamValues& changes, int32_t kind)
    {
        auto* self = static_cast<MiddlewareTest*>(context);
        for (uint32_t i = 0; i < changes.GetArrayCount(); ++i) {
            Change change;
            changes.GetAt(i, change.value, change.id, change.subAddress);
            change.kind = kind;
            self->mChanges.push_back(change);
        }
    }

    // The result code is dropped, so an id that has no value is recognised by an empty Variant.
    Variant Get(int32_t id)
    {
        Variant value;
        mRoot->GetParamValueFromClient(ParamDescriptor(id), value);
        return value;
    }

    // Hands the tree a list of one value, the way in for what comes from the device rather than
    // from a client.
    void Report(int32_t id, const Variant& value)
    {
        QS::ParamValues list;
        list.SetSingle(ParamDescriptor(id), value);
        mRoot->ReceiveParamValues(list);
    }

    struct Change {
        int32_t id = 0;
        Variant value;
        Variant subAddress;
        int32_t kind = -1;
    };
    // The tree is given these same objects, so a test can script the device and read the records
    // while the tree is using them.
    QS::RCPtr<FakeDeviceSide> mDevice{new FakeDeviceSide};
    QS::RCPtr<PersistCountingCache> mCache{new PersistCountingCache};
    QS::RCPtr<QS::LRootModule> mRoot;
    std::vector<Change> mChanges;
};

// Nothing has been reported and the fake has no scripted answers, so these are the values the tree
// starts with. Their types are part of the check: the rate has to be a Double, the buffer size an
// Int32.
TEST_F(MiddlewareTest, DefaultsBeforeAnyDevice)
{
    EXPECT_TRUE(Same(Get(2), Int32(256)));
    EXPECT_TRUE(Same(Get(3), List({Int32(16), Int32(2048), Int32(16)})));
    EXPECT_TRUE(Same(Get(4), Double(44100.0)));
    EXPECT_TRUE(Same(Get(7), List({List({Int32(0), Int32(0x73706466)})})));
    EXPECT_TRUE(Get(0).IsEmpty());
    EXPECT_TRUE(Same(Get(11), Int32(0)));
    EXPECT_TRUE(mCache->persisted.empty()); // defaults are not persisted
    EXPECT_TRUE(mChanges.empty());
}

// What the device reports, in its byte form, and what clients then see.
TEST_F(MiddlewareTest, DeviceReportsBecomeModuleValues)
{
    struct Case {
        const char* name;
        int32_t deviceID;
        Variant deviceValue;
        // -1 marks a report that feeds no client value; then only the absence of a change is
        // checked.
        int32_t moduleID;
        Variant expected; // empty: the report is ignored
    };
    // Seventy characters with no zero byte among them.
    std::vector<uint8_t> longText(70, 'x');
    // Lists are regrouped on the way up. The clock source words 0, 0, 1, 2, 0, 0, 3, 4 are taken
    // in fours and the last two of each four are kept, giving [[1, 2], [3, 4]]. In the rate list
    // the first two doubles become Int32 and the others stay Double; a list that ends after those
    // two is ignored.
    const Case cases[] = {
        {"buffer size", -246, BlockValue(Words({512})), 2, Int32(512)},
        {"buffer-size range", -245, BlockValue(Words({32, 4096, 32})), 3, List({Int32(32), Int32(4096), Int32(32)})},
        {"sample rate", -251, BlockValue(Doubles({48000.0})), 4, Double(48000.0)},
        {"rate list", -250, BlockValue(Doubles({1, -1, 44100, 48000})), 5,
         List({Int32(1), Int32(-1), Double(44100), Double(48000)})},
        {"rate list without rates", -250, BlockValue(Doubles({1, 0})), 5, Variant()},
        {"clock sources", -248, BlockValue(Words({0, 0, 1, 2, 0, 0, 3, 4})), 7, List({List({Int32(1), Int32(2)}), List({Int32(3), Int32(4)})})},
        {"clock status", -247, BlockValue(Words({2})), 8, Int32(2)},
        {"streaming", -253, BlockValue(Words({1})), 9, Int32(1)},
        {"streaming of two bytes", -253, BlockValue({1, 0}), 9, Variant()},
        {"firmware text", -254, BlockValue({'1', '.', '2', '.', '3', 0, 0, 0}), 1, [] { Variant v; v.SetString("1.2.3"); return v; }()},
        {"firmware of 70 bytes", -254, BlockValue(longText), 1, Variant()},
        {"latencies have no module value", -244, BlockValue(Words({64, 64})), -1, Variant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mChanges.clear();
        // The rows share one tree, so an ignored report has to leave what an earlier row stored.
        // After "rate list without rates", id 5 must still hold the four entries of the row before
        // it.
        const Variant before = c.moduleID >= 0 ? Get(c.moduleID) : Variant();
        Report(c.deviceID, c.deviceValue);
        if (c.expected.IsEmpty()) {
            EXPECT_TRUE(mChanges.empty());
            if (c.moduleID >= 0) {
                EXPECT_TRUE(Same(Get(c.moduleID), before));
            }
            continue;
        }
        EXPECT_TRUE(Same(Get(c.moduleID), c.expected));
        // Has to stop the test on failure, because the next lines index the first change.
        ASSERT_EQ(mChanges.size(), 1u);
        EXPECT_EQ(mChanges[0].id, c.moduleID);
        EXPECT_EQ(mChanges[0].kind, 0);
    }
}

TEST_F(MiddlewareTest, ClientWritesReachTheDeviceAndTheSettingsReachTheCache)
{
    // A writable setting goes to the device and the cache at once.
    EXPECT_EQ(mRoot->SetParamValueFromClient(ParamDescriptor(4), Double(48000.0)), 0);
    ASSERT_EQ(mDevice->writes.size(), 1u);
    // The client's id 4 goes out under the device's id -251, with the rate as eight bytes.
    EXPECT_EQ(mDevice->writes[0].id, -251);
    EXPECT_EQ(mDevice->writes[0].bytes, Doubles({48000.0}));
    EXPECT_TRUE(Same(Get(4), Double(48000.0)));
    ASSERT_EQ(mChanges.size(), 1u);
    EXPECT_EQ(mCache->persisted, std::vector<int32_t>{4});

    // The same value again: no change reported.
    mChanges.clear();
    EXPECT_EQ(mRoot->SetParamValueFromClient(ParamDescriptor(4), Double(48000.0)), 0);
    EXPECT_TRUE(mChanges.empty());

    // Anything else reaches only the device; the cache waits for the device's report.
    mDevice->writes.clear();
    // The set answers QS_E_FAIL although the fake took the write and answered 0.
    EXPECT_EQ(mRoot->SetParamValueFromClient(ParamDescriptor(8), Int32(2)), QS::QS_E_FAIL);
    ASSERT_EQ(mDevice->writes.size(), 1u);
    EXPECT_EQ(mDevice->writes[0].id, -247);
    // Still the Bool it held before the set, not the Int32(2) that was sent.
    EXPECT_TRUE(Same(Get(8), [] { Variant v; v.SetBool(true); return v; }()));

    mDevice->writes.clear();
    // The reverse of the report's regrouping: each pair goes out behind two zero words.
    EXPECT_EQ(mRoot->SetParamValueFromClient(ParamDescriptor(7), List({List({Int32(1), Int32(2)}), List({Int32(3), Int32(4)})})),
              QS::QS_E_FAIL);
    ASSERT_EQ(mDevice->writes.size(), 1u);
    EXPECT_EQ(mDevice->writes[0].id, -248);
    EXPECT_EQ(mDevice->writes[0].bytes, Words({0, 0, 1, 2, 0, 0, 3, 4}));

    // A range of the wrong shape is not written at all.
    mDevice->writes.clear();
    // Two numbers, where the range read from the tree has three.
    EXPECT_EQ(mRoot->SetParamValueFromClient(ParamDescriptor(3), List({Int32(1), Int32(2)})), QS::QS_E_FAIL);
    EXPECT_TRUE(mDevice->writes.empty());

    // Ids without a module.
    EXPECT_EQ(mRoot->SetParamValueFromClient(ParamDescriptor(-240), Int32(1)), QS::QS_E_FAIL);
    EXPECT_EQ(mRoot->SetParamValueFromClient(ParamDescriptor(12), Int32(1)), QS::QS_E_FAIL);
    // Filled beforehand, so the check below shows that a failed read empties the caller's value.
    Variant value = Int32(1);
    EXPECT_EQ(mRoot->GetParamValueFromClient(ParamDescriptor(12), value), QS::QS_E_FAIL);
    EXPECT_TRUE(value.IsEmpty());
}

TEST_F(MiddlewareTest, RefusedSettingStaysOutOfTheCacheWhileTheDeviceIsOpen)
{
    mDevice->available = true;
    mDevice->writeResult = QS::QS_E_FAIL;
    EXPECT_EQ(mRoot->SetParamValueFromClient(ParamDescriptor(2), Int32(999)), QS::QS_E_FAIL);
    EXPECT_TRUE(Same(Get(2), Int32(256)));
    EXPECT_TRUE(mCache->persisted.empty());

    // With the device away the setting is kept for it.
    mDevice->available = false;
    // writeResult still says failure here, so the 0 shows that the fake's answer does not decide
    // the result while the device is away.
    EXPECT_EQ(mRoot->SetParamValueFromClient(ParamDescriptor(2), Int32(512)), 0);
    EXPECT_TRUE(Same(Get(2), Int32(512)));
}

// A client's clock source is an index into the list of sources: any other is refused as
// a setting the device does not have, so it is not written, cached, announced or
// stored, and the listed source is taken after it. Rows run in order on one tree.
TEST_F(MiddlewareTest, ClockSourceMustBeInTheList)
{
    const Variant oneSource = BlockValue(Words({0, 0, 0, 0}));                 // [[0, 0]]
    const Variant twoSources = BlockValue(Words({0, 0, 0, 0, 0, 0, 1, 0x696E74})); // [[0, 0], [1, 'int']]
    struct Case {
        const char* name;
        const Variant* list; // reported before the set; null: the list as it stands
        bool available;
        int32_t source;
        bool taken;
    };
    const Case cases[] = {
        {"one past the only source", &oneSource, true, 7, false},
        {"negative", nullptr, true, -5, false},
        {"far past", nullptr, true, 99, false},
        {"the source the driver holds", nullptr, true, 0, true},
        {"one past, then", nullptr, true, 1, false},
        {"the source the driver holds after a refusal", nullptr, true, 0, true},
        {"past the list with the device away", nullptr, false, 7, false},
        {"the second of two", &twoSources, true, 1, true},
        {"past two", nullptr, true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mDevice->available = c.available;
        if (c.list != nullptr)
            Report(-248, *c.list);
        const Variant before = Get(6);
        // Cleared after the list is reported, since a new list can announce a change of its own
        // that does not belong to the set.
        mChanges.clear();
        mDevice->writes.clear();
        mCache->persisted.clear();

        const int32_t result = mRoot->SetParamValueFromClient(ParamDescriptor(6), Int32(c.source));
        if (!c.taken) {
            EXPECT_EQ(result, QS::QS_E_FAIL);
            // Holds with the device open and with it away: the index is refused before a write is
            // tried.
            EXPECT_TRUE(mDevice->writes.empty());
            EXPECT_TRUE(Same(Get(6), before));
            EXPECT_TRUE(mChanges.empty());
            EXPECT_TRUE(mCache->persisted.empty());
            continue;
        }
        EXPECT_EQ(result, 0);
        ASSERT_EQ(mDevice->writes.size(), 1u);
        EXPECT_EQ(mDevice->writes[0].id, -249);
        EXPECT_EQ(mDevice->writes[0].bytes, Words({static_cast<uint32_t>(c.source)}));
        EXPECT_TRUE(Same(Get(6), Int32(c.source)));
        // A listed source is written to the device even when it is already in use, but it is
        // announced and persisted only when it differs. Setting 0 again after the refused 1 gives
        // one write, no change and nothing persisted; going from 0 to 1 gives one write, one
        // change and a persisted 6.
        const bool changed = !Same(before, Int32(c.source));
        EXPECT_EQ(mChanges.size(), changed ? 1u : 0u);
        EXPECT_EQ(mCache->persisted, changed ? std::vector<int32_t>{6} : std::vector<int32_t>{});
    }
}

TEST_F(MiddlewareTest, ConnectingPushesOnlyTheSettingsThenRefreshes)
{
    EXPECT_EQ(mRoot->SetParamValueFromClient(ParamDescriptor(2), Int32(512)), 0); // kept while away
    // Read while the device is away: the refresh is not spent.
    EXPECT_TRUE(Get(0).IsEmpty());

    mDevice->writes.clear();
    mChanges.clear();
    // Comes before the report of the connection, because the tree writes to the device and reads
    // from it while handling that report.
    mDevice->available = true;
    Variant driverVersion;
    driverVersion.SetString("1.2.3.4");
    mDevice->deviceValues[-255] = driverVersion;
    mDevice->deviceValues[-246] = BlockValue(Words({512}));
    mDevice->deviceValues[-247] = BlockValue(Words({1}));
    Variant connected;
    connected.SetBool(true);
    Report(-2, connected);

    std::vector<int32_t> written;
    for (const auto& write : mDevice->writes)
        written.push_back(write.id);
    // Compares the order as well as the ids: these are client values 2, 4 and 6. Values such as
    // the buffer-size range or the source list are not pushed.
    EXPECT_EQ(written, (std::vector<int32_t>{-246, -251, -249})); // buffer size, rate, clock source
    EXPECT_EQ(mDevice->writes[0].bytes, Words({512}));
    Variant expectedText;
    expectedText.SetString("1.2.3.4");
    EXPECT_TRUE(Same(Get(0), expectedText));
    // Read from the device's -247 during the refresh; in a tree that has seen no device this value
    // is a Bool.
    EXPECT_TRUE(Same(Get(8), Int32(1)));
    ASSERT_FALSE(mChanges.empty());
    EXPECT_EQ(mChanges.back().id, -2); // the connection itself reaches the clients last
}

TEST_F(MiddlewareTest, ConnectionStateAndPseudoParameters)
{
    mChanges.clear();
    // This id answers 1 rather than 0. It announces one change, a list of two items: the number
    // passed in, still 64 bits wide, and a Bool that is false while the device is away.
    EXPECT_EQ(mRoot->SetParamValueFromClient(ParamDescriptor(-4), [] { Variant v; v.SetInt64(77); return v; }()), 1);
    ASSERT_EQ(mChanges.size(), 1u);
    EXPECT_EQ(mChanges[0].id, -4);
    Variant handle;
    Variant open;
    mChanges[0].value.GetArrayItem(0, handle);
    mChanges[0].value.GetArrayItem(1, open);
    EXPECT_EQ(handle.ToInt64(), 77);
    EXPECT_EQ(open.GetType(), QS::VariantType::Bool);
    EXPECT_FALSE(open.ToBool());

    Variant value;
    EXPECT_EQ(mRoot->GetParamValueFromClient(ParamDescriptor(-2), value), 0);
    EXPECT_FALSE(value.ToBool());
    // This text and the next are answered with no device there and nothing scripted in the fake.
    EXPECT_EQ(mRoot->GetParamValueFromClient(ParamDescriptor(-9), value), 0);
    EXPECT_STREQ(value.GetString(), "Vosk");
    EXPECT_EQ(mRoot->GetParamValueFromClient(ParamDescriptor(-10), value), 0);
    EXPECT_STREQ(value.GetString(), "KOLDIVANT");
}

TEST_F(MiddlewareTest, ModulesCheckTheirPlace)
{
    QS::RCPtr<IDevice> device = mRoot->GetDeviceModule();
    // The module already has its place in the tree, and giving it 5 as its first id is treated as
    // a programming error: it throws instead of returning a failure code.
    EXPECT_THROW(device->GetVersionsModule()->SetFirstParamID(device.Get(), 5, 0), std::logic_error);
    Variant value;
    // Id 0 can be read through the root, but this module throws when asked for it directly.
    EXPECT_THROW(device->GetDriverStandardPropertiesModule()->GetParamValueLocal(ParamDescriptor(0), value), std::logic_error);
}

} // namespace MiddlewareTests
