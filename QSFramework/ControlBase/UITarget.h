#pragma once
// The input interface through which a root window hands mouse, key, focus and file-drop
// events to a control. Every control implements it; the root window calls nothing else
// to deliver input.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

class LKeyParam;
class LMouseButtonParam;
class LMouseWheelParam;
class LPointWithModifiersParam;

// The full paths of files dragged over a window.
using DroppedFiles = LWrapper<StringArrayT<WChar, char>>;

class UITarget {
public:
    // 0.
    virtual Result OnMouseEnter() = 0;
    virtual Result OnMouseMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr) = 0;
    virtual Result OnMouseDown(const RCPtr<LMouseButtonParam>& buttonRCPtr) = 0;
    virtual Result OnMouseUp(const RCPtr<LMouseButtonParam>& buttonRCPtr) = 0;
    // 0.
    virtual Result OnMouseLeave() = 0;
    // 1 when the control cannot take the press state now.
    virtual Result BeginMouseDrag(int32_t button, int32_t x, int32_t y) = 0;
    // 1 when the control held no capture.
    virtual Result OnCaptureLost() = 0;
    virtual Result OnKeyEvent(const RCPtr<LKeyParam>& keyRCPtr) = 0;
    // Both wheel axes come here; the parameter says which.
    virtual Result OnMouseWheel(const RCPtr<LMouseWheelParam>& wheelRCPtr) = 0;
    virtual void OnParentSizeChanged(const IntPoint& parentSize) = 0;
    virtual bool CanLoseFocus() = 0;
    // True when the focus was given up below and including the control.
    virtual bool KillFocus() = 0;
    // Asked with the files of the drag that hovers over the control.
    virtual bool CanAcceptFiles(const RCPtr<DroppedFiles>& filesRCPtr) = 0;
    virtual Result OnFilesDropped(const RCPtr<DroppedFiles>& filesRCPtr, const DoublePoint& point) = 0;

protected:
    ~UITarget() = default;
};

} // namespace QS
