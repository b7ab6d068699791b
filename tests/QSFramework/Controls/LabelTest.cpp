// The label over the standard skin's "labels": "label" (looks 0 to 3, tab stop 1,
// "Plain" and the keys "LABEL.LOOK." 2, 3, x, 1 and 01), "fitting" and "clippedLabel".
#include <gtest/gtest.h>

#include <string>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Label.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace LabelTests {

using TestSupport::Utf8;

class LabelTest : public ::testing::Test {
protected:
    RCPtr<LLabel> MakeLabel(const char* name)
    {
        RCPtr<LControl> labelsRCPtr = mScene.Create(QSW("labels"));
        RCPtr<LLabel> labelRCPtr = mScene.Find<LLabel>(labelsRCPtr, name);
        EXPECT_TRUE(labelRCPtr) << name;
        return labelRCPtr;
    }

    TestSupport::StandardControlScene mScene;
};

// Selecting a look applies the texts of the keys whose suffix reads as its index, in key
// order (01, 1, 2, 3, x), so the later of 01 and 1 wins and "x" counts as 0.
TEST_F(LabelTest, SelectingALookAppliesItsTextsInKeyOrder)
{
    struct Row {
        const char* name;
        uint32_t look;
        const WChar* removedKey; // taken out of the table first, or null
        Result result;
        const char* text;
        int32_t currentLook;
    };
    const Row kRows[] = {
        {"look 2: only its own key", 2, nullptr, QS_S_OK, "two", 2},
        {"look 3", 3, nullptr, QS_S_OK, "three", 3},
        {"look 0: the suffix without digits", 0, nullptr, QS_S_OK, "zero", 0},
        {"look 1: 01 then 1, the later wins", 1, nullptr, QS_S_OK, "one-a", 1},
        {"look 3 without its key keeps the text", 3, QSW("LABEL.LOOK.3"), QS_S_OK, "before", 3},
        {"a look the label does not have", 4, nullptr, QS_E_INVALIDARG, "before", 0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        RCPtr<LLabel> labelRCPtr = MakeLabel("label");
        ASSERT_TRUE(labelRCPtr);
        if (row.removedKey != nullptr) {
            LStringTable::Entry entry;
            ASSERT_EQ(labelRCPtr->GetStringTable()->RemoveEntry(row.removedKey, entry), QS_S_OK);
        }
        labelRCPtr->SetText(WString(QSW("before")));

        EXPECT_EQ(labelRCPtr->SelectLook(row.look), row.result);

        EXPECT_EQ(Utf8(labelRCPtr->GetLabelText()), row.text);
        EXPECT_EQ(labelRCPtr->GetCurrentLookIndex(), row.currentLook);
    }
}

// A new label is shown in look 0, and so with the text of look 0's key.
TEST_F(LabelTest, ANewLabelShowsTheTextOfLookZero)
{
    RCPtr<LLabel> labelRCPtr = MakeLabel("label");
    ASSERT_TRUE(labelRCPtr);
    EXPECT_EQ(labelRCPtr->GetCurrentLookIndex(), 0);
    EXPECT_EQ(Utf8(labelRCPtr->GetLabelText()), "zero");
    EXPECT_EQ(Utf8(MakeLabel("fitting")->GetLabelText()), "Fits");
}

// The tooltip is the label's whole text while it does not fit, else its own tooltip.
TEST_F(LabelTest, AClippedTextIsTheToolTip)
{
    struct Row {
        const char* label;
        const WChar* text; // set first, or null for the skin's
        const char* toolTip;
    };
    const Row kRows[] = {
        {"fitting", nullptr, "Fitting label"},
        {"clippedLabel", nullptr, "A text far wider than its label"},
        {"clippedLabel", QSW("ok"), "Clipped label"},
        {"fitting", QSW("A text far wider than the label is"), "A text far wider than the label is"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.label) + (row.text != nullptr ? " with a new text" : ""));
        RCPtr<LLabel> labelRCPtr = MakeLabel(row.label);
        ASSERT_TRUE(labelRCPtr);
        if (row.text != nullptr)
            labelRCPtr->SetText(WString(row.text));
        EXPECT_EQ(Utf8(labelRCPtr->GetToolTipText()), row.toolTip);
    }
}

// "label" has tab stop 1 in the skin; it still never takes the focus, also after the
// skin is applied to it again.
TEST_F(LabelTest, NeverFocusableWhateverItsTabStop)
{
    RCPtr<LLabel> labelRCPtr = MakeLabel("label");
    ASSERT_TRUE(labelRCPtr);
    ASSERT_EQ(labelRCPtr->GetDescriptor()->GetLayout()->tabStop, 1);
    for (const bool reapplied : {false, true}) {
        SCOPED_TRACE(reapplied ? "after the skin again" : "as made");
        if (reapplied)
            labelRCPtr->ApplyDescriptor(labelRCPtr->GetDescriptor());
        EXPECT_FALSE(labelRCPtr->IsFocusable());
        EXPECT_LT(labelRCPtr->GetLayout()->tabStop, 0);
        EXPECT_FALSE(labelRCPtr->IsFocusCandidate());
        labelRCPtr->SetFocus(true);
        EXPECT_NE(mScene.Window().rootRCPtr->GetFocusControl().Get(), labelRCPtr.Get());
    }
}

// A label whose text may spill over an axis (overflow other than clip) prefers the extent
// its text needs there; one that clips prefers its minimum. Asking lays the label out
// without a size of its own and puts it back. The label is 300 x 40 with minimums of
// 10, in the skin's DejaVu Sans 9 at 96 DPI, look 0's text box spanning the label:
// "Volume" measures 36 wide and one line of 13 high on the window's renderer.
TEST_F(LabelTest, PreferredExtentIsTheTextsWhereTheTextDoesNotClip)
{
    struct Row {
        const char* name;
        int32_t xOverflow;
        int32_t yOverflow;
        double preferredWidth;
        double preferredHeight;
    };
    const Row kRows[] = {
        {"clips on both axes: the minimums", LFontDescriptor::kOverflowClip, LFontDescriptor::kOverflowClip, 10, 10},
        {"expands sideways: the text's width", LFontDescriptor::kOverflowExpand, LFontDescriptor::kOverflowClip, 36,
         10},
        {"expands downwards: the text's height", LFontDescriptor::kOverflowClip, LFontDescriptor::kOverflowExpand, 10,
         13},
        {"expands both ways", LFontDescriptor::kOverflowExpand, LFontDescriptor::kOverflowExpand, 36, 13},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        RCPtr<LLayoutDescriptor> layoutRCPtr = TestSupport::FixedLayout(0, 0, 300, 40);
        layoutRCPtr->minSize[0].absOffset = 10;
        layoutRCPtr->minSize[1].absOffset = 10;
        RCPtr<LControlDescriptor> descriptorRCPtr =
            TestSupport::ControlSpec(QSW("Framework.Label"), QSW("caption"))
                .Layout(layoutRCPtr)
                .Text(QSW("LABEL"), QSW("Volume"))
                .Looks({LLookDescriptorBase::Find(WString(QSW("look0")), false)})
                .Build();
        RCPtr<LFontDescriptor> fontRCPtr(new LFontDescriptor());
        fontRCPtr->SetXOverflow(row.xOverflow);
        fontRCPtr->SetYOverflow(row.yOverflow);
        descriptorRCPtr->SetFont(fontRCPtr);
        RCPtr<LControl> labelRCPtr;
        mScene.Factory()->CreateChildControl(labelRCPtr, descriptorRCPtr, mScene.Root());
        mScene.Settle();
        ASSERT_TRUE(labelRCPtr);
        ASSERT_EQ(Utf8(labelRCPtr->GetLabelText()), "Volume");

        EXPECT_EQ(labelRCPtr->GetPreferredExtent(0), row.preferredWidth);
        EXPECT_EQ(labelRCPtr->GetPreferredExtent(1), row.preferredHeight);
        EXPECT_EQ(labelRCPtr->GetRect(), (DoubleRect{0, 0, 300, 40}));
        EXPECT_EQ(labelRCPtr->GetLayout()->size[0].absOffset, 300.0);
        labelRCPtr->Destroy();
    }
}

} // namespace LabelTests
} // namespace QS
