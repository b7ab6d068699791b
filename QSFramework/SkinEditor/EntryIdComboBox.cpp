/*
 * Helpers for a combo box in which an entry id is picked from the known ones or typed: they fill
 * it, read it, select an id and turn typed text to upper case.
 */
#include "QSFramework/SkinEditor/EntryIdComboBox.h"

#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/Notification.h"

namespace QS::EntryIdComboBox {

void Prepare(LComboBox& comboBox, const Array<WString>& knownIds)
{
    if (comboBox.HasTextBox())
        comboBox.mAddTypedText = true;
    StringArrayT<WChar, char> ids;
    ids.Append(knownIds);
    comboBox.SetItemTexts(ids);
}

WString GetText(const LComboBox& comboBox)
{
    // The text box comes first because typed text need not match a list item.
    if (const RCPtr<LTextBox> textBoxRCPtr = comboBox.GetTextBox())
        return textBoxRCPtr->GetLabelText();
    return comboBox.GetLabelText();
}

void SelectOrAppend(LComboBox& comboBox, const WString& id)
{
    const RCPtr<LListBox> listRCPtr = comboBox.GetListBox();
    if (!listRCPtr)
        return;
    // Searched from the first item; the case of the given id is kept.
    int32_t index = listRCPtr->SelectItemByText(id, -1, true);
    // A negative index means the id is not listed, so it is appended; if that fails too, the
    // selection is left alone.
    if (index < 0)
        index = comboBox.InsertItem(listRCPtr->GetItemCount(), CreateStringTag(id));
    if (index >= 0)
        comboBox.SetSelectedIndex(index);
}

bool UpperCaseProposal(const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* params = notificationRCPtr ? dynamic_cast<LTextValidationParams*>(notificationRCPtr->GetPayload().Get())
                                     : nullptr;
    if (params == nullptr)
        return false;
    // The payload is changed in place, which is how the sender gets the new text.
    params->mText = params->mText.ToUpper();
    params->mAccepted = true;
    return true;
}

} // namespace QS::EntryIdComboBox
