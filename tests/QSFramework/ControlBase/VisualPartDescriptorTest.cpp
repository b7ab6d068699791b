// Part descriptors beyond the shared interning cases (InterningTest.cpp): refusals,
// value equality and order, the text forms, parts made from bitmaps and the cache of
// the visual part.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"

namespace QS {
namespace VisualPartDescriptorTests {

using SkinModelTesting::Utf8;
using Part = LVisualPartDescriptor;

// Checks how part descriptors are refused, compared, named and shared, by making them through the
// static creators and looking at the objects and at the registry count. Two requests with equal
// values are expected to give one object while the first is still held, so several tests depend on
// which RCPtr is alive at each step. Equality and order are tested as value comparisons, the text
// forms as exact strings. The last tests follow the links outward: from a bitmap back to the
// descriptor of its file area, and from a descriptor to the visual part it caches.
constexpr Color kRed(1, 0, 0, 1);

ColorizerRCPtr Red()
{
    return LColorizer::Create(kRed, LColorizer::kSolid, Color(), 0, 0, 0, 0);
}

const WString kButtonFile(IMAGE_FIXTURES_DIR "/skin-button.png");

// The exact counts expected in the tests hold only when the part registry is empty at the start,
// so no part may be kept in a static or namespace-scope variable.
class VisualPartDescriptorTest : public SkinModelTesting::SkinModelTest {};

// Each row has one argument that rules the request out, so a null result can be put down to it.
// The row without an image file still passes a colorizer: a named image part needs its file even
// when a colour is at hand. The asterisk is refused because the names of unnamed parts begin with
// one, as in TextForms.
TEST_F(VisualPartDescriptorTest, CreatorsRefuse)
{
    const ImageRef image{QSW("knob.png"), 0, 0, 24, 24};
    const ColorizerRCPtr red = Red();
    struct Case {
        const char* name;
        RCPtr<Part> made;
    };
    const Case kCases[] = {
        {"named, empty name", Part::CreateNamed(QSW(""), image, Part::kStretch, nullptr, 1, ImageRef())},
        {"named, no image file", Part::CreateNamed(QSW("Knob"), ImageRef{QSW(""), 0, 0, 24, 24}, Part::kStretch,
                                                   red, 1, ImageRef())},
        {"named, asterisk", Part::CreateNamed(QSW("*Knob"), image, Part::kStretch, nullptr, 1, ImageRef())},
        {"named fill, empty name", Part::CreateNamedColorizer(QSW(""), red, 4, 4, Part::kStretch, 1, ImageRef())},
        {"named fill, no colorizer",
         Part::CreateNamedColorizer(QSW("Fill"), nullptr, 4, 4, Part::kStretch, 1, ImageRef())},
        {"named fill, asterisk", Part::CreateNamedColorizer(QSW("*Fill"), red, 4, 4, Part::kStretch, 1, ImageRef())},
        {"no image file", Part::Create(ImageRef(), Part::kStretch, red, 1, ImageRef())},
        {"no colorizer", Part::CreateColorizer(nullptr, 4, 4, Part::kStretch, 1, ImageRef())},
        {"no bitmap", Part::CreateFromBitmap(nullptr, Part::kStretch, 1, ImageRef())},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.made);
    }
    // The table is still alive here and would hold any part made by mistake, so zero also shows
    // that a refused request leaves no entry behind.
    EXPECT_EQ(Part::GetRegisteredCount(), 0u);
}

TEST_F(VisualPartDescriptorTest, ImageTextLeavesOutTheFolders)
{
    struct Case {
        const WChar* file;
        const char* text;
    };
    // With x 3, y 5, width 24 and height 10 the numbers are 5, 3, 5 + 10 = 15 and 3 + 24 = 27.
    // Both kinds of slash end a folder. A path that ends in a slash has no file name after it and
    // is kept whole; an empty one leaves only the numbers.
    const Case kCases[] = {
        {QSW("C:\\skins\\knob.png"), "knob.png:5:3:15:27"},
        {QSW("skins/dark/knob.png"), "knob.png:5:3:15:27"},
        {QSW("knob.png"), "knob.png:5:3:15:27"},
        {QSW("skins/"), "skins/:5:3:15:27"},
        {QSW(""), ":5:3:15:27"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // y, x, y + height, x + width.
        EXPECT_EQ(Utf8(ImageRef{c.file, 3, 5, 24, 10}.ToString()), c.text);
    }
}

// The fields are the image text, width, height, resize type, colorizer, alpha and the mask's text.
// GetName puts an asterisk in front of an unnamed part, ToString does not. A missing image,
// colorizer or mask keeps its empty place: plain has nothing between its resize type 0 and its
// alpha 1.
TEST_F(VisualPartDescriptorTest, TextForms)
{
    const ColorizerRCPtr named = LColorizer::CreateNamed(QSW("Red"), kRed, LColorizer::kSolid, Color(), 0, 0, 0, 0);
    const RCPtr<Part> image = Part::Create(ImageRef{QSW("skins\\knob.png"), 3, 5, 24, 10}, Part::kTile, named, 0.5f,
                                           ImageRef());
    EXPECT_EQ(Utf8(image->GetName()), "*knob.png:5:3:15:27:24:10:1:Red:0.5::0:0:0:0");
    const ColorizerRCPtr green = LColorizer::Create(Color(0, 1, 0, 1), LColorizer::kSolid, Color(), 0, 0, 0, 0);
    const RCPtr<Part> fill =
        Part::CreateColorizer(green, 4, 6, Part::kCenter, 0.1f, ImageRef{QSW("mask.png"), 1, 2, 4, 6});
    // The unnamed colorizer appears under its own asterisk name. 0.1f is written with enough
    // digits to show the float's real value, while 0.5 above is exact and stays short. The mask at
    // x 1, y 2, 4 x 6 gives 2:1:8:5.
    EXPECT_EQ(Utf8(fill->ToString()), ":0:0:0:0:4:6:2:*0:0xff00ff00:0.10000000149011611938:mask.png:2:1:8:5");
    const RCPtr<Part> plain = Part::Create(ImageRef{QSW("a.png"), 0, 0, 2, 2}, Part::kStretch, nullptr, 1, ImageRef());
    EXPECT_EQ(Utf8(plain->ToString()), "a.png:0:0:2:2:2:2:0::1::0:0:0:0");
}

TEST_F(VisualPartDescriptorTest, ImagePartsTakeTheirSizeFromTheImage)
{
    const RCPtr<Part> part =
        Part::CreateNamed(QSW("Knob"), ImageRef{QSW("knob.png"), 0, 0, 24, 12}, Part::kStretch, nullptr, 1, ImageRef());
    EXPECT_EQ(part->GetWidth(), 24);
    EXPECT_EQ(part->GetHeight(), 12);
}

TEST_F(VisualPartDescriptorTest, ValueEquality)
{
    // Two colorizers with equal values: each name keeps its own object.
    const ColorizerRCPtr red = LColorizer::CreateNamed(QSW("Scarlet"), kRed, LColorizer::kSolid, Color(), 0, 0, 0, 0);
    // The last four numbers differ from red's, yet the row that uses both colorizers is expected
    // to match, so for a solid one they do not count as values.
    const ColorizerRCPtr namedRed =
        LColorizer::CreateNamed(QSW("Crimson"), kRed, LColorizer::kSolid, Color(), 1, 1, 1, 1);
    ASSERT_NE(red, namedRed);
    const ImageRef knob{QSW("skins/Knob.png"), 0, 0, 24, 24};
    using Make = std::function<RCPtr<Part>()>;
    // The inner lambda copies ref and red, because ref can be a temporary that is gone when the
    // loop calls the maker. The alpha rows bracket a tolerance: 0.5 and 0.5000005 are several
    // floats apart and still match, 0.501 does not.
    auto image = [&](const ImageRef& ref, float alpha = 1.0f) -> Make {
        return [=] { return Part::Create(ref, Part::kStretch, red, alpha, ImageRef()); };
    };
    auto fill = [&](int32_t resize, const ImageRef& mask) -> Make {
        return [=] { return Part::CreateColorizer(red, 4, 4, resize, 1, mask); };
    };
    struct Case {
        const char* name;
        Make a;
        Make b;
        bool same;
    };
    // Each pair is made alone: an anonymous request finds equal values only among the
    // neighbours of its insert position.
    const Case kCases[] = {
        {"file names differing in case", image(knob), image(ImageRef{QSW("SKINS/knob.PNG"), 0, 0, 24, 24}), true},
        {"another area", image(knob), image(ImageRef{QSW("skins/Knob.png"), 24, 0, 24, 24}), false},
        {"alpha within a float step", image(knob, 0.5f), image(knob, 0.5000005f), true},
        {"alpha apart", image(knob, 0.5f), image(knob, 0.501f), false},
        {"colorizers with equal values and other names", image(knob),
         [&] { return Part::Create(knob, Part::kStretch, namedRed, 1, ImageRef()); }, true},
        {"a fill and an image of equal size and colorizer", image(knob),
         [&] { return Part::CreateColorizer(red, 24, 24, Part::kStretch, 1, ImageRef()); }, false},
        {"masks differing in case", fill(0, ImageRef{QSW("M.png"), 0, 0, 4, 4}),
         fill(0, ImageRef{QSW("m.png"), 0, 0, 4, 4}), true},
        {"resize type", fill(Part::kStretch, ImageRef()), fill(Part::kTile, ImageRef()), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const RCPtr<Part> a = c.a();
        const RCPtr<Part> b = c.b();
        ASSERT_TRUE(a && b);
        // Asked in both directions, since equality must be symmetric. For a matching pair b should
        // already be the object a, which is still held, so the pointer comparison is what shows
        // that the second request found the first.
        EXPECT_EQ(a->HasSameValues(b.Get()), c.same);
        EXPECT_EQ(b->HasSameValues(a.Get()), c.same);
        EXPECT_EQ(a == b, c.same) << "equal values are one descriptor";
    }
}

TEST_F(VisualPartDescriptorTest, Order)
{
    const ColorizerRCPtr red = Red();
    const ColorizerRCPtr blue = LColorizer::Create(Color(0, 0, 1, 1), LColorizer::kSolid, Color(), 0, 0, 0, 0);
    auto image = [&](const WChar* file, int32_t x, int32_t y, int32_t w, int32_t h) {
        return Part::Create(ImageRef{file, x, y, w, h}, Part::kStretch, nullptr, 1, ImageRef());
    };
    auto fill = [&](const ColorizerRCPtr& colorizer, int32_t w, int32_t h, int32_t resize = 0, float alpha = 1,
                    const ImageRef& mask = ImageRef()) {
        return Part::CreateColorizer(colorizer, w, h, resize, alpha, mask);
    };
    struct Case {
        const char* name;
        RCPtr<Part> less;
        RCPtr<Part> more;
    };
    // Each row settles one key, with the keys of higher rank equal. Lower ones may point the other
    // way: a.png with 81 pixels goes before B.png with 1, where a case-sensitive compare would put
    // B first. Areas rank above widths: 2 x 2 = 4 is less than 1 x 5 = 5 although it is wider.
    // Only when the areas are equal, as with 2 x 4 and 4 x 2, does the width decide.
    const Case kCases[] = {
        {"no image before an image", fill(red, 100, 100), image(QSW("a.png"), 0, 0, 1, 1)},
        {"file names ignoring case", image(QSW("a.png"), 0, 0, 9, 9), image(QSW("B.png"), 0, 0, 1, 1)},
        {"same size: x", image(QSW("a.png"), 1, 9, 4, 4), image(QSW("a.png"), 2, 0, 4, 4)},
        {"same size: then y", image(QSW("a.png"), 1, 1, 4, 4), image(QSW("a.png"), 1, 2, 4, 4)},
        {"smaller image area", image(QSW("a.png"), 9, 9, 2, 3), image(QSW("a.png"), 0, 0, 4, 2)},
        {"equal areas: the width", image(QSW("a.png"), 0, 0, 2, 4), image(QSW("a.png"), 0, 0, 4, 2)},
        {"smaller part area", fill(red, 2, 2), fill(red, 1, 5)},
        {"equal part areas: the width", fill(red, 3, 4), fill(red, 4, 3)},
        {"resize type", fill(red, 4, 4, Part::kStretch), fill(red, 4, 4, Part::kCenter)},
        {"no colorizer first", Part::Create(ImageRef{QSW("a.png"), 0, 0, 4, 4}, 0, nullptr, 1, ImageRef()),
         Part::Create(ImageRef{QSW("a.png"), 0, 0, 4, 4}, 0, red, 1, ImageRef())},
        // Packed as signed words, opaque blue 0xFF0000FF is below opaque red 0xFFFF0000.
        {"colorizer order", fill(blue, 4, 4), fill(red, 4, 4)},
        {"alpha", fill(red, 4, 4, 0, 0.5f), fill(red, 4, 4, 0, 0.501f)},
        {"mask", fill(red, 4, 4, 0, 1, ImageRef()), fill(red, 4, 4, 0, 1, ImageRef{QSW("m.png"), 0, 0, 4, 4})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.less && c.more);
        EXPECT_TRUE(c.less->IsLess(c.more.Get()));
        EXPECT_FALSE(c.more->IsLess(c.less.Get()));
        EXPECT_FALSE(c.less->IsLess(nullptr));
        EXPECT_FALSE(c.less->HasSameValues(nullptr));
    }
}

// A bitmap made in memory is a part of its own, named by its identity in upper-case hex.
TEST_F(VisualPartDescriptorTest, BitmapsWithoutAFileAreTheirOwnParts)
{
    const BitmapRCPtr first = LBitmap::CreateFilledBitmap({6, 3}, kRed);
    const BitmapRCPtr second = LBitmap::CreateFilledBitmap({6, 3}, kRed);
    const RCPtr<Part> part = Part::CreateFromBitmap(first, Part::kTile, 1, ImageRef());
    ASSERT_TRUE(part);
    EXPECT_EQ(Part::CreateFromBitmap(first, Part::kTile, 1, ImageRef()), part);
    const RCPtr<Part> other = Part::CreateFromBitmap(second, Part::kTile, 1, ImageRef());
    EXPECT_NE(other, part);
    EXPECT_NE(Utf8(other->GetName()), Utf8(part->GetName()));
    EXPECT_TRUE(part->HasExplicitBitmap());
    EXPECT_EQ(part->GetCachedBitmap(), first);
    EXPECT_EQ(part->GetWidth(), 6);
    EXPECT_EQ(part->GetHeight(), 3);

    char identity[32];
    std::snprintf(identity, sizeof identity, "%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(first.Get())));
    // The identity takes the place of the image text, without the four area numbers. Then come 6 x
    // 3, kTile as 1, the empty colorizer, alpha 1 and the empty mask.
    EXPECT_EQ(Utf8(part->GetName()), std::string("*") + identity + ":6:3:1::1::0:0:0:0");

    // A colorized bitmap brings its colorizer along.
    const ColorizerRCPtr red = Red();
    const BitmapRCPtr colorized = LBitmap::CreateColorizedBitmap(red, 1, {2, 2});
    const RCPtr<Part> tinted = Part::CreateFromBitmap(colorized, Part::kStretch, 0.5f, ImageRef());
    EXPECT_EQ(tinted->GetColorizer(), red);
    EXPECT_EQ(tinted->GetAlphaModifier(), 0.5f);
}

// A bitmap cut from a file is the part of that file and area, which now caches it.
TEST_F(VisualPartDescriptorTest, BitmapCutFromAFileIsThePartOfThatArea)
{
    const BitmapRCPtr image = LBitmap::Load(kButtonFile);
    ASSERT_TRUE(image);
    const BitmapRCPtr view = image->CreateSubBitmap({2, 1, 4, 2});
    // Made before the bitmap is offered, and held, so that the next request has a registered
    // descriptor of the same file and area to find. Describing an area loads nothing yet.
    const RCPtr<Part> described =
        Part::Create(ImageRef{kButtonFile, 2, 1, 4, 2}, Part::kStretch, nullptr, 1, ImageRef());
    EXPECT_FALSE(described->GetCachedBitmap());
    const RCPtr<Part> fromBitmap = Part::CreateFromBitmap(view, Part::kStretch, 1, ImageRef());
    EXPECT_EQ(fromBitmap, described);
    EXPECT_EQ(described->GetCachedBitmap(), view);
    EXPECT_FALSE(described->HasExplicitBitmap());
    EXPECT_EQ(Part::GetRegisteredCount(), 1u);
}

// The visual part and its descriptor hold each other; the cycle is cut when the last
// outside holder of the visual part lets go.
TEST_F(VisualPartDescriptorTest, VisualPartIsCachedUntilItsLastHolderLetsGo)
{
    RCPtr<Part> descriptor = Part::CreateColorizer(Red(), 4, 4, Part::kStretch, 1, ImageRef());
    RCPtr<LVisualPart> visual = descriptor->GetVisualPart();
    ASSERT_TRUE(visual);
    EXPECT_EQ(descriptor->GetVisualPart(), visual);
    EXPECT_TRUE(descriptor->HasCachedVisualPart());
    visual.Reset();
    EXPECT_FALSE(descriptor->HasCachedVisualPart());
    // The returned part is a temporary, released at the end of the statement, so the cache is
    // empty again before the next step makes a new part.
    EXPECT_NE(descriptor->GetVisualPart(), nullptr);

    // Held only through its visual part, the descriptor stays registered.
    visual = descriptor->GetVisualPart();
    descriptor.Reset();
    EXPECT_EQ(Part::GetRegisteredCount(), 1u);
    // This frees the visual part, which was the descriptor's last holder, so both go and the
    // registry entry with them.
    visual.Reset();
    EXPECT_EQ(Part::GetRegisteredCount(), 0u);
}

TEST_F(VisualPartDescriptorTest, VisualPartCachesTheImage)
{
    const RCPtr<Part> descriptor =
        Part::Create(ImageRef{kButtonFile, 0, 0, 4, 2}, Part::kStretch, nullptr, 1, ImageRef());
    const RCPtr<LVisualPart> visual = descriptor->GetVisualPart();
    ASSERT_TRUE(visual);
    ASSERT_TRUE(descriptor->GetCachedBitmap());
    EXPECT_EQ(descriptor->GetCachedBitmap()->GetWidth(), 4);
}

} // namespace VisualPartDescriptorTests
} // namespace QS
