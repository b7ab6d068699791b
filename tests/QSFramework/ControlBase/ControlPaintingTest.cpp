// A control tree painted on the recording renderer, invalidations travelling up to the
// fake window, and the search for the control under a point. The looks here are
// stand-ins that write their name into the renderer's trace, so a test reads the order
// of looks, hooks, labels and children and the state each drew in.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/Support/DebugOutputCapture.h"
#include "tests/Support/RecordingRenderer.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestControl.h"

namespace QS {
namespace ControlPaintingTests {

using TestSupport::LRecordingRenderer;
using TestSupport::TestApplication;

// The piece of a control's drawing that a test makes fail, after its mark is drawn.
std::string& FailingPiece()
{
    // One string shared by the whole test program. Empty means nothing fails; a test that fills it
    // has to empty it again, or a later test drawing the same mark would throw too.
    static std::string piece;
    return piece;
}

// Writes "<name>.<piece>" into the trace as a text drawn at the current origin, then
// throws when that is the failing piece, as a broken image or skin value would.
void Mark(LRenderer& renderer, const std::string& text)
{
    // The mark is drawn before the throw, so the failing piece itself still shows in the trace and
    // the gap begins with the piece after it. Drawing at 0,0 leaves the recorded translation as
    // the sole carrier of the control's position.
    renderer.DrawText(WString(text.c_str()), nullptr, {0, 0}, Color(1, 1, 1, 1));
    if (!FailingPiece().empty() && text == FailingPiece())
        throw std::runtime_error("Runtime Error : bad image : " + text);
}

// A look that draws nothing but marks, one for each of the three calls a control makes on it, so
// the trace shows when the client part, the frame parts and the label were asked for. The regions
// handed in are ignored; clipping is read from the recorded calls instead.
class LTraceLook : public LLook {
public:
    explicit LTraceLook(std::string name) : mName(std::move(name)) {}
    int32_t DrawClientPart(LRenderer& renderer, const LRegion&) override
    {
        Mark(renderer, mName + ".client");
        return 0;
    }
    int32_t DrawParts(LRenderer& renderer, const LRegion&) override
    {
        Mark(renderer, mName + ".parts");
        return 0;
    }
    int32_t DrawLabelText(LRenderer& renderer, const LRegion&, const DoublePoint& offset) override
    {
        // The offset is written only when it is not zero, so unscrolled labels keep the plain
        // name. With an offset of {5, 7} the mark of "top" reads "top.label by 5,7".
        Mark(renderer, mName + ".label" +
                           (offset == DoublePoint{0.0, 0.0} ? "" : " by " + LRecordingRenderer::Text(offset)));
        return 0;
    }

private:
    std::string mName;
};

// dockedAxes counts axes from the first: 0 docks none, 1 docks the first, 2 docks both. A new
// descriptor is built on each call, also where this is used as a default argument, so changing the
// layout of one control does not reach another.
RCPtr<LLayoutDescriptor> PaintLayout(bool clip, int32_t zOrder = 0, int32_t dockedAxes = 0, bool visible = true)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    layoutRCPtr->clip = clip;
    layoutRCPtr->zOrder = zOrder;
    layoutRCPtr->visible = visible;
    layoutRCPtr->docked[0] = dockedAxes >= 1;
    layoutRCPtr->docked[1] = dockedAxes >= 2;
    return layoutRCPtr;
}

// A control whose two drawing hooks leave marks and whose inner state a test can set directly.
// Both hooks mark the trace whether or not the control has a look, so a control without looks
// still shows up with its content and over marks.
class LPaintControl : public TestSupport::LTestControl {
public:
    using TestSupport::LTestControl::LTestControl;

    // Placed before it joins the parent, so the parent counts it as clipping or not.
    static RCPtr<LPaintControl> Make(const RCPtr<LControl>& parentRCPtr, const char* name, const DoubleRect& rect,
                                     const RCPtr<LLayoutDescriptor>& layoutRCPtr = PaintLayout(true))
    {
        // A null parent gives a top control. The caller may drop the returned pointer when there
        // is a parent, as many tests do, because the tree keeps the child.
        RCPtr<LPaintControl> controlRCPtr(new LPaintControl(WString(name)));
        controlRCPtr->Place(layoutRCPtr, rect);
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        return controlRCPtr;
    }

    // A stand-in look of the control's size, named after the control.
    int32_t AddTraceLook(float weight)
    {
        // The name is copied into the look here, so the marks keep the name the control had at
        // this moment. The size is taken from the current rectangle as well, rounded to whole
        // pixels, which is why the control has to be placed before it gets its look.
        RCPtr<LLook> lookRCPtr(new LTraceLook(std::string(GetName().ToUtf8().GetString())));
        lookRCPtr->SetSize(RoundHalfAway<int32_t>(mRect.width), RoundHalfAway<int32_t>(mRect.height));
        const int32_t index = AddLook(lookRCPtr);
        // The index comes from AddLook and names the look in later calls: the first look added is
        // 0 in the tests that pass an index themselves, such as the one that raises the weight of
        // look 0.
        SetLookWeight(static_cast<uint32_t>(index), weight, false);
        return index;
    }
    // Writes the member directly and invalidates nothing, so a test sets it before it paints.
    void SetTestOpacity(float opacity) { mOpacity = opacity; }
    void SetHitTestExcluded(bool excluded) { mConditions.hitTestExcluded = excluded; }
    void SetLabelScrolls(bool scrolls) { mLabelScrolls = scrolls; }

    Result DrawClientContent(LRenderer& renderer) override
    {
        Mark(renderer, std::string(GetName().ToUtf8().GetString()) + ".content");
        return QS_S_OK;
    }
    Result DrawOverChildren(LRenderer& renderer) override
    {
        Mark(renderer, std::string(GetName().ToUtf8().GetString()) + ".over");
        return QS_S_OK;
    }
    uint32_t GetColorAtPoint(const IntPoint& point, int32_t lookIndex) override
    {
        // With no function set, the base class answers from the looks, as the client area tests
        // need for their box. With one set, hit testing sees exactly the colours the test chose,
        // per point and per look.
        return colorAt ? colorAt(point, lookIndex) : LControl::GetColorAtPoint(point, lookIndex);
    }

    std::function<uint32_t(const IntPoint&, int32_t)> colorAt;
};

using PaintRCPtr = RCPtr<LPaintControl>;

// The two differ in the top byte, FF against 00. kClear is not zero as a whole, so a hit test that
// took a nonzero colour for a solid one would fail the tests below.
constexpr uint32_t kOpaque = 0xFF102030u;
constexpr uint32_t kClear = 0x00FFFFFFu;

// Keeps a render context open from SetUp to TearDown, so a test can paint through the window or
// call DrawChildren on a control directly. The trace is read from the same renderer the window
// paints with.
class ControlPaintingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The client size and the context's rectangle are the same 100 by 80, so nothing is cut by
        // one but not by the other.
        mWindow.services.clientSize = {kWidth, kHeight};
        mContext = mRenderer->MakeContext({0, 0, kWidth, kHeight});
        mRenderer->RenderStart(mContext);
    }
    void TearDown() override
    {
        // Checked before the context is finished: a push left open by a test's painting shows
        // here, also in tests that do not look at the stack themselves.
        EXPECT_TRUE(mContext->GetStateStack().empty());
        mRenderer->RenderFinish(mContext);
    }

    // A top control filling the window, with a trace look of weight 1.
    PaintRCPtr MakeTop()
    {
        // The top control starts at 0,0, so window coordinates and its own coordinates agree and
        // the expected positions can be added up from the child rectangles.
        PaintRCPtr topRCPtr = LPaintControl::Make(nullptr, "top", {0, 0, kWidth, kHeight});
        topRCPtr->AddTraceLook(1.0f);
        return topRCPtr;
    }

    // The window's paint with the control as its root control; the control fills the
    // window already, so installing it moves nothing.
    void Paint(LControl& top, const LRegion& dirty)
    {
        // The control is installed on the first paint only; further frames of the same control go
        // straight to Paint, so a test that paints twice sees two frames of one unchanged tree.
        if (mWindow.rootRCPtr->GetRootControl().Get() != &top)
            mWindow.rootRCPtr->SetRootControl(RCPtr<LControl>(&top));
        mWindow.rootRCPtr->Paint(dirty);
    }
    void Paint(LControl& top, const IntRect& dirtyRect = {0, 0, kWidth, kHeight})
    {
        LRegion dirty;
        // A region takes its rectangles as left, top, right, bottom, while IntRect holds x, y,
        // width and height. {50, 50, 10, 10} therefore goes in as {50, 50, 60, 60}.
        dirty.AddRect({dirtyRect.x, dirtyRect.y, dirtyRect.x + dirtyRect.width, dirtyRect.y + dirtyRect.height});
        Paint(top, dirty);
    }

    // The marks in the order drawn, each "name.piece@x,y" with the origin, and the alpha
    // when it is not 1.
    std::vector<std::string> Trace() const
    {
        std::vector<std::string> lines;
        for (const TestSupport::RecordedCall& call : mRenderer->Calls()) {
            // Other recorded calls, such as those for state or clipping, are skipped; the marks
            // are the texts.
            if (call.name != "DrawText")
                continue;
            // The arguments begin with the text and its position 0,0, so cutting at ",0,0," leaves
            // the mark alone. A label offset survives the cut: "top.label by 5,7,0,0,..." becomes
            // "top.label by 5,7", and at the window's origin the line reads "top.label by
            // 5,7@0,0".
            std::string line = call.arguments.substr(0, call.arguments.find(",0,0,")) + "@" +
                               LRecordingRenderer::Text(call.translation);
            // An exact comparison is enough, since 1 and the 0.5 used in these tests have exact
            // float values.
            if (call.alpha != 1.0f)
                line += " alpha " + LRecordingRenderer::Text(call.alpha);
            lines.push_back(line);
        }
        return lines;
    }

    static constexpr int32_t kWidth = 100;
    static constexpr int32_t kHeight = 80;
    // The order of these members matters, because they are initialised in the order they are
    // declared: the window is opened by the application, and the renderer is taken from the
    // window.
    RCPtr<TestApplication> mAppRCPtr{new TestApplication};
    TestSupport::TestWindow& mWindow = mAppRCPtr->OpenWindow();
    RCPtr<LRecordingRenderer> mRenderer = mWindow.rendererRCPtr;
    ConstRCPtr<LRenderContextInfo> mContext;
};

// --- Painting ------------------------------------------------------------------------------

TEST_F(ControlPaintingTest, PaintsLooksHooksLabelsAndChildrenInOrderThenTheNonClippingOnTop)
{
    // The tree mixes what decides the order: "a" and "docked" clip and are drawn in the tree,
    // while "over" and "a1" do not clip and wait until the tree is done. "a1" lies deeper than
    // "over" and is created first, yet comes last because of its zOrder of 2.
    PaintRCPtr topRCPtr = MakeTop();
    PaintRCPtr aRCPtr = LPaintControl::Make(topRCPtr, "a", {10, 10, 30, 20});
    aRCPtr->AddTraceLook(1.0f);
    LPaintControl::Make(aRCPtr, "a1", {2, 3, 5, 5}, PaintLayout(false, 2))->AddTraceLook(1.0f);
    // Listed before "a" by insertion, but drawn after it: docked on both axes.
    PaintRCPtr dockedRCPtr = LPaintControl::Make(topRCPtr, "docked", {50, 50, 10, 10}, PaintLayout(true, 0, 2));
    dockedRCPtr->AddTraceLook(1.0f);
    LPaintControl::Make(topRCPtr, "over", {60, 0, 20, 20}, PaintLayout(false, 1))->AddTraceLook(1.0f);
    topRCPtr->GetChildren().MarkChanged();

    Paint(*topRCPtr);

    // A control's over mark follows its clipping children, but the controls on top come after even
    // the over mark of the top control. Positions add up along the parents: "a1" at 2,3 in "a" at
    // 10,10 is drawn at 12,13.
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           "top.client@0,0", "top.parts@0,0", "top.content@0,0", "top.label@0,0",
                           "a.client@10,10", "a.parts@10,10", "a.content@10,10", "a.label@10,10", "a.over@10,10",
                           "docked.client@50,50", "docked.parts@50,50", "docked.content@50,50",
                           "docked.label@50,50", "docked.over@50,50", "top.over@0,0",
                           // On top, by zOrder: "over" (1), then "a1" (2).
                           "over.client@60,0", "over.parts@60,0", "over.content@60,0", "over.label@60,0",
                           "over.over@60,0", "a1.client@12,13", "a1.parts@12,13", "a1.content@12,13",
                           "a1.label@12,13", "a1.over@12,13"}));
    EXPECT_TRUE(mRenderer->PushesAndPopsBalance());
}

TEST_F(ControlPaintingTest, RefusesTheWrongPassAndDrawsNothing)
{
    // A control belongs to one of two passes, chosen by whether it clips. The last argument of
    // DrawChildren names the pass, true for the one on top, and a control asked in the other pass
    // has to refuse, or it would be drawn twice or out of order.
    PaintRCPtr topRCPtr = MakeTop();
    PaintRCPtr clippingRCPtr = LPaintControl::Make(topRCPtr, "clipping", {0, 0, 10, 10});
    PaintRCPtr floatingRCPtr = LPaintControl::Make(topRCPtr, "floating", {0, 0, 10, 10}, PaintLayout(false));
    LRegion dirty;
    dirty.AddRect({0, 0, kWidth, kHeight});
    RCPtrArray<LControl> deferred;
    // Building the tree may have left calls in the renderer; cleared, an empty list afterwards
    // proves that the refused calls drew nothing.
    mRenderer->ClearCalls();

    // A clipping control in the pass on top, then a non-clipping one in the tree pass. Neither may
    // add to the deferred list, as the caller would draw what it finds there.
    EXPECT_EQ(clippingRCPtr->DrawChildren(*mRenderer, dirty, deferred, true), QS_E_INVALIDARG);
    EXPECT_EQ(floatingRCPtr->DrawChildren(*mRenderer, dirty, deferred, false), QS_E_INVALIDARG);
    EXPECT_TRUE(mRenderer->Calls().empty());
    EXPECT_EQ(deferred.GetCount(), 0u);
}

TEST_F(ControlPaintingTest, AControlOutOfSightStillHandsOnItsNonClippingDescendants)
{
    // In both cases "box" itself must not be drawn, while the non-clipping control two levels
    // below it must still reach the caller, since it may be visible where its ancestors are not.
    struct Case {
        const char* name;
        DoubleRect rect;
        IntRect dirty;
    };
    // In the first case the box starts at x 110 in a window 100 wide, and "floating" at -40 from
    // it lands at 70, back in sight. In the second it lands at x -30, outside the dirty region
    // too, and is handed on all the same: whether it is drawn is decided later.
    const Case kCases[] = {
        {"outside the parent", {kWidth + 10, 10, 20, 20}, {0, 0, kWidth, kHeight}},
        {"outside the dirty region", {10, 10, 20, 20}, {50, 50, 10, 10}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mRenderer->ClearCalls();
        PaintRCPtr topRCPtr = MakeTop();
        PaintRCPtr boxRCPtr = LPaintControl::Make(topRCPtr, "box", c.rect);
        boxRCPtr->AddTraceLook(1.0f);
        PaintRCPtr innerRCPtr = LPaintControl::Make(boxRCPtr, "inner", {0, 0, 10, 10});
        PaintRCPtr floatingRCPtr = LPaintControl::Make(innerRCPtr, "floating", {-40, 0, 10, 10}, PaintLayout(false));
        // Not clipping but invisible, so it must not turn up in the deferred list beside
        // "floating".
        LPaintControl::Make(innerRCPtr, "hidden", {0, 0, 10, 10}, PaintLayout(false, 0, 0, false));

        LRegion dirty;
        dirty.AddRect({c.dirty.x, c.dirty.y, c.dirty.x + c.dirty.width, c.dirty.y + c.dirty.height});
        RCPtrArray<LControl> deferred;
        // Called on the control and not through the window, because the window's paint would go on
        // to draw the deferred controls; here the list itself is what is tested.
        EXPECT_EQ(topRCPtr->DrawChildren(*mRenderer, dirty, deferred, false), QS_S_OK);

        // An ASSERT, since the next line reads the first entry.
        ASSERT_EQ(deferred.GetCount(), 1u);
        EXPECT_EQ(deferred[0].Get(), floatingRCPtr.Get());
        for (const std::string& line : Trace())
            EXPECT_EQ(line.find("box"), std::string::npos) << line;
    }
}

TEST_F(ControlPaintingTest, ChildrenAndLabelAreDrawnOncePerLookOfPositiveWeightUnderItsWeight)
{
    struct Case {
        const char* name;
        std::vector<float> weights;
        std::vector<std::string> trace;
    };
    // The looks are blended by weight. With weights of 0 no look, label or child is drawn, but the
    // two hooks still run once. With two looks at 0.5 the client parts of both come first, then
    // the frame parts of both, then the content hook once at full alpha, then label and children
    // once for each look, then the over hook once.
    const Case kCases[] = {
        {"all looks at weight 0", {0.0f, 0.0f}, {"top.content@0,0", "top.over@0,0"}},
        {"two looks at half weight",
         {0.5f, 0.5f},
         {"top.client@0,0 alpha 0.5", "top.client@0,0 alpha 0.5", "top.parts@0,0 alpha 0.5",
          "top.parts@0,0 alpha 0.5", "top.content@0,0",
          "top.label@0,0 alpha 0.5", "child.client@5,5 alpha 0.5", "child.parts@5,5 alpha 0.5",
          "child.content@5,5 alpha 0.5", "child.label@5,5 alpha 0.5", "child.over@5,5 alpha 0.5",
          "top.label@0,0 alpha 0.5", "child.client@5,5 alpha 0.5", "child.parts@5,5 alpha 0.5",
          "child.content@5,5 alpha 0.5", "child.label@5,5 alpha 0.5", "child.over@5,5 alpha 0.5",
          "top.over@0,0"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mRenderer->ClearCalls();
        PaintRCPtr topRCPtr = LPaintControl::Make(nullptr, "top", {0, 0, kWidth, kHeight});
        for (float weight : c.weights)
            topRCPtr->AddTraceLook(weight);
        // The child's look has weight 1, so the alpha of 0.5 seen on its marks is inherited from
        // the parent's look being drawn, and its hooks inherit it as well.
        LPaintControl::Make(topRCPtr, "child", {5, 5, 10, 10})->AddTraceLook(1.0f);

        Paint(*topRCPtr);

        EXPECT_EQ(Trace(), c.trace);
    }
}

TEST_F(ControlPaintingTest, OpacityIsAppliedOnceInTreeOrderAndOnTop)
{
    // One child is drawn in tree order and one on top, both at opacity 0.5, so both ways of
    // reaching a control are covered. Applied twice, the opacity would show as 0.25; forgotten, it
    // would leave no alpha in the line.
    PaintRCPtr topRCPtr = MakeTop();
    PaintRCPtr clippingRCPtr = LPaintControl::Make(topRCPtr, "clipping", {0, 0, 10, 10});
    clippingRCPtr->AddTraceLook(1.0f);
    clippingRCPtr->SetTestOpacity(0.5f);
    PaintRCPtr floatingRCPtr = LPaintControl::Make(topRCPtr, "floating", {20, 0, 10, 10}, PaintLayout(false));
    floatingRCPtr->AddTraceLook(1.0f);
    floatingRCPtr->SetTestOpacity(0.5f);

    Paint(*topRCPtr);

    const std::vector<std::string> trace = Trace();
    // Three controls with five marks each: client, parts, content, label and over.
    ASSERT_EQ(trace.size(), 15u);
    for (const std::string& line : trace) {
        // True for the two children, whose marks do not start with "top.". The top control keeps
        // its full opacity and must show no alpha.
        const bool ownOpacity = line.rfind("top.", 0) != 0;
        EXPECT_EQ(line.ends_with(" alpha 0.5"), ownOpacity) << line;
    }
}

TEST_F(ControlPaintingTest, HooksRunOncePerDirtyRectangleClippedToIt)
{
    PaintRCPtr topRCPtr = MakeTop();
    // The box has no look, so its marks are those of the two hooks and nothing else has to be
    // filtered out.
    PaintRCPtr boxRCPtr = LPaintControl::Make(topRCPtr, "box", {10, 10, 40, 40});
    LRegion dirty;
    dirty.AddRect({0, 0, 20, 20});   // overlaps the box at its top-left
    dirty.AddRect({30, 30, 35, 90}); // overlaps it at its bottom, and past it
    dirty.AddRect({70, 0, 90, 10});  // misses it
    Paint(*topRCPtr, dirty);

    // The clips are recorded in the box's own coordinates. The box covers 10 to 50 on both axes,
    // so the first rectangle leaves 10 to 20, recorded as 0,0,10,10. The second leaves x 30 to 35
    // and y 30 to 50, recorded as 20,20,5,20. The third leaves nothing, so no hook runs for it.
    std::vector<std::string> clips;
    for (const TestSupport::RecordedCall& call : mRenderer->Calls()) {
        // rfind with position 0 matches at the start of the text only, so it tests for a prefix.
        if (call.name == "DrawText" && call.arguments.rfind("box.", 0) == 0)
            clips.push_back(call.arguments.substr(0, call.arguments.find(',')) + " " +
                            LRecordingRenderer::Text(call.clipRect));
    }
    // The region lists the last rectangle added first.
    EXPECT_EQ(clips, (std::vector<std::string>{"box.content 20,20,5,20", "box.content 0,0,10,10",
                                               "box.over 20,20,5,20", "box.over 0,0,10,10"}));
}

TEST_F(ControlPaintingTest, ChildrenAreClippedToTheClientAreaAndMovedByTheScrollOffset)
{
    PaintRCPtr topRCPtr = MakeTop();
    // Scrolling by 5,7 moves children the other way, left by 5 and up by 7, the docked one
    // included.
    topRCPtr->SetTestScrollOffset({5, 7});
    topRCPtr->SetLabelScrolls(true);
    // Wider than the window, so the cut at the top control's right edge can be seen.
    LPaintControl::Make(topRCPtr, "plain", {10, 10, 200, 10})->AddTraceLook(1.0f);
    LPaintControl::Make(topRCPtr, "docked", {20, 20, 10, 10}, PaintLayout(true, 0, 2))->AddTraceLook(1.0f);

    Paint(*topRCPtr);

    std::vector<std::string> seen;
    for (const TestSupport::RecordedCall& call : mRenderer->Calls()) {
        if (call.name == "DrawText" && call.arguments.find(".client") != std::string::npos)
            seen.push_back(call.arguments.substr(0, call.arguments.find(',')) + " at " +
                           LRecordingRenderer::Text(call.translation) + " clip " +
                           LRecordingRenderer::Text(call.clipRect));
    }
    // "plain" moves from 10,10 to 5,3. Of its width of 200, the part up to the window's edge at
    // 100 stays, which is 95 in its own coordinates. "docked" moves from 20,20 to 15,13 and fits
    // whole.
    EXPECT_EQ(seen, (std::vector<std::string>{"top.client at 0,0 clip 0,0,100,80",
                                              "plain.client at 5,3 clip 0,0,95,10",
                                              "docked.client at 15,13 clip 0,0,10,10"}));
    // The label is the fourth mark, after client, parts and content. The scroll offset is handed
    // to the look as an argument and the origin stays at 0,0: the look is left to move the text.
    EXPECT_EQ(Trace()[3], "top.label by 5,7@0,0");
}

// A failure in one control's own drawing costs that control's picture for the frame,
// from the failing piece on: its children, its siblings and the controls on top still
// draw, the state stack is whole, one line names the control by its path, and every
// later frame tries the control again without a further line.
TEST_F(ControlPaintingTest, AControlWhoseDrawingFailsIsLeftOutOnceReportedAndTriedAgain)
{
    // Here failing is the full text of the mark that throws, path is how the log line names the
    // control, and trace is what each of the two frames must draw.
    struct Case {
        const char* name;
        const char* failing;
        const char* path;
        std::vector<std::string> trace;
    };
    // "box" holds a child "inner" and a non-clipping child "float"; "after" follows it.
    const std::vector<std::string> before{"top.client@0,0", "top.parts@0,0", "top.content@0,0", "top.label@0,0"};
    // The positions follow from the box at 10,10: "inner" at 2,2 in it is drawn at 12,12, and
    // "float" at 4,4 in it at 14,14.
    const std::vector<std::string> inner{"inner.client@12,12", "inner.parts@12,12", "inner.content@12,12",
                                         "inner.label@12,12", "inner.over@12,12"};
    // What follows the box in a whole frame: its sibling, the top control's over mark, and last
    // the non-clipping control, although that one is a child of the box.
    const std::vector<std::string> rest{"after.client@50,10", "after.parts@50,10", "after.content@50,10",
                                        "after.label@50,10",  "after.over@50,10",  "top.over@0,0",
                                        "float.client@14,14", "float.parts@14,14", "float.content@14,14",
                                        "float.label@14,14",  "float.over@14,14"};
    // Puts the groups one after another, so a case spells out just the marks of the box.
    const auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // A failing piece is the last mark of its control, and the box's over mark is missing when an
    // earlier piece has failed. When the over hook itself fails the trace equals that of a whole
    // frame, so there the log line is the sole sign. For "float.content" the last two marks of
    // rest, its label and over, are cut off.
    const Case kCases[] = {
        {"the look's client part", "box.client", "top/box", join({before, {"box.client@10,10"}, inner, rest})},
        {"the look's frame parts", "box.parts", "top/box", join({before, {"box.client@10,10", "box.parts@10,10"}, inner, rest})},
        {"the content hook", "box.content", "top/box",
         join({before, {"box.client@10,10", "box.parts@10,10", "box.content@10,10"}, inner, rest})},
        {"the label", "box.label", "top/box",
         join({before, {"box.client@10,10", "box.parts@10,10", "box.content@10,10", "box.label@10,10"}, inner,
               rest})},
        {"the hook over the children", "box.over", "top/box",
         join({before,
               {"box.client@10,10", "box.parts@10,10", "box.content@10,10", "box.label@10,10"},
               inner,
               {"box.over@10,10"},
               rest})},
        {"a control drawn on top", "float.content", "top/box/float",
         join({before,
               {"box.client@10,10", "box.parts@10,10", "box.content@10,10", "box.label@10,10"},
               inner,
               {"box.over@10,10"},
               std::vector<std::string>(rest.begin(), rest.end() - 2)})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case: what a control has already reported must not silence the next
        // case.
        PaintRCPtr topRCPtr = MakeTop();
        PaintRCPtr boxRCPtr = LPaintControl::Make(topRCPtr, "box", {10, 10, 30, 30});
        boxRCPtr->AddTraceLook(1.0f);
        LPaintControl::Make(boxRCPtr, "inner", {2, 2, 5, 5})->AddTraceLook(1.0f);
        LPaintControl::Make(boxRCPtr, "float", {4, 4, 5, 5}, PaintLayout(false, 1))->AddTraceLook(1.0f);
        LPaintControl::Make(topRCPtr, "after", {50, 10, 20, 20})->AddTraceLook(1.0f);
        // Set once the tree stands and emptied again below. The checks between are EXPECTs, which
        // do not leave the test, so a failed check does not carry the failing piece into the next
        // case or test.
        FailingPiece() = c.failing;
        // One capture spans both frames, so a second report in the second frame would show up as
        // an extra line.
        TestSupport::DebugOutputCapture capture;

        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            // The trace is compared frame by frame. The failing mark must be there again in the
            // second frame, which shows that the control was tried again and not switched off
            // after its first failure.
            mRenderer->ClearCalls();
            EXPECT_NO_THROW(Paint(*topRCPtr));
            EXPECT_EQ(Trace(), c.trace);
            EXPECT_TRUE(mRenderer->PushesAndPopsBalance());
            EXPECT_TRUE(mContext->GetStateStack().empty());
        }
        // The path joins the names from the top control down with slashes, and the text after the
        // colon is the message of the exception, which ends with the mark that threw.
        EXPECT_EQ(capture.Lines(), (std::vector<std::string>{std::string("Control ") + c.path +
                                                             " not drawn: Runtime Error : bad image : " + c.failing}));

        // Mended, the control draws whole again.
        FailingPiece().clear();
        mRenderer->ClearCalls();
        Paint(*topRCPtr);
        // The marks of a whole frame: 4 before the box, its own 5, 5 for "inner" and 11 for the
        // rest, 25 in all.
        EXPECT_EQ(Trace().size(), before.size() + 5 + inner.size() + rest.size());
    }
}

// --- Collecting and layers -----------------------------------------------------------------

TEST_F(ControlPaintingTest, CollectsNonClippingDescendantsDepthFirst)
{
    // The tree holds one control for each way of being left out: "box" clips, "hidden" is
    // invisible, "underHidden" is visible itself but lies below an invisible one, and "empty" has
    // a width of 0.
    PaintRCPtr topRCPtr = LPaintControl::Make(nullptr, "top", {0, 0, kWidth, kHeight}, PaintLayout(false));
    PaintRCPtr boxRCPtr = LPaintControl::Make(topRCPtr, "box", {0, 0, 10, 10});
    LPaintControl::Make(boxRCPtr, "inBox", {0, 0, 10, 10}, PaintLayout(false));
    PaintRCPtr hiddenRCPtr = LPaintControl::Make(topRCPtr, "hidden", {0, 0, 10, 10}, PaintLayout(false, 0, 0, false));
    LPaintControl::Make(hiddenRCPtr, "underHidden", {0, 0, 10, 10}, PaintLayout(false));
    LPaintControl::Make(topRCPtr, "empty", {0, 0, 0, 10}, PaintLayout(false));

    struct Case {
        bool visibleOnly;
        bool includeSelf;
        std::vector<std::string> names;
    };
    // A clipping control is not listed but is still searched, which is how "inBox" is found.
    // Asking for visible ones drops "hidden" with everything below it, and "empty" too. The second
    // flag decides about the starting control alone.
    const Case kCases[] = {
        {true, true, {"top", "inBox"}},
        {true, false, {"inBox"}},
        {false, true, {"top", "inBox", "hidden", "underHidden", "empty"}},
        {false, false, {"inBox", "hidden", "underHidden", "empty"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("visible only ") + (c.visibleOnly ? "yes" : "no") + ", self " +
                     (c.includeSelf ? "yes" : "no"));
        RCPtrArray<LControl> list;
        list.Add(RCPtr<LControl>(boxRCPtr)); // appended after what is there
        // The returned count is that of the controls added by this call and leaves out the entry
        // already in the list; for the same reason the loop below starts at 1.
        EXPECT_EQ(topRCPtr->CollectNonClippingDescendants(list, c.visibleOnly, c.includeSelf), c.names.size());
        std::vector<std::string> names;
        for (uint32_t i = 1; i < list.GetCount(); ++i)
            names.push_back(std::string(list[i]->GetName().ToUtf8().GetString()));
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(ControlPaintingTest, LayerIsTheHighestZOrderOfTheNonClippingChain)
{
    // Only the zOrders of non-clipping controls count towards a layer. The 9 of "top" and the 7 of
    // "clipping" are larger than the others, so taking them in by mistake would change the
    // results.
    PaintRCPtr topRCPtr = LPaintControl::Make(nullptr, "top", {0, 0, kWidth, kHeight}, PaintLayout(true, 9));
    PaintRCPtr floatingRCPtr = LPaintControl::Make(topRCPtr, "floating", {0, 0, 10, 10}, PaintLayout(false, 3));
    PaintRCPtr clippingRCPtr = LPaintControl::Make(floatingRCPtr, "clipping", {0, 0, 10, 10}, PaintLayout(true, 7));
    PaintRCPtr lowRCPtr = LPaintControl::Make(clippingRCPtr, "low", {0, 0, 10, 10}, PaintLayout(false, -2));
    PaintRCPtr highRCPtr = LPaintControl::Make(clippingRCPtr, "high", {0, 0, 10, 10}, PaintLayout(false, 5));

    // INT32_MIN means that neither the control nor an ancestor is non-clipping. "clipping" takes
    // the 3 of its parent, "low" keeps that 3 over its own -2, and "high" raises it to its own 5.
    EXPECT_EQ(topRCPtr->GetLayer(), INT32_MIN);
    EXPECT_EQ(floatingRCPtr->GetLayer(), 3);
    EXPECT_EQ(clippingRCPtr->GetLayer(), 3);
    EXPECT_EQ(lowRCPtr->GetLayer(), 3);
    EXPECT_EQ(highRCPtr->GetLayer(), 5);
}

// --- Invalidation --------------------------------------------------------------------------

class ControlInvalidationTest : public testing::Test {
protected:
    // A top control at the window's origin, attached to the window.
    PaintRCPtr MakeTop(const RCPtr<LLayoutDescriptor>& layoutRCPtr = PaintLayout(true))
    {
        PaintRCPtr topRCPtr = LPaintControl::Make(nullptr, "top", {0, 0, 200, 100}, layoutRCPtr);
        // Attached to the window directly and not installed as its root control, which is enough
        // for invalidations to reach the fake window, where they are recorded.
        topRCPtr->SetTestRootWindow(mWindow.rootRCPtr);
        return topRCPtr;
    }
    // A reference to the window's own list, so clearing it here empties what the window has
    // recorded.
    std::vector<IntRect>& Invalidations() { return mWindow.services.invalidations; }

    RCPtr<TestApplication> mAppRCPtr{new TestApplication};
    TestSupport::TestWindow& mWindow = mAppRCPtr->OpenWindow();
};

TEST_F(ControlInvalidationTest, AreasReachTheWindowGrownByAPixelAndCutByClippingAncestors)
{
    struct Case {
        const char* name;
        DoubleRect childRect;
        bool childClips;
        DoublePoint topScroll;
        DoubleRect invalidated;
        bool clip;
        Result result;
        std::vector<IntRect> window;
    };
    // In the first case the area covers 5 to 15 on both axes and is grown to 4 to 16. Growing
    // comes before cutting: "cut to the parent" covers x 190 to 210, grown 189 to 211, and cut at
    // 200 leaves a width of 11, where cutting first would give 12. An area cut away entirely
    // returns 1 and records nothing.
    const Case kCases[] = {
        {"inside", {5, 5, 20, 20}, true, {0, 0}, {0, 0, 10, 10}, true, QS_S_OK, {{4, 4, 12, 12}}},
        {"moved by the scroll offset", {5, 5, 20, 20}, true, {3, 2}, {0, 0, 10, 10}, true, QS_S_OK, {{1, 2, 12, 12}}},
        {"cut to the parent", {190, 5, 20, 20}, true, {0, 0}, {0, 0, 20, 20}, true, QS_S_OK, {{189, 4, 11, 22}}},
        {"not cut without clip", {-5, 5, 20, 20}, true, {0, 0}, {0, 0, 20, 20}, false, QS_S_OK, {{0, 4, 16, 22}}},
        {"wholly outside the parent", {300, 5, 20, 20}, true, {0, 0}, {0, 0, 10, 10}, true, 1, {}},
        {"non-clipping child outside", {300, 5, 20, 20}, false, {0, 0}, {0, 0, 10, 10}, true, QS_S_OK,
         {{299, 4, 12, 12}}},
        {"non-clipping child half out", {190, 5, 20, 20}, false, {0, 0}, {0, 0, 20, 20}, true, QS_S_OK,
         {{189, 4, 22, 22}}},
        {"fractional edges round half away", {5.5, 5.25, 20, 20}, true, {0, 0}, {0, 0, 10.5, 10}, true, QS_S_OK,
         {{5, 4, 13, 12}}},
    };
    // Wider than the top control's 200, so an area past the parent's edge can still lie in the
    // window. Without this the cases of the non-clipping child would be cut by the window. Its
    // left edge does cut: in "not cut without clip" the area starts at -6 and is recorded from 0.
    mWindow.services.clientSize = {400, 100};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PaintRCPtr topRCPtr = MakeTop();
        topRCPtr->SetTestScrollOffset(c.topScroll);
        PaintRCPtr childRCPtr = LPaintControl::Make(topRCPtr, "child", c.childRect, PaintLayout(c.childClips));
        // Placing the child and joining it to the parent may have invalidated something already;
        // the test wants the one call below.
        Invalidations().clear();

        // In the fractional case the area runs from x 5.5 to 16, and rounding these two edges
        // would give a grown width of 12. The 13 expected comes from the fractions of position and
        // width each being rounded up, not their sum.
        EXPECT_EQ(childRCPtr->Invalidate(c.invalidated, c.clip), c.result);
        EXPECT_EQ(Invalidations(), c.window);
    }
}

TEST_F(ControlInvalidationTest, HiddenOrEmptyControlsOnTheWaySwallowTheArea)
{
    // The leaf does not clip and the call asks for no clipping, so its area could leave a smaller
    // parent. A parent that is hidden or has no size still stops it, because nothing below such a
    // control is drawn.
    struct Case {
        const char* name;
        bool middleVisible;
        double middleWidth;
        bool middleClips;
    };
    const Case kCases[] = {
        {"hidden ancestor", false, 50, true},
        {"hidden non-clipping ancestor", false, 50, false},
        {"empty ancestor", true, 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PaintRCPtr topRCPtr = MakeTop();
        PaintRCPtr middleRCPtr = LPaintControl::Make(topRCPtr, "middle", {10, 10, c.middleWidth, 50},
                                                     PaintLayout(c.middleClips, 0, 0, c.middleVisible));
        PaintRCPtr leafRCPtr = LPaintControl::Make(middleRCPtr, "leaf", {0, 0, 10, 10}, PaintLayout(false));
        Invalidations().clear();

        // The result is 1, the same as for an area cut away entirely, and not an error.
        EXPECT_EQ(leafRCPtr->Invalidate({0, 0, 10, 10}, false), 1);
        EXPECT_TRUE(Invalidations().empty());
    }
}

TEST_F(ControlInvalidationTest, WithoutAWindowTheAreaGoesNowhere)
{
    PaintRCPtr topRCPtr = LPaintControl::Make(nullptr, "top", {0, 0, 200, 100});
    PaintRCPtr childRCPtr = LPaintControl::Make(topRCPtr, "child", {5, 5, 20, 20});
    // Having no window is not the same as being cut away: the call returns QS_S_OK here, not 1, so
    // controls can be changed before they are attached.
    EXPECT_EQ(childRCPtr->Invalidate({0, 0, 10, 10}, true), QS_S_OK);
    EXPECT_TRUE(Invalidations().empty());
}

TEST_F(ControlInvalidationTest, NonClippingInvalidationCoversEveryVisibleNonClippingDescendant)
{
    PaintRCPtr topRCPtr = MakeTop();
    PaintRCPtr boxRCPtr = LPaintControl::Make(topRCPtr, "box", {10, 10, 20, 20});
    // Both "a" and "b" lie outside the box, which ends at 30 on both axes, and "b" hangs below a
    // clipping child. The call on the box has to reach both, uncut by their clipping ancestors.
    LPaintControl::Make(boxRCPtr, "a", {100, 0, 10, 10}, PaintLayout(false));
    PaintRCPtr innerRCPtr = LPaintControl::Make(boxRCPtr, "inner", {0, 0, 5, 5});
    LPaintControl::Make(innerRCPtr, "b", {0, 50, 10, 10}, PaintLayout(false));
    LPaintControl::Make(boxRCPtr, "hidden", {0, 0, 10, 10}, PaintLayout(false, 0, 0, false));
    Invalidations().clear();

    boxRCPtr->InvalidateNonClipping();
    // Last collected first; the clipping box itself is not among them.
    EXPECT_EQ(Invalidations(), (std::vector<IntRect>{{109, 9, 12, 12}, {9, 59, 12, 12}}));

    // Without non-clipping descendants only a non-clipping control itself counts.
    Invalidations().clear();
    // "b" has no descendants and does not clip, so its own area is invalidated: y is 10 for the
    // box plus 50, less the pixel it is grown by, 59.
    innerRCPtr->GetChild(QSW("b"))->InvalidateNonClipping();
    EXPECT_EQ(Invalidations(), (std::vector<IntRect>{{9, 59, 12, 12}}));
    Invalidations().clear();
    // A clipping control without non-clipping descendants has nothing to invalidate here, not even
    // its own area.
    PaintRCPtr plainRCPtr = LPaintControl::Make(topRCPtr, "plain", {0, 0, 10, 10});
    plainRCPtr->InvalidateNonClipping();
    EXPECT_TRUE(Invalidations().empty());
}

TEST_F(ControlInvalidationTest, SetClipMovesTheControlBetweenTheCountsAndInvalidatesUnclipped)
{
    PaintRCPtr topRCPtr = MakeTop();
    PaintRCPtr middleRCPtr = LPaintControl::Make(topRCPtr, "middle", {10, 10, 50, 50});
    // The child reaches from x 50 to 80 in the window, past the middle control's edge at 60, so a
    // clipped and an unclipped invalidation differ.
    PaintRCPtr childRCPtr = LPaintControl::Make(middleRCPtr, "child", {40, 0, 30, 10});
    LPaintControl::Make(childRCPtr, "floating", {0, 0, 5, 5}, PaintLayout(false));
    ASSERT_EQ(topRCPtr->GetNonClippingCount(), 1);
    ASSERT_EQ(middleRCPtr->GetNonClippingCount(), 1);
    Invalidations().clear();

    // SetClip returns the state now in force and not the one before: false here and on the
    // repeated call below, true when clipping is switched on again.
    EXPECT_FALSE(childRCPtr->SetClip(false));
    EXPECT_EQ(topRCPtr->GetNonClippingCount(), 2);
    EXPECT_EQ(middleRCPtr->GetNonClippingCount(), 2);
    // A control's count covers its descendants and not itself, so the child still counts just
    // "floating", while both ancestors gain one.
    EXPECT_EQ(childRCPtr->GetNonClippingCount(), 1);
    // Not cut to the middle control, which ends at x 60.
    EXPECT_EQ(Invalidations(), (std::vector<IntRect>{{49, 9, 32, 12}}));

    Invalidations().clear();
    // Setting the value it already has invalidates nothing.
    EXPECT_FALSE(childRCPtr->SetClip(false));
    EXPECT_TRUE(Invalidations().empty());

    EXPECT_TRUE(childRCPtr->SetClip(true));
    EXPECT_EQ(topRCPtr->GetNonClippingCount(), 1);
    EXPECT_EQ(middleRCPtr->GetNonClippingCount(), 1);
    EXPECT_EQ(childRCPtr->GetNonClippingCount(), 1);
    // The same whole area again, although the child is now cut at x 60: the part from 60 to 80 was
    // drawn before and has to be painted over.
    EXPECT_EQ(Invalidations(), (std::vector<IntRect>{{49, 9, 32, 12}}));
}

TEST_F(ControlInvalidationTest, SetClipResortsTheLayerOrder)
{
    PaintRCPtr topRCPtr = MakeTop();
    PaintRCPtr firstRCPtr = LPaintControl::Make(topRCPtr, "first", {0, 0, 10, 10});
    LPaintControl::Make(topRCPtr, "second", {0, 0, 10, 10});
    // Both children have zOrder 0 and clip, so they stand in the order they were added.
    ASSERT_EQ(topRCPtr->GetChildIndex(firstRCPtr, LControl::kLayerOrder), 0);
    // A non-clipping control is drawn after its clipping siblings, so "first" has to move behind
    // "second". An order kept from before the change would still give 0.
    firstRCPtr->SetClip(false);
    EXPECT_EQ(topRCPtr->GetChildIndex(firstRCPtr, LControl::kLayerOrder), 1);
}

// --- Hit testing ---------------------------------------------------------------------------

class ControlHitTest : public ControlPaintingTest {
protected:
    // The control under the point of the top control, its point and layer, as text.
    static std::string Hit(LControl& top, IntPoint point, bool mayHitSelf = true)
    {
        // Values that no test expects: if a hit left the point untouched, it would show as
        // -99,-99.
        IntPoint hitPoint{-99, -99};
        int32_t layer = INT32_MIN;
        // HitTest both reads and writes the layer. It starts at the lowest value, so a control
        // found in any layer can win, and it stays there when the hit has no non-clipping control
        // above it.
        RCPtr<LControl> hitRCPtr = top.HitTest(point, mayHitSelf, hitPoint, layer);
        if (!hitRCPtr)
            return "none";
        return std::string(hitRCPtr->GetName().ToUtf8().GetString()) + " at " + LRecordingRenderer::Text(hitPoint) +
               (layer == INT32_MIN ? "" : " layer " + std::to_string(layer));
    }

    // Opaque wherever the look index is opaque in `opaqueLooks`.
    static void Opaque(LPaintControl& control, std::vector<bool> opaqueLooks = {true})
    {
        // The list is captured by value, because the function outlives this call. An index below 0
        // or past the end counts as clear; the sign is tested before the cast, which would turn a
        // negative index into a huge one.
        control.colorAt = [opaqueLooks](const IntPoint&, int32_t look) {
            return look >= 0 && static_cast<size_t>(look) < opaqueLooks.size() && opaqueLooks[look] ? kOpaque
                                                                                                   : kClear;
        };
    }
};

TEST_F(ControlHitTest, FindsTheTopmostOpaqueControl)
{
    PaintRCPtr topRCPtr = MakeTop();
    Opaque(*topRCPtr);
    PaintRCPtr lowerRCPtr = LPaintControl::Make(topRCPtr, "lower", {10, 10, 40, 40});
    lowerRCPtr->AddTraceLook(1.0f);
    Opaque(*lowerRCPtr);
    PaintRCPtr upperRCPtr = LPaintControl::Make(topRCPtr, "upper", {30, 30, 40, 40});
    upperRCPtr->AddTraceLook(1.0f);
    // Clear in its leftmost 10 columns, which are x 30 to 39 in the window, where it overlaps
    // "lower".
    upperRCPtr->colorAt = [](const IntPoint& p, int32_t) { return p.x < 10 ? kClear : kOpaque; };

    struct Case {
        IntPoint point;
        std::string hit;
    };
    // A rectangle includes its left and top edge but not its right and bottom one. "upper" covers
    // x 30 to 69, so 69 gives its column 39 and 70 falls through to the top control.
    const Case kCases[] = {
        {{5, 5}, "top at 5,5"},
        {{20, 20}, "lower at 10,10"},
        {{45, 45}, "upper at 15,15"},
        {{35, 35}, "lower at 25,25"}, // upper is transparent there
        {{69, 40}, "upper at 39,10"},
        {{70, 40}, "top at 70,40"},   // x = width of upper is outside it
        {{kWidth, 5}, "none"},        // and of the top control
        {{-1, 5}, "none"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(LRecordingRenderer::Text(c.point));
        EXPECT_EQ(Hit(*topRCPtr, c.point), c.hit);
    }
}

TEST_F(ControlHitTest, TransparentLooksPassTheControlOverButNotItsChildren)
{
    PaintRCPtr topRCPtr = MakeTop();
    PaintRCPtr frameRCPtr = LPaintControl::Make(topRCPtr, "frame", {10, 10, 60, 60});
    frameRCPtr->AddTraceLook(0.0f); // opaque, but not shown
    frameRCPtr->AddTraceLook(1.0f);
    // Look 0 is opaque with weight 0 and look 1 is clear with weight 1, so the frame has a solid
    // colour only in a look that is not shown. It must be passed over, while "knob" inside it is
    // still found.
    Opaque(*frameRCPtr, {true, false});
    PaintRCPtr knobRCPtr = LPaintControl::Make(frameRCPtr, "knob", {5, 5, 10, 10});
    knobRCPtr->AddTraceLook(1.0f);
    Opaque(*knobRCPtr);

    EXPECT_EQ(Hit(*topRCPtr, {20, 20}), "knob at 5,5");
    EXPECT_EQ(Hit(*topRCPtr, {40, 40}), "none");
    EXPECT_TRUE(frameRCPtr->IsTransparentAtPoint({30, 30}));
    // Any weight above 0 makes a look count: at 0.25 the opaque look stops the point, and the
    // place that gave "none" above now hits the frame at 30,30.
    frameRCPtr->SetLookWeight(0, 0.25f, false);
    EXPECT_FALSE(frameRCPtr->IsTransparentAtPoint({30, 30}));
    EXPECT_EQ(Hit(*topRCPtr, {40, 40}), "frame at 30,30");
}

TEST_F(ControlHitTest, AHigherLayerWinsOverAClippingControlFoundFirst)
{
    PaintRCPtr topRCPtr = MakeTop();
    PaintRCPtr holderRCPtr = LPaintControl::Make(topRCPtr, "holder", {0, 0, 10, 10});
    holderRCPtr->AddTraceLook(1.0f);
    Opaque(*holderRCPtr);
    // Lies at 20 to 30 on both axes, fully outside its parent, which ends at 10. It is found only
    // if the search looks below a clipping parent that does not contain the point.
    PaintRCPtr floatingRCPtr = LPaintControl::Make(holderRCPtr, "floating", {20, 20, 10, 10}, PaintLayout(false, 4));
    floatingRCPtr->AddTraceLook(1.0f);
    Opaque(*floatingRCPtr);
    // Later in layer order than the holder: asked first.
    PaintRCPtr clippingRCPtr = LPaintControl::Make(topRCPtr, "clipping", {0, 0, 50, 50});
    clippingRCPtr->AddTraceLook(1.0f);
    Opaque(*clippingRCPtr);

    // Outside its clipping parent, inside the sibling drawn above that parent.
    EXPECT_EQ(Hit(*topRCPtr, {25, 25}), "floating at 5,5 layer 4");
    // Outside "floating", which ends at 30, so the clipping control found first stays the answer,
    // and no layer is reported for it.
    EXPECT_EQ(Hit(*topRCPtr, {35, 35}), "clipping at 35,35");
    // An excluded control is passed over even though it is opaque and in the higher layer.
    floatingRCPtr->SetHitTestExcluded(true);
    EXPECT_EQ(Hit(*topRCPtr, {25, 25}), "clipping at 25,25");
}

TEST_F(ControlHitTest, ScrollMovesChildrenAndHidesThoseScrolledOutOfTheClientArea)
{
    PaintRCPtr topRCPtr = MakeTop();
    PaintRCPtr paneRCPtr = LPaintControl::Make(topRCPtr, "pane", {10, 10, 40, 40});
    paneRCPtr->AddTraceLook(1.0f);
    // Scrolled by 20, the item covers x -10 to 20 in the window, though the pane starts at 10. The
    // part left of the pane is out of sight.
    paneRCPtr->SetTestScrollOffset({20, 0});
    PaintRCPtr itemRCPtr = LPaintControl::Make(paneRCPtr, "item", {0, 0, 30, 10});
    itemRCPtr->AddTraceLook(1.0f);
    Opaque(*itemRCPtr);

    // The item's x is 15 less the pane's 10 plus the scroll of 20, so 25. At 25 in the window it
    // would be 35, past its width of 30, and the pane itself is clear there.
    EXPECT_EQ(Hit(*topRCPtr, {15, 15}), "item at 25,5");
    EXPECT_EQ(Hit(*topRCPtr, {25, 15}), "none"); // past the item's right edge
    // The same point as the first check. With mayHitSelf false the clipping item below is not
    // found either, so the flag is not about the top control alone.
    EXPECT_EQ(Hit(*topRCPtr, {15, 15}, false), "none");

    // A pane with something non-clipping below asks its children even for a point
    // outside it; the item's part left of the pane is scrolled out of sight there.
    LPaintControl::Make(itemRCPtr, "badge", {100, 100, 5, 5}, PaintLayout(false));
    // The item's rectangle does contain this point, at its x 15, so the pane has to check its own
    // client area before it lets a clipping child answer.
    EXPECT_EQ(Hit(*topRCPtr, {5, 15}), "none");
    EXPECT_EQ(Hit(*topRCPtr, {12, 15}), "item at 22,5");
}

// --- The client area of a look ------------------------------------------------------------

// A frame 5 pixels wide around an opaque client part, from the skin model: children sit
// in the client area, are clipped to it and are hit only there.
class ControlClientAreaTest : public ControlPaintingTest {
protected:
    void TearDown() override
    {
        // The base class goes first, since it still needs the context and the renderer. Then the
        // application is let go, and with it the window and the tree it holds as root control; the
        // test's own pointers are gone by now. Only then can the registries be expected to be
        // empty, and an entry left in them means that something is still held.
        ControlPaintingTest::TearDown();
        mAppRCPtr = nullptr;
        EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
    }

    // Builds a look from the descriptors up, as one solid part docked at a distance from all four
    // sides of the look. The ring between the two has no part of its own and stays clear.
    static RCPtr<LLook> InsetLook(int32_t width, int32_t height)
    {
        RCPtr<LColorizer> colorizerRCPtr = LColorizer::Create(Color(0.5f, 0.5f, 0.5f, 1.0f), LColorizer::kSolid,
                                                              Color(), 0, 0, 0, 0);
        RCPtr<LVisualPartDescriptor> partRCPtr = LVisualPartDescriptor::CreateColorizer(
            colorizerRCPtr, 1, 1, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
        DockPlacement placement;
        // Docked to all four edges, the part follows the size of the look. The right and bottom
        // offsets are negative because they count from the far edges towards the inside.
        placement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
        placement.offsetLeft = 5;
        placement.offsetTop = 5;
        placement.offsetRight = -5;
        placement.offsetBottom = -5;
        RCPtr<LLook> lookRCPtr = LLook::Create(
            LLookDescriptor::Create(LLookDescriptorBase::Create(LDockedPart::Create(partRCPtr, placement), nullptr,
                                                                nullptr)),
            false);
        // The size decides the client area: 50 by 40 less 5 on each side gives 40 by 30 at 5,5.
        lookRCPtr->SetSize(width, height);
        return lookRCPtr;
    }
};

TEST_F(ControlClientAreaTest, ChildrenDrawInvalidateAndHitInsideTheClientArea)
{
    PaintRCPtr topRCPtr = LPaintControl::Make(nullptr, "top", {0, 0, kWidth, kHeight});
    PaintRCPtr boxRCPtr = LPaintControl::Make(topRCPtr, "box", {10, 10, 50, 40});
    boxRCPtr->SelectLook(static_cast<uint32_t>(boxRCPtr->AddLook(InsetLook(50, 40))));
    // Twice as wide as the box, so it runs under the right part of the frame and beyond, and the
    // cuts in drawing, invalidating and hit testing can be told apart.
    PaintRCPtr rowRCPtr = LPaintControl::Make(boxRCPtr, "row", {0, 0, 100, 10});
    rowRCPtr->AddTraceLook(1.0f);
    rowRCPtr->colorAt = [](const IntPoint&, int32_t) { return kOpaque; };
    topRCPtr->AddTraceLook(1.0f);
    ASSERT_EQ(boxRCPtr->GetLookClientRect(-1), (DoubleRect{5, 5, 40, 30}));

    Paint(*topRCPtr);
    std::vector<std::string> rows;
    for (const TestSupport::RecordedCall& call : mRenderer->Calls()) {
        if (call.name == "DrawText" && call.arguments.rfind("row.client", 0) == 0)
            rows.push_back(LRecordingRenderer::Text(call.translation) + " clip " +
                           LRecordingRenderer::Text(call.clipRect));
    }
    // The row starts at 15, which is the box's 10 plus the client area's 5, and is cut to the 40
    // pixels of the client area, ending at 55.
    EXPECT_EQ(rows, (std::vector<std::string>{"15,15 clip 0,0,40,10"}));

    // The paint made it the window's root control.
    mWindow.services.invalidations.clear();
    // Invalidating cuts to the whole box and not to its client area: the row's area, grown to 14
    // to 116, ends at 60 and not at 55, which gives a width of 46.
    EXPECT_EQ(rowRCPtr->Invalidate({0, 0, 100, 10}, true), QS_S_OK);
    // Cut to the box, whose area ends at x 60 in the window.
    EXPECT_EQ(mWindow.services.invalidations, (std::vector<IntRect>{{14, 14, 46, 12}}));

    struct Case {
        IntPoint point;
        std::string hit;
    };
    // The row covers y 15 to 25, so 30,30 lies below it and reaches the box. 56,20 lies inside the
    // row's rectangle but past the client area's edge at 55, and the frame and the top control are
    // clear there.
    const Case kCases[] = {
        {{16, 16}, "row at 1,1"},
        {{30, 30}, "box at 20,20"}, // the client part is opaque
        {{12, 12}, "none"},         // the frame is clear
        {{56, 20}, "none"},         // the row goes on under the frame, out of sight
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(LRecordingRenderer::Text(c.point));
        IntPoint hitPoint{-99, -99};
        int32_t layer = INT32_MIN;
        RCPtr<LControl> hitRCPtr = topRCPtr->HitTest(c.point, true, hitPoint, layer);
        EXPECT_EQ(hitRCPtr ? std::string(hitRCPtr->GetName().ToUtf8().GetString()) + " at " +
                                 LRecordingRenderer::Text(hitPoint)
                           : "none",
                  c.hit);
    }
}

} // namespace ControlPaintingTests
} // namespace QS
