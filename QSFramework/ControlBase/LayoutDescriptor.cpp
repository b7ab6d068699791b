#include "QSFramework/ControlBase/LayoutDescriptor.h"

#include <cmath>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/FontText.h"
#include "QSFramework/ControlBase/Look.h"

namespace QS {

const WChar* const LLayoutDescriptor::kAllChildren = QSW("Children");

namespace {

double Round(double value)
{
    return RoundHalfAwayToWhole(value);
}

double Along(const DoublePoint& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

double& Along(DoublePoint& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

double PositionAlong(const DoubleRect& rect, int axis)
{
    return axis == 0 ? rect.x : rect.y;
}

double ExtentAlong(const DoubleRect& rect, int axis)
{
    return axis == 0 ? rect.width : rect.height;
}

bool IsDocked(const LControl& control, int axis)
{
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = control.GetLayout();
    return layoutRCPtr && layoutRCPtr->docked[axis];
}

// What a control is placed against on one axis.
struct Frame {
    const LControl* parent = nullptr;
    double origin = 0;       // the parent's outer corner in the parent's client coordinates
    double parentExtent = 0; // the parent's outer extent
    double clientExtent = 0;
    double scroll = 0;
    double pointer = 0; // the stand-in for every sibling without a parent
};

// A sibling's near edge as its neighbours see it: a sibling docked on the axis stays in
// view, so the parent's scroll is taken off its stored position.
double SiblingStart(const Frame& frame, const LControl& sibling, int axis)
{
    const double start = PositionAlong(sibling.GetRect(), axis);
    return IsDocked(sibling, axis) ? start - frame.scroll : start;
}

const LControl* FindSibling(const Frame& frame, const WString& name)
{
    if (frame.parent == nullptr)
        return nullptr;
    return frame.parent->GetChild(name).Get();
}

double AnchorPoint(const LLayoutDescriptor::PositionRecord& record, const Frame& frame, int axis, double scale)
{
    const double scaled = record.absOffset * scale;
    const double rel = record.relOffset;
    switch (record.reference) {
    case PositionReference::Parent:
        return frame.origin + Round(rel * frame.parentExtent) + scaled;
    case PositionReference::Client:
        return Round(rel * frame.clientExtent) + scaled;
    case PositionReference::Sibling:
        break;
    }
    if (frame.parent == nullptr)
        return frame.pointer + scaled;
    const LControl* sibling = FindSibling(frame, record.name);
    if (sibling == nullptr)
        return scaled;
    return SiblingStart(frame, *sibling, axis) + Round(rel * ExtentAlong(sibling->GetRect(), axis)) + scaled;
}

// The extent that puts the far edge, a distance `span` from the anchor point, where the
// anchor fraction says; 0 when the anchor cannot reach it.
double DivideByAnchor(double span, double anchor)
{
    if (span > 0 && anchor >= 0 && anchor < 1)
        return span / (1 - anchor);
    if (span < 0 && anchor > 0 && anchor <= 1)
        return -span / anchor;
    return 0;
}

double NotNegative(double size)
{
    return size < 0 ? 0 : size;
}

double Extent(const LLayoutDescriptor::SizeRecord& record, const Frame& frame, int axis, double scale, double anchorPoint,
              double anchor)
{
    const double scaled = record.absOffset * scale;
    const double rel = record.relOffset;
    double start = 0;
    double extent = 0;
    switch (record.reference) {
    case SizeReference::Self:
        return NotNegative(scaled);
    case SizeReference::SiblingWidth:
    case SizeReference::SiblingHeight: {
        const LControl* sibling = FindSibling(frame, record.name);
        if (sibling == nullptr)
            return NotNegative(scaled);
        const DoubleRect& rect = sibling->GetRect();
        const double measure = record.reference == SizeReference::SiblingWidth ? rect.width : rect.height;
        return NotNegative(rel * measure + scaled);
    }
    case SizeReference::Parent:
        start = frame.origin;
        extent = frame.parentExtent;
        break;
    case SizeReference::Client:
        extent = frame.clientExtent;
        break;
    case SizeReference::Sibling:
        if (frame.parent == nullptr) {
            start = frame.pointer;
        } else if (const LControl* sibling = FindSibling(frame, record.name)) {
            start = SiblingStart(frame, *sibling, axis);
            extent = ExtentAlong(sibling->GetRect(), axis);
        }
        break;
    }
    const double farEdge = Round(rel * extent) + start + scaled;
    return DivideByAnchor(farEdge - anchorPoint, anchor);
}

// A bad skin may misplace a control but must not hand on a coordinate that is no number:
// SetRect compares exactly, and NaN never compares equal, so layout would never settle.
double FiniteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

// Stores a limit's new value only when it is a number; a non-finite one leaves that
// coordinate as it was. True when the stored value differs.
bool StoreFinite(double& target, double value)
{
    if (!std::isfinite(value) || value == target)
        return false;
    target = value;
    return true;
}

// The far edge of the limit's reference children on the axis, or 0.
double LimitChildrenExtent(const LControl& control, const LLayoutDescriptor::LimitRecord& record, int axis)
{
    const bool vertical = axis == 1;
    if (record.name.Equals(LLayoutDescriptor::kAllChildren))
        return control.GetChildrenExtent(0, static_cast<int32_t>(control.GetChildCount()) - 1, vertical);
    const int32_t index = control.GetChildIndex(control.GetChild(record.name), 0);
    return control.GetChildrenExtent(index, index, vertical);
}

// The largest text area measured: floats keep whole pixels exact up to here.
constexpr float kTextExtentLimit = 8388608.0f;

float LimitTextExtent(float value)
{
    return std::fmax(-kTextExtentLimit, std::fmin(value, kTextExtentLimit));
}

// Pixels the control grows by so that its text box grows by `extra`: the box takes
// `relative` of every pixel the control grows. A box of absolute edges only does not
// grow with the control, so nothing is gained by growing it.
double GrowthFor(double extra, float relative)
{
    if (!(relative > 0.0f))
        return 0.0;
    return std::trunc(std::ceil(extra / relative));
}

// The minimum raised so that the current look's label fits: the width to the widest
// line when the label expands sideways (wrapping instead once an absolute maximum is
// reached), the height to the wrapped or expanded lines.
double FitTextMinimum(LControl& control, const LLayoutDescriptor& layout, int axis, double scale,
                      const DoublePoint& size, double minimum)
{
    const int32_t overflow = control.GetTextOverflow(static_cast<uint32_t>(axis));
    const bool fits = axis == 0 ? overflow == LFontDescriptor::kOverflowExpand
                                : overflow == LFontDescriptor::kOverflowExpand || overflow == LFontDescriptor::kOverflowWrap;
    if (!fits)
        return minimum;
    const RCPtr<LLook> lookRCPtr = control.GetLook(-1);
    if (!lookRCPtr)
        return minimum;
    const RCPtr<LFontText> fontTextRCPtr = lookRCPtr->GetFontText();
    if (!fontTextRCPtr || fontTextRCPtr->GetText().IsEmpty())
        return minimum;
    LFontText& fontText = *fontTextRCPtr;
    const FloatRect textRect = lookRCPtr->GetTextRect(static_cast<float>(size.x), static_cast<float>(size.y));
    const float textWidth = LimitTextExtent(textRect.width);
    const float textHeight = LimitTextExtent(textRect.height);
    const FloatPoint relative = lookRCPtr->GetTextRelativeSize();
    const double current = Along(size, axis);
    double fitted = minimum;
    if (axis == 0) {
        if (fontText.GetWrap()) {
            fontText.SetWrap(false);
            fontText.ClearLayout();
        }
        const double extra = std::ceil(static_cast<double>(fontText.MeasureWidestLine()) - textWidth);
        if (extra > 0) {
            const double grown = current + GrowthFor(extra, relative.x);
            if (grown > fitted)
                fitted = grown;
        }
        // Past an absolute maximum the label wraps instead; the maximum is in display
        // pixels like the minimum.
        const LLayoutDescriptor::LimitRecord& maximum = layout.maxSize[0];
        if (maximum.reference == LimitReference::Self && maximum.absOffset > 0 &&
            fitted > maximum.absOffset * scale) {
            fitted = maximum.absOffset * scale;
            fontText.SetWrap(true);
            fontText.ClearLayout();
        }
    } else {
        const int32_t wrapWidth = static_cast<int32_t>(textWidth);
        const double extra = std::ceil(static_cast<double>(fontText.MeasureHeight(wrapWidth)) - textHeight);
        if (extra > 0) {
            const double grown = current + GrowthFor(extra, relative.y);
            if (grown > fitted)
                fitted = grown;
        }
    }
    return fitted;
}

// One axis of the minimum: 1 changed, 0 not, QS_E_FAIL when a Child minimum needs an
// anchor the control does not have.
int32_t ApplyMinimum(LControl& control, const LLayoutDescriptor& layout, int axis, double scale,
                     double& position, DoublePoint& sizes)
{
    double& size = Along(sizes, axis);
    const LLayoutDescriptor::LimitRecord& record = layout.minSize[axis];
    const double anchor = layout.position[axis].anchor;
    if (record.reference == LimitReference::Self) {
        const double minimum = FitTextMinimum(control, layout, axis, scale, sizes, record.absOffset * scale);
        if (!(minimum > size))
            return 0;
        const bool moved = StoreFinite(position, position - Round(anchor * (minimum - size)));
        const bool grew = StoreFinite(size, minimum);
        return moved || grew ? 1 : 0;
    }

    if (control.GetChildCount() == 0)
        return 0;
    const double extent = LimitChildrenExtent(control, record, axis);
    if (extent <= 0 || extent == size)
        return 0;
    const double farEdge = record.relOffset * extent + (position + anchor * (size - extent)) + record.absOffset * scale;
    if (position > farEdge) {
        if (!(anchor > 0 && anchor <= 1))
            return QS_E_FAIL;
        const double grown = size + Round((position - farEdge) / anchor);
        const bool moved = StoreFinite(position, farEdge);
        const bool grew = StoreFinite(size, grown);
        return moved || grew ? 1 : 0;
    }
    if (farEdge > position + size) {
        if (!(anchor >= 0 && anchor < 1))
            return QS_E_FAIL;
        const double deficit = farEdge - (position + size);
        const double start = position - Round(anchor * deficit / (1 - anchor));
        const bool moved = StoreFinite(position, start);
        const bool grew = StoreFinite(size, Round(farEdge) - position);
        return moved || grew ? 1 : 0;
    }
    return 0;
}

// One axis of the maximum: 1 changed, 0 not.
int32_t ApplyMaximum(const LControl& control, const LLayoutDescriptor& layout, int axis, double scale, double& position,
                     double& size)
{
    const LLayoutDescriptor::LimitRecord& record = layout.maxSize[axis];
    const double anchor = layout.position[axis].anchor;
    if (record.reference == LimitReference::Self) {
        const double maximum = record.absOffset * scale;
        // A maximum of 0 is the default: no maximum at all. Nor is one below 0, which
        // would make the size negative; the label's fitting above takes only a positive
        // maximum as one too.
        if (!(maximum > 0) || !(size > maximum))
            return 0;
        const bool moved = StoreFinite(position, position - Round(anchor * (maximum - size)));
        const bool shrank = StoreFinite(size, maximum);
        return moved || shrank ? 1 : 0;
    }

    const double extent = LimitChildrenExtent(control, record, axis);
    if (extent <= 0 || extent == size)
        return 0;
    const double farEdge = record.relOffset * extent + (position + anchor * (size - extent)) + record.absOffset * scale;
    // A far edge at or before the near edge would need a negative size: left open.
    if (!(farEdge > position && position + size > farEdge))
        return 0;
    const double overshoot = farEdge - (position + size);
    const double start = position - Round(anchor * overshoot);
    const bool moved = StoreFinite(position, start);
    const bool shrank = StoreFinite(size, Round(farEdge) - position);
    return moved || shrank ? 1 : 0;
}

} // namespace

LLayoutDescriptor::LLayoutDescriptor()
{
    size[0].absOffset = 16.0;
    size[1].absOffset = 40.0;
}

LLayoutDescriptor::~LLayoutDescriptor() = default;

RCPtr<LLayoutDescriptor> LLayoutDescriptor::CreateCopy(const LLayoutDescriptor& source)
{
    RCPtr<LLayoutDescriptor> copyRCPtr(new LLayoutDescriptor());
    LLayoutDescriptor& copy = *copyRCPtr;
    copy.lOrder = source.lOrder;
    copy.tabStop = source.tabStop;
    copy.zOrder = source.zOrder;
    copy.clip = source.clip;
    copy.visible = source.visible;
    copy.enabled = source.enabled;
    copy.isScaled = source.isScaled;
    for (int axis = 0; axis < 2; ++axis) {
        copy.docked[axis] = source.docked[axis];
        copy.position[axis] = source.position[axis];
        copy.size[axis] = source.size[axis];
        copy.minSize[axis] = source.minSize[axis];
        copy.maxSize[axis] = source.maxSize[axis];
    }
    return copyRCPtr;
}

namespace {

bool SameRecord(const LLayoutDescriptor::PositionRecord& a, const LLayoutDescriptor::PositionRecord& b)
{
    return a.anchor == b.anchor && a.reference == b.reference && a.name.Equals(b.name) && a.relOffset == b.relOffset &&
           a.absOffset == b.absOffset;
}

template <class Record>
bool SameRecord(const Record& a, const Record& b)
{
    return a.reference == b.reference && a.name.Equals(b.name) && a.relOffset == b.relOffset &&
           a.absOffset == b.absOffset;
}

} // namespace

bool LLayoutDescriptor::IsEqual(const LLayoutDescriptor& other) const
{
    if (lOrder != other.lOrder || tabStop != other.tabStop || zOrder != other.zOrder || clip != other.clip ||
        visible != other.visible || enabled != other.enabled || docked[0] != other.docked[0] ||
        docked[1] != other.docked[1])
        return false;
    return SameRecord(position[0], other.position[0]) && SameRecord(position[1], other.position[1]) &&
           SameRecord(size[0], other.size[0]) && SameRecord(size[1], other.size[1]) &&
           SameRecord(minSize[0], other.minSize[0]) && SameRecord(minSize[1], other.minSize[1]) &&
           SameRecord(maxSize[0], other.maxSize[0]) && SameRecord(maxSize[1], other.maxSize[1]);
}

Result LLayoutDescriptor::ComputeRect(const ConstRCPtr<LLayoutDescriptor>& layoutRCPtr,
                                      const RCPtr<LControl>& parentRCPtr, const DoubleRect& outerRect,
                                      const DoublePoint& clientExtent, const DoublePoint& pointerPos, double scale,
                                      DoubleRect& out)
{
    if (!layoutRCPtr)
        return QS_E_INVALIDARG;
    const LLayoutDescriptor& layout = *layoutRCPtr;

    Frame frames[2];
    if (const LControl* parent = parentRCPtr.Get()) {
        // Positions are in the parent's client coordinates; its outer corner lies before
        // the client area by the client rectangle's offset.
        const DoubleRect client = parent->GetLookClientRect(-1);
        const DoubleRect& outer = parent->GetRect();
        const DoublePoint& scroll = parent->GetScrollOffset();
        for (int axis = 0; axis < 2; ++axis) {
            frames[axis].parent = parent;
            frames[axis].origin = -PositionAlong(client, axis);
            frames[axis].parentExtent = ExtentAlong(outer, axis);
            frames[axis].clientExtent = ExtentAlong(client, axis);
            frames[axis].scroll = Along(scroll, axis);
        }
    } else {
        for (int axis = 0; axis < 2; ++axis) {
            frames[axis].origin = PositionAlong(outerRect, axis);
            frames[axis].parentExtent = ExtentAlong(outerRect, axis);
            frames[axis].clientExtent = Along(clientExtent, axis);
            frames[axis].pointer = Along(pointerPos, axis);
        }
    }

    double nearEdge[2];
    double extent[2];
    for (int axis = 0; axis < 2; ++axis) {
        const Frame& frame = frames[axis];
        const double anchor = layout.position[axis].anchor;
        const double anchorPoint = AnchorPoint(layout.position[axis], frame, axis, scale);
        extent[axis] = Extent(layout.size[axis], frame, axis, scale, anchorPoint, anchor);
        nearEdge[axis] = anchorPoint - anchor * extent[axis];
        // A docked control stays in view: it moves with the parent's scroll.
        if (layout.docked[axis])
            nearEdge[axis] += frame.scroll;
    }

    const double x = Round(nearEdge[0]);
    const double y = Round(nearEdge[1]);
    out.x = FiniteOrZero(x);
    out.y = FiniteOrZero(y);
    out.width = FiniteOrZero(Round(nearEdge[0] + extent[0]) - x);
    out.height = FiniteOrZero(Round(nearEdge[1] + extent[1]) - y);
    return QS_S_OK;
}

int32_t LLayoutDescriptor::ComputeMinSize(LControl& control, DoublePoint& position, DoublePoint& size)
{
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = control.GetLayout();
    if (!layoutRCPtr)
        return 0;
    const double scale = control.GetScale();
    int32_t result = 0;
    for (int axis = 0; axis < 2; ++axis) {
        // A later axis's outcome replaces an earlier one's, failure included.
        const int32_t axisResult =
            ApplyMinimum(control, *layoutRCPtr, axis, scale, Along(position, axis), size);
        if (axisResult != 0)
            result = axisResult;
    }
    return result;
}

int32_t LLayoutDescriptor::ComputeMaxSize(LControl& control, DoublePoint& position, DoublePoint& size)
{
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = control.GetLayout();
    if (!layoutRCPtr)
        return 0;
    const double scale = control.GetScale();
    int32_t result = 0;
    for (int axis = 0; axis < 2; ++axis)
        if (ApplyMaximum(control, *layoutRCPtr, axis, scale, Along(position, axis), Along(size, axis)) == 1)
            result = 1;
    return result;
}

} // namespace QS
