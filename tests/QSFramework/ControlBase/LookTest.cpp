// Looks: frame pieces and the client area placed for a size and display scale, the label
// box, label text and font changes, drawing per dirty rectangle, the colour under a
// point, and label parts the renderers cannot fill.
#include "QSFramework/ControlBase/Look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/FontText.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Renderer/Gdi/GDIRenderContextInfo.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"
#include "tests/Support/DebugOutputCapture.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/RecordingRenderer.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace LookTests {

using TestSupport::DebugOutputCapture;
using TestSupport::LRecordingRenderer;
using TestSupport::TestApplication;

constexpr int32_t kL = DockPlacement::kLeft;
constexpr int32_t kT = DockPlacement::kTop;
constexpr int32_t kR = DockPlacement::kRight;
constexpr int32_t kB = DockPlacement::kBottom;

RCPtr<LColorizer> Solid(const Color& color)
{
    return LColorizer::Create(color, LColorizer::kSolid, Color(), 0, 0, 0, 0);
}

// The width and height are the part's own size. A frame piece falls back on it along a direction
// where it is neither pinned at both edges nor given a size.
RCPtr<LVisualPartDescriptor> Fill(const Color& color, int32_t width, int32_t height)
{
    return LVisualPartDescriptor::CreateColorizer(Solid(color), width, height, LVisualPartDescriptor::kStretch, 1.0f,
                                                  ImageRef());
}

// A negative width or height means that none is given, and then the flag is false and the stored
// number zero. Zero itself counts as a given size. Offsets are signed and measured from their own
// edge, so an inset from the right or bottom is negative.
DockPlacement Placement(int32_t edges, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width = -1,
                        int32_t height = -1)
{
    DockPlacement placement;
    placement.edges = edges;
    placement.offsetLeft = left;
    placement.offsetTop = top;
    placement.offsetRight = right;
    placement.offsetBottom = bottom;
    placement.hasWidth = width >= 0;
    placement.width = width >= 0 ? width : 0;
    placement.hasHeight = height >= 0;
    placement.height = height >= 0 ? height : 0;
    return placement;
}

RCPtr<LDockedPart> Dock(const RCPtr<LVisualPartDescriptor>& partRCPtr, const DockPlacement& placement)
{
    return LDockedPart::Create(partRCPtr, placement);
}

RCPtr<LDockedPart> FullClient(const Color& color)
{
    // Pinned at all four edges without offsets, the part covers the whole look, and its own size
    // of 1 x 1 plays no role.
    return Dock(Fill(color, 1, 1), Placement(kL | kT | kR | kB, 0, 0, 0, 0));
}

RCPtr<LNonClientList> Frame(std::vector<RCPtr<LDockedPart>> pieces)
{
    // The span just points into the vector, which lives until this function returns.
    return LNonClientList::Create(std::span<const RCPtr<LDockedPart>>(pieces.data(), pieces.size()));
}

RCPtr<LLookTextDescriptor> Text(const LookTextRect& rect, const RCPtr<LVisualPartDescriptor>& partRCPtr)
{
    // The null font makes the descriptor take a default font of its own.
    return RCPtr<LLookTextDescriptor>(new LLookTextDescriptor(rect, partRCPtr, nullptr));
}

RCPtr<LLookDescriptor> Entry(const RCPtr<LDockedPart>& clientRCPtr, const RCPtr<LNonClientList>& frameRCPtr,
                             const RCPtr<LLookTextDescriptor>& textRCPtr)
{
    // The base is anonymous, so equal components give the same base, and the entry holds it after
    // the temporary pointer is gone. A null client part would give no base and therefore a null
    // entry.
    return LLookDescriptor::Create(LLookDescriptorBase::Create(clientRCPtr, frameRCPtr, textRCPtr));
}

// The whole look, inset by nothing, centred both ways.
LookTextRect WholeTextRect()
{
    LookTextRect rect;
    // The start fields stay zero, so a look of 100 x 40 has a text box from 0 to 100 and from 0 to
    // 40.
    rect.xEndRel = 1.0f;
    rect.yEndRel = 1.0f;
    rect.xAlignment = 0.5f;
    rect.yAlignment = 0.5f;
    return rect;
}

std::string Str(const IntRect& rect)
{
    // Rectangles are compared as text so that a failing check prints the numbers.
    return LRecordingRenderer::Text(rect);
}

class LookTest : public SkinModelTesting::SkinModelTest {};

TEST_F(LookTest, FramePiecesArePlacedByTheirPinnedEdges)
{
    struct Case {
        const char* name;
        DockPlacement placement;
        IntPoint partSize;
        float scale;
        IntPoint lookSize;
        IntRect expected;
    };
    // Offsets and sizes are scaled and then cut toward zero. At 1.5 an offset of 3 becomes 4.5 and
    // then 4, and -3 becomes -4, so the piece runs from 4 to 96. A part of 5 x 3 becomes 7 x 4 and
    // sits at 93, 36. Centring drops the half as well: (50 - 11) / 2 is 19.5 and gives 19, and (40
    // - 5) / 2 gives 17.
    const Case cases[] = {
        {"pinned left and right at 4 and -4 spans 4 to 96", Placement(kL | kR | kT, 4, 0, -4, 0), {1, 6}, 1.0f,
         {100, 40}, {4, 0, 92, 6}},
        {"width 10 pinned right at -2 sits at 88", Placement(kR | kT, 0, 0, -2, 0, 10), {1, 1}, 1.0f, {100, 40},
         {88, 0, 10, 1}},
        {"width 11 pinned on neither side is centred in 50 at 19", Placement(kT, 0, 0, 0, 0, 11), {1, 1}, 1.0f,
         {50, 40}, {19, 0, 11, 1}},
        {"bottom pinned at -3 takes the part's height", Placement(kL | kB, 0, 0, 0, -3), {5, 7}, 1.0f, {100, 40},
         {0, 30, 5, 7}},
        {"height 5 pinned on neither edge is centred", Placement(kL, 0, 0, 0, 0, -1, 5), {1, 1}, 1.0f, {100, 40},
         {0, 17, 1, 5}},
        {"offsets at scale 1.5 truncate toward zero", Placement(kL | kT | kR | kB, 3, 1, -3, -1), {1, 1}, 1.5f,
         {100, 40}, {4, 1, 92, 38}},
        {"a part's own size is scaled", Placement(kR | kB, 0, 0, 0, 0), {5, 3}, 1.5f, {100, 40}, {93, 36, 7, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LLook> lookRCPtr = LLook::Create(
            Entry(FullClient(Color(1, 1, 1, 1)),
                  Frame({Dock(Fill(Color(0, 0, 1, 1), c.partSize.x, c.partSize.y), c.placement)}), nullptr),
            false);
        // The scale goes in before the size, so it is merely stored and the pieces are placed
        // once, by SetSize.
        lookRCPtr->SetScale(c.scale);
        EXPECT_EQ(lookRCPtr->SetSize(c.lookSize.x, c.lookSize.y), 1);
        // The checks below index the first piece, so the test has to stop here if the frame is
        // empty.
        ASSERT_EQ(lookRCPtr->GetFrameRects().GetCount(), 1u);
        EXPECT_EQ(Str(lookRCPtr->GetFrameRects()[0]), Str(c.expected));
        EXPECT_TRUE(lookRCPtr->GetFrameParts()[0]);
    }
}

TEST_F(LookTest, ClientRectangleStaysInsideTheLook)
{
    struct Case {
        const char* name;
        DockPlacement placement;
        float scale;
        IntRect expected;
    };
    // Both ends are held within 0 to 100 and 0 to 40, and an end before its start gives size zero,
    // not a negative one. Offset 150 is cut to 100; left 10 against right 100 - 200 = -100 leaves
    // width 0 at 10. In that row neither top nor bottom is pinned, and the client area takes the
    // full height of 40, where a frame piece would take its part's own.
    const Case cases[] = {
        {"inset by 2 on every side", Placement(kL | kT | kR | kB, 2, 2, -2, -2), 1.0f, {2, 2, 96, 36}},
        {"offsets beyond the look give an empty rect at its far edges", Placement(kL | kT, 150, 50, 0, 0), 1.0f,
         {100, 40, 0, 0}},
        {"a right offset past the left edge gives no width", Placement(kL | kR, 10, 0, -200, 0), 1.0f,
         {10, 0, 0, 40}},
        {"offsets outward are cut at the look's size", Placement(kL | kT | kR | kB, -5, -5, 5, 5), 1.0f,
         {0, 0, 100, 40}},
        {"offsets at scale 1.5", Placement(kL | kT | kR | kB, 3, 3, -3, -3), 1.5f, {4, 4, 92, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LLook> lookRCPtr =
            LLook::Create(Entry(Dock(Fill(Color(1, 0, 0, 1), 1, 1), c.placement), nullptr, nullptr), false);
        lookRCPtr->SetScale(c.scale);
        lookRCPtr->SetSize(100, 40);
        EXPECT_EQ(Str(lookRCPtr->GetClientRect()), Str(c.expected));
    }
}

TEST_F(LookTest, TextBoxScalesItsOffsetsBeforeRounding)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    LookTextRect rect;
    rect.xStartAbs = 3;
    rect.xEndRel = 0.5f;
    rect.yStartAbs = 1;
    rect.yEndRel = 1.0f;
    RCPtr<LLook> lookRCPtr =
        LLook::Create(Entry(FullClient(Color(1, 1, 1, 1)), nullptr, Text(rect, Fill(Color(0, 0, 0, 1), 1, 1))), false);
    EXPECT_EQ(lookRCPtr->SetScale(1.5f), 0);
    // The odd width makes the relative end fall on a half, 0.5 x 101 = 50.5, so box and origin
    // show how fractions are treated.
    lookRCPtr->SetSize(101, 40);

    // Left 3 x 1.5 = 4.5 and right 50.5: 46 wide. Scaling the truncated 4 would give 46.5,
    // rounded to 47. Top 1.5 to bottom 40: 38.5, rounded away from zero.
    const FloatRect textRect = lookRCPtr->GetTextRect(101.0f, 40.0f);
    EXPECT_EQ(LRecordingRenderer::Text(textRect), "4.5,1.5,46,38.5");
    ASSERT_TRUE(lookRCPtr->GetFontText());
    EXPECT_EQ(lookRCPtr->GetFontText()->GetBoxWidth(), 46);
    EXPECT_EQ(lookRCPtr->GetFontText()->GetBoxHeight(), 39);
    // The origin is cut toward zero, 4.5 to 4 and 1.5 to 1, while the size of the box is rounded.
    // The two must not be taken for the same conversion.
    EXPECT_EQ(LRecordingRenderer::Text(lookRCPtr->GetTextOrigin()), "4,1");
    // The relative size is the end fraction less the start fraction in each direction, without the
    // absolute offsets: 0.5 - 0 and 1 - 0.
    EXPECT_EQ(LRecordingRenderer::Text(lookRCPtr->GetTextRelativeSize()), "0.5,1");
}

TEST_F(LookTest, SizeAndScaleAnswerWhetherTheyChanged)
{
    RCPtr<LLook> lookRCPtr = LLook::Create(
        Entry(FullClient(Color(1, 1, 1, 1)), Frame({Dock(Fill(Color(0, 0, 1, 1), 1, 1), Placement(kL | kR | kT, 4, 0, -4, 0))}),
              nullptr),
        false);
    // Without a size a scale change only stores the scale.
    EXPECT_EQ(lookRCPtr->SetScale(2.0f), 0);
    // The piece exists from creation on, but its rectangle stays empty until the look has a size.
    EXPECT_EQ(Str(lookRCPtr->GetFrameRects()[0]), "0,0,0,0");
    EXPECT_EQ(lookRCPtr->SetSize(100, 40), 1);
    // At scale 2 the offsets become 8 and -8, so the piece runs from 8 to 92, and the part's
    // height of 1 becomes 2.
    EXPECT_EQ(Str(lookRCPtr->GetFrameRects()[0]), "8,0,84,2");
    EXPECT_EQ(lookRCPtr->SetSize(100, 40), 1);
    // SetScale answers 1 when the scale is already the one held and 0 when it changed. SetSize
    // gives 1 here for the new size as well as for the repeated one.
    EXPECT_EQ(lookRCPtr->SetScale(2.0f), 1);
    // A new scale lays the held size out again.
    EXPECT_EQ(lookRCPtr->SetScale(1.0f), 0);
    EXPECT_EQ(Str(lookRCPtr->GetFrameRects()[0]), "4,0,92,1");
    EXPECT_EQ(LRecordingRenderer::Text(lookRCPtr->GetSize()), "100,40");
}

TEST_F(LookTest, EntryOverridesDecideThePieces)
{
    // All rows share this base. Each makes an entry of its own, so the overrides of one row cannot
    // reach the next.
    const RCPtr<LLookDescriptorBase> baseRCPtr = LLookDescriptorBase::Create(
        FullClient(Color(1, 0, 0, 1)), Frame({Dock(Fill(Color(0, 0, 1, 1), 2, 2), Placement(kL | kT, 0, 0, 0, 0))}),
        Text(WholeTextRect(), Fill(Color(0, 0, 0, 1), 1, 1)));
    struct Case {
        const char* name;
        RCPtr<LDockedPart> client;
        RCPtr<LNonClientList> frame;
        RCPtr<LLookTextDescriptor> text;
        uint32_t frameCount;
        bool hasText;
        IntRect clientRect;
    };
    const Case cases[] = {
        {"the base's pieces", nullptr, nullptr, nullptr, 1, true, {0, 0, 100, 40}},
        {"no frame and no label", nullptr, LNonClientList::EmptyList(), LLookTextDescriptor::NoText(), 0, false,
         {0, 0, 100, 40}},
        {"a client part of its own", Dock(Fill(Color(0, 1, 0, 1), 1, 1), Placement(kL | kT | kR | kB, 1, 1, -1, -1)),
         nullptr, nullptr, 1, true, {1, 1, 98, 38}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LLookDescriptor> entryRCPtr = LLookDescriptor::Create(baseRCPtr);
        // The overrides are in place before the look is made, so the look is built from the
        // entry's effective values.
        entryRCPtr->SetOverrides(c.client, c.frame, c.text);
        RCPtr<LLook> lookRCPtr = LLook::Create(entryRCPtr, false);
        lookRCPtr->SetSize(100, 40);
        EXPECT_EQ(lookRCPtr->GetFrameRects().GetCount(), c.frameCount);
        // The font text and the part that colours it come and go together: a look has both or
        // neither.
        EXPECT_EQ(static_cast<bool>(lookRCPtr->GetFontText()), c.hasText);
        EXPECT_EQ(static_cast<bool>(lookRCPtr->GetTextPart()), c.hasText);
        EXPECT_EQ(Str(lookRCPtr->GetClientRect()), Str(c.clientRect));
    }
}

TEST_F(LookTest, LabelTextAndFontChanges)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    // The second argument becomes the wrapping of the label, as the check of GetWrap shows. The
    // alignment of 0.5 comes from the text rectangle.
    RCPtr<LLook> lookRCPtr = LLook::Create(
        Entry(FullClient(Color(1, 1, 1, 1)), nullptr, Text(WholeTextRect(), Fill(Color(0, 0, 0, 1), 1, 1))), true);
    ASSERT_TRUE(lookRCPtr->GetFontText());
    EXPECT_TRUE(lookRCPtr->GetFontText()->GetWrap());
    EXPECT_EQ(lookRCPtr->GetFontText()->GetHorizontalAlignment(), 0.5f);

    // A new label is already empty, so setting an empty text is no change. For text and font 1
    // means changed and 0 means the same, the reverse of what SetScale and SetBitmapPart answer.
    EXPECT_EQ(lookRCPtr->SetLabelText(WString()), 0);
    EXPECT_EQ(lookRCPtr->SetLabelText(WString(QSW("Hi"))), 1);
    EXPECT_EQ(lookRCPtr->SetLabelText(WString(QSW("Hi"))), 0);

    const RCPtr<LFont> a = LFont::Get(QSW("DejaVu Sans"), 12.0f, 0);
    const RCPtr<LFont> bigger = LFont::Get(QSW("DejaVu Sans"), 13.0f, 0);
    const RCPtr<LFont> bold = LFont::Get(QSW("DejaVu Sans"), 12.0f, LFont::kBold);
    const RCPtr<LFont> other = LFont::Get(QSW("DejaVu Serif"), 12.0f, 0);
    struct Step {
        const char* name;
        RCPtr<LFont> font;
        int32_t expected;
    };
    // Each step is measured against the font left by the step before, not against the first one.
    // "Another style" thus goes from size 13 plain to size 12 bold. Removing the font counts as a
    // change once, and the label then holds null.
    const Step steps[] = {
        {"a first font", a, 1},         {"the same font", a, 0},      {"another size", bigger, 1},
        {"another style", bold, 1},     {"another face", other, 1},   {"no font", nullptr, 1},
        {"no font again", nullptr, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(lookRCPtr->SetLabelFont(step.font), step.expected);
        EXPECT_EQ(lookRCPtr->GetFontText()->GetFont().Get(), step.font.Get());
    }
}

TEST_F(LookTest, LookWithoutTextHasNoLabel)
{
    RCPtr<LLookDescriptor> entryRCPtr = LLookDescriptor::Create(LLookDescriptorBase::Create(
        FullClient(Color(1, 1, 1, 1)), nullptr, Text(WholeTextRect(), Fill(Color(0, 0, 0, 1), 1, 1))));
    entryRCPtr->SetOverrides(nullptr, nullptr, LLookTextDescriptor::NoText());
    RCPtr<LLook> lookRCPtr = LLook::Create(entryRCPtr, false);
    lookRCPtr->SetSize(100, 40);
    EXPECT_FALSE(lookRCPtr->GetFontText());
    // Without a label there is nothing to set, and both calls answer 1 whatever they are given.
    // This answer therefore does not prove that a label changed.
    EXPECT_EQ(lookRCPtr->SetLabelText(WString(QSW("Hi"))), 1);
    EXPECT_EQ(lookRCPtr->SetLabelFont(LFont::Get(QSW("DejaVu Sans"), 12.0f, 0)), 1);
    EXPECT_EQ(LRecordingRenderer::Text(lookRCPtr->GetTextRect(100.0f, 40.0f)), "0,0,0,0");

    RCPtr<LRecordingRenderer> rendererRCPtr(new LRecordingRenderer);
    auto contextRCPtr = rendererRCPtr->MakeContext({0, 0, 200, 100});
    rendererRCPtr->RenderStart(contextRCPtr);
    LRegion dirty;
    // The dirty rectangle covers the whole window, so a drawing without calls is due to the
    // missing label and not to clipping.
    dirty.AddRect({0, 0, 200, 100});
    // The calls recorded by RenderStart are dropped, so an empty list below speaks for
    // DrawLabelText alone. Its answer is 1 when there is no label, against 0 for a label that was
    // drawn.
    rendererRCPtr->ClearCalls();
    EXPECT_EQ(lookRCPtr->DrawLabelText(*rendererRCPtr, dirty, {0.0, 0.0}), 1);
    EXPECT_TRUE(rendererRCPtr->Calls().empty());
    rendererRCPtr->RenderFinish(contextRCPtr);
}

// A 100 x 40 look drawn by a control at (10, 20) of the window: a red client area inset
// by 2, a blue 4-pixel bar down each side.
class LookDrawingTest : public LookTest {
protected:
    void SetUp() override
    {
        // The client area covers 2 to 98 and 2 to 38, the bars 0 to 4 and 96 to 100 over the full
        // height. They overlap by two pixels on each side, and the bars lie on top because the
        // frame is drawn second.
        mLookRCPtr = LLook::Create(
            Entry(Dock(Fill(Color(1, 0, 0, 1), 1, 1), Placement(kL | kT | kR | kB, 2, 2, -2, -2)),
                  Frame({Dock(Fill(Color(0, 0, 1, 1), 4, 1), Placement(kL | kT | kB, 0, 0, 0, 0)),
                         Dock(Fill(Color(0, 0, 1, 1), 4, 1), Placement(kR | kT | kB, 0, 0, 0, 0))}),
                  nullptr),
            false);
        mLookRCPtr->SetSize(100, 40);
        mContextRCPtr = mRendererRCPtr->MakeContext({0, 0, 200, 100});
        mRendererRCPtr->RenderStart(mContextRCPtr);
        // The first rectangle moves the origin to (10, 20), given as x, y, width and height. From
        // here on positions in the listing are relative to the look, while dirty rectangles remain
        // in window coordinates.
        mRendererRCPtr->PushClipRect({10, 20, 190, 80}, {10, 20, 190, 80}, nullptr, true);
        mRendererRCPtr->ClearCalls();
    }
    void TearDown() override
    {
        // The look's own pushes, recorded since SetUp's, are all popped.
        EXPECT_TRUE(mRendererRCPtr->PushesAndPopsBalance());
        // This removes the clip pushed in SetUp. It has to come after the balance check, since
        // that push is no longer recorded and its pop would look like one too many.
        mRendererRCPtr->PopState();
        mRendererRCPtr->RenderFinish(mContextRCPtr);
        // The look is released before the base fixture's teardown. As a member it would otherwise
        // live until the fixture object itself is destroyed, which is after TearDown.
        mLookRCPtr = nullptr;
        LookTest::TearDown();
    }

    // Both passes, as the control draws them: client part, then frame.
    std::vector<std::string> Draw(std::vector<RegionRect> rects)
    {
        // The rectangles are left, top, right and bottom in the window, so x 10 and y 20 are the
        // look's own corner.
        LRegion dirty;
        for (const RegionRect& rect : rects)
            dirty.AddRect(rect);
        EXPECT_EQ(mLookRCPtr->DrawClientPart(*mRendererRCPtr, dirty), 0);
        EXPECT_EQ(mLookRCPtr->DrawParts(*mRendererRCPtr, dirty), 0);
        return mRendererRCPtr->DrawingListing();
    }

    // The framework makes a new fixture object for each test, so each starts with a recorder of
    // its own.
    RCPtr<LRecordingRenderer> mRendererRCPtr{new LRecordingRenderer};
    ConstRCPtr<LRenderContextInfo> mContextRCPtr;
    RCPtr<LLook> mLookRCPtr;
};

TEST_F(LookDrawingTest, PlainFillsAreCutToEachDirtyRectangleAndTheirPiece)
{
    // A fill of one colour needs no clip: what a clip of the rectangle would leave of it
    // is filled, under the control's clip as it is.
    struct Case {
        const char* name;
        std::vector<RegionRect> dirty;
        std::vector<std::string> expected;
    };
    // Take 10 and 20 from a dirty rectangle to get look coordinates. {10, 20, 30, 40} becomes 0 to
    // 20 both ways: with the client area that leaves 2 to 20, an 18 x 18 fill, and with the left
    // bar 4 x 20. {108, 20, 110, 60} becomes 98 to 100, just past the client area's end at 98, so
    // the right bar alone is filled.
    const Case cases[] = {
        {"the top-left corner touches the client area and the left bar",
         {{10, 20, 30, 40}},
         {"FillRect(2,2,18,18,ffff0000,true) clip 0,0,190,80 at 10,20 alpha 1",
          "FillRect(0,0,4,20,ff0000ff,true) clip 0,0,190,80 at 10,20 alpha 1"}},
        {"two rectangles over the client area fill it twice",
         {{40, 30, 50, 40}, {60, 30, 70, 40}},
         {"FillRect(30,10,10,10,ffff0000,true) clip 0,0,190,80 at 10,20 alpha 1",
          "FillRect(50,10,10,10,ffff0000,true) clip 0,0,190,80 at 10,20 alpha 1"}},
        {"the right bar alone",
         {{108, 20, 110, 60}},
         {"FillRect(98,0,2,40,ff0000ff,true) clip 0,0,190,80 at 10,20 alpha 1"}},
        {"a rectangle beside the look draws nothing", {{150, 20, 160, 60}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder serves all rows, so the calls of the row before must go first.
        mRendererRCPtr->ClearCalls();
        std::vector<std::string> listing = Draw(c.dirty);
        // The region keeps its rectangles in its own order.
        std::sort(listing.begin(), listing.end());
        std::vector<std::string> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listing, expected);
        EXPECT_TRUE(mRendererRCPtr->CallTexts({"PushClipRect"}).empty());
    }
}

TEST_F(LookDrawingTest, AnImageIsDrawnOncePerDirtyRectangleClippedToIt)
{
    // An image is drawn at the full size of the client area, 96 x 36, and a clip cuts it down. The
    // client area begins at (12, 22) in the window, so the dirty rectangle from 40, 30 becomes the
    // clip at 28, 8. The third rectangle misses the look and must cause no call.
    mLookRCPtr->SetBitmapPart(LBitmap::CreateFilledBitmap({3, 3}, Color(0, 1, 0, 1)), LVisualPartDescriptor::kTile);
    LRegion dirty;
    dirty.AddRect({40, 30, 50, 40});
    dirty.AddRect({60, 30, 70, 40});
    dirty.AddRect({150, 20, 160, 60}); // beside the look
    mLookRCPtr->DrawClientPart(*mRendererRCPtr, dirty);
    std::vector<std::string> listing = mRendererRCPtr->DrawingListing();
    std::sort(listing.begin(), listing.end());
    EXPECT_EQ(listing, (std::vector<std::string>{"DrawBitmap(0,0,96,36,1) clip 28,8,10,10 at 12,22 alpha 1",
                                                 "DrawBitmap(0,0,96,36,1) clip 48,8,10,10 at 12,22 alpha 1"}));
}

TEST_F(LookDrawingTest, LookRegionLimitsTheDrawing)
{
    LRegion region;
    // The region is in look coordinates. From 50 to 60 in the look is 48 to 58 in the client area,
    // which begins at 2, hence the clip at 48 with width 10. Both bars lie outside the region and
    // are not drawn. With a region set even a plain fill goes through a clip.
    region.AddRect({50, 0, 60, 40});
    mLookRCPtr->SetRegion(region);
    EXPECT_EQ(Draw({{0, 0, 200, 100}}),
              std::vector<std::string>{"FillRect(0,0,96,36,ffff0000,true) clip 48,0,10,36 at 12,22 alpha 1"});

    mRendererRCPtr->ClearCalls();
    mLookRCPtr->ClearRegion();
    // Without the region all three pieces are back: the client area and the two bars.
    EXPECT_EQ(Draw({{0, 0, 200, 100}}).size(), 3u);
}

TEST_F(LookDrawingTest, PiecesOutsideTheRenderersClipAreLeftOut)
{
    // Only the left 30 pixels of the look are visible.
    mRendererRCPtr->PushClipRect({0, 0, 30, 40}, {0, 0, 30, 40}, nullptr, true);
    mRendererRCPtr->ClearCalls();
    // The fills are not cut to the renderer's clip, which the renderer applies itself: the client
    // area is still passed as 96 wide. The clip just decides which pieces are worth a call, and
    // the right bar, from 96 on, is beyond 30.
    EXPECT_EQ(Draw({{0, 0, 200, 100}}),
              (std::vector<std::string>{"FillRect(2,2,96,36,ffff0000,true) clip 0,0,30,40 at 10,20 alpha 1",
                                        "FillRect(0,0,4,40,ff0000ff,true) clip 0,0,30,40 at 10,20 alpha 1"}));
    // The balance is checked before this test pops its own clip. The record is then cleared, so
    // that this single pop does not upset the same check in TearDown.
    EXPECT_TRUE(mRendererRCPtr->PushesAndPopsBalance());
    mRendererRCPtr->PopState();
    mRendererRCPtr->ClearCalls();
}

// On the frame-buffer renderer a plain fill leaves the pixels of its part drawn inside a
// clip of each dirty rectangle, the way an image is drawn: parts stretched and centred,
// larger and smaller than their piece, see-through and invisible, under rectangles that
// cross the look's edges and the edge of the control's clip.
TEST_F(LookTest, PlainFillsLeaveThePixelsOfTheirPartsDrawnClipped)
{
    const auto centred = [](const Color& color, int32_t width, int32_t height, float alpha = 1.0f) {
        return LVisualPartDescriptor::CreateColorizer(Solid(color), width, height, LVisualPartDescriptor::kCenter,
                                                      alpha, ImageRef());
    };
    const auto stretched = [](const Color& color, float alpha) {
        return LVisualPartDescriptor::CreateColorizer(Solid(color), 1, 1, LVisualPartDescriptor::kStretch, alpha,
                                                      ImageRef());
    };
    struct Case {
        const char* name;
        RCPtr<LLookDescriptor> entry;
    };
    // See-through pieces come in two forms, by the part's opacity and by the colour's alpha. The
    // third entry leaves odd remainders: a part of 31 x 13 in a client area of 92 x 38 is centred
    // at 30.5 and 12.5, so both ways of drawing must round a half alike.
    const Case cases[] = {
        {"an inset client area between see-through bars",
         Entry(Dock(Fill(Color(1, 0, 0, 1), 1, 1), Placement(kL | kT | kR | kB, 2, 2, -2, -2)),
               Frame({Dock(stretched(Color(0, 0, 1, 1), 0.5f), Placement(kL | kT | kB, 0, 0, 0, 0, 4)),
                      Dock(Fill(Color(0, 1, 1, 0.5f), 4, 1), Placement(kR | kT | kB, 0, 0, 0, 0))}),
               nullptr)},
        {"a see-through part centred and larger than the look",
         Entry(Dock(centred(Color(0, 1, 0, 0.5f), 140, 60), Placement(kL | kT | kR | kB, 0, 0, 0, 0)), nullptr,
               nullptr)},
        {"a part centred and smaller, under a centred frame piece",
         Entry(Dock(centred(Color(1, 1, 0, 0.75f), 31, 13), Placement(kL | kT | kR | kB, 3, 1, -5, -1)),
               Frame({Dock(centred(Color(0, 0.5f, 1, 1), 7, 9), Placement(kT, 0, 0, 0, 0, 11, 30))}), nullptr)},
        {"an invisible fill",
         Entry(Dock(stretched(Color(1, 0, 0, 1), 0.0f), Placement(kL | kT | kR | kB, 0, 0, 0, 0)), nullptr,
               nullptr)},
    };
    // The look lies at (10, 20), 100 x 40, in a 200 x 100 window; the control's clip
    // ends at (95, 55).
    LRegion dirty;
    // The first two rectangles overlap. Both paints walk the same region, so a see-through colour
    // is laid down equally often in each. The others lie past the clip's right end, just below its
    // bottom, and in a column one pixel wide.
    for (const RegionRect& rect : {RegionRect{5, 15, 40, 45}, RegionRect{30, 40, 75, 70}, RegionRect{100, 10, 130, 30},
                                   RegionRect{0, 55, 200, 58}, RegionRect{60, 21, 61, 59}})
        dirty.AddRect(rect);
    const RCPtr<LRenderer> rendererRCPtr = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
    ConstRCPtr<LRenderContextInfo> contextRCPtr;
    ASSERT_EQ(rendererRCPtr->InitRenderContextInfo({0, 0, 200, 100}, nullptr, true, contextRCPtr), QS_S_OK);
    LRenderer& renderer = *rendererRCPtr;
    const auto paint = [&](const auto& draw) {
        renderer.RenderStart(contextRCPtr);
        // Both paints use the same surface. The opaque grey wipes out the earlier picture and
        // gives see-through colours a known ground to mix with.
        renderer.FillRect({0, 0, 200, 100}, Color(0.5f, 0.5f, 0.5f, 1), false);
        renderer.PushClipRect({10, 20, 100, 40}, {10, 20, 85, 35}, nullptr, true);
        draw();
        renderer.PopState();
        renderer.RenderFinish(contextRCPtr);
        return TestSupport::ImageFromBitmap(
            dynamic_cast<const LGDIRenderContextInfo&>(*contextRCPtr).GetDrawingSurface()->GetBitmap());
    };
    // Each piece inside a clip of each dirty rectangle that meets it.
    const auto drawClipped = [&](const IntRect& piece, LVisualPart& part, const FloatPoint& size) {
        // Window coordinates are turned into the look's and cut to the piece. For example 5, 15 to
        // 40, 45 becomes -5, -5 to 30, 25, and with a client area from 2, 2 a clip of 28 x 23
        // remains. An empty remainder is skipped.
        for (const RegionRect& rect : dirty) {
            const int32_t left = std::max(rect.left - 10, piece.x);
            const int32_t top = std::max(rect.top - 20, piece.y);
            const int32_t right = std::min(rect.right - 10, piece.x + piece.width);
            const int32_t bottom = std::min(rect.bottom - 20, piece.y + piece.height);
            if (left >= right || top >= bottom)
                continue;
            renderer.PushClipRect(IntRectToLRect(piece), IntRectToLRect({left, top, right - left, bottom - top}),
                                  nullptr, true);
            // The part is drawn at the size of its piece, not of the clip. Otherwise a centred
            // part would move with each dirty rectangle.
            part.Draw(renderer, size);
            renderer.PopState();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LLook> lookRCPtr = LLook::Create(c.entry, false);
        lookRCPtr->SetSize(100, 40);
        const TestSupport::Image filled = paint([&] {
            lookRCPtr->DrawClientPart(renderer, dirty);
            lookRCPtr->DrawParts(renderer, dirty);
        });
        // The reference follows the look's own order, client area first and frame pieces after it,
        // because the result of overlapping see-through pieces depends on it. Parts and rectangles
        // of the frame are matched by index.
        const TestSupport::Image clipped = paint([&] {
            const IntRect client = lookRCPtr->GetClientRect();
            drawClipped(client, *lookRCPtr->GetClientPart(),
                        {static_cast<float>(client.width), static_cast<float>(client.height)});
            for (uint32_t i = 0; i < lookRCPtr->GetFrameParts().GetCount(); ++i) {
                const IntRect piece = lookRCPtr->GetFrameRects()[i];
                drawClipped(piece, *lookRCPtr->GetFrameParts()[i],
                            {static_cast<float>(piece.width), static_cast<float>(piece.height)});
            }
        });
        EXPECT_TRUE(TestSupport::ImagesMatch(filled, clipped));
    }
}

TEST_F(LookDrawingTest, BitmapPartReplacesTheClientPart)
{
    const RCPtr<LBitmap> bitmapRCPtr = LBitmap::CreateFilledBitmap({3, 3}, Color(0, 1, 0, 1));
    // The answer is 0 for a change and 1 when bitmap and mode are already the ones held.
    EXPECT_EQ(mLookRCPtr->SetBitmapPart(bitmapRCPtr, LVisualPartDescriptor::kTile), 0);
    EXPECT_EQ(mLookRCPtr->SetBitmapPart(bitmapRCPtr, LVisualPartDescriptor::kTile), 1);
    EXPECT_EQ(mLookRCPtr->GetColorAtPoint(50, 20), 0xFF00FF00u);
    LRegion dirty;
    dirty.AddRect({40, 30, 50, 40});
    mLookRCPtr->DrawClientPart(*mRendererRCPtr, dirty);
    // Both kinds of call are asked for, so the single entry also shows that the red fill is not
    // drawn beneath the bitmap.
    EXPECT_EQ(mRendererRCPtr->CallTexts({"DrawBitmap", "FillRect"}),
              std::vector<std::string>{"DrawBitmap(0,0,96,36,1)"});
    // Another look given the same bitmap shares the part the bitmap's descriptor keeps.
    const RCPtr<LLook> otherRCPtr = LLook::Create(Entry(FullClient(Color(1, 1, 1, 1)), nullptr, nullptr), false);
    EXPECT_EQ(otherRCPtr->SetBitmapPart(bitmapRCPtr, LVisualPartDescriptor::kTile), 0);
    EXPECT_EQ(otherRCPtr->GetBitmapPart().Get(), mLookRCPtr->GetBitmapPart().Get());

    // A null bitmap takes the replacement away, and the client part of the entry shows again, as
    // the colour below confirms. Removing it a second time is no change.
    EXPECT_EQ(mLookRCPtr->SetBitmapPart(nullptr, 0), 0);
    EXPECT_EQ(mLookRCPtr->SetBitmapPart(nullptr, 0), 1);
    EXPECT_EQ(mLookRCPtr->GetColorAtPoint(50, 20), 0xFFFF0000u);
}

TEST_F(LookTest, ColourAtPointLooksThroughTransparentFramePieces)
{
    // The left piece is 20 wide with alpha zero and overlaps the client area from 2 to 20. That
    // gives points where the piece lies over the client area and points where nothing is behind
    // it.
    RCPtr<LLook> lookRCPtr = LLook::Create(
        Entry(Dock(Fill(Color(1, 0, 0, 1), 1, 1), Placement(kL | kT | kR | kB, 2, 2, -2, -2)),
              Frame({Dock(Fill(Color(0, 0, 1, 0), 20, 1), Placement(kL | kT | kB, 0, 0, 0, 0)),
                     Dock(Fill(Color(0, 0, 1, 1), 4, 1), Placement(kR | kT | kB, 0, 0, 0, 0))}),
              nullptr),
        false);
    lookRCPtr->SetSize(100, 40);
    struct Case {
        const char* name;
        IntPoint point;
        uint32_t expected;
    };
    // Frame pieces are asked before the client area, and one without opacity is passed over. (10,
    // 10) therefore gives red, while (1, 1) lies left of the client area's start at 2 and ends
    // with the same transparent value as a point outside the look. (98, 10) is on the right bar,
    // which covers 96 to 100.
    const Case cases[] = {
        {"a transparent frame piece shows the client part", {10, 10}, 0xFFFF0000u},
        {"an opaque frame piece", {98, 10}, 0xFF0000FFu},
        {"the client part alone", {50, 20}, 0xFFFF0000u},
        {"under the transparent piece, outside the client area", {1, 1}, 0x00FFFFFFu},
        {"outside the look", {120, 20}, 0x00FFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookRCPtr->GetColorAtPoint(c.point.x, c.point.y), c.expected);
    }
}

TEST_F(LookTest, LabelIsDrawnInTheTextPartsColourInsideItsBox)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    LookTextRect rect;
    // The box runs from 10 to 100 and over the full height, 90 x 40. Both alignments stay zero,
    // which puts the line at the left and the top.
    rect.xStartAbs = 10;
    rect.xEndRel = 1.0f;
    rect.yEndRel = 1.0f;
    RCPtr<LLook> lookRCPtr = LLook::Create(
        Entry(FullClient(Color(1, 1, 1, 1)), nullptr, Text(rect, Fill(Color(0, 1, 0, 1), 1, 1))), false);
    lookRCPtr->SetSize(100, 40);
    lookRCPtr->SetLabelFont(LFont::Get(QSW("DejaVu Sans"), 12.0f, 0));
    lookRCPtr->SetLabelText(WString(QSW("Hi")));

    RCPtr<LRecordingRenderer> rendererRCPtr(new LRecordingRenderer);
    auto contextRCPtr = rendererRCPtr->MakeContext({0, 0, 200, 100});
    rendererRCPtr->RenderStart(contextRCPtr);
    LRegion dirty;
    // No clip is pushed in this test, so the look lies at the window's corner and window and look
    // coordinates agree.
    dirty.AddRect({0, 0, 50, 100});
    rendererRCPtr->ClearCalls();
    EXPECT_EQ(lookRCPtr->DrawLabelText(*rendererRCPtr, dirty, {3.0, 0.0}), 0);
    const std::vector<std::string> calls = rendererRCPtr->CallTexts({"PushClipRect", "DrawText", "PopState"});
    // Five calls are expected: two pushes, one text and two pops. The first clip is the dirty
    // rectangle cut to the box, 10 to 50, and the second moves the origin to the box's corner, so
    // the text is placed relative to the box.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "PushClipRect(0,0,100,40 10,0,40,40 null,true)");
    EXPECT_EQ(calls[1], "PushClipRect(10,0,90,40 10,0,90,40 null,true)");
    // The line's own place in the box (left aligned, at the top) moved by minus the offset.
    const std::vector<FloatRect>& lines = lookRCPtr->GetFontText()->GetLineRects();
    ASSERT_EQ(lines.size(), 1u);
    // The offset is taken off before rounding, and halves go away from zero. A line at x 0 with
    // offset 3 is drawn at -3, where the clip cuts what sticks out. The colour is that of the text
    // part's fill.
    EXPECT_EQ(calls[2], "DrawText(Hi," + LRecordingRenderer::Text(IntPoint{RoundHalfAway<int32_t>(lines[0].x - 3.0),
                                                                            RoundHalfAway<int32_t>(lines[0].y)}) +
                            ",ff00ff00)");
    EXPECT_TRUE(rendererRCPtr->PushesAndPopsBalance());
    rendererRCPtr->RenderFinish(contextRCPtr);
}

TEST_F(LookTest, UnfillableLabelPartsDrawNoLabelAndAreReportedOnce)
{
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    const RCPtr<LColorizer> radialRCPtr =
        LColorizer::Create(Color(1, 0, 0, 1), LColorizer::kRadialGradient, Color(0, 0, 1, 1), 0, 0, 1, 1);
    struct Case {
        const char* name;
        RCPtr<LVisualPart> part;
        std::string message;
    };
    // The messages differ by the kind of part, and each row has a look of its own, so neither row
    // can hide the report of the other.
    const Case cases[] = {
        {"a bitmap",
         RCPtr<LVisualPart>(new LVisualPart(QSW("bitmap"), LBitmap::CreateFilledBitmap({2, 2}, Color(0, 0, 0, 1)),
                                            LVisualPart::kStretch, nullptr, {}, 1.0f, nullptr)),
         "Domain Error : Bitmap fill for text foreground part not yet implemented. : QS::LLook::DrawLabelText"},
        {"a gradient",
         RCPtr<LVisualPart>(
             new LVisualPart(QSW("gradient"), nullptr, LVisualPart::kStretch, radialRCPtr, {}, 1.0f, nullptr)),
         "Domain Error : Gradient fill for text foreground part not yet implemented. : QS::LLook::DrawLabelText"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LLook> lookRCPtr = LLook::Create(
            Entry(FullClient(Color(1, 1, 1, 1)), nullptr, Text(WholeTextRect(), Fill(Color(0, 0, 0, 1), 1, 1))),
            false);
        lookRCPtr->SetSize(100, 40);
        lookRCPtr->SetLabelFont(LFont::Get(QSW("DejaVu Sans"), 12.0f, 0));
        lookRCPtr->SetLabelText(WString(QSW("Hi")));
        // The part is exchanged after the look is built with an ordinary fill. Text, font and box
        // are thus complete, and the part is the sole reason for drawing nothing.
        lookRCPtr->SetTextPart(c.part);

        RCPtr<LRecordingRenderer> rendererRCPtr(new LRecordingRenderer);
        auto contextRCPtr = rendererRCPtr->MakeContext({0, 0, 200, 100});
        rendererRCPtr->RenderStart(contextRCPtr);
        LRegion dirty;
        dirty.AddRect({0, 0, 200, 100});
        // The capture starts after the look and the renderer are set up, so it holds just the
        // output of the two paints below.
        DebugOutputCapture capture;
        for (int paint = 0; paint < 2; ++paint)
            EXPECT_NO_THROW(EXPECT_EQ(lookRCPtr->DrawLabelText(*rendererRCPtr, dirty, {0.0, 0.0}), 0));
        EXPECT_TRUE(rendererRCPtr->CallTexts({"DrawText"}).empty());
        EXPECT_TRUE(rendererRCPtr->PushesAndPopsBalance());
        const std::vector<std::string> lines = capture.Lines();
        // Two paints must give one line. A report on each paint would flood the output, since a
        // look is drawn again whenever its area becomes dirty.
        ASSERT_EQ(lines.size(), 1u);
        // A search backwards from position 0 can match at the start alone, so this tests for a
        // prefix. Whatever follows the message on the line is left open.
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << lines[0];
        rendererRCPtr->RenderFinish(contextRCPtr);
    }
}

} // namespace LookTests
} // namespace QS
