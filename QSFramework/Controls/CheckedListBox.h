#pragma once
// A list box whose items carry a check box and an icon. It keeps its own, longer item
// records in place of the list box's and counts the checked items.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"

namespace QS {

class LCheckedListBox : public LListBox {
public:
    // The list box's record, then the check and the icon. Destroying one releases the
    // icon before the object.
    struct CheckedItemRecord : ItemEntry {
        bool checked = false;
        RCPtr<LBitmap> icon;
    };

    LCheckedListBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LCheckedListBox() override;

    // Its own handlers first, then the list box's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry and the list box's entry, then the scroll view's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    Result Initialize() override;

    uint32_t GetItemCount() const override;
    // The list box's, then the checked items are counted again; the list box's answer.
    int32_t SetItemCount(uint32_t count) override;
    CheckedItemRecord& GetItemEntry(uint32_t index) override;
    Result InsertItemEntry(uint32_t index) override;
    Result RemoveItemEntry(uint32_t index) override;
    CheckedItemRecord& GetCheckedItemRecord(uint32_t index) { return GetItemEntry(index); }

    // Counts the records whose check is set.
    void UpdateCheckedCount();
    int32_t GetCheckedCount() const { return mCheckedCount; }

protected:
    // Declared in reverse of the order in which the destructor releases them: the icons,
    // the records, then the handler table.
    RCPtr<LNotificationHandler<LCheckedListBox>> mCheckedListBoxHandlerRCPtr;
    Array<CheckedItemRecord> mCheckedItemRecords;
    bool mCheckBoxesPassive = false;
    bool mCheckBoxesToggle = true;
    int32_t mCheckedCount = 0;
    // From the list's looks; when present they take the place of the items' own icons.
    ConstRCPtrArray<LBitmap> mIcons;
};

} // namespace QS
