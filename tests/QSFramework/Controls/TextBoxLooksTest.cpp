// The text box's look states: which looks show for the states of the box, the regions
// of the prompt and selection overlays computed by hand from the fixed-advance rule
// (TextBoxViewFixture.h), look lists without the prompt or the selection looks, and the
// prompt across a skin change.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/FontText.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/Controls/TextBox.h"
#include "tests/QSFramework/Controls/TextBoxViewFixture.h"
#include "tests/Support/InputInjector.h"

namespace QS {
namespace TextBoxLooksTests {

using namespace TestSupport::Input;
using namespace TextBoxViewTesting;

class TextBoxLooksTest : public TextBoxViewTest {
protected:
    // The looks with a positive weight, in index order.
    std::vector<uint32_t> ShownLooks() const
    {
        std::vector<uint32_t> shown;
        for (uint32_t i = 0; i < mBoxRCPtr->GetLooks().GetCount(); ++i) {
            if (mBoxRCPtr->GetLookWeight(i) > 0.0f)
                shown.push_back(i);
        }
        return shown;
    }

    std::vector<RegionRect> RegionOf(uint32_t lookIndex) const
    {
        std::vector<RegionRect> rects;
        if (lookIndex < mBoxRCPtr->GetLooks().GetCount() && mBoxRCPtr->GetLooks()[lookIndex]) {
            for (const RegionRect& rect : mBoxRCPtr->GetLooks()[lookIndex]->GetRegion())
                rects.push_back(rect);
        }
        return rects;
    }

    int64_t AreaOf(uint32_t lookIndex) const
    {
        int64_t area = 0;
        for (const RegionRect& rect : RegionOf(lookIndex))
            area += static_cast<int64_t>(rect.right - rect.left) * (rect.bottom - rect.top);
        return area;
    }
};

TEST_F(TextBoxLooksTest, TheStateOfTheBoxPicksItsLooks)
{
    struct Row {
        const char* name;
        bool enabled;
        bool focused;
        bool hot;
        bool empty;
        bool prompt;
        bool selection;
        std::vector<uint32_t> shown;
        // The overlay's region (empty: none is expected).
        std::vector<RegionRect> overlay;
    };
    // Characters 1 and 2 of "abcd" selected: cells x 13 to 22 and 23 to 32, so the
    // overlay runs from 13 to the last cell's right edge 32, 13 high from y 2.
    const std::vector<RegionRect> selection{{13, 2, 32, 15}};
    // "Type here" is 90 wide; the prompt's region is that wide at the client origin,
    // as high as the client area.
    const std::vector<RegionRect> prompt{{3, 2, 93, 18}};
    const Row rows[] = {
        {"plain", true, false, false, false, false, false, {0}, {}},
        {"hot", true, false, true, false, false, false, {1}, {}},
        {"focused", true, true, false, false, false, false, {3}, {}},
        {"focused hot", true, true, true, false, false, false, {4}, {}},
        {"focused selection", true, true, false, false, false, true, {3, 10}, selection},
        {"focused hot selection", true, true, true, false, false, true, {4, 11}, selection},
        {"unfocused selection", true, false, false, false, false, true, {0}, {}},
        {"empty without prompt", true, false, false, true, false, false, {0}, {}},
        {"empty with prompt", true, false, false, true, true, false, {2, 9}, prompt},
        {"hot empty with prompt", true, false, true, true, true, false, {2, 9}, prompt},
        {"focused empty with prompt", true, true, false, true, true, false, {3}, {}},
        {"text with prompt", true, false, false, false, true, false, {0}, {}},
        {"disabled", false, false, false, false, false, false, {6}, {}},
        {"disabled empty with prompt", false, false, false, true, true, false, {6}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Make(row.prompt ? QSW("textBoxPrompt") : QSW("textBoxLight")));
        mBoxRCPtr->SetText(WString(row.empty ? QSW("") : QSW("abcd")));
        if (row.focused)
            Focus();
        if (row.selection) {
            ASSERT_EQ(mBoxRCPtr->SelectRange(1, 2), QS_S_OK);
        }
        if (row.hot)
            mScene.Play({Move(50, 10)});
        else
            mScene.Play({Move(300, 300)});
        if (!row.enabled)
            mBoxRCPtr->SetEnabled(false);
        mScene.Settle();

        EXPECT_EQ(ShownLooks(), row.shown);
        for (uint32_t look : row.shown)
            EXPECT_EQ(mBoxRCPtr->GetLookWeight(look), 1.0f) << look;
        if (!row.overlay.empty()) {
            const uint32_t overlay = row.shown[1];
            const uint32_t base = row.shown[0];
            EXPECT_EQ(RegionOf(overlay), row.overlay);
            // The base look draws everywhere else.
            const RegionRect& o = row.overlay[0];
            EXPECT_EQ(AreaOf(base), 100 * 20 - static_cast<int64_t>(o.right - o.left) * (o.bottom - o.top));
        } else {
            for (uint32_t look : row.shown)
                EXPECT_TRUE(RegionOf(look).empty()) << look;
        }
    }
}

TEST_F(TextBoxLooksTest, TheSelectionOverlayIsClippedToTheTextAreaAndMadeWhole)
{
    struct Row {
        const char* name;
        float advance;
        int32_t first;
        int32_t last;
        double scroll;
        std::vector<RegionRect> overlay;
    };
    const Row rows[] = {
        // Cell 1 at 10.5, 6.5 wide: the left edge 11, the width 7, the right edge 18.
        {"fractional cells", 7.5f, 1, 1, 0.0, {{11, 2, 18, 15}}},
        // Characters 0 to 14 run from 3 to 152; scrolled by 50 they run from -47 to
        // 102 and are cut to the client area, 3 to 97.
        {"wider than the shown part", 10.0f, 0, 14, 50.0, {{3, 2, 97, 15}}},
        // Characters 6 and 7, from 63 to 82, scrolled by 50: 13 to 32.
        {"scrolled", 10.0f, 6, 7, 50.0, {{13, 2, 32, 15}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mMeasurerRCPtr->SetAdvance(row.advance);
        ASSERT_TRUE(Make(QSW("textBoxLight")));
        mBoxRCPtr->SetText(WString(QSW("abcdefghijklmnopqrst")));
        Focus();
        mBoxRCPtr->SetScrollOffset({row.scroll, 0.0});
        ASSERT_EQ(mBoxRCPtr->SelectRange(row.first, row.last), QS_S_OK);
        EXPECT_EQ(ShownLooks(), (std::vector<uint32_t>{3, 10}));
        EXPECT_EQ(RegionOf(10), row.overlay);
    }
}

// An empty region would let the overlay draw over the whole box.
TEST_F(TextBoxLooksTest, ASelectionScrolledOutOfSightShowsNoOverlay)
{
    ASSERT_TRUE(Make(QSW("textBoxLight")));
    mBoxRCPtr->SetText(WString(QSW("abcdefghijklmnopqrst")));
    Focus();
    ASSERT_EQ(mBoxRCPtr->SelectRange(0, 1), QS_S_OK);
    ASSERT_EQ(ShownLooks(), (std::vector<uint32_t>{3, 10}));
    mBoxRCPtr->SetScrollOffset({50.0, 0.0});
    EXPECT_EQ(ShownLooks(), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(RegionOf(3).empty());
}

TEST_F(TextBoxLooksTest, ALookListWithoutThePromptAndSelectionLooksShowsNeither)
{
    ASSERT_TRUE(Make(QSW("textBoxShortLooks")));
    ASSERT_EQ(mBoxRCPtr->GetLooks().GetCount(), 9u);
    // The prompt is read, but no look shows it, and the text stays empty.
    EXPECT_EQ(mBoxRCPtr->GetPromptText(), WString(QSW("Type here")));
    mBoxRCPtr->SetText(WString());
    EXPECT_EQ(mBoxRCPtr->UpdatePromptLook(), QS_S_FALSE);
    EXPECT_EQ(mBoxRCPtr->UpdateLookState(), QS_S_FALSE);
    EXPECT_EQ(ShownLooks(), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(mBoxRCPtr->GetLabelText().IsEmpty());
    for (uint32_t i = 0; i < mBoxRCPtr->GetLooks().GetCount(); ++i)
        EXPECT_TRUE(mBoxRCPtr->GetLooks()[i]->GetFontText()->GetText().IsEmpty()) << i;

    // A selection shows the focused look alone, with no region cut out of it.
    mBoxRCPtr->SetText(WString(QSW("abcd")));
    Focus();
    ASSERT_EQ(mBoxRCPtr->SelectRange(1, 2), QS_S_OK);
    EXPECT_EQ(ShownLooks(), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(RegionOf(3).empty());
}

TEST_F(TextBoxLooksTest, ThePromptComesBackWhenTheEmptiedBoxIsLeft)
{
    ASSERT_TRUE(Make(QSW("textBoxPrompt")));
    EXPECT_EQ(ShownLooks(), (std::vector<uint32_t>{2, 9}));
    EXPECT_EQ(mBoxRCPtr->GetLooks()[9]->GetFontText()->GetText(), WString(QSW("Type here")));
    Focus();
    mScene.Play({Character('x')});
    EXPECT_EQ(ShownLooks(), (std::vector<uint32_t>{3}));
    mScene.Play({KeyDown(0x08)});
    ASSERT_TRUE(mBoxRCPtr->GetLabelText().IsEmpty());
    EXPECT_EQ(ShownLooks(), (std::vector<uint32_t>{3}));
    Unfocus();
    EXPECT_EQ(ShownLooks(), (std::vector<uint32_t>{2, 9}));
}

TEST_F(TextBoxLooksTest, ASkinChangeKeepsTheTextAndTakesThePromptFromTheNewDescriptor)
{
    ASSERT_TRUE(Make(QSW("textBoxLight")));
    EXPECT_TRUE(mBoxRCPtr->GetPromptText().IsEmpty());
    mBoxRCPtr->SetText(WString(QSW("kept")));
    const RCPtr<LControlDescriptor> promptRCPtr =
        mScene.Factory()->FindControlDescriptor(WString(QSW("textBoxPrompt")), nullptr);
    ASSERT_TRUE(promptRCPtr);
    // A skin change gives the control the new descriptor's strings, then applies it.
    mBoxRCPtr->SetStringTableFromDescriptor(promptRCPtr);
    EXPECT_GE(mBoxRCPtr->ApplyDescriptor(promptRCPtr), 0);
    EXPECT_EQ(mBoxRCPtr->GetLabelText(), WString(QSW("kept")));
    EXPECT_EQ(mBoxRCPtr->GetPromptText(), WString(QSW("Type here")));
    EXPECT_EQ(mBoxRCPtr->GetLooks()[9]->GetFontText()->GetText(), WString(QSW("Type here")));
    EXPECT_EQ(ShownLooks(), (std::vector<uint32_t>{0}));
    mBoxRCPtr->SetText(WString());
    EXPECT_EQ(ShownLooks(), (std::vector<uint32_t>{2, 9}));

    // Applied again while empty: still the prompt, never the prompt as the text.
    EXPECT_GE(mBoxRCPtr->ApplyDescriptor(promptRCPtr), 0);
    EXPECT_TRUE(mBoxRCPtr->GetLabelText().IsEmpty());
    EXPECT_EQ(ShownLooks(), (std::vector<uint32_t>{2, 9}));
}

} // namespace TextBoxLooksTests
} // namespace QS
