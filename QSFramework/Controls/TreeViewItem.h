#pragma once
// One row of a tree view; its check box opens and closes the node.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/CheckedListBoxItem.h"

namespace QS {

class LTreeViewItem : public LCheckedListBoxItem {
public:
    LTreeViewItem(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LTreeViewItem() override;
};

} // namespace QS
