#pragma once
// One row of a popup menu: the item's label, its hot-key text in the "hotKeyLabel"
// child, its check mark as the look of the "checkBox" child and a submenu arrow through
// the alternate looks. Either child may be missing from the skin.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/CheckedListBoxItem.h"

namespace QS {

class LMenuListBoxItem : public LCheckedListBoxItem {
public:
    LMenuListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LMenuListBoxItem() override;

    // The base's, reporting success whatever its outcome.
    bool SelectLookState(uint32_t lookIndex, bool flag) override;
    // The list box item's rule and the menu item's own enabled flag, so a disabled item
    // stays disabled whenever the row chooses its look again.
    bool IsEntryEnabled() const override;
};

} // namespace QS
