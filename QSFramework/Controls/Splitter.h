#pragma once
// Splitters: thin bars that the user drags to move the boundary between sibling
// controls of one parent. LSplitterH is a horizontal bar that moves up and down
// (orientation 0), LSplitterV a vertical bar that moves left and right (orientation 1).
//
// A splitter moves nothing itself: it rewrites placements and lets the layout follow.
// Its position names the sibling it sits against (its anchor); a drag resizes the
// anchor by the distance dragged. Siblings of a higher layout order ("lOrder") that
// are placed or sized against the splitter's name are its dependents. The drag stops
// where the anchor or a dependent would leave its natural (preferred) or maximum
// extent, and a resized parent pulls the splitter back into that range and inside
// itself.
//
//   "Framework.SplitterH" "bar": y position from the sibling "top" (relative 1), 4 high
//   "bottom": y position from "bar" (relative 1), height to the client's far edge
//   dragging "bar" down by 10 makes "top" 10 higher and "bottom" 10 lower.
//
// Looks: 0 idle, 1 hovered (or dragged with the pointer off the bar), 2 dragged; 3 to 5
// the same with the keyboard focus; 6 disabled.
//
// Threading: the user-interface thread only.
#include <cstdint>
#include <vector>

#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LSplitterBase : public LControl {
public:
    static constexpr int32_t kHorizontal = 0;
    static constexpr int32_t kVertical = 1;
    // The open end of the drag range.
    static constexpr double kUnbounded = 4503599627370496.0; // 2^52

    LSplitterBase(const RCPtr<LControl>& parentRCPtr, const WString& name, int32_t orientation);
    ~LSplitterBase() override;

    Result BeginDragMove() override;
    Result DragMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override;
    void OnDragMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override;
    Result EndDragMove() override;
    void ConstrainDragRect(DoubleRect& rect) override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    Result Initialize() override;
    void OnParentSizeChanged(const IntPoint& parentSize) override;

    // Read-only views for owners and tests.
    int32_t GetOrientation() const { return mOrientation; }
    // The range of the latest drag, in the control base's drag coordinates.
    double GetDragMin() const { return mDragMin; }
    double GetDragMax() const { return mDragMax; }
    // The anchor while a drag runs; null otherwise.
    const RCPtr<LControl>& GetAnchor() const { return mAnchorRCPtr; }

protected:
    // The axis the bar moves along: 1 (y) for a horizontal bar, 0 (x) for a vertical one.
    uint32_t Axis() const { return mOrientation == kHorizontal ? 1u : 0u; }
    // The siblings laid out against the splitter, each with the side on which it
    // shrinks: 0 when the splitter moves toward smaller coordinates, 1 toward larger.
    struct Dependent {
        RCPtr<LControl> controlRCPtr;
        int32_t side = 0;
    };
    std::vector<Dependent> CollectDependents() const;
    // The sibling that the position on the axis names, or null.
    RCPtr<LControl> FindPositionAnchor() const;
    // The anchor's size and the drag range, from where the bar and its neighbours are.
    void MeasureDragRange();
    // Restarts a drag whose display scale changed, holding the bar at the same point.
    void RegripAtNewScale(const DoublePoint& pointer);

    // The sibling whose size a drag changes; held only while a drag runs.
    RCPtr<LControl> mAnchorRCPtr;
    double mDragMin = 0.0;
    double mDragMax = kUnbounded;
    double mSavedPositionAbsOffset = 0.0;
    float mSavedPositionRelOffset = 0.0f;
    double mAnchorStartSize = 0.0;
    // From the parent's coordinates into the drag range's: the control base counts a
    // drag from the position's absolute offset, which need not be the bar's coordinate.
    double mDragShift = 0.0;
    // Where on the bar, along the axis, the pointer holds it, in the drag's pixels.
    double mGrip = 0.0;

private:
    int32_t mOrientation;
};

class LSplitterH : public LSplitterBase {
public:
    LSplitterH(const RCPtr<LControl>& parentRCPtr, const WString& name);
};

class LSplitterV : public LSplitterBase {
public:
    LSplitterV(const RCPtr<LControl>& parentRCPtr, const WString& name);
};

} // namespace QS
