// Regions: list orders of the operations, the band optimisation, the rounding of the
// overlap probe, a pixel-grid model over random operation sequences, and the node pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "QSFramework/Utilities/Graphics/Region.h"

namespace QS {
// GoogleTest finds this by the namespace of its argument, so it has to stay in QS; otherwise
// failures would show raw bytes.
void PrintTo(const RegionRect& r, std::ostream* out)
{
    *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
} // namespace QS

namespace RegionTests {

using QS::LRegion;
using QS::RegionRect;
using Rects = std::vector<RegionRect>;

// A snapshot in list order, head first. Most tests compare order as well as area, because the
// operations promise both.
Rects ListOf(const LRegion& region) { return Rects(region.begin(), region.end()); }

// Puts disjoint rectangles into a region so that its list holds them in the given order.
void Build(LRegion& region, const Rects& inListOrder)
{
    // AddRect puts each rectangle at the head, so they go in from last to first. Overlapping input
    // would be cut up and fail the check below. That check leaves only this function when it
    // fails; the calling test goes on.
    for (auto r = inListOrder.rbegin(); r != inListOrder.rend(); ++r)
        region.AddRect(*r);
    ASSERT_EQ(ListOf(region), inListOrder);
}

struct AddCase {
    const char* name;
    // In the order of the calls, whereas the list below is in iteration order, so the rectangle
    // added last stands first.
    Rects added;
    Rects list;
};

// An old rectangle is cut into at most four pieces: right and left beside the new one at its
// height, below and above at the full old width. In the hole case the areas are 4 for the new one,
// then 12, 4, 60 and 20, which add up to the original 100.
const AddCase kAddCases[] = {
    {"zero height changes nothing", {{0, 0, 10, 0}}, {}},
    {"zero width changes nothing", {{5, 0, 5, 10}}, {}},
    {"inverted changes nothing", {{10, 0, 0, 10}}, {}},
    {"overlap: the new one first, then left and above pieces",
     {{0, 0, 10, 10}, {5, 5, 15, 15}},
     {{5, 5, 15, 15}, {0, 5, 5, 10}, {0, 0, 10, 5}}},
    {"hole: pieces right, left, below, above",
     {{0, 0, 10, 10}, {2, 2, 4, 4}},
     {{2, 2, 4, 4}, {4, 2, 10, 4}, {0, 2, 2, 4}, {0, 4, 10, 10}, {0, 0, 10, 2}}},
    {"a rectangle over everything leaves only itself",
     {{2, 2, 4, 4}, {6, 6, 8, 8}, {0, 0, 10, 10}},
     {{0, 0, 10, 10}}},
    {"touching edges do not overlap", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{10, 0, 20, 10}, {0, 0, 10, 10}}},
};

TEST(Region, AddRectCutsThenPrepends)
{
    for (const AddCase& c : kAddCases) {
        SCOPED_TRACE(c.name);
        LRegion region;
        for (const RegionRect& r : c.added)
            region.AddRect(r);
        EXPECT_EQ(ListOf(region), c.list);
        // The count is checked against the walked list, so the two cannot drift apart unnoticed.
        EXPECT_EQ(region.GetCount(), c.list.size());
    }
}

// A rectangle of the region itself, as its iteration hands it out, added again or taken
// away; added while the pool is spent, so that the node the subtraction releases is the
// very one the push takes again.
TEST(Region, OwnRectangleAddedOrSubtracted)
{
    LRegion region;
    // Built before the pool is used up, so that these two nodes are pool slots. Taken later they
    // would come from the heap and, once released, would not be handed out again as slots.
    Build(region, {{0, 0, 10, 10}, {20, 0, 30, 10}});
    LRegion filler;
    const uint32_t freeSlots = QS::RegionNodePool::GetStatistics().freeSlots;
    // Cells one pixel wide in a row of their own: none overlaps another, so each call takes
    // exactly one node.
    for (int32_t i = 0; i < static_cast<int32_t>(freeSlots); ++i)
        filler.AddRect({i, 100, i + 1, 101});
    ASSERT_EQ(QS::RegionNodePool::GetStatistics().freeSlots, 0u);

    // The argument lives in the second node, which the subtraction releases and the push reuses.
    // AddRect must therefore work from a copy of the values.
    region.AddRect(*std::next(region.begin()));
    EXPECT_EQ(ListOf(region), (Rects{{20, 0, 30, 10}, {0, 0, 10, 10}}));
    // The node that holds the argument is released during the walk, and the remaining rectangle
    // must still be compared with the old values.
    region.SubtractRect(*region.begin());
    EXPECT_EQ(ListOf(region), (Rects{{0, 0, 10, 10}}));
}

struct OptimizeCase {
    const char* name;
    // Must be disjoint, since Build puts them in through AddRect.
    Rects before; // list order
    Rects after;
};

// Rectangles are cut where a neighbour begins or ends, joined sideways within a band, then joined
// downwards when their left and right edges agree. In the staggered case the cuts are at 5 and 10;
// the middle band joins into {0, 5, 20, 10}, and the areas 50, 100 and 50 keep the total of 200.
// The result need not be the smallest possible list: in the third case {6, 0, 7, 1} and {7, 0, 12,
// 1} touch and stay two.
const OptimizeCase kOptimizeCases[] = {
    {"quadrants become one", {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}, {10, 10, 20, 20}}, {{0, 0, 20, 20}}},
    {"different widths stay apart", {{0, 0, 10, 10}, {0, 10, 20, 20}}, {{0, 0, 10, 10}, {0, 10, 20, 20}}},
    {"a merge alone does not repeat the pass",
     {{6, 0, 7, 1}, {9, 0, 12, 1}, {8, 0, 9, 1}, {7, 0, 8, 1}},
     {{6, 0, 7, 1}, {7, 0, 12, 1}}},
    {"a smaller left moves forward", {{20, 0, 30, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}, {20, 0, 30, 10}}},
    {"sorted by top, stable", {{0, 20, 5, 25}, {10, 0, 15, 5}, {20, 20, 25, 25}}, {{10, 0, 15, 5}, {0, 20, 5, 25}, {20, 20, 25, 25}}},
    {"staggered: cut at the next top, middle band merged",
     {{0, 0, 10, 10}, {10, 5, 20, 15}},
     {{0, 0, 10, 5}, {0, 5, 20, 10}, {10, 10, 20, 15}}},
    {"cut at a shorter neighbour; the chain stands where its lowest piece stood",
     {{0, 0, 10, 20}, {20, 0, 30, 10}},
     {{20, 0, 30, 10}, {0, 0, 10, 20}}},
    {"a column collapses", {{0, 10, 10, 15}, {0, 5, 10, 10}, {0, 0, 10, 5}}, {{0, 0, 10, 15}}},
};

TEST(Region, OptimizeBandsAndMergesInListOrder)
{
    for (const OptimizeCase& c : kOptimizeCases) {
        SCOPED_TRACE(c.name);
        LRegion region;
        Build(region, c.before);
        region.Optimize();
        EXPECT_EQ(ListOf(region), c.after);
    }
}

struct ProbeCase {
    const char* name;
    // Unlike RegionRect, whose last two values are the right and bottom edges.
    QS::DoubleRect rect; // x, y, width, height
    // Added to the probe, not to the region: x 11 with offset -10 probes pixel 1.
    QS::DoublePoint offset;
    bool intersects;
};

// Against {1, 0, 2, 10} and {20, 20, 30, 30}.
const ProbeCase kProbeCases[] = {
    {"inside", {1.2, 1, 0.6, 1}, {0, 0}, true},
    {"width 0", {1.5, 1, 0, 1}, {0, 0}, false},
    {"below epsilon", {1.5, 1, 1e-17, 1}, {0, 0}, false},
    {"height 0", {1.5, 1, 1, 0}, {0, 0}, false},
    {"all negative", {-5, -5, 4, 4}, {0, 0}, false},
    {"clipped at 0 reaches pixel 1", {-5, 0, 6.6, 1}, {0, 0}, true},
    {"0.3 wide 0.4 rounds to 0..1, left of the rectangle", {0.3, 1, 0.4, 1}, {0, 0}, false},
    {"1.6 to 1.9 rounds to 2..2: empty", {1.6, 1, 0.3, 1}, {0, 0}, false},
    {"0.5 to 1.5 rounds away to 1..2", {0.5, 1, 1.0, 1}, {0, 0}, true},
    {"offset moves it in", {11, 1, 1, 1}, {-10, 0}, true},
    {"offset moves it out", {25, 25, 1, 1}, {-10, -10}, false},
    {"second rectangle", {25, 25, 1, 1}, {0, 0}, true},
    {"beyond the 32-bit range", {1e300, 0, 1, 1}, {0, 0}, false},
    {"huge width clipped to the range", {0, 0, 1e300, 1}, {0, 0}, true},
};

// The probe's edges are clipped to the range from 0 to the largest 32-bit value and rounded with
// halves away from zero; the result must then share area with a rectangle. From 0.5 to 1.5 becomes
// 1 to 2 and hits {1, 0, 2, 10}, while 0.3 to 0.7 becomes 0 to 1 and merely touches it. A probe
// without width or height never hits, even where rounding would have widened it.
TEST(Region, IntersectsRectClipsAndRoundsTheProbe)
{
    LRegion region;
    Build(region, {{1, 0, 2, 10}, {20, 20, 30, 30}});
    for (const ProbeCase& c : kProbeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(region.IntersectsRect(c.rect, c.offset), c.intersects);
    }
    EXPECT_FALSE(LRegion().IntersectsRect({0, 0, 100, 100}, {0, 0}));
}

TEST(Region, EmptyRegionsAndListOperations)
{
    LRegion region;
    // Filled with other values first, to show that GetBounds resets its output even when it
    // returns false.
    RegionRect bounds{1, 2, 3, 4};
    EXPECT_FALSE(region.GetBounds(bounds));
    EXPECT_EQ(bounds, RegionRect{});

    // The bounds take each edge from whichever rectangle reaches furthest: left -5 and bottom 30
    // from the second, top 0 and right 10 from the first.
    Build(region, {{0, 0, 10, 10}, {-5, 20, 0, 30}});
    EXPECT_TRUE(region.GetBounds(bounds));
    EXPECT_EQ(bounds, (RegionRect{-5, 0, 10, 30}));

    LRegion empty;
    region.Subtract(empty);
    region.SubtractRect({10, 10, 0, 0}); // inverted: no area to remove
    EXPECT_EQ(ListOf(region), (Rects{{0, 0, 10, 10}, {-5, 20, 0, 30}}));

    // The parts removed are collected in the order they were cut out.
    LRegion removed;
    LRegion cut;
    // The first cut leaves four pieces. The second hole lies wholly in the lower one, {0, 4, 10,
    // 10}, and splits it into four more, so 3 + 4 = 7 remain. Each removed part goes to the head
    // of its list, so the latest stands first.
    Build(cut, {{0, 0, 10, 10}});
    cut.SubtractRect({2, 2, 4, 4}, &removed);
    cut.SubtractRect({6, 6, 8, 8}, &removed);
    EXPECT_EQ(ListOf(removed), (Rects{{6, 6, 8, 8}, {2, 2, 4, 4}}));
    EXPECT_EQ(cut.GetCount(), 7u);

    // Copies go one by one onto the head, and overlaps are kept.
    LRegion copy;
    copy.AddRect({0, 0, 10, 10});
    // Because each copy becomes the new head, the source order comes out reversed. Nothing is cut,
    // so unlike after AddRect the list may cover a pixel twice.
    copy.AppendCopy(region);
    EXPECT_EQ(ListOf(copy), (Rects{{-5, 20, 0, 30}, {0, 0, 10, 10}, {0, 0, 10, 10}}));

    copy.Clear();
    // Reversed again, which is why the rectangle that began at -5 stands first after the move.
    copy.AppendCopy(region);
    copy.Offset(3, -2);
    EXPECT_EQ(ListOf(copy), (Rects{{-2, 18, 3, 28}, {3, -2, 13, 8}}));

    // Nothing is common with an empty region, so all is removed; subtracting the same empty region
    // above changed nothing.
    region.IntersectWith(empty);
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_EQ(region.GetCount(), 0u);
}

// The covered pixels of a 64 x 64 grid, kept beside a region through random operations.
class GridModel {
public:
    static constexpr int32_t kSize = 64;

    // Clamped to the grid, and the loops do not run for an empty or inverted rectangle, so callers
    // may pass either.
    void Set(const RegionRect& r, bool on)
    {
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, kSize); ++y)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, kSize); ++x)
                mPixels[Index(x, y)] = on ? 1 : 0;
    }
    void Intersect(const GridModel& other)
    {
        for (size_t i = 0; i < mPixels.size(); ++i)
            mPixels[i] &= other.mPixels[i];
    }
    void Subtract(const GridModel& other)
    {
        // Cells are 0 or 1, so the mask is 1 where the other grid is empty and 0 where it is
        // covered.
        for (size_t i = 0; i < mPixels.size(); ++i)
            mPixels[i] &= static_cast<uint8_t>(!other.mPixels[i]);
    }
    // The caller must choose a distance that keeps each covered pixel inside the grid, since Index
    // does not check.
    void Offset(int32_t dx, int32_t dy)
    {
        // Moved into a second grid, because writing in place could overwrite pixels that have not
        // been read yet.
        std::vector<uint8_t> moved(mPixels.size(), 0);
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
                if (mPixels[Index(x, y)])
                    moved[Index(x + dx, y + dy)] = 1;
        mPixels.swap(moved);
    }

    // Every rectangle non-empty and inside the grid, no pixel covered twice, and the
    // covered pixels exactly the model's.
    ::testing::AssertionResult Matches(const LRegion& region) const
    {
        std::vector<int32_t> hits(mPixels.size(), 0);
        for (const RegionRect& r : region) {
            // Checked before the pixels are counted, so that Index stays in range below.
            if (r.left >= r.right || r.top >= r.bottom || r.left < 0 || r.top < 0 || r.right > kSize || r.bottom > kSize)
                return ::testing::AssertionFailure() << "bad rectangle " << ::testing::PrintToString(r);
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x)
                    if (++hits[Index(x, y)] > 1)
                        return ::testing::AssertionFailure() << "overlap at " << x << "," << y;
        }
        for (size_t i = 0; i < mPixels.size(); ++i)
            if ((hits[i] == 1) != (mPixels[i] != 0))
                return ::testing::AssertionFailure() << "pixel " << i % kSize << "," << i / kSize << " differs";
        return ::testing::AssertionSuccess();
    }

private:
    // Row by row: pixel (3, 2) is cell 2 * 64 + 3 = 131.
    static size_t Index(int32_t x, int32_t y) { return static_cast<size_t>(y * kSize + x); }
    std::vector<uint8_t> mPixels = std::vector<uint8_t>(kSize * kSize, 0);
};

RegionRect RandomRect(std::mt19937& random)
{
    std::uniform_int_distribution<int32_t> at(0, GridModel::kSize);
    std::uniform_int_distribution<int32_t> span(-2, 20); // some empty or inverted
    // Declarators and the braced values below are evaluated from left to right, so a seed gives
    // the same rectangles on each run of the program.
    const int32_t left = at(random), top = at(random);
    // Right and bottom are cut off at 64: left 60 with span 20 gives 64. A start at 64 therefore
    // never has any area, and left 0 with span -2 gives an inverted rectangle that ends at -2.
    return {left, top, std::min(left + span(random), GridModel::kSize), std::min(top + span(random), GridModel::kSize)};
}

// AppendOverlapping puts its copies at the end in source order, whereas AppendCopy puts them at
// the head and so reverses them.
TEST(Region, AppendOverlappingKeepsTheOrderOfWhatOverlaps)
{
    LRegion region;
    Build(region, {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 10, 30}, {40, 40, 50, 50}});
    struct Case {
        const char* name;
        QS::DoubleRect area;
        Rects copied;
    };
    // The area is x, y, width and height, so {5, 5, 20, 20} reaches to 25. It is not rounded: the
    // area from 29.5 to 30.5 shares half a pixel with {20, 0, 30, 10} and counts, although
    // rounding would have moved its left edge to 30.
    const Case kCases[] = {
        {"three of four, in list order", {5, 5, 20, 20}, {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 10, 30}}},
        {"touching edges do not overlap", {10, 10, 10, 10}, {}},
        {"a sliver of a pixel overlaps", {29.5, 9.5, 1, 1}, {{20, 0, 30, 10}}},
        {"an empty area overlaps nothing", {5, 5, 0, 0}, {}},
        {"an area over all copies all", {-1, -1, 60, 60}, {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 10, 30}, {40, 40, 50, 50}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LRegion copy;
        copy.AppendOverlapping(region, c.area);
        EXPECT_EQ(ListOf(copy), c.copied);
    }

    // Behind what the region holds, overlaps kept; onto itself, ending where it began.
    LRegion copy;
    copy.AddRect({0, 0, 10, 10});
    copy.AppendOverlapping(region, {0, 0, 25, 5});
    EXPECT_EQ(ListOf(copy), (Rects{{0, 0, 10, 10}, {0, 0, 10, 10}, {20, 0, 30, 10}}));
    // The walk must stop at the entry that was last when the call began; otherwise it would go on
    // to copy its own copies without end. The two matching entries are copied once each, making
    // five.
    copy.AppendOverlapping(copy, {0, 0, 15, 15});
    EXPECT_EQ(ListOf(copy), (Rects{{0, 0, 10, 10}, {0, 0, 10, 10}, {20, 0, 30, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}}));
}

// Applies the same random steps to a region and to the grid and compares them after each step.
// List order is not checked here, only the area, the absence of overlaps and the validity of the
// rectangles.
TEST(Region, RandomOperationsMatchAPixelGrid)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        LRegion region;
        GridModel model;
        for (int32_t step = 0; step < 1500; ++step) {
            // Of the ten values, four add, two subtract a rectangle, one subtracts a region, one
            // intersects, one optimises and one moves.
            const int32_t operation = std::uniform_int_distribution<int32_t>(0, 9)(random);
            if (operation < 4) {
                const RegionRect r = RandomRect(random);
                region.AddRect(r);
                if (r.left < r.right && r.top < r.bottom)
                    model.Set(r, true);
            } else if (operation < 6) {
                const RegionRect r = RandomRect(random);
                region.SubtractRect(r);
                // Needs no check for empty input, since Set then touches no pixel, just as
                // SubtractRect removes nothing.
                model.Set(r, false);
            } else if (operation < 8) {
                LRegion other;
                GridModel otherModel;
                // With none drawn the other region is empty, so subtracting nothing and
                // intersecting with nothing are covered too.
                for (int32_t n = std::uniform_int_distribution<int32_t>(0, 4)(random); n > 0; --n) {
                    const RegionRect r = RandomRect(random);
                    other.AddRect(r);
                    if (r.left < r.right && r.top < r.bottom)
                        otherModel.Set(r, true);
                }
                if (operation == 6) {
                    region.Subtract(other);
                    model.Subtract(otherModel);
                } else {
                    region.IntersectWith(other);
                    model.Intersect(otherModel);
                }
            } else if (operation == 8) {
                region.Optimize();
            } else {
                RegionRect bounds;
                // False for an empty region, which has nothing to move and would give no limits
                // for the distance.
                if (region.GetBounds(bounds)) {
                    // The limits keep the region inside the grid, as GridModel::Offset requires:
                    // with left 10 and right 30 the distance is from -10 to 34.
                    const int32_t dx = std::uniform_int_distribution<int32_t>(-bounds.left, GridModel::kSize - bounds.right)(random);
                    const int32_t dy = std::uniform_int_distribution<int32_t>(-bounds.top, GridModel::kSize - bounds.bottom)(random);
                    region.Offset(dx, dy);
                    model.Offset(dx, dy);
                }
            }
            // Stops at the first difference, as later steps would only repeat it. Seed, step and
            // operation in the message are enough to find the case again.
            ASSERT_TRUE(model.Matches(region)) << "after operation " << operation << " at step " << step;
        }
    }
}

TEST(Region, OptimizeLeavesNoStackedTwinsAndKeepsTheArea)
{
    for (uint32_t seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        LRegion region;
        GridModel model;
        // Sixty overlapping rectangles leave many small pieces, which gives Optimize both cuts and
        // merges to do.
        for (int32_t n = 0; n < 60; ++n) {
            const RegionRect r = RandomRect(random);
            region.AddRect(r);
            if (r.left < r.right && r.top < r.bottom)
                model.Set(r, true);
        }
        region.Optimize();
        ASSERT_TRUE(model.Matches(region));
        const Rects list = ListOf(region);
        // Bands run top to bottom; a merged column keeps its lowest piece's place.
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_LE(list[i - 1].bottom, list[i].bottom);
        // Each ordered pair is tried, because the two halves of a column need not be neighbours in
        // the list. A rectangle paired with itself cannot match, since its bottom is below its
        // top.
        for (const RegionRect& upper : list)
            for (const RegionRect& lower : list)
                EXPECT_FALSE(upper.bottom == lower.top && upper.left == lower.left && upper.right == lower.right);
    }
}

// Nodes beyond the pool's 512 slots come from the heap and go back there; afterwards
// the pool again holds every slot.
TEST(RegionNodePool, OverflowsToTheHeapAndRecovers)
{
    const auto start = QS::RegionNodePool::GetStatistics();
    ASSERT_EQ(start.inUse, 0u) << "no region is alive between tests";
    ASSERT_EQ(start.freeSlots, QS::RegionNodePool::kCapacity);
    {
        // The inner block ends the life of both regions before the final figures are read.
        LRegion many;
        // 600 separate cells use the 512 slots and 88 heap nodes.
        for (int32_t i = 0; i < 600; ++i)
            many.AddRect({i, 0, i + 1, 1});
        const auto full = QS::RegionNodePool::GetStatistics();
        EXPECT_EQ(full.inUse, 600u);
        EXPECT_EQ(full.freeSlots, 0u);
        // The high-water mark covers the whole process, so earlier tests may already have raised
        // it.
        EXPECT_GE(full.highWater, 600u);

        // Released heap nodes never become slots: the slots free up exactly.
        LRegion part;
        // No slot is free at this point, so these 100 nodes come from the heap and 700 are in use.
        // Subtracting them takes 100 nodes from the first region, leaving 500 + 100 = 600.
        for (int32_t i = 0; i < 100; ++i)
            part.AddRect({i, 0, i + 1, 1});
        many.Subtract(part);
        EXPECT_EQ(QS::RegionNodePool::GetStatistics().inUse, 600u);
        EXPECT_EQ(many.GetCount(), 500u);
    }
    const auto end = QS::RegionNodePool::GetStatistics();
    EXPECT_EQ(end.inUse, 0u);
    EXPECT_EQ(end.freeSlots, QS::RegionNodePool::kCapacity);

    // The slots handed out again are all usable (a heap node taken for a slot would be
    // caught here by the address sanitizer).
    LRegion again;
    // The cells form one column, which Optimize can join into a single rectangle. That gives back
    // 511 of the 512 slots.
    for (int32_t i = 0; i < 512; ++i)
        again.AddRect({0, i, 1, i + 1});
    EXPECT_EQ(QS::RegionNodePool::GetStatistics().freeSlots, 0u);
    again.Optimize();
    EXPECT_EQ(ListOf(again), (Rects{{0, 0, 1, 512}}));
    EXPECT_EQ(QS::RegionNodePool::GetStatistics().freeSlots, QS::RegionNodePool::kCapacity - 1);
}

TEST(RegionNodePool, ThreadsTakeAndReturnNodesTogether)
{
    constexpr int32_t kThreads = 6;
    // Other tests of this program may hold nodes or have used more before; only what
    // these threads add is theirs to check.
    const auto start = QS::RegionNodePool::GetStatistics();
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Together the threads hold more than the pool, so the heap serves too.
            for (int32_t round = 0; round < 200; ++round) {
                LRegion region;
                for (int32_t i = 0; i < 120; ++i)
                    region.AddRect({i, t, i + 1, t + 1});
                region.Optimize(); // merges the row, releasing all but one
                // A failure here ends this thread's function, not the test.
                ASSERT_EQ(region.GetCount(), 1u);
                // A node taken directly belongs to the caller until it is released; without the
                // release the figures below would not return to their start.
                QS::RegionNode* node = QS::RegionNodePool::Take();
                node->rect = {round, 0, round + 1, 1};
                QS::RegionNodePool::Release(node);
            }
        });
    }
    // The figures are stable only after all threads have ended, and destroying a thread that was
    // not joined would end the program.
    for (std::thread& thread : threads)
        thread.join();
    const auto end = QS::RegionNodePool::GetStatistics();
    EXPECT_EQ(end.inUse, start.inUse);
    EXPECT_EQ(end.freeSlots, start.freeSlots);
    // A ceiling, not an expected value: 120 cells and one node taken directly for each thread make
    // at most 726 above the start. The threads need not reach their peaks together, so the mark
    // may stay lower.
    EXPECT_LE(end.highWater, std::max(start.highWater, start.inUse + static_cast<uint32_t>(kThreads * 121)));
}

} // namespace RegionTests
