// The combo view on the standard-control skin (HostedComboFixture.h), and what it shares
// with the combo slider: where the hosted part opens inside the root control, the
// looks chosen on condition changes only, the value kept in step with the view, and a
// skin without the view.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/ScrollView.h"
#include "tests/QSFramework/Controls/HostedComboFixture.h"
#include "tests/Support/NotificationRecorder.h"

namespace QS::HostedComboTesting {
namespace ComboViewTests {

using TestSupport::NotificationRecorder;
namespace Input = TestSupport::Input;

class ComboViewTest : public HostedComboFixture {
protected:
    void Click(int32_t x, int32_t y)
    {
        mScene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Release(1, x, y), Input::Idle(50)});
    }
    // Steps of conditions played on a combo view or a combo slider, each in a scene of
    // its own, so that no focus is left over from another combo.
    void PlayLookSteps(bool isView);
};

RCPtr<LControl> PartOf(LDropDownControl& combo)
{
    const RCPtr<LControl>& viewRCPtr = combo.GetChild(QSW("view"));
    return viewRCPtr ? viewRCPtr : combo.GetChild(QSW("dropDownPanel"));
}

// Rows of (combo position, hosted size, skin offset) in the 640 x 480 root control to
// the hosted part's offsets once opened: the view kept inside the root on both axes and
// moved right to its left edge; the slider's panel kept inside the right edge only.
TEST_F(ComboViewTest, TheHostedPartOpensInsideTheRootControl)
{
    struct Row {
        const char* name;
        DoublePoint combo;
        DoubleRect part; // skin offset and size
        DoublePoint view;
        DoublePoint panel;
    };
    const Row kRows[] = {
        {"room on every side: the skin offset", {10, 10}, {0, 20, 220, 32}, {0, 20}, {0, 20}},
        {"past the right edge: its right edge on the root's", {500, 10}, {0, 20, 220, 32}, {-80, 20}, {-80, 20}},
        {"a skin offset past the right edge", {400, 10}, {30, 20, 220, 32}, {20, 20}, {20, 20}},
        {"wider than the root: its left edge on the root's", {100, 10}, {0, 20, 700, 32}, {-100, 20}, {-100, 20}},
        {"left of the window: the view moves right, the panel stays", {20, 10}, {-50, 20, 220, 32}, {-20, 20},
         {-50, 20}},
        {"a skin offset to the left with room", {100, 10}, {-50, 20, 220, 32}, {-50, 20}, {-50, 20}},
        {"past the bottom edge: only the view moves up", {10, 440}, {0, 20, 220, 32}, {0, 8}, {0, 20}},
        {"above the window: only the view moves down", {10, 10}, {0, -30, 220, 32}, {0, -10}, {0, -30}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        for (const bool isView : {true, false}) {
            SCOPED_TRACE(isView ? "combo view" : "combo slider");
            ComboSkin skin;
            skin.className = isView ? QSW("Framework.ComboView") : QSW("Framework.ComboSlider");
            skin.combo = {row.combo.x, row.combo.y, 80, 20};
            skin.part = row.part;
            const RCPtr<LDropDownControl> comboRCPtr = Make(skin);
            ASSERT_TRUE(comboRCPtr);
            const RCPtr<LControl> partRCPtr = PartOf(*comboRCPtr);
            ASSERT_TRUE(partRCPtr);
            ASSERT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
            mScene.Settle();
            const DoublePoint expected = isView ? row.view : row.panel;
            EXPECT_DOUBLE_EQ(Offset(*partRCPtr, 0), expected.x);
            EXPECT_DOUBLE_EQ(Offset(*partRCPtr, 1), expected.y);
            EXPECT_DOUBLE_EQ(partRCPtr->GetRect().x, expected.x);
            EXPECT_DOUBLE_EQ(partRCPtr->GetRect().y, expected.y);
        }
    }
}

TEST_F(ComboViewTest, AMovedPartGoesBackToItsSkinOffsetOnceThereIsRoom)
{
    for (const bool isView : {true, false}) {
        SCOPED_TRACE(isView ? "combo view" : "combo slider");
        ComboSkin skin;
        skin.className = isView ? QSW("Framework.ComboView") : QSW("Framework.ComboSlider");
        skin.combo = {500, 10, 80, 20};
        skin.part = {10, 20, 220, 32};
        const RCPtr<LDropDownControl> comboRCPtr = Make(skin);
        ASSERT_TRUE(comboRCPtr);
        const RCPtr<LControl> partRCPtr = PartOf(*comboRCPtr);
        ASSERT_TRUE(partRCPtr);
        comboRCPtr->ShowDropDown(true);
        EXPECT_DOUBLE_EQ(Offset(*partRCPtr, 0), -80.0);
        comboRCPtr->ShowDropDown(false);

        mScene.Play({Input::Resize(1000, 480)});
        ASSERT_DOUBLE_EQ(mScene.Root()->GetRect().width, 1000.0);
        comboRCPtr->ShowDropDown(true);
        EXPECT_DOUBLE_EQ(Offset(*partRCPtr, 0), 10.0);
        mScene.Play({Input::Resize(640, 480)});
    }
}

// Steps played on a 80 x 20 combo at (10, 10) with the fourteen button looks: the look
// after each, of the combo view and of the combo slider. Opening or closing by itself
// changes no look; the focus moving into the view and back is a change of the combo's
// conditions.
void ComboViewTest::PlayLookSteps(bool isView)
{
    struct Step {
        const char* name;
        std::function<void(LDropDownControl&, TestSupport::StandardControlScene&)> act;
        int32_t viewLook;
        int32_t sliderLook;
    };
    const std::vector<Step> steps = {
        {"made", [](LDropDownControl&, TestSupport::StandardControlScene&) {}, 0, 0},
        {"hovered", [](LDropDownControl&, TestSupport::StandardControlScene& s) { s.Play({Input::Move(50, 20)}); }, 2, 2},
        {"left", [](LDropDownControl&, TestSupport::StandardControlScene& s) { s.Play({Input::Move(600, 400)}); }, 0, 0},
        {"opened by the program: the view takes the focus, the panel changes nothing",
         [](LDropDownControl& c, TestSupport::StandardControlScene&) { c.ShowDropDown(true); }, 4, 0},
        {"closed by the program: the focus comes back from the view",
         [](LDropDownControl& c, TestSupport::StandardControlScene&) { c.ShowDropDown(false); }, 1, 0},
        {"focused", [](LDropDownControl& c, TestSupport::StandardControlScene&) { c.SetFocus(true); }, 1, 1},
        {"hovered with the focus",
         [](LDropDownControl&, TestSupport::StandardControlScene& s) { s.Play({Input::Move(50, 20)}); }, 3, 3},
        {"opened by a click",
         [](LDropDownControl&, TestSupport::StandardControlScene& s) {
             s.Play({Input::Press(1, 50, 20), Input::Release(1, 50, 20)});
         },
         5, 5},
        {"left while open",
         [](LDropDownControl&, TestSupport::StandardControlScene& s) { s.Play({Input::Move(600, 400)}); }, 4, 4},
        {"hovered while open",
         [](LDropDownControl&, TestSupport::StandardControlScene& s) { s.Play({Input::Move(50, 20)}); }, 5, 5},
        {"disabled", [](LDropDownControl& c, TestSupport::StandardControlScene&) { c.SetEnabled(false); }, 6, 6},
    };
    {
        ComboSkin skin;
        skin.className = isView ? QSW("Framework.ComboView") : QSW("Framework.ComboSlider");
        skin.part = {0, 40, 220, 32}; // clear of the combo, so hovering it is hovering the combo
        mScene.Play({Input::Move(600, 400)});
        const RCPtr<LDropDownControl> comboRCPtr = Make(skin);
        ASSERT_TRUE(comboRCPtr);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act(*comboRCPtr, mScene);
            mScene.Settle();
            EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), isView ? step.viewLook : step.sliderLook);
        }
    }
}

TEST_F(ComboViewTest, TheLookFollowsConditionChangesOnly) { PlayLookSteps(true); }

TEST_F(ComboViewTest, TheComboSlidersLookFollowsConditionChangesOnly) { PlayLookSteps(false); }

TEST_F(ComboViewTest, TheViewAndTheComboKeepEachOthersValue)
{
    const RCPtr<LComboView> comboRCPtr = MakeView();
    ASSERT_TRUE(comboRCPtr);
    const RCPtr<LScrollView> viewRCPtr = comboRCPtr->GetView();
    ASSERT_TRUE(viewRCPtr);
    EXPECT_EQ(comboRCPtr->GetViewControl().Get(), viewRCPtr.Get());
    ASSERT_EQ(comboRCPtr->SetValueRange(0.0, 127.0, 0), QS_S_OK);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(comboRCPtr, {QSW("NID_VALUE_CHANGE")});

    EXPECT_DOUBLE_EQ(comboRCPtr->SetValue(1.5), 1.0);
    EXPECT_DOUBLE_EQ(viewRCPtr->GetValue(), 1.0);
    EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), "127");
    EXPECT_EQ(recorderRCPtr->Ids().size(), 1u);

    recorderRCPtr->Clear();
    viewRCPtr->SetValue(0.25);
    EXPECT_DOUBLE_EQ(comboRCPtr->GetValue(), 0.25);
    EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), "32");
    EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                            {"NID_VALUE_CHANGE", comboRCPtr.Get(), "ValueParam = 0.250000"}}));

    recorderRCPtr->Clear();
    viewRCPtr->SetValue(0.25);
    comboRCPtr->SetValue(0.25);
    EXPECT_TRUE(recorderRCPtr->Ids().empty()) << "a value held already tells nothing";
}

TEST_F(ComboViewTest, AClickOpensTheViewWithTheFocusAndASecondClickClosesIt)
{
    ComboSkin skin;
    skin.part = {0, 20, 220, 32};
    const RCPtr<LComboView> comboRCPtr = MakeView(skin);
    ASSERT_TRUE(comboRCPtr);
    const RCPtr<LScrollView> viewRCPtr = comboRCPtr->GetView();
    ASSERT_TRUE(viewRCPtr);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(comboRCPtr, {QSW("NID_DROPDOWN_OPENING")});

    Click(50, 20);
    EXPECT_TRUE(comboRCPtr->IsDropDownVisible());
    EXPECT_TRUE(viewRCPtr->GetConditionFlags().hasFocus);
    EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{"NID_DROPDOWN_OPENING"});

    Click(50, 20);
    EXPECT_FALSE(comboRCPtr->IsDropDownVisible());
    EXPECT_EQ(recorderRCPtr->Ids().size(), 1u) << "not opened again by the closing press";
}

TEST_F(ComboViewTest, WithoutItsViewTheComboKeepsItsOwnValueAndText)
{
    ComboSkin skin;
    skin.parts = Part::None;
    const RCPtr<LComboView> comboRCPtr = MakeView(skin);
    ASSERT_TRUE(comboRCPtr);
    EXPECT_TRUE(comboRCPtr->IsInitialized());
    EXPECT_FALSE(comboRCPtr->GetView());
    comboRCPtr->SetValueRange(0.0, 127.0, 0);
    EXPECT_DOUBLE_EQ(comboRCPtr->SetValue(0.5), 0.5);
    EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), "64");
    EXPECT_EQ(comboRCPtr->ShowDropDown(true), QS_E_FAIL);
    EXPECT_FALSE(comboRCPtr->IsDropDownVisible());
}

} // namespace ComboViewTests
} // namespace QS::HostedComboTesting
