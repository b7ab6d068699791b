/*
 * Checks LBitmap against pixel values worked out independently: loading and sharing of images,
 * views into them, writeable copies, locking, solid and gradient colorizing, and the errors
 * raised. Expected words come from ButtonWord for the button fixture or from the blending formula
 * repeated in the tests, and are mostly compared through WordAt. Loaded images sit in a registry
 * that the whole process shares, so the tests compare its count with an earlier one and hold
 * references for as long as an image must stay registered. Only one lock on an image's pixels can
 * be held at a time, which decides where pixel data must be released. Gradients are compared
 * within one step per channel, solid colours exactly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/TestText.h"

namespace BitmapTests {

using QS::BitmapRCPtr;
using QS::Color;
using QS::ColorizerRCPtr;
using QS::IntRect;
using QS::LBitmap;
using QS::LColorizer;
using QS::WString;

const std::string kFixtures = IMAGE_FIXTURES_DIR;
// Built from kFixtures, so it has to stay below it: within a file, globals are initialized in the
// order of their definitions.
const std::string kButtonFile = kFixtures + "/skin-button.png";

WString W(const std::string& utf8) { return WString(utf8.c_str()); }
using TestSupport::Utf8;

// The pixel passes through a Color of floats and back into a word with alpha in the top byte, then
// red, green and blue. Each byte has to survive that trip for the exact comparisons to hold.
uint32_t WordAt(const LBitmap& bitmap, int32_t x, int32_t y) { return bitmap.GetPixelColor(x, y).ToARGB(); }

// skin-button.png, 8 x 4, as its script documents it: red 0x10 + 0x20 x, green
// 0x20 + 0x40 y, blue 0x80; half-transparent corners; (3, 1) transparent.
uint32_t ButtonWord(int32_t x, int32_t y)
{
    const bool corner = (x == 0 || x == 7) && (y == 0 || y == 3);
    const uint32_t alpha = corner ? 0x80 : (x == 3 && y == 1) ? 0x00 : 0xFF;
    // For (6, 2) red is 0x10 + 0xC0 = 0xD0 and green 0x20 + 0x80 = 0xA0, giving 0xFFD0A080. The
    // largest values, 0xF0 at x = 7 and 0xE0 at y = 3, still fit a byte, so no channel spills into
    // the next.
    return alpha << 24 | (0x10u + 0x20u * x) << 16 | (0x20u + 0x40u * y) << 8 | 0x80u;
}

ColorizerRCPtr Solid(const Color& color) { return LColorizer::Create(color, LColorizer::kSolid, Color(), 0, 0, 0, 0); }

// Within one step per channel.
bool Near(uint32_t actual, uint32_t expected)
{
    // The channels are subtracted as int because an unsigned 0x7F - 0x80 would wrap to a huge
    // value. Comparing whole words would not do either: one step in red is 0x10000.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 1)
            return false;
    return true;
}

TEST(Bitmap, ButtonFixtureWordsAsDocumented)
{
    // Two words spelled out from the script's table, so the helper above is checked too.
    EXPECT_EQ(ButtonWord(0, 0), 0x80102080u);
    EXPECT_EQ(ButtonWord(3, 1), 0x00706080u);
    EXPECT_EQ(ButtonWord(6, 2), 0xFFD0A080u);
}

TEST(Bitmap, LoadsFromResourceAndFileOnceWhileHeld)
{
    // sameImage is another spelling of location that has to lead to the same registered image:
    // resource names differ in case, file paths in their detours.
    struct Case { const char* name; std::string location; std::string sameImage; };
    const Case kCases[] = {
        {"resource", "::skin button.png", "::SKIN BUTTON.PNG"},
        {"file", kButtonFile, kFixtures + "/./../Images/skin-button.png"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Other holders may already have images registered, so only the difference from this count
        // is checked.
        const uint32_t before = LBitmap::GetRegisteredCount();
        BitmapRCPtr first = LBitmap::Load(W(c.location));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->GetViewRect(), (IntRect{0, 0, 8, 4}));
        EXPECT_FALSE(first->GetParent());
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(WordAt(*first, x, y), ButtonWord(x, y)) << x << ", " << y;
        EXPECT_EQ(Utf8(first->GetSourceName()), c.location);
        EXPECT_EQ(Utf8(first->ToString()), c.location);

        // The comparison is by pointer: while first is held, loading again returns the same object
        // and not an equal one.
        EXPECT_EQ(LBitmap::Load(W(c.location)), first);
        EXPECT_EQ(LBitmap::Load(W(c.sameImage)), first) << "the same key";
        EXPECT_EQ(LBitmap::GetRegisteredCount(), before + 1);

        // A view keeps the image registered; when the last holder goes, so does the entry.
        BitmapRCPtr view = first->CreateSubBitmap({1, 1, 2, 2});
        first = nullptr;
        EXPECT_EQ(LBitmap::GetRegisteredCount(), before + 1);
        // The view alone keeps its parent alive, so this load finds the registered image again.
        // The reference it returns is temporary and gone before the view is released.
        EXPECT_EQ(LBitmap::Load(W(c.location)), view->GetParent());
        // This was the last reference to the image, so the entry leaves the registry and the next
        // load has to decode again.
        view = nullptr;
        EXPECT_EQ(LBitmap::GetRegisteredCount(), before);

        BitmapRCPtr again = LBitmap::Load(W(c.location));
        ASSERT_TRUE(again);
        EXPECT_EQ(LBitmap::GetRegisteredCount(), before + 1) << "decoded anew";
        EXPECT_EQ(WordAt(*again, 6, 2), ButtonWord(6, 2));
    }
}

TEST(Bitmap, FilesAreKeyedByTheFileTheyName)
{
    TestSupport::TempRoots roots;
    const std::filesystem::path link = roots.Folder() / "Button.png";
    // The link has another name in another folder, yet loading through it has to give the image of
    // its target. direct holds that image, so there is one to be shared.
    std::filesystem::create_symlink(kButtonFile, link);
    const BitmapRCPtr direct = LBitmap::Load(W(kButtonFile));
    EXPECT_EQ(LBitmap::Load(W(link.string())), direct);

    // Linux tells names apart by case: another case is another file, here a missing one.
    const std::string otherCase = roots.Folder().string() + "/BUTTON.PNG";
    EXPECT_FALSE(LBitmap::Load(W(otherCase)));
}

TEST(Bitmap, UnloadableImagesGiveNullAndRegisterNothing)
{
    struct Case { const char* name; std::string location; };
    const Case kCases[] = {
        {"missing file", kFixtures + "/missing.png"},
        {"empty name", ""},
        {"a folder", kFixtures},
        {"not an image", kFixtures + "/make-fixtures.py"},
        {"resource that is not an image", "::not an image.png"},
        {"missing resource", "::missing.png"},
        {"more pixels than decoding takes", kFixtures + "/too-many-pixels.png"},
        {"wider than decoding takes", kFixtures + "/too-wide.png"},
    };
    // Taken once before the loop: no row may add an entry, so the count has to stay the same
    // through all of them.
    const uint32_t before = LBitmap::GetRegisteredCount();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // An image that can't be loaded is reported by a null pointer, not by an exception, so
        // callers have to test the result.
        EXPECT_FALSE(LBitmap::Load(W(c.location)));
        EXPECT_EQ(LBitmap::GetRegisteredCount(), before);
    }
}

TEST(Bitmap, ViewsAreFlattenedOntoTheImage)
{
    const BitmapRCPtr image = LBitmap::Load(QSW("::Skin Button.png"));
    ASSERT_TRUE(image);
    // The rectangle is x, y, width, height, so this view covers columns 2 to 5 and rows 1 and 2 of
    // the image.
    const BitmapRCPtr view = image->CreateSubBitmap({2, 1, 4, 2});
    EXPECT_EQ(view->GetParent(), image);
    EXPECT_EQ(view->GetViewRect(), (IntRect{2, 1, 4, 2}));
    EXPECT_EQ(WordAt(*view, 0, 0), ButtonWord(2, 1));
    EXPECT_EQ(WordAt(*view, 3, 1), ButtonWord(5, 2));

    // The offset counts from the view: 2 + 1 and 1 + 1 give (3, 2) in the image. The parent is the
    // image itself, so views never form a chain.
    const BitmapRCPtr viewOfView = view->CreateSubBitmap({1, 1, 2, 1});
    EXPECT_EQ(viewOfView->GetParent(), image);
    EXPECT_EQ(viewOfView->GetViewRect(), (IntRect{3, 2, 2, 1}));
    EXPECT_EQ(WordAt(*viewOfView, 0, 0), ButtonWord(3, 2));

    // A width or height of 0 or less asks for the whole of the view. The offset (1, 1) is then
    // ignored too, or the result would start at (3, 2).
    for (const IntRect whole : {IntRect{1, 1, 0, 5}, IntRect{1, 1, 3, -1}}) {
        const BitmapRCPtr all = view->CreateSubBitmap(whole);
        EXPECT_EQ(all->GetViewRect(), (IntRect{2, 1, 4, 2}));
        EXPECT_EQ(all->GetParent(), image);
    }

    EXPECT_EQ(Utf8(viewOfView->GetSourceName()), "::Skin Button.png") << "the name given, not the key";
    EXPECT_EQ(Utf8(viewOfView->ToString()), "::Skin Button.png");

    static_assert(std::is_same_v<decltype(LBitmap::GetHandle(nullptr)), intptr_t>);
    // A view has no native bitmap of its own and hands out its image's handle. Code using the
    // handle must therefore apply the view rectangle itself; a writeable copy has a separate
    // handle.
    EXPECT_EQ(LBitmap::GetHandle(viewOfView), reinterpret_cast<intptr_t>(image->GetGdiplusBitmap()));
    EXPECT_EQ(LBitmap::GetHandle(view), LBitmap::GetHandle(image));
    EXPECT_NE(LBitmap::GetHandle(image->GetWriteable()), LBitmap::GetHandle(image));
    EXPECT_EQ(LBitmap::GetHandle(nullptr), 0);
}

TEST(Bitmap, WriteableCopyHoldsTheVisiblePixels)
{
    const BitmapRCPtr image = LBitmap::Load(QSW("::skin button.png"));
    ASSERT_TRUE(image);
    // This part begins at the transparent pixel (3, 1) and ends at the half-transparent corner (7,
    // 3). The first must come out as 0x00706080, so the copy has to keep the colour even where
    // alpha is 0.
    const BitmapRCPtr copy = image->CreateSubBitmap({3, 1, 5, 3})->GetWriteable();
    EXPECT_EQ(copy->GetViewRect(), (IntRect{0, 0, 5, 3}));
    EXPECT_FALSE(copy->GetParent());
    EXPECT_TRUE(copy->GetSourceName().IsEmpty());
    EXPECT_FALSE(copy->GetColorizer());
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(WordAt(*copy, x, y), ButtonWord(3 + x, 1 + y)) << x << ", " << y;

    // Five words take 20 bytes but a row takes 32, so code that walks the rows must step by the
    // stride and not by the width.
    const QS::RCPtr<QS::LBitmapData> data = copy->GetBitmapData();
    EXPECT_EQ(data->GetStride(), 32) << "5 words rounded up to 16 bytes";

    // Colorizing changes the copy, never the loaded pixels.
    const BitmapRCPtr blue = LBitmap::ApplyColorizer(Solid(Color(0, 0, 1, 1)), 1.0f, {0, 0}, image, nullptr);
    EXPECT_EQ(WordAt(*blue, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(WordAt(*image, 1, 0), ButtonWord(1, 0));
}

TEST(Bitmap, SolidColorizing)
{
    const BitmapRCPtr white = LBitmap::CreateFilledBitmap({2, 1}, Color(1, 1, 1, 1));
    // Alpha 0.5 is stored as 0x80, since 0.5 × 255 + 0.5 = 128; the row "alpha is kept" expects
    // that byte unchanged.
    const BitmapRCPtr halfWhite = LBitmap::CreateFilledBitmap({2, 1}, Color(1, 1, 1, 0.5f));
    const BitmapRCPtr button = LBitmap::Load(QSW("::skin button.png"));
    ASSERT_TRUE(button);
    struct Case { const char* name; ColorizerRCPtr colorizer; float m; BitmapRCPtr source; int32_t x, y; uint32_t expected; };
    // The weight a is the multiplier times the colour's alpha, so either of them at 0 leaves the
    // pixel as it was. Alpha never enters the blend: the transparent pixel (3, 1) turns to
    // 0x000000FF, blue but still invisible.
    const Case kCases[] = {
        // Each channel ((c/255)(1 - a) + a C) 255 + 0.5, truncated: 255.5, 128, 128.
        {"white and red at half", Solid(Color(1, 0, 0, 1)), 0.5f, white, 0, 0, 0xFFFF8080u},
        {"alpha is kept", Solid(Color(1, 0, 0, 1)), 0.5f, halfWhite, 1, 0, 0x80FF8080u},
        {"equal gradient colours are solid",
         LColorizer::Create(Color(1, 0, 0, 1), LColorizer::kLinearGradient, Color(1, 0, 0, 1), 0, 0, 1, 0), 0.5f,
         white, 1, 0, 0xFFFF8080u},
        {"alpha 0 changes nothing", Solid(Color(0, 1, 0, 0)), 1.0f, button, 4, 2, ButtonWord(4, 2)},
        {"multiplier 0 changes nothing", Solid(Color(0, 1, 0, 1)), 0.0f, button, 5, 1, ButtonWord(5, 1)},
        {"a full colour replaces, alpha kept", Solid(Color(0, 0, 1, 1)), 1.0f, button, 0, 0, 0x800000FFu},
        {"a transparent pixel takes the colour", Solid(Color(0, 0, 1, 1)), 1.0f, button, 3, 1, 0x000000FFu},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The size {0, 0} is no error here because the source gives the size; it counts only when
        // there is neither a bitmap nor a mask.
        const BitmapRCPtr result = LBitmap::ApplyColorizer(c.colorizer, c.m, {0, 0}, c.source, nullptr);
        EXPECT_EQ(WordAt(*result, c.x, c.y), c.expected);
        EXPECT_EQ(result->GetColorizer(), c.colorizer);
        // As a mask: the same pixels.
        const BitmapRCPtr masked = LBitmap::ApplyColorizer(c.colorizer, c.m, {0, 0}, nullptr, c.source);
        EXPECT_EQ(WordAt(*masked, c.x, c.y), c.expected);
    }
}

// The formula in single precision as written, against every byte value.
TEST(Bitmap, SolidColorizingIsTheFormulaBitForBit)
{
    const float kAlphas[] = {0.0f, 0.3f, 0.5f, 0.77f, 1.0f};
    const float kChannels[] = {0.0f, 0.2f, 0.61f, 1.0f};
    for (int c = 0; c < 256; ++c) {
        const float level = static_cast<float>(c) / 255.0f;
        const BitmapRCPtr grey = LBitmap::CreateFilledBitmap({1, 1}, Color(level, level, level, 1));
        // The expected values below are computed from c, so the fill must first have stored
        // exactly c in each colour channel.
        ASSERT_EQ(WordAt(*grey, 0, 0), 0xFF000000u | static_cast<uint32_t>(c) * 0x010101u);
        for (const float alpha : kAlphas) {
            for (const float channel : kChannels) {
                // Green gets 1 - channel while red and blue get channel, so a mix-up of green with
                // either of them shows for each of the chosen values.
                const BitmapRCPtr result =
                    LBitmap::ApplyColorizer(Solid(Color(channel, 1.0f - channel, channel, alpha)), 1.0f, {0, 0}, grey, nullptr);
                // Repeats the blend with the same float operations in the same order. Doubles or a
                // rearranged formula could land on the other side of a whole number and change the
                // truncated byte.
                const auto expect = [&](float colour) {
                    const float value = ((static_cast<float>(c) / 255.0f) * (1.0f - alpha) + alpha * colour) * 255.0f + 0.5f;
                    return static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFF;
                };
                const uint32_t expected = 0xFF000000u | expect(channel) << 16 | expect(1.0f - channel) << 8 | expect(channel);
                ASSERT_EQ(WordAt(*result, 0, 0), expected) << c << " " << alpha << " " << channel;
            }
        }
    }
}

// Rows long enough to be colorized many pixels at a time, with a tail after the last
// whole block, from a view inside a larger image: every pixel by the formula, each
// channel of its own byte.
TEST(Bitmap, SolidColorizingOfLongRowsIsTheFormulaForEveryPixel)
{
    const BitmapRCPtr image = LBitmap::CreateFilledBitmap({40, 5}, Color(0, 0, 0, 1));
    // Each channel has its own multiplier, so a swapped channel or a shifted pixel shows. At (2,
    // 1), the first pixel of the view below, i is 42 and the word is 0x7ECD2726.
    const auto word = [](int32_t x, int32_t y) {
        const auto i = static_cast<uint32_t>(y * 40 + x);
        return (i * 3u & 0xFF) << 24 | ((i * 29u + 11u) & 0xFF) << 16 | ((i * 13u + 5u) & 0xFF) << 8 | (i * 7u & 0xFF);
    };
    {
        // The block ends the lock before the image is colorized, since a second lock on the same
        // image is not granted while this one is held.
        const QS::RCPtr<QS::LBitmapData> data = image->GetBitmapData();
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 40; ++x)
                *data->GetPixelPointer(x, y) = word(x, y);
    }
    const Color colour(0.9f, 0.35f, 0.1f, 0.7f);
    constexpr float kMultiplier = 0.8f;
    // The view covers columns 2 to 38 and rows 1 to 3, so its rows start and end inside the
    // image's rows. The odd width 37 leaves a remainder for blocks of any even size.
    const BitmapRCPtr result =
        LBitmap::ApplyColorizer(Solid(colour), kMultiplier, {0, 0}, image->CreateSubBitmap({2, 1, 37, 3}), nullptr);
    ASSERT_EQ(result->GetWidth(), 37);
    ASSERT_EQ(result->GetHeight(), 3);
    // The weight is formed in float before the blend: 0.8 × 0.7, about 0.56.
    const float a = kMultiplier * colour.alpha;
    // For the red byte 205 of the first pixel and the channel 0.9: 205 × 0.44 + 0.56 × 0.9 × 255 +
    // 0.5 is about 219.2, which truncates to 219.
    const auto expect = [a](uint32_t byte, float channel) {
        const float value = ((static_cast<float>(byte) / 255.0f) * (1.0f - a) + a * channel) * 255.0f + 0.5f;
        return static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFF;
    };
    const QS::RCPtr<QS::LBitmapData> data = result->GetBitmapData();
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            // The source word is computed at the view's offset (2, 1), not read back from the
            // image, so a wrong offset in the colorizing can't cancel out.
            const uint32_t in = word(2 + x, 1 + y);
            const uint32_t expected = (in & 0xFF000000u) | expect(in >> 16 & 0xFF, colour.red) << 16 |
                                      expect(in >> 8 & 0xFF, colour.green) << 8 | expect(in & 0xFF, colour.blue);
            ASSERT_EQ(*data->GetPixelPointer(x, y), expected) << x << ", " << y;
        }
}

TEST(Bitmap, FilledBitmap)
{
    const BitmapRCPtr filled = LBitmap::CreateFilledBitmap({3, 2}, Color(1, 0, 0, 0.5f));
    EXPECT_EQ(filled->GetViewRect(), (IntRect{0, 0, 3, 2}));
    const QS::RCPtr<QS::LBitmapData> data = filled->GetBitmapData();
    // The pixel pointers are dereferenced below, so the test has to stop here if the lock was not
    // granted.
    ASSERT_TRUE(data->IsLocked());
    EXPECT_EQ(data->GetWidth(), 3);
    EXPECT_EQ(data->GetHeight(), 2);
    // Three words are 12 bytes, rounded up to 16.
    EXPECT_EQ(data->GetStride(), 16);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(*data->GetPixelPointer(x, y), 0x80FF0000u);
            EXPECT_EQ(WordAt(*filled, x, y), 0x80FF0000u);
        }
    // Column 3 is just past the last one: the answer is a null pointer and not the padding that
    // follows in the row.
    EXPECT_EQ(data->GetPixelPointer(3, 0), nullptr);
    EXPECT_TRUE(filled->GetSourceName().IsEmpty());
}

TEST(Bitmap, PixelColourIsEachByteOver255AndZeroOutside)
{
    const BitmapRCPtr image = LBitmap::Load(QSW("::skin button.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixelColor(0, 0), Color(0x10 / 255.0f, 0x20 / 255.0f, 0x80 / 255.0f, 0x80 / 255.0f));
    const BitmapRCPtr view = image->CreateSubBitmap({4, 2, 2, 2});
    // Holds a plain pointer, which is valid because image and view stay referenced until the end
    // of the test.
    struct Case { const LBitmap* bitmap; int32_t x; int32_t y; };
    // The view starts at (4, 2), so its x = 4 is column 8 and its x = -5 is column -1, both just
    // outside the image. The extreme values make sure that adding the offset does not wrap around
    // into the image.
    const Case kOutside[] = {{image.Get(), -1, 0}, {image.Get(), 8, 0}, {image.Get(), 0, 4}, {view.Get(), 4, 0},
                             {view.Get(), -5, 0}, {view.Get(), INT32_MAX, 0}, {view.Get(), 0, INT32_MAX},
                             {view.Get(), INT32_MIN, INT32_MIN}};
    for (const Case& c : kOutside)
        EXPECT_EQ(c.bitmap->GetPixelColor(c.x, c.y), Color(0, 0, 0, 0)) << c.x << ", " << c.y;
    // A view reads past its own rectangle inside the image: views are not clipped.
    EXPECT_EQ(WordAt(*view, 3, 1), ButtonWord(7, 3));
}

TEST(Bitmap, BitmapDataLocksTheWholeImage)
{
    const BitmapRCPtr image = LBitmap::Load(QSW("::skin button.png"));
    ASSERT_TRUE(image);
    const BitmapRCPtr view = image->CreateSubBitmap({2, 1, 2, 2});
    // The lock is taken through a view, but size and coordinates of the data are those of the
    // image: (3, 1) below means the image's pixel, not the view's.
    QS::RCPtr<QS::LBitmapData> data = view->GetBitmapData();
    ASSERT_TRUE(data->IsLocked());
    EXPECT_EQ(data->GetWidth(), 8);
    EXPECT_EQ(data->GetHeight(), 4);
    EXPECT_EQ(*data->GetPixelPointer(3, 1), ButtonWord(3, 1));
    EXPECT_EQ(*data->GetPixelPointer(7, 3), ButtonWord(7, 3));
    EXPECT_EQ(data->GetPixelPointer(8, 0), nullptr);
    EXPECT_EQ(data->GetPixelPointer(0, -1), nullptr);
    EXPECT_EQ(WordAt(*view, 0, 0), ButtonWord(2, 1)) << "pixels read while locked";
    // A second request still returns an object, only an unlocked one. Callers therefore have to
    // ask IsLocked before they touch the pixels.
    EXPECT_FALSE(image->GetBitmapData()->IsLocked()) << "one lock at a time";
    data = nullptr;
    EXPECT_TRUE(image->GetBitmapData()->IsLocked()) << "released with the data";
}

TEST(Bitmap, Gradients)
{
    // From x = 0 to x = 256 over 256 columns: column x is sampled around x + 0.5, so its
    // value is 255 (x + 0.5) / 256, within one step of x.
    const BitmapRCPtr linear =
        LBitmap::CreateGradientFilledBitmap({256, 2}, Color(0, 0, 0, 1), Color(1, 1, 1, 1), {0, 0}, {256, 0}, false);
    // The end points 0 and 1 span the full width of 256 columns, so a colorizer's points are
    // fractions of the bitmap, unlike the pixel positions given for the fill above.
    const BitmapRCPtr redToBlue = LBitmap::CreateColorizedBitmap(
        LColorizer::Create(Color(1, 0, 0, 1), LColorizer::kLinearGradient, Color(0, 0, 1, 1), 0, 0, 1, 0), 1.0f,
        {256, 1});
    const BitmapRCPtr halfAlpha = LBitmap::CreateColorizedBitmap(
        LColorizer::Create(Color(0, 0, 0, 1), LColorizer::kLinearGradient, Color(1, 1, 1, 1), 0, 0, 1, 0), 0.5f,
        {256, 1});
    for (const int32_t x : {0, 128, 255}) {
        SCOPED_TRACE(x);
        // The column number doubles as the expected channel value: at x = 128 it is 255 × 128.5 /
        // 256, almost exactly 128. For the half-transparent gradient the same column gives 128 × 2
        // / 3 = 85.
        const uint32_t level = static_cast<uint32_t>(x);
        EXPECT_PRED2(Near, WordAt(*linear, x, 0), 0xFF000000u | level * 0x010101u);
        EXPECT_PRED2(Near, WordAt(*linear, x, 1), 0xFF000000u | level * 0x010101u);
        EXPECT_PRED2(Near, WordAt(*redToBlue, x, 0), 0xFF000000u | (255 - level) << 16 | level);
        // The gradient at alpha 0.5 is drawn over the fill of its first colour at alpha
        // 0.5: alpha 0.5 + 0.5 × 0.5 = 0.75 (191), colour 0.5 level / 0.75.
        EXPECT_PRED2(Near, WordAt(*halfAlpha, x, 0), 0xBF000000u | (level * 2 / 3) * 0x010101u);
    }
    EXPECT_TRUE(redToBlue->GetColorizer());
    // A bitmap made from a colorizer alone has no source to name, so its text is the colorizer's
    // name.
    EXPECT_EQ(Utf8(redToBlue->ToString()), Utf8(redToBlue->GetColorizer()->GetName()));
}

TEST(Bitmap, GradientColorizerIsDrawnOverTheCopy)
{
    const BitmapRCPtr button = LBitmap::Load(QSW("::skin button.png"));
    ASSERT_TRUE(button);
    const ColorizerRCPtr blackToWhite =
        LColorizer::Create(Color(0, 0, 0, 1), LColorizer::kLinearGradient, Color(1, 1, 1, 1), 0, 0, 1, 0);
    // The gradient drawn by itself is the reference. It has the button's size, 8 x 4, because the
    // end points scale with the bitmap and another size would shift every column.
    const BitmapRCPtr alone = LBitmap::CreateColorizedBitmap(blackToWhite, 1.0f, {8, 4});
    const BitmapRCPtr over = LBitmap::ApplyColorizer(blackToWhite, 1.0f, {0, 0}, button, nullptr);
    EXPECT_EQ(over->GetColorizer(), blackToWhite);
    // An opaque gradient drawn source-over covers the copy whatever its alpha.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_PRED2(Near, WordAt(*over, x, y), WordAt(*alone, x, y)) << x << ", " << y;
}

// True when the call raises the given kind of error with the method's name and the source position
// in its text. The text goes into what, so that a failed check can show what came instead.
bool Raises(const std::function<void()>& call, const std::type_info& kind, const std::string& method, std::string& what)
{
    try {
        call();
    } catch (const std::exception& error) {
        what = error.what();
        // Only runtime_error is recognized by its type_info; any other kind is checked as a
        // domain_error, so a third kind would need its own branch. The cast also accepts classes
        // derived from the two.
        const bool kindMatches = kind == typeid(std::runtime_error)
                                     ? dynamic_cast<const std::runtime_error*>(&error) != nullptr
                                     : dynamic_cast<const std::domain_error*>(&error) != nullptr;
        return kindMatches && what.find(method + " : QSFramework/Utilities/Graphics/Bitmap : Line ") != std::string::npos;
    }
    // Replaces the text when the call returned normally, so the failure message tells a missing
    // error from a wrong one.
    what = "(nothing raised)";
    return false;
}

TEST(Bitmap, Failures)
{
    const BitmapRCPtr image = LBitmap::Load(QSW("::skin button.png"));
    ASSERT_TRUE(image);
    const ColorizerRCPtr red = Solid(Color(1, 0, 0, 1));
    const ColorizerRCPtr radial =
        LColorizer::Create(Color(1, 0, 0, 1), LColorizer::kRadialGradient, Color(0, 0, 1, 1), 0, 0, 1, 1);
    const auto& runtime = typeid(std::runtime_error);
    const auto& domain = typeid(std::domain_error);
    // The kind is a reference because type_info objects can't be copied; those that typeid yields
    // live until the program ends.
    struct Case { const char* name; std::function<void()> call; const std::type_info& kind; const char* method; };
    // The method is the one that raises, not always the one called: a view reaching column 10 of 8
    // is created without complaint and fails in GetWriteable, and a radial colorizer fails in the
    // gradient fill. In the locked case held is released as the exception unwinds, so the rows
    // after it find the image free.
    const Case kCases[] = {
        {"view outside the image", [&] { image->CreateSubBitmap({6, 0, 4, 4})->GetWriteable(); }, runtime,
         "QS::LBitmap::GetWriteable"},
        {"image locked", [&] { auto held = image->GetBitmapData(); image->GetWriteable(); }, runtime,
         "QS::LBitmap::GetWriteable"},
        {"no colorizer", [&] { LBitmap::CreateColorizedBitmap(nullptr, 1.0f, {2, 2}); }, runtime,
         "QS::LBitmap::CreateColorizedBitmap"},
        {"colorized width 0", [&] { LBitmap::CreateColorizedBitmap(red, 1.0f, {0, 2}); }, runtime,
         "QS::LBitmap::CreateColorizedBitmap"},
        {"nothing to colorize and width 0", [&] { LBitmap::ApplyColorizer(red, 1.0f, {0, 2}, nullptr, nullptr); },
         runtime, "QS::LBitmap::CreateColorizedBitmap"},
        {"filled height -1", [&] { LBitmap::CreateFilledBitmap({2, -1}, Color()); }, runtime,
         "QS::LBitmap::CreateFilledBitmap"},
        {"filled beyond the images' bounds", [&] { LBitmap::CreateFilledBitmap({1 << 20, 1 << 20}, Color()); },
         runtime, "QS::LBitmap::CreateFilledBitmap"},
        {"radial gradient",
         [&] { LBitmap::CreateGradientFilledBitmap({2, 2}, Color(), Color(1, 1, 1, 1), {0, 0}, {1, 1}, true); },
         domain, "QS::LBitmap::CreateGradientFilledBitmap"},
        {"radial colorizer", [&] { LBitmap::CreateColorizedBitmap(radial, 1.0f, {2, 2}); }, domain,
         "QS::LBitmap::CreateGradientFilledBitmap"},
        {"bitmap without colorizer", [&] { LBitmap::ApplyColorizer(nullptr, 1.0f, {2, 2}, image, nullptr); }, runtime,
         "QS::LBitmap::ApplyColorizer"},
        {"mask without colorizer", [&] { LBitmap::ApplyColorizer(nullptr, 1.0f, {2, 2}, nullptr, image); }, runtime,
         "QS::LBitmap::ApplyColorizer"},
        {"bitmap and mask", [&] { LBitmap::ApplyColorizer(red, 1.0f, {2, 2}, image, image); }, domain,
         "QS::LBitmap::ApplyColorizer"},
        {"locked pixel data with a pixel buffer",
         [&] {
             // Pixel data either locks an image or wraps a buffer; giving both is refused by the
             // constructor.
             QS::RCPtr<QS::LPixelBuffer<uint32_t>> pixels(new QS::LPixelBuffer<uint32_t>(1, 1));
             QS::RCPtr<QS::LBitmapData> data(new QS::LBitmapData(image, Platform::Imaging::LockMode::Read, pixels));
         },
         domain, "QS::LBitmapData::LBitmapData"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string what;
        EXPECT_TRUE(Raises(c.call, c.kind, c.method, what)) << what;
    }
    // The image is still whole and unlocked after every failure.
    EXPECT_TRUE(image->GetBitmapData()->IsLocked());
}

} // namespace BitmapTests
