/*
 * Tests the renderer's state bookkeeping against a renderer that records its calls as text. The
 * tests push origins, clips and stencils, then compare both the state left in the active context
 * and the ordered calls that got through. State belongs to a context, so RenderStart must come
 * before pushes that are meant to count, and RenderFinish must name the innermost started context.
 * Tests clear the record after setup, so that the expected lists hold just the calls under test.
 * The last test leaves rendering aside and checks the identifiers of shapes, also across threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QSFramework/Renderer/AutoClip.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/Support/RecordingRenderer.h"

namespace QS {
namespace RendererTests {

using TestSupport::LRecordingRenderer;

constexpr double U = kUnboundedClipOrigin;
// The extent is twice the size of the negative origin, so the unbounded rectangle reaches equally
// far to both sides of zero.
constexpr double E = kUnboundedClipExtent;
const DoubleRect kUnbounded{U, U, E, E};

// The message of the failure the call throws, or "" when it throws none.
template <class Catch>
std::string FailureOf(const std::function<void()>& call)
{
    // An exception of another type is not caught here and fails the calling test, so the template
    // argument checks the type as well as the message.
    try {
        call();
    } catch (const Catch& e) {
        return e.what();
    }
    return "";
}

// The message up to its line number.
std::string Site(const std::string& message)
{
    // The last separator is searched for, so an earlier " : " in the text does no harm. Without a
    // match, rfind gives npos and substr keeps the whole message, which leaves the "" of a call
    // that threw nothing as it is.
    return message.substr(0, message.rfind(" : Line "));
}

// Keeps the three operations by which a push or pop acts on the implementation. PushState,
// PopState, SetViewport and the drawing calls are left out, so their absence from an expected list
// proves nothing about them.
std::vector<std::string> ImplementationCalls(const LRecordingRenderer& renderer)
{
    return renderer.CallTexts({"Translate", "SetClipRect", "SetStencil"});
}

// Gives a test a context that is already started, with an empty record. Without an active context
// the pushes would change nothing, and most checks below would compare untouched state.
class RendererState : public ::testing::Test {
protected:
    RendererState()
    {
        mRenderer->RenderStart(mContext);
        mRenderer->ClearCalls();
    }

    // Must stay declared before mContext, whose initializer calls MakeContext on it; members are
    // initialized in the order of declaration.
    RCPtr<LRecordingRenderer> mRenderer{new LRecordingRenderer};
    ConstRCPtr<LRenderContextInfo> mContext = mRenderer->MakeContext({0, 0, 200, 100});
};

TEST(SnapClipEdge, SnapsWithinOneEpsilonUpElseDown)
{
    // Exactly representable as a double, so the limited results can be compared for equality.
    const double top = 9223372036854775808.0; // 2^63, the first double past the 64-bit range
    struct Case {
        double value;
        double snapped;
    };
    // The first value is the largest double below 3, close enough to count as 3, while 3.5 goes
    // down to 3. The negative rows tell rounding down from cutting off the fraction: -0.5 becomes
    // -1, not 0. Values beyond the 64-bit range and the infinities stop at 2^63 or -2^63, and NaN
    // becomes 0.
    const Case cases[] = {
        {2.9999999999999996, 3.0}, {3.5, 3.0}, {3.0, 3.0},    {0.0, 0.0},
        {-0.5, -1.0},              {-1.0, -1.0}, {-1.5, -2.0}, {1e300, top},
        {-1e300, -top},            {std::numeric_limits<double>::infinity(), top},
        {-std::numeric_limits<double>::infinity(), -top},      {std::nan(""), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SnapClipEdge(c.value), c.snapped);
    }
}

TEST_F(RendererState, FreshContextStartsAtTheInitialState)
{
    const RenderState& state = mRenderer->GetCurrentState();
    EXPECT_EQ(state.translation, (DoublePoint{0, 0}));
    EXPECT_EQ(state.clipRect, kUnbounded);
    // Written as literals so that a change of the constants shows up here; the comparison above
    // would follow such a change unnoticed.
    EXPECT_EQ(state.clipRect.x, -5000000136282112.0);
    EXPECT_EQ(state.clipRect.width, 10000000272564224.0);
    EXPECT_EQ(state.alpha, 1.0f);
    EXPECT_FALSE(state.stencilActive);
    EXPECT_TRUE(state.stencil.IsNull());
    EXPECT_EQ(mContext->GetMaxViewportSize(), (IntPoint{8192, 8192}));
}

// Each row plays calls on a fresh context and checks the state they leave and every
// call that reached the implementation on the way.
TEST_F(RendererState, PushesAndPopsReachTheImplementationOnlyThroughItsThreeOperations)
{
    // The record names a stencil by its size alone, so this one appears as SetStencil(8,4) in the
    // lists below.
    const ConstRCPtr<LStencil> stencil = LStencil::Create(8, 4);
    const std::string unbounded = "SetClipRect(" + LRecordingRenderer::Text(kUnbounded) + ")";
    // The expected clip is relative to the translation, not to the device. The list in `reached`
    // starts at the row's last ClearCalls, so rows that clear midway expect just the calls made
    // after that.
    struct Case {
        const char* name;
        std::function<void(LRecordingRenderer&)> calls;
        DoublePoint translation;
        DoubleRect clip;
        float alpha;
        const char* stencil; // "null", "given", or "new" (another stencil of the given's size)
        bool stencilActive;
        std::vector<std::string> reached;
    };
    // Two rows worth tracing. Spans 0 to 10 and 20 to 30 do not meet, so the clip keeps the later
    // start, 20, with width 0. In the snapping row the edges are snapped, not the sizes: left -0.5
    // gives -1 and right -0.5 + 3.9 = 3.4 gives 3, hence width 4; top gives 3 and bottom, about
    // 4.6, gives 4, hence height 1.
    const Case cases[] = {
        {"pop with nothing saved changes nothing", [](LRecordingRenderer& r) { r.PopState(); }, {0, 0}, kUnbounded, 1.0f, "null",
         false, {}},
        {"origin with nothing saved changes nothing", [](LRecordingRenderer& r) { r.PushOrigin({2.5, -2.5}); }, {0, 0},
         kUnbounded, 1.0f, "null", false, {}},
        {"origin rounds half away from zero and keeps the clip on the device",
         [](LRecordingRenderer& r) {
             // The saved state is needed: as the row before shows, an origin pushed with nothing
             // saved is ignored. Moving the origin by (3, -3) shifts the stored clip by (-3, 3),
             // which keeps it in place on the device.
             r.PushState();
             r.PushOrigin({2.5, -2.5});
         },
         {3, -3}, {U - 3, U + 3, E, E}, 1.0f, "null", false, {"Translate(3,-3)"}},
        {"pop restores translation, clip and alpha exactly",
         [](LRecordingRenderer& r) {
             // The pop undoes the translation first and sets the clip afterwards, because the
             // saved clip is expressed in the outer space. Alpha is written straight into the
             // state and comes back without a call to the implementation.
             r.PushState();
             r.PushOrigin({2.5, -2.5});
             r.GetCurrentState().alpha = 0.25f;
             r.PopState();
         },
         {0, 0}, kUnbounded, 1.0f, "null", false, {"Translate(3,-3)", "Translate(-3,3)", unbounded, "SetStencil(null)"}},
        {"origin past the 64-bit range is limited, NaN is 0",
         [](LRecordingRenderer& r) {
             // The limit applies before the move, so the implementation receives 2^63 and not
             // 1e300. NaN in y counts as no movement, which leaves the clip's y at U.
             r.PushState();
             r.PushOrigin({1e300, std::nan("")});
         },
         {9223372036854775808.0, 0}, {U - 9223372036854775808.0, U, E, E}, 1.0f, "null", false,
         {"Translate(" + LRecordingRenderer::Text(9223372036854775808.0) + ",0)"}},
        {"intersecting clip: clip set in the old space, then the origin moves",
         [](LRecordingRenderer& r) { r.PushClipRect({10, 10, 100, 50}, {0, 0, 60, 200}, nullptr, true); }, {10, 10},
         {0, 0, 50, 50}, 1.0f, "null", false, {"SetClipRect(10,10,50,50)", "Translate(10,10)"}},
        {"intersecting clip takes the current clip in",
         [](LRecordingRenderer& r) {
             // The first push leaves the origin at (10, 10) and a local clip of (0, 0, 50, 50).
             // The second rectangle spans x -5 to 95 and y 20 to 120, which that clip cuts to (0,
             // 20, 50, 30). Moving the origin by (-5, 20) then makes it (5, 0, 50, 30) at
             // translation (5, 30).
             r.PushClipRect({10, 10, 100, 50}, {0, 0, 60, 200}, nullptr, true);
             r.PushClipRect({-5, 20, 100, 100}, {-5, 20, 100, 100}, nullptr, true);
         },
         {5, 30}, {5, 0, 50, 30}, 1.0f, "null", false,
         {"SetClipRect(10,10,50,50)", "Translate(10,10)", "SetClipRect(0,20,50,30)", "Translate(-5,20)"}},
        {"rectangles that do not meet intersect to an empty clip, not one elsewhere",
         [](LRecordingRenderer& r) { r.PushClipRect({0, 0, 10, 10}, {20, 0, 10, 10}, nullptr, true); }, {0, 0},
         {20, 0, 0, 10}, 1.0f, "null", false, {"SetClipRect(20,0,0,10)", "Translate(0,0)"}},
        {"absolute clip origin undoes the translation",
         [](LRecordingRenderer& r) {
             // With false as the last argument the given origin replaces the translation instead
             // of adding to it, so (30, 40) is taken back. The clip also stays 20 by 20, although
             // the origin rectangle measures 10 by 10.
             r.PushState();
             r.PushOrigin({30, 40});
             r.PushClipRect({0, 0, 10, 10}, {5, 5, 20, 20}, nullptr, false);
         },
         {0, 0}, {5, 5, 20, 20}, 1.0f, "null", false,
         {"Translate(30,40)", "SetClipRect(5,5,20,20)", "Translate(-30,-40)"}},
        {"negative width and height are normalised before snapping",
         [](LRecordingRenderer& r) { r.PushClipRect({0, 0, 0, 0}, {50, 30, -20, -10}, nullptr, false); }, {0, 0},
         {30, 20, 20, 10}, 1.0f, "null", false, {"SetClipRect(30,20,20,10)", "Translate(0,0)"}},
        {"clip edges snap: up within an epsilon, else down",
         [](LRecordingRenderer& r) { r.PushClipRect({0, 0, 0, 0}, {-0.5, 2.9999999999999996, 3.9, 1.6}, nullptr, false); },
         {0, 0}, {-1, 3, 4, 1}, 1.0f, "null", false, {"SetClipRect(-1,3,4,1)", "Translate(0,0)"}},
        {"a stencil is installed when none is active",
         [&](LRecordingRenderer& r) { r.PushClipRect({0, 0, 10, 10}, {0, 0, 10, 10}, stencil, true); }, {0, 0},
         {0, 0, 10, 10}, 1.0f, "given", true, {"SetClipRect(0,0,10,10)", "Translate(0,0)", "SetStencil(8,4)"}},
        {"a nested stencil is a fresh one of the same size",
         [&](LRecordingRenderer& r) {
             // Both installs would read SetStencil(8,4), so the text cannot tell them apart. The
             // "new" in this row comes from comparing the stencil objects.
             r.PushClipRect({0, 0, 10, 10}, {0, 0, 10, 10}, stencil, true);
             r.ClearCalls();
             r.PushClipRect({0, 0, 10, 10}, {0, 0, 10, 10}, stencil, true);
         },
         {0, 0}, {0, 0, 10, 10}, 1.0f, "new", true, {"SetClipRect(0,0,10,10)", "Translate(0,0)", "SetStencil(8,4)"}},
        {"no stencil leaves stencil and flag alone",
         [&](LRecordingRenderer& r) {
             // The outer stencil stays in force under the inner clip, so passing null does not
             // switch stencilling off.
             r.PushClipRect({0, 0, 10, 10}, {0, 0, 10, 10}, stencil, true);
             r.ClearCalls();
             r.PushClipRect({0, 0, 10, 10}, {0, 0, 10, 10}, nullptr, true);
         },
         {0, 0}, {0, 0, 10, 10}, 1.0f, "given", true, {"SetClipRect(0,0,10,10)", "Translate(0,0)"}},
        {"two pops after two stencils restore none",
         [&](LRecordingRenderer& r) {
             // The first pop brings back the outer stencil, the second the state without one. Each
             // pop sets translation, clip and stencil again, even where the value is the same as
             // before.
             r.PushClipRect({0, 0, 10, 10}, {0, 0, 10, 10}, stencil, true);
             r.PushClipRect({0, 0, 10, 10}, {0, 0, 10, 10}, stencil, true);
             r.ClearCalls();
             r.PopState();
             r.PopState();
         },
         {0, 0}, kUnbounded, 1.0f, "null", false,
         {"Translate(0,0)", "SetClipRect(0,0,10,10)", "SetStencil(8,4)", "Translate(0,0)", unbounded,
          "SetStencil(null)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row may leave states saved and its context unfinished, so each one gets a renderer and
        // context of its own instead of the fixture's.
        RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
        const ConstRCPtr<LRenderContextInfo> context = renderer->MakeContext({0, 0, 200, 100});
        renderer->RenderStart(context);
        renderer->ClearCalls();
        c.calls(*renderer);
        const RenderState& state = renderer->GetCurrentState();
        EXPECT_EQ(state.translation, c.translation);
        EXPECT_EQ(state.clipRect, c.clip);
        EXPECT_EQ(state.alpha, c.alpha);
        EXPECT_EQ(state.stencilActive, c.stencilActive);
        // Null is tested first because the last test reads the size through the pointer. Identity
        // comes before size, since the given stencil would also match by size. No row expects
        // "other", so a stencil of the wrong size fails.
        const std::string stencilKind = state.stencil.IsNull()          ? "null"
                                        : state.stencil == stencil       ? "given"
                                        : state.stencil->GetSize() == stencil->GetSize() ? "new"
                                                                                          : "other";
        EXPECT_EQ(stencilKind, c.stencil);
        EXPECT_EQ(ImplementationCalls(*renderer), c.reached);
    }
}

// The query must agree with a real push, since a caller relying on it would otherwise skip a push
// that matters. The first push below leaves translation (5, 5) and turns the device clip (15, 25,
// 50, 30) into the local (10, 20, 50, 30).
TEST_F(RendererState, AClipPushLeavesTheStateAsItIsExactlyWhenPushingChangesNothing)
{
    // Under a clip of (10, 20, 50, 30) at (5, 5).
    mRenderer->PushClipRect({5, 5, 100, 100}, {15, 25, 50, 30}, nullptr, true);
    struct Case {
        const char* name;
        DoubleRect origin;
        DoubleRect clip;
        bool leaves;
    };
    // The current clip spans x 10 to 60 and y 20 to 50. An origin of 0.4 rounds to 0 and moves
    // nothing, while 0.5 rounds to 1. A clip from 10.5 to 60 snaps to 10 to 60 and changes
    // nothing, but an origin rectangle 40 wide moves the right edge from 60 to 40.
    const Case kCases[] = {
        {"the clip itself at the origin", {0, 0, 100, 100}, {10, 20, 50, 30}, true},
        {"a larger clip is cut to the current one", {0, 0, 200, 200}, {-5, -5, 90, 90}, true},
        {"an origin that rounds to nothing", {0.4, -0.4, 200, 200}, {0, 0, 90, 90}, true},
        {"edges within a hair of the current ones snap to them", {0, 0, 100, 100}, {10, 20, 50 - 1e-15, 30}, true},
        {"a moved origin", {1, 0, 100, 100}, {10, 20, 50, 30}, false},
        {"an origin that rounds to a pixel", {0.5, 0, 100, 100}, {10, 20, 50, 30}, false},
        {"a smaller clip", {0, 0, 100, 100}, {10, 20, 49, 30}, false},
        {"an origin rectangle that cuts the clip", {0, 0, 40, 100}, {10, 20, 50, 30}, false},
        {"a clip starting inside the left pixel snaps out to it", {0, 0, 100, 100}, {10.5, 20, 49.5, 30}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Asked before the push, because the answer refers to the state current at the time of the
        // call.
        EXPECT_EQ(mRenderer->ClipPushLeavesState(c.origin, c.clip), c.leaves);
        // As the push itself has it.
        const RenderState before = mRenderer->GetCurrentState();
        // `before` has to be a copy: a reference, as used for `after`, would show the pushed state
        // and make the comparison pointless.
        mRenderer->PushClipRect(c.origin, c.clip, nullptr, true);
        const RenderState& after = mRenderer->GetCurrentState();
        EXPECT_EQ(after.translation == before.translation && after.clipRect == before.clipRect, c.leaves);
        mRenderer->PopState();
    }
    // Takes back the push made ahead of the loop; the loop pops its own, so the rows share the
    // same starting clip.
    mRenderer->PopState();
    mRenderer->RenderFinish(mContext);
    // With no context active the query can still be called, and answers false.
    EXPECT_FALSE(mRenderer->ClipPushLeavesState({0, 0, 10, 10}, kUnbounded));
}

TEST_F(RendererState, StencilOfCreateCoversItsSize)
{
    const RCPtr<LStencil> stencil = LStencil::Create(8, 4);
    EXPECT_EQ(stencil->GetSize(), (IntPoint{8, 4}));
    EXPECT_EQ(stencil->GetRect(), (IntRect{0, 0, 8, 4}));
}

TEST_F(RendererState, FillAndFrameDrawOnlyTheVisibleParts)
{
    // Red at alpha 0, so a part has to be judged invisible by its alpha and not by its colour
    // channels.
    const Color clear(1, 0, 0, 0);
    const Color red(1, 0, 0, 1);
    const Color blue(0, 0, 1, 0.5f);
    mRenderer->FillAndFrameRect({1, 2, 3, 4}, red, blue, 2.0f);
    mRenderer->FillAndFrameRect({1, 2, 3, 4}, clear, blue, 1.0f);
    mRenderer->FillAndFrameRect({1, 2, 3, 4}, red, clear, 1.0f);
    // The first call gives the fill and then the frame, so the frame lies on top. The second gives
    // just the frame, the third just the fill. Colours print as alpha, red, green, blue: an alpha
    // of 0.5 is 127.5 of 255, rounded up to 80 in hexadecimal.
    EXPECT_EQ(mRenderer->CallTexts({"FillRect", "FrameRect"}),
              (std::vector<std::string>{"FillRect(1,2,3,4,ffff0000,true)", "FrameRect(1,2,3,4,800000ff,2)",
                                        "FrameRect(1,2,3,4,800000ff,1)", "FillRect(1,2,3,4,ffff0000,true)"}));
}

TEST(Renderer, CreateRefusesAnUnknownType)
{
    // Covers both sides of the known range 0 to 2, with 3 as the first value past it.
    for (int32_t type : {3, -1, 100}) {
        SCOPED_TRACE(type);
        const std::string message = FailureOf<std::domain_error>([&] { LRenderer::Create(type, {}, nullptr); });
        EXPECT_EQ(Site(message), "Domain Error : QS::LRenderer::Create : QSFramework/Renderer/Renderer");
    }
    // The known types give a renderer of that type, or fail otherwise while their
    // implementation is not part of the build.
    for (int32_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        try {
            EXPECT_EQ(LRenderer::Create(type, {}, nullptr)->GetType(), type);
        } catch (const std::domain_error& e) {
            // A domain error is what an unknown type gives, so for a known one it is a failure. It
            // derives from logic_error, so the runtime_error handler below would not take it.
            ADD_FAILURE() << e.what();
        } catch (const std::runtime_error&) {
        }
    }
}

TEST(Renderer, ContextsNestAndFinishInOrder)
{
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
    const ConstRCPtr<LRenderContextInfo> a = renderer->MakeContext({0, 0, 10, 10});
    const ConstRCPtr<LRenderContextInfo> b = renderer->MakeContext({0, 0, 20, 20});
    // Shared by three situations below: finishing with nothing started, finishing an outer context
    // before the inner one, and finishing the same context twice.
    const std::string mismatch = "Runtime Error : RenderFinish context does not match RenderStart context : "
                                 "QS::LRenderer::RenderFinish : QSFramework/Renderer/Renderer";

    EXPECT_EQ(Site(FailureOf<std::runtime_error>([&] { renderer->RenderStart(nullptr); })),
              "Runtime Error : Render context is NULL : QS::LRenderer::RenderStart : QSFramework/Renderer/Renderer");
    EXPECT_EQ(Site(FailureOf<std::runtime_error>([&] { renderer->RenderFinish(a); })), mismatch);

    renderer->RenderStart(a);
    renderer->PushState();
    renderer->PushOrigin({4, 5});
    // The refused start must leave a's stack alone; the size check after b has finished would
    // notice an extra entry.
    EXPECT_EQ(Site(FailureOf<std::runtime_error>([&] { renderer->RenderStart(a); })),
              "Runtime Error : Render context reentered. : QS::LRenderer::RenderStart : QSFramework/Renderer/Renderer");

    renderer->RenderStart(b);
    EXPECT_EQ(renderer->GetCurrentState().translation, (DoublePoint{0, 0})); // b's own state
    EXPECT_EQ(Site(FailureOf<std::runtime_error>([&] { renderer->RenderFinish(a); })), mismatch);
    renderer->Translate({1, 1}); // b is still the active one
    EXPECT_EQ(b->GetCurrentState().translation, (DoublePoint{1, 1}));
    // The start of an offscreen context while b is active is refused too: a is on the stack.
    EXPECT_FALSE(FailureOf<std::runtime_error>([&] { renderer->RenderStart(a); }).empty());

    renderer->RenderFinish(b);
    // The translation pushed before b started is back, since it was kept in a and not in the
    // renderer.
    EXPECT_EQ(renderer->GetCurrentState().translation, (DoublePoint{4, 5}));
    EXPECT_EQ(a->GetStateStack().size(), 2u); // the push and the origin
    renderer->RenderFinish(a);
    EXPECT_EQ(Site(FailureOf<std::runtime_error>([&] { renderer->RenderFinish(a); })), mismatch);
    // Finished contexts are released by the renderer.
    EXPECT_EQ(a->GetRefCount(), 1);
}

TEST(Renderer, WithoutAnActiveContextStateOperationsChangeNothing)
{
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
    {
        // Destroyed in reverse order at the end of the block, so three pops run with nothing saved
        // and must be harmless as well.
        CAutoClip state(*renderer, ClipSpec::State());
        CAutoClip clip(*renderer, ClipSpec::Clip({5, 5, 10, 10}, {5, 5, 10, 10}, LStencil::Create(2, 2), true));
        CAutoClip origin(*renderer, ClipSpec::Origin({3, 3}));
        renderer->Translate({7, 7});
        renderer->SetClipRect({1, 1, 1, 1});
        renderer->SetStencil(LStencil::Create(1, 1));
        renderer->SetViewport({0, 0, 1, 1});
        renderer->FillRect({0, 0, 5, 5}, Color(1, 1, 1, 1), true);
    }
    // Outside a context the current state is still readable and holds the initial values, even
    // after the direct Translate, SetClipRect and SetStencil calls above.
    const RenderState& scratch = renderer->GetCurrentState();
    EXPECT_EQ(scratch.translation, (DoublePoint{0, 0}));
    EXPECT_EQ(scratch.clipRect, kUnbounded);
    EXPECT_TRUE(scratch.stencil.IsNull());
    EXPECT_FALSE(scratch.stencilActive);
    // Nothing that a push would make reached the implementation.
    EXPECT_EQ(ImplementationCalls(*renderer),
              (std::vector<std::string>{"Translate(7,7)", "SetClipRect(1,1,1,1)", "SetStencil(1,1)"}));
}

TEST_F(RendererState, AutoClipPushesByFlavourAndPopsOnLeaving)
{
    // `savedInScope` is the depth of the context's state stack while the guard lives; after the
    // guard it must be back at 0.
    struct Case {
        const char* name;
        ClipSpec spec;
        std::vector<std::string> calls;
        size_t savedInScope;
    };
    const Case cases[] = {
        {"state", ClipSpec::State(), {"PushState()", "PopState()"}, 1},
        {"clip",
         ClipSpec::Clip({1, 2, 3, 4}, {1, 2, 3, 4}, nullptr, true),
         {"PushClipRect(1,2,3,4 1,2,3,4 null,true)", "PushState()", "PopState()"},
         1},
        // With nothing saved an origin pushes nothing, and the pop is harmless.
        {"origin", ClipSpec::Origin({2, 3}), {"PushOrigin(2,3)", "PopState()"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mRenderer->ClearCalls();
        // The guard holds a reference to the renderer for as long as it lives, which keeps the
        // renderer there for the pop.
        const int32_t references = mRenderer->GetRefCount();
        {
            CAutoClip clip(*mRenderer, c.spec);
            EXPECT_EQ(mRenderer->GetRefCount(), references + 1);
            EXPECT_EQ(mContext->GetStateStack().size(), c.savedInScope);
        }
        EXPECT_EQ(mContext->GetStateStack().size(), 0u);
        // PushClipRect saves the state through PushState, so a clip records two pushes but needs a
        // single pop.
        EXPECT_EQ(mRenderer->CallTexts({"PushState", "PushClipRect", "PushOrigin", "PopState"}), c.calls);
    }

    ClipSpec unknown;
    unknown.flavor = 3;
    mRenderer->ClearCalls();
    // The constructor throws, so by the rules of the language the guard's destructor does not run
    // and no unmatched pop can follow.
    EXPECT_EQ(Site(FailureOf<std::runtime_error>([&] { CAutoClip clip(*mRenderer, unknown); })),
              "Runtime Error : Unknown PushClip flavor : QS::CAutoClip::CAutoClip : QSFramework/Renderer/Renderer");
    EXPECT_TRUE(mRenderer->Calls().empty()); // nothing pushed, nothing popped
}

TEST(Shapes, IdsAreNeverReused)
{
    // A shape made again in the same storage is a new shape to every cache.
    std::optional<PolylineT<float>> slot;
    slot.emplace();
    const PolylineT<float>* first = &*slot;
    const uint64_t firstID = slot->GetUniqueID();
    slot.reset();
    slot.emplace();
    // The optional keeps its value inside itself, so the second shape has the address of the
    // first. A cache keyed by address would confuse the two.
    EXPECT_EQ(&*slot, first);
    EXPECT_NE(slot->GetUniqueID(), firstID);

    ColorRectListT<float> list;
    // Cleared so that the check after the assignment can see the flag being raised.
    list.changed = false;
    ColorRectListT<float> copy(list);
    EXPECT_NE(copy.GetUniqueID(), list.GetUniqueID());
    const uint64_t listID = list.GetUniqueID();
    list = copy;
    EXPECT_EQ(list.GetUniqueID(), listID); // the object keeps its id, its contents changed
    EXPECT_TRUE(list.changed);

    // Shapes made on several threads at once never share an id.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    // Sized before the threads start. Each thread appends to its own inner vector, so the test
    // needs no lock and the shape ids are the one thing produced concurrently.
    std::vector<std::vector<uint64_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it while threads run;
        // `ids` can be a reference since it outlives the joins.
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kPerThread; ++i)
                ids[t].push_back(PolylineT<float>().GetUniqueID());
        });
    }
    // The joins must come before the results are read, as they make the threads' writes visible
    // here.
    for (std::thread& thread : threads)
        thread.join();
    // A set drops duplicates, so one id given out twice would leave fewer than the 4 * 2000 = 8000
    // entries expected.
    std::set<uint64_t> distinct;
    for (const auto& perThread : ids)
        distinct.insert(perThread.begin(), perThread.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kPerThread));
}

} // namespace RendererTests
} // namespace QS
