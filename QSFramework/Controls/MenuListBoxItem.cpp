#include "QSFramework/Controls/MenuListBoxItem.h"

namespace QS {

LMenuListBoxItem::LMenuListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LCheckedListBoxItem(parentRCPtr, name) {}

LMenuListBoxItem::~LMenuListBoxItem() = default;

} // namespace QS
