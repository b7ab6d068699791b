// The drawing surface's state and shapes: the world transform, the clip in device
// space, pens, brushes, paths, images and cached bitmaps, with the results that must be
// exact checked pixel by pixel against pictures written out here by hand.
#include "Platform/Imaging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tests/Platform/Graphics/BitmapPixels.h"

namespace Platform::Imaging {
namespace GraphicsDrawingTests {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kInk = 0xFF2040C0;

std::unique_ptr<Bitmap> Filled(int32_t width, int32_t height, uint32_t argb)
{
    std::unique_ptr<Bitmap> bitmap = Bitmap::Create(width, height, nullptr);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*bitmap, nullptr);
    EXPECT_EQ(graphics->Clear(argb), Status::Ok);
    return bitmap;
}

// A picture as rows of characters: '.' the background, other letters from the key.
std::string Picture(Bitmap& bitmap, uint32_t background, uint32_t ink)
{
    std::string rows;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            const uint32_t p = PixelAt(bitmap, x, y);
            rows += p == background ? '.' : p == ink ? '#' : '?';
        }
        rows += '\n';
    }
    return rows;
}

std::string Rows(std::initializer_list<const char*> rows)
{
    std::string out;
    for (const char* row : rows)
        out += std::string(row) + '\n';
    return out;
}

int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

// The world transform built step by step, seen through the pixels a 2 x 1 fill at the
// world origin covers. Without anti-aliasing whole-pixel edges are exact in both pixel
// offset modes.
TEST(GraphicsTransform, StepsComposeInTheirOrder)
{
    struct Step {
        enum { Translate, Scale, Reset } kind;
        float x, y;
        MatrixOrder order;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string expected;
    };
    const Case cases[] = {
        {"none", {}, Rows({"##......", "........", "........", "........"})},
        {"translated", {{Step::Translate, 3, 1, MatrixOrder::Prepend}}, Rows({"........", "...##...", "........", "........"})},
        {"scale prepended acts first",
         {{Step::Translate, 1, 1, MatrixOrder::Prepend}, {Step::Scale, 2, 2, MatrixOrder::Prepend}},
         Rows({"........", ".####...", ".####...", "........"})},
        {"scale appended scales the translation too",
         {{Step::Translate, 1, 1, MatrixOrder::Prepend}, {Step::Scale, 2, 2, MatrixOrder::Append}},
         Rows({"........", "........", "..####..", "..####.."})},
        {"translation prepended after a scale is scaled",
         {{Step::Scale, 2, 1, MatrixOrder::Prepend}, {Step::Translate, 1, 2, MatrixOrder::Prepend}},
         Rows({"........", "........", "..####..", "........"})},
        {"translation appended after a scale is not",
         {{Step::Scale, 2, 1, MatrixOrder::Prepend}, {Step::Translate, 1, 2, MatrixOrder::Append}},
         Rows({"........", "........", ".####...", "........"})},
        {"reset forgets everything before it",
         {{Step::Scale, 3, 3, MatrixOrder::Prepend}, {Step::Reset, 0, 0, MatrixOrder::Prepend},
          {Step::Translate, 6, 3, MatrixOrder::Append}},
         Rows({"........", "........", "........", "......##"})},
    };
    for (PixelOffsetMode offset : {PixelOffsetMode::HighSpeed, PixelOffsetMode::Half}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", pixel offset " << static_cast<int>(offset));
            std::unique_ptr<Bitmap> target = Filled(8, 4, kWhite);
            std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
            ASSERT_EQ(graphics->SetPixelOffsetMode(offset), Status::Ok);
            for (const Step& s : c.steps) {
                const Status status = s.kind == Step::Translate ? graphics->TranslateTransform(s.x, s.y, s.order)
                                      : s.kind == Step::Scale   ? graphics->ScaleTransform(s.x, s.y, s.order)
                                                                : graphics->ResetTransform();
                ASSERT_EQ(status, Status::Ok);
            }
            ASSERT_EQ(graphics->FillRectangle(Brush::Solid(kInk), {0, 0, 2, 1}), Status::Ok);
            EXPECT_EQ(Picture(*target, kWhite, kInk), c.expected);
        }
    }
}

// The clip is taken through the transform in force when it is set and stays on the
// device afterwards; whole-pixel edges cut exactly, others keep the pixels whose centres
// lie inside. Clear ignores both.
TEST(GraphicsClip, StaysWhereTheTransformPutItAndCutsExactly)
{
    struct Case {
        const char* name;
        float dx, dy;      // translation while the clip is set
        RectF clip;
        std::string expected; // after the translation is reset and everything is filled
    };
    const Case cases[] = {
        {"device rectangle", 0, 0, {1, 1, 3, 2}, Rows({"......", ".###..", ".###..", "......"})},
        {"moved by the transform in force", 2, 1, {0, 0, 2, 2}, Rows({"......", "..##..", "..##..", "......"})},
        {"centres decide fractional edges", 0, 0, {0.4f, 0.6f, 2.2f, 1.0f}, Rows({"......", "###...", "......", "......"})},
        {"partly outside the bitmap", -3, 2, {0, 0, 5, 9}, Rows({"......", "......", "##....", "##...."})},
        {"empty", 0, 0, {2, 2, 0, 5}, Rows({"......", "......", "......", "......"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Bitmap> target = Filled(6, 4, kWhite);
        std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
        ASSERT_EQ(graphics->TranslateTransform(c.dx, c.dy, MatrixOrder::Prepend), Status::Ok);
        ASSERT_EQ(graphics->SetClip(c.clip), Status::Ok);
        ASSERT_EQ(graphics->ResetTransform(), Status::Ok);
        ASSERT_EQ(graphics->FillRectangle(Brush::Solid(kInk), {-10, -10, 30, 30}), Status::Ok);
        EXPECT_EQ(Picture(*target, kWhite, kInk), c.expected);
        // Every kind of drawing keeps to it.
        std::unique_ptr<Bitmap> image = Filled(6, 4, kInk);
        std::unique_ptr<Bitmap> again = Filled(6, 4, kWhite);
        std::unique_ptr<Graphics> other = Graphics::FromBitmap(*again, nullptr);
        ASSERT_EQ(other->TranslateTransform(c.dx, c.dy, MatrixOrder::Prepend), Status::Ok);
        ASSERT_EQ(other->SetClip(c.clip), Status::Ok);
        ASSERT_EQ(other->ResetTransform(), Status::Ok);
        ASSERT_EQ(other->DrawImagePoint(*image, {0, 0}, {0, 0, 6, 4}), Status::Ok);
        std::unique_ptr<CachedBitmap> cached = CachedBitmap::Create(*image, *other, nullptr);
        ASSERT_NE(cached, nullptr);
        ASSERT_EQ(other->DrawCachedBitmap(*cached, 0, 0), Status::Ok);
        ASSERT_EQ(other->DrawLine({kInk, 9}, {0, 2}, {6, 2}), Status::Ok);
        EXPECT_EQ(Picture(*again, kWhite, kInk), c.expected);
        ASSERT_EQ(other->Clear(kWhite), Status::Ok);
        EXPECT_EQ(Picture(*again, kWhite, kInk), Rows({"......", "......", "......", "......"}));
    }
}

// Without anti-aliasing pens and brushes land on whole pixels. Our pixel centres lie on
// whole coordinates in the high-speed pixel offset mode, so a one-pixel line along y = 5
// covers row 5 and a rectangle's outline covers its right and bottom edge's pixels too.
TEST(GraphicsShapes, PensAndBrushesWithoutAntiAliasing)
{
    std::unique_ptr<Bitmap> target = Filled(12, 9, kWhite);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    ASSERT_EQ(graphics->SetSmoothingMode(SmoothingMode::HighSpeed), Status::Ok);
    ASSERT_EQ(graphics->SetPixelOffsetMode(PixelOffsetMode::HighSpeed), Status::Ok);
    ASSERT_EQ(graphics->FillRectangle(Brush::Solid(kInk), {1, 1, 3, 2}), Status::Ok);
    ASSERT_EQ(graphics->DrawRectangle({kInk, 1}, {6, 0, 4, 3}), Status::Ok);
    ASSERT_EQ(graphics->DrawLine({kInk, 1}, {0, 5}, {10, 5}), Status::Ok);
    ASSERT_EQ(graphics->DrawLine({kInk, 2}, {1, 7}, {1, 9}), Status::Ok);
    EXPECT_EQ(Picture(*target, kWhite, kInk), Rows({"......#####.",
                                                    ".###..#...#.",
                                                    ".###..#...#.",
                                                    "......#####.",
                                                    "............",
                                                    "##########..",
                                                    "............",
                                                    "##..........",
                                                    "##.........."}));
}

// Paths: line figures, open and closed figures; fills by the alternate rule, so a
// square inside a square leaves a hole; Scale scales every point.
TEST(GraphicsShapes, PathsFillAlternateAndStrokeTheirFigures)
{
    std::unique_ptr<Bitmap> target = Filled(10, 8, kWhite);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    ASSERT_EQ(graphics->SetPixelOffsetMode(PixelOffsetMode::Half), Status::Ok);
    Path ring;
    const PointF outer[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    const PointF inner[] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    ring.AddPolygon(outer);
    ring.AddPolygon(inner);
    ring.Scale(2, 2);
    ASSERT_EQ(graphics->FillPath(Brush::Solid(kInk), ring), Status::Ok);
    // An open figure is not closed when stroked: the corner at (9, 0) has no edge back.
    Path open;
    const PointF corner[] = {{7, 0.5f}, {9.5f, 0.5f}, {9.5f, 3}};
    open.AddLines(corner);
    open.AddLineFigure({7, 6.5f}, {10, 6.5f});
    ASSERT_EQ(graphics->DrawPath({kInk, 1}, open), Status::Ok);
    EXPECT_EQ(Picture(*target, kWhite, kInk), Rows({"######.###",
                                                    "######...#",
                                                    "##..##...#",
                                                    "##..##....",
                                                    "######....",
                                                    "######....",
                                                    ".......###",
                                                    ".........."}));
}

// A solid colour lands unrounded on the straight pixels: within one step of source-over
// computed exactly, for every alpha of the colour and of what lies under it; copy mode
// writes the colour itself.
TEST(GraphicsShapes, SolidFillsBlendAtFullPrecision)
{
    auto exactOver = [](uint32_t s, uint32_t d) {
        const double sa = (s >> 24) / 255.0, da = (d >> 24) / 255.0;
        const double oa = sa + da * (1 - sa);
        if (oa == 0)
            return 0u;
        uint32_t out = static_cast<uint32_t>(std::lround(oa * 255)) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            const double v = (((s >> shift) & 0xFF) * sa + ((d >> shift) & 0xFF) * da * (1 - sa)) / oa;
            out |= static_cast<uint32_t>(std::lround(v)) << shift;
        }
        return out;
    };
    for (uint32_t under : {0x00000000u, 0x10FF8000u, 0x80336699u, 0xFF000000u}) {
        for (uint32_t colour : {0x01C0FFEEu, 0x0A20C040u, 0x80FF0080u, 0xFE123456u}) {
            SCOPED_TRACE(testing::Message() << std::hex << colour << " over " << under);
            std::unique_ptr<Bitmap> target = Filled(3, 1, under);
            std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
            ASSERT_EQ(graphics->FillRectangle(Brush::Solid(colour), {1, 0, 1, 1}), Status::Ok);
            EXPECT_EQ(PixelAt(*target, 0, 0), under);
            EXPECT_LE(ChannelDistance(PixelAt(*target, 1, 0), exactOver(colour, under)), 1)
                << std::hex << PixelAt(*target, 1, 0);
            ASSERT_EQ(graphics->SetCompositingMode(CompositingMode::SourceCopy), Status::Ok);
            ASSERT_EQ(graphics->FillRectangle(Brush::Solid(colour), {2, 0, 1, 1}), Status::Ok);
            EXPECT_EQ(PixelAt(*target, 2, 0), colour);
        }
    }
}

// A solid rectangle on whole pixels is put down without the rasteriser; without
// anti-aliasing it must leave every pixel as the rasteriser leaves it for the same
// rectangle traced as a path, in both pixel offset modes, blended or copied, translated,
// clipped and partly outside. Fractional edges take the rasteriser's way, and agree too.
TEST(GraphicsShapes, RectangleFillsAgreeWithTheSameRectangleAsAPath)
{
    struct Case {
        const char* name;
        float dx, dy; // translation
        RectF rect;
    };
    const Case cases[] = {
        {"inside", 0, 0, {1, 1, 3, 2}},
        {"translated", 2, 1, {0, 0, 2, 2}},
        {"negative translation, partly outside", -3, -1, {1, 0, 5, 9}},
        {"past the right and bottom", 4, 2, {0, 0, 9, 9}},
        {"fractional edges", 0, 0, {0.4f, 0.6f, 2.2f, 1.5f}},
        {"fractional translation", 0.5f, 0.25f, {1, 1, 2, 2}},
    };
    // Background: mixed alphas, so a blend shows in every channel.
    std::vector<uint32_t> background;
    for (uint32_t i = 0; i < 6 * 5; ++i)
        background.push_back(0x10203040u * (i % 7) + 0x0F0A0503u * i);
    for (const PixelOffsetMode offset : {PixelOffsetMode::HighSpeed, PixelOffsetMode::Half}) {
        for (const CompositingMode mode : {CompositingMode::SourceOver, CompositingMode::SourceCopy}) {
            for (const uint32_t colour : {kInk, 0x80FF0080u, 0x00FFFFFFu}) {
                for (const bool clipped : {false, true}) {
                    for (const Case& c : cases) {
                        SCOPED_TRACE(testing::Message() << c.name << ", offset " << static_cast<int>(offset)
                                                        << ", mode " << static_cast<int>(mode) << ", colour "
                                                        << std::hex << colour << (clipped ? ", clipped" : ""));
                        std::unique_ptr<Bitmap> filled = FromPixels(6, 5, background);
                        std::unique_ptr<Bitmap> traced = FromPixels(6, 5, background);
                        std::unique_ptr<Graphics> fill = Graphics::FromBitmap(*filled, nullptr);
                        std::unique_ptr<Graphics> trace = Graphics::FromBitmap(*traced, nullptr);
                        for (Graphics* g : {fill.get(), trace.get()}) {
                            ASSERT_EQ(g->SetPixelOffsetMode(offset), Status::Ok);
                            ASSERT_EQ(g->SetCompositingMode(mode), Status::Ok);
                            if (clipped) {
                                ASSERT_EQ(g->SetClip({2, 1, 3, 3}), Status::Ok);
                            }
                            ASSERT_EQ(g->TranslateTransform(c.dx, c.dy, MatrixOrder::Prepend), Status::Ok);
                        }
                        const RectF& r = c.rect;
                        Path path;
                        const PointF corners[] = {
                            {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
                        path.AddPolygon(corners);
                        ASSERT_EQ(fill->FillRectangle(Brush::Solid(colour), r), Status::Ok);
                        ASSERT_EQ(trace->FillPath(Brush::Solid(colour), path), Status::Ok);
                        for (int32_t y = 0; y < 5; ++y) {
                            for (int32_t x = 0; x < 6; ++x)
                                EXPECT_EQ(PixelAt(*filled, x, y), PixelAt(*traced, x, y)) << x << ", " << y;
                        }
                    }
                }
            }
        }
    }
}

// A texture brush repeats its source rectangle from the world origin, whatever the
// rectangle it fills, and moves with the transform.
TEST(GraphicsShapes, TextureBrushTilesFromTheWorldOrigin)
{
    const uint32_t a = 0xFF112233, b = 0xFF445566, c = 0xFF778899, d = 0xFFAABBCC;
    // The brush takes the 2 x 2 block at (1, 0) of a 3 x 2 image.
    std::unique_ptr<Bitmap> image = FromPixels(3, 2, {0xFF000000, a, b, 0xFF000000, c, d});
    for (float shift : {0.0f, 1.0f}) {
        SCOPED_TRACE(shift);
        std::unique_ptr<Bitmap> target = Filled(5, 3, kWhite);
        std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
        ASSERT_EQ(graphics->TranslateTransform(shift, 0, MatrixOrder::Prepend), Status::Ok);
        ASSERT_EQ(graphics->FillRectangle(Brush::Texture(*image, {1, 0, 2, 2}, WrapMode::Tile), {1, 0, 3, 3}),
                  Status::Ok);
        const int32_t s = static_cast<int32_t>(shift);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                SCOPED_TRACE(testing::Message() << x << ", " << y);
                const int32_t wx = x - s; // the world x of the pixel
                const bool inside = wx >= 1 && wx < 4;
                const uint32_t tile[2][2] = {{a, b}, {c, d}};
                EXPECT_EQ(PixelAt(*target, x, y), inside ? tile[y % 2][wx % 2] : kWhite);
            }
        }
    }
}

// Images at natural size and whole pixels copy exactly, whatever their alpha; scaled by
// two with nearest neighbour each pixel becomes a 2 x 2 block; a cached copy of an
// opaque image draws exactly at a translated point.
TEST(GraphicsImages, NaturalSizeAndNearestNeighbourAreExact)
{
    const uint32_t p = 0xFF102030, q = 0x80FF0000, r = 0x01020304, s = 0xFFFFFF00;
    std::unique_ptr<Bitmap> image = FromPixels(3, 2, {0xFF000000, p, q, 0xFF000000, r, s});

    std::unique_ptr<Bitmap> target = Bitmap::Create(4, 3, nullptr);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    ASSERT_EQ(graphics->TranslateTransform(1, 0, MatrixOrder::Prepend), Status::Ok);
    ASSERT_EQ(graphics->SetCompositingMode(CompositingMode::SourceCopy), Status::Ok);
    ASSERT_EQ(graphics->DrawImagePoint(*image, {1, 1}, {1, 0, 2, 2}), Status::Ok);
    EXPECT_EQ(PixelAt(*target, 2, 1), p);
    EXPECT_EQ(PixelAt(*target, 3, 1), q);
    EXPECT_EQ(PixelAt(*target, 2, 2), r);
    EXPECT_EQ(PixelAt(*target, 3, 2), s);
    EXPECT_EQ(PixelAt(*target, 1, 1), 0u);

    std::unique_ptr<Bitmap> opaque = FromPixels(2, 2, {p, s, 0xFF0000FF, 0xFF00FF00});
    std::unique_ptr<Bitmap> doubled = Filled(6, 5, kWhite);
    std::unique_ptr<Graphics> painter = Graphics::FromBitmap(*doubled, nullptr);
    ASSERT_EQ(painter->SetInterpolationMode(InterpolationMode::NearestNeighbor), Status::Ok);
    ASSERT_EQ(painter->DrawImageRect(*opaque, {1, 1, 4, 4}, {0, 0, 2, 2}), Status::Ok);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const bool inside = x >= 1 && x < 5 && y >= 1;
            EXPECT_EQ(PixelAt(*doubled, x, y), inside ? PixelAt(*opaque, (x - 1) / 2, (y - 1) / 2) : kWhite);
        }
    }

    std::unique_ptr<CachedBitmap> cached = CachedBitmap::Create(*opaque, *painter, nullptr);
    ASSERT_NE(cached, nullptr);
    std::unique_ptr<Bitmap> put = Filled(4, 4, kWhite);
    std::unique_ptr<Graphics> putter = Graphics::FromBitmap(*put, nullptr);
    ASSERT_EQ(putter->TranslateTransform(2, 1, MatrixOrder::Prepend), Status::Ok);
    ASSERT_EQ(putter->DrawCachedBitmap(*cached, -1, 0), Status::Ok);
    EXPECT_EQ(PixelAt(*put, 1, 1), p);
    EXPECT_EQ(PixelAt(*put, 2, 1), s);
    EXPECT_EQ(PixelAt(*put, 1, 2), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(*put, 2, 2), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(*put, 0, 0), kWhite);
    EXPECT_EQ(PixelAt(*put, 3, 3), kWhite);
}

TEST(GraphicsState, ResolutionAndRefusedArguments)
{
    std::unique_ptr<Bitmap> target = Bitmap::Create(4, 4, nullptr);
    std::unique_ptr<Graphics> graphics = Graphics::FromBitmap(*target, nullptr);
    EXPECT_EQ(graphics->GetDpiX(), 96.0f);
    EXPECT_EQ(target->SetResolution(120.0f, 120.0f), Status::Ok);
    EXPECT_EQ(graphics->GetDpiX(), 120.0f);
    EXPECT_EQ(target->SetResolution(0.0f, 96.0f), Status::InvalidParameter);
    EXPECT_EQ(target->GetHorizontalResolution(), 120.0f);
    EXPECT_EQ(graphics->Flush(FlushIntention::Sync), Status::Ok);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::unique_ptr<Bitmap> image = Bitmap::Create(2, 2, nullptr);
    struct Case {
        const char* name;
        Status status;
    };
    const Case cases[] = {
        {"translation by NaN", graphics->TranslateTransform(nan, 0, MatrixOrder::Prepend)},
        {"scale by zero", graphics->ScaleTransform(0, 1, MatrixOrder::Append)},
        {"unknown matrix order", graphics->ScaleTransform(2, 2, static_cast<MatrixOrder>(2))},
        {"clip of infinite width", graphics->SetClip({0, 0, std::numeric_limits<float>::infinity(), 1})},
        {"unknown text hint", graphics->SetTextRenderingHint(static_cast<TextRenderingHint>(6))},
        {"negative pen width", graphics->DrawLine({kInk, -1}, {0, 0}, {1, 1})},
        {"texture source outside its image",
         graphics->FillRectangle(Brush::Texture(*image, {1, 1, 2, 1}, WrapMode::Tile), {0, 0, 1, 1})},
        {"image part outside the image", graphics->DrawImagePoint(*image, {0, 0}, {0, 0, 3, 1})},
        {"image rectangle outside the image", graphics->DrawImageRect(*image, {0, 0, 4, 4}, {0.5f, 0, 2, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.status, Status::InvalidParameter);
    }
    // A refused step leaves the transform as it was.
    std::unique_ptr<Bitmap> probe = Filled(4, 1, kWhite);
    std::unique_ptr<Graphics> g = Graphics::FromBitmap(*probe, nullptr);
    ASSERT_EQ(g->TranslateTransform(2, 0, MatrixOrder::Prepend), Status::Ok);
    EXPECT_EQ(g->ScaleTransform(0, 0, MatrixOrder::Prepend), Status::InvalidParameter);
    ASSERT_EQ(g->FillRectangle(Brush::Solid(kInk), {0, 0, 1, 1}), Status::Ok);
    EXPECT_EQ(Picture(*probe, kWhite, kInk), Rows({"..#."}));
}

} // namespace GraphicsDrawingTests
} // namespace Platform::Imaging
