#pragma once
// What the control edit dialog's showing and command sides share: the running
// application's descriptor, the look-slot texts and the look-name combo's selection.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LComboBox;

namespace ControlEditDetail {

// The control factory's application descriptor; null without an application.
RCPtr<LApplicationDescriptor> GetApplicationDescriptor();
// Selects the item whose text is exactly the text (case-sensitive); without one the text
// is shown and the selection cleared, unless showOtherwise is false. Whether an item
// matched.
bool SelectExactOrShow(const RCPtr<LComboBox>& comboRCPtr, const WString& text, bool showOtherwise = true);
// A look slot's item: the live control's name for the look, else "Look Index %02u:".
WString LookSlotText(const RCPtr<LControl>& liveControlRCPtr, uint32_t index);

} // namespace ControlEditDetail

} // namespace QS
