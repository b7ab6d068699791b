// The combo slider on the standard-control skin (HostedComboFixture.h): the value kept in
// step with the slider both ways and shown as a whole number of the combo's range, the
// slider's end-of-drag report passed on, its keys, its looks, and a skin without the
// panel or the slider.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/Slider.h"
#include "tests/QSFramework/Controls/HostedComboFixture.h"
#include "tests/Support/NotificationRecorder.h"

namespace QS::HostedComboTesting {
namespace ComboSliderTests {

using TestSupport::NotificationRecorder;
namespace Input = TestSupport::Input;

// Windows virtual-key codes, played through KeyDown and KeyUp in the keyboard test.
constexpr uint32_t kEnter = 0x0D, kEscape = 0x1B, kDown = 0x28, kF5 = 0x74;

// Payloads are compared as text, so the number must be spelled with all six decimals: "0.500000"
// matches and "0.5" would not.
std::string ValuePayload(const char* sixPlaces) { return std::string("ValueParam = ") + sixPlaces; }

// MakeListened leaves its recorder in a member, and the tests read the combo's reports from there.
// They assert the returned combo first, because a failed MakeSlider returns before a new recorder
// exists.
class ComboSliderTest : public HostedComboFixture {
protected:
    // Made with the range 0 to 127 and listened to.
    RCPtr<LComboSlider> MakeListened(const ComboSkin& skin = {})
    {
        RCPtr<LComboSlider> comboRCPtr = MakeSlider(skin);
        if (!comboRCPtr)
            return nullptr;
        // The range affects only the text: GetValue and SetValue stay on the 0 to 1 scale. It is
        // set before the recorder listens, so nothing it might report reaches a test.
        EXPECT_EQ(comboRCPtr->SetValueRange(0.0, 127.0, 0), QS_S_OK);
        mRecorderRCPtr = NotificationRecorder::Create();
        // The opening notification is listened for as well, so that an empty record after a click
        // also proves that no opening was reported.
        mRecorderRCPtr->Listen(comboRCPtr, {QSW("NID_VALUE_CHANGE"), QSW("NID_DROPDOWN_OPENING")});
        return comboRCPtr;
    }
    RCPtr<LSlider> SliderOf(const LComboSlider& combo) { return RCPtr<LSlider>::Downcast(combo.GetSlider()); }
    // The thumb's middle in window coordinates.
    IntPoint ThumbMiddle(const LSlider& slider)
    {
        // Input is played in window coordinates, so the thumb's position in the root is needed
        // here; its GetRect is relative to the slider.
        const DoublePoint origin = slider.GetThumb()->GetRootPosition();
        return {static_cast<int32_t>(origin.x) + 6, static_cast<int32_t>(origin.y) + 6};
    }
    void Click(int32_t x, int32_t y)
    {
        mScene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Release(1, x, y), Input::Idle(50)});
    }

    // Replaced by each MakeListened call, so every table row starts with a record of its own.
    RCPtr<NotificationRecorder> mRecorderRCPtr;
};

TEST_F(ComboSliderTest, TheSliderDraggedToTheMiddleShows64AndItsReleaseIsReportedOnceMore)
{
    const RCPtr<LComboSlider> comboRCPtr = MakeListened();
    ASSERT_TRUE(comboRCPtr);
    const RCPtr<LSlider> sliderRCPtr = SliderOf(*comboRCPtr);
    ASSERT_TRUE(sliderRCPtr);
    EXPECT_TRUE(sliderRCPtr->mNotifyOnRelease) << "switched on by the combo";

    // The middle of the 80 x 20 combo at (10, 10).
    Click(50, 20);
    ASSERT_TRUE(comboRCPtr->IsDropDownVisible());
    EXPECT_TRUE(mRecorderRCPtr->Ids().empty()) << "the combo slider tells nobody of its opening";
    EXPECT_FALSE(comboRCPtr->GetDropDownPanel()->GetConditionFlags().hasFocus) << "the panel does not take the focus";
    EXPECT_TRUE(comboRCPtr->HasOrContainsFocus());

    // Read only once the panel is open, since opening can shift the panel to keep it inside the
    // root control.
    const IntPoint grab = ThumbMiddle(*sliderRCPtr);
    // The button stays down, so that the reports of the drag and of the release can be checked
    // apart. The thumb travels 200 pixels in all, so 100 pixels from the start give 0.5.
    mScene.Play({Input::Move(grab.x, grab.y), Input::Press(1, grab.x, grab.y), Input::Move(grab.x + 100, grab.y)});
    EXPECT_DOUBLE_EQ(sliderRCPtr->GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(comboRCPtr->GetValue(), 0.5);
    // 0.5 * 127 = 63.5, which is shown rounded up.
    EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), "64");
    const std::vector<NotificationRecorder::Entry> dragged = mRecorderRCPtr->Entries();
    // One report although two controls changed: passing the value between slider and combo must
    // not echo. It is an assertion because the entry is indexed next.
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(dragged[0].id, "NID_VALUE_CHANGE");
    EXPECT_EQ(dragged[0].sender, comboRCPtr.Get());
    EXPECT_EQ(dragged[0].payload, ValuePayload("0.500000"));

    mRecorderRCPtr->Clear();
    // Released where the drag stopped, so the value does not change and the report can come only
    // from the release.
    mScene.Play({Input::Release(1, grab.x + 100, grab.y)});
    EXPECT_EQ(mRecorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                             {"NID_VALUE_CHANGE", comboRCPtr.Get(), ValuePayload("0.500000")}}));
    EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), "64");
    EXPECT_TRUE(comboRCPtr->IsDropDownVisible()) << "still open after the drag";
}

// Each row sets a value through the combo or through the slider, from 0.5; then the
// value both hold, the combo's text, the thumb's x in the slider (200 at the end) and
// the reports of the combo.
TEST_F(ComboSliderTest, AValueSetOnEitherSideReachesTheOtherAndTheText)
{
    struct Row {
        const char* name;
        bool throughSlider;
        double set;
        double held;
        const char* text;
        double thumbX;
        std::vector<std::string> told;
    };
    // The text is held * 127 rounded: 0.25 gives 31.75, so "32", and 0.75 gives 95.25, so "95".
    // The thumb's x is held * 200, so 0.75 lies at 150.
    const Row kRows[] = {
        {"past the end is clamped", false, 1.5, 1.0, "127", 200, {"1.000000"}},
        {"below the start is clamped", false, -0.5, 0.0, "0", 0, {"0.000000"}},
        {"a quarter rounds to the nearest whole number", false, 0.25, 0.25, "32", 50, {"0.250000"}},
        {"the value it holds already tells nothing", false, 0.5, 0.5, "64", 100, {}},
        {"the slider set by its owner", true, 0.75, 0.75, "95", 150, {"0.750000"}},
        {"the slider set to the combo's value tells nothing", true, 0.5, 0.5, "64", 100, {}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const RCPtr<LComboSlider> comboRCPtr = MakeListened();
        ASSERT_TRUE(comboRCPtr);
        const RCPtr<LSlider> sliderRCPtr = SliderOf(*comboRCPtr);
        ASSERT_TRUE(sliderRCPtr);
        // Starting from 0.5 makes both ends a real change. From a fresh combo at 0, the row
        // clamped to 0.0 would have nothing to report.
        EXPECT_DOUBLE_EQ(comboRCPtr->SetValue(0.5), 0.5);
        // Drops the report of the move to 0.5, leaving only what the row causes.
        mRecorderRCPtr->Clear();

        if (row.throughSlider)
            sliderRCPtr->SetValue(row.set);
        else
            EXPECT_DOUBLE_EQ(comboRCPtr->SetValue(row.set), row.held);
        EXPECT_DOUBLE_EQ(comboRCPtr->GetValue(), row.held);
        EXPECT_DOUBLE_EQ(sliderRCPtr->GetValue(), row.held);
        EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), row.text);
        EXPECT_DOUBLE_EQ(sliderRCPtr->GetThumb()->GetRect().x, row.thumbX);
        std::vector<std::string> told;
        // Keeps what follows the last space: "ValueParam = 0.250000" becomes "0.250000".
        for (const NotificationRecorder::Entry& entry : mRecorderRCPtr->Entries())
            told.push_back(entry.payload.substr(entry.payload.rfind(' ') + 1));
        EXPECT_EQ(told, row.told);
    }
}

// A skin without the panel, or with a panel without slider, still makes a combo that
// keeps its own value and text; only the missing panel cannot open.
TEST_F(ComboSliderTest, WithoutItsPanelOrSliderTheComboKeepsItsOwnValueAndText)
{
    struct Row {
        const char* name;
        Part parts;
        Result opens;
    };
    const Row kRows[] = {
        {"no panel", Part::None, QS_E_FAIL},
        {"a panel without slider", Part::PanelWithoutSlider, QS_S_OK},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        ComboSkin skin;
        skin.parts = row.parts;
        const RCPtr<LComboSlider> comboRCPtr = MakeListened(skin);
        ASSERT_TRUE(comboRCPtr);
        EXPECT_TRUE(comboRCPtr->IsInitialized());
        EXPECT_FALSE(comboRCPtr->GetSlider());

        // With no slider to limit the value, the combo itself must clamp 1.5 to 1.0.
        EXPECT_DOUBLE_EQ(comboRCPtr->SetValue(1.5), 1.0);
        EXPECT_EQ(Utf8(comboRCPtr->GetLabelText()), "127");
        EXPECT_EQ(mRecorderRCPtr->Ids(), std::vector<std::string>{"NID_VALUE_CHANGE"});
        EXPECT_EQ(comboRCPtr->ShowDropDown(true), row.opens);
        // Visibility must agree with the result: the row that fails to open stays hidden.
        EXPECT_EQ(comboRCPtr->IsDropDownVisible(), row.opens == QS_S_OK);
    }
}

// Keys played on the focused combo, or on the focused thumb inside the open panel.
TEST_F(ComboSliderTest, DownOrEnterOpensAndEscapeClosesFromTheComboOrTheSlider)
{
    struct Row {
        const char* name;
        bool openFirst;
        bool onThumb;
        uint32_t key;
        uint32_t modifiers;
        bool open;
    };
    // The rows with a modifier start in the state the plain key would change, Shift+Down closed
    // and Ctrl+Escape open, so a modifier that was ignored would show.
    const Row kRows[] = {
        {"Down opens", false, false, kDown, 0, true},
        {"Enter opens", false, false, kEnter, 0, true},
        {"Shift+Down does not", false, false, kDown, Input::kShift, false},
        {"Escape while closed does nothing", false, false, kEscape, 0, false},
        {"Escape closes", true, false, kEscape, 0, false},
        {"Ctrl+Escape does not", true, false, kEscape, Input::kCtrl, true},
        {"Down while open leaves it open", true, false, kDown, 0, true},
        {"Escape from the slider closes", true, true, kEscape, 0, false},
        {"another key from the slider leaves it open", true, true, kF5, 0, true},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const RCPtr<LComboSlider> comboRCPtr = MakeListened();
        ASSERT_TRUE(comboRCPtr);
        // Keys go to the focused control, so the combo needs the focus before any are played.
        ASSERT_EQ(comboRCPtr->SetFocus(true), QS_S_OK);
        if (row.openFirst) {
            ASSERT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
        }
        // A row with onThumb must also set openFirst, or the visibility assertion below fails.
        if (row.onThumb) {
            ASSERT_EQ(SliderOf(*comboRCPtr)->GetThumb()->SetFocus(true), QS_S_OK);
            ASSERT_TRUE(comboRCPtr->IsDropDownVisible()) << "the focus moving into the panel leaves it open";
        }
        // The state is checked after the key is up again, so the release must not undo what the
        // press did.
        mScene.Play({Input::KeyDown(row.key, row.modifiers), Input::KeyUp(row.key, row.modifiers)});
        EXPECT_EQ(comboRCPtr->IsDropDownVisible(), row.open);
    }
}

} // namespace ComboSliderTests
} // namespace QS::HostedComboTesting
