#pragma once
// One row of a tree view; its "checkBox" child is the node's expand box, indented by the
// node's depth.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/CheckedListBoxItem.h"

namespace QS {

class LTreeViewItem : public LCheckedListBoxItem {
public:
    LTreeViewItem(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LTreeViewItem() override;

    // Places the expand box level times its own width from the row's left edge. Nothing
    // without a check box.
    void SetIndentLevel(uint32_t level);
};

} // namespace QS
