#include "QSFramework/Controls/ListBox.h"

#include "QSFramework/Controls/ListBoxItem.h"

namespace QS {

Result LListBox::EndUpdateScrollCache()
{
    return LScrollView::EndUpdateScrollCache();
}

Result LListBox::ScrollCache(const DoublePoint& delta)
{
    return LScrollView::ScrollCache(delta);
}

void LListBox::OnChildRectChanged(const RCPtr<LControl>& childRCPtr)
{
    LScrollView::OnChildRectChanged(childRCPtr);
}

void LListBox::OnChildRemoved(const RCPtr<LControl>& childRCPtr, int32_t index)
{
    LScrollView::OnChildRemoved(childRCPtr, index);
}

Result LListBox::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    return LScrollView::ApplyDescriptor(descriptorRCPtr);
}

void LListBox::OnLeftButtonUp(const RCPtr<LMouseButtonParam>&) {}

void LListBox::OnMouseMoved(const RCPtr<LPointWithModifiersParam>&) {}

Result LListBox::CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                                    const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    return LScrollView::CreateOrApplyChild(existingRCPtr, descriptorRCPtr);
}

void LListBox::OnScrollBarVisibilityChanged(int32_t) {}

Result LListBox::ApplyTemplateItem(const RCPtr<LControl>&)
{
    return QS_S_OK;
}

int32_t LListBox::GetIndexOfItemControl(const RCPtr<LControl>&)
{
    return -1;
}

Result LListBox::AddItemControl()
{
    return QS_S_OK;
}

Result LListBox::UpdateItemControl(int32_t, int32_t& slot)
{
    slot = -1;
    return QS_S_FALSE;
}

int32_t LListBox::GetItemControlSlot(int32_t)
{
    return -1;
}

int32_t LListBox::GetItemWidth(uint32_t)
{
    return 0;
}

int32_t LListBox::GetContentHeight()
{
    return 0;
}

RCPtr<LListBoxItem> LListBox::GetItemControl(uint32_t)
{
    return RCPtr<LListBoxItem>();
}

int32_t LListBox::FindItemIndexOfItemControl(const RCPtr<LListBoxItem>&)
{
    return -1;
}

DoubleRect LListBox::GetItemRect(uint32_t)
{
    return DoubleRect();
}

int32_t LListBox::GetItemIndexAtPoint(const DoublePoint&)
{
    return -1;
}

double LListBox::GetItemControlBottom(uint32_t)
{
    return 0.0;
}

uint32_t LListBox::GetFullyVisibleRowCount()
{
    return 0;
}

int32_t LListBox::GetRowOfItem(int32_t)
{
    return 0;
}

Result LListBox::EnsureItemVisible(uint32_t index)
{
    return index < GetItemCount() ? QS_S_FALSE : QS_E_INVALIDARG;
}

Result LListBox::FillWithItemControls()
{
    return QS_S_FALSE;
}

Result LListBox::RefreshItemControlsFrom(int32_t)
{
    return QS_S_FALSE;
}

Result LListBox::RefreshItem(uint32_t)
{
    return QS_S_OK;
}

Result LListBox::UpdateClientExtent()
{
    return QS_S_FALSE;
}

Result LListBox::SetContentWidth(int32_t)
{
    return QS_S_FALSE;
}

Result LListBox::RecomputeContentWidth()
{
    return QS_S_FALSE;
}

Result LListBox::SetClientWidth(int32_t)
{
    return QS_S_OK;
}

Result LListBox::FitHeightToContent(int32_t)
{
    return QS_S_OK;
}

Result LListBox::SnapHeightToRows()
{
    return QS_S_OK;
}

Result LListBox::SetDropDownMode(bool dropDown)
{
    mDropDownMode = dropDown;
    return QS_S_OK;
}

Result LListBox::SetItemHighlighted(uint32_t, bool)
{
    return QS_S_FALSE;
}

Result LListBox::SelectItemControlLook(uint32_t, uint32_t)
{
    return QS_S_FALSE;
}

RCPtr<LListBoxItem> LListBox::ItemControlOf(const NotificationDistributorRCPtr&)
{
    return RCPtr<LListBoxItem>();
}

void LListBox::AttachItemControl(const RCPtr<LListBoxItem>&) {}

Result LListBox::UseTemplateItem(const RCPtr<LControl>&)
{
    return QS_S_OK;
}

void LListBox::AdoptItemControls() {}

} // namespace QS
