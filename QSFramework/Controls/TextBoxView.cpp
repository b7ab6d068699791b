// The text box's caret, looks, pointer handling, scrolling, tooltip and context menu.
#include "QSFramework/Controls/TextBox.h"

namespace QS {

const DoublePoint& LTextBox::SetScrollOffset(const DoublePoint& offset) { return LScrollView::SetScrollOffset(offset); }
void LTextBox::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LScrollView::OnConditionsChanged(conditionsRCPtr);
}
void LTextBox::OnAttachedToRootWindow() { LScrollView::OnAttachedToRootWindow(); }
Result LTextBox::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    return LScrollView::ApplyDescriptor(descriptorRCPtr);
}
void LTextBox::OnLeftButtonDown(const RCPtr<LMouseButtonParam>&) {}
void LTextBox::OnMouseMoved(const RCPtr<LPointWithModifiersParam>&) {}
void LTextBox::HandleLeftClick(const RCPtr<LMouseButtonParam>&) {}
void LTextBox::OnIdle() {}
Result LTextBox::DrawClientContent(LRenderer&) { return QS_S_OK; }
Result LTextBox::Initialize()
{
    LScrollView::Initialize();
    return QS_S_OK;
}
WString LTextBox::GetToolTipText() const { return LScrollView::GetToolTipText(); }
DoubleRect LTextBox::GetCharacterRect(int32_t) { return DoubleRect(); }
int32_t LTextBox::HitTestCharacter(const DoublePoint&) { return 0; }
void LTextBox::UpdateCaretRect() {}
Result LTextBox::UpdateLookState() { return QS_S_OK; }
Result LTextBox::UpdatePromptLook() { return 1; }
double LTextBox::GetMaxScrollOffset(uint32_t) { return 0.0; }
DoublePoint LTextBox::GetTextOrigin() { return DoublePoint(); }
void LTextBox::ScrollCaretIntoView() {}
void LTextBox::RestartCaretBlink() {}
void LTextBox::BuildEditMenu() {}

} // namespace QS
