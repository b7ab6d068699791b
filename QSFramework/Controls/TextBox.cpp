#include "QSFramework/Controls/TextBox.h"

namespace QS {

LTextBox::LTextBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LTextBox::~LTextBox() = default;

// --- Text ------------------------------------------------------------------------------

Result LTextBox::SetText(const WString& text) { return LScrollView::SetText(text); }
bool LTextBox::CanPerformEdit(int32_t) const { return false; }
Result LTextBox::PerformEdit(int32_t) { return QS_E_FAIL; }
Result LTextBox::SetFocus(bool forward) { return LScrollView::SetFocus(forward); }
Result LTextBox::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const WString&, MenuItemInfo&) { return 1; }
Result LTextBox::HandleKey(const RCPtr<LKeyParam>& keyRCPtr) { return LScrollView::HandleKey(keyRCPtr); }
bool LTextBox::CanLoseFocus() { return true; }
Result LTextBox::SetEditedText(const WString& text, bool caretToStart) { return ApplyText(text, caretToStart); }
void LTextBox::SetMaxLength(int32_t maxLength) { mMaxLength = maxLength; }
Result LTextBox::SetReadOnly(bool readOnly)
{
    mReadOnly = readOnly;
    return QS_S_OK;
}
Result LTextBox::SetKeepsVerticalKeys(bool keeps)
{
    mKeepsVerticalKeys = keeps;
    return QS_S_OK;
}
void LTextBox::SetCharacterFilter(const WString& characters, bool allow)
{
    mFilterCharacters = characters;
    mFilterAllows = allow;
}
RCPtr<LTextValidationParams> LTextBox::Validate()
{
    return RCPtr<LTextValidationParams>(new LTextValidationParams(GetLabelText(), mValidatedText));
}
Result LTextBox::ApplyText(const WString& text, bool) { return LScrollView::SetText(text); }
Result LTextBox::SetCaretPosition(int32_t position, bool)
{
    mCaretPosition = position;
    return QS_S_OK;
}
Result LTextBox::SelectRange(int32_t, int32_t) { return 1; }
Result LTextBox::ExtendSelectionTo(int32_t) { return 1; }
Result LTextBox::ClearSelection() { return QS_S_OK; }
Result LTextBox::DeleteRange(int32_t, int32_t) { return 1; }
Result LTextBox::DeleteSelection() { return 1; }
int32_t LTextBox::FindPreviousWordStart() const { return 0; }
int32_t LTextBox::FindNextWordStart() const { return 0; }
int32_t LTextBox::GetTextLength() const { return GetLabelText().GetLength(); }
int32_t LTextBox::PreviousCharacterBoundary(int32_t index) const { return index > 0 ? index - 1 : 0; }
int32_t LTextBox::NextCharacterBoundary(int32_t index) const { return index + 1; }
int32_t LTextBox::SnapToCharacterBoundary(int32_t index) const { return index; }

} // namespace QS
