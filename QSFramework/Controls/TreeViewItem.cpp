#include "QSFramework/Controls/TreeViewItem.h"

namespace QS {

LTreeViewItem::LTreeViewItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LCheckedListBoxItem(parentRCPtr, name) {}

LTreeViewItem::~LTreeViewItem() = default;

} // namespace QS
