#include "QSFramework/Controls/MenuListBoxItem.h"

namespace QS {

LMenuListBoxItem::LMenuListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LCheckedListBoxItem(parentRCPtr, name) {}

LMenuListBoxItem::~LMenuListBoxItem() = default;

bool LMenuListBoxItem::SelectLookState(uint32_t lookIndex, bool flag)
{
    // The popup drives its rows' looks itself; a row without the state is no failure.
    LCheckedListBoxItem::SelectLookState(lookIndex, flag);
    return true;
}

} // namespace QS
