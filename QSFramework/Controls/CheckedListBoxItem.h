#pragma once
// A list box row with a check box and an icon.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/ListBoxItem.h"

namespace QS {

class LCheckedListBoxItem : public LListBoxItem {
public:
    LCheckedListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LCheckedListBoxItem() override;
};

} // namespace QS
