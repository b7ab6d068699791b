/*
 * Joins an ordered list of child controls with straight lines and shapes those children after a
 * template descriptor. Initialize, or a later CreateOrApplyChild call without a control, hands the
 * template to SetPointDescriptor, which also derives the anchor offset that DrawOverChildren adds
 * to the points. The point list is separate from the child tree: InsertPoint accepts only controls
 * already parented here, and RemovePoint and ClearPoints change just the list. The setters store
 * their value and call Repaint, and the drawing reads the stored state.
 */
#include "QSFramework/Controls/Graph.h"

#include <algorithm>
#include <new>

#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Renderer/Renderer.h"

namespace QS {

namespace {

constexpr double kOffsetLimit = 4503599627370496.0; // 2^52: every whole double below it
// The renderers take single-precision points; beyond 2^23 a float has no fraction left.
constexpr double kLineCoordinateLimit = 8388608.0;
constexpr double kClientRectEpsilon = 2.220446049250313e-16;

FloatPoint ToLinePoint(double x, double y)
{
    return {static_cast<float>(std::clamp(x, -kLineCoordinateLimit, kLineCoordinateLimit)),
            static_cast<float>(std::clamp(y, -kLineCoordinateLimit, kLineCoordinateLimit))};
}

} // namespace

LGraph::LGraph(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name)
{
    mLineColor.SetFromARGB(0xff000000);
}

LGraph::~LGraph() = default;

// --- Notifications -------------------------------------------------------------------------

void LGraph::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr)
{
    // Until the graph is initialised, or when the handler answers NH_FORWARD_TO_BASE, the
    // notification goes to the base; any other answer ends it here.
    if (IsInitialized() && mNotificationHandler &&
        mNotificationHandler->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LGraph::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mNotificationHandler)
        mNotificationHandler->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

void LGraph::OnChildRectChanged(const RCPtr<LControl>& childRCPtr)
{
    // Held: a listener may take the child or the graph out of the tree.
    RCPtr<LControl> holdRCPtr(this);
    // Static, so the id is built once, on the first move, and shared by the graphs.
    static const NotificationId kPointMoved(QSW("NID_GRAPH_POINT_MOVED"));
    Distribute(LNotification::Create(kPointMoved, RCPtr<LRefCountedObject>(childRCPtr.Get())));
    Repaint();
}

// --- Creation ------------------------------------------------------------------------------

RCPtr<LNotificationHandler<LGraph>> LGraph::MakeNotificationHandler()
{
    // The non-throwing new turns a failed allocation into a null pointer, which Initialize then
    // checks.
    return RCPtr<LNotificationHandler<LGraph>>(new (std::nothrow) LNotificationHandler<LGraph>(this));
}

Result LGraph::Initialize()
{
    const Result result = LControl::Initialize();
    mNotificationHandler = MakeNotificationHandler();
    THROW_IF_NULL(mNotificationHandler, "Notification Handler not created.");
    // Held: destroying the template lets the tree's reference go.
    if (RCPtr<LControl> templateRCPtr = GetChild(QSW("pointTemplate"))) {
        // The descriptor is taken before Destroy; the graph's own reference keeps it for later
        // points.
        SetPointDescriptor(templateRCPtr->GetDescriptor());
        templateRCPtr->Destroy();
    }
    return result;
}

Result LGraph::CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                                  const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    // With no control to dress, the call can only deliver the template, and the descriptor's name
    // decides.
    if (!existingRCPtr) {
        if (!descriptorRCPtr || !descriptorRCPtr->GetName().Equals(QSW("pointTemplate")))
            return QS_E_FAIL;
        SetPointDescriptor(descriptorRCPtr);
        return QS_S_OK;
    }
    if (descriptorRCPtr)
        return LControl::CreateOrApplyChild(existingRCPtr, descriptorRCPtr);
    if (!mPointDescriptorRCPtr) {
        // Nothing to dress it in: it stays a point with what it has.
        return existingRCPtr->SetParent(RCPtr<LControl>(this));
    }
    // A clone, because the rename and the layout change below would otherwise alter the template
    // that later points are dressed from.
    RCPtr<LControlDescriptor> copyRCPtr = mPointDescriptorRCPtr->Clone(mPointDescriptorRCPtr->GetSkinName());
    // Named after the point: descriptors here always carry a name.
    copyRCPtr->Rename(existingRCPtr->GetName());
    // The point keeps where it is and how large it is; the template gives the rest.
    if (const RCPtr<LLayoutDescriptor>& layoutRCPtr = existingRCPtr->GetLayout()) {
        // An equal layout is left alone; otherwise the point's layout is copied, so that the clone
        // does not share the layout object with the control.
        const RCPtr<LLayoutDescriptor>& templateLayoutRCPtr = copyRCPtr->GetLayout();
        if (!templateLayoutRCPtr || !templateLayoutRCPtr->IsEqual(*layoutRCPtr))
            copyRCPtr->SetLayout(LLayoutDescriptor::CreateCopy(*layoutRCPtr));
    }
    return LControl::CreateOrApplyChild(existingRCPtr, copyRCPtr);
}

void LGraph::SetPointDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    mPointDescriptorRCPtr = descriptorRCPtr;
    // Cleared first, so that a null descriptor or one without a layout leaves the lines on the
    // points' top-left corners.
    mAnchorOffset = {0.0, 0.0};
    if (descriptorRCPtr) {
        if (const RCPtr<LLayoutDescriptor>& layoutRCPtr = descriptorRCPtr->GetLayout()) {
            const LLayoutDescriptor& layout = *layoutRCPtr;
            // Unscaled: an anchor of 0.5 on a template 20 wide gives an x offset of 10.
            mAnchorOffset = {layout.position[0].anchor * layout.size[0].absOffset,
                             layout.position[1].anchor * layout.size[1].absOffset};
        }
    }
    Repaint();
}

// --- The point list and the lines ----------------------------------------------------------

Result LGraph::AppendPoint(const RCPtr<LControl>& pointRCPtr)
{
    return InsertPoint(mPoints.GetCount(), pointRCPtr);
}

Result LGraph::InsertPoint(uint32_t index, const RCPtr<LControl>& pointRCPtr)
{
    // An index equal to the count is allowed and appends; AppendPoint relies on that.
    if (!pointRCPtr || pointRCPtr->GetParent().Get() != this || index > mPoints.GetCount())
        return QS_E_INVALIDARG;
    if (mPoints.InsertAt(index, pointRCPtr) < 0)
        return QS_E_FAIL;
    Repaint();
    return QS_S_OK;
}

Result LGraph::RemovePoint(const RCPtr<LControl>& pointRCPtr)
{
    for (uint32_t i = 0; i < mPoints.GetCount(); ++i) {
        // Only the first match goes, and returning at once keeps the loop from running on over a
        // shifted array. A null argument matches nothing, not even an empty entry.
        if (mPoints[i].Get() == pointRCPtr.Get() && pointRCPtr) {
            RCPtr<LControl> removedRCPtr;
            mPoints.RemoveItem(i, removedRCPtr);
            Repaint();
            return QS_S_OK;
        }
    }
    return QS_E_INVALIDARG;
}

void LGraph::ClearPoints()
{
    mPoints.RemoveAll();
    Repaint();
}

void LGraph::SetDrawLines(bool drawLines)
{
    mDrawLines = drawLines;
    Repaint();
}

void LGraph::SetLineColor(const Color& color)
{
    mLineColor = color;
    Repaint();
}

void LGraph::SetLineWidth(float width)
{
    mLineWidth = width;
    Repaint();
}

void LGraph::SetClientRect(const DoubleRect& rect)
{
    mClientRect = rect;
    Repaint();
}

DoubleRect LGraph::GetClientRect() const
{
    if (mClientRect.width > kClientRectEpsilon && mClientRect.height > kClientRectEpsilon)
        return mClientRect;
    return LControl::GetClientRect();
}

void LGraph::Repaint()
{
    Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
}

// --- Drawing -------------------------------------------------------------------------------

Result LGraph::DrawOverChildren(LRenderer& renderer)
{
    if (!mDrawLines || mPoints.GetCount() < 2)
        return QS_S_OK;
    // The children sit in the look's client area; the lines pass through the same
    // point of each of them.
    const DoubleRect client = GetLookClientRect(-1);
    const double scale = GetScale();
    // The offset is the same for all points, so it is worked out once. Only the anchor is
    // multiplied by the scale; the points' rectangles are used as they stand. With client.x 4, an
    // anchor offset of 10 and a scale of 1.5 it is 19, so a point at x 30 is drawn through 49.
    const double offsetX = std::clamp(client.x, -kOffsetLimit, kOffsetLimit) + mAnchorOffset.x * scale;
    const double offsetY = std::clamp(client.y, -kOffsetLimit, kOffsetLimit) + mAnchorOffset.y * scale;
    const DoubleRect& first = mPoints[0]->GetRect();
    FloatPoint start = ToLinePoint(first.x + offsetX, first.y + offsetY);
    // Each end becomes the next start, so n points give n - 1 joined lines and each point is
    // converted once.
    for (uint32_t i = 1; i < mPoints.GetCount(); ++i) {
        const DoubleRect& point = mPoints[i]->GetRect();
        const FloatPoint end = ToLinePoint(point.x + offsetX, point.y + offsetY);
        renderer.DrawLine(start, end, mLineColor, mLineWidth);
        start = end;
    }
    return QS_S_OK;
}

} // namespace QS
