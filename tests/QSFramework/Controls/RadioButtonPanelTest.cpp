// The radio button panel, made in code on the standard-control scene. Its children in
// the skin's order are "b" (tab stop 2), the label "label", "a" (tab stop 1) and "c"
// (tab stop 3), plain buttons without "IS_RADIO" or "AUTO_VALUE_SET", so the group and
// its indexes are the panel's doing: a, b, c. The panel is a probe that starts listening
// to itself before it initialises, so that a report made while it switches the first
// button on would be seen. Clicks go through the kit's injector.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Controls/MultiStateButton.h"
#include "QSFramework/Controls/RadioButtonPanel.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace RadioButtonPanelTests {

using namespace TestSupport::Input;
using TestSupport::ControlSpec;
using TestSupport::FixedLayout;
using TestSupport::StandardControlScene;

// The indexes of "NID_SELECTION_CHANGE" as the panel sends them; a payload that is no
// LHolder<unsigned int> is kept as -1.
class SelectionLog : public LNotificationClient {
public:
    ~SelectionLog() override { UnregisterAll(); }
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const auto* holder = dynamic_cast<const LHolder<unsigned int>*>(notificationRCPtr->GetPayload().Get());
        indexes.push_back(holder != nullptr ? static_cast<int64_t>(holder->GetValue()) : -1);
    }
    std::vector<int64_t> indexes;
};

class LProbeRadioPanel : public LRadioButtonPanel {
public:
    using LRadioButtonPanel::LRadioButtonPanel;
    Result Initialize() override
    {
        logRCPtr = new SelectionLog;
        logRCPtr->RegisterForNotification(NotificationDistributorRCPtr(this), QSW("NID_SELECTION_CHANGE"), 0);
        return LRadioButtonPanel::Initialize();
    }
    RCPtr<SelectionLog> logRCPtr;
};

RCPtr<LLayoutDescriptor> TabbedLayout(double x, int32_t tabStop)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr = TestSupport::FixedLayout(x, 10, 50, 24);
    layoutRCPtr->tabStop = tabStop;
    return layoutRCPtr;
}

class RadioButtonPanelTest : public testing::Test {
protected:
    RadioButtonPanelTest()
    {
        mScene.Factory()->RegisterControlClass(WString(QSW("Test.ProbeRadioPanel")), &LControl::Create<LProbeRadioPanel>);
    }
    static RCPtr<LLookDescriptorBase> Look(int i)
    {
        return LLookDescriptorBase::Find(WString::Format(QSW("look%d"), i), false);
    }
    static ControlSpec ButtonSpec(const WChar* className, const WChar* name, double x, int32_t tabStop)
    {
        ControlSpec spec(className, name);
        spec.Layout(TabbedLayout(x, tabStop))
            .Param(QSW("USE_PARENT_TOOLTIP"), QSW("false"))
            .Looks({Look(0), Look(1), Look(2), Look(3), Look(4), Look(5), Look(6), Look(7), Look(8), Look(9),
                    Look(10), Look(11), Look(12), Look(13)});
        return spec;
    }
    // The probe panel with these children, laid out.
    RCPtr<LProbeRadioPanel> Make(const std::vector<ControlSpec>& children)
    {
        ControlSpec panel(QSW("Test.ProbeRadioPanel"), QSW("radios"));
        panel.Layout(FixedLayout(0, 0, 300, 60)).Param(QSW("USE_PARENT_TOOLTIP"), QSW("false")).Looks({Look(6)});
        for (const ControlSpec& child : children)
            panel.Child(child);
        RCPtr<LControl> panelRCPtr;
        mScene.Factory()->CreateChildControl(panelRCPtr, panel.Build(), mScene.Root());
        mScene.Settle();
        mPanelRCPtr = RCPtr<LProbeRadioPanel>::Downcast(panelRCPtr);
        return mPanelRCPtr;
    }
    // b, the label, a, c in the skin; a, b, c by tab stop.
    RCPtr<LProbeRadioPanel> MakeThree()
    {
        return Make({ButtonSpec(QSW("Framework.Button"), QSW("b"), 70, 2),
                     ControlSpec(QSW("Framework.Label"), QSW("label")).Layout(TabbedLayout(250, 0)),
                     ButtonSpec(QSW("Framework.Button"), QSW("a"), 10, 1),
                     ButtonSpec(QSW("Framework.Button"), QSW("c"), 130, 3)});
    }
    RCPtr<LButton> Button(const char* name) { return mScene.Find<LButton>(mPanelRCPtr, name); }
    void Click(const RCPtr<LControl>& controlRCPtr)
    {
        const DoublePoint origin = controlRCPtr->GetRootPosition();
        const int32_t x = static_cast<int32_t>(origin.x) + 25;
        const int32_t y = static_cast<int32_t>(origin.y) + 12;
        mScene.Play({Move(x, y), Press(1, x, y), Release(1, x, y)});
    }
    std::vector<double> Values()
    {
        return {Button("a")->GetValue(), Button("b")->GetValue(), Button("c")->GetValue()};
    }
    std::vector<int64_t>& Log() { return mPanelRCPtr->logRCPtr->indexes; }

    StandardControlScene mScene;
    RCPtr<LProbeRadioPanel> mPanelRCPtr;
};

TEST_F(RadioButtonPanelTest, TheButtonsInTabOrderBecomeOneGroupWithTheFirstOnAndNothingSent)
{
    ASSERT_TRUE(MakeThree());
    const RCPtrArray<LButton, 1, 0>& buttons = mPanelRCPtr->GetButtons();
    ASSERT_EQ(buttons.GetCount(), 3u);
    EXPECT_EQ(buttons[0], Button("a"));
    EXPECT_EQ(buttons[1], Button("b"));
    EXPECT_EQ(buttons[2], Button("c"));
    for (uint32_t i = 0; i < buttons.GetCount(); ++i) {
        EXPECT_TRUE(buttons[i]->mIsRadio) << i;
        EXPECT_TRUE(buttons[i]->mAutoValueSet) << i;
    }
    EXPECT_EQ(Values(), (std::vector<double>{1.0, 0.0, 0.0}));
    EXPECT_TRUE(Log().empty());
}

TEST_F(RadioButtonPanelTest, EachClickThatTurnsAButtonOnSendsItsIndexOnce)
{
    ASSERT_TRUE(MakeThree());
    struct Step {
        const char* click;
        std::vector<int64_t> log;
        std::vector<double> values;
    };
    const Step steps[] = {
        {"c", {2}, {0.0, 0.0, 1.0}},
        {"c", {2}, {0.0, 0.0, 1.0}}, // already on: nothing changes, nothing sent
        {"b", {2, 1}, {0.0, 1.0, 0.0}},
        {"a", {2, 1, 0}, {1.0, 0.0, 0.0}},
        {"label", {2, 1, 0}, {1.0, 0.0, 0.0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click);
        const RCPtr<LControl> targetRCPtr = mScene.FindControl(mPanelRCPtr, step.click);
        ASSERT_TRUE(targetRCPtr);
        Click(targetRCPtr);
        EXPECT_EQ(Log(), step.log);
        EXPECT_EQ(Values(), step.values);
    }
}

TEST_F(RadioButtonPanelTest, AValueSetByTheProgramActsAsAClick)
{
    ASSERT_TRUE(MakeThree());
    Button("b")->SetValue(1.0);
    EXPECT_EQ(Log(), (std::vector<int64_t>{1}));
    EXPECT_EQ(Values(), (std::vector<double>{0.0, 1.0, 0.0}));
    // Switched off by the program, no button is on and nothing is told.
    Button("b")->SetChecked(false);
    EXPECT_EQ(Log(), (std::vector<int64_t>{1}));
    EXPECT_EQ(Values(), (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST_F(RadioButtonPanelTest, AMultiStateMemberTakesNoPartInTheExclusionButIsReported)
{
    ControlSpec multi = ButtonSpec(QSW("Framework.MultiStateButton"), QSW("multi"), 70, 2);
    multi.Param(QSW("NUMBER_OF_STATES"), QSW("2"));
    ASSERT_TRUE(Make({ButtonSpec(QSW("Framework.Button"), QSW("a"), 10, 1), multi,
                      ButtonSpec(QSW("Framework.Button"), QSW("c"), 130, 3)}));
    const RCPtr<LMultiStateButton> multiRCPtr = mScene.Find<LMultiStateButton>(mPanelRCPtr, "multi");
    ASSERT_TRUE(multiRCPtr);
    ASSERT_EQ(mPanelRCPtr->GetButtons().GetCount(), 3u);
    EXPECT_EQ(mPanelRCPtr->GetButtons()[1], multiRCPtr);
    EXPECT_FALSE(multiRCPtr->mIsRadio);
    EXPECT_TRUE(multiRCPtr->mAutoValueSet);

    Click(RCPtr<LControl>(multiRCPtr));
    EXPECT_EQ(multiRCPtr->GetValue(), 1.0);
    // The first button on is still "a", which the multi-state button did not switch off.
    EXPECT_EQ(Button("a")->GetValue(), 1.0);
    EXPECT_EQ(Log(), (std::vector<int64_t>{0}));

    // A radio member's click leaves the multi-state button on.
    Click(RCPtr<LControl>(Button("c")));
    EXPECT_EQ(Button("a")->GetValue(), 0.0);
    EXPECT_EQ(multiRCPtr->GetValue(), 1.0);
    EXPECT_EQ(Log(), (std::vector<int64_t>{0, 1}));
}

TEST_F(RadioButtonPanelTest, APanelWithoutButtonsHasAnEmptyGroup)
{
    ASSERT_TRUE(Make({ControlSpec(QSW("Framework.Label"), QSW("label")).Layout(TabbedLayout(10, 1))}));
    EXPECT_EQ(mPanelRCPtr->GetButtons().GetCount(), 0u);
    EXPECT_TRUE(Log().empty());
}

} // namespace RadioButtonPanelTests
} // namespace QS
