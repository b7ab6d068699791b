// The sample-rate panel, made afresh from the descriptor of the one in the window, on a
// document whose panel has the combo box and the eight rate buttons (tests/Fixtures/Panel/sample-rate-buttons.dsc, which also holds the panel
// without "button96000" and with the buttons alone, each made on its own by name):
// lists and rates shown without a notification, the buttons restricted to the running
// rate, the message for a known rate the skin has no button for, and picks.
#include "Panel/UI/Common/SampleRatePanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Notification/Notification.h"
#include "tests/Panel/PanelScene.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/CommaDecimalLocale.h"
#include "tests/Support/TestText.h"

namespace SampleRatePanelTests {

using namespace QS;
using PanelTest::PanelScene;

const char* const kDocument = "sample-rate-buttons.dsc";
const WChar* const kButtonNames[] = {QSW("button8000"),  QSW("button22050"), QSW("button44100"),
                                     QSW("button48000"), QSW("button88200"), QSW("button96000"),
                                     QSW("button176400"), QSW("button192000")};

// The rates of the NID_SAMPLE_RATE_CHANGE notifications the panel sends; NaN for a
// payload of another kind.
class RateListener : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const auto* holder = dynamic_cast<const LHolder<double>*>(notificationRCPtr->GetPayload().Get());
        rates.push_back(holder != nullptr ? holder->GetValue() : std::nan(""));
    }
    std::vector<double> rates;
};

// Counts the combo box's selection reports.
class SelectionCounter : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override { ++count; }
    int count = 0;
};

Array<double> Rates(std::initializer_list<double> rates)
{
    Array<double> out;
    for (double rate : rates)
        out.Add(rate);
    return out;
}

using TestSupport::Utf8;

class SampleRatePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PanelScene::Options options;
        options.document = kDocument;
        options.devices.clear();
        mScene = std::make_unique<PanelScene>(options);
        mPanelRCPtr = MakeFresh(mScene->Find<LSampleRatePanel>(QSW("panelSampleRate")));
        ASSERT_TRUE(mPanelRCPtr);
        mComboRCPtr = RCPtr<LComboBox>::Downcast(mPanelRCPtr->GetChild(QSW("comboBoxSampleRate")));
        ASSERT_TRUE(mComboRCPtr);
        mListenerRCPtr = new RateListener;
        ASSERT_NE(mListenerRCPtr->RegisterForNotification(mPanelRCPtr, kNidSampleRateChange, 0), nullptr);
        mSelectionsRCPtr = new SelectionCounter;
        ASSERT_NE(mSelectionsRCPtr->RegisterForNotification(mComboRCPtr, QSW("NID_SELECTION_CHANGE"), 0), nullptr);
    }
    void TearDown() override
    {
        if (mListenerRCPtr)
            mListenerRCPtr->UnregisterAll();
        if (mSelectionsRCPtr)
            mSelectionsRCPtr->UnregisterAll();
        mListenerRCPtr = nullptr;
        mSelectionsRCPtr = nullptr;
        mPanelRCPtr = nullptr;
        mComboRCPtr = nullptr;
        mScene.reset();
    }

    RCPtr<LButton> Button(const WChar* name) { return RCPtr<LButton>::Downcast(mPanelRCPtr->GetChild(name)); }

    // A new panel from the descriptor of one in the window, under the main control: the
    // one in the window has already shown the values the engine publishes at its start.
    RCPtr<LSampleRatePanel> MakeFresh(const RCPtr<LSampleRatePanel>& shownRCPtr)
    {
        if (!shownRCPtr || !mScene->Main())
            return nullptr;
        RCPtr<LControl> controlRCPtr;
        mScene->App().GetControlFactory()->CreateChildControl(controlRCPtr, shownRCPtr->GetDescriptor(),
                                                              mScene->Main());
        return RCPtr<LSampleRatePanel>::Downcast(controlRCPtr);
    }

    // The buttons by rate, in table order, that are enabled / on.
    std::vector<std::string> EnabledButtons()
    {
        std::vector<std::string> out;
        for (const WChar* name : kButtonNames)
            if (RCPtr<LButton> buttonRCPtr = Button(name); buttonRCPtr && buttonRCPtr->IsEnabled(false))
                out.push_back(Utf8(WString(name)));
        return out;
    }
    std::vector<std::string> CheckedButtons()
    {
        std::vector<std::string> out;
        for (const WChar* name : kButtonNames)
            if (RCPtr<LButton> buttonRCPtr = Button(name); buttonRCPtr && buttonRCPtr->IsOn())
                out.push_back(Utf8(WString(name)));
        return out;
    }
    std::vector<std::string> ComboItems()
    {
        std::vector<std::string> out;
        const RCPtr<LListBox> listRCPtr = mComboRCPtr->GetListBox();
        for (uint32_t i = 0; listRCPtr && i < listRCPtr->GetItemCount(); ++i)
            out.push_back(Utf8(GetObjectText(mComboRCPtr->GetItemObjectAt(i))));
        return out;
    }

    // A panel of the document made on its own by name.
    RCPtr<LSampleRatePanel> MakeNamed(const WChar* name)
    {
        RCPtr<LControl> controlRCPtr;
        mScene->App().CreateNamedControl(controlRCPtr, WString(name));
        return RCPtr<LSampleRatePanel>::Downcast(controlRCPtr);
    }

    std::unique_ptr<PanelScene> mScene;
    RCPtr<LSampleRatePanel> mPanelRCPtr;
    RCPtr<LComboBox> mComboRCPtr;
    RCPtr<RateListener> mListenerRCPtr;
    RCPtr<SelectionCounter> mSelectionsRCPtr;
};

TEST_F(SampleRatePanelTest, BindsTheComboBoxAndEveryButtonAsRadioButtons)
{
    EXPECT_TRUE(mPanelRCPtr->HasRateButton());
    for (const WChar* name : kButtonNames) {
        RCPtr<LButton> buttonRCPtr = Button(name);
        ASSERT_TRUE(buttonRCPtr) << Utf8(WString(name));
        EXPECT_TRUE(buttonRCPtr->mIsRadio) << Utf8(WString(name));
    }
}

// A list and index, then the buttons enabled and checked and the combo box's state.
TEST_F(SampleRatePanelTest, ButtonsFollowTheListAndWhetherARateRuns)
{
    struct Row {
        const char* name;
        Array<double> rates;
        uint32_t index;
        bool changeable;
        std::vector<std::string> enabled;
        std::vector<std::string> checked;
        std::vector<std::string> items;
        std::string text;
    };
    const Row rows[] = {
        {"running: only its own button", Rates({44100, 48000}), 1, false, {"button48000"}, {"button48000"},
         {"44100", "48000"}, "48000"},
        {"none running: every offered button", Rates({44100, 48000}), 1, true, {"button44100", "button48000"},
         {"button48000"}, {"44100", "48000"}, "48000"},
        {"a rate without a button is the combo box's alone", Rates({32000, 44100, 192000}), 0, true,
         {"button44100", "button192000"}, {}, {"32000", "44100", "192000"}, "32000"},
        {"fractions of a hertz are not written", Rates({22050.4, 8000}), 0, false, {}, {}, {"22050", "8000"},
         "22050"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        EXPECT_EQ(mPanelRCPtr->SetSampleRateList(row.rates, row.index, row.changeable), QS_S_OK);
        EXPECT_EQ(EnabledButtons(), row.enabled);
        EXPECT_EQ(CheckedButtons(), row.checked);
        EXPECT_EQ(ComboItems(), row.items);
        EXPECT_EQ(mComboRCPtr->GetSelectedIndex(), static_cast<int32_t>(row.index));
        EXPECT_EQ(Utf8(mComboRCPtr->GetLabelText()), row.text);
        EXPECT_EQ(mComboRCPtr->IsEnabled(false), row.changeable);
        EXPECT_TRUE(mListenerRCPtr->rates.empty());
        EXPECT_TRUE(mScene->Windows().Boxes().empty());
        TearDown();
    }
}

TEST_F(SampleRatePanelTest, ANewRunningRateTakesTheCheckFromTheOldOne)
{
    ASSERT_EQ(mPanelRCPtr->SetSampleRateList(Rates({44100, 48000}), 1, false), QS_S_OK);
    ASSERT_EQ(mPanelRCPtr->SetSampleRateList(Rates({44100, 48000}), 0, false), QS_S_OK);
    EXPECT_EQ(EnabledButtons(), (std::vector<std::string>{"button44100"}));
    EXPECT_EQ(CheckedButtons(), (std::vector<std::string>{"button44100"}));
}

TEST_F(SampleRatePanelTest, TheSameListTwiceNeitherRebuildsNorReselects)
{
    ASSERT_EQ(mPanelRCPtr->SetSampleRateList(Rates({44100, 48000}), 1, false), QS_S_OK);
    const int selections = mSelectionsRCPtr->count;
    EXPECT_EQ(mPanelRCPtr->SetSampleRateList(Rates({44100, 48000}), 1, true), QS_S_FALSE);
    EXPECT_EQ(mSelectionsRCPtr->count, selections);
    EXPECT_EQ(ComboItems(), (std::vector<std::string>{"44100", "48000"}));
    // The enabled state and the buttons follow all the same.
    EXPECT_TRUE(mComboRCPtr->IsEnabled(false));
    EXPECT_EQ(EnabledButtons(), (std::vector<std::string>{"button44100", "button48000"}));
    // Another index of the same list counts as a change without rebuilding; the combo
    // box goes on showing the device's rate, which only the device changes.
    EXPECT_EQ(mPanelRCPtr->SetSampleRateList(Rates({44100, 48000}), 0, true), QS_S_OK);
    EXPECT_EQ(mPanelRCPtr->GetCurrentIndex(), 0u);
    EXPECT_EQ(ComboItems(), (std::vector<std::string>{"44100", "48000"}));
    EXPECT_EQ(Utf8(mComboRCPtr->GetLabelText()), "48000");
    EXPECT_TRUE(mListenerRCPtr->rates.empty());
}

TEST_F(SampleRatePanelTest, RefusesAnEmptyListOrAnIndexPastItAndChangesNothing)
{
    ASSERT_EQ(mPanelRCPtr->SetSampleRateList(Rates({44100, 48000}), 1, false), QS_S_OK);
    EXPECT_EQ(mPanelRCPtr->SetSampleRateList(Rates({44100, 48000, 96000}), 3, true), QS_E_INVALIDARG);
    EXPECT_EQ(mPanelRCPtr->SetSampleRateList(Rates({}), 0, true), QS_E_INVALIDARG);
    EXPECT_EQ(mPanelRCPtr->GetSampleRateList().GetCount(), 2u);
    EXPECT_EQ(mPanelRCPtr->GetCurrentIndex(), 1u);
    EXPECT_EQ(ComboItems(), (std::vector<std::string>{"44100", "48000"}));
    EXPECT_FALSE(mComboRCPtr->IsEnabled(false));
}

TEST_F(SampleRatePanelTest, TheRateIsShownWithoutANotification)
{
    // Before any list the rate is only kept.
    EXPECT_EQ(mPanelRCPtr->SetSampleRate(96000.0), QS_S_OK);
    EXPECT_EQ(mPanelRCPtr->GetSampleRate(), 96000.0);
    // The first list does not replace a known rate.
    ASSERT_EQ(mPanelRCPtr->SetSampleRateList(Rates({44100, 48000}), 0, true), QS_S_OK);
    EXPECT_EQ(mPanelRCPtr->GetSampleRate(), 96000.0);
    EXPECT_EQ(mPanelRCPtr->SetSampleRate(88200.0), QS_S_OK);
    EXPECT_EQ(Utf8(mComboRCPtr->GetLabelText()), "88200");
    EXPECT_EQ(mPanelRCPtr->GetSampleRate(), 88200.0);
    EXPECT_TRUE(mListenerRCPtr->rates.empty());
}

TEST_F(SampleRatePanelTest, TheFirstListGivesTheRateWhenNoneIsKnown)
{
    ASSERT_EQ(mPanelRCPtr->SetSampleRateList(Rates({44100, 48000}), 1, true), QS_S_OK);
    EXPECT_EQ(mPanelRCPtr->GetSampleRate(), 48000.0);
}

// The cleared selection that a rebuild makes the combo box report is not a pick, and
// neither is a selection outside the list.
TEST_F(SampleRatePanelTest, ARebuildOrASelectionOutsideTheListSendsNoRate)
{
    ASSERT_EQ(mPanelRCPtr->SetSampleRateList(Rates({44100, 48000}), 1, true), QS_S_OK);
    const int selections = mSelectionsRCPtr->count;
    ASSERT_EQ(mPanelRCPtr->SetSampleRateList(Rates({48000, 96000, 192000}), 2, true), QS_S_OK);
    EXPECT_GT(mSelectionsRCPtr->count, selections); // the combo box did report
    EXPECT_EQ(ComboItems(), (std::vector<std::string>{"48000", "96000", "192000"}));
    // The text is the device's rate (48000 since the first list), and the combo box
    // selects the item that reads it.
    EXPECT_EQ(Utf8(mComboRCPtr->GetLabelText()), "48000");
    EXPECT_EQ(mComboRCPtr->GetSelectedIndex(), 0);
    EXPECT_TRUE(mListenerRCPtr->rates.empty());

    mComboRCPtr->AddItem(WString(QSW("384000")));
    mComboRCPtr->SetSelectedIndex(3);
    mComboRCPtr->SetSelectedIndex(-1);
    EXPECT_TRUE(mListenerRCPtr->rates.empty());
}

TEST_F(SampleRatePanelTest, PicksSendTheRate)
{
    ASSERT_EQ(mPanelRCPtr->SetSampleRateList(Rates({32000, 44100, 48000}), 2, true), QS_S_OK);
    mComboRCPtr->SetSelectedIndex(0); // as the drop-down list does for the user
    Button(QSW("button44100"))->Distribute(LNotification::Create(QSW("NID_LEFT_CLICK")));
    // A button whose rate is not listed still names its own rate.
    Button(QSW("button192000"))->Distribute(LNotification::Create(QSW("NID_LEFT_CLICK")));
    EXPECT_EQ(mListenerRCPtr->rates, (std::vector<double>{32000.0, 44100.0, 192000.0}));
    // A pick changes nothing shown: the device answers with the rate.
    EXPECT_EQ(mPanelRCPtr->GetCurrentIndex(), 2u);
    EXPECT_EQ(mPanelRCPtr->GetSampleRate(), 48000.0);
}

// A listed rate that has a row but no button in the skin: one message per such rate,
// its number with six decimals in every locale.
TEST_F(SampleRatePanelTest, AKnownRateWithoutItsButtonIsReported)
{
    TestSupport::TempRoots roots;
    TestSupport::CommaDecimalLocale comma(roots.Folder());
    const RCPtr<LSampleRatePanel> panelRCPtr = MakeNamed(QSW("panelSampleRateNo96000"));
    ASSERT_TRUE(panelRCPtr);
    ASSERT_TRUE(panelRCPtr->HasRateButton());
    EXPECT_EQ(panelRCPtr->SetSampleRateList(Rates({44100, 96000, 32000, 48000}), 0, true), QS_S_OK);
    const auto& boxes = mScene->Windows().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Vosk KOLDIVANT Error");
    EXPECT_EQ(boxes[0].text, u"The Sample Rate 96000.000000 is not supported by this control panel, but the driver "
                             u"reports that it is available.  Please download and install the latest driver "
                             u"package for your device.");
    EXPECT_EQ(boxes[0].style, 0x10u);
}

TEST_F(SampleRatePanelTest, TheShippedComboBoxAloneShowsNoMessage)
{
    TearDown();
    PanelScene::Options options;
    options.devices.clear();
    mScene = std::make_unique<PanelScene>(options);
    const RCPtr<LSampleRatePanel> panelRCPtr = MakeFresh(mScene->Find<LSampleRatePanel>(QSW("panelSampleRate")));
    ASSERT_TRUE(panelRCPtr);
    EXPECT_FALSE(panelRCPtr->HasRateButton());
    EXPECT_EQ(panelRCPtr->SetSampleRateList(Rates({44100, 96000, 32000}), 1, false), QS_S_OK);
    EXPECT_TRUE(mScene->Windows().Boxes().empty());
}

// Without the combo box the buttons alone carry the list; without either there is
// nothing to show it on.
TEST_F(SampleRatePanelTest, InputsAreOptional)
{
    const RCPtr<LSampleRatePanel> buttonsRCPtr = MakeNamed(QSW("panelSampleRateButtonsOnly"));
    ASSERT_TRUE(buttonsRCPtr);
    EXPECT_EQ(buttonsRCPtr->SetSampleRateList(Rates({44100, 48000}), 0, false), QS_S_OK);
    EXPECT_EQ(buttonsRCPtr->SetSampleRate(44100.0), QS_S_OK);

    RCPtr<LSampleRatePanel> bareRCPtr(new LSampleRatePanel(nullptr, WString(QSW("bare"))));
    EXPECT_GE(bareRCPtr->Initialize(), 0);
    EXPECT_FALSE(bareRCPtr->HasRateButton());
    EXPECT_EQ(bareRCPtr->SetSampleRateList(Rates({}), 0, true), QS_E_INVALIDARG);
    EXPECT_EQ(bareRCPtr->SetSampleRateList(Rates({44100}), 0, true), QS_E_NOTIMPL);
    EXPECT_EQ(bareRCPtr->SetSampleRate(48000.0), QS_E_NOTIMPL);
    EXPECT_EQ(bareRCPtr->GetSampleRate(), 48000.0);
    bareRCPtr->ReleaseInternalReferences();
}

} // namespace SampleRatePanelTests
