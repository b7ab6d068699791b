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
    // The base's, then a row of a disabled menu item stays disabled: the list box item
    // enables every row that shows an entry each time its look is chosen again.
    Result SetItemEntry(const LListBox::ItemEntry& entry, bool notify) override;
    void OnValueChanged() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;

private:
    void KeepMenuItemDisabled();
};

} // namespace QS
