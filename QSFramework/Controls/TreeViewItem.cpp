#include "QSFramework/Controls/TreeViewItem.h"

#include "QSFramework/Controls/Button.h"

namespace QS {

LTreeViewItem::LTreeViewItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LCheckedListBoxItem(parentRCPtr, name) {}

LTreeViewItem::~LTreeViewItem() = default;

void LTreeViewItem::SetIndentLevel(uint32_t level)
{
    const RCPtr<LButton> checkBoxRCPtr = GetCheckBox();
    if (!checkBoxRCPtr)
        return;
    PositionRecord position;
    SizeRecord size;
    if (Failed(checkBoxRCPtr->GetPlacement(0, position, size)))
        return;
    // Placements are in pixels, like the box's width, at every display scale.
    const double offset = level * checkBoxRCPtr->GetRect().width;
    // Rows are bound again on every scroll: an unchanged indent lays nothing out.
    if (position.absOffset == offset)
        return;
    position.absOffset = offset;
    checkBoxRCPtr->SetPlacement(0, position, size);
}

} // namespace QS
