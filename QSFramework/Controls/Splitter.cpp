#include "QSFramework/Controls/Splitter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"

namespace QS {

namespace {

constexpr int32_t kLookIdle = 0;
constexpr int32_t kLookHover = 1;
constexpr int32_t kLookDragged = 2;
// Added to the three above while the splitter has the keyboard focus.
constexpr int32_t kLookFocusedOffset = 3;
constexpr int32_t kSplitterLookDisabled = 6;

// A dependent whose solved extent the layout can give it unchanged needs no room.
constexpr double kExtentTolerance = 2.220446049250313e-15;

// The drag mode that moves the control inside its parent with edge auto-scroll, and its
// axis flags.
constexpr int32_t kDragModeMoveScrolling = 3;
constexpr int32_t kDragAxisX = 1;
constexpr int32_t kDragAxisY = 2;

double Along(const DoubleRect& rect, uint32_t axis)
{
    return axis == 0 ? rect.x : rect.y;
}

double ExtentAlong(const DoubleRect& rect, uint32_t axis)
{
    return axis == 0 ? rect.width : rect.height;
}

// The limits a neighbour sets on the splitter's coordinate c: it may lose at most
// `extent - natural` on its shrinking side and gain at most `maximum - extent` on the
// other (no maximum at 0 or less). Side 0 shrinks as the splitter moves toward smaller
// coordinates, side 1 toward larger.
void LimitBySide(int32_t side, double c, double extent, double natural, double maximum, double& lo, double& hi)
{
    if (side == 0)
        lo = std::max(lo, c - (extent - natural));
    else
        hi = std::min(hi, c + (extent - natural));
    if (maximum > 0.0) {
        const double room = maximum - extent;
        if (side == 0)
            hi = std::min(hi, c + room);
        else
            lo = std::max(lo, c - room);
    }
}

} // namespace

LSplitterBase::LSplitterBase(const RCPtr<LControl>& parentRCPtr, const WString& name, int32_t orientation)
    : LControl(parentRCPtr, name), mOrientation(orientation)
{
}

LSplitterBase::~LSplitterBase() = default;

RCPtr<LControl> LSplitterBase::FindPositionAnchor() const
{
    PositionRecord position;
    SizeRecord size;
    if (!mParentRCPtr || GetPlacement(Axis(), position, size) != QS_S_OK ||
        position.reference != PositionReference::Sibling)
        return nullptr;
    const RCPtr<LControl>& anchorRCPtr = mParentRCPtr->GetChild(position.name);
    // A splitter placed against itself has nothing to resize.
    if (anchorRCPtr.Get() == this)
        return nullptr;
    return anchorRCPtr;
}

std::vector<LSplitterBase::Dependent> LSplitterBase::CollectDependents() const
{
    std::vector<Dependent> dependents;
    if (!mParentRCPtr || !mLayoutRCPtr)
        return dependents;
    const uint32_t axis = Axis();
    const int32_t ownOrder = mLayoutRCPtr->lOrder;
    // Held: measuring a dependent lays the siblings out again.
    const RCPtr<LControl> parentRCPtr = mParentRCPtr;
    for (uint32_t i = 0; i < parentRCPtr->GetChildCount(); ++i) {
        const RCPtr<LControl>& siblingRCPtr = parentRCPtr->GetChildAt(i);
        if (siblingRCPtr.Get() == this)
            continue;
        const RCPtr<LLayoutDescriptor>& layoutRCPtr = siblingRCPtr->GetLayout();
        if (!layoutRCPtr || layoutRCPtr->lOrder <= ownOrder)
            continue;
        const LLayoutDescriptor::PositionRecord& position = layoutRCPtr->position[axis];
        const LLayoutDescriptor::SizeRecord& size = layoutRCPtr->size[axis];
        // The record that names the splitter tells on which side the sibling lies.
        if (size.reference == SizeReference::Sibling && size.name.Equals(mName))
            dependents.push_back({siblingRCPtr, size.relOffset != 0.0f ? 1 : 0});
        else if (position.reference == PositionReference::Sibling && position.name.Equals(mName) &&
                 size.reference != SizeReference::Self)
            dependents.push_back({siblingRCPtr, position.relOffset != 0.0f ? 1 : 0});
    }
    return dependents;
}

Result LSplitterBase::BeginDragMove()
{
    const uint32_t axis = Axis();
    const double c = Along(mRect, axis);

    mAnchorRCPtr = FindPositionAnchor();
    if (RCPtr<LControl> anchorRCPtr = mAnchorRCPtr) {
        // During the drag the splitter sits where it is without following the anchor,
        // which the drag resizes under it.
        PositionRecord position;
        SizeRecord size;
        GetPlacement(axis, position, size);
        mSavedPositionAbsOffset = position.absOffset;
        mSavedPositionRelOffset = position.relOffset;
        position.reference = PositionReference::Client;
        position.absOffset = c;
        position.relOffset = 0.0f;
        SetPlacement(axis, position, size);
    }

    const Result result = LControl::BeginDragMove();
    mGrip = axis == 0 ? mPressPoint.x - mRect.x : mPressPoint.y - mRect.y;
    MeasureDragRange();
    return result;
}

void LSplitterBase::MeasureDragRange()
{
    const uint32_t axis = Axis();
    const double c = Along(mRect, axis);
    double lo = 0.0;
    double hi = kUnbounded;
    if (RCPtr<LControl> anchorRCPtr = mAnchorRCPtr) {
        PositionRecord anchorPosition;
        SizeRecord anchorSize;
        anchorRCPtr->GetPlacement(axis, anchorPosition, anchorSize);
        mAnchorStartSize = anchorSize.absOffset;
        const double natural = anchorRCPtr->GetPreferredExtent(axis);
        const double maximum = anchorRCPtr->GetMinimumExtent(axis);
        lo = std::max(lo, c - (mAnchorStartSize - natural));
        if (maximum > 0.0)
            hi = std::min(hi, c + (maximum - mAnchorStartSize));
    }

    for (const Dependent& dependent : CollectDependents()) {
        LControl& control = *dependent.controlRCPtr;
        const double extent = ExtentAlong(control.GetRect(), axis);
        LimitBySide(dependent.side, c, extent, control.GetPreferredExtent(axis), control.GetMinimumExtent(axis), lo,
                    hi);
    }

    // The control base moves the splitter by offsets from its position's absolute
    // offset; the range follows it there.
    PositionRecord position;
    SizeRecord size;
    mDragShift = GetPlacement(axis, position, size) == QS_S_OK ? position.absOffset - c : 0.0;
    mDragMin = lo + mDragShift;
    mDragMax = hi + mDragShift;
}

Result LSplitterBase::DragMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr)
{
    if (moveRCPtr && GetScale() != mDragStartScale && mDragStartScale > 0.0f)
        RegripAtNewScale({static_cast<double>(moveRCPtr->GetPoint().x), static_cast<double>(moveRCPtr->GetPoint().y)});
    return LControl::DragMove(moveRCPtr);
}

void LSplitterBase::RegripAtNewScale(const DoublePoint& pointer)
{
    // The tree has been laid out in the new pixels. The drag goes on from here with the
    // bar held at the same point of it, scaled, so the next step puts that point under
    // the pointer; the anchor's size and the range are taken afresh with it, or the
    // anchor would fall back to its size of the drag's start.
    const uint32_t axis = Axis();
    mGrip *= GetScale() / mDragStartScale;
    mPressPoint = {mRect.x + pointer.x, mRect.y + pointer.y};
    (axis == 0 ? mPressPoint.x : mPressPoint.y) = Along(mRect, axis) + mGrip;
    mDragDelta = {0.0, 0.0};
    UpdateDragOrigin();
    MeasureDragRange();
}

void LSplitterBase::OnDragMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr)
{
    LControl::OnDragMoved(moveRCPtr);
    RCPtr<LControl> anchorRCPtr = mAnchorRCPtr;
    if (!anchorRCPtr)
        return;
    const uint32_t axis = Axis();
    PositionRecord position;
    SizeRecord size;
    if (anchorRCPtr->GetPlacement(axis, position, size) != QS_S_OK)
        return;
    size.absOffset = mAnchorStartSize + (axis == 0 ? mDragDelta.x : mDragDelta.y);
    anchorRCPtr->SetPlacement(axis, position, size);
}

Result LSplitterBase::EndDragMove()
{
    if (mAnchorRCPtr) {
        // The anchor has its new size, so the old offsets from it keep the splitter
        // where the drag left it.
        const uint32_t axis = Axis();
        PositionRecord position;
        SizeRecord size;
        if (GetPlacement(axis, position, size) == QS_S_OK) {
            position.reference = PositionReference::Sibling;
            position.absOffset = mSavedPositionAbsOffset;
            position.relOffset = mSavedPositionRelOffset;
            SetPlacement(axis, position, size);
        }
    }
    return LControl::EndDragMove();
}

void LSplitterBase::ConstrainDragRect(DoubleRect& rect)
{
    // The control base keeps the whole bar inside the rectangle, so the range of the
    // bar's near edge becomes a rectangle one bar longer. The parent's visible area
    // (prepared in the parent's coordinates, moved here into the range's) still holds,
    // so that a bar with few limits stays in view; where the two do not meet, the
    // visible area wins at the end nearer the range.
    const uint32_t axis = Axis();
    const double barExtent = mDragStartPlacement[2 + axis];
    // A position relative to the parent moves the bar when the parent is resized during
    // the drag: the shift is taken as it stands now, the range kept where it was.
    double shift = mDragShift;
    PositionRecord position;
    SizeRecord size;
    if (GetPlacement(axis, position, size) == QS_S_OK)
        shift = position.absOffset - Along(mRect, axis);
    const double moved = shift - mDragShift;
    const double visibleNear = Along(rect, axis) + shift;
    const double visibleLast = std::max(visibleNear, visibleNear + ExtentAlong(rect, axis) - barExtent);
    const double rangeMin = mDragMin + moved;
    const double rangeMax = mDragMax + moved;
    double first = std::max(visibleNear, rangeMin);
    double last = std::min(visibleLast, rangeMax);
    if (first > last) {
        first = rangeMin > visibleLast ? visibleLast : visibleNear;
        last = first;
    }
    if (axis == 0) {
        rect.x = first;
        rect.width = last + barExtent - first;
    } else {
        rect.y = first;
        rect.height = last + barExtent - first;
    }
}

void LSplitterBase::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LControl::OnConditionsChanged(conditionsRCPtr);
    const uint32_t previous = conditionsRCPtr->GetPreviousMask();
    const uint32_t current = conditionsRCPtr->GetCurrentMask();
    const bool dragging = (current & kConditionLeftDrag) != 0;
    const bool wasDragging = (previous & kConditionLeftDrag) != 0;
    if (dragging && !wasDragging)
        SetDragMode(kDragModeMoveScrolling, mOrientation == kHorizontal ? kDragAxisY : kDragAxisX);
    if (!dragging && wasDragging)
        mAnchorRCPtr = nullptr;

    if ((current & kConditionEnabled) == 0) {
        SelectLook(kSplitterLookDisabled);
        return;
    }
    const bool captured = (current & kConditionCaptured) != 0;
    const bool hover = (current & kConditionHover) != 0;
    int32_t look = kLookIdle;
    if (captured && dragging)
        look = hover ? kLookDragged : kLookHover;
    else if (!captured && hover)
        look = kLookHover;
    if ((current & kConditionHasFocus) != 0)
        look += kLookFocusedOffset;
    SelectLook(static_cast<uint32_t>(look));
}

Result LSplitterBase::Initialize()
{
    const Result result = LControl::Initialize();
    if (LFrameworkApp* app = LFrameworkApp::GetInstance())
        SetCursor(app->GetCursor(mOrientation == kHorizontal ? QSW("UI_CURSOR_SIZE_NS") : QSW("UI_CURSOR_SIZE_WE")));
    return result;
}

void LSplitterBase::OnParentSizeChanged(const IntPoint& parentSize)
{
    LControl::OnParentSizeChanged(parentSize);
    if (!mParentRCPtr)
        return;
    const uint32_t axis = Axis();
    const double c = Along(mRect, axis);
    double lo = 0.0;
    double hi = kUnbounded;

    RCPtr<LControl> anchorRCPtr = FindPositionAnchor();
    if (anchorRCPtr) {
        PositionRecord position;
        SizeRecord size;
        anchorRCPtr->GetPlacement(axis, position, size);
        const double maximum = anchorRCPtr->GetMinimumExtent(axis);
        lo = std::max(0.0, c - (size.absOffset - anchorRCPtr->GetPreferredExtent(axis)));
        if (maximum > 0.0)
            hi = std::min(kUnbounded, c + (maximum - size.absOffset));
    }

    const RCPtr<LControl> parentRCPtr = mParentRCPtr;
    for (const Dependent& dependent : CollectDependents()) {
        LControl& control = *dependent.controlRCPtr;
        // What the layout would give the dependent in the new parent, before and after
        // its own limits: only one that its limits bend needs the splitter to move.
        DoubleRect solved;
        if (LLayoutDescriptor::ComputeRect(control.GetLayout(), parentRCPtr, {}, {}, {}, control.GetScale(), solved) !=
            QS_S_OK)
            continue;
        DoublePoint position{solved.x, solved.y};
        DoublePoint size{solved.width, solved.height};
        LLayoutDescriptor::ComputeMinSize(control, position, size);
        LLayoutDescriptor::ComputeMaxSize(control, position, size);
        const double extent = ExtentAlong(solved, axis);
        const double limited = axis == 0 ? size.x : size.y;
        if (std::fabs(extent - limited) < kExtentTolerance)
            continue;
        LimitBySide(dependent.side, c, extent, control.GetPreferredExtent(axis), control.GetMinimumExtent(axis), lo,
                    hi);
    }

    // Limits that contradict each other still give a definite place.
    if (lo > hi)
        std::swap(lo, hi);
    // A drag keeps the whole bar inside the parent; a resize keeps it there as well, or
    // the bar would sit out of reach until the next drag pulled it back.
    const DoubleRect client = parentRCPtr->GetClientRect();
    const double clientLast =
        Along(client, axis) + std::max(0.0, ExtentAlong(client, axis) - ExtentAlong(mRect, axis));
    hi = std::min(hi, clientLast);
    lo = std::min(lo, hi);
    double target = c;
    if (c < lo)
        target = lo;
    else if (c > hi)
        target = hi;
    const double delta = target - c;
    if (delta == 0.0 || !anchorRCPtr)
        return;
    // Resizing the anchor moves the splitter through the layout.
    PositionRecord position;
    SizeRecord size;
    if (anchorRCPtr->GetPlacement(axis, position, size) != QS_S_OK)
        return;
    size.absOffset += delta;
    anchorRCPtr->SetPlacement(axis, position, size);
}

LSplitterH::LSplitterH(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LSplitterBase(parentRCPtr, name, kHorizontal)
{
}

LSplitterV::LSplitterV(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LSplitterBase(parentRCPtr, name, kVertical)
{
}

} // namespace QS
