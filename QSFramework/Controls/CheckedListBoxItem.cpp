#include "QSFramework/Controls/CheckedListBoxItem.h"

namespace QS {

LCheckedListBoxItem::LCheckedListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LListBoxItem(parentRCPtr, name) {}

LCheckedListBoxItem::~LCheckedListBoxItem() = default;

} // namespace QS
