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
class LTextBox;

class LComboBox : public LDropDownControl {
public:
    LComboBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LComboBox() override;

    // Its own handlers first, then the drop-down control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the drop-down control's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds "listBox" (QS_E_FAIL without it), listens to it and to "textBox", puts the
    // list in drop-down mode and closes it, and fills it from the "ITEM." strings with
    // the initial selection.
    Result Initialize() override;
    // The base's, then "INITIAL_SELECTED_INDEX" (default 0; negative: none).
    Result ReadCreateParams() override;
    // Closes the list and gives it its default size limits. QS_E_FAIL without list.
    int32_t OnInitialized() override;
    // "COMBO_CLOSED" ... "COMBO_DISABLED" for the seven look states.
    WString GetLookName(uint32_t index) const override;
    // With a text box the text goes there and selects (or, with mAddTypedText, adds) the
    // item of that text; the combo's own text follows. 0 when the combo's text changed,
    // 1 when it was that text.
    Result SetText(const WString& text) override;
    // Remembers the press point, runs the press cycle, then UpdateLook.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // Closed: plain Down or Enter opens (0). Open: plain Escape closes (0). Else 1.
    Result HandleKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // A key a child left unhandled: plain Escape closes; every other one is dropped, so
    // it never reaches the window's hot keys.
    Result ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // The text when it is clipped, else the tooltip.
    WString GetToolTipText() const override;

    // The list exists and is shown with an area.
    bool IsDropDownVisible() const override;
    // Opening: NID_DROPDOWN_OPENING, then the list placed below or above by the room the
    // window has, its height snapped to rows, the lowest item of the combo's text
    // selected (item 0 without one), shown, a held press handed over, and focused.
    // Closing hides it. QS_E_FAIL without list, else 0.
    Result ShowDropDown(bool show) override;
    // The list's SetItemCount; a selection past the new end is cleared and an open list
    // is placed again for its new size. The list's answer; QS_E_FAIL without list.
    virtual Result SetItemCount(uint32_t count);
    // One string tag per text, then SetItems.
    virtual Result SetItemTexts(const StringArrayT<WChar, char>& texts);
    // The list takes the items; the item whose text equals the array's name is selected
    // (an empty name names none). QS_E_INVALIDARG for null, QS_E_FAIL without list.
    virtual Result SetItems(const RCPtr<ItemObjectArray>& objectsRCPtr);
    // Selects the item and shows its text (in the text box too); -1, or an index past the
    // end, clears the selection and gives -1, and a selected item's text goes with it (a
    // text the combo was given while nothing was selected stays). A change of item is
    // told as NID_SELECTION_CHANGE. The index now selected.
    virtual int32_t SetSelectedIndex(int32_t index);
    // Shows the look of the state: 6 disabled; open 4 (5 hovered); closed 0, +2 hovered,
    // +1 focused. 0.
    virtual Result UpdateLook();

    // The child "listBox" (null when missing or of another class).
    RCPtr<LListBox> GetListBox() const;
    // The child "textBox" (null when missing or of another class).
    RCPtr<LTextBox> GetTextBox() const;
    bool HasTextBox() const;
    // QS_E_FAIL without text box, else its SetReadOnly.
    Result SetTextReadOnly(bool readOnly);
    // Null without list or past the end.
    RCPtr<LTaggableObject> GetItemObjectAt(uint32_t index) const;
    int32_t GetSelectedIndex() const { return mSelectedIndex; }
    // Appends a string tag of the text: the index it got, QS_E_FAIL without list, or the
    // list's negative answer.
    int32_t AddItem(const WString& text);
    // Inserts the object at the index; a selected item after it stays selected, and an
    // item of the combo's text is selected when nothing is. The index it got, or
    // QS_E_INVALIDARG for null, QS_E_FAIL without list.
    int32_t InsertItem(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr);
    // A new string tag for the item; the selected item's text is shown at once.
    // QS_E_INVALIDARG without list or past the end.
    Result SetItemText(uint32_t index, const WString& text);

    // The list's and the text box's notifications.
    NHRESULT OnListItemActivated(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnListVisibilityChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnTextBoxValidating(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnTextBoxValidated(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnTextBoxTextChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnTextBoxFocusChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr);

    // Typed text that matches no item is appended as a new item and selected.
    bool mAddTypedText = false;

protected:
    // Where the opening list goes: below or above, the room, the maximum-height limit to
    // write and the list's height. Pure arithmetic over what ShowDropDown measured, so
    // the rule is testable by itself.
    struct DropDownPlacement {
        bool below = true;
        double room = 0.0;
        double maxHeight = 0.0;
        double height = 0.0;
    };
    static DropDownPlacement PlaceDropDown(double top, double comboHeight, double windowHeight, uint32_t content,
                                           double nonClientHeight, double skinMax, double currentMax);
    // Steps of the opening on the controls: measures, places and sizes the list by
    // PlaceDropDown, snaps it to rows and selects the item of the combo's text.
    void PlaceList();
    // The item of a typed or validated text selected, or (with mAddTypedText) added.
    void SelectTypedText(const WString& text);
    // The look UpdateLook shows for the state (0 to 6), for classes that add look sets.
    uint32_t ComboLookIndex() const;
    // The text in the combo and in its text box.
    void ShowText(const WString& text);
    // The empty text of a cleared selection, unless mKeepingText.
    void ShowClearedText();

    // Declared in reverse of the order in which the destructor releases them: the list,
    // then the handler table.
    RCPtr<LNotificationHandler<LComboBox>> mComboBoxHandlerRCPtr;
    RCPtr<LListBox> mListBoxRCPtr;
    int32_t mSelectedIndex = -1;
    int32_t mInitialSelectedIndex = 0;
    // Where the last press on the combo fell, in the list's coordinates.
    DoublePoint mPressPoint;
    bool mOpening = false;
    // Set while the combo looks for the item of a text it shows (set or typed): a text of
    // no item stays shown with nothing selected.
    bool mKeepingText = false;
};

} // namespace QS
