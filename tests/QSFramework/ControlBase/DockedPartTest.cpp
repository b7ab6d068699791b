// Docked parts beyond the shared interning cases (InterningTest.cpp): the placement's
// equality, order and text, and which placement fields make a docked part another one.
#include <gtest/gtest.h>

#include <string>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"

namespace QS {
namespace DockedPartTests {

using SkinModelTesting::Utf8;

// All four edge flags joined; the text form prints this value as 15.
constexpr int32_t kAllEdges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;

// Width and height are left at the defaults of DockPlacement. Their flags start clear, which is
// why a placement built here prints no W or H part.
DockPlacement Placement(int32_t edges, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    DockPlacement placement;
    placement.edges = edges;
    placement.offsetLeft = left;
    placement.offsetTop = top;
    placement.offsetRight = right;
    placement.offsetBottom = bottom;
    return placement;
}

// The placement comes in by value, so the caller's base stays unchanged and can serve several
// cases. Passing the flag apart from the number lets a case store a width that is not in force.
DockPlacement WithWidth(DockPlacement placement, bool has, int32_t width)
{
    placement.hasWidth = has;
    placement.width = width;
    return placement;
}

// Works on its own copy like WithWidth, so the two calls can be nested to set both dimensions.
DockPlacement WithHeight(DockPlacement placement, bool has, int32_t height)
{
    placement.hasHeight = has;
    placement.height = height;
    return placement;
}

class DockedPartTest : public SkinModelTesting::SkinModelTest {
protected:
    // Everything but the name is fixed, so parts made here differ by name alone. That name ends
    // the docked part's text and decides the order between parts.
    RCPtr<LVisualPartDescriptor> Fill(const WChar* name)
    {
        return LVisualPartDescriptor::CreateNamedColorizer(
            name, LColorizer::Create(Color(1, 0, 0, 1), LColorizer::kSolid, Color(), 0, 0, 0, 0), 4, 4,
            LVisualPartDescriptor::kStretch, 1, ImageRef());
    }
};

// The text is the edges, then the left, top, right and bottom offsets, joined by colons. A flagged
// width adds ":W" with its number and a flagged height ":H", in that order. In the last row 12 and
// 7 are stored with clear flags and must not appear.
TEST_F(DockedPartTest, TextForms)
{
    // Left and right differ in value and sign, so swapping them in the text would show.
    const DockPlacement base = Placement(kAllEdges, 6, 0, -21, 0);
    struct Case {
        const char* text;
        DockPlacement placement;
    };
    const Case kCases[] = {
        {"15:6:0:-21:0", base},
        {"15:6:0:-21:0:W12", WithWidth(base, true, 12)},
        {"15:6:0:-21:0:H7", WithHeight(base, true, 7)},
        {"15:6:0:-21:0:W12:H7", WithHeight(WithWidth(base, true, 12), true, 7)},
        {"15:6:0:-21:0", WithHeight(WithWidth(base, false, 12), false, 7)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8(c.placement.ToString()), c.text);
    }
    EXPECT_EQ(Utf8(LDockedPart::Create(Fill(QSW("Frame.c")), base)->ToString()), "15:6:0:-21:0:Frame.c");
    // Without a part the colon after the placement stays, and nothing follows it.
    EXPECT_EQ(Utf8(LDockedPart::Create(nullptr, base)->ToString()), "15:6:0:-21:0:");
}

// Fields are compared in the order of the rows. In the early rows the later fields point the other
// way: with top offsets 1 and 2, the lesser placement has 9 for right and bottom against 0, so
// comparing those first would fail the row.
TEST_F(DockedPartTest, PlacementOrder)
{
    const DockPlacement left = Placement(DockPlacement::kLeft, 0, 0, 0, 0);
    struct Case {
        const char* name;
        DockPlacement less;
        DockPlacement more;
    };
    const Case kCases[] = {
        {"edges", Placement(DockPlacement::kLeft, 9, 9, 9, 9), Placement(DockPlacement::kTop, 0, 0, 0, 0)},
        {"left offset, signed", Placement(1, -3, 9, 9, 9), Placement(1, 2, 0, 0, 0)},
        {"top offset", Placement(1, 0, 1, 9, 9), Placement(1, 0, 2, 0, 0)},
        {"right offset", Placement(1, 0, 0, -21, 9), Placement(1, 0, 0, 0, 0)},
        {"bottom offset", Placement(1, 0, 0, 0, 1), Placement(1, 0, 0, 0, 2)},
        {"no width first", WithHeight(left, true, 1), WithWidth(left, true, 0)},
        {"width", WithWidth(left, true, 3), WithWidth(left, true, 4)},
        {"no height first", left, WithHeight(left, true, 0)},
        {"height", WithHeight(left, true, 3), WithHeight(left, true, 4)},
    };
    // Both directions are checked, because an order that called each of two placements less than
    // the other would break sorted containers.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.less.IsLess(c.more));
        EXPECT_FALSE(c.more.IsLess(c.less));
        EXPECT_FALSE(c.less.IsEqual(c.more));
        EXPECT_TRUE(c.less.IsEqual(c.less));
    }
}

// A width or height whose flag is clear plays no part; an offset of an edge that is not
// pinned still does.
TEST_F(DockedPartTest, WhichFieldsMakeAnotherDockedPart)
{
    // One descriptor is reused by the rows that vary the placement, so the part cannot be the
    // cause of a difference there.
    const RCPtr<LVisualPartDescriptor> part = Fill(QSW("A"));
    const DockPlacement left = Placement(DockPlacement::kLeft, 0, 0, 0, 0);
    // Held through the loop, so the object that later requests are compared with stays alive.
    const RCPtr<LDockedPart> docked = LDockedPart::Create(part, left);
    struct Case {
        const char* name;
        RCPtr<LVisualPartDescriptor> part;
        DockPlacement placement;
        bool same;
    };
    // A flagged width of 0 is not the same as no width: the flag counts by itself, whatever the
    // number.
    const Case kCases[] = {
        {"the same request", part, left, true},
        {"an unflagged width", part, WithWidth(left, false, 5), true},
        {"an unflagged height", part, WithHeight(left, false, 5), true},
        {"a flagged width", part, WithWidth(left, true, 0), false},
        {"an offset of an unpinned edge", part, Placement(DockPlacement::kLeft, 0, 0, 7, 0), false},
        {"another part", Fill(QSW("B")), left, false},
        {"no part", nullptr, left, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // This compares pointers, not contents: an equal request must return the very object
        // already held in docked.
        EXPECT_EQ(LDockedPart::Create(c.part, c.placement) == docked, c.same);
    }
}

// Parts order first (none before any), by the part descriptors' order; then placements.
TEST_F(DockedPartTest, Order)
{
    const RCPtr<LVisualPartDescriptor> a = Fill(QSW("A"));
    const RCPtr<LVisualPartDescriptor> b = Fill(QSW("B"));
    const DockPlacement left = Placement(DockPlacement::kLeft, 0, 0, 0, 0);
    const DockPlacement top = Placement(DockPlacement::kTop, 0, 0, 0, 0);
    struct Case {
        const char* name;
        RCPtr<LDockedPart> less;
        RCPtr<LDockedPart> more;
    };
    // The first two rows give the lesser side the greater placement, top against left. They pass
    // only if the part decides before the placement is looked at.
    const Case kCases[] = {
        {"no part first", LDockedPart::Create(nullptr, top), LDockedPart::Create(a, left)},
        {"part order before placement", LDockedPart::Create(a, top), LDockedPart::Create(b, left)},
        {"placement", LDockedPart::Create(a, left), LDockedPart::Create(a, top)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.less->IsLess(c.more.Get()));
        EXPECT_FALSE(c.more->IsLess(c.less.Get()));
        EXPECT_TRUE(c.less->IsLessOrEqual(c.less.Get()));
        // A null argument is accepted, and a docked part is neither less than nor equal to it.
        EXPECT_FALSE(c.less->IsLess(nullptr));
        EXPECT_FALSE(c.less->IsEqual(nullptr));
    }
}

} // namespace DockedPartTests
} // namespace QS
