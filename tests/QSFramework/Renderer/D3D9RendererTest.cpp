// Renderer type 2 answers every call and draws nothing: no context ever becomes
// active, so neither the context's state nor the renderer's scratch state changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "QSFramework/Renderer/D3D9Renderer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/Support/TestScene.h"

namespace QS {
namespace D3D9RendererTests {

// Lets a unique_ptr own a window: release goes through Platform::DestroyWindow, not through
// delete.
struct WindowCloser {
    void operator()(Platform::WindowObject* window) const { Platform::DestroyWindow(window); }
};

// Compares against a default-constructed RenderState, so the expected values follow that type's
// own defaults. The stencil needs two checks, since the active flag and the pointer could change
// separately.
bool IsInitialState(const RenderState& state)
{
    const RenderState initial;
    return state.translation == initial.translation && state.clipRect == initial.clipRect &&
           state.alpha == initial.alpha && !state.stencilActive && !state.stencil;
}

class D3D9Renderer : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test gets its own 16 by 16 memory window, whose pixels and copies can be read back
        // afterwards.
        mWindow.reset(Platform::CreateMemoryWindow(16, 16));
        mRenderer = LRenderer::Create(kRendererTypeNull, {0, 0, 16, 16}, mWindow.get());
        // The new context arrives through the last argument. A fatal failure here keeps the test
        // body from running, so the tests may use mContext without a null check.
        ASSERT_EQ(mRenderer->InitRenderContextInfo(kViewport, mWindow.get(), false, mContext), QS_S_OK);
    }

    // Nothing anywhere has moved: the context, the renderer's scratch state, the window.
    void ExpectNothingChanged()
    {
        EXPECT_EQ(mContext->GetViewport(), kViewport);
        EXPECT_TRUE(IsInitialState(mContext->GetCurrentState()));
        EXPECT_TRUE(mContext->GetStateStack().empty());
        EXPECT_TRUE(IsInitialState(mRenderer->GetCurrentState()));
        // Checked apart from the pixels, because copying white onto a white window would leave the
        // pixels equal.
        EXPECT_TRUE(Platform::GetWindowCopies(mWindow.get()).empty());
        // All 256 pixels must still hold the value that an untouched memory window is expected to
        // start with.
        EXPECT_EQ(Platform::GetWindowPixels(mWindow.get()), std::vector<uint32_t>(16 * 16, 0xFFFFFFFFu));
    }

    static constexpr IntRect kViewport{0, 0, 16, 16};
    // Declared before the renderer and the context, so it is destroyed after them. Both were given
    // its raw pointer.
    std::unique_ptr<Platform::WindowObject, WindowCloser> mWindow;
    RCPtr<LRenderer> mRenderer;
    ConstRCPtr<LRenderContextInfo> mContext;
};

TEST_F(D3D9Renderer, AnswersEverySlotAndChangesNothing)
{
    const RCPtr<LFont> font = LFont::Get(QSW("Null Renderer Sans"), 12.0f, 0);
    const RCPtr<LBitmap> bitmap = LBitmap::CreateFilledBitmap({4, 4}, Color(1, 0, 0, 1));
    const Color red(1, 0, 0, 1);
    PolylineT<float> shape;
    shape.points = {{0, 0}, {10, 0}, {10, 10}};
    ColorRectListT<float> list;
    list.rects = {{0, 0, 4, 4}};
    list.colors = {0xFF0000FFu};
    const ConstRCPtr<LStencil> stencil = LStencil::Create(4, 4);
    // Has no window and is offscreen. It serves as the source of the two context draws and as a
    // context that was never started when RenderFinish receives it.
    const ConstRCPtr<LRenderContextInfo> otherContext(
        new LD3D9RenderContextInfo({0, 0, 4, 4}, nullptr, true));

    // Calls that return nothing are wrapped to answer QS_S_OK themselves. For them the result
    // proves nothing, and only the state check that follows can fail.
    struct Case {
        const char* name;
        std::function<Result(LRenderer&)> call;
        Result result;
    };
    // The cases run in this order on one renderer, so RenderStart, the pushes and RenderFinish
    // follow each other as in real use. Three pushes meet a single PopState, which is harmless
    // here because the state stack must stay empty throughout.
    const Case cases[] = {
        {"SetViewport", [&](LRenderer& r) { return r.SetViewport({1, 2, 3, 4}); }, QS_S_OK},
        {"SetStencil", [&](LRenderer& r) { return r.SetStencil(stencil); }, QS_S_OK},
        {"RenderStart", [&](LRenderer& r) { return r.RenderStart(mContext); }, QS_S_OK},
        {"RenderStart of a started context", [&](LRenderer& r) { return r.RenderStart(mContext); }, QS_S_OK},
        {"RenderStart of no context", [&](LRenderer& r) { return r.RenderStart(nullptr); }, QS_S_OK},
        {"DrawText", [&](LRenderer& r) { r.DrawText(QSW("text"), font, {1, 1}, red); return QS_S_OK; }, QS_S_OK},
        {"FrameRect", [&](LRenderer& r) { r.FrameRect({1, 1, 5, 5}, red, 1.0f); return QS_S_OK; }, QS_S_OK},
        {"FillRect blended", [&](LRenderer& r) { r.FillRect({1, 1, 5, 5}, red, true); return QS_S_OK; }, QS_S_OK},
        {"FillRect set", [&](LRenderer& r) { r.FillRect({1, 1, 5, 5}, red, false); return QS_S_OK; }, QS_S_OK},
        {"FillAndFrameRect",
         [&](LRenderer& r) { r.FillAndFrameRect({1, 1, 5, 5}, red, red, 1.0f); return QS_S_OK; }, QS_S_OK},
        {"FillColorRectList",
         [&](LRenderer& r) { r.FillColorRectList(list, {1, 1}, true); return QS_S_OK; }, QS_S_OK},
        {"DrawLine", [&](LRenderer& r) { r.DrawLine({0, 0}, {9, 9}, red, 1.0f); return QS_S_OK; }, QS_S_OK},
        {"DrawLineSegments",
         [&](LRenderer& r) { r.DrawLineSegments(shape, red, {0, 0}, {1, 1}, true); return QS_S_OK; }, QS_S_OK},
        {"DrawPolyline",
         [&](LRenderer& r) { r.DrawPolyline(shape, red, {0, 0}, {1, 1}, false); return QS_S_OK; }, QS_S_OK},
        {"DrawPolygon",
         [&](LRenderer& r) { r.DrawPolygon(shape, red, {0, 0}, {1, 1}, true); return QS_S_OK; }, QS_S_OK},
        {"FillPolygon",
         [&](LRenderer& r) { r.FillPolygon(shape, red, {0, 0}, {1, 1}, false); return QS_S_OK; }, QS_S_OK},
        {"DrawBitmap", [&](LRenderer& r) { r.DrawBitmap(bitmap, {0, 0, 8, 8}, kResizeTile); return QS_S_OK; },
         QS_S_OK},
        {"DrawContextPart", [&](LRenderer& r) { return r.DrawContextPart(otherContext, {0, 0}, {0, 0, 4, 4}); },
         QS_E_NOTIMPL},
        {"DrawContext", [&](LRenderer& r) { return r.DrawContext(otherContext, {1, 1}); }, QS_E_NOTIMPL},
        {"PushState", [&](LRenderer& r) { r.PushState(); return QS_S_OK; }, QS_S_OK},
        {"PushOrigin", [&](LRenderer& r) { r.PushOrigin({3, 3}); return QS_S_OK; }, QS_S_OK},
        {"PushClipRect",
         [&](LRenderer& r) { r.PushClipRect({2, 2, 5, 5}, {2, 2, 5, 5}, stencil, true); return QS_S_OK; }, QS_S_OK},
        {"SetClipRect", [&](LRenderer& r) { r.SetClipRect({1, 1, 2, 2}); return QS_S_OK; }, QS_S_OK},
        {"Translate", [&](LRenderer& r) { r.Translate({5, 5}); return QS_S_OK; }, QS_S_OK},
        {"PopState", [&](LRenderer& r) { r.PopState(); return QS_S_OK; }, QS_S_OK},
        {"RenderFinish of another context", [&](LRenderer& r) { return r.RenderFinish(otherContext); }, QS_S_OK},
        {"RenderFinish", [&](LRenderer& r) { return r.RenderFinish(mContext); }, QS_S_OK},
        {"RenderFinish with none started", [&](LRenderer& r) { return r.RenderFinish(mContext); }, QS_S_OK},
    };
    // The state is checked after each call, not once at the end, so a change is reported under the
    // name of the call that caused it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*mRenderer), c.result);
        ExpectNothingChanged();
    }
    // Both objects have been through the draw calls above. A flag that is still set shows that
    // none of those calls cleared it.
    EXPECT_TRUE(list.changed);
    EXPECT_TRUE(shape.changed);
}

TEST_F(D3D9Renderer, AnswersItsTypeMeasuresNothingAndLeavesMetricsAsTheCallerSetThem)
{
    // The type is written as a number, so a changed value of kRendererTypeNull would fail here.
    EXPECT_EQ(mRenderer->GetType(), 2);
    const RCPtr<LFont> font = LFont::Get(QSW("DejaVu Sans"), 12.0f, 0);
    // Empty, ordinary and blank text must all measure as the zero rectangle.
    for (const WString& text : {WString(), WString(QSW("Wide text")), WString(QSW(" "))})
        EXPECT_EQ(mRenderer->MeasureText(text, font), FloatRect{});

    // Three different nonzero values, so that zeroing them or swapping two would show. The call
    // still answers QS_S_OK, so success does not mean that the metrics were filled in.
    int32_t lineHeight = 7, top = -5, bottom = 3;
    EXPECT_EQ(mRenderer->GetFontMetrics(font, lineHeight, top, bottom), QS_S_OK);
    EXPECT_EQ(lineHeight, 7);
    EXPECT_EQ(top, -5);
    EXPECT_EQ(bottom, 3);
}

TEST_F(D3D9Renderer, MakesItsOwnContextsWithNoDrawingSurface)
{
    // The cast gives null for a context of any other class, and the assertion then stops the test
    // before the pointer is used.
    const auto* context = dynamic_cast<const LD3D9RenderContextInfo*>(mContext.Get());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetWindow(), mWindow.get());
    EXPECT_FALSE(context->IsOffscreen());
    // The limit is zero even though the context was made with a 16 by 16 viewport.
    EXPECT_EQ(context->GetMaxViewportSize(), (IntPoint{0, 0}));
    EXPECT_TRUE(IsInitialState(context->GetCurrentState()));

    // The out reference takes the new context and lets the previous one go.
    const ConstRCPtr<LRenderContextInfo> previous = mContext;
    // The extra reference in previous keeps the old context alive. Without it the new one could be
    // allocated at the same address, and the comparison of pointers would mean nothing.
    ASSERT_EQ(mRenderer->InitRenderContextInfo({0, 0, 3, 5}, nullptr, true, mContext), QS_S_OK);
    EXPECT_NE(mContext.Get(), previous.Get());
    EXPECT_TRUE(mContext->IsOffscreen());
    EXPECT_EQ(mContext->GetWindow(), nullptr);
    EXPECT_EQ(mContext->GetViewport(), (IntRect{0, 0, 3, 5}));
}

TEST_F(D3D9Renderer, PlaysTheTestSceneWithoutEffect)
{
    const TestSupport::TestScene scene = TestSupport::MakeTestScene();
    // Start and finish both report success around the scene, although nothing becomes active
    // between them.
    EXPECT_EQ(mRenderer->RenderStart(mContext), QS_S_OK);
    TestSupport::PlayTestScene(scene, *mRenderer);
    EXPECT_EQ(mRenderer->RenderFinish(mContext), QS_S_OK);
    ExpectNothingChanged();
    // Playing the scene must leave its colour lists marked as changed, just as the single calls
    // did.
    for (const auto& list : scene.lists)
        EXPECT_TRUE(list.changed);
}

} // namespace D3D9RendererTests
} // namespace QS
