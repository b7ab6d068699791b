// A graph painted offscreen at 96 and 144 DPI (GraphFixture.h): 200 x 120 at (20, 20) in
// look 2 (blue), four 10 x 10 points in look 7 (green) anchored at their centres, at
// (20, 30), (100, 30), (140, 100) and (180, 50), joined by red lines 2 pixels wide drawn
// over them. The lines are anti-aliased: the checks read pixels the line covers fully,
// and the golden comparison allows the usual small differences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "QSFramework/Controls/Graph.h"
#include "tests/QSFramework/Controls/GraphFixture.h"
#include "tests/Support/ControlPictures.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace GraphPixelTests {

using TestSupport::DpiPicture;
using TestSupport::StandardControlScene;

constexpr uint32_t kLineColor = 0xFFF03030;

// Every channel within `tolerance` steps.
testing::AssertionResult NearColor(uint32_t shown, uint32_t expected, int tolerance = 2)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((shown >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X is not near 0x%08X", shown, expected);
            return testing::AssertionFailure() << text;
        }
    }
    return testing::AssertionSuccess();
}

class GraphPixelTest : public testing::TestWithParam<DpiPicture> {
protected:
    GraphPixelTest() : mScene(TestSupport::PictureSceneOptions(GetParam().dpi, 240, 160)) {}

    StandardControlScene mScene;
};

TEST_P(GraphPixelTest, LinesRunThroughThePointsCentresOverThePoints)
{
    const DpiPicture& picture = GetParam();
    const double scale = picture.dpi / 96.0;
    GraphFixture::GraphSpec spec;
    spec.rect = {20.0, 20.0, 200.0, 120.0};
    spec.look = QSW("look2");
    spec.pointLook = QSW("look7");
    spec.pointTemplate = {0.5f, 0.5f, 10.0, 10.0};
    const RCPtr<LGraph> graphRCPtr = GraphFixture::MakeGraph(*mScene.Factory(), mScene.Root(), spec);
    ASSERT_TRUE(graphRCPtr);
    LGraph& graph = *graphRCPtr;
    const double at[][2] = {{20, 30}, {100, 30}, {140, 100}, {180, 50}};
    for (uint32_t i = 0; i < 4; ++i) {
        const WString name = WString::Format(QSW("p%u"), i);
        ASSERT_TRUE(GraphFixture::AddPoint(*mScene.Factory(), graph, name, at[i][0], at[i][1]));
    }
    graph.SetLineColor(Color().SetFromARGB(kLineColor));
    graph.SetLineWidth(2.0f);
    mScene.Settle();

    const TestSupport::Image shown = mScene.PaintWindow();
    const DoublePoint origin = graph.GetRootPosition();
    // Where the lines pass: each point's top-left plus half its size at this scale.
    std::vector<DoublePoint> through;
    for (uint32_t i = 0; i < 4; ++i) {
        const DoubleRect& rect = graph.GetPoints()[i]->GetRect();
        EXPECT_NEAR(rect.width, 10 * scale, 1.0);
        through.push_back({origin.x + rect.x + 5 * scale, origin.y + rect.y + 5 * scale});
    }

    // The first line is level: the row at or just above its middle is covered fully,
    // halfway between the points and just right of the first point's centre, over the
    // point (the line starts at the centre, which may split a pixel).
    const int32_t row = static_cast<int32_t>(std::floor(through[0].y));
    EXPECT_TRUE(NearColor(shown.At(static_cast<int32_t>((through[0].x + through[1].x) / 2), row), kLineColor));
    EXPECT_TRUE(NearColor(shown.At(static_cast<int32_t>(through[0].x + 2), row), kLineColor));
    // The points' own look away from the lines, and the graph's where no line runs.
    const DoubleRect& third = graph.GetPoints()[2]->GetRect();
    const int32_t cornerX = static_cast<int32_t>(origin.x + third.x + 1);
    const int32_t cornerY = static_cast<int32_t>(origin.y + third.y + third.height - 2);
    EXPECT_EQ(shown.At(cornerX, cornerY), TestSupport::StandardLookColor(7));
    EXPECT_EQ(shown.At(static_cast<int32_t>(origin.x + 4 * scale), static_cast<int32_t>(origin.y + 110 * scale)),
              TestSupport::StandardLookColor(2));
    // Half a line width plus a pixel above the level line: the graph's colour again.
    EXPECT_EQ(shown.At(static_cast<int32_t>((through[0].x + through[1].x) / 2), row - 3),
              TestSupport::StandardLookColor(2));
    EXPECT_TRUE(TestSupport::MatchesControlGolden(shown, picture.golden));
}

const DpiPicture kPictures[] = {
    {"graph-lines-96", 96},
    {"graph-lines-144", 144},
};

INSTANTIATE_TEST_SUITE_P(Pictures, GraphPixelTest, testing::ValuesIn(kPictures), TestSupport::GoldenTestName());

} // namespace GraphPixelTests
} // namespace QS
