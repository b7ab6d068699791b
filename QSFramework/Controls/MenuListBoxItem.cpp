#include "QSFramework/Controls/MenuListBoxItem.h"

#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/Controls/PopupMenu.h"

namespace QS {

LMenuListBoxItem::LMenuListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LCheckedListBoxItem(parentRCPtr, name) {}

LMenuListBoxItem::~LMenuListBoxItem() = default;

bool LMenuListBoxItem::SelectLookState(uint32_t lookIndex, bool flag)
{
    // The popup drives its rows' looks itself; a row without the state is no failure.
    LCheckedListBoxItem::SelectLookState(lookIndex, flag);
    return true;
}

Result LMenuListBoxItem::SetItemEntry(const LListBox::ItemEntry& entry, bool notify)
{
    const Result result = LCheckedListBoxItem::SetItemEntry(entry, notify);
    KeepMenuItemDisabled();
    return result;
}

void LMenuListBoxItem::OnValueChanged()
{
    LCheckedListBoxItem::OnValueChanged();
    KeepMenuItemDisabled();
}

void LMenuListBoxItem::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    // A menu row has no editor; its look follows the menu's rule below instead of the
    // list box item's, which would enable the row again at every change.
    LControl::OnConditionsChanged(conditionsRCPtr);
    KeepMenuItemDisabled();
}

void LMenuListBoxItem::KeepMenuItemDisabled()
{
    const LListBox::ItemEntry& entry = GetItemEntry();
    const auto* item = dynamic_cast<const LMenuItemDescriptor*>(entry.object.Get());
    // SetEnabled reports the change back through OnConditionsChanged, which lands here
    // again with the same answer and so ends.
    SetEnabled(entry.object && !entry.separator && (item == nullptr || item->IsEnabled()));
    SelectLook(GetLookIndex());
}

} // namespace QS
