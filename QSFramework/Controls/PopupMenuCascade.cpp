// The popup's cascade: submenus and their placement, closing, the hover timer, the
// keys, activation, the focus and drags across the menus of a cascade.
#include "QSFramework/Controls/PopupMenu.h"

#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

Result LPopupMenu::SetFocus(bool forward)
{
    mIgnoreNextFocus = false;
    return LCheckedListBox::SetFocus(forward);
}

void LPopupMenu::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LCheckedListBox::OnConditionsChanged(conditionsRCPtr);
}

Result LPopupMenu::GetNextFocusInChain(const RCPtr<LControl>&) { return QS_S_OK; }

void LPopupMenu::OnMouseMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr) { LCheckedListBox::OnMouseMoved(moveRCPtr); }

Result LPopupMenu::HandleKey(const RCPtr<LKeyParam>& keyRCPtr) { return LCheckedListBox::HandleKey(keyRCPtr); }

void LPopupMenu::OnIdle() {}

void LPopupMenu::OnSelectionChanged() {}

bool LPopupMenu::OnItemActivation() { return true; }

Result LPopupMenu::SwapItemEntries(uint32_t, uint32_t) { return QS_E_NOTIMPL; }

IntPoint LPopupMenu::PlaceSubmenu(const DoubleRect&, const IntPoint&, const IntPoint&, const IntPoint&) { return {}; }

Result LPopupMenu::OpenSubmenu(uint32_t) { return QS_E_INVALIDARG; }

Result LPopupMenu::SetMenuFromParentItem(uint32_t) { return QS_E_INVALIDARG; }

void LPopupMenu::CloseSubmenu() {}

void LPopupMenu::CloseMenu()
{
    mClosing = true;
}

Result LPopupMenu::ActivateMenuItem() { return QS_S_OK; }

bool LPopupMenu::IsSubmenu() const { return RCPtr<LPopupMenu>::Downcast(GetParent()) != nullptr; }

void LPopupMenu::StartHoverTimer() {}

void LPopupMenu::StopHoverTimer() {}

RCPtr<LPopupMenu> LPopupMenu::GetRootPopup() { return RCPtr<LPopupMenu>(this); }

} // namespace QS
