// Painting a dirty region of many rectangles: each control walks only the rectangles
// that meet its clip, plain fills go down without clips, and hooks the control's class
// does not have are not called. The picture must be what painting the whole window
// gives inside the region and untouched outside it, on the frame-buffer renderer, for
// trees of see-through looks, images, hooks that fill past their control, controls
// reaching out of their parents and non-clipping controls on top. On the recording
// renderer: a control that reaches out of its parent's clip decides whether it draws
// from the whole region, and a control without hooks is clipped for none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Renderer/Gdi/GDIRenderContextInfo.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/RecordingRenderer.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestControl.h"

namespace QS {
namespace ControlPaintingRegionTests {

using TestSupport::Image;
using TestSupport::LRecordingRenderer;
using TestSupport::TestApplication;

Color FromArgb(uint32_t argb)
{
    Color color;
    color.SetFromARGB(argb);
    return color;
}

RCPtr<LLayoutDescriptor> Layout(bool clip, int32_t zOrder = 0)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    layoutRCPtr->clip = clip;
    layoutRCPtr->zOrder = zOrder;
    return layoutRCPtr;
}

RCPtr<LVisualPartDescriptor> SolidPart(uint32_t argb)
{
    const RCPtr<LColorizer> colorizerRCPtr = LColorizer::Create(FromArgb(argb), LColorizer::kSolid, Color(), 0, 0, 0, 0);
    return LVisualPartDescriptor::CreateColorizer(colorizerRCPtr, 1, 1, LVisualPartDescriptor::kStretch, 1.0f,
                                                  ImageRef());
}

// A look of one client part filling the control, inset on the left and top.
RCPtr<LLook> PlainLook(const RCPtr<LVisualPartDescriptor>& partRCPtr, int32_t inset)
{
    DockPlacement placement;
    placement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    placement.offsetLeft = inset;
    placement.offsetTop = inset;
    return LLook::Create(
        LLookDescriptor::Create(LLookDescriptorBase::Create(LDockedPart::Create(partRCPtr, placement), nullptr, nullptr)),
        false);
}

// A control with looks and no hooks of its own.
class LPlainControl : public TestSupport::LTestControl {
public:
    using TestSupport::LTestControl::LTestControl;

    template <class T = LPlainControl>
    static RCPtr<T> Make(const RCPtr<LControl>& parentRCPtr, const char* name, const DoubleRect& rect,
                         const RCPtr<LLayoutDescriptor>& layoutRCPtr)
    {
        RCPtr<T> controlRCPtr(new T(WString(name)));
        controlRCPtr->Place(layoutRCPtr, rect);
        if (parentRCPtr)
            controlRCPtr->SetParent(parentRCPtr);
        return controlRCPtr;
    }

    void AddSizedLook(const RCPtr<LLook>& lookRCPtr, float weight)
    {
        lookRCPtr->SetSize(RoundHalfAway<int32_t>(mRect.width), RoundHalfAway<int32_t>(mRect.height));
        SetLookWeight(static_cast<uint32_t>(AddLook(lookRCPtr)), weight, false);
    }
    void SetTestOpacity(float opacity) { mOpacity = opacity; }
};

// Hooks that fill past the control's own area on both sides: the clips keep them in.
class LHookControl : public LPlainControl {
public:
    using LPlainControl::LPlainControl;

    Result DrawClientContent(LRenderer& renderer) override
    {
        renderer.FillRect({-4, -4, RoundHalfAway<int32_t>(mRect.width) + 8, RoundHalfAway<int32_t>(mRect.height) / 2 + 4},
                          contentColor, true);
        return QS_S_OK;
    }
    Result DrawOverChildren(LRenderer& renderer) override
    {
        renderer.FillRect({RoundHalfAway<int32_t>(mRect.width) / 3, -6, 3, RoundHalfAway<int32_t>(mRect.height) + 12},
                          overColor, true);
        return QS_S_OK;
    }

    Color contentColor;
    Color overColor;
};

// --- Whole window against dirty regions ------------------------------------------------------

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr uint32_t kUntouched = 0xFFFF00FFu;

// A random tree: an opaque top control, clipping controls two levels deep (some reaching
// out of their parents, some scrolled), with see-through plain fills, centred fills,
// images and hooks, two looks at half weight on leaves, and non-clipping leaves on top.
// A non-clipping control has no descendants, and every control above one has a single
// look: the list of controls drawn on top is then the same whether their parents draw
// or only hand them on.
class RandomTree {
public:
    explicit RandomTree(uint32_t seed) : mRandom(seed)
    {
        mTopRCPtr = LPlainControl::Make(nullptr, "top", {0, 0, kWidth, kHeight}, Layout(true));
        mTopRCPtr->AddSizedLook(PlainLook(SolidPart(0xFF203040u), 0), 1.0f);
        for (int32_t i = 0; i < 4; ++i) {
            const RCPtr<LPlainControl> childRCPtr = MakeControl(mTopRCPtr, "child", 1, Between(0, 3));
            const int32_t grandChildren = Between(0, 3);
            for (int32_t j = 0; j < grandChildren; ++j)
                MakeControl(childRCPtr, "grandchild", 2, 0);
            if (Between(0, 2) == 0)
                MakeOverlay(childRCPtr);
        }
        MakeOverlay(mTopRCPtr);
    }

    const RCPtr<LPlainControl>& Top() const { return mTopRCPtr; }

    int32_t Between(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(mRandom); }

    // 1 to 6 rectangles anywhere in the window, some past its edges.
    LRegion RandomRegion()
    {
        LRegion region;
        const int32_t count = Between(1, 6);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x = Between(-10, kWidth);
            const int32_t y = Between(-10, kHeight);
            region.AddRect({x, y, x + Between(1, 50), y + Between(1, 40)});
        }
        return region;
    }

private:
    uint32_t RandomColor(bool opaque)
    {
        const uint32_t alpha = opaque ? 0xFFu : static_cast<uint32_t>(Between(0x30, 0xD0));
        return alpha << 24 | static_cast<uint32_t>(Between(0, 0xFFFFFF));
    }
    RCPtr<LLook> RandomLook()
    {
        switch (Between(0, 2)) {
        case 0:
            return PlainLook(SolidPart(RandomColor(false)), Between(0, 3));
        case 1: {
            const RCPtr<LColorizer> colorizerRCPtr =
                LColorizer::Create(FromArgb(RandomColor(false)), LColorizer::kSolid, Color(), 0, 0, 0, 0);
            return PlainLook(LVisualPartDescriptor::CreateColorizer(colorizerRCPtr, Between(4, 30), Between(4, 30),
                                                                    LVisualPartDescriptor::kCenter, 1.0f, ImageRef()),
                             0);
        }
        default: {
            // An image: drawn inside a clip of each dirty rectangle.
            RCPtr<LLook> lookRCPtr = PlainLook(SolidPart(0xFF000000u), 0);
            lookRCPtr->SetBitmapPart(LBitmap::CreateGradientFilledBitmap({7, 5}, FromArgb(RandomColor(false)),
                                                                         FromArgb(RandomColor(true)), {0, 0}, {7, 5},
                                                                         false),
                                     LVisualPartDescriptor::kStretch);
            return lookRCPtr;
        }
        }
    }
    DoubleRect RandomRect(const LControl& parent)
    {
        const int32_t w = RoundHalfAway<int32_t>(parent.GetRect().width);
        const int32_t h = RoundHalfAway<int32_t>(parent.GetRect().height);
        // Now and then reaching out of the parent.
        return {static_cast<double>(Between(-w / 4, w * 3 / 4)), static_cast<double>(Between(-h / 4, h * 3 / 4)),
                static_cast<double>(Between(8, w * 2 / 3 + 8)), static_cast<double>(Between(8, h * 2 / 3 + 8))};
    }
    RCPtr<LPlainControl> MakeControl(const RCPtr<LPlainControl>& parentRCPtr, const char* name, int32_t depth,
                                     int32_t scrolled)
    {
        const bool hooks = Between(0, 1) == 1;
        RCPtr<LPlainControl> controlRCPtr =
            hooks ? RCPtr<LPlainControl>(LPlainControl::Make<LHookControl>(parentRCPtr, name, RandomRect(*parentRCPtr),
                                                                          Layout(true)))
                  : LPlainControl::Make(parentRCPtr, name, RandomRect(*parentRCPtr), Layout(true));
        if (hooks) {
            auto& hookControl = static_cast<LHookControl&>(*controlRCPtr);
            hookControl.contentColor = FromArgb(RandomColor(false));
            hookControl.overColor = FromArgb(RandomColor(false));
        }
        // Leaves may blend two looks; a control with children keeps to one.
        const bool twoLooks = depth == 2 && Between(0, 2) == 0;
        controlRCPtr->AddSizedLook(RandomLook(), twoLooks ? 0.5f : 1.0f);
        if (twoLooks)
            controlRCPtr->AddSizedLook(RandomLook(), 0.5f);
        if (Between(0, 3) == 0)
            controlRCPtr->SetTestOpacity(0.6f);
        if (Between(0, 3) == 0) {
            // The look drawn only inside a region of its own.
            LRegion lookRegion;
            for (int32_t i = Between(1, 3); i > 0; --i) {
                const int32_t x = Between(0, 20);
                const int32_t y = Between(0, 20);
                lookRegion.AddRect({x, y, x + Between(1, 30), y + Between(1, 30)});
            }
            controlRCPtr->SetLookRegion(0, lookRegion);
        }
        if (scrolled == 0)
            controlRCPtr->SetTestScrollOffset({static_cast<double>(Between(0, 6)), static_cast<double>(Between(0, 6))});
        return controlRCPtr;
    }
    void MakeOverlay(const RCPtr<LPlainControl>& parentRCPtr)
    {
        RCPtr<LPlainControl> overlayRCPtr =
            LPlainControl::Make(parentRCPtr, "overlay", RandomRect(*parentRCPtr), Layout(false, Between(0, 2)));
        overlayRCPtr->AddSizedLook(RandomLook(), 1.0f);
    }

    std::mt19937 mRandom;
    RCPtr<LPlainControl> mTopRCPtr;
};

class ControlPaintingRegionTest : public testing::Test {
protected:
    void SetUp() override
    {
        mWindow.services.clientSize = {kWidth, kHeight};
        ASSERT_EQ(mRendererRCPtr->InitRenderContextInfo({0, 0, kWidth, kHeight}, nullptr, true, mContextRCPtr),
                  QS_S_OK);
    }
    void TearDown() override { mWindow.rootRCPtr->SetRootControl(nullptr); }

    // The window's paint of the region over a picture of kUntouched.
    Image Paint(const RCPtr<LControl>& topRCPtr, const LRegion& region)
    {
        if (mWindow.rootRCPtr->GetRootControl().Get() != topRCPtr.Get())
            mWindow.rootRCPtr->SetRootControl(topRCPtr);
        mRendererRCPtr->RenderStart(mContextRCPtr);
        mRendererRCPtr->FillRect({0, 0, kWidth, kHeight}, FromArgb(kUntouched), false);
        mWindow.rootRCPtr->Paint(region);
        EXPECT_TRUE(mContextRCPtr->GetStateStack().empty());
        mRendererRCPtr->RenderFinish(mContextRCPtr);
        return TestSupport::ImageFromBitmap(
            dynamic_cast<const LGDIRenderContextInfo&>(*mContextRCPtr).GetDrawingSurface()->GetBitmap());
    }

    RCPtr<TestApplication> mAppRCPtr{new TestApplication};
    RCPtr<LRenderer> mRendererRCPtr = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
    TestSupport::TestWindow& mWindow = mAppRCPtr->OpenWindow(mRendererRCPtr);
    ConstRCPtr<LRenderContextInfo> mContextRCPtr;
};

TEST_F(ControlPaintingRegionTest, ADirtyRegionGetsWhatTheWholeWindowShowsThereAndNothingElse)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("tree " + std::to_string(seed));
        RandomTree tree(seed);
        LRegion whole;
        whole.AddRect({0, 0, kWidth, kHeight});
        const Image all = Paint(tree.Top(), whole);
        for (int32_t i = 0; i < 6; ++i) {
            const LRegion region = tree.RandomRegion();
            Image expected = TestSupport::FilledImage(kWidth, kHeight, kUntouched);
            for (const RegionRect& rect : region) {
                for (int32_t y = std::max(rect.top, 0); y < std::min(rect.bottom, kHeight); ++y) {
                    for (int32_t x = std::max(rect.left, 0); x < std::min(rect.right, kWidth); ++x)
                        expected.pixels[static_cast<size_t>(y) * kWidth + x] = all.At(x, y);
                }
            }
            ASSERT_TRUE(TestSupport::ImagesMatch(Paint(tree.Top(), region), expected,
                                                 TestSupport::CompareOptions().Name(
                                                     "region-" + std::to_string(seed) + "-" + std::to_string(i))));
        }
    }
}

// --- Structure on the recording renderer ---------------------------------------------------

class ControlPaintingRegionCallsTest : public testing::Test {
protected:
    void SetUp() override
    {
        mWindow.services.clientSize = {100, 80};
        mContextRCPtr = mRendererRCPtr->MakeContext({0, 0, 100, 80});
        mRendererRCPtr->RenderStart(mContextRCPtr);
    }
    void TearDown() override
    {
        EXPECT_TRUE(mContextRCPtr->GetStateStack().empty());
        mRendererRCPtr->RenderFinish(mContextRCPtr);
    }

    RCPtr<TestApplication> mAppRCPtr{new TestApplication};
    TestSupport::TestWindow& mWindow = mAppRCPtr->OpenWindow();
    RCPtr<LRecordingRenderer> mRendererRCPtr = mWindow.rendererRCPtr;
    ConstRCPtr<LRenderContextInfo> mContextRCPtr;
};

TEST_F(ControlPaintingRegionCallsTest, AControlReachingOutOfItsParentsClipDrawsAsTheWholeRegionHasIt)
{
    // "box" reaches right out of "parent"; one dirty rectangle meets it only out there,
    // where nothing of it shows, and another meets the parent alone. Drawn all the same,
    // as the whole region has it, "box" hands "floating" on once per look of "inner"
    // (whose child "holder" draws once under each); passed over, it would hand it on
    // once.
    const auto make = [](const RCPtr<LControl>& parentRCPtr, const char* name, const DoubleRect& rect,
                         bool clip, int32_t looks) {
        RCPtr<LPlainControl> controlRCPtr = LPlainControl::Make(parentRCPtr, name, rect, Layout(clip));
        for (int32_t i = 0; i < looks; ++i)
            controlRCPtr->AddSizedLook(PlainLook(SolidPart(0x80808080u), 0), 1.0f / static_cast<float>(looks));
        return controlRCPtr;
    };
    RCPtr<LPlainControl> topRCPtr = make(nullptr, "top", {0, 0, 100, 80}, true, 1);
    RCPtr<LPlainControl> parentRCPtr = make(topRCPtr, "parent", {10, 10, 30, 30}, true, 1);
    RCPtr<LPlainControl> boxRCPtr = make(parentRCPtr, "box", {20, 0, 40, 10}, true, 1);
    RCPtr<LPlainControl> innerRCPtr = make(boxRCPtr, "inner", {0, 0, 40, 10}, true, 2);
    RCPtr<LPlainControl> holderRCPtr = make(innerRCPtr, "holder", {0, 0, 40, 10}, true, 1);
    RCPtr<LPlainControl> floatingRCPtr = make(holderRCPtr, "floating", {0, 0, 5, 5}, false, 1);

    LRegion dirty;
    dirty.AddRect({12, 30, 20, 38}); // the parent, below the box
    dirty.AddRect({50, 10, 60, 20}); // the box, right of the parent
    RCPtrArray<LControl> deferred;
    ASSERT_EQ(topRCPtr->DrawChildren(*mRendererRCPtr, dirty, deferred, false), QS_S_OK);
    ASSERT_EQ(deferred.GetCount(), 2u);
    EXPECT_EQ(deferred[0].Get(), floatingRCPtr.Get());
    EXPECT_EQ(deferred[1].Get(), floatingRCPtr.Get());
}

TEST_F(ControlPaintingRegionCallsTest, OnlyHooksOfTheControlsClassAreCalledAndClipped)
{
    // Clips pushed by each of two paints: the control's own, then one per hook and dirty
    // rectangle. The base hooks are reached once each, at the first rectangle of the
    // first paint, and known for what they are from then on.
    struct Case {
        const char* name;
        bool hooks;
        size_t clips[2];
    };
    const Case kCases[] = {
        {"a control without hooks of its own", false, {1 + 2, 1}},
        {"a control with both hooks", true, {1 + 2 * 3, 1 + 2 * 3}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LPlainControl> topRCPtr = LPlainControl::Make(nullptr, "top", {0, 0, 100, 80}, Layout(true));
        RCPtr<LPlainControl> controlRCPtr =
            c.hooks ? RCPtr<LPlainControl>(LPlainControl::Make<LHookControl>(topRCPtr, "c", {10, 10, 50, 50},
                                                                            Layout(true)))
                    : LPlainControl::Make(topRCPtr, "c", {10, 10, 50, 50}, Layout(true));
        LRegion dirty;
        dirty.AddRect({0, 0, 20, 20});
        dirty.AddRect({30, 30, 40, 40});
        dirty.AddRect({50, 0, 70, 20});
        for (int paint = 0; paint < 2; ++paint) {
            mRendererRCPtr->ClearCalls();
            RCPtrArray<LControl> deferred;
            ASSERT_EQ(controlRCPtr->DrawChildren(*mRendererRCPtr, dirty, deferred, false), QS_S_OK);
            EXPECT_EQ(mRendererRCPtr->CallTexts({"PushClipRect"}).size(), c.clips[paint]);
            EXPECT_EQ(mRendererRCPtr->CallTexts({"FillRect"}).size(), c.hooks ? 6u : 0u);
            EXPECT_TRUE(mRendererRCPtr->PushesAndPopsBalance());
        }
    }
}

} // namespace ControlPaintingRegionTests
} // namespace QS
