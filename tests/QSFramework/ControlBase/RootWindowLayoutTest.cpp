// The root window's layout half: its root control, the display scale, the controls
// waiting for layout, and the dirty region.
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace RootWindowLayoutTests {

using TestSupport::ControlSpec;
using TestSupport::FixedLayout;
using TestSupport::TestApplication;

// Points at the running test's counter, or is null while nothing is counted. The counter is a
// local of the test, so the pointer has to be cleared before a watcher can die after that test has
// returned.
int* gDestroyed = nullptr;

// Counts its own destruction and records each scale change it is told of. The trees built here use
// it for root and child alike, which is what makes the static_casts to it in the scale test valid.
class LScaleWatcher : public LControl {
public:
    using LControl::LControl;
    ~LScaleWatcher() override
    {
        if (gDestroyed != nullptr)
            ++*gDestroyed;
    }
    void OnScaleChanged(float oldScale, float newScale) override
    {
        // x holds the old scale and y the new one, so a step from 1 to 1.5 is stored as {1.0,
        // 1.5}.
        scaleChanges.push_back({oldScale, newScale});
        LControl::OnScaleChanged(oldScale, newScale);
    }
    std::vector<FloatPoint> scaleChanges;
};

// Copies the region in its own iteration order, so a comparison checks the order of the rectangles
// as well as their edges.
std::vector<RegionRect> Rects(const LRegion& region)
{
    std::vector<RegionRect> rects;
    for (const RegionRect& rect : region)
        rects.push_back(rect);
    return rects;
}

class RootWindowLayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        mAppRCPtr = new TestApplication;
        // Has to come before any MakeRoot: the child is given only as a descriptor naming this
        // class, and the factory finds the creator by that name.
        mAppRCPtr->GetControlFactory()->RegisterControlClass(WString(QSW("Test.Watcher")),
                                                             &LControl::Create<LScaleWatcher>);
        mWindow = &mAppRCPtr->OpenWindow();
    }
    void TearDown() override
    {
        // Cleared first, because releasing the application below can destroy watchers while the
        // counter they would increment is already out of scope.
        gDestroyed = nullptr;
        mWindow = nullptr;
        mAppRCPtr = nullptr;
        // Checked last, once the fixture's application reference is gone, so that what it kept
        // alive no longer counts.
        EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
    }

    RCPtr<LControl> MakeRoot() { return MakeRoot(mWindow->rootRCPtr); }
    // Takes the window as a parameter so that a test can build a tree for a window of its own.
    // Each tree holds two watchers, root and child, so a whole tree dying adds 2 to the counter.
    static RCPtr<LControl> MakeRoot(const RCPtr<LRootWindow>& windowRCPtr)
    {
        RCPtr<LControl> rootRCPtr;
        LControl::Create<LScaleWatcher>(
            rootRCPtr, nullptr,
            ControlSpec(QSW("Test.Watcher"), QSW("root"))
                .Child(ControlSpec(QSW("Test.Watcher"), QSW("child")).Layout(FixedLayout(10, 10, 100, 40)))
                .Build(),
            windowRCPtr);
        return rootRCPtr;
    }

    RCPtr<TestApplication> mAppRCPtr;
    TestSupport::TestWindow* mWindow = nullptr;
};

TEST_F(RootWindowLayoutTest, TheRootControlIsPlacedReplacedAndReleasedWithTheWindow)
{
    int destroyed = 0;
    gDestroyed = &destroyed;
    RCPtr<LControl> firstRCPtr;
    {
        RCPtr<LRootWindow> windowRCPtr(new LRootWindow(nullptr, &mWindow->services));
        firstRCPtr = MakeRoot(windowRCPtr);
        EXPECT_EQ(windowRCPtr->SetRootControl(firstRCPtr), QS_S_OK);
        EXPECT_EQ(firstRCPtr->GetRect(), (DoubleRect{0, 0, 640, 480}));
        EXPECT_EQ(windowRCPtr->GetRootControl().Get(), firstRCPtr.Get());

        // Only the window holds this second tree, whereas firstRCPtr still holds the first. The
        // replaced root is therefore detached and hidden, but its destructor has not run and the
        // count stays 0.
        windowRCPtr->SetRootControl(MakeRoot(windowRCPtr));
        EXPECT_TRUE(firstRCPtr->GetRootWindow().IsNull()) << "the old root was destroyed";
        EXPECT_FALSE(firstRCPtr->GetLayout()->visible);
        EXPECT_EQ(destroyed, 0);
    }
    // The window and its root control hold each other; the window's last outside
    // reference cuts that, and the second tree goes with the window.
    EXPECT_EQ(destroyed, 2);
    // The last reference to the first tree: its two watchers bring the count from 2 to 4.
    firstRCPtr = nullptr;
    EXPECT_EQ(destroyed, 4);
    gDestroyed = nullptr;
}

TEST_F(RootWindowLayoutTest, ALayoutAskedForTwiceInARowIsQueuedOnce)
{
    RCPtr<LControl> rootRCPtr = MakeRoot();
    mWindow->rootRCPtr->SetRootControl(rootRCPtr);
    const RCPtr<LRootWindow>& windowRCPtr = mWindow->rootRCPtr;
    RCPtr<LControl> childRCPtr = rootRCPtr->GetChild(QSW("child"));
    EXPECT_EQ(windowRCPtr->RequestLayout(nullptr), QS_E_INVALIDARG);
    // The return value is the queue's length after the call. A repeat of the newest entry adds
    // nothing, but root, child, root gives 1, 2, 3: an earlier entry for the same control does not
    // stop a new one.
    EXPECT_EQ(windowRCPtr->RequestLayout(rootRCPtr), 1);
    EXPECT_EQ(windowRCPtr->RequestLayout(rootRCPtr), 1);
    EXPECT_EQ(windowRCPtr->RequestLayout(childRCPtr), 2);
    EXPECT_EQ(windowRCPtr->RequestLayout(rootRCPtr), 3);
    // The argument caps how many entries are handled and the result says how many were: 2 of the 3
    // here, then the remaining 1, then 0 from an empty queue.
    EXPECT_EQ(windowRCPtr->ProcessPendingLayouts(2), 2);
    EXPECT_EQ(windowRCPtr->GetPendingLayoutCount(), 1u);
    EXPECT_EQ(windowRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max()), 1);
    EXPECT_EQ(windowRCPtr->ProcessPendingLayouts(5), 0);
}

TEST_F(RootWindowLayoutTest, ANewDpiRescalesTheTreeOnTheNextLayoutPass)
{
    RCPtr<LControl> rootRCPtr = MakeRoot();
    const RCPtr<LRootWindow>& windowRCPtr = mWindow->rootRCPtr;
    windowRCPtr->SetRootControl(rootRCPtr);
    RCPtr<LControl> childRCPtr = rootRCPtr->GetChild(QSW("child"));
    ASSERT_EQ(childRCPtr->GetRect(), (DoubleRect{10, 10, 100, 40}));

    // 96 DPI is scale 1, which the window already has, so no control is notified.
    windowRCPtr->SetDpi(96, 96);
    EXPECT_TRUE(static_cast<LScaleWatcher&>(*rootRCPtr).scaleChanges.empty()) << "unchanged";
    windowRCPtr->SetDpi(144, 144);
    EXPECT_EQ(windowRCPtr->GetScale(), 1.5f);
    // Both controls hear of the new scale, 144 / 96 = 1.5, inside SetDpi itself; the rectangles
    // are checked only after the layout pass below.
    EXPECT_EQ(static_cast<LScaleWatcher&>(*rootRCPtr).scaleChanges, (std::vector<FloatPoint>{{1.0f, 1.5f}}));
    EXPECT_EQ(static_cast<LScaleWatcher&>(*childRCPtr).scaleChanges, (std::vector<FloatPoint>{{1.0f, 1.5f}}));
    windowRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
    // Each value of the child's fixed layout times 1.5: 10 becomes 15, 100 becomes 150 and 40
    // becomes 60.
    EXPECT_EQ(childRCPtr->GetRect(), (DoubleRect{15, 15, 150, 60}));
}

TEST_F(RootWindowLayoutTest, InvalidationsAreCutToTheClientArea)
{
    // rect is given as position and size, dirty as left, top, right and bottom edges.
    struct Case {
        const char* name;
        IntRect rect;
        std::vector<RegionRect> dirty;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // In the sixth row 100 + kMax does not fit 32 bits, yet the result must still be cut to 640 by
    // 480. In the last row the right edge is the minimum plus the maximum, -1, so the rectangle
    // ends just left of the window and nothing is dirty.
    const Case kCases[] = {
        {"inside", {10, 20, 30, 40}, {{10, 20, 40, 60}}},
        {"over the right edge", {600, 0, 100, 10}, {{600, 0, 640, 10}}},
        {"left of the window", {-50, 0, 50, 10}, {}},
        {"above the window", {0, -10, 10, 10}, {}},
        {"no width", {5, 5, 0, 10}, {}},
        {"edges past the 32-bit range", {100, 100, kMax, kMax}, {{100, 100, 640, 480}}},
        {"from far left across the window", {std::numeric_limits<int32_t>::min(), 0, kMax, 1}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so the recorded calls are cleared here, and the take below
        // leaves the region empty for the next case.
        mWindow->services.invalidations.clear();
        mWindow->rootRCPtr->InvalidateRect(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        LRegion taken;
        mWindow->rootRCPtr->TakeDirtyRegion(taken);
        EXPECT_EQ(Rects(taken), c.dirty);
        // The window's services must be asked for the cut rectangle, not the one passed in: 600 to
        // 640 arrives as x 600, width 40. When nothing is left after cutting, they must not be
        // called at all.
        std::vector<IntRect> asked;
        for (const RegionRect& r : c.dirty)
            asked.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
        EXPECT_EQ(mWindow->services.invalidations, asked);
    }
}

TEST_F(RootWindowLayoutTest, TakingTheDirtyRegionEmptiesItAndCoversTheWindowAfterASizeChange)
{
    const RCPtr<LRootWindow>& windowRCPtr = mWindow->rootRCPtr;
    windowRCPtr->InvalidateRect(0, 0, 10, 10);
    LRegion taken;
    // A leftover from the caller, which the take must replace rather than add to.
    taken.AddRect({500, 500, 501, 501});
    windowRCPtr->TakeDirtyRegion(taken);
    EXPECT_EQ(Rects(taken), (std::vector<RegionRect>{{0, 0, 10, 10}}));
    // With nothing invalidated since, the take also has to empty the caller's region, which still
    // holds the previous rectangle.
    windowRCPtr->TakeDirtyRegion(taken);
    EXPECT_TRUE(taken.IsEmpty());

    windowRCPtr->SetWholeWindowDirty();
    windowRCPtr->TakeDirtyRegion(taken);
    EXPECT_EQ(Rects(taken), (std::vector<RegionRect>{{0, 0, 640, 480}}));
    windowRCPtr->TakeDirtyRegion(taken);
    EXPECT_TRUE(taken.IsEmpty()) << "the flag is used once";
}

} // namespace RootWindowLayoutTests
} // namespace QS
