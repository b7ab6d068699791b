// A control's looks and fonts: weights and the current look, look regions, bitmaps and
// label parts, fonts inherited from the parent and scaled for the display, the label's
// style and clipping, and the text fitting of the minimum size.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "tests/QSFramework/ControlBase/TestSkinWindowFixture.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/FontText.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestControl.h"
#include "tests/Support/TestSkin.h"

namespace QS {
namespace ControlLooksTests {

using TestSupport::TestApplication;

// Counts its repaints and font changes; its font inheritance and label overflow are set
// directly.
class LLooksControl : public TestSupport::LTestControl {
public:
    using LTestControl::LTestControl;

    // Builds the control without a descriptor, so it supplies an empty layout itself. A null
    // parent makes it stand alone; with a parent it takes part in that parent's font changes.
    static RCPtr<LLooksControl> Make(const RCPtr<LControl>& parentRCPtr, const WChar* name)
    {
        RCPtr<LLooksControl> controlRCPtr(new LLooksControl(WString(name)));
        controlRCPtr->mLayoutRCPtr = new LLayoutDescriptor;
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        return controlRCPtr;
    }

    // Counts the calls, not the areas. Setup calls may count too, so tests set the counter to 0
    // just before the step they measure.
    Result Invalidate(const DoubleRect& rect, bool clip) override
    {
        ++invalidations;
        return LControl::Invalidate(rect, clip);
    }
    // Counts without calling the base, so the font has to be read through GetFont and not from
    // anything a font change would set off.
    void OnFontChanged() override { ++fontChanges; }

    // A child takes over missing font properties from its parent in the tests below only after
    // this flag is set, so it comes before SetFontByName.
    void SetFontInherits(bool inherits) { mFontFlags.inheritsFromParent = inherits; }
    // Index 0 is the horizontal overflow, index 1 the vertical one; both take the kOverflow values
    // of LFontDescriptor.
    void SetOverflow(int32_t x, int32_t y)
    {
        mTextOverflow[0] = x;
        mTextOverflow[1] = y;
    }
    int invalidations = 0;
    int fontChanges = 0;
};

// A stretched part in one solid colour. It lets a look be built without any image, hence the empty
// ImageRef.
RCPtr<LVisualPartDescriptor> Fill(const Color& color)
{
    return LVisualPartDescriptor::CreateColorizer(LColorizer::Create(color, LColorizer::kSolid, Color(), 0, 0, 0, 0),
                                                  1, 1, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
}

// Docking to the four edges at once stretches the part over the full rectangle, whatever size the
// control has.
RCPtr<LDockedPart> FullClient()
{
    DockPlacement placement;
    placement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    return LDockedPart::Create(Fill(Color(1, 1, 1, 1)), placement);
}

// An edge lies at its relative part times the size plus its absolute part. On a width of 50,
// xEndRel 1 with xEndAbs -5 gives 45. Tests start from this full box and move single edges.
LookTextRect WholeRect()
{
    LookTextRect rect;
    rect.xEndRel = 1.0f;
    rect.yEndRel = 1.0f;
    return rect;
}

// A look that can show a label. Without a font descriptor it adds nothing to the control's font;
// without a part it has text but no colour, which the label style test needs.
RCPtr<LLook> TextLook(const LookTextRect& rect, const RCPtr<LFontDescriptor>& fontRCPtr = nullptr,
                      bool withPart = true)
{
    RCPtr<LLookTextDescriptor> textRCPtr(
        new LLookTextDescriptor(rect, withPart ? Fill(Color(0, 0, 0, 1)) : nullptr, fontRCPtr));
    return LLook::Create(LLookDescriptor::Create(LLookDescriptorBase::Create(FullClient(), nullptr, textRCPtr)),
                         false);
}

// A look without a text descriptor, so a label given to its control has nowhere to go in it.
RCPtr<LLook> PlainLook()
{
    return LLook::Create(LLookDescriptor::Create(LLookDescriptorBase::Create(FullClient(), nullptr, nullptr)), false);
}

// Weights given without repainting being counted.
void Weigh(LLooksControl& control, std::vector<float> weights)
{
    // Not exclusive, since an exclusive call would clear the weights given before it. The looks
    // must have been added already, as an index past them is refused.
    for (uint32_t i = 0; i < weights.size(); ++i)
        control.SetLookWeight(i, weights[i], false);
    control.invalidations = 0;
}

// One weight for each entry of the look list, in list order, so a comparison also checks how many
// looks there are.
std::vector<float> Weights(const LControl& control)
{
    std::vector<float> weights;
    for (uint32_t i = 0; i < control.GetLooks().GetCount(); ++i)
        weights.push_back(control.GetLookWeight(i));
    return weights;
}

// Adds nothing to the shared fixture. The font tests derive from it and bring the application they
// need.
class ControlLooksTest : public SkinModelTesting::SkinModelTest {};

TEST_F(ControlLooksTest, LookWeights)
{
    struct Case {
        const char* name;
        std::vector<float> before;
        uint32_t index;
        float weight;
        bool exclusive;
        Result result;
        std::vector<float> after;
        int invalidations;
    };
    // Weights outside 0 to 1 are ignored, not clamped, and still give QS_S_OK. Exclusive works
    // apart from that: with -0.5 for look 1, look 1 keeps its 0.5 while look 0 drops from 0.5 to
    // 0. Two weights changed by one call cost a single repaint.
    const Case cases[] = {
        {"a weight above 1 is ignored", {0.3f, 0.7f}, 0, 1.5f, false, QS_S_OK, {0.3f, 0.7f}, 0},
        {"exclusive selection", {0.3f, 0.7f}, 0, 1.0f, true, QS_S_OK, {1.0f, 0.0f}, 1},
        {"the weight it has", {0.3f, 0.7f}, 1, 0.7f, false, QS_S_OK, {0.3f, 0.7f}, 0},
        {"a negative weight is ignored, exclusive still clears the rest", {0.5f, 0.5f}, 1, -0.5f, true, QS_S_OK,
         {0.0f, 0.5f}, 1},
        {"exclusive with the rest at 0 already", {0.0f, 1.0f}, 1, 1.0f, true, QS_S_OK, {0.0f, 1.0f}, 0},
        {"an index past the weights", {0.3f, 0.7f}, 2, 1.0f, false, QS_E_INVALIDARG, {0.3f, 0.7f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LLooksControl> controlRCPtr = LLooksControl::Make(nullptr, QSW("control"));
        controlRCPtr->SetTestRect({0, 0, 30, 20});
        controlRCPtr->AddLook(PlainLook());
        controlRCPtr->AddLook(PlainLook());
        Weigh(*controlRCPtr, c.before);
        EXPECT_EQ(controlRCPtr->SetLookWeight(c.index, c.weight, c.exclusive), c.result);
        // The comparison is exact because weights are stored as given, without being normalised to
        // a sum of 1.
        EXPECT_EQ(Weights(*controlRCPtr), c.after);
        EXPECT_EQ(controlRCPtr->invalidations, c.invalidations);
    }
}

// GetLook and GetCurrentLookIndex part ways when no present look has weight: the index is then -1,
// while GetLook falls back to the first present look. With an empty first entry of weight 1 and b
// at 0, the index is -1 and the look is b.
TEST_F(ControlLooksTest, CurrentLookAndLookLookup)
{
    const RCPtr<LLook> a = PlainLook();
    const RCPtr<LLook> b = PlainLook();
    struct Case {
        const char* name;
        std::vector<RCPtr<LLook>> looks;
        std::vector<float> weights;
        // The index passed to GetLook. -1 asks for the current look, and 5, past the list, is
        // treated the same way. A valid index is taken literally, so an empty entry gives null and
        // not the fallback.
        int32_t index;
        // A plain pointer is enough, since a and b above keep the looks alive for the whole test.
        LLook* expected;
        int32_t current;
    };
    const Case cases[] = {
        {"no weight: the first present look", {a, b}, {0.0f, 0.0f}, -1, a.Get(), -1},
        {"no weight, first entry empty", {nullptr, b}, {0.0f, 0.0f}, -1, b.Get(), -1},
        {"the first look of positive weight", {a, b}, {0.0f, 0.5f}, -1, b.Get(), 1},
        {"an empty entry is never current", {nullptr, b}, {1.0f, 0.0f}, -1, b.Get(), -1},
        {"a valid index gives its entry", {a, b}, {0.0f, 0.5f}, 0, a.Get(), 1},
        {"a valid index of an empty entry", {nullptr, b}, {0.0f, 0.0f}, 0, nullptr, -1},
        {"an index past the looks", {a, b}, {0.0f, 0.0f}, 5, a.Get(), -1},
        {"no looks", {}, {}, -1, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LLooksControl> controlRCPtr = LLooksControl::Make(nullptr, QSW("control"));
        // Null looks are added too, because an empty entry still occupies an index and a weight.
        for (const RCPtr<LLook>& look : c.looks)
            controlRCPtr->AddLook(look);
        Weigh(*controlRCPtr, c.weights);
        EXPECT_EQ(controlRCPtr->GetLook(c.index).Get(), c.expected);
        EXPECT_EQ(controlRCPtr->GetCurrentLookIndex(), c.current);
    }
}

TEST_F(ControlLooksTest, LookNames)
{
    RCPtr<LLooksControl> controlRCPtr = LLooksControl::Make(nullptr, QSW("control"));
    controlRCPtr->AddLook(PlainLook());
    // An empty entry is still part of the list, so index 1 gets the ordinary name.
    controlRCPtr->AddLook(nullptr);
    EXPECT_EQ(controlRCPtr->GetLookName(1).ToUtf8().GetString(), std::string("Look Index 01:"));
    // Index 3 lies past the two entries and is named as undefined. Indices count from 0 and are
    // padded to two digits.
    EXPECT_EQ(controlRCPtr->GetLookName(3).ToUtf8().GetString(), std::string("Undefined Look Index 03:"));
}

TEST_F(ControlLooksTest, LookRegions)
{
    RCPtr<LLooksControl> controlRCPtr = LLooksControl::Make(nullptr, QSW("control"));
    controlRCPtr->SetTestRect({0, 0, 30, 20});
    LRegion corner;
    corner.AddRect({0, 0, 10, 10});
    // Without looks both calls are refused, so callers have to add the looks first.
    EXPECT_EQ(controlRCPtr->SetLookRegion(0, corner), QS_E_INVALIDARG);
    EXPECT_EQ(controlRCPtr->CombineLookRegions(0, 1), QS_E_INVALIDARG);

    controlRCPtr->AddLook(PlainLook());
    controlRCPtr->AddLook(PlainLook());
    controlRCPtr->invalidations = 0;
    EXPECT_EQ(controlRCPtr->SetLookRegion(1, corner), QS_S_OK);
    EXPECT_EQ(controlRCPtr->invalidations, 1);
    // Look 0 gets what look 1 leaves over: the control's 30 x 20 less the 10 x 10 corner. This
    // counts as one more repaint.
    EXPECT_EQ(controlRCPtr->CombineLookRegions(0, 1), QS_S_OK);
    EXPECT_EQ(controlRCPtr->invalidations, 2);
    const LRegion& rest = controlRCPtr->GetLooks()[0]->GetRegion();
    // The point in the corner is out, those to its right and below it are in. The last probe
    // starts at x = 30, just past the control's width, and shows that the remainder ends at the
    // control's edge.
    EXPECT_FALSE(rest.IntersectsRect({5, 5, 1, 1}, {0, 0}));
    EXPECT_TRUE(rest.IntersectsRect({15, 5, 1, 1}, {0, 0}));
    EXPECT_TRUE(rest.IntersectsRect({5, 15, 1, 1}, {0, 0}));
    EXPECT_FALSE(rest.IntersectsRect({30, 0, 1, 20}, {0, 0}));

    // Dropping a look's cache also drops its region, for that one look here and for the remaining
    // one in the call without an index.
    controlRCPtr->InvalidateLookCache(1);
    EXPECT_TRUE(controlRCPtr->GetLooks()[1]->GetRegion().IsEmpty());
    EXPECT_FALSE(controlRCPtr->GetLooks()[0]->GetRegion().IsEmpty());
    controlRCPtr->InvalidateLookCaches();
    EXPECT_TRUE(controlRCPtr->GetLooks()[0]->GetRegion().IsEmpty());
}

TEST_F(ControlLooksTest, LookBitmapsAndLabelParts)
{
    RCPtr<LLooksControl> controlRCPtr = LLooksControl::Make(nullptr, QSW("control"));
    controlRCPtr->SetTestRect({0, 0, 30, 20});
    const RCPtr<LBitmap> bitmapRCPtr = LBitmap::CreateFilledBitmap({2, 2}, Color(0, 1, 0, 1));
    const RCPtr<LVisualPart> partRCPtr = Fill(Color(0, 0, 1, 1))->GetVisualPart();
    // With no looks these calls answer QS_E_FAIL, not the QS_E_INVALIDARG that the region calls
    // give.
    EXPECT_EQ(controlRCPtr->SetLookBitmap(bitmapRCPtr, 0, 0), QS_E_FAIL);
    EXPECT_EQ(controlRCPtr->SetLookPart(partRCPtr, 0), QS_E_FAIL);

    controlRCPtr->AddLook(PlainLook());
    controlRCPtr->AddLook(PlainLook());
    // Look 1 becomes the current one and look 0 is hidden, which decides below who causes a
    // repaint.
    controlRCPtr->SelectLook(1);
    controlRCPtr->invalidations = 0;
    struct Step {
        const char* name;
        int32_t look;
        RCPtr<LBitmap> bitmap;
        Result result;
        // A running total since the counter was reset, not the number for the single step.
        int invalidations;
    };
    // The steps build on one another and must keep their order. Look 1 gets the bitmap, refuses it
    // a second time with 1, loses it through index -1, which means the current look, and then has
    // nothing left to lose.
    const Step steps[] = {
        {"a hidden look takes the bitmap without a repaint", 0, bitmapRCPtr, QS_S_OK, 0},
        {"the current look repaints", 1, bitmapRCPtr, QS_S_OK, 1},
        {"the same bitmap again changes nothing", 1, bitmapRCPtr, 1, 1},
        {"taking it out repaints", -1, nullptr, QS_S_OK, 2},
        {"nothing to take out", 1, nullptr, 1, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(controlRCPtr->SetLookBitmap(step.bitmap, 0, step.look), step.result);
        EXPECT_EQ(controlRCPtr->invalidations, step.invalidations);
    }
    // Index -1 reached only the current look, so the hidden look 0 still has the bitmap of the
    // first step.
    EXPECT_TRUE(controlRCPtr->GetLooks()[0]->GetBitmapPart());
    EXPECT_FALSE(controlRCPtr->GetLooks()[1]->GetBitmapPart());

    // Only the hidden look 0 had a bitmap to give up. The call therefore reports a change, but the
    // count stays at 2 as nothing visible differs.
    EXPECT_EQ(controlRCPtr->SetLookBitmapAll(nullptr, 0), QS_S_OK);
    EXPECT_FALSE(controlRCPtr->GetLooks()[0]->GetBitmapPart());
    EXPECT_EQ(controlRCPtr->invalidations, 2);
    // Both looks change, but one of them is current, so a single repaint is enough.
    EXPECT_EQ(controlRCPtr->SetLookBitmapAll(bitmapRCPtr, 0), QS_S_OK);
    EXPECT_TRUE(controlRCPtr->GetLooks()[0]->GetBitmapPart());
    EXPECT_TRUE(controlRCPtr->GetLooks()[1]->GetBitmapPart());
    EXPECT_EQ(controlRCPtr->invalidations, 3);

    // Unlike a bitmap, a part cannot be taken out by passing null.
    EXPECT_EQ(controlRCPtr->SetLookPart(nullptr, 1), QS_E_INVALIDARG);
    EXPECT_EQ(controlRCPtr->SetLookPart(partRCPtr, 1), QS_S_OK);
    EXPECT_EQ(controlRCPtr->GetLooks()[1]->GetTextPart().Get(), partRCPtr.Get());
    // Setting the part does not repaint by itself even though look 1 is the current look; a caller
    // who wants it seen has to invalidate.
    EXPECT_EQ(controlRCPtr->invalidations, 3);
}

class ControlFontTest : public ControlLooksTest {
protected:
    // Created along with the fixture, so it exists before a test body asks for a font or opens a
    // window.
    RCPtr<TestApplication> mAppRCPtr{new TestApplication};
};

TEST_F(ControlFontTest, InheritedFontIsTheParentsFont)
{
    RCPtr<LLooksControl> parentRCPtr = LLooksControl::Make(nullptr, QSW("parent"));
    const RCPtr<LFont> fontRCPtr = LFont::Get(QSW("DejaVu Sans"), 11.0f, LFont::kItalic);
    EXPECT_EQ(parentRCPtr->SetFont(fontRCPtr), QS_S_OK);
    RCPtr<LLooksControl> childRCPtr = LLooksControl::Make(parentRCPtr, QSW("child"));
    childRCPtr->SetFontInherits(true);
    // An empty name, size 0 and style -1 each mean "not given", so everything comes from the
    // parent and the child ends up with the very same font object.
    EXPECT_EQ(childRCPtr->SetFontByName(WString(), 0.0f, -1, false), QS_S_OK);
    EXPECT_EQ(childRCPtr->GetFont().Get(), fontRCPtr.Get());

    // The parent's new font reaches the child that inherits all of it.
    const RCPtr<LFont> boldRCPtr = LFont::Get(QSW("DejaVu Serif"), 14.0f, LFont::kBold);
    EXPECT_EQ(parentRCPtr->SetFont(boldRCPtr), QS_S_OK);
    EXPECT_EQ(childRCPtr->GetFont().Get(), boldRCPtr.Get());
    // One change from SetFontByName and one passed down by the parent.
    EXPECT_EQ(childRCPtr->fontChanges, 2);
    // The font it has already gives 1 and null is refused. Neither counts as a change, so the
    // parent's total stays at its two real ones.
    EXPECT_EQ(parentRCPtr->SetFont(boldRCPtr), 1);
    EXPECT_EQ(parentRCPtr->SetFont(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(parentRCPtr->fontChanges, 2);
}

TEST_F(ControlFontTest, SizesFollowTheDisplayScale)
{
    struct Case {
        const char* name;
        float scale;
        float size;
        bool relative;
        float expected;
    };
    // Only an absolute size is multiplied by the scale: 10 * 1.5 = 15. A relative one multiplies
    // the parent's font, which is in display units already, so 2 * 12 = 24 and not 36. Size 0
    // takes the parent's 12 as it is.
    const Case cases[] = {
        {"10 points unscaled", 1.0f, 10.0f, false, 10.0f},
        {"10 points at scale 1.5", 1.5f, 10.0f, false, 15.0f},
        {"twice the parent's 12 at scale 1.5", 1.5f, 2.0f, true, 24.0f},
        {"the parent's size at scale 1.5", 1.5f, 0.0f, false, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TestWindow& window = mAppRCPtr->OpenWindow();
        window.rootRCPtr->SetDpi(static_cast<uint32_t>(96 * c.scale), static_cast<uint32_t>(96 * c.scale));
        RCPtr<LLooksControl> parentRCPtr = LLooksControl::Make(nullptr, QSW("parent"));
        parentRCPtr->SetTestRootWindow(window.rootRCPtr);
        // A font object set directly keeps its size at any scale, so the parent has 12 in each
        // case.
        parentRCPtr->SetFont(LFont::Get(QSW("DejaVu Sans"), 12.0f, 0));
        RCPtr<LLooksControl> childRCPtr = LLooksControl::Make(parentRCPtr, QSW("child"));
        childRCPtr->SetFontInherits(true);
        childRCPtr->SetFontByName(QSW("DejaVu Sans"), c.size, 0, c.relative);
        ASSERT_TRUE(childRCPtr->GetFont());
        EXPECT_EQ(childRCPtr->GetFont()->GetSize(), c.expected);
        // Refreshing divides an absolute size by the scale before it is scaled again.
        childRCPtr->RefreshFont();
        EXPECT_EQ(childRCPtr->GetFont()->GetSize(), c.expected);
        // A second refresh shows that the size does not drift: 15 / 1.5 = 10, and 10 * 1.5 = 15
        // again. Without the division it would grow with each refresh.
        childRCPtr->RefreshFont();
        EXPECT_EQ(childRCPtr->GetFont()->GetSize(), c.expected);
        parentRCPtr->SetTestRootWindow(nullptr);
    }
}

TEST_F(ControlFontTest, LooksTakeTheFontAndTheLabel)
{
    RCPtr<LLooksControl> controlRCPtr = LLooksControl::Make(nullptr, QSW("control"));
    // The looks are there before font and label are set, so the test shows that both are passed on
    // to existing looks. The plain look beside it has no text and must not get in the way.
    controlRCPtr->AddLook(TextLook(WholeRect()));
    controlRCPtr->AddLook(PlainLook());
    const RCPtr<LFont> fontRCPtr = LFont::Get(QSW("DejaVu Sans"), 12.0f, 0);
    controlRCPtr->SetFont(fontRCPtr);
    controlRCPtr->SetLabelText(WString(QSW("Hello")), false);
    const RCPtr<LFontText>& textRCPtr = controlRCPtr->GetLooks()[0]->GetFontText();
    ASSERT_TRUE(textRCPtr);
    // The look shares the control's font object instead of making one of its own.
    EXPECT_EQ(textRCPtr->GetFont().Get(), fontRCPtr.Get());
    EXPECT_EQ(textRCPtr->GetText().ToUtf8().GetString(), std::string("Hello"));
}

TEST_F(ControlFontTest, LabelClippingComparesTheFirstLineWithTheTextBox)
{
    // The recording renderer measures 8 pixels a unit at 12 points.
    LookTextRect rect = WholeRect();
    // On the control's width of 50 the text box runs from 5 to 45 and is 40 wide.
    rect.xStartAbs = 5;
    rect.xEndAbs = -5;
    struct Case {
        const char* name;
        const WChar* label;
        float weight;
        bool clipped;
    };
    // Five letters need 5 * 8 = 40 and fit exactly, so equality is not clipping; a sixth makes it
    // 48. With weight 0 there is no current look to measure in, and the answer is false even for
    // the long label.
    const Case cases[] = {
        {"40 pixels in 40", QSW("Hello"), 1.0f, false},
        {"48 pixels in 40", QSW("Hello!"), 1.0f, true},
        {"no current look", QSW("Hello!"), 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LLooksControl> controlRCPtr = LLooksControl::Make(nullptr, QSW("control"));
        controlRCPtr->SetTestRect({0, 0, 50, 20});
        controlRCPtr->AddLook(TextLook(rect));
        controlRCPtr->SetLookWeight(0, c.weight, false);
        controlRCPtr->SetFont(LFont::Get(QSW("DejaVu Sans"), 12.0f, 0));
        controlRCPtr->SetLabelText(WString(c.label), false);
        EXPECT_EQ(controlRCPtr->IsLabelTextClipped(), c.clipped);
    }
    RCPtr<LLooksControl> plainRCPtr = LLooksControl::Make(nullptr, QSW("plain"));
    plainRCPtr->AddLook(PlainLook());
    plainRCPtr->SelectLook(0);
    plainRCPtr->SetLabelText(WString(QSW("Hello")), false);
    // A current look without text cannot clip anything, whatever the label is.
    EXPECT_FALSE(plainRCPtr->IsLabelTextClipped());
}

TEST_F(ControlFontTest, LabelStyleMergesTheShownLooksFontOverTheControls)
{
    // This font gives a family, a relative size and a vertical overflow. Style and horizontal
    // overflow are left out, so they have to come from the control.
    RCPtr<LFontDescriptor> lookFontRCPtr(new LFontDescriptor());
    lookFontRCPtr->SetFamily(QSW("DejaVu Serif"));
    lookFontRCPtr->SetSize(2.0f);
    lookFontRCPtr->SetSizeIsRelative(true);
    lookFontRCPtr->SetYOverflow(LFontDescriptor::kOverflowWrap);
    RCPtr<LLooksControl> controlRCPtr = LLooksControl::Make(nullptr, QSW("control"));
    controlRCPtr->SetOverflow(LFontDescriptor::kOverflowExpand, LFontDescriptor::kOverflowClip);
    controlRCPtr->AddLook(TextLook(WholeRect()));
    controlRCPtr->AddLook(TextLook(WholeRect(), lookFontRCPtr));
    controlRCPtr->AddLook(TextLook(WholeRect(), nullptr, false));
    controlRCPtr->SetFont(LFont::Get(QSW("DejaVu Sans"), 12.0f, LFont::kBold));

    // The highest weighted look with text counts: look 1, then look 0.
    Weigh(*controlRCPtr, {1.0f, 1.0f, 0.0f});
    RCPtr<LLookTextDescriptor> styleRCPtr = controlRCPtr->GetLabelTextStyle();
    ASSERT_TRUE(styleRCPtr);
    const LFontDescriptor& merged = *styleRCPtr->GetFont();
    EXPECT_EQ(merged.GetFamily().ToUtf8().GetString(), std::string("DejaVu Serif"));
    // The relative size 2 is resolved against the control's 12 points, giving 24. Bold and the
    // horizontal overflow come from the control, while the look's vertical wrap replaces the
    // control's clip.
    EXPECT_EQ(merged.GetSize(), 24.0f);
    EXPECT_EQ(merged.GetStyle(), LFont::kBold);
    EXPECT_EQ(merged.GetXOverflow(), LFontDescriptor::kOverflowExpand);
    EXPECT_EQ(merged.GetYOverflow(), LFontDescriptor::kOverflowWrap);
    EXPECT_EQ(styleRCPtr->GetPart().Get(), controlRCPtr->GetLooks()[1]->GetTextDescriptor()->GetPart().Get());

    // A shown look with text but no colour part gives no style.
    Weigh(*controlRCPtr, {1.0f, 0.0f, 1.0f});
    EXPECT_FALSE(controlRCPtr->GetLabelTextStyle());
    Weigh(*controlRCPtr, {0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(controlRCPtr->GetLabelTextStyle());
}

// ComputeMinSize grows a control with an absolute minimum of 0 to its label. The label
// "Hello world" is 88 pixels wide in one line (8 a unit) and 17 high a line.
class TextFittingTest : public ControlFontTest {
protected:
    // Position and size as ComputeMinSize left them, its result, which is 1 if the size grew and 0
    // otherwise, and whether the label wraps afterwards.
    struct Fitting {
        DoublePoint position;
        DoublePoint size;
        int32_t result;
        bool wrapAfter;
    };

    // Runs one fitting on a fresh control. The overflows, the maximum and the anchor steer
    // ComputeMinSize; the maximum is in logical units, and 0 stands for no maximum.
    Fitting Fit(const LookTextRect& rect, float scale, int32_t xOverflow, int32_t yOverflow, double maxWidth = 0.0,
                float anchor = 0.0f)
    {
        TestSupport::TestWindow& window = mAppRCPtr->OpenWindow();
        window.rootRCPtr->SetDpi(static_cast<uint32_t>(96 * scale), static_cast<uint32_t>(96 * scale));
        RCPtr<LLooksControl> controlRCPtr = LLooksControl::Make(nullptr, QSW("control"));
        controlRCPtr->SetTestRootWindow(window.rootRCPtr);
        controlRCPtr->Layout().maxSize[0].absOffset = maxWidth;
        controlRCPtr->Layout().position[0].anchor = anchor;
        controlRCPtr->SetOverflow(xOverflow, yOverflow);
        RCPtr<LLook> lookRCPtr = TextLook(rect);
        // The scale is handed to the look directly and affects the text box's absolute insets.
        lookRCPtr->SetScale(scale);
        controlRCPtr->AddLook(lookRCPtr);
        controlRCPtr->SelectLook(0);
        // The font goes straight to the look and is not scaled, so the label measures 88 pixels at
        // either scale and the cases differ only in box and maximum.
        lookRCPtr->SetLabelFont(LFont::Get(QSW("DejaVu Sans"), 12.0f, 0));
        lookRCPtr->SetLabelText(WString(QSW("Hello world")));
        // The look wraps when the label's horizontal overflow is wrap.
        lookRCPtr->GetFontText()->SetWrap(xOverflow == LFontDescriptor::kOverflowWrap);
        // Starts at (100, 10) with 50 x 20 pixels. ComputeMinSize works on both points in place.
        Fitting fitting{{100.0, 10.0}, {50.0, 20.0}, 0, false};
        fitting.result = LLayoutDescriptor::ComputeMinSize(*controlRCPtr, fitting.position, fitting.size);
        // Read after the call, since a width stopped by the maximum switches wrapping on.
        fitting.wrapAfter = lookRCPtr->GetFontText()->GetWrap();
        controlRCPtr->SetTestRootWindow(nullptr);
        return fitting;
    }
};

TEST_F(TextFittingTest, WidthGrowsToTheWidestLine)
{
    // A box of 5 to 45 at scale 1. At 1.5 the insets are 7.5 each, so it runs from 7.5 to 42.5 and
    // is 35 wide.
    LookTextRect inset = WholeRect();
    inset.xStartAbs = 5;
    inset.xEndAbs = -5;
    LookTextRect half = WholeRect();
    half.xEndRel = 0.5f;
    LookTextRect fixed = WholeRect();
    // The end no longer depends on the width: the box is 40 wide at any size. Growing the control
    // could not make room, so it is left alone.
    fixed.xEndRel = 0.0f;
    fixed.xEndAbs = 40;
    struct Case {
        const char* name;
        LookTextRect rect;
        float scale;
        double maxWidth;
        float anchor;
        double width;
        double x;
        bool wrap;
    };
    // The growth is the missing width divided by the share of the control the box takes, 63 / 0.5
    // = 126 for the half box. The anchor decides where it goes: with 0.5, half of the 48 moves the
    // left edge from 100 to 76. A maximum is multiplied by the scale first, so 80 at 1.5 is 120
    // and does not stop the 103.
    const Case cases[] = {
        // 40 of 50 for the text: 48 more.
        {"inset box at scale 1", inset, 1.0f, 0.0, 0.0f, 98.0, 100.0, false},
        // 35 of 50: 53 more.
        {"inset box at scale 1.5", inset, 1.5f, 0.0, 0.0f, 103.0, 100.0, false},
        {"a centred control grows both ways", inset, 1.0f, 0.0, 0.5f, 98.0, 76.0, false},
        // The box takes half of every pixel: 63 more for it, 126 for the control.
        {"a box of half the width", half, 1.0f, 0.0, 0.0f, 176.0, 100.0, false},
        {"a box of absolute edges does not grow with the control", fixed, 1.0f, 0.0, 0.0f, 50.0, 100.0, false},
        {"an absolute maximum stops the width and wraps the label", inset, 1.0f, 60.0, 0.0f, 60.0, 100.0, true},
        // 60 at scale 1.5 is 90 pixels, not 60.
        {"the maximum is scaled like the minimum", inset, 1.5f, 60.0, 0.0f, 90.0, 100.0, true},
        {"a scaled maximum above the text's width", inset, 1.5f, 80.0, 0.0f, 103.0, 100.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fitting fitting = Fit(c.rect, c.scale, LFontDescriptor::kOverflowExpand, LFontDescriptor::kOverflowClip,
                                    c.maxWidth, c.anchor);
        EXPECT_EQ(fitting.size.x, c.width);
        EXPECT_EQ(fitting.position.x, c.x);
        // The vertical overflow is clip, so the height stays at 20 even where the maximum made the
        // label wrap into more lines.
        EXPECT_EQ(fitting.size.y, 20.0);
        EXPECT_EQ(fitting.result, c.width > 50.0 ? 1 : 0);
        EXPECT_EQ(fitting.wrapAfter, c.wrap);
    }
}

TEST_F(TextFittingTest, HeightGrowsToTheLines)
{
    // The insets leave 2 to 18, which is 16, at scale 1. At 1.5 they are 3 each and leave 3 to 17,
    // which is 14. The box keeps the full width of 50.
    LookTextRect inset = WholeRect();
    inset.yStartAbs = 2;
    inset.yEndAbs = -2;
    // A box of 0 to 16 that does not follow the height, so growing the control would gain the text
    // nothing.
    LookTextRect fixed = WholeRect();
    fixed.yEndRel = 0.0f;
    fixed.yEndAbs = 16;
    struct Case {
        const char* name;
        LookTextRect rect;
        float scale;
        int32_t xOverflow;
        int32_t yOverflow;
        double height;
    };
    // The height grows by what the lines lack: 34 - 16 = 18 gives 38, 34 - 14 = 20 gives 40, and
    // 17 - 16 = 1 gives 21. Vertical wrap and expand both let it grow; clip does not.
    const Case cases[] = {
        // Wrapped to 50: "Hello" and "world", 34 high in a box of 16.
        {"wrapped lines at scale 1", inset, 1.0f, LFontDescriptor::kOverflowWrap, LFontDescriptor::kOverflowWrap, 38.0},
        // The box is 14 high at scale 1.5.
        {"wrapped lines at scale 1.5", inset, 1.5f, LFontDescriptor::kOverflowWrap, LFontDescriptor::kOverflowExpand,
         40.0},
        // One line of 17 in 16.
        {"one line expands by a pixel", inset, 1.0f, LFontDescriptor::kOverflowClip, LFontDescriptor::kOverflowExpand,
         21.0},
        {"a clipping label leaves the height", inset, 1.0f, LFontDescriptor::kOverflowWrap,
         LFontDescriptor::kOverflowClip, 20.0},
        {"a box of absolute edges does not grow with the control", fixed, 1.0f, LFontDescriptor::kOverflowWrap,
         LFontDescriptor::kOverflowWrap, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fitting fitting = Fit(c.rect, c.scale, c.xOverflow, c.yOverflow);
        EXPECT_EQ(fitting.size.y, c.height);
        // Neither wrap nor clip as horizontal overflow widens the control, although the label
        // needs 88 in one line.
        EXPECT_EQ(fitting.size.x, 50.0);
        EXPECT_EQ(fitting.result, c.height > 20.0 ? 1 : 0);
    }
}


// Controls made from the test skin in a window: their looks come from the look lists,
// follow the control's size and the display scale, and carry the control's font and
// label; a skin switch builds them anew.
class SkinLooksTest : public SkinModelTesting::TestSkinWindowTest {
protected:

    // Every present look laid out for the control's size at the control's scale.
    static void ExpectLooksFollow(const LControl& control)
    {
        const IntPoint size = control.GetRect().GetSize();
        for (uint32_t i = 0; i < control.GetLooks().GetCount(); ++i) {
            SCOPED_TRACE(i);
            // Empty entries are part of a look list and have nothing to check, so they are
            // skipped.
            if (const RCPtr<LLook>& lookRCPtr = control.GetLooks()[i]) {
                EXPECT_EQ(lookRCPtr->GetSize(), size);
                EXPECT_EQ(lookRCPtr->GetScale(), control.GetScale());
            }
        }
    }
};

TEST_F(SkinLooksTest, LooksFollowTheControlAtEachScale)
{
    for (const uint32_t dpi : {96u, 144u}) {
        SCOPED_TRACE(dpi);
        RCPtr<LControl> mainRCPtr = OpenRoot(QSW("main"), dpi);
        ASSERT_TRUE(mainRCPtr);
        // panelLook and an empty entry; the first is selected.
        ASSERT_EQ(mainRCPtr->GetLooks().GetCount(), 2u);
        EXPECT_FALSE(mainRCPtr->GetLooks()[1]);
        EXPECT_EQ(mainRCPtr->GetCurrentLookIndex(), 0);
        ExpectLooksFollow(*mainRCPtr);
        const DoubleRect rect = mainRCPtr->GetRect();
        // Index -1 is the current look. The rectangle starts at 0, 0 because it is relative to the
        // control and not to its parent.
        EXPECT_EQ(mainRCPtr->GetLookClientRect(-1), (DoubleRect{0.0, 0.0, rect.width, rect.height}));
        // "Test Sans" 10 points bold, scaled for the display; the knob inherits it.
        ASSERT_TRUE(mainRCPtr->GetFont());
        EXPECT_EQ(mainRCPtr->GetFont()->GetFace().ToUtf8().GetString(), std::string("Test Sans"));
        // 10 points stay 10 at 96 DPI and become 15 at 144.
        EXPECT_EQ(mainRCPtr->GetFont()->GetSize(), 10.0f * static_cast<float>(dpi) / 96.0f);
        EXPECT_EQ(mainRCPtr->GetFont()->GetStyle(), LFont::kBold);
        const RCPtr<LControl>& knobRCPtr = mainRCPtr->GetChild(QSW("knob"));
        ASSERT_TRUE(knobRCPtr);
        EXPECT_EQ(knobRCPtr->GetFont().Get(), mainRCPtr->GetFont().Get());
        ASSERT_EQ(knobRCPtr->GetLooks().GetCount(), 1u);
        ExpectLooksFollow(*knobRCPtr);

        // The compact skin's looks are new ones, laid out for the compact size.
        const RCPtr<LLook> oldLookRCPtr = mainRCPtr->GetLooks()[0];
        mFactoryRCPtr->SetCurrentSkinIndex(1);
        // The skin index alone does not touch controls that exist already; applying it to the root
        // does. The looks are examined after Settle().
        mFactoryRCPtr->ApplySkinToRoot(mainRCPtr);
        Settle();
        ASSERT_TRUE(mainRCPtr->GetLooks()[0]);
        EXPECT_NE(mainRCPtr->GetLooks()[0].Get(), oldLookRCPtr.Get());
        EXPECT_EQ(mainRCPtr->GetCurrentLookIndex(), 0);
        ExpectLooksFollow(*mainRCPtr);
        ExpectLooksFollow(*mainRCPtr->GetChild(QSW("knob")));
        // Back to the first skin, since the factory is shared by both passes and the next one must
        // start from the same skin as this one did.
        mFactoryRCPtr->SetCurrentSkinIndex(0);
        mWindow->rootRCPtr->SetRootControl(nullptr);
    }
}

TEST_F(SkinLooksTest, LabelLookCarriesTheControlsLabelAndFont)
{
    RCPtr<LControl> toolTipRCPtr = OpenRoot(QSW("toolTip"), 144);
    ASSERT_TRUE(toolTipRCPtr);
    ASSERT_EQ(toolTipRCPtr->GetLooks().GetCount(), 1u);
    // Taken before the text is set, so the check below shows that the look's existing text object
    // is updated.
    const RCPtr<LFontText>& textRCPtr = toolTipRCPtr->GetLooks()[0]->GetFontText();
    ASSERT_TRUE(textRCPtr);
    // The look holds the control's own font object, which is scaled for 144 DPI already, so it
    // must not scale it again.
    EXPECT_EQ(textRCPtr->GetFont().Get(), toolTipRCPtr->GetFont().Get());
    toolTipRCPtr->SetText(WString(QSW("Level in dB")));
    EXPECT_EQ(textRCPtr->GetText().ToUtf8().GetString(), std::string("Level in dB"));
    ExpectLooksFollow(*toolTipRCPtr);
    mWindow->rootRCPtr->SetRootControl(nullptr);
}

TEST_F(SkinLooksTest, ADisplayScaleChangeReachesTheLooks)
{
    RCPtr<LControl> toolTipRCPtr = OpenRoot(QSW("toolTip"), 96);
    ASSERT_TRUE(toolTipRCPtr);
    ASSERT_TRUE(toolTipRCPtr->GetFont());
    // The size at 96 DPI, to compare with after the change: 144 / 96 makes it 1.5 times as large.
    const float size = toolTipRCPtr->GetFont()->GetSize();
    // Here the DPI changes while the control is showing, whereas the tests above choose it when
    // the window is opened.
    mWindow->rootRCPtr->SetDpi(144, 144);
    Settle();
    EXPECT_EQ(toolTipRCPtr->GetFont()->GetSize(), size * 1.5f);
    ExpectLooksFollow(*toolTipRCPtr);
    EXPECT_EQ(toolTipRCPtr->GetLooks()[0]->GetScale(), 1.5f);
    // A new size means a new font object. The look must have been given that one and not keep the
    // font of the old scale.
    EXPECT_EQ(toolTipRCPtr->GetLooks()[0]->GetFontText()->GetFont().Get(), toolTipRCPtr->GetFont().Get());
    mWindow->rootRCPtr->SetRootControl(nullptr);
}

} // namespace ControlLooksTests
} // namespace QS
