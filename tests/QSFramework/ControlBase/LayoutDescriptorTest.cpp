// Layout descriptors as records: the defaults a fresh one holds, copies that take every
// field and stand alone, and the exact comparison.
#include "QSFramework/ControlBase/LayoutDescriptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace QS {
namespace LayoutDescriptorTests {

// Checks a layout descriptor in three steps that build on one another: the values a new one starts
// with, then copying, then comparison. The copy test fills a source through a shared helper and
// judges the result mainly with IsEqual, so it relies on the comparison that the last test
// examines case by case. That last test starts from default descriptors and changes one side.
// Per-axis arrays hold x at index 0 and y at index 1.
TEST(LayoutDescriptor, Defaults)
{
    const LLayoutDescriptor layout;
    EXPECT_EQ(layout.lOrder, 0);
    EXPECT_EQ(layout.tabStop, 0);
    EXPECT_EQ(layout.zOrder, 0);
    EXPECT_TRUE(layout.clip);
    EXPECT_TRUE(layout.visible);
    EXPECT_TRUE(layout.enabled);
    EXPECT_TRUE(layout.isScaled);
    EXPECT_EQ(layout.GetDockedAxisCount(), 0);
    // The size offset is the one default that differs by axis: 16 for x and 40 for y.
    const double defaultSize[2] = {16.0, 40.0};
    for (int axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(axis);
        EXPECT_FALSE(layout.docked[axis]);
        EXPECT_EQ(layout.position[axis].anchor, 0.0f);
        EXPECT_EQ(layout.position[axis].reference, PositionReference::Client);
        EXPECT_TRUE(layout.position[axis].name.IsEmpty());
        EXPECT_EQ(layout.position[axis].relOffset, 0.0f);
        EXPECT_EQ(layout.position[axis].absOffset, 0.0);
        EXPECT_EQ(layout.size[axis].reference, SizeReference::Self);
        EXPECT_TRUE(layout.size[axis].name.IsEmpty());
        EXPECT_EQ(layout.size[axis].relOffset, 0.0f);
        EXPECT_EQ(layout.size[axis].absOffset, defaultSize[axis]);
        // Minimum and maximum share one record type, so a single loop body checks both through
        // pointers, without copying them.
        for (const LLayoutDescriptor::LimitRecord* limit : {&layout.minSize[axis], &layout.maxSize[axis]}) {
            EXPECT_EQ(limit->reference, LimitReference::Self);
            EXPECT_TRUE(limit->name.IsEmpty());
            EXPECT_EQ(limit->relOffset, 0.0f);
            EXPECT_EQ(limit->absOffset, 0.0);
        }
    }
}

// A descriptor with no field at its default.
void FillEveryField(LLayoutDescriptor& layout)
{
    layout.lOrder = 3;
    layout.tabStop = -2;
    layout.zOrder = 7;
    layout.clip = false;
    layout.visible = false;
    layout.enabled = false;
    layout.isScaled = false;
    layout.docked[0] = true;
    layout.docked[1] = true;
    for (int axis = 0; axis < 2; ++axis) {
        // The bias keeps the two axes apart: the anchor becomes 0.25 for x and 1.25 for y, so a
        // copy that mixed up the axes would not compare equal.
        const float bias = static_cast<float>(axis);
        layout.position[axis] = {0.25f + bias, PositionReference::Sibling, WString(QSW("left")), 0.5f + bias, 3.0 + bias};
        layout.size[axis] = {SizeReference::SiblingHeight, WString(QSW("top")), 0.75f + bias, -4.0 - bias};
        layout.minSize[axis] = {LimitReference::Child, WString(QSW("Children")), 1.5f + bias, 5.0 + bias};
        layout.maxSize[axis] = {LimitReference::Child, WString(QSW("knob")), 2.5f + bias, 6.0 + bias};
    }
}

TEST(LayoutDescriptor, CopyTakesEveryFieldAndStandsAlone)
{
    LLayoutDescriptor source;
    FillEveryField(source);
    const RCPtr<LLayoutDescriptor> copyRCPtr = LLayoutDescriptor::CreateCopy(source);
    // Stops the test on a null result, since the lines below dereference the pointer.
    ASSERT_TRUE(copyRCPtr);
    EXPECT_NE(copyRCPtr.Get(), &source);
    EXPECT_TRUE(copyRCPtr->IsEqual(source));
    // IsEqual leaves the is-scaled flag out, so it is checked on its own.
    EXPECT_FALSE(copyRCPtr->isScaled);

    // Changes a string and a number in the copy only. The source must still hold "left" and 6.0,
    // the value the helper gave axis 0 (6.0 + 0).
    copyRCPtr->position[1].name = QSW("right");
    copyRCPtr->maxSize[0].absOffset = 60.0;
    EXPECT_TRUE(source.position[1].name.Equals(QSW("left")));
    EXPECT_EQ(source.maxSize[0].absOffset, 6.0);
}

TEST(LayoutDescriptor, IsEqualComparesEveryFieldButIsScaled)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // One row of the table: change edits a default descriptor, and equal is the result expected
    // against an untouched one.
    struct Case {
        const char* name;
        std::function<void(LLayoutDescriptor&)> change;
        bool equal;
    };
    // A row alters at most one field, so an unequal result can be traced to that field alone.
    const Case cases[] = {
        {"unchanged", [](LLayoutDescriptor&) {}, true},
        {"is-scaled flag is not compared", [](LLayoutDescriptor& l) { l.isScaled = false; }, true},
        {"lOrder", [](LLayoutDescriptor& l) { l.lOrder = 1; }, false},
        {"tabStop", [](LLayoutDescriptor& l) { l.tabStop = 1; }, false},
        {"zOrder", [](LLayoutDescriptor& l) { l.zOrder = -1; }, false},
        {"clip", [](LLayoutDescriptor& l) { l.clip = false; }, false},
        {"visible", [](LLayoutDescriptor& l) { l.visible = false; }, false},
        {"enabled", [](LLayoutDescriptor& l) { l.enabled = false; }, false},
        {"docked y", [](LLayoutDescriptor& l) { l.docked[1] = true; }, false},
        {"x anchor", [](LLayoutDescriptor& l) { l.position[0].anchor = 0.5f; }, false},
        {"y position kind", [](LLayoutDescriptor& l) { l.position[1].reference = PositionReference::Parent; }, false},
        {"position name, case matters", [](LLayoutDescriptor& l) { l.position[0].name = QSW("A"); }, false},
        {"y size relOffset", [](LLayoutDescriptor& l) { l.size[1].relOffset = 0.5f; }, false},
        {"size name of a Self size still counts", [](LLayoutDescriptor& l) { l.size[0].name = QSW("x"); }, false},
        {"x minimum kind", [](LLayoutDescriptor& l) { l.minSize[0].reference = LimitReference::Child; }, false},
        {"y maximum absOffset", [](LLayoutDescriptor& l) { l.maxSize[1].absOffset = 1.0; }, false},
        {"negative zero equals zero", [](LLayoutDescriptor& l) { l.position[0].absOffset = -0.0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are created anew for each row, so a change cannot carry over into the next one.
        LLayoutDescriptor mine;
        LLayoutDescriptor theirs;
        c.change(theirs);
        // Comparing in both directions also checks that the result does not depend on which side
        // was changed.
        EXPECT_EQ(mine.IsEqual(theirs), c.equal);
        EXPECT_EQ(theirs.IsEqual(mine), c.equal);
    }

    // Exact comparison: NaN is unequal even to the same descriptor.
    LLayoutDescriptor withNaN;
    // One NaN field is enough, as NaN never equals itself. An IsEqual that returned true early for
    // identical addresses would fail the next check.
    withNaN.size[0].absOffset = nan;
    EXPECT_FALSE(withNaN.IsEqual(withNaN));
    EXPECT_FALSE(LLayoutDescriptor::CreateCopy(withNaN)->IsEqual(withNaN));
}

} // namespace LayoutDescriptorTests
} // namespace QS
