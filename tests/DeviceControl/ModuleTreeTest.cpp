/*
 * Builds a complete module tree over a fake device library and checks how parameter ids find their
 * module and how values travel. A Tree opens the link, initializes the root with the cache and the
 * link, then connects, in that order; changes come back through a callback into its reports list.
 * The first group of tests covers ownership, placement and the leaves' own rules, partly with a
 * substitute device and a recording parent. The RootModule tests then compare three traces of one
 * value: the cache entry, the reports and the calls that reached the fake library.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "tests/Support/FakeLissek/FakeLibrary.h"

namespace ModuleTreeTests {

using namespace EngineTest;
using QS::ParamDescriptor;
using QS::RCPtr;
using QS::Variant;

// The message of the Logic Error that the call raises; empty when it raises none.
template <class F>
std::string LogicErrorOf(F&& call)
{
    // Only std::logic_error is caught, so an exception of another type escapes and fails the test.
    // The empty string of the quiet case contains no searched text, so find gives npos and the
    // callers' EXPECT_NE fails as well.
    try {
        call();
    } catch (const std::logic_error& failure) {
        return failure.what();
    }
    return {};
}

// A tree under a root at first id 0 whose device link reaches the stand-in library.
struct Tree {
    explicit Tree(int32_t firstID = 0)
    {
        // The order matters: the root is given a link that is already open, and Connect needs the
        // root to know that link.
        EXPECT_EQ(linkRCPtr->Open(), 0);
        EXPECT_EQ(rootRCPtr->Initialize(&OnChanges, this, cacheRCPtr, linkRCPtr, firstID), 0);
        EXPECT_EQ(rootRCPtr->Connect(Identifier(1)), 0);
        // Drops what opening and connecting recorded, so that call counts in a test cover only the
        // test's own actions.
        fake.ClearCalls();
    }

    // Static because it is passed as a plain callback; the Tree arrives as the context given to
    // Initialize. Each change is copied into reports, in the order of the array.
    static int32_t OnChanges(void* context, const QS::Array<QS::ParamValue>* changes, int32_t kind)
    {
        EXPECT_EQ(kind, 0);
        for (uint32_t i = 0; i < changes->GetCount(); ++i)
            static_cast<Tree*>(context)->reports.push_back((*changes)[i]);
        return 0;
    }
    // The result of Lookup is dropped, so a test that must tell a refused lookup from an empty
    // entry has to call Lookup itself.
    Variant Cached(int32_t relativeID)
    {
        Variant value;
        cacheRCPtr->Lookup(ParamDescriptor(relativeID), value);
        return value;
    }

    // Members are built in this order and destroyed in reverse, so the fake library exists before
    // the link is made and is destroyed after the pointers to link, cache and root.
    FakeLibrary fake;
    RCPtr<LDeviceCommunicationInterfaceT<1>> linkRCPtr{new LDeviceCommunicationInterfaceT<1>};
    // Twelve entries, relative ids 0 to 11, which is the whole id range of the tree.
    RCPtr<LParamCache> cacheRCPtr{new LParamCache(12)};
    RCPtr<QS::LRootModule> rootRCPtr = QS::LRootModule::Create(false);
    std::vector<QS::ParamValue> reports;
};

TEST(ModuleTree, EveryIdHasItsOwnerAndItsDefault)
{
    Tree tree;
    QS::LRootModule& root = *tree.rootRCPtr;
    RCPtr<IDevice> deviceRCPtr = root.GetDeviceModule();

    // With the root at 0 the ids run from 0 to 11, so 12 is the first one past the end.
    EXPECT_FALSE(root.GetModuleForParamID(12));
    EXPECT_FALSE(root.GetModuleForParamID(-1));
    EXPECT_EQ(root.GetModuleForParamID(11).Get(), deviceRCPtr->GetHardwareConfigModule().Get());
    RCPtr<LParameterizedModule> propertiesRCPtr = root.GetModuleForParamID(5);
    EXPECT_EQ(propertiesRCPtr.Get(), deviceRCPtr->GetDriverStandardPropertiesModule().Get());
    // A leaf answers for a pseudo id itself, whereas the root returned no module for the negative
    // id -1 above.
    EXPECT_EQ(propertiesRCPtr->GetModuleForParamID(-77).Get(), propertiesRCPtr.Get());

    // The cache starts with the defaults, none of them reported.
    const Variant defaults[12] = {
        Variant(),
        Variant(),
        Int32(256),
        List({Int32(64), Int32(4096), Int32(32)}),
        Double(44100.0),
        List({Int32(0), Bool(false), Double(44100.0)}),
        Int32(0),
        List({List({Int32(0), Int32(0x73706466)})}),
        Bool(true),
        Bool(false),
        Bool(false),
        Int32(0),
    };
    // Absolute and relative ids coincide here because the tree starts at 0. Each default is read
    // twice, straight from the cache and through the root's client path, and both must agree.
    for (int32_t id = 0; id < 12; ++id) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(tree.Cached(id).Equals(defaults[id]));
        Variant read;
        EXPECT_EQ(root.GetParamValueFromClient(ParamDescriptor(id), read), 0);
        EXPECT_TRUE(read.Equals(defaults[id]));
    }
    // Filling the cache with defaults and reading them must not reach the change callback.
    EXPECT_TRUE(tree.reports.empty());

    // An id a leaf does not own: a read raises, a write is refused.
    EXPECT_NE(LogicErrorOf([&] {
                  Variant value;
                  propertiesRCPtr->GetParamValueDefault(9, value);
              }).find("Logic Error : QS::LDriverStandardProperties::GetParamValueDefault : "
                      "DeviceControl/GeneratedCode/Engine/Src/DriverStandardProperties : Line "),
              std::string::npos);
    EXPECT_NE(LogicErrorOf([&] {
                  Variant value;
                  propertiesRCPtr->GetParamValueLocal(ParamDescriptor(9), value);
              }).find("QS::LDriverStandardProperties::GetParamValueLocal"),
              std::string::npos);
    // The leaf owns 2 to 8, so 9 is the first id after its range and belongs to the audio status
    // module. The refusal is a plain -1, with no exception.
    EXPECT_EQ(propertiesRCPtr->SetParamValueLocal(ParamDescriptor(9), Int32(1), false), -1);
    Variant none;
    // No module owns 12, and the root answers a client's read and write alike with QS_E_FAIL
    // instead of raising.
    EXPECT_EQ(root.GetParamValueFromClient(ParamDescriptor(12), none), QS::QS_E_FAIL);
    EXPECT_EQ(root.SetParamValueFromClient(ParamDescriptor(12), Int32(1)), QS::QS_E_FAIL);
}

TEST(ModuleTree, ModulesArePlacedAndCheckTheirPlace)
{
    Tree tree(100);
    RCPtr<IDevice> deviceRCPtr = tree.rootRCPtr->GetDeviceModule();
    // Each module sits at a fixed offset from the first id: 0, 2, 9 and 11. Starting from 100 this
    // gives 100, 102, 109 and 111, and changing the parameter count of one module would shift
    // those after it.
    EXPECT_EQ(deviceRCPtr->GetVersionsModule()->GetFirstParamID(), 100);
    EXPECT_EQ(deviceRCPtr->GetDriverStandardPropertiesModule()->GetFirstParamID(), 102);
    EXPECT_EQ(deviceRCPtr->GetAudioStatusModule()->GetFirstParamID(), 109);
    EXPECT_EQ(deviceRCPtr->GetHardwareConfigModule()->GetFirstParamID(), 111);

    // A device with no root above it is its own top.
    RCPtr<QS::LDevice> aloneRCPtr = QS::LDevice::Create();
    // A null parent is allowed. The same offsets apply to the device's own first id: 5 + 2 = 7, 5
    // + 9 = 14 and 5 + 11 = 16.
    aloneRCPtr->SetFirstParamID(nullptr, 5, 0);
    EXPECT_EQ(aloneRCPtr->GetDriverStandardPropertiesModule()->GetFirstParamID(), 7);
    EXPECT_EQ(aloneRCPtr->GetAudioStatusModule()->GetFirstParamID(), 14);
    EXPECT_EQ(aloneRCPtr->GetHardwareConfigModule()->GetFirstParamID(), 16);

    // A leaf out of its place.
    RCPtr<QS::LDriverStandardProperties> misplacedRCPtr = QS::LDriverStandardProperties::Create();
    // Under a root at 100 this leaf belongs at 102, so 103 is one too far and placing it raises.
    EXPECT_NE(LogicErrorOf([&] { misplacedRCPtr->SetFirstParamID(tree.rootRCPtr.Get(), 103, 0); })
                  .find("Logic Error : Invalid FirstParamID : QS::LDriverStandardProperties::SetFirstParamID"),
              std::string::npos);
    // A module without parameters takes pseudo ids only.
    EXPECT_NE(LogicErrorOf([&] { deviceRCPtr->SetParamValueLocal(ParamDescriptor(103), Int32(1), false); })
                  .find("LParameterizedModule::SetParamValueLocal"),
              std::string::npos);
    EXPECT_EQ(deviceRCPtr->SetParamValueLocal(ParamDescriptor(-200), Int32(1), false), 0);
    EXPECT_EQ(tree.fake.Calls("SetParamValue").size(), 1u); // up the tree and out to the device
}

// A device of the base kind that lacks its hardware-configuration module.
class PartialDevice : public IDevice {
public:
    // Three of the four getters return null, so placing the device and searching it both have to
    // cope with absent children.
    RCPtr<IVersions> GetVersionsModule() override { return nullptr; }
    RCPtr<IDriverStandardProperties> GetDriverStandardPropertiesModule() override { return nullptr; }
    RCPtr<IAudioStatus> GetAudioStatusModule() override { return mAudioStatusRCPtr; }
    RCPtr<IHardwareConfig> GetHardwareConfigModule() override { return nullptr; }

    RCPtr<QS::LAudioStatus> mAudioStatusRCPtr = QS::LAudioStatus::Create();
};

TEST(ModuleTree, AMissingChildOwnsNothing)
{
    RCPtr<PartialDevice> deviceRCPtr(new PartialDevice);
    // Placing must skip the null children and still give the audio status module its usual first
    // id, 9.
    deviceRCPtr->SetFirstParamID(nullptr, 0, 0);
    // Id 11 would belong to the hardware configuration, which is null here, so the search ends
    // without an owner instead of naming a neighbour.
    EXPECT_FALSE(deviceRCPtr->GetModuleForParamID(11));
    // The audio status module still covers 9 and 10, although the two modules before it are
    // absent: offsets are not added up from the children present.
    EXPECT_EQ(deviceRCPtr->GetModuleForParamID(10).Get(), deviceRCPtr->mAudioStatusRCPtr.Get());
}

TEST(ModuleTree, ALeafHandsItsPseudoIdsToTheDeviceLink)
{
    Tree tree;
    RCPtr<IAudioStatus> statusRCPtr = tree.rootRCPtr->GetDeviceModule()->GetAudioStatusModule();
    // result is what the leaf returns and sent is how many calls reached the device library. Both
    // are needed, because a pseudo id gives 1 whether or not it is sent.
    struct Case {
        const char* name;
        int32_t id;
        bool fromDevice;
        int32_t result;
        size_t sent;
    };
    // The source decides about sending: -130 from the client goes out once, while the same id
    // coming from the device is accepted but not echoed back. The id -2 is negative too, yet the
    // leaf refuses it like a foreign id.
    const Case cases[] = {
        {"id of another module", 11, false, -1, 0},
        {"pseudo id from the client", -130, false, 1, 1},
        {"pseudo id from the device", -130, true, 1, 0},
        {"negative id outside the pseudo range", -2, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.fake.ClearCalls();
        EXPECT_EQ(statusRCPtr->SetParamValueLocal(ParamDescriptor(c.id), Bool(true), c.fromDevice), c.result);
        EXPECT_EQ(tree.fake.Calls("SetParamValue").size(), c.sent);
    }
    // Neither accepted pseudo ids nor refused ones appear as changes to the tree's client.
    EXPECT_TRUE(tree.reports.empty());
}

// A parent that records what its children report and answers with a mark.
class RecordingParent : public LParameterizedModule {
public:
    struct Report {
        int32_t id;
        Variant value;
        bool fromDevice;
    };
    RecordingParent() : LParameterizedModule(12) {}
    int32_t SetParamValueChild(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override
    {
        // The answer 7 is a mark: when a leaf returns it, the leaf passed on its parent's result
        // rather than one of its own.
        reports.push_back({descriptor.mID, value, fromDevice});
        return 7;
    }
    int32_t SetParamValue(const ParamDescriptor&, const Variant&, bool) override
    {
        // The other way up, with its own mark of -9. The test expects this count to stay 0, which
        // shows that leaves use the child call and not this one.
        ++passedUp;
        return -9;
    }
    std::vector<Report> reports;
    int passedUp = 0;
};

// Versions and audio status report their own values to the parent as a child's value;
// anything else keeps the leaf's rules and reaches no parent.
TEST(ModuleTree, VersionsAndAudioStatusReportTheirOwnValuesToTheParent)
{
    struct Case {
        const char* name;
        bool audioStatus;
        int32_t id;
        bool fromDevice;
        bool withParent;
        int32_t result;
        bool reported;
    };
    // Own ids give the parent's 7 from either source, and foreign ids give -1. A leaf without a
    // parent has nowhere to report an own id, so that is -1 as well. The last row uses id 0
    // because an unplaced audio status module starts at 0 instead of 9.
    const Case cases[] = {
        {"versions, first own id from the device", false, 0, true, true, 7, true},
        {"versions, second own id from the client", false, 1, false, true, 7, true},
        {"versions, another module's id", false, 2, true, true, -1, false},
        {"versions, pseudo id from the device", false, -200, true, true, 1, false},
        {"versions, own id without parent", false, 1, true, false, -1, false},
        {"audio status, streaming from the device", true, 9, true, true, 7, true},
        {"audio status, status flag from the client", true, 10, false, true, 7, true},
        {"audio status, id below its own", true, 8, true, true, -1, false},
        {"audio status, negative id outside the pseudo range", true, -4, true, true, -1, false},
        {"audio status, own id without parent (unplaced, so at 0)", true, 0, false, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<RecordingParent> parentRCPtr(new RecordingParent);
        // Placed at 0 before the leaf, so that the leaf's first id below is the one it has in a
        // whole tree starting at 0.
        parentRCPtr->SetFirstParamID(nullptr, 0, 0);
        RCPtr<LParameterizedModule> moduleRCPtr;
        if (c.audioStatus)
            moduleRCPtr = QS::LAudioStatus::Create();
        else
            moduleRCPtr = QS::LVersions::Create();
        const int32_t first = c.audioStatus ? 9 : 0;
        if (c.withParent)
            moduleRCPtr->SetFirstParamID(parentRCPtr.Get(), first, 0);

        const Variant value = c.audioStatus ? Bool(true) : Text("1.2.3");
        EXPECT_EQ(moduleRCPtr->SetParamValueLocal(ParamDescriptor(c.id), value, c.fromDevice), c.result);
        // ASSERT rather than EXPECT, because the lines below index reports[0], which must not
        // happen on an empty vector.
        ASSERT_EQ(parentRCPtr->reports.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            // The parent sees the id, the value and the source flag exactly as the leaf got them.
            EXPECT_EQ(parentRCPtr->reports[0].id, c.id);
            EXPECT_TRUE(parentRCPtr->reports[0].value.Equals(value));
            EXPECT_EQ(parentRCPtr->reports[0].fromDevice, c.fromDevice);
        }
        EXPECT_EQ(parentRCPtr->passedUp, 0);
    }
}

// The root's rules: what is stored, what is reported and what is sent to the device.
TEST(RootModule, StoresReportsAndSendsByTheSourceOfAValue)
{
    // The three flags are independent. For instance, a repeated client value is sent without being
    // reported, and a changed device value is reported without being sent.
    struct Case {
        const char* name;
        bool fromDevice;
        int32_t id;
        Variant value;
        bool stored;   // the cache holds the value afterwards
        bool reported; // one report of exactly this value
        bool sent;     // handed to the device
    };
    // Rows are relative to the defaults: id 4 starts as the double 44100.0, so that value counts
    // as a repeat while the integer 44100 is a change. An empty value leaves the 256 at id 2
    // alone, and only the client's empty one goes out. Device ids without a cache entry, such as
    // -8 or 200, are reported without being stored.
    const Case cases[] = {
        {"changed device value", true, 4, Double(48000.0), true, true, false},
        {"repeated device value", true, 4, Double(44100.0), true, false, false},
        {"same number of another type", true, 4, Int32(44100), true, true, false},
        {"changed client value", false, 4, Double(48000.0), true, true, true},
        {"repeated client value", false, 4, Double(44100.0), true, false, true},
        {"empty client value", false, 2, Variant(), false, false, true},
        {"empty device value", true, 2, Variant(), false, false, false},
        {"device's user-defined name", true, -8, Text("Deck A"), false, true, false},
        {"device id that no module owns", true, 200, Int32(1), false, true, false},
        {"device available", true, -2, Bool(true), false, true, false},
        {"device unavailable", true, -2, Bool(false), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row, since a value stored by one row would turn the next row's
        // change into a repeat.
        Tree tree;
        if (c.fromDevice) {
            tree.rootRCPtr->ReceiveParamValues(Values({Record(c.id, c.value)}));
        } else {
            // The answer is the device link's.
            tree.fake.Edit([](FakeLissekState& state) { state.setResult = 7; });
            EXPECT_EQ(tree.rootRCPtr->SetParamValueFromClient(ParamDescriptor(c.id), c.value), 7);
        }
        // Only ids 0 to 11 have a cache entry, so the stored flag of the other rows is not
        // checked.
        if (c.id >= 0 && c.id < 12) {
            EXPECT_EQ(tree.Cached(c.id).Equals(c.value), c.stored);
        }
        ASSERT_EQ(tree.reports.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(tree.reports[0].mDescriptor.mID, c.id);
            EXPECT_TRUE(tree.reports[0].mDescriptor.mSubAddress.IsEmpty());
            EXPECT_TRUE(tree.reports[0].mValue.Equals(c.value));
        }
        const std::vector<FakeLissekCall> sent = tree.fake.Calls("SetParamValue");
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_TRUE(sent[0].value.Equals(c.value));
        }
    }
}

TEST(RootModule, AFailedConnectLeavesTheTreeOnTheCacheAlone)
{
    Tree tree;
    // The tree was connected by its constructor; this makes the next Connect fail, and its code
    // has to come back unchanged.
    tree.fake.Edit([](FakeLissekState& state) { state.connectResult = -6; });
    EXPECT_EQ(tree.rootRCPtr->Connect(Identifier(1)), -6);
    tree.fake.ClearCalls();
    // Without a connection a client's write still succeeds: the value is cached and reported, but
    // no call goes out.
    EXPECT_EQ(tree.rootRCPtr->SetParamValueFromClient(ParamDescriptor(2), Int32(512)), 0);
    EXPECT_TRUE(tree.Cached(2).Equals(Int32(512)));
    EXPECT_EQ(tree.reports.size(), 1u);
    EXPECT_TRUE(tree.fake.Calls("SetParamValue").empty());

    // The next good connect asks for the tree's values and the name, and sends again.
    tree.fake.Edit([](FakeLissekState& state) { state.connectResult = 0; });
    EXPECT_EQ(tree.rootRCPtr->Connect(Identifier(1)), 0);
    const std::vector<FakeLissekCall> ranges = tree.fake.Calls("RequestParamRanges");
    ASSERT_EQ(ranges.size(), 1u);
    QS::ParamRanges asked;
    // Assigning through the Variant base puts the recorded argument into a ParamRanges unchanged,
    // so that GetAt can decode its records.
    static_cast<Variant&>(asked) = ranges[0].value;
    QS::ParamRange range;
    ASSERT_EQ(asked.GetAt(0, range), 0);
    // The whole tree is requested as a single range of 12 ids from 0, not module by module.
    EXPECT_EQ(range.mFirstID, 0);
    EXPECT_EQ(range.mCount, 12);
    ASSERT_EQ(tree.fake.Calls("RequestParamValues").size(), 1u);
    EXPECT_EQ(tree.rootRCPtr->SetParamValueFromClient(ParamDescriptor(2), Int32(1024)), 0);
    EXPECT_EQ(tree.fake.Calls("SetParamValue").size(), 1u);

    // The connection state goes to the device link, which answers with a record.
    tree.reports.clear();
    EXPECT_EQ(tree.rootRCPtr->SetParamValueFromClient(ParamDescriptor(-4), Int64(3)), 0);
    ASSERT_EQ(tree.reports.size(), 1u);
    // The reported value is the link's list of the number and a flag, not the bare Int64 that was
    // passed in.
    EXPECT_TRUE(tree.reports[0].mValue.Equals(List({Int64(3), Bool(true)})));
}

} // namespace ModuleTreeTests
