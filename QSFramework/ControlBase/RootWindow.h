#pragma once
// The platform-independent root of one OS window's tree of controls. The window layer
// makes one per OS window, with the window's renderer and its window services; the
// controls of the tree reach the window, its display scale and its size through it.
//
//   RCPtr<LRootWindow> rootRCPtr(new LRootWindow(rendererRCPtr, &osWindow));
//   float scale = rootRCPtr->GetScale();   // 1.5 on a 144-DPI display
//
// For now it carries what layout needs: the renderer, the window services, the root
// control, the window rectangle and the display scale. Input, painting and focus
// arrive with the rest of the class.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

class LControl;
class LRenderer;

class LRootWindow : public virtual LRefCountedObject {
public:
    // The services are the OS window's and outlive the root window's use of them; null
    // for a root window without an OS window.
    LRootWindow(const RCPtr<LRenderer>& rendererRCPtr, IWindowOSServices* windowServices);
    ~LRootWindow() override;

    const RCPtr<LRenderer>& GetRenderer() const { return mRendererRCPtr; }
    IWindowOSServices* GetWindowServices() const { return mWindowServices; }
    // The top control of the window's tree; null until one is installed.
    const RCPtr<LControl>& GetRootControl() const { return mRootControlRCPtr; }

    // The client area: its origin in screen coordinates and its size. Read from the
    // window services and kept; without them, the last value kept (at first 0, 0,
    // 1024 x 768).
    IntRect GetWindowRect();
    // (dpi x + dpi y) / 192 of the window's monitor, asked once and kept; 1.0 without
    // window services.
    float GetScale();

private:
    RCPtr<LRenderer> mRendererRCPtr;
    IWindowOSServices* mWindowServices;
    IntRect mWindowRect{0, 0, 1024, 768};
    RCPtr<LControl> mRootControlRCPtr;
    uint32_t mDpiX = 0;
    uint32_t mDpiY = 0;
};

using RootWindowRCPtr = RCPtr<LRootWindow>;

} // namespace QS
