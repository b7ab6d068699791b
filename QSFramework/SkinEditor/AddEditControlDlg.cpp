/*
 * Asks for a child control's class, name and skin, and keeps OK from going through until the three
 * fit together. Initialize binds the children, fills the class list and registers the handlers.
 * From then on a class change refills the skin list, and a name change decides whether OK is
 * enabled. Closing tests everything again. Setup has to come before SelectSkin, because selecting
 * a class can refill the skin list and put the selection back on its first entry.
 */
#include "QSFramework/SkinEditor/AddEditControlDlg.h"

#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Controls/TextBox.h"

namespace QS {

namespace {

// Lower case only; Initialize derives the capitals from it with ToUpper.
constexpr const WChar* kNameCharacters = QSW("abcdefghijklmnopqrstuvwxyz");
constexpr const WChar* kNameDigits = QSW("1234567890");

// A skin identifier joins class and skin name with a colon, so a class name must not
// hold one.
bool HoldsColon(const WString& text)
{
    // Find answers a position, so 0 is a hit as well: ":x" holds a colon.
    return text.Find(WString(QSW(":"))) >= 0;
}

} // namespace

LAddEditControlDlg::LAddEditControlDlg(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LDialog(parentRCPtr, name)
{
}

LAddEditControlDlg::~LAddEditControlDlg() = default;

void LAddEditControlDlg::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                             const ConstNotificationRCPtr& notificationRCPtr)
{
    // Before initialization is done, notifications go straight to the base. Afterwards a handler's
    // answer ends the matter unless it is NH_FORWARD_TO_BASE.
    if (IsInitialized() && mChildHandlerRCPtr &&
        mChildHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LDialog::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LAddEditControlDlg::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mChildHandlerRCPtr)
        mChildHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LDialog::Detach(distributorRCPtr, id);
}

Result LAddEditControlDlg::Initialize()
{
    const Result result = LDialog::Initialize();
    mChildHandlerRCPtr = new LNotificationHandler<LAddEditControlDlg>(this);
    mClassComboRCPtr = RCPtr<LComboBox>::Downcast(GetChild(QSW("comboTextBoxControlClassName")));
    mNameBoxRCPtr = RCPtr<LTextBox>::Downcast(GetChild(QSW("textBoxControlName")));
    mSkinListRCPtr = RCPtr<LListBox>::Downcast(GetChild(QSW("listBoxSkinName")));
    mOKButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonOK")));
    // Leaving here means no handler is registered and the class list stays unfilled. The code
    // below can therefore use the four children without testing them.
    if (!IsComplete()) {
        // Nothing can be read back from such a dialog, so nothing may be accepted either.
        if (mOKButtonRCPtr)
            mOKButtonRCPtr->SetEnabled(false);
        return QS_E_FAIL;
    }

    // A class typed into the combo box joins its list.
    if (mClassComboRCPtr->HasTextBox())
        mClassComboRCPtr->mAddTypedText = true;
    // The filter takes 26 small letters, 26 capitals and 10 digits. A colon is not among them,
    // which is why closing looks for one in the class but not in the name.
    WString allowed(kNameCharacters);
    allowed.Append(WString(kNameCharacters).ToUpper());
    allowed.Append(WString(kNameDigits));
    mNameBoxRCPtr->SetCharacterFilter(allowed, true);

    StringArrayT<WChar, char> classNames;
    LSkinDescriptor::GetAllNames(classNames);
    for (uint32_t i = 0; i < classNames.GetCount(); ++i) {
        const RCPtr<LListBox> listRCPtr = mClassComboRCPtr->GetListBox();
        // The count is read anew for each name, so each goes in behind the one before: with three
        // items present, the next is inserted at 3.
        const uint32_t count = listRCPtr ? listRCPtr->GetItemCount() : 0;
        mClassComboRCPtr->InsertItem(count, CreateStringTag(classNames[i]));
    }

    const NotificationDistributorRCPtr selfRCPtr(this);
    mChildHandlerRCPtr->RegisterForNotification(&LAddEditControlDlg::OnDialogClosing, selfRCPtr,
                                                QSW("NID_DIALOG_CLOSING"), 0);
    mChildHandlerRCPtr->RegisterForNotification(&LAddEditControlDlg::OnClassSelectionChange, mClassComboRCPtr,
                                                QSW("NID_SELECTION_CHANGE"), 0);
    mChildHandlerRCPtr->RegisterForNotification(&LAddEditControlDlg::OnNameTextChange, mNameBoxRCPtr,
                                                QSW("NID_TEXTBOX_TEXT_CHANGE"), 0);

    mClassComboRCPtr->SetSelectedIndex(0);
    // Filled directly as well, so the skins are there even if selecting index 0 brought no
    // selection change. FillSkinList is virtual, and an override is reached here because
    // construction is over.
    FillSkinList(mClassComboRCPtr->GetLabelText());
    // The name is still empty. OnNameTextChange enables the button once an acceptable one is
    // typed.
    mOKButtonRCPtr->SetEnabled(false);
    return result;
}

Result LAddEditControlDlg::Setup(const WString& className, const WString& controlName)
{
    WString title;
    const RCPtr<LStringTable>& tableRCPtr = GetStringTable();
    // A failed lookup may have left something in title, so it is emptied before use.
    if (!tableRCPtr || !tableRCPtr->GetString(QSW("LABEL_EDIT_CHILD_DIALOG"), title))
        title = WString();
    SetText(title);
    if (className.IsEmpty() || controlName.IsEmpty() || !IsComplete())
        return QS_E_FAIL;

    const RCPtr<LListBox> listRCPtr = mClassComboRCPtr->GetListBox();
    int32_t index = listRCPtr ? listRCPtr->FindItemByText(className, true) : -1;
    // A class that is not in the list, such as one typed by hand earlier, is added and then
    // searched for again to learn its index. Without a list box the index stays -1.
    if (index < 0) {
        mClassComboRCPtr->AddItem(className);
        index = listRCPtr ? listRCPtr->FindItemByText(className, true) : -1;
    }
    mClassComboRCPtr->SetSelectedIndex(index);
    // Kept before the text goes in, so the name the child already has is its own from
    // the first evaluation of OK on.
    mEditedName = controlName;
    mNameBoxRCPtr->SetText(controlName);
    return QS_S_OK;
}

Result LAddEditControlDlg::SelectSkin(const WString& skinName)
{
    if (!IsComplete())
        return QS_E_FAIL;
    // No skin was asked for, so the current selection stays. The answer 1 tells this apart from a
    // skin that was found.
    if (skinName.IsEmpty())
        return 1;
    if (mSkinListRCPtr->SelectItemByText(skinName, -1, true) >= 0)
        return QS_S_OK;
    // The first skin stands in for the unknown one, so a filled list is not left without a
    // selection; the failure still tells the caller.
    mSkinListRCPtr->SetSelection(0, 0, true);
    return QS_E_FAIL;
}

Result LAddEditControlDlg::SetExistingNames(const StringArrayT<WChar, char>& names)
{
    // OK is not evaluated again here. A name that becomes taken through the new list is caught
    // when the dialog closes.
    if (&names != &mExistingNames)
        mExistingNames = names;
    return QS_S_OK;
}

Result LAddEditControlDlg::GetClassAndName(WString& className, WString& controlName) const
{
    if (!IsComplete())
        return QS_E_FAIL;
    // The combo box's text is read rather than its selected index, so a typed class counts too.
    // Both outputs are written only after both texts passed, and a failure leaves them as they
    // were.
    const WString& classText = mClassComboRCPtr->GetLabelText();
    const WString& nameText = mNameBoxRCPtr->GetLabelText();
    if (classText.IsEmpty() || nameText.IsEmpty())
        return QS_E_FAIL;
    className = classText;
    controlName = nameText;
    return QS_S_OK;
}

bool LAddEditControlDlg::GetSelectedSkin(WString& skinName) const
{
    // Emptied first, so no earlier text in the output can pass for a selection.
    skinName = WString();
    if (IsComplete()) {
        // The caret stands for the selected entry. It can be negative or lie outside the list, so
        // it is tested against the item count before use.
        const int32_t index = mSkinListRCPtr->GetCaret();
        if (index >= 0 && static_cast<uint32_t>(index) < mSkinListRCPtr->GetItemCount()) {
            if (const RCPtr<LTaggableObject> itemRCPtr = mSkinListRCPtr->GetItemObjectAt(static_cast<uint32_t>(index)))
                skinName = itemRCPtr->ToString();
        }
    }
    return skinName.IsEmpty();
}

Result LAddEditControlDlg::FillSkinList(const WString& className)
{
    if (!mSkinListRCPtr)
        return QS_E_FAIL;
    mSkinListRCPtr->RemoveAllItems();
    StringArrayT<WChar, char> skinNames;
    LSkinDescriptor::GetNamesForClass(className, skinNames);
    // The answer is that of setting the texts; whether the class has skins is not part of it. With
    // an empty list nothing gets selected.
    const Result result = mSkinListRCPtr->SetItemTexts(skinNames);
    if (mSkinListRCPtr->GetItemCount() > 0)
        mSkinListRCPtr->SetSelection(0, 0, true);
    return result;
}

NHRESULT LAddEditControlDlg::OnClassSelectionChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (mClassComboRCPtr)
        FillSkinList(mClassComboRCPtr->GetLabelText());
    return 1;
}

NHRESULT LAddEditControlDlg::OnNameTextChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                              const ConstNotificationRCPtr&)
{
    // Both sides are compared as the same base class, since one object's address can differ
    // between its base classes.
    if (!IsComplete() || distributorRCPtr.Get() != static_cast<LNotificationDistributor*>(mNameBoxRCPtr.Get()))
        return 1;
    mOKButtonRCPtr->SetEnabled(IsAcceptableName(mNameBoxRCPtr->GetLabelText()));
    return 1;
}

NHRESULT LAddEditControlDlg::OnDialogClosing(const NotificationDistributorRCPtr&,
                                             const ConstNotificationRCPtr& notificationRCPtr)
{
    if (GetResult() != kResultOK || !IsComplete() || !notificationRCPtr)
        return 1;
    auto* args = dynamic_cast<LCancelArgs*>(notificationRCPtr->GetPayload().Get());
    if (args == nullptr)
        return 1;
    const WString& classText = mClassComboRCPtr->GetLabelText();
    const WString& nameText = mNameBoxRCPtr->GetLabelText();
    WString skinName;
    GetSelectedSkin(skinName);
    // A missing skin matters only when there was a choice: three skins with none selected hold OK,
    // while a class without skins passes.
    const bool skinMissing = skinName.IsEmpty() && mSkinListRCPtr->GetItemCount() > 0;
    // The button's state is not trusted alone: the names may have changed since the
    // text did, and OK can be reached by other means than the button.
    if (skinMissing || classText.IsEmpty() || HoldsColon(classText) || !IsAcceptableName(nameText))
        args->SetCancel(true);
    return 1;
}

bool LAddEditControlDlg::IsComplete() const
{
    return mClassComboRCPtr && mNameBoxRCPtr && mSkinListRCPtr && mOKButtonRCPtr;
}

bool LAddEditControlDlg::IsAcceptableName(const WString& name) const
{
    if (name.IsEmpty())
        return false;
    // Starts as true when adding, as there is no own name to leave out.
    bool ownNameSkipped = mEditedName.IsEmpty();
    for (uint32_t i = 0; i < mExistingNames.GetCount(); ++i) {
        // The own name is matched exactly and skipped once. Editing "ok" among "ok" and "cancel",
        // the name "OK" is accepted, while "Cancel" is refused. A second "ok" in the list would
        // count as a sibling.
        if (!ownNameSkipped && mExistingNames[i].Equals(mEditedName)) {
            ownNameSkipped = true;
            continue;
        }
        if (mExistingNames[i].Compare(name, false) == 0)
            return false;
    }
    return true;
}

} // namespace QS
