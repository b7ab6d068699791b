// The main control: the bridge between the engine and the screens. The engine's changes
// go to the module that owns each id (marked as from the device), the connection's
// pseudo ids to the device view, and a missing server ends the panel after a message;
// the screens' set requests go to the engine, except the echo of the value being
// applied at that moment.
#include "Panel/UI/Common/MainControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "Panel/UI/Common/DeviceView.h"
#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Panel/UI/Common/SampleRatePanel.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/Panel/PanelScene.h"
#include "tests/Support/TestText.h"
#include "tests/Support/WireBytes.h"

namespace MainControlTests {

using EngineTest::Record;
using EngineTest::Values;
using PanelTest::PanelScene;
using QS::ParamDescriptor;
using QS::RCPtr;
using QS::Variant;
using TestBytes::Bytes;
using TestValues::Bool;
using TestValues::Double;
using TestValues::Int32;
using TestValues::Int64;
using TestValues::List;
using TestValues::Text;

using TestSupport::Utf8;

PanelScene::Options WithoutDevice()
{
    PanelScene::Options options;
    options.devices = {};
    return options;
}

// What a module was given by the main control.
struct Applied {
    int32_t id;
    Variant subAddress;
    Variant value;
    bool fromDevice;
};

// A module of the screens' tree that records what it is given and, while it is given
// a value, makes the set requests the test scripted, as a screen would that did not
// switch its reports off. The answers of the main control are kept.
template <class Interface>
class LRecordingModule : public Interface {
public:
    LRecordingModule(uint32_t paramCount, std::vector<Applied>& log) : Interface(paramCount), mLog(log) {}

    int32_t SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override
    {
        mLog.push_back({descriptor.mID, descriptor.mSubAddress, value, fromDevice});
        auto* root = dynamic_cast<IRootModule*>(this->GetTopModule());
        for (const QS::ParamValue& request : requests)
            answers.push_back(root != nullptr ? root->NotifyParamValueChanged(request.mDescriptor, request.mValue, 0) : -1);
        return 0;
    }

    std::vector<QS::ParamValue> requests;
    std::vector<int32_t> answers;

private:
    std::vector<Applied>& mLog;
};

class LRecordingDevice : public IDevice {
public:
    RCPtr<IVersions> GetVersionsModule() override { return versionsRCPtr; }
    RCPtr<IDriverStandardProperties> GetDriverStandardPropertiesModule() override { return propertiesRCPtr; }
    RCPtr<IAudioStatus> GetAudioStatusModule() override { return audioStatusRCPtr; }
    RCPtr<IHardwareConfig> GetHardwareConfigModule() override { return nullptr; }

    std::vector<Applied> log;
    RCPtr<LRecordingModule<IVersions>> versionsRCPtr{new LRecordingModule<IVersions>(2, log)};
    RCPtr<LRecordingModule<IDriverStandardProperties>> propertiesRCPtr{
        new LRecordingModule<IDriverStandardProperties>(7, log)};
    RCPtr<LRecordingModule<IAudioStatus>> audioStatusRCPtr{new LRecordingModule<IAudioStatus>(2, log)};
};

// The main control over a recording device module instead of the device view, outside
// any window; its requests go to the running application's engine.
class LProbeMainControl : public QS::LMainControl {
public:
    LProbeMainControl() : LMainControl(RCPtr<QS::LControl>(), QS::WString(QSW("probe")))
    {
        SetFirstParamID(nullptr, 0, 0);
    }
    RCPtr<IDevice> GetDeviceModule() override { return deviceRCPtr; }
    using LMainControl::OnParamModuleStateChange;

    RCPtr<LRecordingDevice> deviceRCPtr{new LRecordingDevice};
};

QS::ConstNotificationRCPtr StateChange(const QS::RefCountedObjectRCPtr& payloadRCPtr)
{
    return QS::LNotification::Create(kNidParamModuleStateChange, payloadRCPtr);
}

QS::RefCountedObjectRCPtr One(int32_t id, const Variant& value, const Variant& subAddress = Variant())
{
    return RCPtr<LRootModuleEngine::ParamChange>(
        new LRootModuleEngine::ParamChange(ParamDescriptor(id, subAddress), value));
}

QS::RefCountedObjectRCPtr Batch(const QS::ParamValues& records)
{
    return RCPtr<LRootModuleEngine::ParamChangeList>(new LRootModuleEngine::ParamChangeList(records));
}

TEST(PanelScene, MakesTheWindowFromTheShippedOrATestDocument)
{
    {
        PanelScene scene(WithoutDevice());
        ASSERT_TRUE(scene.Main());
        EXPECT_TRUE(scene.Find<QS::LDeviceView>(QSW("viewDevice")));
        EXPECT_EQ(scene.Find(QSW("noSuchControl")), nullptr);
    }
    {
        PanelScene::Options options = WithoutDevice();
        options.document = PANEL_SKINS_DIR "/Application.dsc"; // a path, loaded as a file
        PanelScene scene(options);
        EXPECT_TRUE(scene.Find<QS::LSampleRatePanel>(QSW("panelSampleRate")));
    }
}

TEST(MainControl, PlacesTheScreensTreeAtTheEnginesRootAndEnablesTheEngine)
{
    PanelScene scene;
    const RCPtr<QS::LMainControl> mainRCPtr = scene.Main();
    ASSERT_TRUE(mainRCPtr);
    ASSERT_TRUE(scene.App().GetEngine());
    EXPECT_TRUE(scene.App().GetEngine()->IsEnabled());
    EXPECT_EQ(mainRCPtr->GetFirstParamID(), scene.App().GetEngine()->GetRootFirstParamID());
    const RCPtr<QS::LDeviceView> viewRCPtr = scene.Find<QS::LDeviceView>(QSW("viewDevice"));
    ASSERT_TRUE(viewRCPtr);
    EXPECT_EQ(mainRCPtr->GetDeviceModule().Get(), static_cast<IDevice*>(viewRCPtr.Get()));
    EXPECT_EQ(static_cast<IDevice&>(*viewRCPtr).GetParent(), static_cast<LParameterizedModule*>(mainRCPtr.Get()));
    const auto propertiesRCPtr =
        scene.Find<QS::LDriverStandardPropertiesPanel>(QSW("panelDriverStandardProperties"));
    ASSERT_TRUE(propertiesRCPtr);
    EXPECT_EQ(static_cast<IDriverStandardProperties&>(*propertiesRCPtr).GetFirstParamID(), 2);
    EXPECT_TRUE(mainRCPtr->CanClose());
    EXPECT_TRUE(scene.App().CanClose());
}

// Single changes and batches reach the module owning each id, in record order, marked
// as from the device; empty values and ids without a module are not applied.
TEST(MainControl, AppliesChangesInRecordOrderToTheOwningModule)
{
    struct Case {
        const char* name;
        QS::RefCountedObjectRCPtr payload;
        std::vector<int32_t> applied;
    };
    QS::ParamValues notAList;
    static_cast<Variant&>(notAList) = Int32(7);
    const Case cases[] = {
        {"one change", One(2, Int32(512)), {2}},
        {"one change with a sub-address", One(9, Bool(true), Int32(3)), {9}},
        {"a batch of three", Batch(Values({Record(4, Double(48000.0)), Record(0, Text("1.0.4")), Record(9, Bool(true))})),
         {4, 0, 9}},
        {"an empty value in a batch", Batch(Values({Record(2, Int32(256)), Record(3, Variant()), Record(10, Int32(1))})),
         {2, 10}},
        {"one empty value", One(2, Variant()), {}},
        {"ids without a module", Batch(Values({Record(11, Int32(1)), Record(12, Int32(1)), Record(-1, Int32(1)),
                                               Record(-129, Int32(1))})),
         {}},
        {"a batch whose value is not a list", Batch(notAList), {}},
        {"another payload", RCPtr<QS::LHolder<long>>(new QS::LHolder<long>(2)), {}},
        {"no payload", nullptr, {}},
    };
    PanelScene scene(WithoutDevice());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LProbeMainControl> probeRCPtr(new LProbeMainControl);
        EXPECT_EQ(probeRCPtr->OnParamModuleStateChange(nullptr, StateChange(c.payload)), 1);
        const std::vector<Applied>& log = probeRCPtr->deviceRCPtr->log;
        ASSERT_EQ(log.size(), c.applied.size());
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].id, c.applied[i]);
            EXPECT_TRUE(log[i].fromDevice);
            EXPECT_FALSE(log[i].value.IsEmpty());
        }
    }
    // The record's sub-address comes with its value.
    RCPtr<LProbeMainControl> probeRCPtr(new LProbeMainControl);
    probeRCPtr->ApplyParamValue(ParamDescriptor(9, Int32(3)), Bool(true));
    ASSERT_EQ(probeRCPtr->deviceRCPtr->log.size(), 1u);
    EXPECT_TRUE(probeRCPtr->deviceRCPtr->log[0].subAddress.Equals(Int32(3)));
}

// The value the library is asked to set, as the bytes that travel to the server.
Bytes Serialised(const Variant& value)
{
    Bytes bytes;
    EXPECT_EQ(value.Serialize(bytes), QS::QS_S_OK);
    return bytes;
}

TEST(MainControl, RequestsReachTheLibraryWhileConnected)
{
    struct Case {
        const char* name;
        int32_t id;
        Variant value;
        Bytes wire;
    };
    const Case cases[] = {
        {"buffer size 256 as int32", 2, Int32(256),
         {0x10, 0, 0, 0, 0x01, 0, 0, 0, 0x06, 0, 0, 0, 0x00, 0x01, 0x00, 0x00}},
        {"sample rate 48000 as double", 4, Double(48000.0),
         {0x14, 0, 0, 0, 0x01, 0, 0, 0, 0x09, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0xE7, 0x40}},
    };
    PanelScene scene;
    const RCPtr<QS::LMainControl> mainRCPtr = scene.Main();
    ASSERT_TRUE(mainRCPtr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.Library().ClearCalls();
        EXPECT_EQ(mainRCPtr->NotifyParamValueChanged(ParamDescriptor(c.id), c.value, 0), 0);
        const std::vector<FakeLissekCall> sets = scene.Library().Calls("SetParamValue");
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].descriptor.mID, c.id);
        EXPECT_TRUE(sets[0].descriptor.mSubAddress.IsEmpty());
        EXPECT_EQ(Serialised(sets[0].value), c.wire);
    }

    // Without a connection the engine refuses, and its answer comes back.
    PanelScene unconnected(WithoutDevice());
    EXPECT_EQ(unconnected.Main()->NotifyParamValueChanged(ParamDescriptor(2), Int32(256), 0), QS::QS_E_FAIL);
    EXPECT_TRUE(unconnected.Library().Calls("SetParamValue").empty());
}

// While a value is applied, the request for that very id and sub-address is its echo
// and is dropped; every other request goes on to the engine.
TEST(MainControl, DropsOnlyTheEchoOfTheValueBeingApplied)
{
    struct Request {
        int32_t id;
        Variant subAddress;
        bool dropped;
    };
    struct Case {
        const char* name;
        int32_t appliedID;
        Variant appliedSubAddress;
        std::vector<Request> requests;
    };
    const Case cases[] = {
        {"the same id and no sub-address", 2, Variant(), {{2, Variant(), true}}},
        {"the same id with a sub-address", 2, Variant(), {{2, Int32(0), false}}},
        {"another id", 2, Variant(), {{4, Variant(), false}}},
        {"the same sub-address", 9, Int32(1), {{9, Int32(1), true}, {9, Variant(), false}}},
        {"a sub-address of another type", 9, Int32(1), {{9, Int64(1), false}}},
    };
    PanelScene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LProbeMainControl> probeRCPtr(new LProbeMainControl);
        auto& requests = c.appliedID == 9 ? probeRCPtr->deviceRCPtr->audioStatusRCPtr->requests
                                          : probeRCPtr->deviceRCPtr->propertiesRCPtr->requests;
        const auto& answers = c.appliedID == 9 ? probeRCPtr->deviceRCPtr->audioStatusRCPtr->answers
                                               : probeRCPtr->deviceRCPtr->propertiesRCPtr->answers;
        for (const Request& request : c.requests)
            requests.push_back(QS::ParamValue(ParamDescriptor(request.id, request.subAddress), Int32(512)));
        scene.Library().ClearCalls();
        probeRCPtr->ApplyParamValue(ParamDescriptor(c.appliedID, c.appliedSubAddress), Int32(512));
        ASSERT_EQ(answers.size(), c.requests.size());
        for (size_t i = 0; i < c.requests.size(); ++i) {
            SCOPED_TRACE(i);
            if (c.requests[i].dropped)
                EXPECT_EQ(answers[i], 1);
            else
                EXPECT_NE(answers[i], 1);
        }
        // The requests that went on reached the device, and only they.
        std::vector<ParamDescriptor> sent;
        for (const Request& request : c.requests)
            if (!request.dropped)
                sent.push_back(ParamDescriptor(request.id, request.subAddress));
        const std::vector<FakeLissekCall> sets = scene.Library().Calls("SetParamValue");
        ASSERT_EQ(sets.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sets[i].descriptor.mID, sent[i].mID);
            EXPECT_TRUE(sets[i].descriptor.mSubAddress.Equals(sent[i].mSubAddress));
        }

        // Once the value is applied, the same request is no echo.
        EXPECT_NE(probeRCPtr->NotifyParamValueChanged(ParamDescriptor(c.appliedID, c.appliedSubAddress), Int32(512), 0),
                  1);
    }
    // Nothing applied: a request for the buffer size goes to the device.
    RCPtr<LProbeMainControl> probeRCPtr(new LProbeMainControl);
    scene.Library().ClearCalls();
    EXPECT_EQ(probeRCPtr->NotifyParamValueChanged(ParamDescriptor(2), Int32(512), 0), 0);
    EXPECT_EQ(scene.Library().Calls("SetParamValue").size(), 1u);
}

// The connection's pseudo ids as the engine posts them, through the window's main
// control to the device view.
TEST(MainControl, PseudoIdsShowWhetherTheHardwareIsAttached)
{
    struct Case {
        const char* name;
        bool attachedBefore;
        int32_t id;
        Variant value;
        bool attachedAfter;
    };
    const Case cases[] = {
        {"connection state on", false, -4, List({Int32(0), Int32(1)}), true},
        {"connection state off", true, -4, List({Int32(1), Int32(0)}), false},
        {"connection state of one item", true, -4, List({Int32(1)}), false},
        {"connection state not a list", true, -4, Int32(1), false},
        {"watched value set", false, -2, Int32(1), true},
        {"watched value zero", true, -2, Int32(0), false},
        {"watched value empty, devices listed", true, -2, Variant(), false},
        {"device name", true, -8, Text("Deck A"), true},
        {"device name not a string", false, -8, Int32(3), false},
    };
    PanelScene scene;
    const RCPtr<QS::LDeviceView> viewRCPtr = scene.Find<QS::LDeviceView>(QSW("viewDevice"));
    ASSERT_TRUE(viewRCPtr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.PostChange(-4, List({Int32(0), Bool(c.attachedBefore)}));
        ASSERT_EQ(viewRCPtr->IsAttached(), c.attachedBefore);
        scene.PostChange(c.id, c.value);
        EXPECT_EQ(viewRCPtr->IsAttached(), c.attachedAfter);
    }
    EXPECT_TRUE(scene.Windows().Boxes().empty()) << "the device list is there: no check fails";
    EXPECT_FALSE(scene.QuitPosted());
    EXPECT_FALSE(scene.App().IsEndingOnError());
}

// The engine's link state: anything but connected shows the hardware detached at
// once (a dead server reports nothing more); connected leaves the device's own report.
TEST(MainControl, ALostLinkShowsTheHardwareDetachedAndIsMadeAgain)
{
    using State = LRootModuleEngine::DeviceConnectionState;
    struct Case {
        const char* name;
        bool attachedBefore;
        State state;
        bool attachedAfter;
    };
    const Case cases[] = {
        {"not connected", true, LRootModuleEngine::kNotConnected, false},
        {"reconnect pending", true, LRootModuleEngine::kReconnectPending, false},
        {"connect pending", true, LRootModuleEngine::kConnectPending, false},
        {"connected while attached", true, LRootModuleEngine::kConnected, true},
        {"connected while detached", false, LRootModuleEngine::kConnected, false},
    };
    PanelScene scene;
    const RCPtr<QS::LDeviceView> viewRCPtr = scene.Find<QS::LDeviceView>(QSW("viewDevice"));
    ASSERT_TRUE(viewRCPtr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.PostChange(-4, List({Int32(0), Bool(c.attachedBefore)}));
        QS::GetApplicationNotificationCenter()->Post(QS::LNotification::Create(
            kNidDeviceConnectionStateChange,
            RCPtr<LRootModuleEngine::ConnectionStateHolder>(new LRootModuleEngine::ConnectionStateHolder(c.state))));
        scene.Step();
        EXPECT_EQ(viewRCPtr->IsAttached(), c.attachedAfter);
    }

    // The link breaks under a write: the engine drops it, the panel shows the hardware
    // detached, and the engine's worker connects again.
    scene.PostChange(-4, List({Int32(0), Bool(true)}));
    scene.Library().ClearCalls();
    scene.Library().Edit([](FakeLissekState& state) {
        state.setResult = static_cast<int32_t>(0x80004005u);
        state.connected = false;
    });
    EXPECT_LT(scene.Main()->NotifyParamValueChanged(ParamDescriptor(2), Int32(512), 0), 0);
    scene.Library().Edit([](FakeLissekState& state) { state.setResult = 0; });
    scene.Step();
    EXPECT_FALSE(viewRCPtr->IsAttached());
    EXPECT_TRUE(scene.StepUntil([&] { return scene.Library().Calls("ConnectDevice").size() == 1; }, 10000))
        << "the engine never connected again";
    EXPECT_TRUE(scene.StepUntil([&] {
        return scene.App().GetEngine()->GetConnectionState() == LRootModuleEngine::kConnected;
    }));
}

// The installation names a client library that is not there: the engine's link cannot
// be enabled, so the panel says at once, once, that it must end, and ends, rather than
// showing a mixer that is merely not attached.
TEST(MainControl, AFailedEnableOfTheDeviceLinkShowsTheErrorOnceAndEnds)
{
    PanelScene::Options options = WithoutDevice();
    options.libraryInstalled = false;
    PanelScene scene(options);
    ASSERT_TRUE(scene.App().GetEngine());
    EXPECT_FALSE(scene.App().GetEngine()->IsEnabled());
    const auto& boxes = scene.Windows().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, 16u);
    EXPECT_EQ(Utf8(boxes[0].caption), "Error");
    EXPECT_EQ(Utf8(boxes[0].text), "This control panel must exit because the Driver Interface process was not found. "
                                   "If this error persists, you may need to reinstall the driver package.");
    EXPECT_TRUE(scene.App().IsExiting());
    EXPECT_TRUE(scene.App().IsEndingOnError()) << "the process ends with the failure status";
    EXPECT_TRUE(scene.QuitPosted());
}

// An empty watched value while the engine cannot list devices (it is off, and the
// library lists none): the server is gone, the panel says so once for each such value
// and ends.
TEST(MainControl, WithoutTheServerAnEmptyWatchedValueEndsThePanelAfterAMessage)
{
    PanelScene scene(WithoutDevice());
    ASSERT_TRUE(scene.App().GetEngine());
    ASSERT_EQ(scene.App().GetEngine()->Enable(false), 0);
    scene.Library().Edit([](FakeLissekState& state) { state.findResult = -1; });

    scene.PostChange(-2, Int32(0)); // a value: no check
    EXPECT_TRUE(scene.Windows().Boxes().empty());
    EXPECT_FALSE(scene.QuitPosted());

    // Two in one pass: a box over the main window for each, then the exit.
    const Platform::WindowHandle mainWindow = scene.MainWindow();
    for (int i = 0; i < 2; ++i)
        QS::GetApplicationNotificationCenter()->Post(StateChange(One(-2, Variant())));
    scene.Step();
    const auto& boxes = scene.Windows().Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.style, 16u);
        EXPECT_EQ(Utf8(box.caption), "Error");
        EXPECT_EQ(Utf8(box.text), "This control panel must exit because the Driver Interface process was not found. "
                                  "If this error persists, you may need to reinstall the driver package.");
        EXPECT_EQ(box.owner, mainWindow);
    }
    EXPECT_TRUE(scene.App().IsExiting());
    EXPECT_TRUE(scene.App().IsEndingOnError()) << "the process ends with the failure status";
    EXPECT_TRUE(scene.QuitPosted());
}

TEST(MainControl, ASkinChangeBindsTheLibraryNoMoreThanOnce)
{
    {
        SCOPED_TRACE("bound and connected");
        PanelScene scene;
        ASSERT_EQ(scene.Library().Calls("ConnectDevice").size(), 1u);
        scene.Library().ClearCalls();
        EXPECT_EQ(scene.App().SetSkin(1), QS::QS_S_OK);
        scene.Step();
        ASSERT_TRUE(scene.Main());
        EXPECT_TRUE(scene.App().GetEngine()->IsEnabled());
        // Enabling again would list the devices first.
        EXPECT_TRUE(scene.Library().Calls("FindDevices").empty());
        EXPECT_TRUE(scene.Library().Calls("ConnectDevice").empty());
        EXPECT_TRUE(scene.Library().Calls("DisconnectDevice").empty());
        EXPECT_EQ(scene.Library().State().releaseAllCalls, 0);

        // The skin change does enable: an engine switched off meanwhile runs again.
        ASSERT_EQ(scene.App().GetEngine()->Enable(false), 0);
        EXPECT_EQ(scene.App().SetSkin(0), QS::QS_S_OK);
        scene.Step();
        EXPECT_TRUE(scene.App().GetEngine()->IsEnabled());
    }
}

// The device's values through the library, the engine and the main control to the
// screens; the same twelve values again, straight from the engine's notification or
// re-reported by the device, repaint nothing.
TEST(MainControl, DeviceValuesReachTheScreensAndAnUnchangedReportRepaintsNothing)
{
    PanelScene scene;
    const RCPtr<QS::LLabel> sizeRCPtr = RCPtr<QS::LLabel>::Downcast(scene.FindPath(
        "viewDevice/panelDriverStandardProperties/panelBufferSize/labelValue"));
    ASSERT_TRUE(sizeRCPtr);
    std::vector<QS::ParamValue> records(12);
    for (int32_t id = 0; id < 12; ++id) {
        records[id].mDescriptor.mID = id;
        ASSERT_EQ(scene.App().GetEngine()->GetParamValue(records[id].mDescriptor, records[id].mValue), 0);
    }
    records[2].mValue = Int32(512);
    records[3].mValue = List({Int32(64), Int32(4096), Int32(32)}); // linear steps of 32
    records[4].mValue = Double(48000.0);
    records[9].mValue = Bool(true);
    QS::ParamValues values;
    values.Set(records.data(), 12);
    scene.PushValues(values);
    // Every screen shows its value before the painting: the device view's may come a
    // step after the buffer size's.
    const RCPtr<QS::LControl> streamingRCPtr = scene.FindPath("viewDevice/labelStreamingStatus");
    ASSERT_TRUE(streamingRCPtr);
    ASSERT_TRUE(scene.StepUntil(
        [&] { return Utf8(sizeRCPtr->GetLabelText().GetString()) == "512" && streamingRCPtr->GetValue() == 1.0; }, 5000))
        << Utf8(sizeRCPtr->GetLabelText().GetString());

    scene.Paint();
    ASSERT_EQ(scene.UpdateRect(), Platform::WindowRect{});
    scene.PostBatch(values);
    EXPECT_EQ(scene.UpdateRect(), Platform::WindowRect{}) << "the notification";
    scene.PushValues(values);
    EXPECT_EQ(scene.UpdateRect(), Platform::WindowRect{}) << "the device";
    EXPECT_TRUE(scene.Library().Calls("SetParamValue").empty()) << "nothing the device gave went back";

    // A changed value does repaint: the window records what is invalid.
    scene.PostChange(2, Int32(1024));
    EXPECT_EQ(Utf8(sizeRCPtr->GetLabelText().GetString()), "1024");
    EXPECT_NE(scene.UpdateRect(), Platform::WindowRect{});
}

// A skin without the device view: the main control carries on without it, shows
// nothing, and still ends the panel when the server is missing.
TEST(MainControl, WithoutTheDeviceViewSkipsWhatNeedsIt)
{
    PanelScene::Options options = WithoutDevice();
    options.document = "main-control-without-device-view.dsc";
    PanelScene scene(options);
    ASSERT_EQ(scene.App().GetEngine()->Enable(false), 0);
    scene.Library().Edit([](FakeLissekState& state) { state.findResult = -1; });
    const RCPtr<QS::LMainControl> mainRCPtr = scene.Main();
    ASSERT_TRUE(mainRCPtr);
    EXPECT_FALSE(mainRCPtr->GetDeviceView());
    EXPECT_FALSE(mainRCPtr->GetDeviceModule());
    scene.PostBatch(Values({Record(-4, List({Int32(0), Int32(1)})), Record(-8, Text("Deck A")), Record(2, Int32(512))}));
    EXPECT_TRUE(scene.Windows().Boxes().empty());
    scene.PostChange(-2, Variant());
    EXPECT_EQ(scene.Windows().Boxes().size(), 1u);
    EXPECT_TRUE(scene.QuitPosted());
}

} // namespace MainControlTests
