// Rectangles of doubles into whole pixels: the controls' conversion (half away from
// zero, saturated, NaN far outside) and a region's rectangle of doubles (plus one half,
// saturated, NaN adds nothing).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Graphics/Region.h"

namespace RectConversionTests {

using QS::DoubleRect;
using QS::IntRect;
using QS::RegionRect;
// Left, top, right, bottom: printable where a failure shows it.
using Edges = std::array<int32_t, 4>;

// NaN compares false with every number, so a plain check against a lower or upper limit lets it
// through; the conversions have to deal with it expressly.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Casting a double that does not fit into int32_t is undefined in C++, so the large values, the
// infinities and NaN have to be settled before the cast.
TEST(RectConversion, CoordinatesRoundHalfAwayAndSaturate)
{
    struct Case { const char* name; double value; int32_t expected; };
    // -3.5 tells the rounding rule apart: half away from zero gives -4, while adding one half and
    // truncating would give -3. 2147483646.6 rounds up to 2147483647, which is just still in
    // range.
    const Case kCases[] = {
        {"half up", 10.5, 11},
        {"half down", -3.5, -4},
        {"below half", 10.49, 10},
        {"negative below half", -0.49, 0},
        {"whole", 3.0, 3},
        {"just below the top", 2147483646.6, INT32_MAX},
        {"the top itself", 2147483647.0, INT32_MAX},
        {"beyond the top", 3.0e9, INT32_MAX},
        {"the bottom itself", -2147483648.0, INT32_MIN},
        {"beyond the bottom", -3.0e9, INT32_MIN},
        {"infinity", kInf, INT32_MAX},
        {"minus infinity", -kInf, INT32_MIN},
        {"NaN lands far outside", kNaN, INT32_MIN},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The rectangle check below puts the value into the first and last field: a height is
        // rounded by itself, not worked out from rounded edges.
        EXPECT_EQ(QS::LCoordToInt(c.value), c.expected);
        // Every field of a rectangle goes the same way, independently.
        EXPECT_EQ(QS::LRectToIntRect(DoubleRect{c.value, 1.0, 2.0, c.value}), (IntRect{c.expected, 1, 2, c.expected}));
    }
}

// A double holds each int32_t exactly, so the way there and back must lose nothing, even at the
// ends of the range.
TEST(RectConversion, IntegerRectanglesConvertExactly)
{
    const IntRect extremes{INT32_MIN, INT32_MAX, -1, 0};
    EXPECT_EQ(QS::IntRectToLRect(extremes), (DoubleRect{-2147483648.0, 2147483647.0, -1.0, 0.0}));
    EXPECT_EQ(QS::LRectToIntRect(QS::IntRectToLRect(extremes)), extremes);
}

TEST(RectConversion, RegionAddsRectangleOfDoubles)
{
    struct Case { const char* name; double x, y, w, h; std::vector<Edges> list; };
    // Position and size are rounded separately and then added. In the second case the top is -0.7
    // + 0.5, truncated to 0, and the height 4.0 + 0.5, truncated to 4, so the bottom is 4;
    // rounding the edge 3.3 itself would give 3. The huge case gives INT32_MIN + INT32_MAX = -1.
    const Case kCases[] = {
        {"plus a half, truncated", 0.4, 0.5, 9.6, 10.4, {{0, 1, 10, 11}}},
        // Not half away from zero: -2.5 + 0.5 truncates to -2.
        {"negative edges truncate toward zero", -2.5, -0.7, 4.0, 4.0, {{-2, 0, 2, 4}}},
        {"empty after rounding", 5.0, 5.0, 0.4, 3.0, {}},
        {"right saturates rather than wrapping", 2147483000.0, 0.0, 3.0e9, 1.0, {{2147483000, 0, INT32_MAX, 1}}},
        {"huge left and width, each saturated first", -3.0e9, 0.0, 1.0e10, 1.0, {{INT32_MIN, 0, -1, 1}}},
        {"negative width adds nothing", 0.0, 0.0, -5.0, 5.0, {}},
        {"NaN x adds nothing", kNaN, 0.0, 5.0, 5.0, {}},
        {"NaN height adds nothing", 0.0, 0.0, 5.0, kNaN, {}},
        {"infinite width reaches the top", 0.0, 0.0, kInf, 2.0, {{0, 0, INT32_MAX, 2}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh region for each case, so that no rectangle of an earlier case joins the list.
        QS::LRegion region;
        region.AddRect(c.x, c.y, c.w, c.h);
        std::vector<Edges> list;
        // The region hands out edges, not sizes; one that took nothing leaves the list empty,
        // which is what the cases with {} expect.
        for (const RegionRect& r : region)
            list.push_back({r.left, r.top, r.right, r.bottom});
        EXPECT_EQ(list, c.list);
    }
}

} // namespace RectConversionTests
