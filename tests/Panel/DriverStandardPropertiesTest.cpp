// The driver properties panel as the device view's driver-standard-properties module:
// sizes held until a range is accepted, the rate announced on every report, the rate
// list turned into an index and a changeable flag, and the sub-panels' picks turned into
// set requests that reach the client library.
#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Panel/UI/Common/BufferSizePanel.h"
#include "Panel/UI/Common/SampleRatePanel.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Notification/Notification.h"
#include "tests/Panel/PanelScene.h"
#include "tests/Support/EngineTestSupport.h"
#include "tests/Support/SkinBuilder.h"

namespace DriverStandardPropertiesTests {

using namespace QS;
using EngineTest::Double;
using EngineTest::Int32;
using EngineTest::Int64;
using EngineTest::List;
using PanelTest::PanelScene;

// Every payload of the ids it listens for, as the holder's number; NaN for a payload
// of another kind.
class HolderListener : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const auto* holder = dynamic_cast<const LHolder<double>*>(notificationRCPtr->GetPayload().Get());
        values.push_back(holder != nullptr ? holder->GetValue() : std::nan(""));
    }
    std::vector<double> values;
};

std::vector<uint8_t> Bytes(const Variant& value)
{
    std::vector<uint8_t> out;
    value.Serialize(out);
    return out;
}

class DriverStandardPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }

    // A fresh panel: the scene before goes first, as the process holds one application.
    // Only a test of set requests needs the engine connected to a device.
    void Start(bool connected = false)
    {
        mPanelRCPtr = nullptr;
        mBufferRCPtr = nullptr;
        mRateRCPtr = nullptr;
        mScene.reset();
        PanelScene::Options options;
        if (!connected)
            options.devices.clear();
        mScene = std::make_unique<PanelScene>(options);
        // The panel in the window has already shown the values the engine publishes at
        // its start; a new one from the same descriptor, under the main control and at
        // the same ids, starts from nothing.
        const auto shownRCPtr = mScene->Find<LDriverStandardPropertiesPanel>(QSW("panelDriverStandardProperties"));
        ASSERT_TRUE(shownRCPtr);
        ASSERT_TRUE(mScene->Main());
        EXPECT_EQ(shownRCPtr->GetFirstParamID(), mScene->Main()->GetFirstParamID() + 2);
        RCPtr<LControl> controlRCPtr;
        mScene->App().GetControlFactory()->CreateChildControl(controlRCPtr, shownRCPtr->GetDescriptor(),
                                                              mScene->Main());
        mPanelRCPtr = RCPtr<LDriverStandardPropertiesPanel>::Downcast(controlRCPtr);
        ASSERT_TRUE(mPanelRCPtr);
        mPanelRCPtr->SetFirstParamID(nullptr, shownRCPtr->GetFirstParamID(), 0);
        mBufferRCPtr = mPanelRCPtr->GetBufferSizePanel();
        mRateRCPtr = mPanelRCPtr->GetSampleRatePanel();
        ASSERT_TRUE(mBufferRCPtr);
        ASSERT_TRUE(mRateRCPtr);
    }

    // A device value for the module's relative id.
    int32_t Apply(int32_t relativeId, const Variant& value)
    {
        return mPanelRCPtr->SetParamValueLocal(ParamDescriptor(mPanelRCPtr->GetFirstParamID() + relativeId), value,
                                               true);
    }

    uint32_t ShownSize() const { return mBufferRCPtr->SizeForStep(mBufferRCPtr->GetCurrentStep()); }

    void TearDown() override
    {
        mPanelRCPtr = nullptr;
        mBufferRCPtr = nullptr;
        mRateRCPtr = nullptr;
        mScene.reset();
    }

    bool Connected()
    {
        bool connected = false;
        mScene->Library().Edit([&](FakeLissekState& state) { connected = state.connected; });
        return connected;
    }

    std::unique_ptr<PanelScene> mScene;
    RCPtr<LDriverStandardPropertiesPanel> mPanelRCPtr;
    RCPtr<LBufferSizePanel> mBufferRCPtr;
    RCPtr<LSampleRatePanel> mRateRCPtr;
};

TEST_F(DriverStandardPropertiesTest, HasSevenIdsAndShowsItsInformationLabel)
{
    EXPECT_EQ(mPanelRCPtr->GetParamCount(), 7u);
    const RCPtr<LControl> infoRCPtr = mPanelRCPtr->GetChild(QSW("labelBufferInfo"));
    ASSERT_TRUE(infoRCPtr);
    EXPECT_TRUE(infoRCPtr->IsVisible(false));
}

// Sizes and ranges in the order the device reports them; then whether a range is
// known, the size held back, and the size the buffer-size panel shows.
TEST_F(DriverStandardPropertiesTest, SizesWaitForTheFirstAcceptedRange)
{
    const Variant doubling = List({Int32(64), Int32(2048), Int32(-1)});
    const Variant refused = List({Int32(2048), Int32(64), Int32(-1)});
    struct Step {
        bool isRange;
        Variant value;
    };
    struct Row {
        const char* name;
        bool rangeFirstOnPanel; // the buffer-size panel already holds `doubling`
        std::vector<Step> steps;
        bool rangeKnown;
        int32_t pending;
        uint32_t shown;
    };
    const Row rows[] = {
        {"a size alone is only remembered", false, {{false, Int32(512)}}, false, 512, 0},
        {"the range shows the remembered size", false, {{false, Int32(512)}, {true, doubling}}, true, 512, 512},
        {"the last size before the range wins", false,
         {{false, Int32(256)}, {false, Int32(1024)}, {true, doubling}}, true, 1024, 1024},
        {"a remembered 0 is not shown", false, {{false, Int32(0)}, {true, doubling}}, true, 0, 64},
        {"sizes after the range go straight on", false, {{true, doubling}, {false, Int32(256)}}, true, 0, 256},
        {"a refused range leaves sizes pending", false,
         {{true, refused}, {false, Int32(512)}}, false, 512, 0},
        {"a refused range after a size shows nothing", false,
         {{false, Int32(512)}, {true, refused}}, false, 512, 0},
        {"the panel's own range still counts as accepted", true,
         {{false, Int32(128)}, {true, doubling}}, true, 128, 128},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Start();
        if (row.rangeFirstOnPanel) {
            ASSERT_EQ(mBufferRCPtr->SetSizeRange(doubling), QS_S_OK);
        }
        for (const Step& step : row.steps)
            EXPECT_EQ(Apply(step.isRange ? LDriverStandardPropertiesPanel::kBufferSizeRange
                                         : LDriverStandardPropertiesPanel::kBufferSize,
                            step.value),
                      0);
        EXPECT_EQ(mPanelRCPtr->IsRangeKnown(), row.rangeKnown);
        EXPECT_EQ(mPanelRCPtr->GetPendingBufferSize(), row.pending);
        EXPECT_EQ(ShownSize(), row.shown);
    }
}

// Rate lists as the device reports them: the index and changeable flag the sample-rate
// panel is given, seen as its index, its list and its combo box's enabled state.
TEST_F(DriverStandardPropertiesTest, RateListsGiveTheRunningRateOrTheDefault)
{
    struct Row {
        const char* name;
        Variant list;
        std::vector<double> rates; // empty: nothing reached the panel
        uint32_t index;
        bool changeable;
    };
    const Row rows[] = {
        {"a running rate is fixed", List({Int32(1), Int32(2), Int32(44100), Int32(48000), Int32(96000)}),
         {44100, 48000, 96000}, 2, false},
        {"none running: the default, changeable", List({Int32(1), Int32(-1), Int32(44100), Int32(48000)}),
         {44100, 48000}, 1, true},
        {"a current index past the list counts as none", List({Int32(0), Int32(2), Int32(44100), Int32(48000)}),
         {44100, 48000}, 0, true},
        {"numbers of every width are rates", List({Int32(0), Int32(0), Double(88200.0), Int64(176400), List({})}),
         {88200, 176400, 0}, 0, false},
        {"two items are no list", List({Int32(0), Int32(0)}), {}, 0, false},
        {"a default past the list is refused", List({Int32(5), Int32(-1), Int32(44100), Int32(48000)}), {}, 0, false},
        {"not a list at all", Int32(48000), {}, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Start();
        EXPECT_EQ(Apply(LDriverStandardPropertiesPanel::kSampleRateList, row.list), 0);
        std::vector<double> rates;
        for (uint32_t i = 0; i < mRateRCPtr->GetSampleRateList().GetCount(); ++i)
            rates.push_back(mRateRCPtr->GetSampleRateList()[i]);
        EXPECT_EQ(rates, row.rates);
        if (row.rates.empty())
            continue;
        EXPECT_EQ(mRateRCPtr->GetCurrentIndex(), row.index);
        auto comboRCPtr = RCPtr<LComboBox>::Downcast(mRateRCPtr->GetChild(QSW("comboBoxSampleRate")));
        ASSERT_TRUE(comboRCPtr);
        EXPECT_EQ(comboRCPtr->IsEnabled(false), row.changeable);
    }
}

TEST_F(DriverStandardPropertiesTest, EveryRateReportIsAnnouncedAndShown)
{
    RCPtr<HolderListener> listenerRCPtr(new HolderListener);
    ASSERT_NE(listenerRCPtr->RegisterForNotification(mPanelRCPtr, kNidSampleRateChanged, 0), nullptr);
    Apply(LDriverStandardPropertiesPanel::kSampleRate, Double(48000.0));
    Apply(LDriverStandardPropertiesPanel::kSampleRate, Double(48000.0));
    Apply(LDriverStandardPropertiesPanel::kSampleRate, Int32(44100));
    EXPECT_EQ(listenerRCPtr->values, (std::vector<double>{48000.0, 48000.0, 44100.0}));
    EXPECT_EQ(mRateRCPtr->GetSampleRate(), 44100.0);
    listenerRCPtr->UnregisterAll();
}

TEST_F(DriverStandardPropertiesTest, IdsOutsideTheShownFourChangeNothing)
{
    for (int32_t relative : {-1, 4, 5, 6, 7}) {
        SCOPED_TRACE(relative);
        EXPECT_EQ(mPanelRCPtr->SetParamValueLocal(ParamDescriptor(mPanelRCPtr->GetFirstParamID() + relative),
                                                  Int32(512), true),
                  0);
    }
    EXPECT_EQ(mPanelRCPtr->GetPendingBufferSize(), 0);
    EXPECT_FALSE(mPanelRCPtr->IsRangeKnown());
    EXPECT_EQ(mRateRCPtr->GetSampleRate(), 0.0);
}

// Picks in the sub-panels, as their notifications carry them, and the set requests
// the client library then receives: id and value bytes, laid out by hand.
TEST_F(DriverStandardPropertiesTest, PicksBecomeSetRequestsAndForeignPayloadsNone)
{
    Start(true);
    ASSERT_TRUE(Connected());
    const int32_t root = mScene->Main()->GetFirstParamID();
    struct Row {
        const char* name;
        bool fromBufferPanel;
        const WChar* id;
        std::function<RCPtr<LRefCountedObject>()> payload;
        int32_t sentId; // -1: nothing sent
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {"a buffer size", true, kNidBufferSizeChange, [] { return RCPtr<LRefCountedObject>(new LHolder<long>(256)); },
         root + 2, {0x10, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0x00, 0x01, 0x00, 0x00}},
        {"a sample rate", false, kNidSampleRateChange,
         [] { return RCPtr<LRefCountedObject>(new LHolder<double>(48000.0)); }, root + 4,
         {0x14, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0xE7, 0x40}},
        {"a size held as int", true, kNidBufferSizeChange,
         [] { return RCPtr<LRefCountedObject>(new LHolder<int32_t>(256)); }, -1, {}},
        {"a size held as double", true, kNidBufferSizeChange,
         [] { return RCPtr<LRefCountedObject>(new LHolder<double>(256.0)); }, -1, {}},
        {"a size without payload", true, kNidBufferSizeChange, [] { return RCPtr<LRefCountedObject>(); }, -1, {}},
        {"a rate held as long", false, kNidSampleRateChange,
         [] { return RCPtr<LRefCountedObject>(new LHolder<long>(48000)); }, -1, {}},
        {"a rate without payload", false, kNidSampleRateChange, [] { return RCPtr<LRefCountedObject>(); }, -1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mScene->Library().ClearCalls();
        const RCPtr<LControl> senderRCPtr =
            row.fromBufferPanel ? RCPtr<LControl>(mBufferRCPtr) : RCPtr<LControl>(mRateRCPtr);
        senderRCPtr->Distribute(LNotification::Create(row.id, row.payload()));
        const std::vector<FakeLissekCall> calls = mScene->Library().Calls("SetParamValue");
        if (row.sentId < 0) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].descriptor.mID, row.sentId);
        EXPECT_TRUE(calls[0].descriptor.mSubAddress.IsEmpty());
        EXPECT_EQ(Bytes(calls[0].value), row.bytes);
    }
}

// A skin that lacks the sample-rate panel: the binding stops there, so the label after
// it stays unbound and no pick is listened to, but the values still reach what was bound.
TEST_F(DriverStandardPropertiesTest, ASkinWithoutAChildBindsWhatComesBeforeIt)
{
    Start(true);
    using TestSupport::ControlSpec;
    const RCPtr<LControlDescriptor> descriptorRCPtr =
        ControlSpec(QSW("ControlPanel.Panel.DriverStandardProperties"), QSW("partialProperties"))
            .Child(ControlSpec(QSW("ControlPanel.Panel.BufferSize"), QSW("panelBufferSize")))
            .Child(ControlSpec(QSW("Framework.Label"), QSW("labelBufferInfo")))
            .Build();
    RCPtr<LControl> controlRCPtr;
    mScene->App().GetControlFactory()->CreateChildControl(controlRCPtr, descriptorRCPtr, mScene->Main());
    const auto partialRCPtr = RCPtr<LDriverStandardPropertiesPanel>::Downcast(controlRCPtr);
    ASSERT_TRUE(partialRCPtr);
    partialRCPtr->SetFirstParamID(nullptr, mPanelRCPtr->GetFirstParamID(), 0);
    ASSERT_TRUE(partialRCPtr->GetBufferSizePanel());
    EXPECT_FALSE(partialRCPtr->GetSampleRatePanel());

    const int32_t first = partialRCPtr->GetFirstParamID();
    EXPECT_EQ(partialRCPtr->SetParamValueLocal(ParamDescriptor(first), Int32(512), true), 0);
    EXPECT_EQ(partialRCPtr->SetParamValueLocal(ParamDescriptor(first + 1), List({Int32(64), Int32(2048), Int32(-1)}),
                                               true),
              0);
    EXPECT_EQ(partialRCPtr->GetBufferSizePanel()->SizeForStep(partialRCPtr->GetBufferSizePanel()->GetCurrentStep()),
              512u);
    EXPECT_EQ(partialRCPtr->SetParamValueLocal(ParamDescriptor(first + 2), Double(48000.0), true), 0);
    EXPECT_EQ(partialRCPtr->SetParamValueLocal(ParamDescriptor(first + 3), List({Int32(0), Int32(0), Int32(44100)}),
                                               true),
              0);

    mScene->Library().ClearCalls();
    partialRCPtr->GetBufferSizePanel()->Distribute(
        LNotification::Create(kNidBufferSizeChange, RCPtr<LRefCountedObject>(new LHolder<long>(256))));
    EXPECT_TRUE(mScene->Library().Calls("SetParamValue").empty());
}

} // namespace DriverStandardPropertiesTests
