// Mouse input of a control: hover, press, the drag threshold, capture, release and
// click, the wheel, the cursor, and the drag modes that move, resize, drop or scroll.
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

Result LControl::OnMouseEnter() { return 0; }
Result LControl::OnMouseLeave() { return 0; }
Result LControl::OnMouseMove(const RCPtr<LPointWithModifiersParam>&) { return 1; }
Result LControl::OnMouseDown(const RCPtr<LMouseButtonParam>&) { return 1; }
Result LControl::OnMouseUp(const RCPtr<LMouseButtonParam>&) { return 1; }
Result LControl::BeginMouseDrag(int32_t, int32_t, int32_t) { return 1; }
Result LControl::OnCaptureLost() { return 1; }
Result LControl::OnMouseWheel(const RCPtr<LMouseWheelParam>& wheelRCPtr) { return OnMouseWheelBubble(wheelRCPtr); }
Result LControl::OnMouseWheelBubble(const RCPtr<LMouseWheelParam>&) { return 1; }
Result LControl::OnMouseWheelVertical(const RCPtr<LMouseWheelParam>&) { return 1; }
Result LControl::OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>&) { return 1; }
Result LControl::DispatchClick(const RCPtr<LMouseButtonParam>&) { return 1; }
Result LControl::OnLeftClick(const RCPtr<LMouseButtonParam>&) { return 1; }
Result LControl::OnMiddleClick(const RCPtr<LMouseButtonParam>&) { return 1; }
Result LControl::OnRightClick(const RCPtr<LMouseButtonParam>&) { return 1; }
Result LControl::SetDragThreshold(int32_t pixels)
{
    if (pixels < 0)
        return QS_E_INVALIDARG;
    mDragThreshold = pixels;
    return 0;
}
void LControl::SetCursor(CursorHandle cursor) { mCursor = cursor; }
void LControl::ApplyCursor() {}
uint32_t LControl::CollectDescendants(RCPtrArray<LControl>& out)
{
    out.RemoveAll();
    return 0;
}
Result LControl::SetDragMode(int32_t mode, int32_t parameter)
{
    mDragMode = mode;
    mDragModeParam = parameter;
    return 0;
}
Result LControl::BeginDragMove() { return QS_S_OK; }
void LControl::UpdateDragOrigin() {}
Result LControl::DragMove(const RCPtr<LPointWithModifiersParam>&) { return QS_S_OK; }
void LControl::OnDragMoved(const RCPtr<LPointWithModifiersParam>&) {}
Result LControl::EndDragMove() { return QS_S_OK; }
RCPtr<LControl> LControl::FindAcceptingAncestor(const RCPtr<LControl>&, const DoublePoint&) { return nullptr; }
bool LControl::AcceptsDraggedControl(const RCPtr<LControl>&) { return false; }
int32_t LControl::GetDragAutoScrollEdges(const RCPtr<LControl>&) { return 0; }
void LControl::ConstrainDragRect(DoubleRect&) {}
void LControl::OnDraggedControlEnter(const RCPtr<LControl>&) {}
void LControl::OnDraggedControlOver(const RCPtr<LControl>&, const DoublePoint&) {}
void LControl::OnDraggedControlLeave(const RCPtr<LControl>&) {}
Result LControl::DropDraggedControl(const RCPtr<LControl>&) { return QS_E_FAIL; }

} // namespace QS
