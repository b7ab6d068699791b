#pragma once
// A tree shown as a checked list: every node is one row, kept in pre-order, and a
// row's check box opens and closes its node.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/CheckedListBox.h"

namespace QS {

class LTreeView : public LCheckedListBox {
public:
    LTreeView(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LTreeView() override;
};

} // namespace QS
