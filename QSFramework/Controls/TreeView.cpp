#include "QSFramework/Controls/TreeView.h"

namespace QS {

LTreeView::LTreeView(const RCPtr<LControl>& parentRCPtr, const WString& name) : LCheckedListBox(parentRCPtr, name) {}

LTreeView::~LTreeView() = default;

} // namespace QS
