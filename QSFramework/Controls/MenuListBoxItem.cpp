#include "QSFramework/Controls/MenuListBoxItem.h"

#include "QSFramework/ControlBase/MenuDescriptor.h"

namespace QS {

LMenuListBoxItem::LMenuListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LCheckedListBoxItem(parentRCPtr, name) {}

LMenuListBoxItem::~LMenuListBoxItem() = default;

bool LMenuListBoxItem::SelectLookState(uint32_t lookIndex, bool flag)
{
    // The popup drives its rows' looks itself; a row without the state is no failure.
    LCheckedListBoxItem::SelectLookState(lookIndex, flag);
    return true;
}

bool LMenuListBoxItem::IsEntryEnabled() const
{
    if (!LCheckedListBoxItem::IsEntryEnabled())
        return false;
    const auto* item = dynamic_cast<const LMenuItemDescriptor*>(GetItemEntry().object.Get());
    return item == nullptr || item->IsEnabled();
}

} // namespace QS
