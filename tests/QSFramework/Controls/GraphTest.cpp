// The graph, made in code on the standard-control scene (GraphFixture.h): the lines it
// draws on the recording renderer through each point's anchor, per graph and again after
// a new template; the point template taken in and destroyed; the children offered to it
// with and without descriptors; the client rectangle; the notification and the repaint
// for any child that moves; the point list's and the setters' answers; the failure when
// no handler table can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Graph.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Utilities/Graphics/Region.h"
#include "tests/QSFramework/Controls/GraphFixture.h"
#include "tests/Support/RecordingRenderer.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace GraphTests {

using namespace GraphFixture;
using TestSupport::LRecordingRenderer;
using TestSupport::StandardControlScene;
using Lines = std::vector<std::string>;

// Keeps the controls that NID_GRAPH_POINT_MOVED carried, in order.
class MoveLog : public LNotificationClient {
public:
    // Ends the log's registrations before its members go, so that no notification can reach a log
    // that is already half destroyed.
    ~MoveLog() override { UnregisterAll(); }
    void ReceiveNotification(const NotificationDistributorRCPtr&,
                             const ConstNotificationRCPtr& notificationRCPtr) override
    {
        // The pointer is kept only to be compared by identity, so the log holds no reference to
        // the control. A payload that is missing or is no control is logged as null, which fails
        // the comparison in the test instead of going unnoticed.
        moved.push_back(dynamic_cast<const LControl*>(notificationRCPtr->GetPayload().Get()));
    }
    std::vector<const LControl*> moved;
};

// A graph whose handler table cannot be made.
class LGraphWithoutHandlers : public LGraph {
public:
    using LGraph::LGraph;

protected:
    // The null answer is what makes Initialize raise its failure in the last test; nothing else of
    // the graph is changed.
    RCPtr<LNotificationHandler<LGraph>> MakeNotificationHandler() override { return nullptr; }
};

// Where a point's anchor is to lie in the graph's client area. This is the top-left corner of the
// point only when the template's anchor is 0 on both axes.
struct PointAt {
    double x;
    double y;
};

class GraphTest : public testing::Test {
protected:
    // Makes the graph under the scene's root and appends the points as "p0", "p1" and so on, in
    // the order given, which is also the order the lines join them in. The scene is settled once,
    // after the last point, so that callers read rectangles and lines from a finished layout. Null
    // when the graph or one of the points could not be made, so callers assert on the result
    // before using it.
    RCPtr<LGraph> Make(const GraphSpec& spec, const std::vector<PointAt>& points = {})
    {
        RCPtr<LGraph> graphRCPtr = MakeGraph(*mScene.Factory(), mScene.Root(), spec);
        if (!graphRCPtr)
            return nullptr;
        for (size_t i = 0; i < points.size(); ++i) {
            if (!AddPoint(*mScene.Factory(), *graphRCPtr, WString::Format(QSW("p%d"), static_cast<int32_t>(i)),
                          points[i].x, points[i].y))
                return nullptr;
        }
        mScene.Settle();
        return graphRCPtr;
    }

    // Runs only the graph's pass over its children, on a new recorder each time, so lines from an
    // earlier call never mix in. No parent has set a translation here, so the texts are in the
    // graph's own coordinates: a point at (10, 20) of a graph at (20, 30) reads 10,20 and not
    // 30,50.
    static Lines DrawnLines(LGraph& graph)
    {
        RCPtr<LRecordingRenderer> rendererRCPtr(new LRecordingRenderer);
        EXPECT_EQ(graph.DrawOverChildren(*rendererRCPtr), QS_S_OK);
        return rendererRCPtr->CallTexts({"DrawLine"});
    }

    // Whether the window was asked to repaint the whole graph (the control's rectangle
    // in the root, grown by the pixel of margin every invalidation has).
    bool RepaintedWhole(const LGraph& graph)
    {
        const DoublePoint at = graph.GetRootPosition();
        // For the default graph, at (20, 30) and 200 x 120, this is {19, 29, 202, 122}: one pixel
        // out on each side, hence two more in width and height. The casts drop fractions, so the
        // helper suits graphs at whole positions and sizes.
        const IntRect whole{static_cast<int32_t>(at.x) - 1, static_cast<int32_t>(at.y) - 1,
                            static_cast<int32_t>(graph.GetRect().width) + 2,
                            static_cast<int32_t>(graph.GetRect().height) + 2};
        // One exact match is enough, and other invalidations beside it do no harm. A larger
        // rectangle that merely covers the graph does not count.
        for (const IntRect& rect : mScene.Window().services.invalidations) {
            if (rect == whole)
                return true;
        }
        return false;
    }
    // To be called right before the step under test: the list keeps growing otherwise, and an
    // invalidation left from making the graph could pass for the one expected.
    void ForgetRepaints() { mScene.Window().services.invalidations.clear(); }

    // Built anew for every test, as the fixture is. It outlives the locals of the test's body, so
    // their references to graphs and points are dropped before the scene goes.
    StandardControlScene mScene;
};

TEST_F(GraphTest, LinesJoinConsecutivePointsThroughTheirAnchors)
{
    const TemplateSpec centre{0.5f, 0.5f, 10.0, 10.0};
    struct Row {
        const char* name;
        GraphSpec spec;
        std::vector<PointAt> points;
        Lines lines;
    };
    GraphSpec centred;
    centred.pointTemplate = centre;
    // The look's client area starts at (1, 1) of the control, so a point laid out at (10, 20) is
    // expected in the line at (11, 21).
    GraphSpec inset;
    inset.look = QSW("listBoxLook0");
    GraphSpec bare;
    bare.withTemplate = false;
    GraphSpec wideAnchor;
    // Unequal anchors on a template that is not square show an axis mixed up. A point at (50, 50)
    // has its rectangle at (30, 48), and the line passes 1.0 * 20 and 0.25 * 8 further in, at (50,
    // 50) again.
    wideAnchor.pointTemplate = {1.0f, 0.25f, 20.0, 8.0};
    // The texts read start, end, colour as ARGB and width. No setter is called in these rows, so
    // ff000000 and 1 are what a new graph draws with: opaque black, one pixel wide. In the last
    // row the far point ends one line and starts the next, so both ends of a line are seen to be
    // held at 2^23, each axis with its own sign.
    const Row rows[] = {
        {"three points give two lines from corner to corner",
         GraphSpec(),
         {{10, 20}, {60, 80}, {150, 40}},
         {"DrawLine(10,20,60,80,ff000000,1)", "DrawLine(60,80,150,40,ff000000,1)"}},
        {"one point gives none", GraphSpec(), {{10, 20}}, {}},
        {"no point gives none", GraphSpec(), {}, {}},
        // The points' rectangles start 5 pixels up and left of where their layouts put
        // them; the lines pass 5 pixels in, through the centres.
        {"a centred 10 x 10 template sends the lines through the centres",
         centred,
         {{30, 40}, {90, 100}, {130, 20}},
         {"DrawLine(30,40,90,100,ff000000,1)", "DrawLine(90,100,130,20,ff000000,1)"}},
        {"an anchor of 1 and 0.25 on a 20 x 8 template", wideAnchor, {{50, 50}, {100, 60}},
         {"DrawLine(50,50,100,60,ff000000,1)"}},
        {"a look's client offset moves the lines with the points",
         inset,
         {{10, 20}, {60, 80}},
         {"DrawLine(11,21,61,81,ff000000,1)"}},
        {"without a template the lines run through the corners", bare, {{10, 20}, {60, 80}},
         {"DrawLine(10,20,60,80,ff000000,1)"}},
        {"coordinates beyond 2^23 are held there",
         GraphSpec(),
         {{10, 20}, {1e9, -1e9}, {30, 40}},
         {"DrawLine(10,20,8388608,-8388608,ff000000,1)", "DrawLine(8388608,-8388608,30,40,ff000000,1)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RCPtr<LGraph> graphRCPtr = Make(row.spec, row.points);
        ASSERT_TRUE(graphRCPtr);
        EXPECT_EQ(DrawnLines(*graphRCPtr), row.lines);
        // The rows' graphs share one name and one parent, so each is taken down before the next is
        // made.
        graphRCPtr->Destroy();
    }
}

TEST_F(GraphTest, TheLinesTakeTheColourWidthAndSwitchGiven)
{
    RCPtr<LGraph> graphRCPtr = Make(GraphSpec(), {{10, 20}, {60, 80}});
    ASSERT_TRUE(graphRCPtr);
    // The alpha of 0x80 must reach the renderer as given, which the 80 at the head of the expected
    // colour shows.
    graphRCPtr->SetLineColor(Color().SetFromARGB(0x802060C0));
    graphRCPtr->SetLineWidth(2.5f);
    EXPECT_EQ(DrawnLines(*graphRCPtr), Lines{"DrawLine(10,20,60,80,802060c0,2.5)"});
    graphRCPtr->SetDrawLines(false);
    // Switched off, the graph makes no line call at all, and drawing still answers QS_S_OK, which
    // DrawnLines checks.
    EXPECT_EQ(DrawnLines(*graphRCPtr), Lines{});
    graphRCPtr->SetDrawLines(true);
    EXPECT_EQ(DrawnLines(*graphRCPtr).size(), 1u);
}

// Painted in tree order, the lines come after the points and in the graph's own
// coordinates.
TEST_F(GraphTest, TheLinesAreDrawnOverThePoints)
{
    RCPtr<LGraph> graphRCPtr = Make(GraphSpec(), {{10, 20}, {60, 80}});
    ASSERT_TRUE(graphRCPtr);
    RCPtr<LRecordingRenderer> rendererRCPtr(new LRecordingRenderer);
    LRecordingRenderer& renderer = *rendererRCPtr;
    auto contextRCPtr = renderer.MakeContext({0, 0, 640, 480});
    renderer.RenderStart(contextRCPtr);
    LRegion dirty;
    // As large as the context, so that neither the graph nor a point is left out for lying outside
    // the dirty region.
    dirty.AddRect({0, 0, 640, 480});
    RCPtrArray<LControl> deferred;
    ASSERT_EQ(graphRCPtr->DrawChildren(renderer, dirty, deferred, false), QS_S_OK);
    renderer.RenderFinish(contextRCPtr);

    // The looks' fills: the graph's and one per point.
    const std::set<std::string> fills{"FillRect", "FillColorRectList", "DrawBitmap", "FillAndFrameRect"};
    const std::vector<TestSupport::RecordedCall>& calls = renderer.Calls();
    size_t fillCount = 0;
    size_t lastFill = 0;
    // The size of the list stands for "no line found". ASSERT_LT further down has to come before
    // calls[line] is read, since that index would be past the end.
    size_t line = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "DrawLine") {
            // Keeps the first line, while lastFill ends up at the last fill. Comparing these two
            // extremes is enough to show that every fill comes before every line.
            line = std::min(line, i);
        } else if (fills.count(calls[i].name) != 0) {
            lastFill = i;
            ++fillCount;
        }
    }
    // At least three and not exactly three, because a look may need more than one fill. Without
    // this check the order would also hold if no point had been painted.
    EXPECT_GE(fillCount, 3u);
    ASSERT_LT(line, calls.size());
    EXPECT_GT(line, lastFill) << "a point was drawn over the lines";
    // The translation is the graph's own position, so the line's coordinates count from the graph
    // and not from the window.
    EXPECT_EQ(LRecordingRenderer::Text(calls[line].translation), "20,30");
}

TEST_F(GraphTest, EachGraphDrawsThroughItsOwnTemplateEvenAfterANewOne)
{
    GraphSpec first;
    first.name = QSW("first");
    first.pointTemplate = {0.5f, 0.5f, 10.0, 10.0};
    GraphSpec second;
    second.name = QSW("second");
    second.rect = {240.0, 30.0, 200.0, 120.0};
    // Differs from the first graph's template in both anchor and size: a point at (50, 50) has its
    // rectangle at (30, 50) here and at (45, 45) in the first graph. An anchor offset shared
    // between graphs would therefore put the lines of one of them in the wrong place.
    second.pointTemplate = {1.0f, 0.0f, 20.0, 8.0};
    RCPtr<LGraph> firstRCPtr = Make(first, {{50, 50}, {100, 60}});
    RCPtr<LGraph> secondRCPtr = Make(second, {{50, 50}, {100, 60}});
    ASSERT_TRUE(firstRCPtr && secondRCPtr);
    // Whichever draws first, each passes through the points' layout positions.
    EXPECT_EQ(DrawnLines(*secondRCPtr), Lines{"DrawLine(50,50,100,60,ff000000,1)"});
    EXPECT_EQ(DrawnLines(*firstRCPtr), Lines{"DrawLine(50,50,100,60,ff000000,1)"});

    // A new skin whose template is 20 x 20, anchored at its far corner: the points keep
    // their rectangles ((45, 45) and (95, 55)), and the lines take the new anchor.
    GraphSpec reskinned = first;
    reskinned.pointTemplate = {1.0f, 1.0f, 20.0, 20.0};
    // The descriptor keeps the name, rectangle and look of the first graph; only the template
    // differs. The points made before must stay in the list, which the count below checks.
    ASSERT_EQ(firstRCPtr->ApplyDescriptor(BuildGraph(reskinned)), QS_S_OK);
    mScene.Settle();
    ASSERT_EQ(firstRCPtr->GetPoints().GetCount(), 2u);
    EXPECT_EQ(firstRCPtr->GetPoints()[0]->GetRect(), (DoubleRect{45, 45, 10, 10}));
    // The offset is the new template's anchor times the new template's size, not the points' own
    // size: 45 + 1.0 * 20 = 65 and 95 + 1.0 * 20 = 115. With the points' 10 x 10 the first line
    // would start at (55, 55).
    EXPECT_EQ(DrawnLines(*firstRCPtr), Lines{"DrawLine(65,65,115,75,ff000000,1)"});
    EXPECT_EQ(DrawnLines(*secondRCPtr), Lines{"DrawLine(50,50,100,60,ff000000,1)"});
}

TEST_F(GraphTest, KeepsTheTemplatesDescriptorAndDestroysTheTemplate)
{
    const RCPtr<LControlDescriptor> descriptorRCPtr = BuildGraph(GraphSpec());
    // BuildGraph adds the template before anything else, so it is the first child. The reference
    // is kept to show below that the graph holds this very descriptor and not a copy, which is
    // also why the graph is made here by hand and not by MakeGraph.
    const RCPtr<LControlDescriptor> templateRCPtr = (*descriptorRCPtr->GetControlSkin()->GetChildrenList())[0];
    RCPtr<LControl> controlRCPtr;
    mScene.Factory()->CreateChildControl(controlRCPtr, descriptorRCPtr, mScene.Root());
    RCPtr<LGraph> graphRCPtr = RCPtr<LGraph>::Downcast(controlRCPtr);
    ASSERT_TRUE(graphRCPtr);
    EXPECT_EQ(graphRCPtr->GetPointDescriptor().Get(), templateRCPtr.Get());
    // The template's control must be gone both from the count and from the lookup by name, or it
    // would show up as a stray label in the graph.
    EXPECT_EQ(graphRCPtr->GetChildCount(), 0u);
    EXPECT_FALSE(graphRCPtr->GetChild(QSW("pointTemplate")));

    GraphSpec bare;
    bare.withTemplate = false;
    bare.name = QSW("bare");
    RCPtr<LGraph> bareRCPtr = Make(bare);
    ASSERT_TRUE(bareRCPtr);
    EXPECT_FALSE(bareRCPtr->GetPointDescriptor());
}

TEST_F(GraphTest, ChildrenOfferedWithAndWithoutControlOrDescriptor)
{
    GraphSpec spec;
    spec.pointTemplate = {0.5f, 0.5f, 10.0, 10.0};
    RCPtr<LGraph> graphRCPtr = Make(spec);
    ASSERT_TRUE(graphRCPtr);
    LGraph& graph = *graphRCPtr;
    using TestSupport::ControlSpec;
    using TestSupport::FixedLayout;

    // Without a control: a template is taken in, anything else refused, nothing made.
    const RCPtr<LControlDescriptor> newTemplateRCPtr =
        ControlSpec(QSW("Framework.Label"), QSW("pointTemplate")).Layout(PointLayout({1, 1, 4, 4}, 0, 0)).Build();
    // With no control given, the descriptor alone replaces the template that the graph took in
    // when it was made, and no child appears.
    EXPECT_EQ(graph.CreateOrApplyChild(nullptr, newTemplateRCPtr), QS_S_OK);
    EXPECT_EQ(graph.GetPointDescriptor().Get(), newTemplateRCPtr.Get());
    const RCPtr<LControlDescriptor> otherRCPtr =
        ControlSpec(QSW("Framework.Label"), QSW("other")).Layout(FixedLayout(0, 0, 4, 4)).Build();
    // Like the template this is a plain label, so the control class alone does not make a
    // descriptor acceptable. The refusals must also leave the template as it was, which is checked
    // after them.
    EXPECT_EQ(graph.CreateOrApplyChild(nullptr, otherRCPtr), QS_E_FAIL);
    EXPECT_EQ(graph.CreateOrApplyChild(nullptr, nullptr), QS_E_FAIL);
    EXPECT_EQ(graph.GetChildCount(), 0u);
    EXPECT_EQ(graph.GetPointDescriptor().Get(), newTemplateRCPtr.Get());
    // Puts back a template with a look, centred and 10 x 10, because the 4 x 4 one above names
    // none and the next step expects look0 on the stray control.
    EXPECT_EQ(graph.CreateOrApplyChild(nullptr, BuildGraph(spec)->GetControlSkin()->GetChildrenList()->GetAt(0)),
              QS_S_OK);

    // A control without descriptor comes in dressed as a point, where and as large as it
    // was: the template's look0 in place of its own look13.
    RCPtr<LControl> strayRCPtr;
    mScene.Factory()->CreateChildControl(strayRCPtr,
                                         ControlSpec(QSW("Framework.Label"), QSW("stray"))
                                             .Layout(FixedLayout(70, 20, 16, 16))
                                             .Looks({NamedLook(QSW("look13"))})
                                             .Build(),
                                         mScene.Root());
    ASSERT_TRUE(strayRCPtr);
    EXPECT_EQ(graph.CreateOrApplyChild(strayRCPtr, nullptr), QS_S_OK);
    mScene.Settle();
    EXPECT_EQ(strayRCPtr->GetParent().Get(), &graph);
    // The numbers stay the same although the parent changed from the root to the graph, so the
    // control moves in the window. Neither the template's size nor its anchor comes in: placing
    // the centre of the 16 x 16 control at (70, 20) would have given (62, 12).
    EXPECT_EQ(strayRCPtr->GetRect(), (DoubleRect{70, 20, 16, 16}));
    EXPECT_EQ(strayRCPtr->GetColorAtPoint({2, 2}, -1), TestSupport::StandardLookColor(0));
    // The name must not be taken over from the template along with the look.
    EXPECT_EQ(strayRCPtr->GetName(), WString(QSW("stray")));

    // A control with a descriptor is the control base's: re-parented, and the descriptor
    // applied as it is.
    RCPtr<LControl> otherControlRCPtr;
    mScene.Factory()->CreateChildControl(otherControlRCPtr,
                                         ControlSpec(QSW("Framework.Label"), QSW("moved"))
                                             .Layout(FixedLayout(5, 5, 8, 8))
                                             .Looks({NamedLook(QSW("look13"))})
                                             .Build(),
                                         mScene.Root());
    ASSERT_TRUE(otherControlRCPtr);
    // The same descriptor that was refused without a control is accepted with one. Its layout wins
    // over the control's own, so (5, 5, 8, 8) becomes (0, 0, 4, 4).
    EXPECT_EQ(graph.CreateOrApplyChild(otherControlRCPtr, otherRCPtr), QS_S_OK);
    mScene.Settle();
    EXPECT_EQ(otherControlRCPtr->GetParent().Get(), &graph);
    EXPECT_EQ(otherControlRCPtr->GetRect(), (DoubleRect{0, 0, 4, 4}));
}

TEST_F(GraphTest, TheClientRectangleReplacesTheLooksOnlyWhenItHasAnArea)
{
    GraphSpec spec;
    spec.look = QSW("listBoxLook0");
    RCPtr<LGraph> graphRCPtr = Make(spec);
    ASSERT_TRUE(graphRCPtr);
    // One pixel off each side of 200 x 120 leaves 198 x 118. The rectangle starts at (0, 0)
    // because it counts from the client area's own corner, not from the control's.
    const DoubleRect looks{0, 0, 198, 118};
    struct Row {
        const char* name;
        DoubleRect set;
        DoubleRect client;
    };
    // The rows run on one graph, so their order matters: "no height" and "back to zero" each
    // follow a rectangle that was in force and show that it is dropped. 2.220446049250313e-16 is
    // the epsilon of a double; a width equal to it still counts as no area, while 4.5e-16 is
    // enough.
    const Row rows[] = {
        {"left at zero", {0, 0, 0, 0}, looks},
        {"set", {5, 6, 50, 40}, {5, 6, 50, 40}},
        {"no height", {5, 6, 50, 0}, looks},
        {"a width not above the epsilon", {5, 6, 2.220446049250313e-16, 40}, looks},
        {"a width just above it", {5, 6, 4.5e-16, 40}, {5, 6, 4.5e-16, 40}},
        {"back to zero", {0, 0, 0, 0}, looks},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ForgetRepaints();
        graphRCPtr->SetClientRect(row.set);
        EXPECT_EQ(graphRCPtr->GetClientRect(), row.client);
        // Expected in the rows that leave the client rectangle as it was, too, such as the first
        // one.
        EXPECT_TRUE(RepaintedWhole(*graphRCPtr));
    }
}

TEST_F(GraphTest, AnyChildThatMovesIsToldOnceAndRepaintsTheGraph)
{
    GraphSpec spec;
    spec.withCaption = true;
    RCPtr<LGraph> graphRCPtr = Make(spec, {{10, 20}, {60, 80}});
    ASSERT_TRUE(graphRCPtr);
    LGraph& graph = *graphRCPtr;
    RCPtr<MoveLog> logRCPtr(new MoveLog);
    // The graph itself is the distributor, so one registration hears of all its children, the
    // caption included.
    ASSERT_TRUE(logRCPtr->RegisterForNotification(NotificationDistributorRCPtr(graphRCPtr.Get()),
                                                  QSW("NID_GRAPH_POINT_MOVED"), 0));
    const RCPtr<LControl> firstRCPtr = graph.GetPoints()[0];
    const RCPtr<LControl> secondRCPtr = graph.GetPoints()[1];
    const RCPtr<LControl> captionRCPtr = graph.GetChild(QSW("caption"));
    ASSERT_TRUE(captionRCPtr);

    struct Row {
        const char* name;
        // A reference to one of the locals above, which live as long as the rows do. Binding it to
        // a temporary would leave it dangling.
        const RCPtr<LControl>& child;
        uint32_t axis;
        double by;
    };
    const Row rows[] = {
        {"the last point across", secondRCPtr, 0, 7},
        {"a child that is no point", captionRCPtr, 1, 3},
        {"the first point up", firstRCPtr, 1, -4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logRCPtr->moved.clear();
        ForgetRepaints();
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        // The placement is read first and written back with only the absolute offset changed, so
        // the anchor, the size and the other axis stay as they were.
        ASSERT_EQ(row.child->GetPlacement(row.axis, position, size), QS_S_OK);
        position.absOffset += row.by;
        row.child->SetPlacement(row.axis, position, size);
        mScene.Settle();
        // Comparing the whole list checks the number as well as the child: a second notification
        // for the same move, or one for a sibling, would fail here.
        EXPECT_EQ(logRCPtr->moved, (std::vector<const LControl*>{row.child.Get()}));
        EXPECT_TRUE(RepaintedWhole(graph));
    }
    // The lines follow the points.
    EXPECT_EQ(DrawnLines(graph), Lines{"DrawLine(10,16,67,80,ff000000,1)"});
}

TEST_F(GraphTest, ThePointListTakesOnlyTheGraphsChildrenAndRepaintsOnEveryChange)
{
    RCPtr<LGraph> graphRCPtr = Make(GraphSpec(), {{10, 20}, {60, 80}});
    ASSERT_TRUE(graphRCPtr);
    LGraph& graph = *graphRCPtr;
    const RCPtr<LControl> firstRCPtr = graph.GetPoints()[0];
    const RCPtr<LControl> secondRCPtr = graph.GetPoints()[1];

    // Refused: a control of another parent, none, and an index past the end.
    EXPECT_EQ(graph.AppendPoint(mScene.Root()), QS_E_INVALIDARG);
    EXPECT_EQ(graph.AppendPoint(nullptr), QS_E_INVALIDARG);
    // The control is a proper child of the graph, so only the index, 3 in a list of 2, can be the
    // reason for the refusal.
    EXPECT_EQ(graph.InsertPoint(3, firstRCPtr), QS_E_INVALIDARG);
    EXPECT_EQ(graph.RemovePoint(mScene.Root()), QS_E_INVALIDARG);
    EXPECT_EQ(graph.RemovePoint(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(graph.GetPoints().GetCount(), 2u);

    struct Row {
        const char* name;
        std::function<Result()> change;
        Result result;
        Lines lines;
    };
    // Each row works on the list the one before it left. With A for the first point and B for the
    // second, it goes from A B to B A B, A B, B, B A and then empty. A point may thus be in the
    // list twice, and removing it takes out only the occurrence nearest the start.
    const Row rows[] = {
        {"insert the second before the first",
         [&] { return graph.InsertPoint(0, secondRCPtr); },
         QS_S_OK,
         {"DrawLine(60,80,10,20,ff000000,1)", "DrawLine(10,20,60,80,ff000000,1)"}},
        {"remove the first occurrence", [&] { return graph.RemovePoint(secondRCPtr); }, QS_S_OK,
         {"DrawLine(10,20,60,80,ff000000,1)"}},
        {"remove the first point", [&] { return graph.RemovePoint(firstRCPtr); }, QS_S_OK, {}},
        {"append it again", [&] { return graph.AppendPoint(firstRCPtr); }, QS_S_OK,
         {"DrawLine(60,80,10,20,ff000000,1)"}},
        {"clear", [&] { graph.ClearPoints(); return QS_S_OK; }, QS_S_OK, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ForgetRepaints();
        EXPECT_EQ(row.change(), row.result);
        EXPECT_EQ(DrawnLines(graph), row.lines);
        EXPECT_TRUE(RepaintedWhole(graph));
    }
    // The points stay the graph's children whatever the list holds.
    EXPECT_EQ(graph.GetChildCount(), 2u);

    struct Setter {
        const char* name;
        std::function<void()> set;
    };
    // The lines are switched off first and the point list is empty by now, so the colour and the
    // width ask for a repaint even when no line would be drawn.
    const Setter setters[] = {
        {"line flag", [&] { graph.SetDrawLines(false); }},
        {"colour", [&] { graph.SetLineColor(Color(1, 0, 0, 1)); }},
        {"width", [&] { graph.SetLineWidth(3.0f); }},
        {"client rectangle", [&] { graph.SetClientRect({1, 1, 10, 10}); }},
    };
    for (const Setter& setter : setters) {
        SCOPED_TRACE(setter.name);
        ForgetRepaints();
        setter.set();
        EXPECT_TRUE(RepaintedWhole(graph));
    }
}

TEST_F(GraphTest, AGraphWithoutAHandlerTableFailsToInitialise)
{
    // Made with new and not through the factory, so that the test calls Initialize itself and
    // catches what it throws.
    RCPtr<LGraphWithoutHandlers> graphRCPtr(new LGraphWithoutHandlers(nullptr, WString(QSW("graph"))));
    try {
        graphRCPtr->Initialize();
        FAIL() << "no failure raised";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // Searching backwards from position 0 can match only at the start, so this checks a
        // prefix. The line number that follows is left out, since any edit of the graph's source
        // may change it.
        EXPECT_EQ(text.rfind("Runtime Error : Null Pointer : Notification Handler not created. : "
                             "QS::LGraph::Initialize : QSFramework/Controls/Graph : Line ",
                             0),
                  0u)
            << text;
    }
}

} // namespace GraphTests
} // namespace QS
