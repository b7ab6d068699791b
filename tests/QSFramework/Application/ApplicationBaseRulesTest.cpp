// The application base's rules that need no application: main and dialog window styles
// from the layout's size limits, the cursor table, the rounding of layout points, how
// windows are fitted into a screen area, and the stored placement record.
#include "QSFramework/Application/ApplicationBaseHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "QSFramework/Application/WindowPlacementRecord.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/Utilities/Graphics/PointRounding.h"

namespace QS {
namespace ApplicationBaseRulesTests {

using Limit = LLayoutDescriptor::LimitRecord;

// Sets the absolute offset alone; the record's other fields keep their defaults, which is also
// what a bare {} in the tables below stands for.
Limit Absolute(double pixels)
{
    Limit limit;
    limit.absOffset = pixels;
    return limit;
}

Limit Relative(float fraction)
{
    Limit limit;
    limit.relOffset = fraction;
    return limit;
}

// A limit taken from child controls instead of a plain number. Children() follows all of them with
// offset 0, while Children(QSW("a"), 5) follows one name with 5 pixels added.
Limit Children(const WChar* name = LLayoutDescriptor::kAllChildren, double pixels = 0.0)
{
    Limit limit;
    limit.reference = LimitReference::Child;
    limit.name = name;
    limit.absOffset = pixels;
    return limit;
}

// Index 0 of each size is the horizontal axis and 1 the vertical, with the minimums first. The
// four parameters share one type, so swapped arguments would still compile.
RCPtr<LLayoutDescriptor> Layout(Limit minX, Limit minY, Limit maxX, Limit maxY)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    layoutRCPtr->minSize[0] = minX;
    layoutRCPtr->minSize[1] = minY;
    layoutRCPtr->maxSize[0] = maxX;
    layoutRCPtr->maxSize[1] = maxY;
    return layoutRCPtr;
}

// The expected styles build on one another: 0x00CA0000 is the fixed window, the sizing border adds
// 0x00040000 to give 0x00CE0000, and the maximize box adds 0x00010000 to give 0x00CF0000. The size
// is fixed when minimum and maximum match and a minimum is set, or when all four limits follow the
// children.
TEST(ApplicationBaseRules, MainWindowStyleFollowsTheSizeLimits)
{
    struct Case {
        const char* name;
        RCPtr<LLayoutDescriptor> layout;
        uint32_t style;
        bool sizingBorder;
    };
    // The row with 50 in one axis shows that a single minimum is enough to fix the size. The child
    // offset of 10 against 0 shows the children rule winning over unequal numbers. An absolute
    // offset or a child reference counts as a maximum, but the relative 0.5 does not, so that row
    // keeps the maximize box.
    const Case cases[] = {
        {"equal non-zero limits (the panel's 324 x 200): fixed",
         Layout(Absolute(324), Absolute(200), Absolute(324), Absolute(200)), 0x00CA0000, false},
        {"every limit zero: resizable with maximize box", Layout({}, {}, {}, {}), 0x00CF0000, true},
        {"no layout counts as every limit zero", nullptr, 0x00CF0000, true},
        {"a maximum in one axis: sizing border, no maximize box",
         Layout(Absolute(100), Absolute(100), Absolute(800), {}), 0x00CE0000, true},
        {"equal limits but no minimum set: not fixed, and a maximum is set",
         Layout({}, Relative(0.0f), {}, {}), 0x00CF0000, true},
        {"minimum set in one axis only, equal to the maximum in both", Layout(Absolute(50), {}, Absolute(50), {}),
         0x00CA0000, false},
        {"relative minimum equal to the maximum", Layout(Relative(0.5f), Relative(0.5f), Relative(0.5f), Relative(0.5f)),
         0x00CA0000, false},
        {"every limit follows the children: fixed whatever the numbers",
         Layout(Children(), Children(), Children(LLayoutDescriptor::kAllChildren, 10), Children()), 0x00CA0000, false},
        {"limits following different controls count as equal (names not compared)",
         Layout(Children(QSW("a"), 5), Absolute(80), Children(QSW("b"), 5), Absolute(80)), 0x00CA0000, false},
        {"a maximum following the children is a maximum",
         Layout(Absolute(10), Absolute(10), Children(), {}), 0x00CE0000, true},
        {"a relative maximum alone is no maximum", Layout(Absolute(10), Absolute(10), Relative(0.5f), {}), 0x00CF0000,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Get() yields null for the row without a layout, so both helpers have to accept a null
        // pointer.
        EXPECT_EQ(GetMainWindowStyle(c.layout.Get()), c.style);
        EXPECT_EQ(HasSizingBorder(c.layout.Get()), c.sizingBorder);
        // The control factory places top-level windows by the same rule.
        if (c.layout) {
            // IsResizable takes a reference, which is why the row without a layout is left out of
            // this comparison.
            EXPECT_EQ(LLayoutDescriptor::IsResizable(*c.layout), c.sizingBorder);
        }
    }
}

TEST(ApplicationBaseRules, RootWindowStyles)
{
    struct Case {
        const char* name;
        bool sizingBorder, systemMenu, minimizeBox, maximizeBox;
        uint32_t style;
    };
    // Starting from 0x80C00000, the system menu adds 0x00080000, the minimize box 0x00020000, the
    // maximize box 0x00010000 and the sizing border 0x00040000. Either box also pulls in the
    // system menu, so the minimize box alone gives 0x80CA0000; the sizing border does not.
    const Case cases[] = {
        {"bare popup with caption", false, false, false, false, 0x80C00000},
        {"system menu", false, true, false, false, 0x80C80000},
        {"a minimize box brings the system menu", false, false, true, false, 0x80CA0000},
        {"a maximize box brings the system menu", false, false, false, true, 0x80C90000},
        {"everything", true, true, true, true, 0x80CF0000},
        {"sizing border alone", true, false, false, false, 0x80C40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetRootWindowStyle(c.sizingBorder, c.systemMenu, c.minimizeBox, c.maximizeBox), c.style);
    }
    EXPECT_EQ(GetRootWindowExStyle(true), 0u);
    EXPECT_EQ(GetRootWindowExStyle(false), 1u);
}

// Names are matched whole and by exact case. Anything else, including null, falls back to 32512,
// the arrow's id, so callers need no failure path.
TEST(ApplicationBaseRules, CursorTable)
{
    struct Case {
        const WChar* name;
        uint32_t id;
    };
    // The ids run 32512 to 32516, 32642 to 32646 and 32648 to 32651, and the size cursors are not
    // listed in id order. An id can therefore not be worked out from a name's position. The
    // trailing space and the missing last letter guard against prefix matching.
    const Case cases[] = {
        {QSW("UI_CURSOR_ARROW"), 32512},       {QSW("UI_CURSOR_IBEAM"), 32513},
        {QSW("UI_CURSOR_WAIT"), 32514},        {QSW("UI_CURSOR_CROSS"), 32515},
        {QSW("UI_CURSOR_UP_ARROW"), 32516},    {QSW("UI_CURSOR_SIZE_ALL"), 32646},
        {QSW("UI_CURSOR_SIZE_NWSE"), 32642},   {QSW("UI_CURSOR_SIZE_NESW"), 32643},
        {QSW("UI_CURSOR_SIZE_WE"), 32644},     {QSW("UI_CURSOR_SIZE_NS"), 32645},
        {QSW("UI_CURSOR_NO_DROP"), 32648},     {QSW("UI_CURSOR_HAND"), 32649},
        {QSW("UI_CURSOR_APP_STARTING"), 32650}, {QSW("UI_CURSOR_HELP"), 32651},
        // The framework's own names without a system cursor, and names not in the table.
        {QSW("UI_CURSOR_DROP_MOVE"), 32512},   {QSW("UI_CURSOR_MAG_PLUS"), 32512},
        {QSW("ui_cursor_hand"), 32512},        {QSW("UI_CURSOR_HAND "), 32512},
        {QSW("UI_CURSOR_HAN"), 32512},         {QSW(""), 32512},
        {nullptr, 32512},
    };
    for (const Case& c : cases) {
        // The null name gets a literal label so that no WString is built from it just for the
        // trace.
        SCOPED_TRACE(c.name != nullptr ? WString(c.name).ToUtf8().GetString() : "null");
        EXPECT_EQ(GetSystemCursorId(c.name), c.id);
    }
}

// In C++, converting a NaN or an out-of-range double to int32_t is undefined, so the function has
// to settle those inputs before it casts.
TEST(ApplicationBaseRules, DoublePointToIntPointRoundsHalfAwayAndSaturates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in;
        int32_t out;
    };
    // Halves go away from zero on both sides, so -2.5 gives -3 where adding 0.5 and flooring would
    // give -2. Values past either end stick to INT_MAX or INT_MIN, and NaN is pinned to INT_MIN.
    const Case cases[] = {
        {2.5, 3},           {-2.5, -3},          {2.4999, 2},          {-0.4, 0},
        {0.5, 1},           {-0.5, -1},          {1e12, INT_MAX},      {-1e12, INT_MIN},
        {nan, INT_MIN},     {2147483647.0, INT_MAX}, {2147483647.4, INT_MAX}, {-2147483648.0, INT_MIN},
        {-2147483648.4, INT_MIN}, {INFINITY, INT_MAX}, {-INFINITY, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The value is tried in one coordinate at a time with 0 in the other, which also reveals
        // swapped axes.
        EXPECT_EQ(DoublePointToIntPoint({c.in, 0.0}), (IntPoint{c.out, 0}));
        EXPECT_EQ(DoublePointToIntPoint({0.0, c.in}), (IntPoint{0, c.out}));
    }
}

// Fitting takes two steps in a fixed order: cut the size, then move the result.
TEST(ApplicationBaseRules, WindowsAreFittedIntoTheArea)
{
    const Platform::WindowRect area{0, 0, 1920, 1040};
    struct Case {
        const char* name;
        Platform::WindowRect in;
        Platform::WindowRect cut;
        Platform::WindowRect moved;
    };
    // A size that fits is not cut even when it overruns an edge: at x 1800 the width stays 324 and
    // the move gives 1920 - 324 = 1596. The width 2400 exceeds the area, so it is cut to 1920 -
    // (-300) = 2220. That is still too wide, and the left edge wins over the right one.
    const Case cases[] = {
        {"inside stays", {100, 100, 324, 200}, {100, 100, 324, 200}, {100, 100, 324, 200}},
        {"left of the area moves right", {-50, 10, 324, 200}, {-50, 10, 324, 200}, {0, 10, 324, 200}},
        {"above the area moves down", {10, -80, 324, 200}, {10, -80, 324, 200}, {10, 0, 324, 200}},
        {"beyond the right edge moves left", {1800, 10, 324, 200}, {1800, 10, 324, 200}, {1596, 10, 324, 200}},
        {"beyond the bottom moves up", {10, 1000, 324, 200}, {10, 1000, 324, 200}, {10, 840, 324, 200}},
        // Cut at the right edge, it still starts left of the area: it keeps the width it
        // then has and starts at the area's left edge.
        {"left of the area and wider than it", {-300, 10, 2400, 200}, {-300, 10, 2220, 200}, {0, 10, 2220, 200}},
        {"taller than the area", {10, 40, 324, 1200}, {10, 40, 324, 1000}, {10, 40, 324, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Platform::WindowRect cut = CutToArea(c.in, area);
        EXPECT_EQ(cut, c.cut);
        // The move gets the cut rectangle, not the input; its expected size is the one left by the
        // first step.
        EXPECT_EQ(MoveIntoArea(cut, area), c.moved);
    }
    // An area with a negative origin is fitted by its true edges.
    EXPECT_EQ(MoveIntoArea({-1500, 10, 324, 200}, {-1280, 0, 3200, 1080}), (Platform::WindowRect{-1280, 10, 324, 200}));
    // The right edge is -1280 + 3200 = 1920, hence 1920 - 324 = 1596. Taking the width 3200 for
    // the edge would leave the window at 1900.
    EXPECT_EQ(MoveIntoArea({1900, 10, 324, 200}, {-1280, 0, 3200, 1080}), (Platform::WindowRect{1596, 10, 324, 200}));
}

TEST(ApplicationBaseRules, VirtualScreenIsTheBoundsOfEveryScreen)
{
    std::vector<Platform::ScreenInfo> screens(2);
    screens[0].bounds = {0, 0, 1920, 1080};
    screens[1].bounds = {-1280, -200, 1280, 1024};
    // The edges are the extremes over both screens: left -1280, top -200, right 1920, bottom 1080.
    // That makes 3200 by 1280, and an empty list gives an empty rectangle.
    EXPECT_EQ(GetVirtualScreen(screens), (Platform::WindowRect{-1280, -200, 3200, 1280}));
    EXPECT_EQ(GetVirtualScreen({}), (Platform::WindowRect{0, 0, 0, 0}));
}

// The record as the layout gives it: eleven little-endian 32-bit fields.
std::vector<uint8_t> Record(uint32_t length, uint32_t flags, uint32_t show, std::vector<int32_t> points)
{
    // The length field is whatever the caller passes, independent of the bytes produced, so a test
    // can make the two disagree. Eight points are needed for the full 44 bytes; the count is not
    // checked here.
    std::vector<uint8_t> bytes;
    auto put = [&](uint32_t value) {
        // Least significant byte first, whatever the host's byte order: 424 is 0x1A8 and goes out
        // as A8 01 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put(length);
    put(flags);
    put(show);
    for (int32_t value : points)
        put(static_cast<uint32_t>(value));
    return bytes;
}

TEST(WindowPlacementRecord, GoldenBytes)
{
    Platform::WindowPlacement placement;
    placement.flags = 2;
    placement.showCommand = 3;
    placement.minX = -1;
    placement.minY = -1;
    placement.maxX = -8;
    placement.maxY = -8;
    placement.left = 100;
    placement.top = 80;
    placement.right = 424;
    placement.bottom = 280;
    const std::vector<uint8_t> golden = {
        0x2C, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, // length 44, flags, maximised
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                         // minimised position -1, -1
        0xF8, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF, 0xFF, 0xFF,                         // maximised position -8, -8
        0x64, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00,                         // left 100, top 80
        0xA8, 0x01, 0x00, 0x00, 0x18, 0x01, 0x00, 0x00,                         // right 424, bottom 280
    };
    const WindowPlacementBytes written = EncodeWindowPlacement(placement);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), golden);

    Platform::WindowPlacement read;
    // Decoding starts from the literal bytes, not from the encoder's output. A field order wrong
    // in the same way on both sides would survive a round trip but not this.
    ASSERT_TRUE(DecodeWindowPlacement(golden, read));
    EXPECT_EQ(read.flags, 2u);
    EXPECT_EQ(read.showCommand, 3u);
    EXPECT_EQ(read.minX, -1);
    EXPECT_EQ(read.maxY, -8);
    EXPECT_EQ(read.left, 100);
    EXPECT_EQ(read.top, 80);
    EXPECT_EQ(read.right, 424);
    EXPECT_EQ(read.bottom, 280);
}

TEST(WindowPlacementRecord, RefusesBadValues)
{
    // Minimised position, maximised position, then left, top, right and bottom: a 324 by 200
    // window at 10, 20.
    const std::vector<int32_t> good = {-1, -1, -1, -1, 10, 20, 334, 220};
    // The length field still says 44 while the value holds 45 bytes, so the real size has to be
    // checked as well.
    std::vector<uint8_t> longer = Record(44, 0, 1, good);
    longer.push_back(0);
    std::vector<uint8_t> shorter = Record(44, 0, 1, good);
    shorter.pop_back();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    // Show commands 1, 2 and 9 pass here, and 0x80000001 would turn negative if read as signed. In
    // the extreme row, right minus left does not fit in 32 bits and would wrap to -1, so emptiness
    // has to be judged by comparing the edges.
    const Case cases[] = {
        {"well formed, normal", Record(44, 0, 1, good), true},
        {"well formed, minimised", Record(44, 0, 2, good), true},
        {"well formed, restore command", Record(44, 0, 9, good), true},
        {"empty value", {}, false},
        {"one byte short", shorter, false},
        {"one byte long", longer, false},
        {"length field 40", Record(40, 0, 1, good), false},
        {"length field 0", Record(0, 0, 1, good), false},
        {"unknown show command 7", Record(44, 0, 7, good), false},
        {"unknown show command 12", Record(44, 0, 12, good), false},
        {"show command far out", Record(44, 0, 0x80000001u, good), false},
        {"zero width", Record(44, 0, 1, {-1, -1, -1, -1, 10, 20, 10, 220}), false},
        {"zero height", Record(44, 0, 1, {-1, -1, -1, -1, 10, 20, 334, 20}), false},
        {"inverted", Record(44, 0, 1, {-1, -1, -1, -1, 334, 220, 10, 20}), false},
        {"extreme but non-empty", Record(44, 0, 1, {0, 0, 0, 0, INT_MIN, INT_MIN, INT_MAX, INT_MAX}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::WindowPlacement placement;
        // A marker that none of the records contains as its left edge, so a partial write before a
        // refusal would show.
        placement.left = 7777;
        EXPECT_EQ(DecodeWindowPlacement(c.bytes, placement), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(placement.left, 7777) << "a refused value leaves the output alone";
        } else {
            // Encoding again must give back the same bytes, so decoding may not normalise
            // anything: a minimised record stays minimised at this level.
            const WindowPlacementBytes written = EncodeWindowPlacement(placement);
            EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), c.bytes);
        }
    }
}

} // namespace ApplicationBaseRulesTests
} // namespace QS
