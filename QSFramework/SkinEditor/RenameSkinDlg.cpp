/*
 * Runs the dialog that asks for a new name and helps an editor menu start it. Initialize binds six
 * named children and reports failure if one is missing; the other operations test that same
 * completeness before touching a child. SetupSimpleRename supplies the kind word, the current name
 * and the taken names, and hides the branch choices, so ShowBranchButtons has to come after it.
 * Each change of the new-name box then decides whether OK is enabled, and after the modal run the
 * read-back methods check the text against the taken names once more.
 */
#include "QSFramework/SkinEditor/RenameSkinDlg.h"

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"

namespace QS {

namespace {

// Compared exactly with the caller's kind word in IsAcceptableName; a caller that spells the kind
// differently does not get the colon rule.
constexpr const WChar* kControlClassKind = QSW("Control Class");

// A skin identifier joins class and skin name with a colon, so a class name must not
// hold one.
bool HoldsColon(const WString& text)
{
    // Find answers a position, so a leading colon gives 0 and still counts: "Button:Big" gives 6,
    // "Button" a negative value.
    return text.Find(WString(QSW(":"))) >= 0;
}

} // namespace

LRenameSkinDlg::LRenameSkinDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LRenameSkinDlg::~LRenameSkinDlg() = default;

void LRenameSkinDlg::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    // The handler exists only once Initialize has created it, so earlier notifications go straight
    // to the dialog. Afterwards any answer but NH_FORWARD_TO_BASE ends the handling here.
    if (IsInitialized() && mRenameHandlerRCPtr &&
        mRenameHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LDialog::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LRenameSkinDlg::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // Detach can come before Initialize has created the handler. The handler's own answer is
    // dropped; the caller gets the base class's.
    if (mRenameHandlerRCPtr)
        mRenameHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LDialog::Detach(distributorRCPtr, id);
}

void LRenameSkinDlg::OnAttachedToRootWindow()
{
    UpdateTitle();
    LDialog::OnAttachedToRootWindow();
}

Result LRenameSkinDlg::Initialize()
{
    const Result result = LDialog::Initialize();
    if (Failed(result))
        return result;
    // Created before the children are looked up, because the registration on the new-name box
    // below needs it.
    mRenameHandlerRCPtr = new LNotificationHandler<LRenameSkinDlg>(this);

    mCurrentNameBoxRCPtr = RCPtr<LTextBox>::Downcast(GetChild(QSW("textBoxCurrentSkinName")));
    if (mCurrentNameBoxRCPtr)
        mCurrentNameBoxRCPtr->SetReadOnly(true);
    mNewNameBoxRCPtr = RCPtr<LTextBox>::Downcast(GetChild(QSW("textBoxNewSkinName")));
    if (mNewNameBoxRCPtr)
        mRenameHandlerRCPtr->RegisterForNotification(&LRenameSkinDlg::OnNewNameChanged, mNewNameBoxRCPtr,
                                                     QSW("NID_TEXTBOX_TEXT_CHANGE"), 0);
    mRenameAllButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonRenameAllInstances")));
    mBranchButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonBranchToNewSkin")));
    mBranchAndRevertButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonBranchAndRevertAllOthers")));
    if (mRenameAllButtonRCPtr)
        mRenameAllButtonRCPtr->SetChecked(true);
    // OK waits for the first change of the new name, even when the layout pre-fills an
    // acceptable one.
    mOKButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonOK")));
    if (mOKButtonRCPtr)
        mOKButtonRCPtr->SetEnabled(false);
    // Each lookup above tolerates a null child, so a gap is only reported here, after the children
    // that do exist have been bound and set up.
    return IsComplete() ? QS_S_OK : QS_E_FAIL;
}

Result LRenameSkinDlg::SetupSimpleRename(const WString& kindWord, const WString& currentName,
                                         const StringArrayT<WChar, char>& existingNames)
{
    if (!IsComplete())
        return QS_E_FAIL;
    mRenameAllButtonRCPtr->SetVisible(false);
    mBranchButtonRCPtr->SetVisible(false);
    mBranchAndRevertButtonRCPtr->SetVisible(false);
    mKindWord = kindWord;
    // A caller may pass this dialog's own list back in; copying it onto itself is skipped.
    if (&existingNames != &mExistingNames)
        mExistingNames = existingNames;
    // The answer is kept rather than returned at once, so that the title is still updated when the
    // box refuses the text.
    const Result result = mCurrentNameBoxRCPtr->SetText(currentName);
    // The window was titled before the kind word was known.
    UpdateTitle();
    return result;
}

void LRenameSkinDlg::ShowBranchButtons(bool show)
{
    if (!IsComplete())
        return;
    mRenameAllButtonRCPtr->SetVisible(show);
    mBranchButtonRCPtr->SetVisible(show);
    mBranchAndRevertButtonRCPtr->SetVisible(show);
    UpdateTitle();
}

Result LRenameSkinDlg::GetNewName(WString& newName) const
{
    if (!IsComplete())
        return QS_E_FAIL;
    // Written before the check, so a caller that ignores the result still has the typed text;
    // AskComponentRename relies on this.
    newName = mNewNameBoxRCPtr->GetLabelText();
    return FindExistingName(newName) == -1 ? QS_S_OK : QS_E_FAIL;
}

Result LRenameSkinDlg::GetRenameChoice(WString& newName, int32_t& choice) const
{
    if (!IsComplete())
        return QS_E_FAIL;
    // The choice is written before the name is checked, so it is valid even when the call fails,
    // while newName then keeps its old content. With only the third button on, the choice is 2.
    if (mBranchButtonRCPtr->IsOn())
        choice = kBranchToNewSkin;
    else if (mBranchAndRevertButtonRCPtr->IsOn())
        choice = kBranchAndRevertAllOthers;
    else
        choice = kRenameAllInstances;
    const WString& text = mNewNameBoxRCPtr->GetLabelText();
    if (FindExistingName(text) != -1)
        return QS_E_FAIL;
    newName = text;
    return QS_S_OK;
}

int32_t LRenameSkinDlg::FindExistingName(const WString& text) const
{
    // With "Red" and "Blue" taken, "Blue" gives 1 and "blue" gives -1. An empty list gives -1 for
    // every text.
    for (uint32_t i = 0; i < mExistingNames.GetCount(); ++i) {
        if (mExistingNames[i].Equals(text))
            return static_cast<int32_t>(i);
    }
    return -1;
}

NHRESULT LRenameSkinDlg::OnNewNameChanged(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (!IsComplete())
        return 1;
    const WString text = mNewNameBoxRCPtr->GetLabelText();
    mOKButtonRCPtr->SetEnabled(IsAcceptableName(text));
    return 1;
}

bool LRenameSkinDlg::IsComplete() const
{
    return mCurrentNameBoxRCPtr && mNewNameBoxRCPtr && mRenameAllButtonRCPtr && mBranchButtonRCPtr &&
           mBranchAndRevertButtonRCPtr && mOKButtonRCPtr;
}

void LRenameSkinDlg::UpdateTitle()
{
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (!rootWindowRCPtr)
        return;
    WString title;
    // The title follows the visible state of the branch button, so callers change visibility first
    // and call this afterwards. With the button hidden and the kind word "Skin" the title is
    // "Rename Skin"; before a kind word is set it is just "Rename ".
    if (mBranchButtonRCPtr && mBranchButtonRCPtr->IsVisible(false)) {
        title = WString(QSW("Rename/Branch Skin"));
    } else {
        title = WString(QSW("Rename "));
        title.Append(mKindWord);
    }
    SetText(title);
    if (IWindowOSServices* services = rootWindowRCPtr->GetWindowServices())
        services->SetTitle(title.GetString());
}

bool LRenameSkinDlg::IsAcceptableName(const WString& text) const
{
    if (text.IsEmpty() || FindExistingName(text) != -1)
        return false;
    // "Button:Big" is refused for the kind "Control Class" but passes for "Skin".
    return !(mKindWord.Equals(kControlClassKind) && HoldsColon(text));
}

bool AskComponentRename(const ConstNotificationRCPtr& notificationRCPtr, const WChar* commandId,
                        const WString& kindWord, const WString& currentName, const Array<WString>& takenNames,
                        WString& newName)
{
    // A null notification, an empty payload and a payload of another class all end as a null
    // activation, which the next test turns into false.
    const auto* activation = notificationRCPtr ? dynamic_cast<const LMenuActivationParam*>(
                                                     notificationRCPtr->GetPayload().Get())
                                               : nullptr;
    if (activation == nullptr || !activation->GetMenu())
        return false;
    const int32_t index = activation->GetValue();
    const LMenuDescriptor& menu = *activation->GetMenu();
    if (index < 0 || static_cast<uint32_t>(index) >= menu.GetItemCount())
        return false;
    const RCPtr<LMenuItemDescriptor> itemRCPtr = menu.GetItem(static_cast<uint32_t>(index));
    // An item without a command id is refused before the comparison, so it cannot match even an
    // empty commandId.
    if (!itemRCPtr || itemRCPtr->GetCommandId().IsEmpty() || !itemRCPtr->GetCommandId().Equals(commandId))
        return false;

    // Declared before the dialog reference and therefore destroyed after it, as locals go in
    // reverse order.
    RCPtr<LRootWindow> windowRCPtr;
    const RCPtr<LRenameSkinDlg> dialogRCPtr =
        CreateModalEditorDialog<LRenameSkinDlg>(windowRCPtr, WString(QSW("dialogRenameSkin")));
    if (!dialogRCPtr)
        return false;
    StringArrayT<WChar, char> taken;
    for (uint32_t i = 0; i < takenNames.GetCount(); ++i)
        taken.Add(takenNames[i]);
    dialogRCPtr->SetupSimpleRename(kindWord, currentName, taken);
    // On any other answer newName is left as the caller passed it.
    if (dialogRCPtr->RunModal() != LDialog::kResultOK)
        return false;
    // The dialog lets OK through only for a free name; the registry checks again.
    (void)dialogRCPtr->GetNewName(newName);
    // newName has already been written here, so a false answer can still leave a rejected text
    // such as "*Temp" in it; callers must go by the return value.
    return !newName.IsEmpty() && !newName.StartsWith(QSW("*"));
}

} // namespace QS
