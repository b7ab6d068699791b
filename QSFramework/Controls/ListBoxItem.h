#pragma once
// The control that shows one row of a list box. It owns no item: the list binds an
// entry to it and binds another as the view scrolls. It shows the entry's text, picks
// one of fourteen look states from selection, alternate flag, hover, press and enabled
// state, and can carry an editor child "editable" (a text box, a combo box or a numeric
// up-down) for in-place editing, shown while the row holds the focus, whose committed
// value it reports as NID_ITEM_EDITED.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/ListBox.h"

namespace QS {

class LCreateParamTable;

class LListBoxItem : public LControl {
public:
    // Look states in the skin's order.
    enum LookIndex : uint32_t {
        kUnselected = 0,
        kUnselectedHover = 1,
        kUnselectedPressed = 2,
        kUnselectedAlt = 3,
        kUnselectedAltHover = 4,
        kUnselectedAltPressed = 5,
        kUnselectedDisabled = 6,
        kSelected = 7,
        kSelectedHover = 8,
        kSelectedPressed = 9,
        kSelectedAlt = 10,
        kSelectedAltHover = 11,
        kSelectedAltPressed = 12,
        kSelectedDisabled = 13,
    };
    // The child that edits the row's text in place, by name.
    static constexpr const WChar* kEditorName = QSW("editable");

    LListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LListBoxItem() override;

    // Its own handlers first (once initialised), then the control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // QS_E_FAIL: a row always shows its entry's text.
    Result SetText(const WString& text) override;
    void OnValueChanged() override;
    // The look, and the editor shown from the moment the row gains the focus until the
    // focus leaves the row and its children.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    WString GetLookName(uint32_t index) const override;
    // Escape and Enter end editing; no other key goes on to the hot-key managers.
    Result ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // Tab out of the editor: to the next row, or Ctrl+Tab when the tab order wraps.
    Result HandleFocusNavigationKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // The list's "LIST_ITEM_" parameters, for a numeric editor.
    Result ReadCreateParams() override;
    int32_t OnInitialized() override;
    // The full text when the row clips it.
    WString GetToolTipText() const override;
    // A press in a drop-down list goes to the list, which holds the capture.
    Result BeginMouseDrag(int32_t button, int32_t x, int32_t y) override;

    // Binds an entry; with notify, a changed look re-lays the row out. 0.
    virtual Result SetItemEntry(const LListBox::ItemEntry& entry, bool notify);
    // 0 to 13 (LookIndex).
    virtual uint32_t GetLookIndex() const;
    // Whether the row's entry can be chosen: an object that is no separator. A menu row
    // also asks its item.
    virtual bool IsEntryEnabled() const;
    // The editor committed: NID_ITEM_EDITED with the new text. 1.
    virtual Result OnEditorCommit();
    // Shows a text in the editor without a commit. 0; QS_E_FAIL without an editor of a
    // known kind.
    virtual Result SetEditorText(const WString& text);

    // Empty for no object or a separator, else the object's text.
    WString GetDisplayText() const;
    // Enabled as IsEntryEnabled says; the look.
    void UpdateLook();
    // 1 when unchanged, else 0.
    Result SetSeparator(bool separator);
    // The row's height while it shows a separator.
    double GetSeparatorHeight();
    bool HasComboBoxEditor() const;
    const RCPtr<LControl>& GetEditor() const { return mEditorRCPtr; }
    const LListBox::ItemEntry& GetItemEntry() const { return mEntry; }
    // The row's own table, through which a scoped disabler quiets the editor's commit.
    const RCPtr<LNotificationHandler<LListBoxItem>>& GetNotificationHandler() const
    {
        return mListBoxItemHandlerRCPtr;
    }
    void SetDropDownMode(bool dropDown) { mDropDownMode = dropDown; }
    bool IsDropDownMode() const { return mDropDownMode; }

    // The template's text margin (its width with an empty label) and row height (its
    // height with a tall sample label); the height is 14 and the answer QS_E_FAIL when
    // it measures below 1. The control's own label is restored.
    static Result MeasureTemplate(const RCPtr<LControl>& controlRCPtr, int32_t& margin, int32_t& height);
    // The pixels a row of this template must grow by for its text box to hold one line of
    // its font: a skin's fixed height may be less, which cuts descenders and underscores.
    // 0 when the box holds a line already, or when it does not grow with the row. The
    // control's own label is restored.
    static int32_t MeasureLineShortfall(const RCPtr<LControl>& controlRCPtr);

protected:
    NHRESULT OnEditorCommitNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                        const ConstNotificationRCPtr& notificationRCPtr);
    // The editor's commit notification id for its kind, or null for another kind.
    const WChar* GetEditorCommitId() const;
    // "DECIMAL_PLACES", "INCREMENT", "RANGE_MIN", "RANGE_MAX", "RANGE_TYPE" to a numeric
    // editor. 0; 1 without a table.
    Result ApplyNumericEditorParams(const RCPtr<LCreateParamTable>& tableRCPtr, const RCPtr<LControl>& editorRCPtr);

    // Declared in reverse of the order in which the destructor releases them.
    RCPtr<LNotificationHandler<LListBoxItem>> mListBoxItemHandlerRCPtr;
    LListBox::ItemEntry mEntry;
    RCPtr<LControl> mEditorRCPtr;
    bool mDropDownMode = false;
    // A combo editor still has to receive the entry's choices; they load when editing
    // starts.
    bool mChoicesPending = false;
};

} // namespace QS
