#pragma once
// A polyline through a list of point controls. The points are ordinary children of the
// graph shaped after the skin's "pointTemplate" child, which the graph keeps as a
// descriptor only: the template control itself is taken down when the graph
// initialises. The owner fills the point list; the graph joins consecutive points with
// straight lines drawn over its children, each line passing through the point's
// anchor: the template's position anchor times its size, on each axis (the points'
// top-left corners without a template).
//
//   graphRCPtr->AppendPoint(pointRCPtr);      // a child of the graph
//   graphRCPtr->SetLineColor(Color().SetFromARGB(0xFF2060C0));
//
// Any child that moves is told to the graph's listeners as "NID_GRAPH_POINT_MOVED" with
// the child as payload, and repaints the graph. A child re-applied without descriptor
// (a new skin) takes a copy of the point template with its own layout kept.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/Utilities/Graphics/Color.h"

namespace QS {

class LGraph : public LControl {
public:
    LGraph(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LGraph() override;

    // --- The point list and the lines ------------------------------------------------
    // Each change repaints the graph. QS_E_INVALIDARG for a control that is not a child
    // of the graph, and for an insertion index past the end; otherwise 0.
    Result AppendPoint(const RCPtr<LControl>& pointRCPtr);
    Result InsertPoint(uint32_t index, const RCPtr<LControl>& pointRCPtr);
    // Takes the point out of the list (the control stays a child). QS_E_INVALIDARG when
    // the list does not hold it; otherwise 0.
    Result RemovePoint(const RCPtr<LControl>& pointRCPtr);
    void ClearPoints();
    const RCPtrArray<LControl>& GetPoints() const { return mPoints; }

    void SetDrawLines(bool drawLines);
    void SetLineColor(const Color& color);
    void SetLineWidth(float width);
    // A rectangle with a width and a height above the double epsilon replaces the
    // looks' client rectangle; one without gives it back.
    void SetClientRect(const DoubleRect& rect);

    // The point template's descriptor; null without one.
    const RCPtr<LControlDescriptor>& GetPointDescriptor() const { return mPointDescriptorRCPtr; }

    // --- Overrides -------------------------------------------------------------------
    // Its own handlers first, then the control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the control's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // "NID_GRAPH_POINT_MOVED" with the child, then the whole graph repainted.
    void OnChildRectChanged(const RCPtr<LControl>& childRCPtr) override;
    DoubleRect GetClientRect() const override;
    // The lines between consecutive points. 0.
    Result DrawOverChildren(LRenderer& renderer) override;
    // The control's, whose answer it gives; then the handler table (Runtime Error when
    // none can be made) and the point template taken in and destroyed.
    Result Initialize() override;
    // Without a control: a "pointTemplate" descriptor becomes the point template (0),
    // any other QS_E_FAIL, nothing made. A control without descriptor takes a copy of
    // the point template under its own layout; with a descriptor, the control's way.
    Result CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                              const RCPtr<LControlDescriptor>& descriptorRCPtr) override;

protected:
    // The graph's handler table; null when it cannot be made. A seam for the failure.
    virtual RCPtr<LNotificationHandler<LGraph>> MakeNotificationHandler();

private:
    // Keeps the template and works out its anchor offset, so that each graph draws
    // through its own template's anchor, also after a new skin.
    void SetPointDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    void Repaint();

    RCPtr<LNotificationHandler<LGraph>> mNotificationHandler;
    RCPtr<LControlDescriptor> mPointDescriptorRCPtr;
    RCPtrArray<LControl> mPoints;
    bool mDrawLines = true;
    Color mLineColor;
    float mLineWidth = 1.0f;
    DoubleRect mClientRect{0.0, 0.0, 0.0, 0.0};
    // In layout units: the drawing scales it with the display.
    DoublePoint mAnchorOffset{0.0, 0.0};
};

} // namespace QS
