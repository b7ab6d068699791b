#pragma once
// One row of a popup menu.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/CheckedListBoxItem.h"

namespace QS {

class LMenuListBoxItem : public LCheckedListBoxItem {
public:
    LMenuListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LMenuListBoxItem() override;
};

} // namespace QS
