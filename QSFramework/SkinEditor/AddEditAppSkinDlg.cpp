/*
 * Shows one skin name in two text boxes and reads it back as a base name and a list of suffixes.
 * Initialize binds the boxes and listens for the dialog's own closing; SetupSkin fills them
 * through JoinSuffixes, and GetSkinName reads them through SplitSuffixes. The two box pointers are
 * the shared state and stay null until Initialize has run, so both methods fail before that.
 */
#include "QSFramework/SkinEditor/AddEditAppSkinDlg.h"

#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/TextBox.h"

namespace QS {

LAddEditAppSkinDlg::LAddEditAppSkinDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LAddEditAppSkinDlg::~LAddEditAppSkinDlg() = default;

void LAddEditAppSkinDlg::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                             const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LDialog::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LAddEditAppSkinDlg::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // The handler exists from Initialize on, so a Detach that comes earlier goes to the base
    // alone.
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LDialog::Detach(distributorRCPtr, id);
}

Result LAddEditAppSkinDlg::Initialize()
{
    // The boxes are bound even when the dialog's own step failed, so the caller still
    // gets a usable dialog; the failure is answered.
    const Result result = LDialog::Initialize();
    mHandlerRCPtr = new LNotificationHandler<LAddEditAppSkinDlg>(this);
    if (!mHandlerRCPtr)
        return result;
    mNameBoxRCPtr = RCPtr<LTextBox>::Downcast(GetChild(QSW("textBoxSkinName")));
    mSuffixBoxRCPtr = RCPtr<LTextBox>::Downcast(GetChild(QSW("textBoxSkinSuffixes")));
    // The dialog is both sender and receiver here: it registers with itself to hear its own
    // closing.
    const NotificationDistributorRCPtr selfRCPtr(this);
    mHandlerRCPtr->RegisterForNotification(&LAddEditAppSkinDlg::OnDialogClosing, selfRCPtr,
                                           QSW("NID_DIALOG_CLOSING"), 0);
    return QS_S_OK;
}

Result LAddEditAppSkinDlg::SetupSkin(const Array<AppSkinName>& skinNames, int32_t index)
{
    // The names are kept before the index is looked at, so a call for adding stores them too.
    if (&skinNames != &mSkinNames)
        mSkinNames = skinNames;
    // Adding keeps the title and the boxes as the layout made them.
    if (index < 0)
        return QS_E_FAIL;
    WString title;
    if (const RCPtr<LStringTable>& tableRCPtr = GetStringTable())
        tableRCPtr->GetString(QSW("LABEL_EDIT_SKIN_DIALOG"), title);
    SetText(title);
    // The title is already replaced here: with two names, index 2 changes the title, leaves the
    // boxes as they were and fails.
    if (static_cast<uint32_t>(index) >= mSkinNames.GetCount() || !mNameBoxRCPtr || !mSuffixBoxRCPtr)
        return QS_E_FAIL;
    const AppSkinName& skinName = mSkinNames[static_cast<uint32_t>(index)];
    // The extra reference keeps the dialog, and with it the array skinName refers into, alive
    // should SetText run code that drops the last other one.
    RCPtr<LControl> holdRCPtr(this);
    mNameBoxRCPtr->SetText(skinName.name);
    mSuffixBoxRCPtr->SetText(JoinSuffixes(skinName.suffixes));
    return QS_S_OK;
}

Result LAddEditAppSkinDlg::GetSkinName(AppSkinName& skinName) const
{
    if (!mNameBoxRCPtr || !mSuffixBoxRCPtr)
        return QS_E_FAIL;
    // Nothing is trimmed: a name of spaces is a name.
    const WString name = mNameBoxRCPtr->GetLabelText();
    if (name.IsEmpty())
        return QS_E_FAIL;
    Array<WString> suffixes;
    SplitSuffixes(mSuffixBoxRCPtr->GetLabelText(), suffixes);
    skinName.name = name;
    skinName.suffixes = suffixes;
    return QS_S_OK;
}

void LAddEditAppSkinDlg::SplitSuffixes(const WString& text, Array<WString>& suffixes)
{
    suffixes.RemoveAll();
    WString piece;
    const WChar* units = text.GetString();
    // Each "." closes a piece, even an empty one: ".en" gives "" and "en", while "." gives a
    // single "".
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        if (units[i] == QSW('.')) {
            suffixes.Add(piece);
            piece = WString();
        } else {
            piece.AppendChar(units[i]);
        }
    }
    // A trailing "." closed its piece already; what follows the last one counts only
    // when something was typed.
    if (!piece.IsEmpty())
        suffixes.Add(piece);
}

WString LAddEditAppSkinDlg::JoinSuffixes(const Array<WString>& suffixes)
{
    // Splitting undoes this except for an empty last suffix: "en" and "" join to "en.", which
    // splits to "en" alone.
    WString text;
    for (uint32_t i = 0; i < suffixes.GetCount(); ++i) {
        if (i > 0)
            text.AppendChar(QSW('.'));
        text.Append(suffixes[i]);
    }
    return text;
}

NHRESULT LAddEditAppSkinDlg::OnDialogClosing(const NotificationDistributorRCPtr&,
                                             const ConstNotificationRCPtr& notificationRCPtr)
{
    if (GetResult() != kResultOK || !mNameBoxRCPtr || !mSuffixBoxRCPtr)
        return 1;
    auto* args = notificationRCPtr ? dynamic_cast<LCancelArgs*>(notificationRCPtr->GetPayload().Get()) : nullptr;
    // The refusal travels in the payload, not in the return value. An empty suffix box does not
    // hold OK.
    if (args != nullptr && mNameBoxRCPtr->GetLabelText().IsEmpty())
        args->SetCancel(true);
    return 1;
}

} // namespace QS
