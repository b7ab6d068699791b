// The buffer-size panel of the shipped document inside the running panel, under input
// injected into its window and on the test's clock: combo picks, held step buttons, a
// slider drag, and the children each mode shows. Every point clicked is taken from the
// laid-out controls.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Panel/UI/Common/BufferSizePanel.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Notification/Notification.h"
#include "tests/Panel/BufferSizePanelTestSupport.h"
#include "tests/Panel/PanelScene.h"
#include "tests/Support/TestText.h"

namespace BufferSizePanelScriptTests {

using namespace QS;
using BufferSizeTest::Range;
using BufferSizeTest::SizeListener;

// Plays the user's part: mouse events go into the scene's window, a step of the scene lets the
// controls react, and the outcome is read back from the children and from a listener that collects
// the sizes sent. A test first gives the panel a range and usually a current size, as the device
// would, and steps the scene so that positions are up to date before a point is computed from
// them. Sizes set that way are not reported to the listener, so what it holds afterwards stems
// from the input.
constexpr uint32_t kLeftButton = 1;
// The idle passes of a held button, as often as a busy loop would run them.
constexpr uint32_t kPassMilliseconds = 50;

using TestSupport::Utf8;

class BufferSizePanelScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPanelRCPtr = mScene.Find<LBufferSizePanel>(QSW("panelBufferSize"));
        ASSERT_TRUE(mPanelRCPtr);
        mComboRCPtr = Child<LComboBox>(QSW("comboBoxBuffer"));
        mSliderRCPtr = Child<LSlider>(QSW("slider"));
        mIncRCPtr = Child<LButton>(QSW("buttonInc"));
        mDecRCPtr = Child<LButton>(QSW("buttonDec"));
        mValueRCPtr = Child<LLabel>(QSW("labelValue"));
        // A name that is not found, or a child of another class, shows up here as a null
        // reference. A fatal failure in SetUp keeps the test body from running, so the tests use
        // these members without checking them again.
        ASSERT_TRUE(mComboRCPtr && mSliderRCPtr && mIncRCPtr && mDecRCPtr && mValueRCPtr);
        mListenerRCPtr = SizeListener::On(mPanelRCPtr);
    }
    void TearDown() override
    {
        mListenerRCPtr = nullptr;
        mPanelRCPtr = nullptr;
    }

    template <class T>
    RCPtr<T> Child(const WChar* name) const
    {
        return RCPtr<T>::Downcast(mPanelRCPtr->GetChild(name));
    }

    // A range from the device, laid out and shown.
    void ShowRange(int32_t minimum, int32_t maximum, int32_t granularity)
    {
        // Not tested for equality with QS_S_OK, because a range the panel already has is answered
        // with QS_S_FALSE and is no failure.
        ASSERT_GE(mPanelRCPtr->SetSizeRange(Range(minimum, maximum, granularity)), 0);
        mScene.Step();
    }

    // The middle of a control in the window's client area.
    IntPoint CentreOf(const RCPtr<LControl>& controlRCPtr) const
    {
        // The root position already includes the offsets of the parents, so only the width and
        // height of the rectangle are used, not its own origin. An origin of 10 and a width of 25
        // give 22.5, which rounds to 23. The result is only as current as the last layout, so a
        // change of range needs a step of the scene first.
        const DoublePoint origin = controlRCPtr->GetRootPosition();
        const DoubleRect& rect = controlRCPtr->GetRect();
        return {static_cast<int32_t>(std::lround(origin.x + rect.width / 2)),
                static_cast<int32_t>(std::lround(origin.y + rect.height / 2))};
    }

    void Move(int32_t x, int32_t y)
    {
        mScene.Windows().InjectMouseMove(mScene.MainWindow(), x, y);
        mScene.Step();
    }
    void Button(bool down, int32_t x, int32_t y)
    {
        mScene.Windows().InjectButton(mScene.MainWindow(), kLeftButton, down, x, y);
        mScene.Step();
    }
    void Click(const RCPtr<LControl>& controlRCPtr)
    {
        // The point is computed once, before the pointer moves, so that press and release land on
        // the same spot even if the press changes the layout. The move comes first, so the control
        // is under the pointer when the button goes down.
        const auto point = CentreOf(controlRCPtr);
        Move(point.x, point.y);
        Button(true, point.x, point.y);
        Button(false, point.x, point.y);
    }
    // Time passes and the loop runs one idle pass.
    void Pass(uint32_t milliseconds)
    {
        // The application's clock is the window system's tick.
        mScene.Windows().AdvanceTick(milliseconds);
        // The step follows the tick so that this pass already sees the new time. In the reverse
        // order a repeat due at 300 ms would be handled one pass late and noted at 350.
        mScene.Step();
    }

    std::string ValueText() const { return Utf8(mValueRCPtr->GetLabelText()); }
    uint32_t ShownSize() const { return mPanelRCPtr->SizeForStep(mPanelRCPtr->GetCurrentStep()); }

    // Declared first and therefore destroyed last: the references to the children below are
    // released while the scene still exists.
    PanelTest::PanelScene mScene;
    RCPtr<LBufferSizePanel> mPanelRCPtr;
    RCPtr<LComboBox> mComboRCPtr;
    RCPtr<LSlider> mSliderRCPtr;
    RCPtr<LButton> mIncRCPtr;
    RCPtr<LButton> mDecRCPtr;
    RCPtr<LLabel> mValueRCPtr;
    RCPtr<SizeListener> mListenerRCPtr;
};

TEST_F(BufferSizePanelScriptTest, EachModeShowsItsOwnChildren)
{
    struct Case {
        const char* name;
        int32_t minimum, maximum, granularity;
        bool linear;
    };
    // Linear mode needs both a positive granularity and more than one step. The third range has
    // granularity 64, but its minimum equals its maximum, so it counts as doubling and shows the
    // combo box.
    const Case cases[] = {
        {"linear", 64, 1000, 100, true},
        {"doubling", 32, 1024, -1, false},
        {"one step", 256, 256, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowRange(c.minimum, c.maximum, c.granularity);
        const std::pair<const WChar*, bool> shown[] = {
            {QSW("comboBoxBuffer"), !c.linear}, {QSW("slider"), c.linear},   {QSW("buttonInc"), c.linear},
            {QSW("buttonDec"), c.linear},       {QSW("labelValue"), c.linear}, {QSW("labelBufferSize"), !c.linear},
            {QSW("labelBufferSizePow2"), c.linear},
        };
        for (const auto& [name, visible] : shown)
            EXPECT_EQ(mPanelRCPtr->GetChild(name)->IsVisible(false), visible) << Utf8(WString(name));
    }
}

TEST_F(BufferSizePanelScriptTest, ComboItemsReadTheSizesTheirStepsSend)
{
    ShowRange(32, 1000, -1);
    std::vector<std::string> items;
    for (uint32_t i = 0; i < mComboRCPtr->GetListBox()->GetItemCount(); ++i)
        items.push_back(Utf8(mComboRCPtr->GetItemObjectAt(i)->ToString()));
    // Five doublings of 32 would give 1024. The last item is capped at the maximum and reads 1000,
    // the size its step really sends.
    EXPECT_EQ(items, (std::vector<std::string>{"32", "64", "128", "256", "512", "1000"}));
}

TEST_F(BufferSizePanelScriptTest, APickInTheComboSendsItsSizeOnce)
{
    ShowRange(32, 1024, -1);
    // Puts the panel on step 1, away from the step picked later, so that the pick is a real
    // change. The empty listener checked below makes sure that the 256 at the end comes from the
    // click alone.
    ASSERT_EQ(mPanelRCPtr->SetBufferSize(64), QS_S_OK);
    mScene.Step();
    ASSERT_TRUE(mListenerRCPtr->sizes.empty()) << "a size of the device is no pick";

    Click(mComboRCPtr);
    ASSERT_TRUE(mComboRCPtr->IsDropDownVisible());
    const RCPtr<LListBox> listRCPtr = mComboRCPtr->GetListBox();
    // The list is asked for the row that currently stands for item 3, since item index and row
    // slot are separate numbers. A negative slot would mean that the item has no row to click.
    // Item 3 is 32 doubled three times, 256.
    const int32_t slot = listRCPtr->GetItemControlSlot(3);
    ASSERT_GE(slot, 0) << "the item of 256 has a row";
    // A plain click on the row: the pointer arriving over it is what puts the list's
    // caret there.
    const IntPoint row = CentreOf(listRCPtr->GetItemControl(static_cast<uint32_t>(slot)));
    Move(row.x, row.y);
    Button(true, row.x, row.y);
    Button(false, row.x, row.y);

    EXPECT_FALSE(mComboRCPtr->IsDropDownVisible());
    EXPECT_EQ(mComboRCPtr->GetSelectedIndex(), 3);
    EXPECT_EQ(mListenerRCPtr->sizes, std::vector<long>{256});
    EXPECT_EQ(mPanelRCPtr->GetCurrentStep(), 3u);
}

TEST_F(BufferSizePanelScriptTest, AHeldIncreaseButtonStepsAtThePressAfterTheDelayAndAtEachInterval)
{
    struct Case {
        const char* name;
        int32_t fromSize;
        // The clock's reading at each size sent while the button is held for a second.
        std::vector<std::pair<uint32_t, long>> sent;
    };
    // With steps of 100 from 64, the press sends 164 at once, the first repeat comes after 300 ms
    // and the next ones every 250 ms, at 550 and 800. The one after that would be due at 1050,
    // beyond the second measured. From 864 the second step would be 1064 and is capped at 1000;
    // the repeats after it send nothing, because the step no longer changes.
    const Case cases[] = {
        {"from the first step", 64, {{0, 164}, {300, 264}, {550, 364}, {800, 464}}},
        {"two steps before the last", 864, {{0, 964}, {300, 1000}}},
        {"on the last step", 1000, {}},
    };
    ShowRange(64, 1000, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last case the panel already shows 1000 from the case before, so the answer is
        // QS_S_FALSE, which must pass as well.
        ASSERT_GE(mPanelRCPtr->SetBufferSize(c.fromSize), 0);
        mScene.Step();
        mListenerRCPtr->sizes.clear();

        std::vector<std::pair<uint32_t, long>> sent;
        // Stamps what arrived since the last call with the given time and empties the listener, so
        // that each size is noted once. Two sizes sent within one pass would appear as two entries
        // with the same time and fail the comparison.
        auto note = [&](uint32_t at) {
            for (long size : mListenerRCPtr->sizes)
                sent.emplace_back(at, size);
            mListenerRCPtr->sizes.clear();
        };
        const auto point = CentreOf(mIncRCPtr);
        Move(point.x, point.y);
        Button(true, point.x, point.y);
        // Read before any time passes: a size noted at 0 was sent by the press itself, not by the
        // release or by a repeat.
        note(0);
        // The delay of 300 ms and the interval of 250 ms are both multiples of the 50 ms pass, so
        // each repeat falls exactly on a pass and the expected times need no tolerance.
        for (uint32_t at = kPassMilliseconds; at <= 1000; at += kPassMilliseconds) {
            Pass(kPassMilliseconds);
            note(at);
        }
        Button(false, point.x, point.y);
        // Longer than both the delay and the interval, so a repeat that survived the release would
        // turn up as an extra entry at 1500.
        Pass(500);
        note(1500);

        EXPECT_EQ(sent, c.sent);
        const uint32_t last = c.sent.empty() ? 1000u : static_cast<uint32_t>(c.sent.back().second);
        EXPECT_EQ(ShownSize(), last);
        EXPECT_EQ(ValueText(), std::to_string(last));
        // The slider stores a normalized value; converted back it must be the step index, not the
        // size. This shows that the thumb moved along with the button steps.
        EXPECT_DOUBLE_EQ(mSliderRCPtr->NormalizedToValue(mSliderRCPtr->GetValue()), mPanelRCPtr->GetCurrentStep());
    }
}

TEST_F(BufferSizePanelScriptTest, TheDecreaseButtonStopsAtTheFirstStep)
{
    ShowRange(64, 1000, 100);
    ASSERT_EQ(mPanelRCPtr->SetBufferSize(164), QS_S_OK);
    mScene.Step();
    // Size 164 is step 1, so the first click goes to step 0 and sends 64. The second has nowhere
    // to go and must not send 64 again.
    Click(mDecRCPtr);
    Click(mDecRCPtr);
    EXPECT_EQ(mListenerRCPtr->sizes, std::vector<long>{64});
    EXPECT_EQ(mPanelRCPtr->GetCurrentStep(), 0u);
}

TEST_F(BufferSizePanelScriptTest, ASliderDragFollowsInTheLabelAndSendsOneSizeOnRelease)
{
    ShowRange(64, 1000, 100);
    ASSERT_GE(mPanelRCPtr->SetBufferSize(64), 0);
    mScene.Step();
    const RCPtr<LControl> thumbRCPtr = mSliderRCPtr->GetThumb();
    ASSERT_TRUE(thumbRCPtr);
    const auto grab = CentreOf(thumbRCPtr);
    const auto end = CentreOf(mSliderRCPtr->GetChild(QSW("thumbEnd")));
    ASSERT_GT(end.x - grab.x, 20) << "a horizontal track";

    Move(grab.x, grab.y);
    Button(true, grab.x, grab.y);
    std::set<std::string> texts;
    // Moves of 4 pixels let the label pass through intermediate steps. The loop can stop up to 3
    // pixels short of the end, which is why a separate move to the end follows before the label is
    // expected to read 1000.
    for (int32_t x = grab.x + 1; x <= end.x; x += 4) {
        Move(x, grab.y);
        texts.insert(ValueText());
    }
    EXPECT_TRUE(mSliderRCPtr->IsDragging());
    EXPECT_GE(texts.size(), 5u) << "the label follows the thumb";
    EXPECT_TRUE(mListenerRCPtr->sizes.empty()) << "nothing is sent during the drag";
    Move(end.x, grab.y);
    EXPECT_EQ(ValueText(), "1000");

    Button(false, end.x, grab.y);
    EXPECT_FALSE(mSliderRCPtr->IsDragging());
    EXPECT_EQ(mListenerRCPtr->sizes, std::vector<long>{1000});
    EXPECT_EQ(mPanelRCPtr->GetCurrentStep(), 10u);
}

TEST_F(BufferSizePanelScriptTest, AReleaseBetweenStepsSendsTheStepTheLabelShows)
{
    ShowRange(64, 1000, 100);
    ASSERT_GE(mPanelRCPtr->SetBufferSize(64), 0);
    mScene.Step();
    const auto grab = CentreOf(mSliderRCPtr->GetThumb());
    const auto end = CentreOf(mSliderRCPtr->GetChild(QSW("thumbEnd")));
    const int32_t middle = (grab.x + end.x) / 2;

    Move(grab.x, grab.y);
    Button(true, grab.x, grab.y);
    Move(grab.x + 1, grab.y);
    Move(middle, grab.y);
    // Taken while the button is still down, so that the size sent on release can be compared with
    // what the user last saw, whichever step the middle of the track rounds to.
    const std::string shown = ValueText();
    Button(false, middle, grab.y);

    ASSERT_EQ(mListenerRCPtr->sizes.size(), 1u);
    EXPECT_EQ(std::to_string(mListenerRCPtr->sizes[0]), shown);
    EXPECT_EQ(ValueText(), shown);
    // Square law: the middle of the track is a quarter of the range, 2.5 of 10 steps.
    EXPECT_NEAR(mPanelRCPtr->GetCurrentStep(), 2.5, 1.0);
    EXPECT_DOUBLE_EQ(mSliderRCPtr->NormalizedToValue(mSliderRCPtr->GetValue()), mPanelRCPtr->GetCurrentStep())
        << "the thumb settles on the step";
}

TEST_F(BufferSizePanelScriptTest, InDoublingModeTheStepButtonsAreHiddenAndIgnored)
{
    ShowRange(32, 1024, -1);
    ASSERT_EQ(mPanelRCPtr->SetBufferSize(128), QS_S_OK);
    mScene.Step();
    EXPECT_FALSE(mIncRCPtr->IsVisible(false));
    EXPECT_FALSE(mDecRCPtr->IsVisible(false));

    // Where the buttons would be, a click reaches neither.
    Click(mIncRCPtr);
    Click(mDecRCPtr);
    // And their repeat notifications, should any come, change nothing.
    mIncRCPtr->Distribute(LNotification::Create(QSW("NID_BUTTON_AUTOREPEAT")));
    mDecRCPtr->Distribute(LNotification::Create(QSW("NID_BUTTON_AUTOREPEAT")));

    // An increase followed by a decrease would end on step 2 again, so the step alone proves
    // little. The empty listener rules that out, since such a pair would have sent 256 and then
    // 128.
    EXPECT_EQ(mPanelRCPtr->GetCurrentStep(), 2u);
    EXPECT_TRUE(mListenerRCPtr->sizes.empty());
}

} // namespace BufferSizePanelScriptTests
