// The OS window's input: keys, characters, mouse buttons with the capture protocol,
// moves, the wheel and focus.
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

int64_t OSWindow::OnKeyMessage(const Platform::WindowMessage& /*message*/) { return 0; }
int64_t OSWindow::OnCharMessage(const Platform::WindowMessage& /*message*/) { return 0; }
int64_t OSWindow::OnMouseButtonMessage(const Platform::WindowMessage& /*message*/, int32_t /*kind*/,
                                       uint32_t /*button*/)
{
    return 0;
}
int64_t OSWindow::OnMouseMoveMessage(const Platform::WindowMessage& /*message*/) { return 0; }
int64_t OSWindow::OnWheelMessage(const Platform::WindowMessage& /*message*/, int32_t /*index*/) { return 0; }
int64_t OSWindow::OnCaptureChanged(const Platform::WindowMessage& /*message*/) { return 0; }
int64_t OSWindow::OnSetFocus() { return 0; }
int64_t OSWindow::OnKillFocus() { return 0; }
int64_t OSWindow::OnNonClientButtonDown() { return 0; }
uint32_t OSWindow::MouseModifierFlags(uint64_t /*mouseFlags*/) const { return 0; }
uint32_t OSWindow::KeyModifierFlags(uint32_t /*keyFlags*/) const { return 0; }

} // namespace QS
