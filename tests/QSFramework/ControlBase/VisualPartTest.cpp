// Visual parts: the colour at a point for every resize type, drawn at the part's own
// size, larger and smaller; the fills Draw asks of the renderer; broken skin data that
// draws nothing and answers transparent; parts made from descriptors and their caches.
#include "QSFramework/ControlBase/VisualPart.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Imaging.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"
#include "tests/Support/DebugOutputCapture.h"
#include "tests/Support/RecordingRenderer.h"

namespace QS {
namespace VisualPartTests {

using TestSupport::DebugOutputCapture;
using TestSupport::LRecordingRenderer;

// Checks what a visual part shows, both by drawing it and by asking for its colour at a point.
// Image parts are made over small bitmaps with known pixels, so a returned colour tells which
// source pixel was read; fill parts have a colorizer and a size instead. Draws go to a recording
// renderer and are compared as call texts, and failures are counted as lines of debug output. The
// last tests build parts from descriptors and look at what a descriptor caches and when it lets
// go.
constexpr uint32_t kClear = LVisualPart::kTransparent;
constexpr uint32_t kRed = 0xFFFF0000u;

// A distinct opaque word for every pixel, so a sample tells which pixel it read.
uint32_t Word(int32_t x, int32_t y)
{
    // x goes to the green byte and y to the blue, so pixel (2, 6) is 0xFF000206. y must stay below
    // 256, or it would run into the byte of x.
    return 0xFF000000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y);
}

// A bitmap written pixel by pixel through the image's own lock.
RCPtr<LBitmap> MakeBitmap(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& word)
{
    RCPtr<LBitmap> bitmap = LBitmap::CreateFilledBitmap({width, height}, Color(0, 0, 0, 0));
    Platform::Imaging::LockedPixels locked;
    EXPECT_EQ(bitmap->GetGdiplusBitmap()->LockBits({0, 0, width, height}, Platform::Imaging::LockMode::Write, &locked),
              Platform::Imaging::Status::Ok);
    // Rows are reached through the stride, not width times four, because a locked row may be
    // padded or the rows may run upwards; the ptrdiff_t cast keeps the product signed and wide
    // enough.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(locked.scan0 + static_cast<ptrdiff_t>(y) * locked.stride)[x] = word(x, y);
    bitmap->GetGdiplusBitmap()->UnlockBits(&locked);
    return bitmap;
}

// Transparent but for the listed pixels, which are red.
RCPtr<LBitmap> MakeSparse(int32_t width, int32_t height, std::vector<IntPoint> solid)
{
    return MakeBitmap(width, height, [solid](int32_t x, int32_t y) {
        for (const IntPoint& point : solid)
            if (point.x == x && point.y == y)
                return kRed;
        // 0u rather than 0, because both returns must have the same type for the lambda's result
        // to be deduced.
        return 0u;
    });
}

RCPtr<LVisualPart> ImagePart(const RCPtr<LBitmap>& bitmap, int32_t resizeType)
{
    // No size is given, since an image part takes its bitmap's. The two null arguments are the
    // colorizer and the mask.
    return RCPtr<LVisualPart>(new LVisualPart(QSW("part"), bitmap, resizeType, nullptr, {}, 1.0f, nullptr));
}

RCPtr<LColorizer> Solid(const Color& color)
{
    return LColorizer::Create(color, LColorizer::kSolid, Color(), 0, 0, 0, 0);
}

RCPtr<LVisualPart> FillPart(const RCPtr<LColorizer>& colorizer, IntPoint size, int32_t resizeType,
                            float alphaModifier = 1.0f)
{
    return RCPtr<LVisualPart>(
        new LVisualPart(QSW("fill"), nullptr, resizeType, colorizer, size, alphaModifier, nullptr));
}

class VisualPartTest : public SkinModelTesting::SkinModelTest {};

TEST_F(VisualPartTest, ColourAtPointForEveryResizeType)
{
    const auto grid = [](int32_t w, int32_t h) { return MakeBitmap(w, h, Word); };
    struct Case {
        const char* name;
        // A maker rather than a part, so that each one is built inside its own trace and gone
        // before the next case.
        std::function<RCPtr<LVisualPart>()> part;
        FloatPoint point;
        // The point is in the coordinates of this size, whose far edges are excluded: at 20 x 20,
        // x 20 is already outside, and so is -0.5.
        FloatPoint drawn;
        // Fitting 4 x 2 into 8 x 8, the point (6, 3) halves to (3, 1.5); less the band of one row
        // that is (3, 0.5), so pixel (3, 0) is expected. Row 6 gives 3 - 1 = 2, past the last row.
        // The fill at half alpha expects 0x80, as 0.5 x 255 = 127.5 rounds up.
        uint32_t expected;
    };
    // At its own size a part rounds the point: 7.6 becomes 8, which is outside a part 8 wide.
    // Stretched up it truncates: 5 x 4 / 8 = 2.5 reads column 2. Tiling wraps, 17 mod 8 = 1.
    // Centring takes off the margin first, (10 - 4) / 2 = 3, so 6.4 reads column 3. When the image
    // shrinks, a point stands for a box of source pixels, and one solid pixel in that box is
    // enough to give a colour.
    const std::vector<Case> cases = {
        {"own size rounds the point", [&] { return ImagePart(grid(8, 8), LVisualPart::kTile); }, {2.4f, 5.6f},
         {8, 8}, Word(2, 6)},
        {"own size, right of the part", [&] { return ImagePart(grid(8, 8), LVisualPart::kTile); }, {7.6f, 0},
         {8, 8}, kClear},
        {"tile repeats", [&] { return ImagePart(grid(8, 8), LVisualPart::kTile); }, {17, 3}, {20, 20}, Word(1, 3)},
        {"right of the drawn size", [&] { return ImagePart(grid(8, 8), LVisualPart::kTile); }, {20, 3}, {20, 20},
         kClear},
        {"left of the drawn size", [&] { return ImagePart(grid(8, 8), LVisualPart::kStretch); }, {-0.5f, 3},
         {20, 20}, kClear},
        {"below the drawn size", [&] { return ImagePart(grid(8, 8), LVisualPart::kCenter); }, {3, 20}, {20, 20},
         kClear},
        {"stretched up truncates", [&] { return ImagePart(grid(4, 4), LVisualPart::kStretch); }, {5, 2}, {8, 8},
         Word(2, 1)},
        // 100 x 100 at 50 x 50: the 2 x 2 box under (30, 20) is (60..61, 40..41).
        {"stretched down, last pixel of the box", [&] { return ImagePart(MakeSparse(100, 100, {{61, 41}}), 0); },
         {30, 20}, {50, 50}, kRed},
        {"stretched down, box right of the pixel", [&] { return ImagePart(MakeSparse(100, 100, {{61, 41}}), 0); },
         {31, 20}, {50, 50}, kClear},
        {"stretched down, box below the pixel", [&] { return ImagePart(MakeSparse(100, 100, {{61, 41}}), 0); },
         {30, 21}, {50, 50}, kClear},
        {"stretched down on one axis only", [&] { return ImagePart(MakeSparse(8, 2, {{5, 1}}), 0); }, {2.5f, 3},
         {4, 4}, kRed},
        {"centred", [&] { return ImagePart(grid(4, 4), LVisualPart::kCenter); }, {6.4f, 4}, {10, 10}, Word(3, 1)},
        {"centred, in the margin", [&] { return ImagePart(grid(4, 4), LVisualPart::kCenter); }, {2, 2}, {10, 10},
         kClear},
        // 4 x 2 fitted into 8 x 8: half scale, one source row of band above and below.
        {"fit across", [&] { return ImagePart(grid(4, 2), LVisualPart::kUniformFit); }, {6, 3}, {8, 8},
         Word(3, 0)},
        {"fit across, band above", [&] { return ImagePart(grid(4, 2), LVisualPart::kUniformFit); }, {6, 0},
         {8, 8}, kClear},
        {"fit across, band below", [&] { return ImagePart(grid(4, 2), LVisualPart::kUniformFit); }, {6, 6},
         {8, 8}, kClear},
        // 2 x 4 fitted into 8 x 8: one source column of band left and right.
        {"fit down", [&] { return ImagePart(grid(2, 4), LVisualPart::kUniformFit); }, {3, 6}, {8, 8}, Word(0, 3)},
        {"fit down, band left", [&] { return ImagePart(grid(2, 4), LVisualPart::kUniformFit); }, {0, 6}, {8, 8},
         kClear},
        {"fit down, band right", [&] { return ImagePart(grid(2, 4), LVisualPart::kUniformFit); }, {7, 6}, {8, 8},
         kClear},
        // 8 x 4 fitted into 4 x 4: scale 2, two source rows of band; probe boxes of 2 x 2.
        {"fit smaller probes a box", [&] { return ImagePart(MakeSparse(8, 4, {{3, 3}}), 3); }, {1, 2}, {4, 4}, kRed},
        {"fit smaller, box misses", [&] { return ImagePart(MakeSparse(8, 4, {{3, 3}}), 3); }, {1, 1}, {4, 4},
         kClear},
        {"fit with the same aspect stretches", [&] { return ImagePart(grid(4, 4), LVisualPart::kUniformFit); },
         {5, 2}, {8, 8}, Word(2, 1)},
        {"solid fill takes the alpha modifier", [] { return FillPart(Solid(Color(1, 0, 0, 1)), {10, 10}, 0, 0.5f); },
         {1, 1}, {20, 20}, 0x80FF0000u},
        {"solid fill outside its own size", [] { return FillPart(Solid(Color(1, 0, 0, 1)), {10, 10}, 2); },
         {10, 0}, {10, 10}, kClear},
        // A tile under half a pixel wide never shows (and divides by nothing).
        {"tile of no width", [] { return FillPart(Solid(Color(1, 0, 0, 1)), {0, 5}, LVisualPart::kTile); }, {1, 1},
         {10, 10}, kClear},
        {"tile of no height", [] { return FillPart(Solid(Color(1, 0, 0, 1)), {5, 0}, LVisualPart::kTile); }, {1, 1},
         {10, 10}, kClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LVisualPart> part = c.part();
        EXPECT_EQ(part->GetColorAtPoint(c.point, c.drawn), c.expected);
    }
}

TEST_F(VisualPartTest, SampleAtReadsThePartsOwnGrid)
{
    const RCPtr<LVisualPart> part = ImagePart(MakeBitmap(3, 2, Word), LVisualPart::kStretch);
    EXPECT_EQ(part->GetWidth(), 3);
    EXPECT_EQ(part->GetHeight(), 2);
    // The last pixel of the 3 x 2 grid. The points tried next are one step past each edge and are
    // answered with the transparent word, not with an exception.
    EXPECT_EQ(part->SampleAt(2, 1), Word(2, 1));
    for (const IntPoint& outside : {IntPoint{-1, 0}, IntPoint{3, 0}, IntPoint{0, -1}, IntPoint{0, 2}})
        EXPECT_EQ(part->SampleAt(outside.x, outside.y), kClear);
}

class VisualPartDrawTest : public VisualPartTest {
protected:
    // The renderer comes from its member initializer, which runs before this body. Rendering is
    // started once here and stays open for all draws of the test.
    VisualPartDrawTest() { mRendererRCPtr->RenderStart(mRendererRCPtr->MakeContext({0, 0, 64, 64})); }

    std::vector<std::string> Drawn(LVisualPart& part, const FloatPoint& size)
    {
        // Drops what earlier draws recorded, so the result belongs to this call alone.
        mRendererRCPtr->ClearCalls();
        // Success is expected even of a part that draws nothing; broken parts report through the
        // debug output instead.
        EXPECT_EQ(part.Draw(*mRendererRCPtr, size), QS_S_OK);
        return mRendererRCPtr->CallTexts({"FillRect", "DrawBitmap"});
    }

    RCPtr<LRecordingRenderer> mRendererRCPtr{new LRecordingRenderer};
};

TEST_F(VisualPartDrawTest, FillsAndBitmaps)
{
    using Texts = std::vector<std::string>;
    const RCPtr<LColorizer> red = Solid(Color(1, 0, 0, 1));
    // The margin is (15 - 10) / 2 = 2.5, cut to 2. In the 4 x 4 target that follows it is (4 - 10)
    // / 2 = -3: the fill hangs over on every side and the part does not clip it.
    EXPECT_EQ(Drawn(*FillPart(red, {10, 10}, LVisualPart::kCenter), {15, 15}),
              Texts{"FillRect(2,2,10,10,ffff0000,true)"});
    EXPECT_EQ(Drawn(*FillPart(red, {10, 10}, LVisualPart::kCenter), {4, 4}),
              Texts{"FillRect(-3,-3,10,10,ffff0000,true)"});
    // One call covers the whole target, since tiling a plain colour changes nothing. The sizes are
    // rounded, 15.5 to 16 and 15.4 to 15.
    EXPECT_EQ(Drawn(*FillPart(red, {10, 10}, LVisualPart::kTile), {15.5f, 15.4f}),
              Texts{"FillRect(0,0,16,15,ffff0000,true)"});
    EXPECT_EQ(Drawn(*FillPart(red, {10, 10}, LVisualPart::kStretch, 0.5f), {15, 15}),
              Texts{"FillRect(0,0,15,15,80ff0000,true)"});
    EXPECT_EQ(Drawn(*FillPart(red, {10, 10}, LVisualPart::kStretch, 0.0f), {15, 15}), Texts{});
    EXPECT_EQ(Drawn(*FillPart(Solid(Color(1, 0, 0, 0)), {10, 10}, LVisualPart::kStretch), {15, 15}), Texts{});
    // A plain fill of a fit it does not know still covers the whole rectangle.
    EXPECT_EQ(Drawn(*FillPart(red, {10, 10}, 7), {15, 15}), Texts{"FillRect(0,0,15,15,ffff0000,true)"});

    const RCPtr<LVisualPart> image = ImagePart(MakeBitmap(4, 4, Word), LVisualPart::kTile);
    // The last number is the resize type, 1 for kTile: the renderer is told the fit to carry out,
    // and the part does not split the image into tiles itself.
    EXPECT_EQ(Drawn(*image, {20.5f, 7}), Texts{"DrawBitmap(0,0,21,7,1)"});
    EXPECT_EQ(mRendererRCPtr->Calls().back().object, image->GetBitmap().Get());
}

TEST_F(VisualPartDrawTest, ColorizerTintsOrFillsOnceAtConstruction)
{
    // A solid colorizer tints the image: the alpha shape stays, the colour is the fill's.
    const RCPtr<LVisualPart> tinted(new LVisualPart(QSW("t"), MakeSparse(2, 2, {{1, 0}}), LVisualPart::kStretch,
                                                    Solid(Color(0, 0, 1, 1)), {}, 1.0f, nullptr));
    EXPECT_EQ(tinted->SampleAt(1, 0), 0xFF0000FFu);
    EXPECT_EQ(tinted->SampleAt(0, 0) >> 24, 0u);

    // A mask without an image gives the fill the mask's shape.
    const RCPtr<LVisualPart> masked(new LVisualPart(QSW("m"), nullptr, LVisualPart::kStretch, Solid(Color(0, 1, 0, 1)),
                                                    {2, 2}, 1.0f, MakeSparse(2, 2, {{0, 1}})));
    ASSERT_TRUE(masked->GetBitmap());
    EXPECT_EQ(masked->SampleAt(0, 1), 0xFF00FF00u);
    EXPECT_EQ(masked->SampleAt(1, 1) >> 24, 0u);

    // An image and a mask together cannot be tinted: said once, the image kept as it is.
    DebugOutputCapture capture;
    // The mask is fully transparent, so had it been applied, the sample below would have lost its
    // pixel; had the green been applied, it would have lost its word.
    const RCPtr<LVisualPart> both(new LVisualPart(QSW("b"), MakeBitmap(2, 2, Word), LVisualPart::kStretch,
                                                  Solid(Color(0, 1, 0, 1)), {}, 1.0f, MakeSparse(2, 2, {})));
    EXPECT_EQ(both->SampleAt(1, 0), Word(1, 0));
    EXPECT_EQ(capture.Lines().size(), 1u) << capture.Text();

    // A linear gradient without an image fills a bitmap of the part's size.
    const RCPtr<LColorizer> gradient = LColorizer::Create(Color(1, 0, 0, 1), LColorizer::kLinearGradient,
                                                          Color(0, 0, 1, 1), 0, 0, 1, 0);
    const RCPtr<LVisualPart> filled = FillPart(gradient, {6, 3}, LVisualPart::kStretch);
    ASSERT_TRUE(filled->GetBitmap());
    EXPECT_EQ(filled->GetBitmap()->GetSize(), (IntPoint{6, 3}));
    EXPECT_EQ(filled->SampleAt(0, 1) >> 24, 0xFFu);
    // Once filled, the gradient is drawn like an image: one 6 x 3 bitmap stretched to 12 x 6, with
    // no FillRect.
    EXPECT_EQ(Drawn(*filled, {12, 6}), std::vector<std::string>{"DrawBitmap(0,0,12,6,0)"});
}

TEST_F(VisualPartDrawTest, BrokenPartsDrawNothingAnswerTransparentAndReportOnce)
{
    const RCPtr<LColorizer> radial = LColorizer::Create(Color(1, 0, 0, 1), LColorizer::kRadialGradient,
                                                        Color(0, 0, 1, 1), 0.5f, 0.5f, 1, 1);
    struct Case {
        const char* name;
        std::function<RCPtr<LVisualPart>()> part;
        // Lines the construction reports.
        size_t constructionLines;
    };
    // Type 7 is broken only for an image, which needs the type to map its pixels; a solid fill of
    // type 7 covers the whole rectangle, as FillsAndBitmaps shows. The radial case already writes
    // one line while it is made.
    const std::vector<Case> cases = {
        {"neither image nor colorizer", [] { return FillPart(nullptr, {4, 4}, LVisualPart::kStretch); }, 0},
        // The radial fill cannot be made; the part is left a gradient without its image.
        {"radial gradient without image", [&] { return FillPart(radial, {4, 4}, LVisualPart::kStretch); }, 1},
        {"unknown resize type", [] { return ImagePart(MakeBitmap(4, 4, Word), 7); }, 0},
    };
    const auto startsWith = [](const std::string& line, const std::string& start) { return line.rfind(start, 0) == 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            DebugOutputCapture capture;
            const RCPtr<LVisualPart> part = c.part();
            EXPECT_EQ(capture.Lines().size(), c.constructionLines) << capture.Text();
            EXPECT_EQ(Drawn(*part, {8, 8}), std::vector<std::string>{});
            EXPECT_EQ(Drawn(*part, {8, 8}), std::vector<std::string>{});
            EXPECT_EQ(part->GetColorAtPoint({1, 1}, {8, 8}), kClear);
            const std::vector<std::string> lines = capture.Lines();
            // Two draws and one colour query add a single line, so the report is made once per
            // part and not once per method. The radial part ends at 1 + 1 = 2 lines.
            ASSERT_EQ(lines.size(), c.constructionLines + 1) << capture.Text();
            EXPECT_TRUE(startsWith(lines.back(), "Runtime Error : QS::LVisualPart::Draw : ")) << lines.back();
        }
        {
            // A new part and a new capture, because the first part has used up its one report.
            // This time the colour query comes first and must be the method named.
            DebugOutputCapture capture;
            const RCPtr<LVisualPart> part = c.part();
            EXPECT_EQ(part->GetColorAtPoint({1, 1}, {8, 8}), kClear);
            EXPECT_EQ(part->GetColorAtPoint({2, 1}, {8, 8}), kClear);
            const std::vector<std::string> lines = capture.Lines();
            ASSERT_EQ(lines.size(), c.constructionLines + 1) << capture.Text();
            EXPECT_TRUE(startsWith(lines.back(), "Runtime Error : QS::LVisualPart::GetColorAtPoint : "))
                << lines.back();
        }
    }
}

TEST_F(VisualPartTest, SampleAtRaisesForPartsWithoutPixelsOrSolidFill)
{
    const RCPtr<LColorizer> radial = LColorizer::Create(Color(1, 0, 0, 1), LColorizer::kRadialGradient,
                                                        Color(0, 0, 1, 1), 0.5f, 0.5f, 1, 1);
    DebugOutputCapture quiet;
    // A radial fill cannot be made, so that part is a gradient without its image.
    for (const RCPtr<LVisualPart>& part : {FillPart(nullptr, {4, 4}, 0), FillPart(radial, {4, 4}, 0)}) {
        // Unlike Draw and GetColorAtPoint, which report and carry on, SampleAt throws for such
        // parts, so its callers have to reckon with the exception.
        try {
            part->SampleAt(0, 0);
            ADD_FAILURE() << "no failure for " << part->GetWidth() << " x " << part->GetHeight();
        } catch (const RuntimeErrorException& failure) {
            EXPECT_EQ(std::string(failure.what()).rfind("Runtime Error : QS::LVisualPart::SampleAt : ", 0), 0u)
                << failure.what();
        }
    }
    // Outside the grid nothing is asked of the fill.
    EXPECT_EQ(FillPart(nullptr, {4, 4}, 0)->SampleAt(4, 0), kClear);
}

const std::string kButtonFile = std::string(IMAGE_FIXTURES_DIR) + "/skin-button.png";

TEST_F(VisualPartTest, CreateLoadsTheImageOnceAndTheMaskEveryTime)
{
    EXPECT_FALSE(LVisualPart::Create(nullptr));
    const WString file(kButtonFile.c_str());
    // skin-button.png: (3, 1) is transparent, (4, 1) opaque.
    const RCPtr<LVisualPartDescriptor> descriptor = LVisualPartDescriptor::Create(
        ImageRef{file, 2, 1, 4, 2}, LVisualPart::kTile, nullptr, 1.0f, ImageRef{file, 0, 0, 4, 2});
    ASSERT_TRUE(descriptor);

    const RCPtr<LVisualPart> first = LVisualPart::Create(descriptor);
    ASSERT_TRUE(first && first->GetBitmap());
    EXPECT_EQ(first->GetDescriptor().Get(), descriptor.Get());
    EXPECT_EQ(first->GetBitmap().Get(), descriptor->GetCachedBitmap().Get());
    EXPECT_EQ(first->GetWidth(), 4);
    EXPECT_EQ(first->GetHeight(), 2);
    EXPECT_EQ(first->GetResizeType(), LVisualPart::kTile);
    // Part coordinates start at the corner of the cut area: (1, 0) is file pixel (2 + 1, 1 + 0) =
    // (3, 1), and (2, 0) is (4, 1).
    EXPECT_EQ(first->SampleAt(1, 0) >> 24, 0u);
    EXPECT_EQ(first->SampleAt(2, 0) >> 24, 0xFFu);

    const RCPtr<LVisualPart> second = LVisualPart::Create(descriptor);
    // The second part takes the bitmap that the first one left in the descriptor, so the image is
    // shared and not loaded again.
    EXPECT_EQ(second->GetBitmap().Get(), first->GetBitmap().Get());
    ASSERT_TRUE(first->GetMask() && second->GetMask());
    EXPECT_NE(second->GetMask().Get(), first->GetMask().Get());
    EXPECT_EQ(first->GetMask()->GetSize(), (IntPoint{4, 2}));
}

TEST_F(VisualPartTest, CreateOfAColorizerPartTakesTheDescriptorsSize)
{
    const RCPtr<LVisualPartDescriptor> descriptor =
        LVisualPartDescriptor::CreateColorizer(Solid(Color(0, 1, 0, 1)), 7, 5, LVisualPart::kCenter, 0.5f, ImageRef());
    ASSERT_TRUE(descriptor);
    const RCPtr<LVisualPart> part = LVisualPart::Create(descriptor);
    EXPECT_FALSE(part->GetBitmap());
    EXPECT_EQ(part->GetWidth(), 7);
    EXPECT_EQ(part->GetHeight(), 5);
    EXPECT_EQ(part->GetAlphaModifier(), 0.5f);
    // (6, 4) is the last pixel of 7 x 5. Half alpha gives 0x80 while green stays at 0xFF, so the
    // word is not premultiplied.
    EXPECT_EQ(part->SampleAt(6, 4), 0x8000FF00u);
    EXPECT_FALSE(descriptor->GetCachedBitmap());
}

TEST_F(VisualPartTest, TheDescriptorsCacheLetsGoWithTheLastHolderOfThePart)
{
    // A bare pointer, since a second RCPtr would keep the part alive and hide the release. It must
    // not be followed once part is cleared.
    const LVisualPart* cached = nullptr;
    {
        const RCPtr<LVisualPartDescriptor> descriptor = LVisualPartDescriptor::CreateColorizer(
            Solid(Color(0, 0, 1, 1)), 3, 3, LVisualPart::kStretch, 1.0f, ImageRef());
        RCPtr<LVisualPart> part = descriptor->GetVisualPart();
        cached = part.Get();
        EXPECT_EQ(descriptor->GetVisualPart().Get(), cached);
        EXPECT_TRUE(descriptor->HasCachedVisualPart());
        part = nullptr;
        // The part went with its last outside holder; the descriptor makes a new one.
        EXPECT_FALSE(descriptor->HasCachedVisualPart());
        // The address is not compared with the old one, as a new part may be placed where the old
        // one was. The temporary is released at once, which leaves the descriptor free to go at
        // the end of the scope.
        EXPECT_TRUE(descriptor->GetVisualPart());
    }
    // The fixture checks that the descriptor and its colorizer left their registries,
    // so nothing held the part and the descriptor in a cycle.
}

} // namespace VisualPartTests
} // namespace QS
