#include "QSFramework/Controls/ListBoxItem.h"

namespace QS {

LListBoxItem::LListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LListBoxItem::~LListBoxItem() = default;

} // namespace QS
