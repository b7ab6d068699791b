#pragma once
// What the combo view and the combo slider share: both host a control in their
// drop-down part that edits their value, show that value as a whole number, place the
// hosted control inside the window's root control when they open, and pick their look
// from their state. The combo menu places its popup the same way.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"

namespace QS::HostedDropDown {

// The value mapped into the control's range, with no decimals ("%0.0f").
WString ValueText(const LControl& control);

// The look of the state: 6 disabled; open 4, 5 hovered; closed 0, +2 hovered, +1 with
// the focus in it.
uint32_t LookIndex(const LControl& control, bool open);

// Moves the hosted control (a child of the combo) on one axis (0 x, 1 y) so that it opens
// inside the root control: from its skin's offset, scaled, back from the root's far edge
// by as much as it passes it (no further than the root's near edge). With
// keepNearEdge a control that would start before the root's near edge moves forward to
// it. The placement is written only when the offset changes.
void KeepInsideRoot(LControl& combo, LControl& hosted, uint32_t axis, bool keepNearEdge);

} // namespace QS::HostedDropDown
