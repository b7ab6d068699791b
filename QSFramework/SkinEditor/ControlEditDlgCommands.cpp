// The control edit dialog's commands: the skin and look controls, the renames, the text
// descriptor copy, the look tabs and the menu commands.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "QSFramework/Application/BusyIndicator.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Controls/TabControl.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditDlgShared.h"
#include "QSFramework/SkinEditor/EditLookListDlg.h"
#include "QSFramework/SkinEditor/LookEditPanel.h"
#include "QSFramework/SkinEditor/PanelChildren.h"
#include "QSFramework/SkinEditor/RenameSkinDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "QSFramework/Utilities/Storage/TextTemplate.h"

namespace QS {

namespace {

// The look's own text override, else its base's text: the text it would copy to others.
RCPtr<LLookTextDescriptor> TextToCopy(const RCPtr<LLookDescriptor>& lookRCPtr)
{
    // A missing look yields null, and so does a look without an override whose base is missing or
    // carries no text. OnCopyTextDescriptor passes that null on to the looks it builds, so null is
    // a result here rather than an error.
    if (!lookRCPtr)
        return nullptr;
    // The override is returned as it stands, even when it is the shared NoText marker. A caller
    // that puts the result into a base has to turn that marker into null, as OnCopyTextDescriptor
    // does.
    if (lookRCPtr->GetTextOverride())
        return lookRCPtr->GetTextOverride();
    return lookRCPtr->GetBase() ? lookRCPtr->GetBase()->GetText() : RCPtr<LLookTextDescriptor>();
}

// Every descriptor of the editor's own skin: its dialogs and what they place, at any
// depth. The user edits the application's skins; a class renamed there must not re-key
// the editor's windows, which would no longer find their classes.
void CollectEditorOwnDescriptors(RCPtrArray<LControlDescriptor>& own)
{
    const RCPtr<LAppSkin>& editorSkinRCPtr = GetSkinEditorSkin();
    if (!editorSkinRCPtr)
        return;
    // The set holds plain pointers. Each accepted descriptor is also added to own, whose
    // references keep those addresses from being freed and reused while the walk runs.
    std::unordered_set<const LControlDescriptor*> seen;
    // An explicit stack replaces recursion, so deep nesting costs heap memory instead of call
    // stack. The last child pushed is visited first, so own does not follow the order in which
    // children were placed.
    std::vector<RCPtr<LControlDescriptor>> pending;
    const RCPtrArray<LControlDescriptor>& topLevel = editorSkinRCPtr->GetDescriptors();
    for (uint32_t i = 0; i < topLevel.GetCount(); ++i)
        pending.push_back(topLevel[i]);
    while (!pending.empty()) {
        const RCPtr<LControlDescriptor> descriptorRCPtr = pending.back();
        pending.pop_back();
        // Children lists are shared between copies of a skin, so one may be met twice.
        if (!descriptorRCPtr || !seen.insert(descriptorRCPtr.Get()).second)
            continue;
        own.Add(descriptorRCPtr);
        if (const RCPtr<LSkinDescriptor>& skinRCPtr = descriptorRCPtr->GetControlSkin()) {
            const ControlDescriptorList& children = skinRCPtr->GetChildren();
            for (uint32_t i = 0; i < children.GetCount(); ++i)
                pending.push_back(children[i]);
        }
    }
}

} // namespace

// Finds which child sent the notification and runs that child's command; the first match handles
// it and returns. Each branch tests its child pointer first, so a child the dialog lacks just
// disables its branch. The commands work on mWorkingDescriptorRCPtr, and those that change the
// skin refresh the combos or call RequestUpdate so that the dialog shows the result.
NHRESULT LControlEditDlg::OnControlEvent(const NotificationDistributorRCPtr& distributorRCPtr,
                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!mWorkingDescriptorRCPtr)
        return 0;
    // Keeps the dialog alive to the end of the handler, because the modal loops and updates below
    // may release the last outside reference to it.
    RCPtr<LControl> holdRCPtr(this);
    // Held: a command may replace the working copy.
    const RCPtr<LControlDescriptor> workingRCPtr = mWorkingDescriptorRCPtr;

    if (mSkinNameComboRCPtr && PanelChildren::IsFrom(distributorRCPtr, mSkinNameComboRCPtr.Get())) {
        // The rename branch further down writes into this same combo with mUpdating set; without
        // this test that write could come back as a skin choice made by the user.
        if (mUpdating || !workingRCPtr->GetControlSkin())
            return 0;
        // A validated text is the typed one; a choice from the list is the combo's text.
        WString wanted = mSkinNameComboRCPtr->GetLabelText();
        if (const auto* params = notificationRCPtr ? dynamic_cast<const LTextValidationParams*>(
                                                         notificationRCPtr->GetPayload().Get())
                                                   : nullptr)
            wanted = WString(params->mText);
        const RCPtr<LSkinDescriptor> currentSkinRCPtr = workingRCPtr->GetControlSkin();
        if (wanted.IsEmpty() || wanted.Equals(currentSkinRCPtr->GetSkinName()))
            return 0;
        const RCPtr<LSkinDescriptor> foundRCPtr = FindSkinControlDescriptor(workingRCPtr->GetClassName(), wanted);
        if (foundRCPtr) {
            // The selected slot is an index into the looks of the skin being left, so it is
            // cleared before the other skin is assigned.
            if (mSelectedLookComboRCPtr)
                mSelectedLookComboRCPtr->SetSelectedIndex(-1);
            if (currentSkinRCPtr->GetLooks())
                foundRCPtr->ReplaceLook(currentSkinRCPtr->GetLooks());
            workingRCPtr->Assign(foundRCPtr);
            RefreshSkinAndLookLists();
        } else {
            // The control takes the new skin: a copy nobody held would be gone at once.
            workingRCPtr->Assign(currentSkinRCPtr->CopyAs(wanted, false));
        }
        RequestUpdate(true);
        return 0;
    }

    if (mExternalFileButtonRCPtr && PanelChildren::IsFrom(distributorRCPtr, mExternalFileButtonRCPtr.Get()))
        return 0;

    if (mEditLookListButtonRCPtr && PanelChildren::IsFrom(distributorRCPtr, mEditLookListButtonRCPtr.Get())) {
        const RCPtr<LSkinDescriptor> skinRCPtr = workingRCPtr->GetControlSkin();
        if (!skinRCPtr)
            return 0;
        RCPtr<LRootWindow> windowRCPtr;
        const RCPtr<LEditLookListDlg> dialogRCPtr =
            CreateModalEditorDialog<LEditLookListDlg>(windowRCPtr, WString(QSW("dialogEditLookList")));
        if (!dialogRCPtr)
            return 0;
        dialogRCPtr->SetText(FillTextTemplate(dialogRCPtr->GetString(QSW("LABEL")),
                                              {TemplateArgument::String(skinRCPtr->GetSkinName()),
                                               TemplateArgument::String(workingRCPtr->GetName())}));
        RCPtr<LookDescriptorList> givenRCPtr = skinRCPtr->GetLooks();
        // A skin without a look list gets an empty one before the dialog opens, so the dialog has
        // a list to edit. It stays on the skin even when the dialog is cancelled.
        if (!givenRCPtr) {
            givenRCPtr = new LookDescriptorList;
            skinRCPtr->SetLooks(givenRCPtr);
        }
        {
            // The inner block ends the busy indicator once the list is loaded; otherwise it would
            // last through the modal loop.
            LAppBusyIndicator busy(QSW("Loading LookList Edit Dialog..."));
            dialogRCPtr->SetLookList(givenRCPtr, mEditedControlRCPtr);
        }
        if (dialogRCPtr->RunModal() != LDialog::kResultOK)
            return 0;
        RCPtr<LookDescriptorList> editedRCPtr;
        dialogRCPtr->GetLookList(editedRCPtr);
        if (!editedRCPtr || editedRCPtr.Get() == givenRCPtr.Get())
            return 0;
        skinRCPtr->SetLooks(editedRCPtr);
        int32_t slot = -1;
        if (mSelectedLookComboRCPtr) {
            slot = mSelectedLookComboRCPtr->GetSelectedIndex();
            // Clearing the selection first keeps the old index from being applied to the new
            // items, and lets the final SetSelectedIndex count as a change even for the same slot
            // number.
            mSelectedLookComboRCPtr->SetSelectedIndex(-1);
            StringArrayT<WChar, char> slotNames;
            for (uint32_t index = 0; index < editedRCPtr->GetCount(); ++index)
                slotNames.Add(ControlEditDetail::LookSlotText(mEditedControlRCPtr, index));
            mSelectedLookComboRCPtr->SetItemTexts(slotNames);
            const int32_t last = static_cast<int32_t>(editedRCPtr->GetCount()) - 1;
            // The old slot is kept while it still exists and otherwise moves to the last one: slot
            // 4 with 3 looks left becomes 2, and an empty list gives last = -1, so nothing is
            // selected.
            if (slot > last)
                slot = last;
            mSelectedLookComboRCPtr->SetSelectedIndex(slot);
        }
        RequestUpdate(false);
        return 0;
    }

    if (mSelectedLookComboRCPtr && PanelChildren::IsFrom(distributorRCPtr, mSelectedLookComboRCPtr.Get())) {
        const int32_t slot = mSelectedLookComboRCPtr->GetSelectedIndex();
        // Other branches set the index to -1 while they swap looks. Such a clearing is ignored
        // here, so the panels keep what they show until a real slot is chosen.
        if (slot < 0)
            return 0;
        const RCPtr<LSkinDescriptor>& skinRCPtr = workingRCPtr->GetControlSkin();
        // A slot past the skin's looks has nothing to show, so the selection steps down by one
        // instead: with 3 looks, a choice of slot 3 moves to slot 2.
        if (!skinRCPtr || static_cast<uint32_t>(slot) >= skinRCPtr->GetLookCount()) {
            mSelectedLookComboRCPtr->SetSelectedIndex(slot - 1);
            return 0;
        }
        const RCPtr<LLookDescriptor> lookRCPtr = (*skinRCPtr->GetLooks())[static_cast<uint32_t>(slot)];
        const RCPtr<LFontDescriptor> fontRCPtr = GetEffectiveFont();
        if (mOriginalLookPanelRCPtr)
            mOriginalLookPanelRCPtr->SetLookDescriptor(lookRCPtr, false, fontRCPtr);
        if (mOverrideLookPanelRCPtr)
            mOverrideLookPanelRCPtr->SetLookDescriptor(lookRCPtr, true, fontRCPtr);
        if (lookRCPtr && lookRCPtr->GetBase()) {
            // This combo change is the program's own, so it runs under mUpdating. The previous
            // value is restored rather than false, because the branch may run inside an update
            // that still needs the flag.
            const bool wasUpdating = mUpdating;
            mUpdating = true;
            ControlEditDetail::SelectExactOrShow(mLookNameComboRCPtr, lookRCPtr->GetBase()->GetName());
            mUpdating = wasUpdating;
        }
        return 0;
    }

    if (mRenameSkinButtonRCPtr && PanelChildren::IsFrom(distributorRCPtr, mRenameSkinButtonRCPtr.Get())) {
        const RCPtr<LSkinDescriptor> skinRCPtr = workingRCPtr->GetControlSkin();
        if (!skinRCPtr)
            return 0;
        RCPtr<LRootWindow> windowRCPtr;
        const RCPtr<LRenameSkinDlg> dialogRCPtr =
            CreateModalEditorDialog<LRenameSkinDlg>(windowRCPtr, WString(QSW("dialogRenameSkin")));
        if (!dialogRCPtr)
            return 0;
        StringArrayT<WChar, char> existing;
        LSkinDescriptor::GetNamesForClass(workingRCPtr->GetClassName(), existing);
        dialogRCPtr->SetupSimpleRename(WString(QSW("Skin")), skinRCPtr->GetSkinName(), existing);
        dialogRCPtr->ShowBranchButtons(true);
        if (dialogRCPtr->RunModal() != LDialog::kResultOK)
            return 0;
        WString newName;
        int32_t mode = LRenameSkinDlg::kRenameAllInstances;
        if (dialogRCPtr->GetRenameChoice(newName, mode) < 0 || newName.IsEmpty())
            return 0;
        if (mode == LRenameSkinDlg::kRenameAllInstances) {
            // Every holder of the key moves, the dialog's own copies with them.
            LControlDescriptor::RenameSkinEverywhere(skinRCPtr->GetSkinIdentifier().Get(), newName,
                                                     RCPtrArray<LControlDescriptor>());
        } else {
            // Branching leaves the old skin to its other holders and gives this control a copy
            // under the new name. branchRCPtr holds the copy until Assign below takes it over.
            const RCPtr<LSkinDescriptor> branchRCPtr = skinRCPtr->CopyAs(newName, false);
            if (mode == LRenameSkinDlg::kBranchAndRevertAllOthers && mReferenceDescriptorRCPtr &&
                mReferenceDescriptorRCPtr->GetControlSkin() && mReferenceDescriptorRCPtr->GetControlSkin()->GetLooks()) {
                // The others keep the old skin as it was when the dialog took its reference.
                RCPtrArray<LControlDescriptor> excluded;
                // The working control is about to take the branch, and the reference is the source
                // of the restored looks, so both are left out of the change to the other holders.
                excluded.Add(workingRCPtr);
                excluded.Add(mReferenceDescriptorRCPtr);
                LLookDescriptor::CreateFromEdit(skinRCPtr->GetSkinIdentifier().Get(),
                                                mReferenceDescriptorRCPtr->GetControlSkin()->GetLooks(), excluded);
            }
            workingRCPtr->Assign(branchRCPtr);
            RefreshSkinAndLookLists();
            RequestUpdate(true);
            if (mSelectedLookComboRCPtr)
                mSelectedLookComboRCPtr->SetSelectedIndex(-1);
        }
        if (mSkinNameComboRCPtr) {
            const bool wasUpdating = mUpdating;
            // The name list is rebuilt so that it includes the new name; mUpdating makes the skin
            // name branch above ignore the events these two calls may cause.
            mUpdating = true;
            StringArrayT<WChar, char> names;
            LSkinDescriptor::GetNamesForClass(workingRCPtr->GetClassName(), names);
            mSkinNameComboRCPtr->SetItemTexts(names);
            mSkinNameComboRCPtr->SetText(newName);
            mUpdating = wasUpdating;
        }
        if (mode == LRenameSkinDlg::kRenameAllInstances)
            UpdateTitle(0);
        return 0;
    }

    if (mRenameClassButtonRCPtr && PanelChildren::IsFrom(distributorRCPtr, mRenameClassButtonRCPtr.Get())) {
        RCPtr<LRootWindow> windowRCPtr;
        const RCPtr<LRenameSkinDlg> dialogRCPtr =
            CreateModalEditorDialog<LRenameSkinDlg>(windowRCPtr, WString(QSW("dialogRenameSkin")));
        if (!dialogRCPtr)
            return 0;
        const WString oldName = mClassNameBoxRCPtr ? mClassNameBoxRCPtr->GetLabelText() : workingRCPtr->GetClassName();
        StringArrayT<WChar, char> existing;
        LSkinDescriptor::GetAllNames(existing);
        dialogRCPtr->SetupSimpleRename(WString(QSW("Control Class")), oldName, existing);
        if (dialogRCPtr->RunModal() != LDialog::kResultOK)
            return 0;
        WString newName;
        (void)dialogRCPtr->GetNewName(newName); // the dialog lets OK through only for a free name
        if (newName.IsEmpty() || newName.StartsWith(WString(QSW("*"))))
            return 0;
        // The rename goes by class name and would reach the editor's own descriptors too, so those
        // are gathered first and passed as the ones to leave alone.
        RCPtrArray<LControlDescriptor> editorOwn;
        CollectEditorOwnDescriptors(editorOwn);
        LControlDescriptor::RenameClassEverywhere(oldName, newName, editorOwn);
        if (mClassNameBoxRCPtr)
            mClassNameBoxRCPtr->SetText(newName);
        UpdateControlInfo(mWorkingDescriptorRCPtr);
        // A class name is what the generated code and every document refer to, so the
        // files follow at once; without an open application editor nothing is written.
        (void)ExportOpenAppEditor();
        return 0;
    }
    return 0;
}

// Copies the text descriptor shown in the sending look panel to the looks of the working skin. The
// base panel's text goes into a new base for each look and leaves the text overrides; the override
// panel's text becomes each look's text override and leaves the base. Client part and non-client
// overrides are carried over in both cases.
NHRESULT LControlEditDlg::OnCopyTextDescriptor(const NotificationDistributorRCPtr& distributorRCPtr,
                                               const ConstNotificationRCPtr&)
{
    if (!mWorkingDescriptorRCPtr || !mWorkingDescriptorRCPtr->GetControlSkin())
        return 0;
    const bool fromOriginal =
        mOriginalLookPanelRCPtr && PanelChildren::IsFrom(distributorRCPtr, mOriginalLookPanelRCPtr.Get());
    const bool fromOverride =
        mOverrideLookPanelRCPtr && PanelChildren::IsFrom(distributorRCPtr, mOverrideLookPanelRCPtr.Get());
    if (!fromOriginal && !fromOverride)
        return 0;
    const RCPtr<LSkinDescriptor>& skinRCPtr = mWorkingDescriptorRCPtr->GetControlSkin();
    const RCPtr<LookDescriptorList> looksRCPtr = skinRCPtr->GetLooks();
    if (!looksRCPtr)
        return 0;

    RCPtr<LLookTextDescriptor> textRCPtr;
    if (fromOriginal) {
        RCPtr<LLookDescriptor> builtRCPtr;
        if (mOriginalLookPanelRCPtr->BuildLookDescriptor(builtRCPtr) < 0 || !builtRCPtr)
            return 0;
        textRCPtr = TextToCopy(builtRCPtr);
    } else {
        // The override panel shows the overrides of the selected slot's look.
        const int32_t slot = mSelectedLookComboRCPtr ? mSelectedLookComboRCPtr->GetSelectedIndex() : -1;
        if (slot < 0 || static_cast<uint32_t>(slot) >= looksRCPtr->GetCount() ||
            !(*looksRCPtr)[static_cast<uint32_t>(slot)])
            return 0;
        // GetOverrides writes the panel's overrides into the look it is given, so it works on a
        // copy; the entry in the list may be in use elsewhere.
        const RCPtr<LLookDescriptor> shownRCPtr = (*looksRCPtr)[static_cast<uint32_t>(slot)]->Copy(true);
        if (!shownRCPtr || mOverrideLookPanelRCPtr->GetOverrides(shownRCPtr) < 0)
            return 0;
        textRCPtr = TextToCopy(shownRCPtr);
    }

    // A new list of new entries: the old entries may be shared with the skins.
    RCPtr<LookDescriptorList> copiedRCPtr(new LookDescriptorList);
    for (uint32_t index = 0; index < looksRCPtr->GetCount(); ++index) {
        const RCPtr<LLookDescriptor>& oldRCPtr = (*looksRCPtr)[index];
        // An empty slot is copied as empty, because a look is addressed by its index and dropping
        // one would shift those after it.
        if (!oldRCPtr) {
            copiedRCPtr->Add(oldRCPtr);
            continue;
        }
        RCPtr<LLookDescriptor> newRCPtr;
        if (fromOverride) {
            newRCPtr = oldRCPtr->Copy(true);
            if (newRCPtr)
                newRCPtr->SetOverrides(oldRCPtr->GetClientPartOverride(), oldRCPtr->GetNonClientListOverride(),
                                       textRCPtr);
        } else {
            // A base names no frame or label by null, where an override uses its markers.
            const RCPtr<LLookDescriptorBase> baseRCPtr =
                LLookDescriptorBase::Create(oldRCPtr->GetEffectiveClientPart(), oldRCPtr->GetEffectiveNonClientList(),
                                            textRCPtr.Get() == LLookTextDescriptor::NoText().Get()
                                                ? RCPtr<LLookTextDescriptor>()
                                                : textRCPtr);
            // Create starts from the base alone, so the old look's three overrides are set again
            // on the new look; without that they would be lost.
            newRCPtr = LLookDescriptor::Create(baseRCPtr);
            if (newRCPtr)
                newRCPtr->SetOverrides(oldRCPtr->GetClientPartOverride(), oldRCPtr->GetNonClientListOverride(),
                                       oldRCPtr->GetTextOverride());
        }
        // A look that could not be built keeps its old entry, so the new list has the same length
        // and order as the old one.
        copiedRCPtr->Add(newRCPtr ? newRCPtr : oldRCPtr);
    }
    skinRCPtr->SetLooks(copiedRCPtr);
    return 0;
}

NHRESULT LControlEditDlg::OnLookTabSelected(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (!mLookTabControlRCPtr)
        return 0;
    // Tab 0 is the base look and any other index counts as overrides. The choice picks the
    // header's text and decides whether the look name and the look list can be changed.
    const bool baseLook = mLookTabControlRCPtr->GetSelectedTabIndex() == 0;
    if (mLookSelectionPanelRCPtr) {
        if (const RCPtr<LControl>& headerRCPtr = mLookSelectionPanelRCPtr->GetChild(QSW("labelEditLookListHeader")))
            headerRCPtr->SetText(headerRCPtr->GetString(baseLook ? QSW("LABEL") : QSW("LABEL_OVERRIDES")));
    }
    // Overrides belong to the slot's look; which look a slot shows is the base tab's choice.
    if (mLookNameComboRCPtr)
        mLookNameComboRCPtr->SetEnabled(baseLook);
    if (mEditLookListButtonRCPtr)
        mEditLookListButtonRCPtr->SetEnabled(baseLook);
    return 0;
}

NHRESULT LControlEditDlg::OnRenameLook(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!mWorkingDescriptorRCPtr || !mLookNameComboRCPtr)
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    const WString oldName = mLookNameComboRCPtr->GetLabelText();
    Array<WString> taken;
    LLookDescriptorBase::GetNames(taken, true);
    WString newName;
    if (!AskComponentRename(notificationRCPtr, QSW("NID_RENAME_COMPONENT"), WString(QSW("Look")), oldName, taken,
                            newName))
        return 0;
    // The registry refuses a name in use; the combo shows what the registry holds.
    (void)LLookDescriptorBase::Rename(oldName, newName);
    const bool wasUpdating = mUpdating;
    mUpdating = true;
    StringArrayT<WChar, char> names;
    LLookDescriptorBase::GetNames(names, false);
    mLookNameComboRCPtr->SetItemTexts(names);
    // With showOtherwise false, a name missing from the list is not shown. After a refused rename
    // to an unlisted name the combo therefore does not claim a look that the registry lacks.
    ControlEditDetail::SelectExactOrShow(mLookNameComboRCPtr, newName, false);
    mUpdating = wasUpdating;
    return 0;
}

} // namespace QS
