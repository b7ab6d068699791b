#pragma once
// Puts a floating control (a popup menu) at a point of its root window: both axes
// become absolute offsets from the parent, docked so that the parent's scrolling does
// not carry the control away. FitInsideWindow is the rule that popups and tooltips
// share for staying inside the window.
//
//   PlaceAtWindowPoint(*popupRCPtr, {cursor.x, cursor.y});
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

// QS_E_FAIL without a layout; else 0 once the control's top-left corner lies at the
// point (window client coordinates).
Result PlaceAtWindowPoint(LControl& control, const IntPoint& windowPoint);

// Where a control of that size (whole pixels) goes near a wanted point inside a window
// of that size, per axis: moved back (left or up) so that it ends at the window's far
// edge, and never before 0.
IntPoint FitInsideWindow(const IntPoint& wanted, const IntPoint& size, const IntPoint& windowSize);

} // namespace QS
