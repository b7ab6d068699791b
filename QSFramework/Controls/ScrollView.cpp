/*
 * Scrolls a control's content with two optional bars, keeping client extent, bar visibility, bar
 * ranges and scroll offset in step. A changed extent leads to UpdateScrollBars, which decides
 * which bars are needed, sizes them and then sets their ranges. A bar's value change comes back
 * through OnScrollBarValueChange and becomes the scroll offset; in the other direction ScrollCache
 * writes the offset to the bars with their notification suspended. These paths meet, so guard
 * flags and the equality test in SetClientExtent keep them from looping. Bar thicknesses are
 * stored unscaled and multiplied by the scale on use.
 */
#include "QSFramework/Controls/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ObjectBase/FlagScope.h"

namespace QS {

namespace {

// Extents closer than this on both axes count as unchanged in SetClientExtent.
constexpr double kExtentEpsilon = 2.220446049250313e-15;
constexpr double kUnbounded = 4503599627370496.0; // 2^52: every whole double below it
constexpr uint32_t kShiftModifier = 0x08;
constexpr uint32_t kAltModifier = 0x40;

// Registering, finding and suspending the bars' handler all use this one interned pointer.
const WChar* ValueChangeId()
{
    static const WChar* const id = InternNotificationId(QSW("NID_VALUE_CHANGE"));
    return id;
}

double Along(const DoublePoint& point, int32_t axis) { return axis == 0 ? point.x : point.y; }

// A bar counts as shown by its own flag and area, whatever its ancestors show.
bool IsShown(const RCPtr<LScrollbar>& barRCPtr) { return barRCPtr && barRCPtr->IsVisible(false); }

// A child without a layout counts as not docked, and so as scrolling content.
bool DockedOn(const LControl& child, int32_t axis)
{
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = child.GetLayout();
    return layoutRCPtr && layoutRCPtr->docked[axis];
}

// Added in 64 bits and clamped: 2147483647 plus 10 stays 2147483647 instead of wrapping to a
// negative extent.
int32_t SaturatedSum(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The sum is made in double, so a large margin cannot overflow it. A negative margin may take the
// result below 0, which asks for no bar.
double ExtentWithMargin(int32_t childrenExtent, int32_t margin)
{
    return std::clamp(static_cast<double>(childrenExtent) + margin, -kUnbounded, kUnbounded);
}

} // namespace

LScrollView::LScrollView(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LScrollView::~LScrollView() = default;

void LScrollView::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    // Before initialisation has finished, notifications go straight to the base.
    if (IsInitialized() && mScrollViewHandlerRCPtr &&
        mScrollViewHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LScrollView::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mScrollViewHandlerRCPtr)
        mScrollViewHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

// --- Creation and skin changes ---------------------------------------------------------------

Result LScrollView::Initialize()
{
    const Result result = LControl::Initialize();
    if (result < 0)
        return result;
    // Must exist before ReadScrollBarMetrics runs, which registers the bars with it.
    mScrollViewHandlerRCPtr = new LNotificationHandler<LScrollView>(this);
    mCornerRCPtr = GetChild(QSW("corner"));
    mHorizontalBarRCPtr = RCPtr<LScrollbar>::Downcast(GetChild(QSW("hBar")));
    mVerticalBarRCPtr = RCPtr<LScrollbar>::Downcast(GetChild(QSW("vBar")));
    return ReadScrollBarMetrics(!IsInitialized());
}

// Finds how thick each bar is when shown, from the corner's layout first and from the bars' own
// layouts where that gives nothing, then brings the bars up to date. The failing return comes
// before the registration, so after it a bar can exist without a handler; SetBarValueQuietly
// allows for that.
Result LScrollView::ReadScrollBarMetrics(bool registerBars)
{
    if (mCornerRCPtr) {
        const RCPtr<LLayoutDescriptor>& layoutRCPtr = mCornerRCPtr->GetLayout();
        if (layoutRCPtr) {
            // The layout keeps sizes unscaled; a sibling's rectangle is in display pixels.
            const double scale = GetScale();
            // The corner's width is the vertical bar's thickness and its height the horizontal
            // bar's, hence this order by axis.
            double* const sizes[2] = {&mVerticalBarWidth, &mHorizontalBarHeight};
            for (int32_t axis = 0; axis < 2; ++axis) {
                const LLayoutDescriptor::SizeRecord& size = layoutRCPtr->size[axis];
                switch (size.reference) {
                case SizeReference::Self:
                    *sizes[axis] = size.absOffset;
                    break;
                case SizeReference::SiblingWidth:
                case SizeReference::SiblingHeight:
                    // A sibling 34 display pixels wide at scale 2, with a relative offset of 1 and
                    // no absolute one, gives 17 unscaled; UpdateScrollBars multiplies it back to
                    // 34. If the sibling is missing, the earlier thickness stands.
                    if (const RCPtr<LControl>& siblingRCPtr = GetChild(size.name)) {
                        const DoubleRect& rect = siblingRCPtr->GetRect();
                        const double measure = size.reference == SizeReference::SiblingWidth ? rect.width : rect.height;
                        *sizes[axis] = size.relOffset * measure / scale + size.absOffset;
                    }
                    break;
                default:
                    // A width that follows the view itself cannot be a bar's thickness.
                    if (axis == 0)
                        return QS_E_FAIL;
                    break;
                }
            }
        }
    } else {
        // Cleared so that the fallback below reads the thickness from the bars instead of keeping
        // one from an earlier corner.
        mVerticalBarWidth = 0.0;
        mHorizontalBarHeight = 0.0;
    }
    // A horizontal bar is as thick as it is high, so its y size is read; for the vertical bar it
    // is the x size.
    if (mHorizontalBarRCPtr && mHorizontalBarHeight == 0.0 && mHorizontalBarRCPtr->GetLayout())
        mHorizontalBarHeight = mHorizontalBarRCPtr->GetLayout()->size[1].absOffset;
    if (mVerticalBarRCPtr && mVerticalBarWidth == 0.0 && mVerticalBarRCPtr->GetLayout())
        mVerticalBarWidth = mVerticalBarRCPtr->GetLayout()->size[0].absOffset;

    if (registerBars) {
        for (const RCPtr<LScrollbar>* barRCPtr : {&mHorizontalBarRCPtr, &mVerticalBarRCPtr}) {
            if (*barRCPtr)
                mScrollViewHandlerRCPtr->RegisterForNotification(&LScrollView::OnScrollBarValueChange, *barRCPtr,
                                                                 ValueChangeId(), 0);
        }
    }
    UpdateScrollBars();
    return QS_S_OK;
}

Result LScrollView::ReadCreateParams()
{
    const Result result = LControl::ReadCreateParams();
    // Without create parameters the mode and margins set through SetAutoClientExtent stay in
    // force; with them the margins go back to 0.
    if (mDescriptorRCPtr && mDescriptorRCPtr->GetCreateParams()) {
        int32_t mode = 0;
        WString text;
        // The mode is a pair of bits, 1 for x and 2 for y: with only the y parameter true it is 2,
        // with both it is 3.
        if (GetParamText(QSW("AUTO_CLIENT_EXTENT_X"), text) && IsTrueText(text))
            mode |= 1;
        if (GetParamText(QSW("AUTO_CLIENT_EXTENT_Y"), text) && IsTrueText(text))
            mode |= 2;
        mAutoClientExtentMode = mode;
        mAutoClientExtentMarginX = 0;
        mAutoClientExtentMarginY = 0;
    }
    ApplyAutoClientExtent();
    return result;
}

Result LScrollView::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    // While this flag is up, SetScrollBarShown writes sizes even if the shown state looks
    // unchanged, and on an initialised view EndUpdateScrollCache leaves out its own refresh.
    LFlagScope applying(mApplyingDescriptor);
    if (!IsInitialized())
        return LControl::ApplyDescriptor(descriptorRCPtr);

    // The children leave and come back while the base runs: the extent must not follow
    // them out.
    const int32_t mode = mAutoClientExtentMode;
    mAutoClientExtentMode = 0;
    Result result;
    // The mode has to come back on both ways out; otherwise a throwing base would leave the
    // automatic extent switched off.
    try {
        result = LControl::ApplyDescriptor(descriptorRCPtr);
    } catch (...) {
        mAutoClientExtentMode = mode;
        throw;
    }
    mAutoClientExtentMode = mode;
    // The thicknesses may differ after the change, so they are read before the extent and the bars
    // are worked out; the bars are not registered again here.
    ReadScrollBarMetrics(false);
    ApplyAutoClientExtent();
    UpdateScrollBars();
    EndUpdateScrollCache();
    return result;
}

// --- Client extent ---------------------------------------------------------------------------

Result LScrollView::SetAutoClientExtent(int32_t mode, int32_t marginX, int32_t marginY)
{
    mAutoClientExtentMode = mode;
    mAutoClientExtentMarginX = marginX;
    mAutoClientExtentMarginY = marginY;
    ApplyAutoClientExtent();
    return QS_S_OK;
}

Result LScrollView::SetClientExtent(const DoublePoint& extent)
{
    // Ends the circle in which a new extent updates the bars and the bars ask for the extent
    // again: an equal extent returns without a notification.
    if (std::fabs(mClientExtent.x - extent.x) < kExtentEpsilon &&
        std::fabs(mClientExtent.y - extent.y) < kExtentEpsilon)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    // Stored before the calls below, since UpdateScrollBars reads it, and the bars are settled
    // before listeners hear of the change.
    mClientExtent = extent;
    OnClientExtentChanged();
    static const NotificationId kClientExtentChange(QSW("NID_CLIENT_EXTENT_CHANGE"));
    Distribute(LNotification::Create(kClientExtentChange));
    return QS_S_OK;
}

void LScrollView::OnClientExtentChanged()
{
    UpdateScrollBars();
    if (IsScrollCacheEnabled())
        RebuildScrollCache();
}

Result LScrollView::ApplyAutoClientExtent()
{
    if (mAutoClientExtentMode == 0)
        return QS_S_FALSE;
    // A mode outside 1 to 3 is accepted but moves nothing.
    if (mAutoClientExtentMode < 1 || mAutoClientExtentMode > 3)
        return QS_S_OK;
    const IntPoint children = GetChildrenExtent();
    // Starting from the current extent lets an axis that the mode leaves out keep its value.
    DoublePoint extent = mClientExtent;
    // With 0 and out-of-range modes gone, "not 2" means 1 or 3, and "not 1" below means 2 or 3.
    if (mAutoClientExtentMode != 2)
        extent.x = ExtentWithMargin(children.x, mAutoClientExtentMarginX);
    if (mAutoClientExtentMode != 1)
        extent.y = ExtentWithMargin(children.y, mAutoClientExtentMarginY);
    return SetClientExtent(extent);
}

IntPoint LScrollView::GetChildrenExtent() const
{
    // Starting at 0 means that an empty view, or children lying wholly left of or above the
    // origin, give 0 and not a negative extent.
    IntPoint extent{0, 0};
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        const LControl& child = *GetChildAt(i);
        const DoubleRect& rect = child.GetRect();
        // Docking is judged per axis, so a child docked on x alone still counts on y. Position and
        // size are rounded separately: x 10.5 and width 20.5 give 11 + 21 = 32.
        if (!DockedOn(child, 0))
            extent.x = std::max(extent.x, SaturatedSum(RoundHalfAway<int32_t>(rect.x), RoundHalfAway<int32_t>(rect.width)));
        if (!DockedOn(child, 1))
            extent.y =
                std::max(extent.y, SaturatedSum(RoundHalfAway<int32_t>(rect.y), RoundHalfAway<int32_t>(rect.height)));
    }
    return extent;
}

// --- Bars ------------------------------------------------------------------------------------

DoublePoint LScrollView::GetScrollBarSpace() const
{
    // With a corner its rectangle speaks for both bars; without one each bar gives its own
    // thickness, and a missing bar takes no space.
    if (mCornerRCPtr)
        return {mCornerRCPtr->GetRect().width, mCornerRCPtr->GetRect().height};
    return {mVerticalBarRCPtr ? mVerticalBarRCPtr->GetRect().width : 0.0,
            mHorizontalBarRCPtr ? mHorizontalBarRCPtr->GetRect().height : 0.0};
}

Result LScrollView::UpdateScrollBars()
{
    // Sizing the bars and setting the extent below can both lead back here; the inner call returns
    // at once and the outer one finishes the work.
    if (mInUpdateScrollBars)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    const double scale = GetScale();
    const double barWidth = scale * mVerticalBarWidth;
    const double barHeight = scale * mHorizontalBarHeight;
    LFlagScope guard(mInUpdateScrollBars);

    bool verticalBefore = false;
    bool horizontalBefore = false;
    // What was shown before is read from the sizes in place: a corner wider than 0 stands for the
    // vertical bar, one higher than 0 for the horizontal bar.
    if (mCornerRCPtr) {
        verticalBefore = mCornerRCPtr->GetRect().width > 0.0;
        horizontalBefore = mCornerRCPtr->GetRect().height > 0.0;
    } else {
        verticalBefore = mVerticalBarRCPtr && mVerticalBarRCPtr->GetRect().width > 0.0;
        horizontalBefore = mHorizontalBarRCPtr && mHorizontalBarRCPtr->GetRect().height > 0.0;
    }
    const DoubleRect clientBefore = GetClientRect();
    // Adds back the space of bars now shown, to judge the content against the view without bars: a
    // client width of 183 beside a 17 pixel bar gives 200.
    const double fullWidth = clientBefore.width + (verticalBefore ? barWidth : 0.0);
    const double fullHeight = clientBefore.height + (horizontalBefore ? barHeight : 0.0);

    ApplyAutoClientExtent();
    // Strict: content that fits exactly needs no bar, and an unset extent (0) none.
    bool needVertical = mClientExtent.y > fullHeight;
    // Each bar takes room from the other axis. In a 200 by 200 view with 17 pixel bars, content of
    // 190 by 300 needs the vertical bar, which leaves 183 across, so the horizontal one is needed
    // too.
    const bool needHorizontal = mClientExtent.x > fullWidth - (needVertical ? barWidth : 0.0);
    // The same the other way round: content of 300 by 190 first needs the horizontal bar, and the
    // 183 left in height then call for the vertical one.
    if (needHorizontal && !needVertical)
        needVertical = mClientExtent.y > fullHeight - barHeight;
    SetScrollBarShown(1, needVertical);
    SetScrollBarShown(0, needHorizontal);
    // Comes after both bars are sized, because the ranges depend on the client rectangle that is
    // left.
    UpdateScrollBarRanges();

    if (mVerticalBarRCPtr && IsShown(mVerticalBarRCPtr) != verticalBefore)
        OnScrollBarVisibilityChanged(1);
    if (mHorizontalBarRCPtr && IsShown(mHorizontalBarRCPtr) != horizontalBefore)
        OnScrollBarVisibilityChanged(0);
    if (!(GetClientRect() == clientBefore))
        OnClientAreaChanged();
    // Children may have moved with the client area, so the extent is taken once more; the guard is
    // still up, so this does not start another pass over the bars.
    ApplyAutoClientExtent();
    return QS_S_OK;
}

void LScrollView::SetScrollBarShown(int32_t axis, bool show)
{
    const RCPtr<LScrollbar>& barRCPtr = axis == 0 ? mHorizontalBarRCPtr : mVerticalBarRCPtr;
    // Nothing is written when the state already fits, except during ApplyDescriptor, when the
    // layout may be new and still needs its thickness.
    if (!barRCPtr || (IsShown(barRCPtr) == show && !mApplyingDescriptor))
        return;
    // The horizontal bar's thickness is a height: the target's y size, and so on.
    RCPtr<LControl> targetRCPtr = mCornerRCPtr ? mCornerRCPtr : RCPtr<LControl>(barRCPtr);
    const uint32_t crossAxis = axis == 0 ? 1 : 0;
    PositionRecord position;
    SizeRecord size;
    if (targetRCPtr->GetPlacement(crossAxis, position, size) != QS_S_OK)
        return;
    const double thickness = GetScale() * (axis == 0 ? mHorizontalBarHeight : mVerticalBarWidth);
    size.reference = SizeReference::Self;
    // A hidden bar is one of thickness 0, which IsShown sees as no area. The shown thickness is
    // cut to whole pixels: 17 at scale 1.25 is 21.25 and becomes 21.
    size.absOffset = show ? std::trunc(thickness) : 0.0;
    targetRCPtr->SetPlacement(crossAxis, position, size);
}

bool LScrollView::ScrollsByItems(int32_t axis) const
{
    // Demanding a size of at least 1 also keeps the divisions by the item size in
    // UpdateScrollBarRanges from dividing by 0.
    if (axis == 0)
        return mHorizontalItemMode != 0 && mHorizontalItemSize >= 1;
    return mVerticalItemMode != 0 && mVerticalItemSize >= 1;
}

void LScrollView::UpdateScrollBarRanges()
{
    RCPtr<LControl> holdRCPtr(this);
    for (int32_t axis = 0; axis < 2; ++axis) {
        // Held: a value change may reach code that lets go of the bar.
        RCPtr<LScrollbar> barRCPtr = axis == 0 ? mHorizontalBarRCPtr : mVerticalBarRCPtr;
        if (!barRCPtr || !barRCPtr->GetParent())
            continue;
        LScrollbar& bar = *barRCPtr;
        // Read again for each axis, since setting the first bar may have changed the layout.
        const DoubleRect client = GetClientRect();
        const double visible = axis == 0 ? client.width : client.height;
        const double extent = Along(mClientExtent, axis);

        if (!ScrollsByItems(axis)) {
            float thumb = 1.0f;
            float page = 1.0f;
            // With 200 of 1000 pixels visible the thumb covers 0.2 of the track, a page is 200 /
            // 800 = 0.25 of the range and a small step a tenth of that, 0.025. Content that fits
            // keeps 1 for both.
            if (extent > visible) {
                thumb = static_cast<float>(visible) / static_cast<float>(extent);
                page = std::clamp(static_cast<float>(visible) / static_cast<float>(extent - visible), 0.0f, 1.0f);
            }
            // The bar keeps its value in range units, so the pixel offset survives.
            bar.SetValueRange(0.0, extent - visible, 0);
            bar.mThumbFraction = thumb;
            bar.UpdateThumbSize();
            bar.mLargeStep = page;
            bar.mSmallStep = page / 10.0f;
            // The normalised value is turned back into pixels: 0.5 of a range of 800 is an offset
            // of 400. If the content fits, the range is not positive and the offset becomes 0.
            double derived = RoundHalfAwayToWhole((extent - visible) * bar.GetValue());
            if (!(derived > 0.0))
                derived = 0.0;
            const DoublePoint& offset = GetScrollOffset();
            if (derived != Along(offset, axis))
                SetScrollOffset(axis == 0 ? DoublePoint{derived, offset.y} : DoublePoint{offset.x, derived});
            continue;
        }

        const int32_t itemSize = axis == 0 ? mHorizontalItemSize : mVerticalItemSize;
        // Whole items only: an extent of 1000 and 200 visible at 30 pixels an item give 33 items
        // with 6 shown, so there are 27 steps, a small step is 1/27 and a large one 6/27.
        const double total = std::trunc(extent / itemSize);
        const double shown = std::trunc(visible / itemSize);
        if (total > shown) {
            bar.mSmallStep = 1.0 / (total - shown);
            bar.mLargeStep = std::min(1.0, bar.mSmallStep * shown);
            bar.mThumbFraction = shown / total;
        } else {
            bar.mSmallStep = 1.0;
            bar.mLargeStep = std::min(1.0, shown);
            bar.mThumbFraction = 1.0;
        }
        bar.UpdateThumbSize();
        // The first visible item is read while the bar still has its old range; after
        // SetValueRange the same normalised value could mean another item. It is then limited to
        // the new range, so a shorter list ends at its last page.
        const double item = bar.NormalizedToValue(bar.GetValue());
        const double range = total > shown ? total - shown : 0.0;
        bar.SetValueRange(0.0, range, 0);
        // The offset follows through the bar's notification.
        bar.SetValue(bar.ValueToNormalized(std::min(range, item)));
    }
}

NHRESULT LScrollView::OnScrollBarValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                             const ConstNotificationRCPtr&)
{
    const LNotificationDistributor* sender = distributorRCPtr.Get();
    int32_t axis = -1;
    if (mHorizontalBarRCPtr && sender == static_cast<const LNotificationDistributor*>(mHorizontalBarRCPtr.Get()))
        axis = 0;
    else if (mVerticalBarRCPtr && sender == static_cast<const LNotificationDistributor*>(mVerticalBarRCPtr.Get()))
        axis = 1;
    // A sender that is neither bar is left to the base.
    if (axis < 0)
        return NH_FORWARD_TO_BASE;
    const LScrollbar& bar = axis == 0 ? *mHorizontalBarRCPtr : *mVerticalBarRCPtr;
    const double value = bar.NormalizedToValue(bar.GetValue());
    double offset = 0.0;
    // By items the offset stops at item borders: a value of 2.7 with 30 pixel items gives 60.
    // Otherwise the bar's value is itself the offset, rounded to a whole pixel.
    if (ScrollsByItems(axis))
        offset = std::trunc(value) * (axis == 0 ? mHorizontalItemSize : mVerticalItemSize);
    else
        offset = RoundHalfAwayToWhole(value);
    const DoublePoint current = GetScrollOffset();
    SetScrollOffset(axis == 0 ? DoublePoint{offset, current.y} : DoublePoint{current.x, offset});
    // Differs from NH_FORWARD_TO_BASE, so ReceiveNotification stops here and the base does not see
    // the bar's change.
    return 1;
}

// Used when the offset leads and the bar follows. If the bar reported this change,
// OnScrollBarValueChange would set the offset a second time from a rounded value.
void LScrollView::SetBarValueQuietly(const RCPtr<LScrollbar>& barRCPtr, double value)
{
    LNotificationHandler<LScrollView>::Handler handler = nullptr;
    // A view whose registration failed (a bad corner) has nothing to suspend.
    if (!mScrollViewHandlerRCPtr || !mScrollViewHandlerRCPtr->FindHandler(barRCPtr.Get(), ValueChangeId(), handler)) {
        barRCPtr->SetValue(value);
        return;
    }
    // The handler is suspended for this bar until the end of the scope, so SetValue has to stay
    // inside it.
    CAutoNotificationDisabler<LScrollView> quiet(this, barRCPtr, ValueChangeId());
    barRCPtr->SetValue(value);
}

// --- Scrolling -------------------------------------------------------------------------------

const DoublePoint& LScrollView::SetScrollOffset(const DoublePoint& offset)
{
    LFlagScope guard(mInSetScrollOffset);
    return LControl::SetScrollOffset(offset);
}

Result LScrollView::ScrollCache(const DoublePoint& delta)
{
    RCPtr<LControl> holdRCPtr(this);
    const DoublePoint offset = GetScrollOffset();
    const DoubleRect client = GetClientRect();
    for (int32_t axis = 0; axis < 2; ++axis) {
        RCPtr<LScrollbar> barRCPtr = axis == 0 ? mHorizontalBarRCPtr : mVerticalBarRCPtr;
        if (!barRCPtr)
            continue;
        // The bar's value is the share of the range scrolled: an offset of 400 in a range of 800
        // is 0.5. A range of 0 gives 0 and avoids the division.
        const double range = std::max(0.0, Along(mClientExtent, axis) - (axis == 0 ? client.width : client.height));
        SetBarValueQuietly(barRCPtr, range == 0.0 ? 0.0 : Along(offset, axis) / range);
    }
    return LControl::ScrollCache(delta);
}

DoubleRect LScrollView::GetScrollExtent(const RCPtr<LControl>&)
{
    const DoubleRect client = GetClientRect();
    // An extent that is not above 0 counts as not set and leaves the axis without a practical
    // limit; an extent of 1000 with 200 visible allows offsets up to 800.
    const double width = mClientExtent.x > 0.0 ? std::max(0.0, mClientExtent.x - client.width) : kUnbounded;
    const double height = mClientExtent.y > 0.0 ? std::max(0.0, mClientExtent.y - client.height) : kUnbounded;
    return {0.0, 0.0, width, height};
}

Result LScrollView::OnMouseWheelVertical(const RCPtr<LMouseWheelParam>& wheelRCPtr)
{
    const bool horizontalUsable = IsShown(mHorizontalBarRCPtr);
    const bool verticalUsable = IsShown(mVerticalBarRCPtr);
    if (!wheelRCPtr || (!horizontalUsable && !verticalUsable))
        return 1;
    const uint32_t modifiers = wheelRCPtr->GetModifiers();
    // The vertical bar leads; the horizontal one takes over when it is the only one shown, or when
    // both are shown and Alt is held. With the test above, the bar chosen is one that is shown and
    // so not null.
    const bool sideways = !verticalUsable || (horizontalUsable && (modifiers & kAltModifier) != 0);
    RCPtr<LScrollbar> barRCPtr = sideways ? mHorizontalBarRCPtr : mVerticalBarRCPtr;
    // The steps come from UpdateScrollBarRanges: Shift turns a small step into a page.
    const double step = (modifiers & kShiftModifier) != 0 ? barRCPtr->mLargeStep : barRCPtr->mSmallStep;
    // Turned toward the user (0) moves the content on.
    barRCPtr->SetValue(barRCPtr->GetValue() + (wheelRCPtr->GetDirection() == 0 ? step : -step));
    return QS_S_OK;
}

Result LScrollView::OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>& wheelRCPtr)
{
    const bool horizontalUsable = IsShown(mHorizontalBarRCPtr);
    if (!wheelRCPtr || (!horizontalUsable && !IsShown(mVerticalBarRCPtr)))
        return 1;
    // The horizontal bar leads here, and a view with just a vertical bar scrolls that one instead.
    RCPtr<LScrollbar> barRCPtr = horizontalUsable ? mHorizontalBarRCPtr : mVerticalBarRCPtr;
    const uint32_t modifiers = wheelRCPtr->GetModifiers();
    const double step = (modifiers & kShiftModifier) != 0 ? barRCPtr->mLargeStep : barRCPtr->mSmallStep;
    // Direction 2 raises the value; each other direction lowers it.
    barRCPtr->SetValue(barRCPtr->GetValue() + (wheelRCPtr->GetDirection() == 2 ? step : -step));
    return QS_S_OK;
}

// --- Geometry and layout ---------------------------------------------------------------------

DoubleRect LScrollView::GetClientRect() const
{
    const DoubleRect look = GetLookClientRect(-1);
    // In the view's client coordinates, as the base answers: the origin stays 0.
    DoubleRect client{0.0, 0.0, look.width, look.height};
    // Only a shown bar takes its space: a look 200 wide with a 17 pixel vertical bar leaves 183. A
    // view narrower than its bar ends at 0, not below.
    const DoublePoint space = GetScrollBarSpace();
    if (IsShown(mVerticalBarRCPtr))
        client.width = std::max(0.0, client.width - space.x);
    if (IsShown(mHorizontalBarRCPtr))
        client.height = std::max(0.0, client.height - space.y);
    return client;
}

DoubleRect LScrollView::GetScrollCacheRect() const
{
    const DoublePoint& offset = GetScrollOffset();
    const DoubleRect bounds = GetChildrenBounds();
    const DoubleRect look = GetLookClientRect(-1);
    // The cache begins at the offset and is no larger than the look's client area or the
    // children's far edge; the lower limit of 1 keeps it from being empty.
    return {std::max(0.0, offset.x), std::max(0.0, offset.y),
            std::max(1.0, std::min(bounds.x + bounds.width, look.width)),
            std::max(1.0, std::min(bounds.y + bounds.height, look.height))};
}

double LScrollView::GetMinimumExtent(uint32_t axis)
{
    SizeLimitRecord minimum;
    SizeLimitRecord maximum;
    // An axis above 1, or size limits that cannot be read, gets the base's answer.
    if (axis > 1 || GetSizeLimits(axis, minimum, maximum) != QS_S_OK)
        return LControl::GetMinimumExtent(axis);
    // A limit that follows the children uses their plain extent, without the margins of the
    // automatic client extent.
    if (maximum.reference == LimitReference::Child) {
        const IntPoint children = GetChildrenExtent();
        return axis == 0 ? children.x : children.y;
    }
    return maximum.absOffset;
}

Result LScrollView::BeginUpdateScrollCache()
{
    ++mScrollCacheBatchDepth;
    return LControl::BeginUpdateScrollCache();
}

Result LScrollView::EndUpdateScrollCache()
{
    const Result result = LControl::EndUpdateScrollCache();
    // Stops at 0, so an end without a matching begin does not take the depth below it.
    if (mScrollCacheBatchDepth > 0)
        --mScrollCacheBatchDepth;
    // On an initialised view ApplyDescriptor brings extent and bars up to date itself once the
    // children are back, so doing it here would work on a half-built view.
    if (!(mApplyingDescriptor && IsInitialized())) {
        ApplyAutoClientExtent();
        UpdateScrollBars();
    }
    return result;
}

void LScrollView::OnChildRectChanged(const RCPtr<LControl>& childRCPtr)
{
    // Changes that the view causes itself while a guard is up are passed over; the method that set
    // the guard finishes the update.
    if (childRCPtr && !AnyGuardSet()) {
        // The parts are docked on both axes; the content is not.
        if (DockedOn(*childRCPtr, 0) && DockedOn(*childRCPtr, 1))
            UpdateScrollBars();
        else
            ApplyAutoClientExtent();
    }
    LControl::OnChildRectChanged(childRCPtr);
}

void LScrollView::OnChildRemoved(const RCPtr<LControl>& childRCPtr, int32_t index)
{
    // A view that is no longer in a window does not shrink its extent as its children go.
    if (GetRootWindow())
        ApplyAutoClientExtent();
    LControl::OnChildRemoved(childRCPtr, index);
}

} // namespace QS
