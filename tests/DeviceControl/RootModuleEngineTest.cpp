/*
 * Runs an LRootModuleEngine against a fake device library and checks three things: what its
 * methods return, what it posts as notifications, and which calls reach the library. EngineFixture
 * ties these together: a test edits the fake's state or calls the engine, the engine's threads
 * react, and the collector holds the posts until the test takes them. Since that happens on other
 * threads, tests wait for a count or a state before they read entries. Taking removes entries, so
 * each later count starts from what came afterwards. The engine must be initialised before it is
 * enabled, and released before the collector and the fake go. SeamEngine swaps in a device link
 * that counts its bindings and shows when the worker runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "tests/Support/FakeLissek/FakeLibrary.h"

namespace RootModuleEngineTests {

using namespace EngineTest;
using QS::ParamDescriptor;
using QS::RCPtr;
using QS::Variant;
using State = LRootModuleEngine::DeviceConnectionState;

// Short enough that passes of the worker come quickly in a test.
constexpr uint32_t kPassMs = 10;

// The collector is told what to hear through the kNid constants but is asked for entries by these
// strings. Both must name the same notifications, or the counts stay at zero.
const wchar_t* const kStateChange = L"NID_PARAM_MODULE_STATE_CHANGE";
const wchar_t* const kConnectionChange = L"NID_DEVICE_CONNECTION_STATE_CHANGE";

// An engine over the stand-in library, and what it posts to the application centre.
struct EngineFixture {
    EngineFixture()
    {
        // Listening starts before a test can initialise the engine, so the defaults it publishes
        // are caught too.
        collectorRCPtr->Listen({kNidParamModuleStateChange, kNidDeviceConnectionStateChange,
                                kNidRemoteDeviceListChange});
    }
    ~EngineFixture()
    {
        // The engine goes first: dropping its last reference stops the worker, so it posts nothing
        // more by the time the collector is unregistered.
        engineRCPtr = nullptr;
        collectorRCPtr->UnregisterAll();
    }

    // The devices are set before enabling because that is when the engine searches for them. The
    // ASSERTs need a void function and end only this one, not the test that called it.
    void Initialize(std::vector<Variant> devices)
    {
        fake.Edit([&](FakeLissekState& state) { state.devices = devices; });
        ASSERT_EQ(engineRCPtr->Initialize(0), 0);
        ASSERT_EQ(engineRCPtr->Enable(true), 0);
    }
    // The connection states posted so far, taken.
    std::vector<State> TakeStates()
    {
        std::vector<State> states;
        for (const Collector::Entry& entry : collectorRCPtr->Take(kConnectionChange))
            states.push_back(RCPtr<LRootModuleEngine::ConnectionStateHolder>::Downcast(entry.payloadRCPtr)->GetValue());
        return states;
    }
    // Waits until the newest state posted is the given one. Each poll takes the entries away, so
    // `seen` lives outside the lambda and still holds a state that came in an earlier poll. A
    // state taken before this call does not count, and one quickly followed by another can be
    // missed, so wait only for states that last.
    bool WaitForState(State state)
    {
        std::vector<State> seen;
        return WaitUntil([&] {
            for (State s : TakeStates())
                seen.push_back(s);
            return !seen.empty() && seen.back() == state;
        });
    }
    // The single changes posted so far, taken; a list payload fails the test.
    std::vector<QS::ParamValue> TakeChanges()
    {
        std::vector<QS::ParamValue> changes;
        for (const Collector::Entry& entry : collectorRCPtr->Take(kStateChange)) {
            // A payload of another type downcasts to null. That is recorded as a failure and
            // skipped, so the loop can go on to the remaining entries.
            auto changeRCPtr = RCPtr<LRootModuleEngine::ParamChange>::Downcast(entry.payloadRCPtr);
            EXPECT_TRUE(changeRCPtr);
            if (changeRCPtr)
                changes.push_back(QS::ParamValue(changeRCPtr->first, changeRCPtr->second));
        }
        return changes;
    }

    // Members are destroyed in reverse order, so the fake, declared first, outlives the engine
    // that calls into it.
    FakeLibrary fake;
    RCPtr<Collector> collectorRCPtr{new Collector};
    RCPtr<LRootModuleEngine> engineRCPtr{new LRootModuleEngine(kPassMs)};
};

TEST(RootModuleEngine, WithoutADevicePublishesTheDefaultsAndTakesNoWrites)
{
    for (bool libraryInstalled : {true, false}) {
        SCOPED_TRACE(libraryInstalled ? "library without devices" : "no library");
        EngineFixture f;
        // The name has to change before Enable, since the library is loaded there and not in
        // Initialize.
        if (!libraryInstalled)
            SetInstallValue(QS::LissekInterface::kLibraryNameValue, "libMissing.so");
        ASSERT_EQ(f.engineRCPtr->Initialize(0), 0);
        // A library that cannot be loaded is the binding's failure, and the engine's.
        EXPECT_EQ(f.engineRCPtr->Enable(true), libraryInstalled ? 0 : QS::QS_E_FAIL);
        EXPECT_EQ(f.engineRCPtr->IsEnabled(), libraryInstalled);
        // One notification is expected in both cases: the defaults are published even when Enable
        // failed.
        ASSERT_TRUE(WaitUntil([&] { return f.collectorRCPtr->Count(kStateChange) == 1; }));
        const std::vector<Collector::Entry> published = f.collectorRCPtr->Take(kStateChange);
        auto listRCPtr = RCPtr<LRootModuleEngine::ParamChangeList>::Downcast(published[0].payloadRCPtr);
        ASSERT_TRUE(listRCPtr);
        const std::vector<QS::ParamValue> records = Records(listRCPtr->GetValue());
        // The size is asserted before indexing. As the ids run from 0 to 11 in order, an index
        // equals its id, so records[2] below is the value with id 2.
        ASSERT_EQ(records.size(), 12u);
        for (int32_t id = 0; id < 12; ++id)
            EXPECT_EQ(records[id].mDescriptor.mID, id);
        EXPECT_TRUE(records[2].mValue.Equals(Int32(256)));
        EXPECT_TRUE(records[8].mValue.Equals(Bool(true)));

        EXPECT_EQ(f.engineRCPtr->GetConnectionState(), LRootModuleEngine::kNotConnected);
        // The refused write must leave no trace: the read after it still succeeds and gives the
        // default 256, not 512.
        EXPECT_EQ(f.engineRCPtr->SetParamValue(ParamDescriptor(2), Int32(512)), QS::QS_E_FAIL);
        Variant value;
        EXPECT_EQ(f.engineRCPtr->GetParamValue(ParamDescriptor(2), value), 0);
        EXPECT_TRUE(value.Equals(Int32(256)));
        EXPECT_TRUE(f.fake.Calls("ConnectDevice").empty());
        EXPECT_TRUE(f.fake.Calls("SetParamValue").empty());
        EXPECT_TRUE(f.TakeStates().empty());
    }
}

TEST(RootModuleEngine, ConnectsTheFirstDeviceAndPostsEveryChange)
{
    EngineFixture f;
    f.Initialize({Identifier(1), Identifier(2)});
    ASSERT_TRUE(f.WaitForState(LRootModuleEngine::kConnected));
    const std::vector<FakeLissekCall> connects = f.fake.Calls("ConnectDevice");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_TRUE(connects[0].identifier.Equals(Identifier(1)));
    EXPECT_EQ(f.fake.Calls("RequestParamRanges").size(), 1u);
    f.collectorRCPtr->Take(kStateChange); // the published defaults

    // Device values: each changed one is posted once, in order; repeats are not.
    const QS::ParamValues changes = Values({Record(2, Int32(512)), Record(4, Double(48000.0)), Record(9, Bool(true))});
    // Every value here differs from what the engine holds, as with id 2, which goes from its
    // default 256 to 512. Three records therefore give three posts.
    f.fake.Notify(changes);
    ASSERT_TRUE(WaitUntil([&] { return f.collectorRCPtr->Count(kStateChange) == 3; }));
    const std::vector<QS::ParamValue> posted = f.TakeChanges();
    const std::vector<QS::ParamValue> expected = Records(changes);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(posted[i].mDescriptor.mID, expected[i].mDescriptor.mID);
        EXPECT_TRUE(posted[i].mValue.Equals(expected[i].mValue));
    }
    // The repeat should post nothing, and waiting cannot prove that by itself. The record with id
    // -8 sent after it gives the test something to wait for: had the repeat been posted, the first
    // change taken would have id 2 instead.
    f.fake.Notify(changes);
    f.fake.Notify(Values({Record(-8, Text("Deck A"))})); // reported, as every pseudo id is
    ASSERT_TRUE(WaitUntil([&] { return f.collectorRCPtr->Count(kStateChange) == 1; }));
    EXPECT_EQ(f.TakeChanges()[0].mDescriptor.mID, -8);
    EXPECT_TRUE(f.fake.Calls("SetParamValue").empty()); // nothing echoed

    // Writes while connected go to the device; a changed one is posted at once.
    EXPECT_EQ(f.engineRCPtr->SetParamValue(ParamDescriptor(2), Int32(1024)), 0);
    // The second write of 1024 changes nothing but still goes to the device. That makes two
    // library calls, but only one post, for the step from 512 to 1024.
    EXPECT_EQ(f.engineRCPtr->SetParamValue(ParamDescriptor(2), Int32(1024)), 0);
    EXPECT_EQ(f.fake.Calls("SetParamValue").size(), 2u);
    ASSERT_TRUE(WaitUntil([&] { return f.collectorRCPtr->Count(kStateChange) == 1; }));
    EXPECT_TRUE(f.TakeChanges()[0].mValue.Equals(Int32(1024)));

    // A failed write makes the engine look at the connection.
    f.fake.Edit([](FakeLissekState& state) {
        // The cast turns a bit pattern with its top bit set into a negative number, which counts
        // as a failure. With `connected` cleared as well, the engine finds the link gone when it
        // looks.
        state.setResult = static_cast<int32_t>(0x80004005u);
        state.connected = false;
    });
    EXPECT_EQ(f.engineRCPtr->SetParamValue(ParamDescriptor(2), Int32(2048)), QS::QS_E_FAIL);
    // Read without waiting: the state must already have changed when the failed write returns.
    EXPECT_EQ(f.engineRCPtr->GetConnectionState(), LRootModuleEngine::kNotConnected);

    // The last release stops the worker and lets the library go.
    f.engineRCPtr = nullptr;
    // No wait is needed, because the release returns only after the worker has stopped and the
    // library has been let go.
    EXPECT_EQ(f.fake.State().releaseAllCalls, 1);
}

TEST(RootModuleEngine, PublishesTwoValuesOneByOneAndThreeAsOneList)
{
    EngineFixture f;
    f.Initialize({});
    // Waits for the defaults before clearing, so that they cannot arrive later and upset the
    // counts below.
    ASSERT_TRUE(WaitUntil([&] { return f.collectorRCPtr->Count(kStateChange) == 1; }));
    f.collectorRCPtr->Clear();

    const QS::ParamDescriptor two[] = {ParamDescriptor(2), ParamDescriptor(4)};
    QS::ParamDescriptors descriptors;
    descriptors.Set(two, 2);
    // Two descriptors stay below the size at which a list is used, so each value comes as its own
    // ParamChange. TakeChanges would fail on a list.
    EXPECT_EQ(f.engineRCPtr->PublishParamValues(descriptors), 0);
    ASSERT_TRUE(WaitUntil([&] { return f.collectorRCPtr->Count(kStateChange) == 2; }));
    const std::vector<QS::ParamValue> pairs = f.TakeChanges();
    EXPECT_EQ(pairs[0].mDescriptor.mID, 2);
    EXPECT_EQ(pairs[1].mDescriptor.mID, 4);

    const QS::ParamDescriptor three[] = {ParamDescriptor(9), ParamDescriptor(2), ParamDescriptor(11)};
    descriptors.Set(three, 3);
    // With three descriptors there is a single post holding all the values, in the order asked for
    // (9, 2, 11) and not sorted by id.
    EXPECT_EQ(f.engineRCPtr->PublishParamValues(descriptors), 0);
    ASSERT_TRUE(WaitUntil([&] { return f.collectorRCPtr->Count(kStateChange) == 1; }));
    auto listRCPtr = RCPtr<LRootModuleEngine::ParamChangeList>::Downcast(
        f.collectorRCPtr->Take(kStateChange)[0].payloadRCPtr);
    ASSERT_TRUE(listRCPtr);
    const std::vector<QS::ParamValue> records = Records(listRCPtr->GetValue());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].mDescriptor.mID, 9);
    EXPECT_EQ(records[1].mDescriptor.mID, 2);
    EXPECT_EQ(records[2].mDescriptor.mID, 11);
}

TEST(RootModuleEngine, PollsEveryPolledValueAtMostOncePerInterval)
{
    EngineFixture f;
    // Read before anything sets it, so this is the engine's default.
    EXPECT_EQ(f.engineRCPtr->GetPollInterval(), 67u);
    f.Initialize({Identifier(1)});
    ASSERT_TRUE(f.WaitForState(LRootModuleEngine::kConnected));
    f.fake.ClearCalls();

    // The interval is long enough not to run out between the next three calls. The first poll
    // sends a request and returns 0; the other two are held back and return 1, but their ids are
    // remembered.
    f.engineRCPtr->SetPollInterval(20000);
    EXPECT_EQ(f.engineRCPtr->PollParamValue(ParamDescriptor(9)), 0);
    EXPECT_EQ(f.engineRCPtr->PollParamValue(ParamDescriptor(10)), 1); // within the interval
    EXPECT_EQ(f.engineRCPtr->PollParamValue(ParamDescriptor(9)), 1);
    f.engineRCPtr->SetPollInterval(0);
    // With no interval left to wait for, a poll soon gets through. Polls that return 1 send
    // nothing, so the total stays at two requests: one for id 9 alone, then one for everything
    // remembered.
    ASSERT_TRUE(WaitUntil([&] { return f.engineRCPtr->PollParamValue(ParamDescriptor(10)) == 0; }));
    const std::vector<FakeLissekCall> requests = f.fake.Calls("RequestParamValues");
    ASSERT_EQ(requests.size(), 2u);
    QS::ParamDescriptors sent;
    // The fake records the request as a plain Variant. Assigning through the base class puts that
    // content into a descriptor list, which can then be read entry by entry.
    static_cast<Variant&>(sent) = requests[1].value;
    ASSERT_EQ(sent.GetArrayCount(), 2u); // both polled ids, each once, in order
    int32_t id = 0;
    Variant subAddress;
    sent.GetAt(0, id, subAddress);
    EXPECT_EQ(id, 9);
    sent.GetAt(1, id, subAddress);
    EXPECT_EQ(id, 10);
}

TEST(RootModuleEngine, KeepsTryingASelectedDeviceUntilItConnects)
{
    EngineFixture f;
    f.Initialize({});
    f.fake.Edit([](FakeLissekState& state) { state.connectResult = -6; });
    // The library's own error comes back to the caller unchanged, yet the device stays selected
    // and the engine goes on trying.
    EXPECT_EQ(f.engineRCPtr->SelectDevice(Identifier(3), true), -6);
    ASSERT_TRUE(f.WaitForState(LRootModuleEngine::kConnectPending));
    EXPECT_EQ(f.engineRCPtr->SetParamValue(ParamDescriptor(2), Int32(512)), QS::QS_E_FAIL);

    // The test does not select the device again: the connection must come from the engine's own
    // retry.
    f.fake.Edit([](FakeLissekState& state) { state.connectResult = 0; });
    ASSERT_TRUE(f.WaitForState(LRootModuleEngine::kConnected));
    Variant selected;
    f.engineRCPtr->GetSelectedDevice(selected);
    EXPECT_TRUE(selected.Equals(Identifier(3)));

    EXPECT_GE(f.engineRCPtr->DisconnectDevice(), 0);
    ASSERT_TRUE(f.WaitForState(LRootModuleEngine::kNotConnected));
    // A disconnect on request also drops the selection, whereas the failed connects above had kept
    // Identifier(3).
    f.engineRCPtr->GetSelectedDevice(selected);
    EXPECT_TRUE(selected.IsEmpty());

    // A device the library does not know is not retried.
    f.fake.Edit([](FakeLissekState& state) {
        state.connectResult = -2;
        state.known = false;
    });
    EXPECT_EQ(f.engineRCPtr->SelectDevice(Identifier(4), true), -2);
    EXPECT_EQ(f.engineRCPtr->GetConnectionState(), LRootModuleEngine::kNotConnected);
}

TEST(RootModuleEngine, MakesALostConnectionAgainWhenAskedTo)
{
    EngineFixture f;
    f.Initialize({Identifier(1)});
    ASSERT_TRUE(f.WaitForState(LRootModuleEngine::kConnected));
    f.engineRCPtr->EnableAutoReconnect(true);
    // Forgets the first connect, so that connects[0] below is the attempt made after the loss.
    f.fake.ClearCalls();

    f.fake.Edit([](FakeLissekState& state) { state.connected = false; });
    std::vector<State> states;
    // The two states may come in different polls, so they are gathered outside the lambda and
    // their order is compared afterwards.
    ASSERT_TRUE(WaitUntil([&] {
        for (State state : f.TakeStates())
            states.push_back(state);
        return states.size() == 2;
    }));
    EXPECT_EQ(states, (std::vector<State>{LRootModuleEngine::kReconnectPending, LRootModuleEngine::kConnected}));
    const std::vector<FakeLissekCall> connects = f.fake.Calls("ConnectDevice");
    // The number of attempts is left open; what matters is that the first one is for the device
    // that was lost.
    ASSERT_GE(connects.size(), 1u);
    EXPECT_TRUE(connects[0].identifier.Equals(Identifier(1)));
}

TEST(RootModuleEngine, RemoteDiscoveryIsRefusedForGoodWhenTheLibraryCannotSearch)
{
    EngineFixture f;
    f.Initialize({});
    EXPECT_EQ(f.engineRCPtr->EnableRemoteDiscovery(true), QS::QS_E_FAIL);
    EXPECT_EQ(f.engineRCPtr->EnableRemoteDiscovery(true), QS::QS_E_FAIL);
    // Both calls fail, but only the first asks the library. The second is answered from the
    // remembered refusal.
    EXPECT_EQ(f.fake.Calls("FindRemoteDevices").size(), 1u);
}

TEST(RootModuleEngine, TakesWritesPostedAsRequests)
{
    EngineFixture f;
    f.Initialize({Identifier(1)});
    ASSERT_TRUE(f.WaitForState(LRootModuleEngine::kConnected));
    RCPtr<LRootModuleEngine::ParamChange> requestRCPtr(
        new LRootModuleEngine::ParamChange(ParamDescriptor(4), Double(96000.0)));
    QS::GetApplicationNotificationCenter()->Post(QS::LNotification::Create(kNidParamModuleChangeRequest, requestRCPtr));
    // No engine method is called here. The engine picks the request up from the notification
    // centre, which takes a moment, so the test waits for the write to reach the library.
    ASSERT_TRUE(WaitUntil([&] { return f.fake.Calls("SetParamValue").size() == 1; }));
    EXPECT_TRUE(f.fake.Calls("SetParamValue")[0].value.Equals(Double(96000.0)));
}

// An engine whose device link counts its bindings and may refuse them, and whose
// worker shows whether it runs.
class SeamEngine : public LRootModuleEngine {
public:
    class CountingLink : public LDeviceCommunicationInterfaceT<1> {
    public:
        int32_t Open() override
        {
            // Counted before the result is decided, so a refused binding counts as well.
            ++opens;
            return openResult < 0 ? openResult : LDeviceCommunicationInterfaceT<1>::Open();
        }
        std::atomic<int> opens{0};
        // A plain int, unlike the counter, so set it before Enable and leave it alone afterwards.
        int32_t openResult = 0;
    };

    SeamEngine() : LRootModuleEngine(kPassMs) {}
    // The base method runs the worker's whole loop, so `working` is true from the worker's start
    // until its loop has ended.
    int32_t DoWork(QS::RefCountedObjectRCPtr* parameterRCPtr) override
    {
        working.store(true);
        const int32_t result = LRootModuleEngine::DoWork(parameterRCPtr);
        working.store(false);
        return result;
    }

    // Made together with the engine, so a test can set the link's result before anything is bound.
    RCPtr<CountingLink> linkRCPtr{new CountingLink};
    std::atomic<bool> working{false};

protected:
    // Reached only by calls made after the base constructor has finished: until then the override
    // is not in effect and linkRCPtr does not exist.
    RCPtr<LDeviceCommunicationBase> CreateCommunication() override { return linkRCPtr; }
};

struct SeamFixture : EngineFixture {
    SeamFixture()
    {
        // Replaces the plain engine the base fixture made, which was never initialised. From here
        // on two references hold the SeamEngine, and both must go before it is released.
        engineRCPtr = seamRCPtr;
        fake.Edit([](FakeLissekState& state) { state.devices = {Identifier(1), Identifier(2)}; });
    }
    ~SeamFixture() { seamRCPtr = nullptr; }
    RCPtr<SeamEngine> seamRCPtr{new SeamEngine};
};

TEST(RootModuleEngine, EnableBindsTheLibraryOnceAndKeepsItsAnswer)
{
    struct Case {
        const char* name;
        int32_t openResult;
        int32_t enableResult;
    };
    const Case cases[] = {
        {"binding succeeds", 0, 0},
        {"binding fails", -5, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeamFixture f;
        f.seamRCPtr->linkRCPtr->openResult = c.openResult;
        ASSERT_EQ(f.engineRCPtr->Initialize(0), 0);
        EXPECT_EQ(f.seamRCPtr->linkRCPtr->opens.load(), 0); // initialising binds nothing
        EXPECT_EQ(f.engineRCPtr->Enable(false), 0);          // unchanged: nothing done
        EXPECT_EQ(f.seamRCPtr->linkRCPtr->opens.load(), 0);

        // A second enable, as a skin change makes, answers the kept result and binds
        // nothing again.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(f.engineRCPtr->Enable(true), c.enableResult);
            EXPECT_EQ(f.engineRCPtr->IsEnabled(), c.enableResult == 0);
            // Still 1 after the second round, in the failing case too: a refusal is kept as the
            // answer and the binding is not tried again.
            EXPECT_EQ(f.seamRCPtr->linkRCPtr->opens.load(), 1);
        }
        if (c.enableResult < 0) {
            EXPECT_TRUE(f.fake.Calls("FindDevices").empty());
            EXPECT_TRUE(f.fake.Calls("ConnectDevice").empty());
            EXPECT_FALSE(f.seamRCPtr->working.load());
            // The steps below need a connected device, which a refused binding never gives.
            continue;
        }
        ASSERT_TRUE(f.WaitForState(LRootModuleEngine::kConnected));
        EXPECT_EQ(f.fake.Calls("FindDevices").size(), 1u);
        ASSERT_EQ(f.fake.Calls("ConnectDevice").size(), 1u);
        EXPECT_TRUE(f.fake.Calls("ConnectDevice")[0].identifier.Equals(Identifier(1)));
        ASSERT_TRUE(WaitUntil([&] { return f.seamRCPtr->working.load(); }));

        // Off stops the worker; on again starts it without a new binding or connect.
        EXPECT_EQ(f.engineRCPtr->Enable(false), 0);
        EXPECT_FALSE(f.engineRCPtr->IsEnabled());
        // The flag falls only once the loop has ended, which may be after Enable(false) has
        // returned, hence the wait.
        ASSERT_TRUE(WaitUntil([&] { return !f.seamRCPtr->working.load(); }));
        EXPECT_EQ(f.engineRCPtr->Enable(true), 0);
        ASSERT_TRUE(WaitUntil([&] { return f.seamRCPtr->working.load(); }));
        EXPECT_EQ(f.seamRCPtr->linkRCPtr->opens.load(), 1);
        EXPECT_EQ(f.fake.Calls("ConnectDevice").size(), 1u);
    }
}

TEST(RootModuleEngine, DeviceListIsTheEnginesWhileEnabledAndFoundAfreshOtherwise)
{
    // Put into the caller's list before most of the asks, to show that the list is replaced or
    // emptied and never added to.
    const Variant stale = Identifier(9);

    // Not initialised or not enabled: the link is not bound, the search fails and the
    // caller's list is emptied.
    {
        SeamFixture f;
        QS::Array<Variant> devices;
        devices.Add(stale);
        EXPECT_LT(f.engineRCPtr->GetDeviceList(devices), 0);
        EXPECT_EQ(devices.GetCount(), 0u);
        ASSERT_EQ(f.engineRCPtr->Initialize(0), 0);
        devices.Add(stale);
        EXPECT_LT(f.engineRCPtr->GetDeviceList(devices), 0);
        EXPECT_EQ(devices.GetCount(), 0u);
        EXPECT_TRUE(f.fake.Calls("FindDevices").empty());
    }
    // A refused binding leaves the engine off: every ask searches, and fails.
    {
        SeamFixture f;
        f.seamRCPtr->linkRCPtr->openResult = -5;
        ASSERT_EQ(f.engineRCPtr->Initialize(0), 0);
        EXPECT_EQ(f.engineRCPtr->Enable(true), -5);
        QS::Array<Variant> devices;
        EXPECT_LT(f.engineRCPtr->GetDeviceList(devices), 0);
        EXPECT_EQ(devices.GetCount(), 0u);
    }
    // Enabled: a copy of the list found when enabling, whatever the library lists now;
    // off again: the library's list now.
    {
        SeamFixture f;
        ASSERT_EQ(f.engineRCPtr->Initialize(0), 0);
        ASSERT_EQ(f.engineRCPtr->Enable(true), 0);
        // Changed after enabling, so the two sources can be told apart: devices 1 and 2 come from
        // the engine's copy, device 3 only from a new search.
        f.fake.Edit([](FakeLissekState& state) { state.devices = {Identifier(3)}; });
        f.fake.ClearCalls();
        QS::Array<Variant> devices;
        devices.Add(stale);
        EXPECT_EQ(f.engineRCPtr->GetDeviceList(devices), 0);
        ASSERT_EQ(devices.GetCount(), 2u);
        EXPECT_TRUE(devices[0].Equals(Identifier(1)));
        EXPECT_TRUE(devices[1].Equals(Identifier(2)));
        EXPECT_TRUE(f.fake.Calls("FindDevices").empty());

        ASSERT_EQ(f.engineRCPtr->Enable(false), 0);
        EXPECT_EQ(f.engineRCPtr->GetDeviceList(devices), 0);
        ASSERT_EQ(devices.GetCount(), 1u);
        EXPECT_TRUE(devices[0].Equals(Identifier(3)));
        // Calls were cleared after enabling, so this one search belongs to the ask made while the
        // engine was off.
        EXPECT_EQ(f.fake.Calls("FindDevices").size(), 1u);
    }
}

TEST(RootModuleEngine, ReleasedRightAfterStartingOrStoppingItStillStopsAndLetsGoAtOnce)
{
    // The last reference may go before the worker ran, or just as its loop has ended:
    // either way the release waits for the worker and lets the library go before it
    // returns.
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "as the loop has ended" : "before the worker ran");
        // Where the release falls relative to the worker differs from run to run, so each case is
        // repeated.
        for (int round = 0; round < 50; ++round) {
            SeamFixture f;
            ASSERT_EQ(f.engineRCPtr->Initialize(0), 0);
            ASSERT_EQ(f.engineRCPtr->Enable(true), 0);
            if (stopFirst) {
                // The worker must be seen running before it is stopped, or this would be the other
                // case again. Yielding in a loop notices the change quickly, so the release below
                // comes close behind it, but unlike WaitUntil it has no deadline.
                while (!f.seamRCPtr->working.load())
                    std::this_thread::yield();
                ASSERT_EQ(f.engineRCPtr->Enable(false), 0);
                while (f.seamRCPtr->working.load())
                    std::this_thread::yield();
            }
            f.seamRCPtr = nullptr;
            // This drops the last reference, so the stop and the library's release happen inside
            // this line and can be checked right after it.
            f.engineRCPtr = nullptr;
            ASSERT_EQ(f.fake.State().releaseAllCalls, 1) << round;
        }
    }
}

// The engine's worker, the link's communication thread, the library's notification
// thread and the draining thread, all at once.
TEST(RootModuleEngine, RunsItsThreadsTogether)
{
    EngineFixture f;
    f.Initialize({Identifier(1)});
    ASSERT_TRUE(f.WaitForState(LRootModuleEngine::kConnected));
    f.engineRCPtr->EnableAutoReconnect(true);
    // Each id alternates between two values, 128 and 256 or true and false, so the engine keeps
    // seeing real changes instead of repeats it would drop.
    f.fake.StartNotifier(Values({Record(2, Int32(128)), Record(2, Int32(256)), Record(9, Bool(true)),
                                 Record(9, Bool(false))}),
                         10000);
    // The results are ignored: these calls only have to overlap with the other threads. The
    // written value alternates too, so each write is a change.
    for (int32_t i = 0; i < 200; ++i) {
        (void)f.engineRCPtr->SetParamValue(ParamDescriptor(4), Double(i % 2 == 0 ? 44100.0 : 48000.0));
        Variant value;
        (void)f.engineRCPtr->GetParamValue(ParamDescriptor(2), value);
        // Works through the queue on this thread as well, while the other threads are posting to
        // it.
        QS::GetApplicationNotificationCenter()->ProcessQueue(false);
    }
    // Has to match the count given to StartNotifier. The deadline is a longer one, to leave time
    // for all 10000.
    ASSERT_TRUE(WaitUntil([&] { return f.fake.NotifyCount() == 10000; }, 60000));
    // How many changes are posted depends on how the threads interleave, so only a low bound is
    // checked.
    EXPECT_GT(f.collectorRCPtr->Count(kStateChange), 2u);
    f.engineRCPtr = nullptr;
    EXPECT_EQ(f.fake.State().releaseAllCalls, 1);
}

} // namespace RootModuleEngineTests
