#pragma once
// A combo box: a text with a drop-down list box of items to choose from. The list is
// the skin child "listBox"; the combo keeps which item is selected and shows its text.
//
//   comboRCPtr->SetItemTexts(rates);       // "44100", "48000", ...
//   comboRCPtr->SetSelectedIndex(1);       // told as NID_SELECTION_CHANGE
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/DropDownControl.h"
#include "QSFramework/Controls/StringTagArray.h"

namespace QS {

class LListBox;

class LComboBox : public LDropDownControl {
public:
    LComboBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LComboBox() override;

    // Its own handlers first, then the drop-down control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the drop-down control's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds "listBox" (QS_E_FAIL without it) and closes it.
    Result Initialize() override;
    // "COMBO_CLOSED" ... "COMBO_DISABLED" for the seven look states.
    WString GetLookName(uint32_t index) const override;

    bool IsDropDownOpen() const override;
    Result ShowDropDown(bool show) override;
    // The list's SetItemCount; a selection past the new end is cleared and an open list
    // is opened again for its new size. The list's answer; QS_E_FAIL without list.
    virtual Result SetItemCount(uint32_t count);
    // One string value per text, then SetItemObjects.
    virtual Result SetItemTexts(const StringArrayT<WChar, char>& texts);
    // The list takes the items; the item whose text equals the array's name is selected
    // (an empty name names none). QS_E_INVALIDARG for null, QS_E_FAIL without list.
    virtual Result SetItemObjects(const RCPtr<ItemObjectArray>& objectsRCPtr);
    // Selects the item and shows its text; -1 (or an index past the items) clears the
    // selection and keeps the text. A change of item is told as NID_SELECTION_CHANGE.
    // The index now selected.
    virtual int32_t SetSelectedIndex(int32_t index);

    int32_t GetSelectedIndex() const { return mSelectedIndex; }
    const RCPtr<LListBox>& GetListBox() const { return mListBoxRCPtr; }

protected:
    // Declared in reverse of the order in which the destructor releases them: the list,
    // then the handler table.
    RCPtr<LNotificationHandler<LComboBox>> mComboBoxHandlerRCPtr;
    RCPtr<LListBox> mListBoxRCPtr;
    int32_t mSelectedIndex = -1;
    // Where the last press on the combo fell, in the list's coordinates.
    DoublePoint mPressPoint;
    // Typed text that matches no item becomes a new item.
    bool mAddTypedText = false;
    bool mOpening = false;
};

} // namespace QS
