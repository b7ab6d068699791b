// The root window's input side: which control each OS event reaches (capture, hover,
// focus), the hover and tooltip controls, capture, focus on activation and between
// windows, file drops, size, move, DPI, cursor, caret, the modal end and the idle step.
#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

Result LRootWindow::CreateRootControl(const WString&) { return QS_S_OK; }
RCPtr<LControl> LRootWindow::HitTest(const IntPoint&, IntPoint&, bool) { return nullptr; }
uint32_t LRootWindow::GetModifierKeys() const { return 0; }
uint32_t LRootWindow::GetMouseButtons() const { return 0; }
IntPoint LRootWindow::GetCursorPosition() const { return {0, 0}; }
RCPtr<LRootWindow> LRootWindow::FindOwnerRootWindow() const { return nullptr; }
RCPtr<LControl> LRootWindow::FindToolTipProvider(const RCPtr<LControl>& controlRCPtr) { return controlRCPtr; }
void LRootWindow::OnMouseMove(const IntPoint&, uint32_t, int32_t) {}
void LRootWindow::OnMouseButton(int32_t, int32_t, uint32_t, const IntPoint&, int32_t) {}
void LRootWindow::OnMouseWheel(const IntPoint&, uint32_t, int32_t) {}
void LRootWindow::OnKey(const RCPtr<LKeyParam>&) {}
int32_t LRootWindow::PostKey(const RCPtr<LKeyParam>& keyRCPtr) { return mKeyQueue.Enqueue(keyRCPtr); }
void LRootWindow::OnCaptureLost() {}
void LRootWindow::OnWindowDeactivated() {}
void LRootWindow::RestoreFocus() {}
void LRootWindow::OnWindowSized(const IntPoint&) {}
void LRootWindow::OnWindowMoved(const IntRect& rect) { mLastMovedRect = rect; }
int32_t LRootWindow::AdjustWindowSize(IntPoint&) { return 0; }
void LRootWindow::OnCloseRequested() {}
void LRootWindow::SetDroppedFiles(const RCPtr<DroppedFiles>& filesRCPtr) { mDroppedFilesRCPtr = filesRCPtr; }
bool LRootWindow::OnDragOver(const IntPoint&) { return mDropAnswer; }
void LRootWindow::OnDragLeave() {}
Result LRootWindow::OnDrop() { return 0; }
void LRootWindow::SetFocusControl(const RCPtr<LControl>& controlRCPtr) { mFocusControlRCPtr = controlRCPtr; }
void LRootWindow::ClearFocusControl()
{
    mLastFocusControlRCPtr = mFocusControlRCPtr;
    mFocusControlRCPtr = nullptr;
}
Result LRootWindow::SetCapture(const RCPtr<LControl>& controlRCPtr)
{
    if (!controlRCPtr)
        return QS_E_INVALIDARG;
    mCaptureControlRCPtr = controlRCPtr;
    return QS_S_OK;
}
Result LRootWindow::ReleaseCapture()
{
    mCaptureControlRCPtr = nullptr;
    return QS_S_OK;
}
Result LRootWindow::SetHoverControl(const RCPtr<LControl>& controlRCPtr)
{
    mHoverControlRCPtr = controlRCPtr;
    return QS_S_OK;
}
CursorHandle LRootWindow::SetCursor(CursorHandle) { return nullptr; }
void LRootWindow::UpdateCaret(bool, const RCPtr<LControl>&, const void*) {}
void LRootWindow::MoveFocusToNextWindow(const RCPtr<LKeyParam>&) {}
Result LRootWindow::EndModal(int32_t) { return QS_E_FAIL; }
bool LRootWindow::ProcessQueuedEvents(bool) { return ProcessPendingLayouts(INT32_MAX) > 0; }

} // namespace QS
