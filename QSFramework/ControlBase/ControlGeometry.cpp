// A control's geometry: its layout solved into a rectangle, the rectangle applied with
// what follows from it (children, later siblings, the parent, the OS window), the
// per-axis records read and written in display pixels while the layout keeps them
// unscaled, extents, point conversion and the display scale.
#include <cmath>
#include <cstdint>
#include <limits>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS {

namespace {

// This is 2 to the power -52, the gap between 1.0 and the next larger double. SnapEdge multiplies
// it by the edge, so the tolerance grows with the coordinate instead of being a fixed distance.
constexpr double kEpsilon = 2.220446049250313e-16;
// A size change smaller than this is rounding noise: children are not told.
constexpr double kSizeChangeLimit = 2.220446049250313e-15;

// A control without a layout counts as clipping. SetRect reads the flag once, before any reaction
// runs, so the old and the new area are invalidated with the same setting.
bool ClipFlag(const LControl& control)
{
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = control.GetLayout();
    return !layoutRCPtr || layoutRCPtr->clip;
}

// Floors an edge, taking a value less than one relative epsilon below a whole number as
// that number, so that sums such as 0.1 + 0.2 land where they were meant to.
double SnapEdge(double edge)
{
    // Adding the relative epsilon before truncating lifts 2.9999999999999996 to 3, while 2.5 stays
    // well inside its pixel and gives 2.
    if (edge >= 0.0)
        return std::trunc(edge + edge * kEpsilon);
    // Truncation moves towards zero, so a negative edge is first lowered by almost one: -2.5
    // becomes about -3.5 and gives -3. The tiny product keeps whole numbers in place: -3 becomes
    // slightly more than -4 and truncates back to -3, where subtracting a full 1 would give -4.
    return std::trunc(edge - (edge * kEpsilon + 1.0));
}

// A record's name takes part in comparisons only when its reference kind uses it. A name left over
// from an earlier reference therefore does not make two otherwise equal records differ.
bool NameCounts(PositionReference reference) { return reference == PositionReference::Sibling; }
bool NameCounts(SizeReference reference) { return reference == SizeReference::Sibling; }
bool NameCounts(LimitReference reference) { return reference == LimitReference::Child; }

} // namespace

void SnapRectToPixels(DoubleRect& rect)
{
    // A negative extent is turned round before the edges are taken, so that left never exceeds
    // right: x 10 with width -4 becomes x 6 with width 4.
    if (rect.width < 0.0) {
        rect.x += rect.width;
        rect.width = -rect.width;
    }
    if (rect.height < 0.0) {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    const double left = SnapEdge(rect.x);
    const double top = SnapEdge(rect.y);
    const double right = SnapEdge(rect.x + rect.width);
    const double bottom = SnapEdge(rect.y + rect.height);
    rect = {left, top, right - left, bottom - top};
}

// Offsets are compared exactly, without a tolerance. PlacementStored relies on this and brings
// both sides into the same unscaled form first.
bool LControl::PositionRecord::operator==(const PositionRecord& other) const
{
    return anchor == other.anchor && reference == other.reference && relOffset == other.relOffset &&
           absOffset == other.absOffset && docked == other.docked &&
           (!NameCounts(reference) || name.Equals(other.name));
}

bool LControl::SameSize(const SizeRecord& a, const SizeRecord& b)
{
    return a.reference == b.reference && a.relOffset == b.relOffset && a.absOffset == b.absOffset &&
           (!NameCounts(a.reference) || a.name.Equals(b.name));
}

bool LControl::SameLimit(const SizeLimitRecord& a, const SizeLimitRecord& b)
{
    return a.reference == b.reference && a.relOffset == b.relOffset && a.absOffset == b.absOffset &&
           (!NameCounts(a.reference) || a.name.Equals(b.name));
}

// --- Solving and applying the rectangle -------------------------------------------------

Result LControl::UpdateLayout()
{
    // Passes on what SetRect returns: QS_S_OK when a new rectangle was applied, 1 when the solved
    // rectangle equals the current one. SetRect's walk over later siblings depends on that
    // difference.
    if (!mLayoutRCPtr)
        return QS_E_FAIL;
    const double scale = GetScale();
    DoubleRect solved;
    // With a parent, the screen, client size and mouse arguments are left empty; they are filled
    // in only for a control that has no parent.
    if (mParentRCPtr) {
        LLayoutDescriptor::ComputeRect(mLayoutRCPtr, mParentRCPtr, {}, {}, {}, scale, solved);
    } else {
        // Once initialized, a parentless control needs a window of its own. Before that it may be
        // solved against the active root window, or the first one if none is active, so that it
        // can have a rectangle early.
        if (mInitialized && !mRootWindowRCPtr)
            return QS_E_FAIL;
        LFrameworkApp* app = LFrameworkApp::GetInstance();
        RCPtr<LRootWindow> rootWindowRCPtr = mRootWindowRCPtr;
        if (!rootWindowRCPtr && app != nullptr) {
            rootWindowRCPtr = app->GetActiveRootWindow();
            if (!rootWindowRCPtr)
                rootWindowRCPtr = app->GetFirstRootWindow();
        }
        if (!rootWindowRCPtr)
            return QS_E_FAIL;
        // Everything in the window's client coordinates. The virtual screen keeps its
        // own origin: with a monitor left of or above the primary one it starts below 0.
        const IntRect window = rootWindowRCPtr->GetWindowRect();
        IntRect virtualScreen;
        IntPoint cursor;
        if (app != nullptr) {
            app->GetVirtualScreenRect(virtualScreen);
            app->GetCursorPos(cursor);
        }
        // Subtracting the window's origin gives client coordinates: a virtual screen starting at
        // -1920 with the window at 100 starts at -2020 here. The mouse position below is shifted
        // the same way.
        const DoubleRect screen{static_cast<double>(virtualScreen.x) - window.x,
                                static_cast<double>(virtualScreen.y) - window.y,
                                static_cast<double>(virtualScreen.width), static_cast<double>(virtualScreen.height)};
        const DoublePoint clientSize{static_cast<double>(window.width), static_cast<double>(window.height)};
        const DoublePoint mouse{static_cast<double>(cursor.x) - window.x, static_cast<double>(cursor.y) - window.y};
        LLayoutDescriptor::ComputeRect(mLayoutRCPtr, nullptr, screen, clientSize, mouse, scale, solved);
    }
    DoublePoint position{solved.x, solved.y};
    DoublePoint size{solved.width, solved.height};
    // The limits work on the unrounded rectangle, the maximum on what the minimum left. Snapping
    // comes last so that the rectangle handed to SetRect has whole-pixel edges.
    LLayoutDescriptor::ComputeMinSize(*this, position, size);
    LLayoutDescriptor::ComputeMaxSize(*this, position, size);
    DoubleRect rect{position.x, position.y, size.x, size.y};
    SnapRectToPixels(rect);
    return SetRect(rect);
}

Result LControl::SetRect(const DoubleRect& rect)
{
    // The early return of 1 is what lets chains of layout calls between children, siblings and
    // parent come to rest: a control whose rectangle is already right triggers nothing further.
    if (rect == mRect)
        return 1;
    // Held: a parent's or sibling's reaction may drop the last other reference.
    RCPtr<LControl> holdRCPtr(this);
    // This is paired with EndUpdateScrollCache at the end. Any return added between the two has to
    // close the pair as well.
    BeginUpdateScrollCache();
    // Compared before mRect is overwritten. A pure move leaves this false, so the children are not
    // told, although siblings and the parent still are.
    const bool sizeChanged = std::fabs(rect.width - mRect.width) >= kSizeChangeLimit ||
                             std::fabs(rect.height - mRect.height) >= kSizeChangeLimit;
    const bool clip = ClipFlag(*this);
    // The old area has to be invalidated while mRect still holds the old extent; the new area
    // follows once all reactions are done.
    Invalidate({0.0, 0.0, mRect.width, mRect.height}, clip);
    if (mNonClippingCount > 0)
        InvalidateNonClipping();
    // Stored before anyone is told, so that children, siblings and the parent solve against the
    // new rectangle, and a nested call that arrives at the same rectangle returns at once.
    mRect = rect;
    SizeLooks();

    // While the flag is set, a nested SetRect on this control still applies its rectangle but does
    // not start another round over the children, and RequestLayout does not ask for a new layout.
    // Without it, a content-sized control and its children could keep triggering each other.
    if (sizeChanged && !mInLayoutUpdate) {
        mInLayoutUpdate = true;
        const IntPoint newSize = mRect.GetSize();
        for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
            // The child is held during its callback, and the count is read again on each pass,
            // because a reaction may change the list.
            RCPtr<LControl> childRCPtr = mChildren.mElements[i];
            childRCPtr->OnParentSizeChanged(newSize);
        }
        // A control sized by its content is solved again only after the children have taken the
        // new size. The flag is still set, so this second solve does not come back into the block.
        if (mSizedByContent)
            UpdateLayout();
        mInLayoutUpdate = false;
    }

    if (mParentRCPtr) {
        RCPtr<LControl> parentRCPtr = mParentRCPtr;
        // The position in insertion order decides which siblings come later, and only those are
        // laid out again. A control not found in the list tells neither siblings nor parent.
        const int32_t index = parentRCPtr->mChildren.IndexOf(this, kInsertionOrder);
        if (index >= 0) {
            // A sibling that moved has re-laid out the ones after it already.
            for (uint32_t i = static_cast<uint32_t>(index) + 1; i < parentRCPtr->mChildren.GetCount(); ++i) {
                RCPtr<LControl> siblingRCPtr = parentRCPtr->mChildren.mElements[i];
                // A result of 1 means this sibling stayed put, so the walk must go on itself. With
                // A, B, C and D in order and A changed, an unmoved B leads on to C; a B that moves
                // handles C and D from its own SetRect, and A stops there.
                if (siblingRCPtr->UpdateLayout() != 1)
                    break;
            }
            // The parent is asked last, when the later siblings have settled, so a content-sized
            // parent measures their new places.
            parentRCPtr->RequestLayout(holdRCPtr);
        }
    } else if (mRootWindowRCPtr && mRootWindowRCPtr->GetRootControl().Get() == this) {
        // The root control passes only its size to the window. The window's own x and y are kept,
        // since the control's position is not a screen position.
        RCPtr<LRootWindow> rootWindowRCPtr = mRootWindowRCPtr;
        const IntRect window = rootWindowRCPtr->GetWindowRect();
        const IntPoint size = mRect.GetSize();
        rootWindowRCPtr->SetWindowRect({window.x, window.y, size.x, size.y});
    }

    // A control with no visible area must not keep the focus, whether held by itself or by
    // something inside it, so the parent takes it. Snapping can cause this: width 0.4 at x 10 ends
    // up as 0.
    if ((mRect.width <= 0.0 || mRect.height <= 0.0) && (mConditions.hasFocus || mConditions.containsFocus) &&
        mParentRCPtr) {
        RCPtr<LControl> parentRCPtr = mParentRCPtr;
        parentRCPtr->SetFocus(true);
    }
    Invalidate({0.0, 0.0, mRect.width, mRect.height}, clip);
    if (mNonClippingCount > 0)
        InvalidateNonClipping();
    EndUpdateScrollCache();
    return QS_S_OK;
}

void LControl::OnParentSizeChanged(const IntPoint& parentSize)
{
    // The size passed in matters only for a control at the top of a window. A child ignores it,
    // because UpdateLayout solves against the parent itself.
    if (!mFollowsParent)
        return;
    const IntPoint before = mRect.GetSize();
    UpdateLayout();
    if (mParentRCPtr || !mRootWindowRCPtr)
        return;
    // The window is held to the size the layout dictates.
    const IntPoint after = mRect.GetSize();
    // With a layout fixed at 800 by 600 and a window dragged to 900 by 600, the solve changes
    // nothing and SetRect never reaches the window, so it is set back here. If the window already
    // has that size, no call is made.
    if (after == before && !(after == parentSize)) {
        RCPtr<LRootWindow> rootWindowRCPtr = mRootWindowRCPtr;
        const IntRect window = rootWindowRCPtr->GetWindowRect();
        rootWindowRCPtr->SetWindowRect({window.x, window.y, after.x, after.y});
    }
}

Result LControl::RequestLayout(const RCPtr<LControl>& childRCPtr)
{
    // During an update of this control the request is dropped: SetRect solves a content-sized
    // control once more after its child loop, so a layout for each child would be wasted work.
    if (mSizedByContent && !mInLayoutUpdate) {
        // With a root window the layout is handed to it rather than run here; without one there is
        // nobody to hand it to, and it runs at once.
        if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow())
            rootWindowRCPtr->RequestLayout(RCPtr<LControl>(this));
        else
            UpdateLayout();
    }
    // Reported even when no new layout was asked for, because the child's rectangle has changed in
    // either case.
    OnChildRectChanged(childRCPtr);
    return QS_S_OK;
}

void LControl::OnParentLayoutChanged(const DoublePoint&, const DoublePoint&)
{
    // Docked controls stay in view while the parent's content scrolls.
    if (mLayoutRCPtr && (mLayoutRCPtr->docked[0] || mLayoutRCPtr->docked[1]))
        UpdateLayout();
}

// --- Placements and size limits -----------------------------------------------------------
// The layout keeps absolute offsets unscaled; callers see display pixels.

Result LControl::GetPlacement(uint32_t axis, PositionRecord& position, SizeRecord& size) const
{
    if (axis > 1)
        return QS_E_INVALIDARG;
    if (!mLayoutRCPtr)
        return QS_E_FAIL;
    // The inverse of StorePlacement: a stored absolute offset of 100 at scale 1.5 is returned as
    // 150. The relative offsets are passed through unscaled.
    const double scale = GetScale();
    const LLayoutDescriptor& layout = *mLayoutRCPtr;
    position.anchor = layout.position[axis].anchor;
    position.reference = layout.position[axis].reference;
    position.name = layout.position[axis].name;
    position.relOffset = layout.position[axis].relOffset;
    position.absOffset = layout.position[axis].absOffset * scale;
    position.docked = layout.docked[axis];
    size = layout.size[axis];
    size.absOffset *= scale;
    return QS_S_OK;
}

// Callers must have checked the axis and the layout. This only writes the records; the caller runs
// UpdateLayout afterwards, which lets SetPlacements write both axes first.
void LControl::StorePlacement(uint32_t axis, const PositionRecord& position, const SizeRecord& size, double scale)
{
    LLayoutDescriptor& layout = *mLayoutRCPtr;
    LLayoutDescriptor::PositionRecord& stored = layout.position[axis];
    stored.anchor = position.anchor;
    stored.reference = position.reference;
    stored.name = position.name;
    stored.relOffset = position.relOffset;
    // Display pixels go back to unscaled units: 150 at scale 1.5 is stored as 100.
    stored.absOffset = scale != 1.0 ? position.absOffset / scale : position.absOffset;
    layout.size[axis] = size;
    if (scale != 1.0)
        layout.size[axis].absOffset = size.absOffset / scale;
    if (layout.docked[axis] != position.docked) {
        layout.docked[axis] = position.docked;
        // The docked flags are keys of the parent's layer order.
        if (mParentRCPtr)
            mParentRCPtr->mChildren.MarkChanged();
    }
}

// Tells whether the given placement survived the layout run, since reactions to UpdateLayout can
// write to this control's layout again.
bool LControl::PlacementStored(uint32_t axis, const PositionRecord& position, const SizeRecord& size,
                               double scale) const
{
    // Compared unscaled on both sides: the stored value is the given one divided by the
    // scale, and a read-back multiplied again need not give the given bits back.
    const LLayoutDescriptor& layout = *mLayoutRCPtr;
    PositionRecord storedPosition{layout.position[axis].anchor,    layout.position[axis].reference,
                                  layout.position[axis].name,      layout.position[axis].relOffset,
                                  layout.position[axis].absOffset, layout.docked[axis]};
    PositionRecord givenPosition = position;
    SizeRecord givenSize = size;
    if (scale != 1.0) {
        givenPosition.absOffset /= scale;
        givenSize.absOffset /= scale;
    }
    return storedPosition == givenPosition && SameSize(layout.size[axis], givenSize);
}

Result LControl::SetPlacement(uint32_t axis, const PositionRecord& position, const SizeRecord& size)
{
    if (axis > 1)
        return QS_E_INVALIDARG;
    if (!mLayoutRCPtr)
        return QS_E_FAIL;
    // The scale is read once and used for both storing and checking. Were it read again after the
    // update, a changed scale would make an untouched placement look different.
    const double scale = GetScale();
    StorePlacement(axis, position, size, scale);
    UpdateLayout();
    // Reactions during the update may have taken the layout away, so it is tested again before
    // PlacementStored dereferences it. The result is 1 when the placement did not stay as given;
    // UpdateLayout's own result is not passed on.
    if (!mLayoutRCPtr)
        return 1;
    return PlacementStored(axis, position, size, scale) ? QS_S_OK : 1;
}

Result LControl::SetPlacements(const PositionRecord& xPosition, const SizeRecord& xSize,
                               const PositionRecord& yPosition, const SizeRecord& ySize)
{
    if (!mLayoutRCPtr)
        return QS_E_FAIL;
    const double scale = GetScale();
    // Both axes are stored before the single layout run, so no rectangle with one new and one old
    // axis is applied and announced to children and siblings.
    StorePlacement(0, xPosition, xSize, scale);
    StorePlacement(1, yPosition, ySize, scale);
    UpdateLayout();
    if (!mLayoutRCPtr)
        return 1;
    return PlacementStored(0, xPosition, xSize, scale) && PlacementStored(1, yPosition, ySize, scale) ? QS_S_OK : 1;
}

Result LControl::GetSizeLimits(uint32_t axis, SizeLimitRecord& minimum, SizeLimitRecord& maximum) const
{
    if (axis > 1)
        return QS_E_INVALIDARG;
    if (!mLayoutRCPtr)
        return QS_E_FAIL;
    const double scale = GetScale();
    // The whole records are copied, then only the absolute offsets are turned into display pixels;
    // the layout's own values stay unscaled.
    minimum = mLayoutRCPtr->minSize[axis];
    maximum = mLayoutRCPtr->maxSize[axis];
    minimum.absOffset *= scale;
    maximum.absOffset *= scale;
    return QS_S_OK;
}

Result LControl::SetSizeLimits(uint32_t axis, const SizeLimitRecord& minimum, const SizeLimitRecord& maximum)
{
    // A bad axis or a missing layout gives 1 here, whereas GetSizeLimits reports an error code for
    // the same cases.
    if (axis > 1 || !mLayoutRCPtr)
        return 1;
    const double scale = GetScale();
    mLayoutRCPtr->minSize[axis] = minimum;
    mLayoutRCPtr->maxSize[axis] = maximum;
    if (scale != 1.0) {
        mLayoutRCPtr->minSize[axis].absOffset = minimum.absOffset / scale;
        mLayoutRCPtr->maxSize[axis].absOffset = maximum.absOffset / scale;
    }
    UpdateLayout();
    return QS_S_OK;
}

// --- Extents -------------------------------------------------------------------------------

double LControl::GetMinimumExtent(uint32_t axis)
{
    // The current extent stands unless the maximum limit refers to Self; then that limit's
    // absolute offset, already in display pixels, is returned. The minimum limit is fetched but
    // plays no part.
    double extent = axis == 0 ? mRect.width : mRect.height;
    SizeLimitRecord minimum;
    SizeLimitRecord maximum;
    if (GetSizeLimits(axis, minimum, maximum) == QS_S_OK && maximum.reference == LimitReference::Self)
        extent = maximum.absOffset;
    return extent;
}

DoublePoint LControl::GetMinimumSize()
{
    return {GetMinimumExtent(0), GetMinimumExtent(1)};
}

double LControl::GetPreferredExtent(uint32_t axis)
{
    SizeLimitRecord minimum;
    SizeLimitRecord maximum;
    PositionRecord position;
    SizeRecord size;
    // Without a layout there is nothing to derive the extent from, so the current one is returned.
    if (GetSizeLimits(axis, minimum, maximum) != QS_S_OK || GetPlacement(axis, position, size) != QS_S_OK)
        return axis == 0 ? mRect.width : mRect.height;
    // A label that does not clip on this axis may size the control to its text.
    const RCPtr<LLookTextDescriptor> labelStyleRCPtr = GetLabelTextStyle();
    const ConstRCPtr<LFontDescriptor> labelFontRCPtr = labelStyleRCPtr ? labelStyleRCPtr->GetFont() : nullptr;
    // Any nonzero overflow setting on the font for this axis counts. Without a label style or
    // font, the text has no say.
    const bool textDecides =
        labelFontRCPtr && (axis == 0 ? labelFontRCPtr->GetXOverflow() : labelFontRCPtr->GetYOverflow()) != 0;
    // These are the cases where the extent depends on other controls, on a relative part or on
    // text, so it has to be found by an actual layout. In the remaining case the minimum's
    // absolute offset is the answer.
    if (minimum.reference == LimitReference::Child || size.reference == SizeReference::Sibling ||
        size.relOffset != 0.0f || textDecides) {
        // Only the minimum size decides: lay the control out with no size of its own,
        // read the extent, and put the placement back.
        SizeRecord own;
        own.reference = SizeReference::Self;
        // This is a real layout run, not a dry one: the rectangle is applied, and children,
        // siblings and the parent react, once here and once more on restoring. The extent must be
        // read between the two calls, before the old size returns.
        SetPlacement(axis, position, own);
        const double extent = axis == 0 ? mRect.width : mRect.height;
        SetPlacement(axis, position, size);
        return extent;
    }
    return minimum.absOffset;
}

DoublePoint LControl::GetPreferredSize()
{
    // The width is measured and its placement restored before the height is measured, as braced
    // initializers are evaluated from left to right.
    return {GetPreferredExtent(0), GetPreferredExtent(1)};
}

DoubleRect LControl::GetChildrenBounds() const
{
    // 64-bit edges: a child's int32 extent added to its position may pass the 32-bit
    // range.
    int64_t left = std::numeric_limits<int64_t>::max();
    int64_t top = std::numeric_limits<int64_t>::max();
    int64_t right = std::numeric_limits<int64_t>::min();
    int64_t bottom = std::numeric_limits<int64_t>::min();
    bool any = false;
    for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
        const LControl& child = *mChildren.mElements[i];
        // A child docked on either axis is left out, since it keeps its place in view and does not
        // belong to the scrolled content.
        if (child.mLayoutRCPtr && (child.mLayoutRCPtr->docked[0] || child.mLayoutRCPtr->docked[1]))
            continue;
        // Position and extent are rounded separately and then added: x 0.5 with width 10.5 becomes
        // 1 and 11, so the right edge is 12.
        const int64_t x = RoundHalfAway<int32_t>(child.mRect.x);
        const int64_t y = RoundHalfAway<int32_t>(child.mRect.y);
        const int64_t w = RoundHalfAway<int32_t>(child.mRect.width);
        const int64_t h = RoundHalfAway<int32_t>(child.mRect.height);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + w);
        bottom = std::max(bottom, y + h);
        any = true;
    }
    // With no child counted, the edges still hold their extreme starting values, and subtracting
    // them would overflow.
    if (!any)
        return {0.0, 0.0, 0.0, 0.0};
    return {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right - left),
            static_cast<double>(bottom - top)};
}

// --- Points --------------------------------------------------------------------------------

DoublePoint LControl::GetRootPosition() const
{
    // Adds up offsets from this control to the topmost one, whose own position is included. Each
    // ancestor contributes its position and client origin less its scroll offset: a child at 10 in
    // a parent at 100, with client origin 5 and scrolled by 20, lies at 95.
    DoublePoint position{mRect.x, mRect.y};
    for (const LControl* ancestor = mParentRCPtr.Get(); ancestor != nullptr;
         ancestor = ancestor->mParentRCPtr.Get()) {
        const DoubleRect client = ancestor->GetLookClientRect(-1);
        position.x += ancestor->mRect.x + client.x - ancestor->mScrollOffset.x;
        position.y += ancestor->mRect.y + client.y - ancestor->mScrollOffset.y;
    }
    return position;
}

void LControl::ConvertPointFromControl(const LControl& other, IntPoint& point) const
{
    const DoublePoint from = other.GetRootPosition();
    const DoublePoint to = GetRootPosition();
    // Both positions are rounded before subtracting, so the shift is a whole number and converting
    // back undoes it exactly. From 100.4 to 20.6 the point moves by 100 - 21 = 79.
    point.x += RoundHalfAway<int32_t>(from.x) - RoundHalfAway<int32_t>(to.x);
    point.y += RoundHalfAway<int32_t>(from.y) - RoundHalfAway<int32_t>(to.y);
}

bool LControl::ContainsPoint(const IntPoint& point)
{
    // The point is relative to this control, so its position is added before comparing with mRect.
    // The right and bottom edges are outside: at x 10 with width 5, points 0 to 4 hit and 5
    // misses. A control of zero width or height contains nothing.
    const double x = static_cast<double>(RoundHalfAway<int32_t>(mRect.x)) + point.x;
    const double y = static_cast<double>(RoundHalfAway<int32_t>(mRect.y)) + point.y;
    return mRect.x <= x && x < mRect.x + mRect.width && mRect.y <= y && y < mRect.y + mRect.height;
}

// --- Display scale -------------------------------------------------------------------------

bool LControl::UsesScaling(bool recursive) const
{
    // With recursive set, a single unscaled layout on this control or an ancestor switches scaling
    // off for it and everything below. A control with no layout does not object.
    for (const LControl* control = this; control != nullptr; control = control->mParentRCPtr.Get()) {
        // The descriptor's layout decides, not the control's copy. A control made
        // without a descriptor has only its copy to go by.
        const LLayoutDescriptor* layout = control->mLayoutRCPtr.Get();
        if (control->mDescriptorRCPtr)
            layout = control->mDescriptorRCPtr->GetLayout().Get();
        if (layout != nullptr && !layout->isScaled)
            return false;
        if (!recursive)
            break;
    }
    return true;
}

float LControl::GetScale() const
{
    // Not held: every layout step asks, and reading the window's scale changes nothing.
    const LControl* root = this;
    // Only the topmost control's window is consulted. Without a window, or with scaling switched
    // off, the scale is 1, and stored offsets equal display pixels.
    while (root->mParentRCPtr)
        root = root->mParentRCPtr.Get();
    LRootWindow* rootWindow = root->mRootWindowRCPtr.Get();
    if (rootWindow == nullptr || !UsesScaling(true))
        return 1.0f;
    return rootWindow->GetScale();
}

void LControl::OnScaleChanged(float oldScale, float newScale)
{
    // The font follows the ratio of the scales: size 12 going from 1 to 1.5 becomes 18. An old
    // scale of zero would divide by zero, so the font is then left alone.
    if (mFontRCPtr && oldScale != 0.0f) {
        mFontRCPtr = LFont::Get(mFontRCPtr->GetFace(), mFontRCPtr->GetSize() * newScale / oldScale,
                                mFontRCPtr->GetStyle());
        for (uint32_t i = 0; i < mLooks.GetCount(); ++i) {
            if (mLooks[i])
                mLooks[i]->SetLabelFont(mFontRCPtr);
        }
    }
    // The looks take the new scale now: the layout may leave the rectangle as it was.
    SizeLooks();
    if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow())
        rootWindowRCPtr->RequestLayout(RCPtr<LControl>(this));
    else
        UpdateLayout();
    // The previous value is kept and put back, because this may run inside an update already under
    // way. While the flag is set, children whose rectangles change do not each cause another
    // layout of this control.
    const bool wasInLayoutUpdate = mInLayoutUpdate;
    mInLayoutUpdate = true;
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        RCPtr<LControl> childRCPtr = mChildren.mElements[i];
        childRCPtr->OnScaleChanged(oldScale, newScale);
    }
    mInLayoutUpdate = wasInLayoutUpdate;
}

} // namespace QS
