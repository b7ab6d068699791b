#include "QSFramework/Controls/ListBoxItem.h"

namespace QS {

LListBoxItem::LListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LListBoxItem::~LListBoxItem() = default;

void LListBoxItem::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                       const ConstNotificationRCPtr& notificationRCPtr)
{
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LListBoxItem::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return LControl::Detach(distributorRCPtr, id);
}

Result LListBoxItem::SetText(const WString&)
{
    return QS_E_FAIL;
}

void LListBoxItem::OnValueChanged() {}

void LListBoxItem::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LControl::OnConditionsChanged(conditionsRCPtr);
}

WString LListBoxItem::GetLookName(uint32_t index) const
{
    return LControl::GetLookName(index);
}

Result LListBoxItem::ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    return LControl::ProcessHotKey(keyRCPtr);
}

Result LListBoxItem::HandleFocusNavigationKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    return LControl::HandleFocusNavigationKey(keyRCPtr);
}

Result LListBoxItem::ReadCreateParams()
{
    return QS_S_FALSE;
}

int32_t LListBoxItem::OnInitialized()
{
    return 0;
}

WString LListBoxItem::GetToolTipText() const
{
    return LControl::GetToolTipText();
}

Result LListBoxItem::BeginMouseDrag(int32_t button, int32_t x, int32_t y)
{
    return LControl::BeginMouseDrag(button, x, y);
}

Result LListBoxItem::SetItemEntry(const LListBox::ItemEntry& entry, bool)
{
    mEntry = entry;
    return QS_S_OK;
}

uint32_t LListBoxItem::GetLookIndex() const
{
    return kUnselected;
}

Result LListBoxItem::OnEditorCommit()
{
    return QS_S_FALSE;
}

Result LListBoxItem::SetEditorText(const WString&)
{
    return QS_E_FAIL;
}

WString LListBoxItem::GetDisplayText() const
{
    return WString();
}

void LListBoxItem::UpdateLook() {}

Result LListBoxItem::SetSeparator(bool)
{
    return QS_S_FALSE;
}

double LListBoxItem::GetSeparatorHeight()
{
    return 0.0;
}

bool LListBoxItem::HasComboBoxEditor() const
{
    return false;
}

Result LListBoxItem::MeasureTemplate(const RCPtr<LControl>&, int32_t& margin, int32_t& height)
{
    margin = 0;
    height = 14;
    return QS_S_OK;
}

NHRESULT LListBoxItem::OnEditorCommitNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 0;
}

const WChar* LListBoxItem::GetEditorCommitId() const
{
    return nullptr;
}

Result LListBoxItem::ApplyNumericEditorParams(const RCPtr<LCreateParamTable>&, const RCPtr<LControl>&)
{
    return QS_S_FALSE;
}

} // namespace QS
