#pragma once
// The id box that the editor's entry dialogs share: an editable combo box of the ids the
// program knows, where a typed id is upper-cased and, when new, added as an item.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/ComboBox.h"

namespace QS::EntryIdComboBox {

// Turns on the adding of typed ids (an editable box only) and offers the ids, in order.
void Prepare(LComboBox& comboBox, const Array<WString>& knownIds);
// What the box shows: its text box's text when it is editable (a cleared text box leaves
// the combo's own text as it was), else its own text.
WString GetText(const LComboBox& comboBox);
// The id selected as given: the first item of exactly that text, else the id appended as
// the last item.
void SelectOrAppend(LComboBox& comboBox, const WString& id);
// A validation payload's proposal upper-cased and accepted; false for another payload.
bool UpperCaseProposal(const ConstNotificationRCPtr& notificationRCPtr);

} // namespace QS::EntryIdComboBox
