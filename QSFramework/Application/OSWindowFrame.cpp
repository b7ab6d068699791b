// The OS window's frame: painting, sizing and moving, DPI and display changes, power
// events and the modal loop's idle passes.
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

int64_t OSWindow::OnPaint()
{
    if (mHandle != nullptr)
        Platform::GetWindowSystem().ValidateWindow(mHandle);
    return 0;
}
int64_t OSWindow::OnSizing(const Platform::WindowMessage& /*message*/) { return 0; }
int64_t OSWindow::OnSize(const Platform::WindowMessage& /*message*/) { return 0; }
int64_t OSWindow::OnMove() { return 0; }
int64_t OSWindow::OnDpiChanged(const Platform::WindowMessage& /*message*/) { return 1; }
int64_t OSWindow::OnDisplayChange() { return 1; }
int64_t OSWindow::OnPowerBroadcast(const Platform::WindowMessage& /*message*/) { return 1; }
int64_t OSWindow::OnKickIdle(const Platform::WindowMessage& /*message*/) { return 0; }
void OSWindow::TellRootWindowMoved() {}

} // namespace QS
