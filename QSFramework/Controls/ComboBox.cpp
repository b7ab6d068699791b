#include "QSFramework/Controls/ComboBox.h"

#include <iterator>

#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

const WChar* const kComboLookNames[] = {
    QSW("COMBO_CLOSED"),      QSW("COMBO_CLOSED_FOCUSED"),     QSW("COMBO_CLOSED_HOVER"),
    QSW("COMBO_CLOSED_HOVER_FOCUSED"), QSW("COMBO_OPEN_FOCUSED"), QSW("COMBO_OPEN_HOVER_FOCUSED"),
    QSW("COMBO_DISABLED"),
};

} // namespace

LComboBox::LComboBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDropDownControl(parentRCPtr, name) {}

LComboBox::~LComboBox() = default;

void LComboBox::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr)
{
    DispatchThenDropDown(mComboBoxHandlerRCPtr, distributorRCPtr, notificationRCPtr);
}

Result LComboBox::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return DetachThenDropDown(mComboBoxHandlerRCPtr, distributorRCPtr, id);
}

Result LComboBox::Initialize()
{
    if (Failed(LDropDownControl::Initialize()))
        return QS_E_FAIL;
    mListBoxRCPtr = RCPtr<LListBox>::Downcast(GetChild(QSW("listBox")));
    if (!mListBoxRCPtr)
        return QS_E_FAIL;
    mComboBoxHandlerRCPtr = new LNotificationHandler<LComboBox>(this);
    mListBoxRCPtr->SetDropDownMode(true);
    ShowDropDown(false);
    return QS_S_OK;
}

WString LComboBox::GetLookName(uint32_t index) const
{
    if (index < std::size(kComboLookNames))
        return WString(kComboLookNames[index]);
    return LDropDownControl::GetLookName(index);
}

bool LComboBox::IsDropDownVisible() const
{
    return IsPartOpen(mListBoxRCPtr);
}

Result LComboBox::ShowDropDown(bool show)
{
    if (!show)
        return ShowPart(mListBoxRCPtr, false);
    // A listener that refills the list while it opens re-opens an open list; that
    // nested opening must not tell the listeners again.
    if (mOpening)
        return mListBoxRCPtr ? QS_S_OK : QS_E_FAIL;
    mOpening = true;
    const Result result = ShowPart(mListBoxRCPtr, true);
    mOpening = false;
    return result;
}

Result LComboBox::SetItemCount(uint32_t count)
{
    if (!mListBoxRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    const Result result = mListBoxRCPtr->SetItemCount(count);
    if (mSelectedIndex >= 0 && static_cast<uint32_t>(mSelectedIndex) >= count)
        SetSelectedIndex(-1);
    if (IsDropDownVisible())
        ShowDropDown(true);
    return result;
}

Result LComboBox::SetItemTexts(const StringArrayT<WChar, char>& texts)
{
    return SetItems(CreateStringTagArray(texts));
}

Result LComboBox::SetItems(const RCPtr<ItemObjectArray>& objectsRCPtr)
{
    if (!objectsRCPtr)
        return QS_E_INVALIDARG;
    if (!mListBoxRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    mListBoxRCPtr->SetItems(objectsRCPtr);
    const WString name = objectsRCPtr->ToString();
    int32_t named = -1;
    for (uint32_t i = 0; named < 0 && !name.IsEmpty() && i < mListBoxRCPtr->GetItemCount(); ++i) {
        const RCPtr<LTaggableObject> objectRCPtr = mListBoxRCPtr->GetItemObjectAt(i);
        if (objectRCPtr && objectRCPtr->ToString().Equals(name))
            named = static_cast<int32_t>(i);
    }
    SetSelectedIndex(named);
    return QS_S_OK;
}

int32_t LComboBox::SetSelectedIndex(int32_t index)
{
    if (!mListBoxRCPtr) {
        mSelectedIndex = -1;
        return -1;
    }
    RCPtr<LControl> holdRCPtr(this);
    // An index past the items clears the selection as -1 does, so that the list never
    // shows an item selected that the combo does not.
    if (index < 0 || static_cast<uint32_t>(index) >= mListBoxRCPtr->GetItemCount()) {
        mSelectedIndex = -1;
        mListBoxRCPtr->DeselectAll();
        return -1;
    }
    const int32_t selected = mListBoxRCPtr->SetSelection(index, index, true);
    const bool changed = selected != mSelectedIndex;
    mSelectedIndex = selected;
    const RCPtr<LTaggableObject> objectRCPtr = mListBoxRCPtr->GetItemObjectAt(static_cast<uint32_t>(selected));
    const WString text = objectRCPtr ? objectRCPtr->ToString() : WString();
    SetLabelText(text, true);
    if (const RCPtr<LControl>& textBoxRCPtr = GetChild(QSW("textBox")); RCPtr<LTextBox>::Downcast(textBoxRCPtr))
        textBoxRCPtr->SetText(text);
    if (changed)
        Distribute(LNotification::Create(QSW("NID_SELECTION_CHANGE"), nullptr));
    return mSelectedIndex;
}

Result LComboBox::ReadCreateParams() { return LDropDownControl::ReadCreateParams(); }
int32_t LComboBox::OnInitialized() { return 0; }
Result LComboBox::SetText(const WString& text) { return LDropDownControl::SetText(text); }
void LComboBox::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LDropDownControl::OnConditionsChanged(conditionsRCPtr);
}
Result LComboBox::HandleKey(const RCPtr<LKeyParam>& keyRCPtr) { return LDropDownControl::HandleKey(keyRCPtr); }
Result LComboBox::ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr) { return LDropDownControl::ProcessHotKey(keyRCPtr); }
WString LComboBox::GetToolTipText() const { return LDropDownControl::GetToolTipText(); }
Result LComboBox::UpdateLook() { return QS_S_OK; }
RCPtr<LListBox> LComboBox::GetListBox() const { return mListBoxRCPtr; }
RCPtr<LTextBox> LComboBox::GetTextBox() const { return RCPtr<LTextBox>::Downcast(GetChild(QSW("textBox"))); }
bool LComboBox::HasTextBox() const { return GetTextBox() != nullptr; }
Result LComboBox::SetTextReadOnly(bool) { return QS_E_FAIL; }
RCPtr<LTaggableObject> LComboBox::GetItemObjectAt(uint32_t) const { return nullptr; }
int32_t LComboBox::AddItem(const WString&) { return QS_E_FAIL; }
int32_t LComboBox::InsertItem(uint32_t, const RCPtr<LTaggableObject>&) { return QS_E_FAIL; }
Result LComboBox::SetItemText(uint32_t, const WString&) { return QS_E_INVALIDARG; }
NHRESULT LComboBox::OnListItemActivated(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 1; }
NHRESULT LComboBox::OnListVisibilityChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }
NHRESULT LComboBox::OnTextBoxValidating(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }
NHRESULT LComboBox::OnTextBoxValidated(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }
NHRESULT LComboBox::OnTextBoxTextChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }
NHRESULT LComboBox::OnTextBoxFocusChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 0; }
LComboBox::DropDownPlacement LComboBox::PlaceDropDown(double, double, double, uint32_t, double, double)
{
    return DropDownPlacement();
}

} // namespace QS
