#include "QSFramework/ControlBase/RootWindow.h"

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Renderer/Renderer.h"

namespace QS {

LRootWindow::LRootWindow(const RCPtr<LRenderer>& rendererRCPtr, IWindowOSServices* windowServices)
    : mRendererRCPtr(rendererRCPtr), mWindowServices(windowServices)
{
}

LRootWindow::~LRootWindow() = default;

IntRect LRootWindow::GetWindowRect()
{
    if (mWindowServices == nullptr)
        return mWindowRect;
    IntRect client = mWindowRect;
    mWindowServices->GetClientRect(client);
    IntPoint origin;
    mWindowServices->ClientToScreen(origin, IntPoint{0, 0});
    mWindowRect = {origin.x, origin.y, client.width, client.height};
    return mWindowRect;
}

float LRootWindow::GetScale()
{
    if (mWindowServices == nullptr)
        return 1.0f;
    if (mDpiX == 0 || mDpiY == 0) {
        uint32_t dpiX = 0;
        uint32_t dpiY = 0;
        mWindowServices->GetDpi(dpiX, dpiY);
        // A window that cannot say its DPI is drawn unscaled rather than collapsed to
        // nothing; it is asked again next time.
        if (dpiX == 0 || dpiY == 0)
            return 1.0f;
        mDpiX = dpiX;
        mDpiY = dpiY;
    }
    return static_cast<float>(static_cast<double>(mDpiX) + static_cast<double>(mDpiY)) / 192.0f;
}

} // namespace QS
