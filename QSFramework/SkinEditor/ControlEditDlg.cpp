// The control edit dialog's construction and binding, the open-dialog list and the
// functions that open, find and close the dialogs, the go-to menu commands and the
// fonts.
#include "QSFramework/SkinEditor/ControlEditDlg.h"

#include "QSFramework/Application/BusyIndicator.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/TabControl.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"
#include "QSFramework/SkinEditor/LookEditPanel.h"
#include "QSFramework/SkinEditor/PanelChildren.h"
#include "QSFramework/SkinEditor/SizeOrPositionPanel.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS {

namespace {

using namespace EditorIds;
using PanelChildren::AsControl;
using PanelChildren::FindChild;

// The lines the two set-up failures name, as the editor's error reports have always
// given them.
constexpr int kRenameLookCommandLine = 329;
constexpr int kExportedRegistrationLine = 330;

constexpr const WChar* kControlEditorDescriptorName = QSW("dialogControlEditor");
// Serves twice: as the notification registered on the root window and as the command that
// OnMenuGoto compares with the chosen item.
constexpr const WChar* kGotoParentId = QSW("NID_MENU_GOTO_PARENT");
constexpr const WChar* kRenameLookId = QSW("NID_RENAME_COMPONENT");

// Every open dialog, first opened first. Each entry is an internal reference of its
// dialog, so a dialog released without being ended still leaves the list.
RCPtrArray<LControlEditDlg, 1, 0>& OpenDialogs()
{
    // Built at the first call and shared by all the functions here, so the list does not depend on
    // the order in which static objects are set up.
    static RCPtrArray<LControlEditDlg, 1, 0> dialogs;
    return dialogs;
}

// The child of that name as T; empty when the parent is missing, or the child is
// missing or of another class.
RCPtr<LControl> Page(const RCPtr<LTabControl>& tabsRCPtr, const WChar* name)
{
    // The page comes back as a plain control; callers that need a certain class downcast it and
    // get an empty pointer if it is another one.
    return tabsRCPtr ? tabsRCPtr->GetPage(WString(name)) : RCPtr<LControl>();
}

// Control identifiers are interned, so equal identifiers are one object; a descriptor
// without one can only be found as itself.
ConstRCPtr<LRefCountedObject> OpenKeyOf(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    // A null key means that nothing can be found: FindOpenDialog answers it with an empty pointer
    // before looking at the list.
    if (!descriptorRCPtr)
        return nullptr;
    // Two descriptors that share an identifier give the same key, so opening the second one raises
    // the dialog of the first.
    if (const RCPtr<LControlIdentifier>& identifierRCPtr = descriptorRCPtr->GetIdentifier())
        return ConstRCPtr<LRefCountedObject>(identifierRCPtr.Get());
    return ConstRCPtr<LRefCountedObject>(descriptorRCPtr.Get());
}

void ShowAndRaise(const RCPtr<LControl>& controlRCPtr, bool show)
{
    // A control outside a root window, or a window without services, is passed over silently. With
    // show false the window is only brought to the top.
    const RCPtr<LRootWindow> rootWindowRCPtr = controlRCPtr ? controlRCPtr->GetRootWindow() : nullptr;
    IWindowOSServices* services = rootWindowRCPtr ? rootWindowRCPtr->GetWindowServices() : nullptr;
    if (services == nullptr)
        return;
    if (show)
        services->ShowWindow(1);
    services->BringToTop();
}

// A new window of the editor's dialog; its dialog, or empty (the window closed again)
// when it has none.
RCPtr<LControlEditDlg> CreateDialogWindow()
{
    RCPtr<LRootWindow> windowRCPtr;
    // A negative result clears the window pointer, so TakeDialog is not handed a window whose
    // creation failed.
    if (CreateEditorWindow(windowRCPtr, WString(kControlEditorDescriptorName), kEditorModelessWindowFlags) < 0)
        windowRCPtr = nullptr;
    return SkinEditorDetail::TakeDialog<LControlEditDlg>(windowRCPtr);
}

RCPtr<LFontDescriptor> LayOver(const RCPtr<LFontDescriptor>& fontRCPtr, const RCPtr<LFontDescriptor>& baseRCPtr)
{
    // A missing font means that nothing is overridden: the result is then a copy of the base, or
    // the default font when there is no base either. The copy lets the caller change the result
    // without changing the base.
    if (fontRCPtr)
        return fontRCPtr->ApplyTo(baseRCPtr);
    return baseRCPtr ? LFontDescriptor::CreateCopy(*baseRCPtr) : LFontDescriptor::CreateDefault();
}

RCPtr<LApplicationDescriptor> CurrentApplicationDescriptor()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr || !app->GetControlFactory())
        return nullptr;
    return app->GetControlFactory()->GetApplicationDescriptor();
}

} // namespace

LControlEditDlg::LControlEditDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LControlEditDlg::~LControlEditDlg() = default;

void LControlEditDlg::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    // LDialog gets a notification only if the map answers NH_FORWARD_TO_BASE, or if there is no
    // map yet.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LDialog::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LControlEditDlg::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LDialog::Detach(distributorRCPtr, id);
}

void LControlEditDlg::OnAttachedToRootWindow()
{
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    // The menu commands are registered on the root window, which is not known before the dialog is
    // attached. The handler map must exist by then, so Initialize has to have run; without it
    // these commands are not registered.
    if (mHandlerRCPtr && rootWindowRCPtr) {
        const NotificationDistributorRCPtr windowRCPtr(rootWindowRCPtr.Get());
        mHandlerRCPtr->RegisterForNotification(&LControlEditDlg::OnMenuGoto, windowRCPtr, kGotoParentId, 0);
        mHandlerRCPtr->RegisterForNotification(&LControlEditDlg::OnMenuGoto, windowRCPtr, kGotoChild, 0);
        mHandlerRCPtr->RegisterForNotification(&LControlEditDlg::OnMenuFileExport, windowRCPtr,
                                               QSW("NID_MENU_FILE_EXPORT"), 0);
    }
    LDialog::OnAttachedToRootWindow();
}

Result LControlEditDlg::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const WString& itemId,
                                       MenuItemInfo& info)
{
    // The item is greyed out while mChildNames is empty. Other items keep the state they came
    // with, and the answer is 0 for them too.
    if (itemId.Equals(kGotoChild))
        info.enabled = mChildNames.GetCount() > 0;
    return 0;
}

Result LControlEditDlg::Initialize()
{
    // The dialog's own result stands whatever the binding finds: a layout without some
    // child still makes a dialog, whose operations skip what is missing.
    const Result result = LDialog::Initialize();
    // The map is made even when the base reported a failure, because that result is only handed
    // back at the end. Registrations and ReceiveNotification both depend on it.
    mHandlerRCPtr = new LNotificationHandler<LControlEditDlg>(this);
    if (!mHandlerRCPtr)
        return result;
    const RCPtr<LControl> selfRCPtr(this);

    mMainMenuRCPtr = FindChild<LMainMenu>(selfRCPtr, QSW("mainMenu"));
    if (mMainMenuRCPtr)
        mMainMenuRCPtr->SetMenuItemUpdater(GetMenuItemUpdater());

    mMainTabControlRCPtr = FindChild<LTabControl>(selfRCPtr, QSW("tabControl"));
    // The same child is bound twice: here as a plain panel and further down as a string property
    // panel. If the layout uses another panel class, this reference is still set while
    // mChildrenPanelRCPtr stays empty.
    mChildrenPanelAsPanelRCPtr = FindChild<LPanel>(Page(mMainTabControlRCPtr, QSW("class")), QSW("panelViewChildren"));
    // The downcast leaves the member empty when the page is missing or is no scroll view. Lookups
    // below it then start from an empty parent and find nothing.
    mClassPageRCPtr = RCPtr<LScrollView>::Downcast(Page(mMainTabControlRCPtr, QSW("class")));
    mLayoutPageRCPtr = RCPtr<LScrollView>::Downcast(Page(mMainTabControlRCPtr, QSW("layout")));
    mLookListPageRCPtr = RCPtr<LScrollView>::Downcast(Page(mMainTabControlRCPtr, QSW("looklist")));

    SetAutoClientExtent(2, 0, 5);

    const RCPtr<LControl> layoutPageRCPtr = AsControl(mLayoutPageRCPtr);
    mClipButtonRCPtr = FindChild<LButton>(FindChild<LControl>(layoutPageRCPtr, QSW("appearance")), QSW("buttonClipToParent"));
    mVisibleButtonRCPtr = FindChild<LButton>(FindChild<LControl>(layoutPageRCPtr, QSW("appearance")), QSW("buttonIsVisible"));
    mEnabledButtonRCPtr = FindChild<LButton>(FindChild<LControl>(layoutPageRCPtr, QSW("appearance")), QSW("buttonIsEnabled"));
    mScaledButtonRCPtr = FindChild<LButton>(FindChild<LControl>(layoutPageRCPtr, QSW("appearance")), QSW("buttonIsScaled"));
    mFontPanelRCPtr = FindChild<LFontSelectionPanel>(layoutPageRCPtr, QSW("font"));
    mXMinPanelRCPtr = FindChild<LSizeOrPositionPanel>(layoutPageRCPtr, QSW("xMinSizeToControl"));
    mXMaxPanelRCPtr = FindChild<LSizeOrPositionPanel>(layoutPageRCPtr, QSW("xMaxSizeToControl"));
    {
        // The two size panels sit one level deeper, inside this group, while the other six
        // placement panels are direct children of the page. Looking for them on the page itself
        // would miss them.
        const RCPtr<LControl> sizeToControlsRCPtr = FindChild<LControl>(layoutPageRCPtr, QSW("sizeToControls"));
        mXSizePanelRCPtr = FindChild<LSizeOrPositionPanel>(sizeToControlsRCPtr, QSW("xSizeToControl"));
        mXPositionPanelRCPtr = FindChild<LSizeOrPositionPanel>(layoutPageRCPtr, QSW("xPosition"));
        mYMinPanelRCPtr = FindChild<LSizeOrPositionPanel>(layoutPageRCPtr, QSW("yMinSizeToControl"));
        mYMaxPanelRCPtr = FindChild<LSizeOrPositionPanel>(layoutPageRCPtr, QSW("yMaxSizeToControl"));
        mYSizePanelRCPtr = FindChild<LSizeOrPositionPanel>(sizeToControlsRCPtr, QSW("ySizeToControl"));
        mYPositionPanelRCPtr = FindChild<LSizeOrPositionPanel>(layoutPageRCPtr, QSW("yPosition"));
    }

    const RCPtr<LControl> classPageRCPtr = AsControl(mClassPageRCPtr);
    mClassNameBoxRCPtr = FindChild<LTextBox>(classPageRCPtr, QSW("textBoxClassName"));
    if (mClassNameBoxRCPtr)
        mClassNameBoxRCPtr->SetReadOnly(true);
    mRenameClassButtonRCPtr = FindChild<LButton>(classPageRCPtr, QSW("renameClassButton"));
    mCreateParamPanelRCPtr = FindChild<LControlEditStringPropertyPanel>(classPageRCPtr, QSW("createParamsEditPanel"));
    mStringTablePanelRCPtr = FindChild<LControlEditStringPropertyPanel>(classPageRCPtr, QSW("strings"));
    mChildrenPanelRCPtr = FindChild<LControlEditStringPropertyPanel>(classPageRCPtr, QSW("panelViewChildren"));

    const RCPtr<LControl> lookPageRCPtr = AsControl(mLookListPageRCPtr);
    mSkinNameComboRCPtr = FindChild<LComboBox>(lookPageRCPtr, QSW("comboTextBoxSkin"));
    if (mSkinNameComboRCPtr)
        mSkinNameComboRCPtr->SetTextReadOnly(true);
    mActiveSuffixesComboRCPtr = FindChild<LComboBox>(lookPageRCPtr, QSW("comboBoxShowActiveSuffixes"));
    mExternalFileButtonRCPtr = FindChild<LButton>(lookPageRCPtr, QSW("buttonIsExternalFile"));
    // The count label, both look combos and the edit button are looked up below this panel, so a
    // layout without it loses all four.
    mLookSelectionPanelRCPtr = FindChild<LControl>(lookPageRCPtr, QSW("panelAddRemoveSelectLook"));
    mLookCountLabelRCPtr = FindChild<LLabel>(mLookSelectionPanelRCPtr, QSW("labelNumLooks"));
    mSelectedLookComboRCPtr = FindChild<LComboBox>(mLookSelectionPanelRCPtr, QSW("comboBoxSelectedLook"));
    mLookNameComboRCPtr = FindChild<LComboBox>(mLookSelectionPanelRCPtr, QSW("comboBoxLookName"));
    mEditLookListButtonRCPtr = FindChild<LButton>(mLookSelectionPanelRCPtr, QSW("buttonEditLookList"));
    mRenameSkinButtonRCPtr = FindChild<LButton>(lookPageRCPtr, QSW("buttonRenameSkin"));
    // The name is the same as that of the main tab control; the look page as parent is what
    // selects the inner one.
    mLookTabControlRCPtr = FindChild<LTabControl>(lookPageRCPtr, QSW("tabControl"));
    mOriginalLookPanelRCPtr = RCPtr<LLookEditPanel>::Downcast(Page(mLookTabControlRCPtr, QSW("originalLook")));
    mOverrideLookPanelRCPtr = RCPtr<LLookEditPanel>::Downcast(Page(mLookTabControlRCPtr, QSW("overrideLook")));
    // The showing side's label of the edited control's classes.
    mControlInfoLabelRCPtr = GetChild(QSW("controlInfoLabel"));

    // A registration on a missing child is refused by the handler map and so does nothing.
    LNotificationHandler<LControlEditDlg>& handlers = *mHandlerRCPtr;
    // All eight placement panels report to one handler, so adding a panel to this array is all
    // that it takes to have its edits noticed.
    const RCPtr<LSizeOrPositionPanel> placements[] = {mXMinPanelRCPtr, mXMaxPanelRCPtr, mXSizePanelRCPtr,
                                                      mXPositionPanelRCPtr, mYMinPanelRCPtr, mYMaxPanelRCPtr,
                                                      mYSizePanelRCPtr, mYPositionPanelRCPtr};
    for (const RCPtr<LSizeOrPositionPanel>& panelRCPtr : placements)
        handlers.RegisterForNotification(&LControlEditDlg::OnPropertyChanged, panelRCPtr, kValueChange, 0);
    for (const RCPtr<LButton>& buttonRCPtr : {mClipButtonRCPtr, mVisibleButtonRCPtr, mEnabledButtonRCPtr,
                                              mScaledButtonRCPtr})
        handlers.RegisterForNotification(&LControlEditDlg::OnPropertyChanged, buttonRCPtr, kValueChange, 0);
    handlers.RegisterForNotification(&LControlEditDlg::OnPropertyChanged, mFontPanelRCPtr, kValueChange, 0);
    for (const RCPtr<LControlEditStringPropertyPanel>& panelRCPtr :
         {mCreateParamPanelRCPtr, mStringTablePanelRCPtr, mChildrenPanelRCPtr})
        handlers.RegisterForNotification(&LControlEditDlg::OnPropertyChanged, panelRCPtr, kValueChange, 0);
    // The skin name combo is watched for two events: a validated text and a new selection. Both
    // end in OnControlEvent.
    handlers.RegisterForNotification(&LControlEditDlg::OnControlEvent, mSkinNameComboRCPtr,
                                     QSW("NID_TEXTBOX_VALIDATED"), 0);
    handlers.RegisterForNotification(&LControlEditDlg::OnControlEvent, mSkinNameComboRCPtr, kSelectionChange, 0);
    handlers.RegisterForNotification(&LControlEditDlg::OnControlEvent, mExternalFileButtonRCPtr, kLeftClick, 0);
    handlers.RegisterForNotification(&LControlEditDlg::OnControlEvent, mEditLookListButtonRCPtr, kLeftClick, 0);
    handlers.RegisterForNotification(&LControlEditDlg::OnControlEvent, mRenameSkinButtonRCPtr, kLeftClick, 0);
    handlers.RegisterForNotification(&LControlEditDlg::OnControlEvent, mSelectedLookComboRCPtr, kSelectionChange, 0);
    // Unlike the combo that picks the look, this one counts as a property edit, so the same
    // notification goes to OnPropertyChanged.
    handlers.RegisterForNotification(&LControlEditDlg::OnPropertyChanged, mLookNameComboRCPtr, kSelectionChange, 0);
    for (const RCPtr<LLookEditPanel>& panelRCPtr : {mOriginalLookPanelRCPtr, mOverrideLookPanelRCPtr}) {
        handlers.RegisterForNotification(&LControlEditDlg::OnPropertyChanged, panelRCPtr, kValueChange, 0);
        handlers.RegisterForNotification(&LControlEditDlg::OnCopyTextDescriptor, panelRCPtr,
                                         QSW("NID_COPY_TEXT_DESCRIPTOR_REQ"), 0);
    }
    handlers.RegisterForNotification(&LControlEditDlg::OnControlEvent, mRenameClassButtonRCPtr, kLeftClick, 0);
    // The three requests registered here come from the application's notification center and not
    // from a child, so each open dialog receives them.
    const NotificationDistributorRCPtr applicationCenterRCPtr(GetApplicationNotificationCenter().Get());
    for (const WChar* id : {QSW("NID_CONTROL_EDIT_DLG_UPDATE_AND_RESKIN_REQ"),
                            QSW("NID_CONTROL_EDIT_DLG_UPDATE_RESKIN_AND_RELOAD_REQ"),
                            QSW("NID_CONTROL_EDIT_DLG_DESCRIPTOR_UPDATED")})
        handlers.RegisterForNotification(&LControlEditDlg::OnUpdateRequest, applicationCenterRCPtr, id, 0);
    handlers.RegisterForNotification(&LControlEditDlg::OnLookTabSelected, mLookTabControlRCPtr,
                                     QSW("NID_TAB_SELECTED"), 0);

    // "Rename Look..." reaches the dialog through the combo, which forwards its context
    // menu's command to its notification target.
    RCPtr<LMenuDescriptor> lookMenuRCPtr(new LMenuDescriptor);
    lookMenuRCPtr->InsertItem(0, RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(
                                     WString(QSW("Rename Look...")), WString(kRenameLookId), true, false, false)));
    // The flag is set only together with the target, so ReleaseInternalReferences knows whether
    // there is a hold to undo.
    if (mLookNameComboRCPtr) {
        mLookNameComboRCPtr->SetContextMenuDescriptor(lookMenuRCPtr);
        // The combo's hold on the dialog, an ancestor, counts as the dialog's internal
        // reference, so it does not keep the dialog alive.
        mLookNameComboRCPtr->SetNotificationTarget(NotificationReceiverRCPtr(this));
        mLookNameTargetHeld = true;
    }
    // The registration below needs the interned form of the identifier. A null answer is a set-up
    // failure and throws, whereas a missing child above is tolerated.
    const WChar* renameLookId = InternNotificationId(kRenameLookId);
    if (renameLookId == nullptr)
        Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(QS_E_FAIL),
                             Detail::ThrowSite{__PRETTY_FUNCTION__, Detail::SourcePath(__FILE__),
                                               kRenameLookCommandLine});
    // Forwarded notifications arrive without a distributor.
    handlers.RegisterForAnyNotification(&LControlEditDlg::OnRenameLook, renameLookId);

    const Result exported = handlers.RegisterForNotification(
        &LControlEditDlg::OnAppEditsExported, NotificationDistributorRCPtr(mNotificationCenterRCPtr.Get()),
        QSW("NID_APP_EDITS_EXPORTED"), 0);
    // This is the only registration here whose result is tested. A refusal throws out of
    // Initialize, so the dialog's own result is not returned in that case.
    if (exported < 0)
        Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(exported),
                             Detail::ThrowSite{__PRETTY_FUNCTION__, Detail::SourcePath(__FILE__),
                                               kExportedRegistrationLine});

    handlers.RegisterForNotification(&LControlEditDlg::OnDialogClosing, NotificationDistributorRCPtr(this),
                                     QSW("NID_DIALOG_CLOSING"), 0);
    return result;
}

void LControlEditDlg::OnDialogEnded()
{
    // The dialog leaves the list before the base finishes the ending, so a search during that work
    // no longer finds it and the same control can get a new dialog.
    LeaveOpenList();
    LDialog::OnDialogEnded();
}

Result LControlEditDlg::ReleaseInternalReferences()
{
    // The flag is cleared first, so a second call skips this block. The target is reset only if it
    // is still this dialog, which leaves a target set by someone else in place.
    if (mLookNameTargetHeld) {
        mLookNameTargetHeld = false;
        if (mLookNameComboRCPtr && mLookNameComboRCPtr->GetNotificationTarget().Get() == this)
            mLookNameComboRCPtr->SetNotificationTarget(nullptr);
    }
    // Does nothing if OnDialogEnded already took the dialog off the list, since no entry matches
    // then.
    LeaveOpenList();
    return LDialog::ReleaseInternalReferences();
}

RCPtr<LControlEditDlg> LControlEditDlg::FindOpenDialog(const ConstRCPtr<LRefCountedObject>& keyRCPtr)
{
    if (!keyRCPtr)
        return nullptr;
    const RCPtrArray<LControlEditDlg, 1, 0>& dialogs = OpenDialogs();
    for (uint32_t i = 0; i < dialogs.GetCount(); ++i) {
        // Keys are compared as objects and not by content, which works because identifiers are
        // interned. The search starts at the oldest dialog, and an unset entry is skipped.
        if (dialogs[i] && dialogs[i]->mOpenKeyRCPtr.Get() == keyRCPtr.Get())
            return dialogs[i];
    }
    return nullptr;
}

void LControlEditDlg::RenameTo(const WString& name)
{
    // A child is renamed through its parent's collection, so that the collection learns of the new
    // name and lookups by name keep working. A dialog without a parent just takes the name.
    if (mParentRCPtr)
        mParentRCPtr->GetChildren().RenameChild(RCPtr<LControl>(this), name);
    else
        mName = name;
}

void LControlEditDlg::EnterOpenList(const ConstRCPtr<LRefCountedObject>& keyRCPtr)
{
    // To be called once for each dialog. The reference added here is paired with the one
    // LeaveOpenList removes, and that method takes out a single entry, so a second call would
    // leave an entry behind.
    mOpenKeyRCPtr = keyRCPtr;
    OpenDialogs().Add(RCPtr<LControlEditDlg>(this));
    AddInternalReference();
}

void LControlEditDlg::LeaveOpenList()
{
    RCPtrArray<LControlEditDlg, 1, 0>& dialogs = OpenDialogs();
    for (uint32_t i = 0; i < dialogs.GetCount(); ++i) {
        if (dialogs[i].Get() != this)
            continue;
        // The count goes first, so that dropping the entry is not taken for the
        // release of the last outside holder.
        RemoveInternalReference();
        // Takes over the list's reference, so it is dropped at the return, after the array has
        // closed the gap. If it was the last one the dialog goes with it, so no member may be used
        // after this in the method.
        RCPtr<LControlEditDlg> removedRCPtr;
        dialogs.RemoveItem(i, removedRCPtr);
        return;
    }
}

// --- Go to child ------------------------------------------------------------------------

void LControlEditDlg::AddChildMenuItems(const RCPtr<LMenuDescriptor>& menuRCPtr,
                                        const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    // Starts empty for each menu and holds the control skins between the top and the current
    // level, not every skin seen so far.
    std::vector<const LSkinDescriptor*> controlSkins;
    AddChildMenuItemsBelow(menuRCPtr, descriptorRCPtr, controlSkins);
}

void LControlEditDlg::AddChildMenuItemsBelow(const RCPtr<LMenuDescriptor>& menuRCPtr,
                                             const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                             std::vector<const LSkinDescriptor*>& controlSkins)
{
    if (!menuRCPtr || !descriptorRCPtr || !descriptorRCPtr->GetControlSkin())
        return;
    const LSkinDescriptor* controlSkin = descriptorRCPtr->GetControlSkin().Get();
    // Stops skins that contain each other from recursing without end. If skin A has a child with
    // skin B, and B has a child with skin A, the inner child still gets its item, but the call for
    // it finds A on the way and adds nothing below.
    for (const LSkinDescriptor* onTheWay : controlSkins) {
        if (onTheWay == controlSkin)
            return;
    }
    // Pushed only after the early returns, so each push meets the pop at the end of the method.
    controlSkins.push_back(controlSkin);
    const ControlDescriptorList& children = controlSkin->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const RCPtr<LControlDescriptor>& childRCPtr = children[i];
        if (!childRCPtr)
            continue;
        // Every level uses the same command, so the command alone does not tell which child is
        // meant. OpenChildFromMenuItem rebuilds that from the texts of the item and its parents,
        // so the text must be the child's exact name.
        const int32_t index =
            menuRCPtr->AddItem(menuRCPtr->GetItemCount(), childRCPtr->GetName(), WString(kGotoChild), true, false);
        if (index < 0)
            continue;
        const RCPtr<LSkinDescriptor>& childSkinRCPtr = childRCPtr->GetControlSkin();
        // Only a child that has children of its own gets items below it; the others stay plain
        // entries.
        if (childSkinRCPtr && childSkinRCPtr->GetChildren().GetCount() > 0)
            AddChildMenuItemsBelow(menuRCPtr->GetItem(static_cast<uint32_t>(index)), childRCPtr, controlSkins);
    }
    // Taking the skin off again lets two siblings with the same skin both list their children;
    // only a skin nested in itself is cut short.
    controlSkins.pop_back();
}

RCPtr<LControlEditDlg> LControlEditDlg::OpenChildFromMenuItem(const RCPtr<LMenuItemDescriptor>& itemRCPtr)
{
    if (!itemRCPtr)
        return nullptr;
    // The names from the chosen child up to the edited control's direct child, then the
    // go-to-child item's own text, which is dropped.
    StringArrayT<WChar, char> names;
    // The names are collected from the inside out. Choosing Button below Panel in the go-to-child
    // menu gives Button, Panel and the menu item's own text; after the last is dropped, reading
    // from the end gives Panel and then Button.
    names.Add(itemRCPtr->GetText());
    // The walk ends where the parent is no menu item, which is the menu at the top.
    for (RCPtr<LMenuItemDescriptor> parentRCPtr = RCPtr<LMenuItemDescriptor>::Downcast(itemRCPtr->GetParent());
         parentRCPtr; parentRCPtr = RCPtr<LMenuItemDescriptor>::Downcast(parentRCPtr->GetParent()))
        names.Add(parentRCPtr->GetText());
    WString dropped;
    names.RemoveLast(dropped);
    // The go-to-child item itself names no child.
    if (names.GetCount() == 0)
        return nullptr;

    // The live control tree is tried first, because a dialog opened on a live control can work
    // with the control as well as with its descriptor.
    if (mEditedControlRCPtr) {
        RCPtr<LControl> currentRCPtr = mEditedControlRCPtr;
        // The condition tests i before lowering it, so the unsigned index can reach 0 without
        // wrapping. A name that is not found empties the pointer and ends the loop.
        for (uint32_t i = names.GetCount(); i-- > 0 && currentRCPtr;)
            currentRCPtr = names[i].IsEmpty() ? RCPtr<LControl>() : currentRCPtr->GetChild(names[i]);
        if (currentRCPtr)
            return OpenControlEditDialogForControl(currentRCPtr);
        // The live walk failed, so the descriptors are tried next. They build on mAncestorPath,
        // which is refreshed here from where the control stands now.
        GetControlAncestorPath(mEditedControlRCPtr, mAncestorPath);
    }
    return OpenDescendantDescriptor(names);
}

RCPtr<LControlEditDlg> LControlEditDlg::OpenChildByName(const WString& childName)
{
    // The children panel passes the empty name when no row is current.
    if (childName.IsEmpty())
        return nullptr;
    // The same two stages as in OpenChildFromMenuItem, for a single name: first the live child,
    // then the descriptor with a refreshed path.
    if (mEditedControlRCPtr) {
        if (const RCPtr<LControl>& childRCPtr = mEditedControlRCPtr->GetChild(childName))
            return OpenControlEditDialogForControl(childRCPtr);
        GetControlAncestorPath(mEditedControlRCPtr, mAncestorPath);
    }
    StringArrayT<WChar, char> names;
    names.Add(childName);
    return OpenDescendantDescriptor(names);
}

RCPtr<LControlEditDlg> LControlEditDlg::OpenDescendantDescriptor(const StringArrayT<WChar, char>& names)
{
    if (!mEditedDescriptorRCPtr)
        return nullptr;
    // Works on a copy, since mAncestorPath has to go on describing the edited control and not the
    // target.
    StringArrayT<WChar, char> path = mAncestorPath;
    path.Add(mEditedDescriptorRCPtr->GetName());
    RCPtr<LControlDescriptor> currentRCPtr = mEditedDescriptorRCPtr;
    // The names run from the innermost to the outermost, so they are read from the end, one
    // control skin deeper each time.
    for (uint32_t i = names.GetCount(); i-- > 0;) {
        const RCPtr<LSkinDescriptor>& controlSkinRCPtr = currentRCPtr->GetControlSkin();
        const int32_t index = controlSkinRCPtr ? controlSkinRCPtr->FindChild(names[i]) : -1;
        // A descriptor without a control skin gives -1 above, so this test returns before the skin
        // is dereferenced.
        if (index < 0 || static_cast<uint32_t>(index) >= controlSkinRCPtr->GetChildren().GetCount())
            return nullptr;
        currentRCPtr = controlSkinRCPtr->GetChildren()[static_cast<uint32_t>(index)];
        if (!currentRCPtr)
            return nullptr;
        path.Add(names[i]);
    }
    // The path ends with the target's parent.
    WString targetName;
    // With the ancestor path Default, Main, the edited descriptor Panel and the names Label,
    // Group, the path has grown to Default, Main, Panel, Group, Label. Removing Label leaves the
    // ancestors of the target.
    path.RemoveLast(targetName);
    return OpenControlEditDialogForDescriptor(currentRCPtr, path);
}

// --- Menu commands ----------------------------------------------------------------------

NHRESULT LControlEditDlg::OnMenuGoto(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr)
{
    // A payload of another class gives a null pointer and the command is ignored.
    const auto* activation = notificationRCPtr ? dynamic_cast<const LMenuActivationParam*>(
                                                     notificationRCPtr->GetPayload().Get())
                                               : nullptr;
    if (activation == nullptr || !activation->GetMenu())
        return 0;
    const int32_t index = activation->GetValue();
    // The payload carries the position of the item and not the item, so it is checked against the
    // menu's present count before use.
    if (index < 0 || static_cast<uint32_t>(index) >= activation->GetMenu()->GetItemCount())
        return 0;
    const RCPtr<LMenuItemDescriptor> itemRCPtr = activation->GetMenu()->GetItem(static_cast<uint32_t>(index));
    if (!itemRCPtr)
        return 0;
    // Opening another dialog can run handlers that let go of this one; the reference keeps its
    // members valid until the end.
    RCPtr<LControl> holdRCPtr(this);
    if (itemRCPtr->GetCommandId().Equals(kGotoChild)) {
        OpenChildFromMenuItem(itemRCPtr);
        return 0;
    }
    if (!itemRCPtr->GetCommandId().Equals(kGotoParentId))
        return 0;
    // A live parent is preferred. The descriptor route below serves dialogs without a live control
    // and controls at the top of their tree.
    if (mEditedControlRCPtr && mEditedControlRCPtr->GetParent()) {
        OpenControlEditDialogForControl(mEditedControlRCPtr->GetParent());
        return 0;
    }
    // A control placed by a control skin goes to the descriptor that instantiates that
    // skin; one placed directly by an application skin to the application editor.
    const RCPtr<LControlDescriptor>& descriptorRCPtr =
        mWorkingDescriptorRCPtr ? mWorkingDescriptorRCPtr : mEditedDescriptorRCPtr;
    if (descriptorRCPtr && !descriptorRCPtr->GetOwnerName().IsEmpty()) {
        StringArrayT<WChar, char> parentPath = mAncestorPath;
        WString parentName;
        // The last entry names the parent, which becomes the target, so it is taken off to leave
        // the parent's own ancestors. An empty path is passed on empty.
        if (parentPath.GetCount() > 0)
            parentPath.RemoveLast(parentName);
        OpenControlEditDialogForDescriptor(descriptorRCPtr->GetParentSkin(), parentPath);
        return 0;
    }
    OpenAppEditDialog();
    return 0;
}

NHRESULT LControlEditDlg::OnMenuFileExport(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    // Without an open application editor nothing is written.
    ExportOpenAppEditor();
    return 0;
}

// --- Fonts ----------------------------------------------------------------------------------

RCPtr<LFontDescriptor> LControlEditDlg::GetEffectiveFont()
{
    // A live control already has its final font. Without one the font is put together from the
    // descriptors along the ancestor path.
    if (mEditedControlRCPtr)
        return GetControlFontDescriptor(mEditedControlRCPtr);
    RCPtr<LFontDescriptor> parentFontRCPtr;
    RCPtr<LFontDescriptor> applicationFontRCPtr;
    GetInheritedFontsFromPath(mAncestorPath, parentFontRCPtr, applicationFontRCPtr);
    // If the path could not be resolved, parentFontRCPtr is still empty and the descriptor's font
    // is laid over nothing; without a font of its own the default comes out.
    return LayOver(mEditedDescriptorRCPtr ? mEditedDescriptorRCPtr->GetFont() : nullptr, parentFontRCPtr);
}

void LControlEditDlg::GetInheritableFonts(RCPtr<LFontDescriptor>& parentFontRCPtr,
                                          RCPtr<LFontDescriptor>& applicationFontRCPtr)
{
    // On this route the outputs are set only as far as the path resolves, so the caller should
    // pass them in empty.
    if (!mEditedControlRCPtr) {
        GetInheritedFontsFromPath(mAncestorPath, parentFontRCPtr, applicationFontRCPtr);
        return;
    }
    applicationFontRCPtr = GetApplicationFontDescriptor();
    const RCPtr<LControl>& parentRCPtr = mEditedControlRCPtr->GetParent();
    // A control without a parent inherits from the application, and both outputs then point to the
    // same font object.
    parentFontRCPtr = parentRCPtr ? GetControlFontDescriptor(parentRCPtr) : applicationFontRCPtr;
}

// --- Free functions --------------------------------------------------------------------------

RCPtr<LControlEditDlg> OpenControlEditDialogForDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                                          const StringArrayT<WChar, char>& ancestorPath)
{
    if (!descriptorRCPtr)
        return nullptr;
    const ConstRCPtr<LRefCountedObject> keyRCPtr = OpenKeyOf(descriptorRCPtr);
    // One dialog for each key: an open one is shown and raised, and keeps its own ancestor path
    // whatever path the caller passed.
    if (RCPtr<LControlEditDlg> openRCPtr = LControlEditDlg::FindOpenDialog(keyRCPtr)) {
        ShowAndRaise(RCPtr<LControl>(openRCPtr.Get()), true);
        return openRCPtr;
    }
    RCPtr<LControlEditDlg> dialogRCPtr = CreateDialogWindow();
    if (!dialogRCPtr)
        return nullptr;
    LAppBusyIndicator busy(QSW("Loading Control Edit Dialog..."));
    ShowAndRaise(RCPtr<LControl>(dialogRCPtr.Get()), true);
    dialogRCPtr->RenameTo(GetControlPath(descriptorRCPtr));
    // The dialog is on the list before its contents are loaded, so a request for the same
    // descriptor during the loading finds it and does not open a second window.
    dialogRCPtr->EnterOpenList(keyRCPtr);
    if (&ancestorPath != &dialogRCPtr->mAncestorPath)
        dialogRCPtr->mAncestorPath = ancestorPath;
    dialogRCPtr->UpdateControlInfo(descriptorRCPtr);
    // Comes last, once the path and the descriptor's information are in place; the function for
    // live controls keeps the same order.
    dialogRCPtr->TakeReferenceCopy();
    return dialogRCPtr;
}

RCPtr<LControlEditDlg> OpenControlEditDialogForControl(const RCPtr<LControl>& controlRCPtr)
{
    LAppBusyIndicator busy(QSW("Loading Control Edit Dialog..."));
    // An open dialog is raised without being shown again and is returned as it is. If it was
    // opened from a descriptor, this control is not attached to it.
    if (RCPtr<LControlEditDlg> openRCPtr = FindControlEditDialogForControl(controlRCPtr)) {
        ShowAndRaise(RCPtr<LControl>(openRCPtr.Get()), false);
        return openRCPtr;
    }
    // A control that no descriptor made has nothing the dialog could edit.
    if (!controlRCPtr || !controlRCPtr->GetDescriptor())
        return nullptr;
    const RCPtr<LControlDescriptor> descriptorRCPtr = controlRCPtr->GetDescriptor();
    RCPtr<LControlEditDlg> dialogRCPtr = CreateDialogWindow();
    if (!dialogRCPtr)
        return nullptr;
    ShowAndRaise(RCPtr<LControl>(dialogRCPtr.Get()), true);
    dialogRCPtr->RenameTo(GetControlPath(descriptorRCPtr));
    dialogRCPtr->EnterOpenList(OpenKeyOf(descriptorRCPtr));
    // Set before UpdateControlInfo, so that the live control is already known while the
    // information is loaded. The ancestor path is not passed in here, as it can be read from the
    // control.
    dialogRCPtr->SetEditedControl(controlRCPtr);
    dialogRCPtr->UpdateControlInfo(descriptorRCPtr);
    dialogRCPtr->TakeReferenceCopy();
    return dialogRCPtr;
}

RCPtr<LControlEditDlg> FindControlEditDialogForControl(const RCPtr<LControl>& controlRCPtr)
{
    if (!controlRCPtr)
        return nullptr;
    // A control without a descriptor gives a null key, so the answer is empty even while other
    // dialogs are open.
    return LControlEditDlg::FindOpenDialog(OpenKeyOf(controlRCPtr->GetDescriptor()));
}

WString GetControlPath(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    if (!descriptorRCPtr)
        return WString();
    const WString& ownerName = descriptorRCPtr->GetOwnerName();
    // An empty owner name stands for a control placed directly by an application skin. For skin
    // name Main and control name ok the result is ROOT|Main|ok, which the open functions use as
    // the dialog's name.
    WString path = ownerName.IsEmpty() ? WString(QSW("ROOT|")) : ownerName;
    path.Append(descriptorRCPtr->GetSkinName());
    path.Append(WString(QSW("|")));
    path.Append(descriptorRCPtr->GetName());
    return path;
}

void GetControlAncestorPath(const RCPtr<LControl>& controlRCPtr, StringArrayT<WChar, char>& path)
{
    // Cleared first, so a null control gives an empty path and not the path of an earlier call.
    path.RemoveAll();
    if (!controlRCPtr)
        return;
    RCPtr<LControl> topRCPtr = controlRCPtr;
    for (RCPtr<LControl> ancestorRCPtr = controlRCPtr->GetParent(); ancestorRCPtr;
         ancestorRCPtr = ancestorRCPtr->GetParent()) {
        // Each ancestor goes in at the front, so the outermost ends up first. For a button in a
        // panel in a window the list is window, panel; the button's own name is left out.
        path.InsertAt(0, ancestorRCPtr->GetName());
        topRCPtr = ancestorRCPtr;
    }
    // A top-level descriptor outside every application skin has no skin to name.
    const RCPtr<LControlDescriptor>& topDescriptorRCPtr = topRCPtr->GetDescriptor();
    const RCPtr<LAppSkin> skinRCPtr = topDescriptorRCPtr ? topDescriptorRCPtr->GetSkinKey() : nullptr;
    // The first entry is reserved for the skin name, even when that is empty, because
    // GetInheritedFontsFromPath reads the skin from path[0]. With skin Default the example above
    // becomes Default, window, panel.
    path.InsertAt(0, skinRCPtr ? skinRCPtr->GetNameText() : WString());
}

bool CloseAllControlEditDialogs()
{
    RCPtrArray<LControlEditDlg, 1, 0>& dialogs = OpenDialogs();
    // Runs from the newest dialog to the oldest, so removing the current entry does not shift
    // those still to be visited.
    for (uint32_t index = dialogs.GetCount(); index-- > 0;) {
        // Ending a dialog can end others (its closing question runs handlers).
        if (index >= dialogs.GetCount()) {
            if (dialogs.GetCount() == 0)
                break;
            // If the list shrank below the index, the walk goes on at the new last entry. With one
            // dialog left and index 1, it continues at 0.
            index = dialogs.GetCount() - 1;
        }
        // Both references are taken before the ending, since EndDialog removes the list's entry
        // and the window is still needed afterwards.
        const RCPtr<LControlEditDlg> dialogRCPtr = dialogs[index];
        const RCPtr<LRootWindow> rootWindowRCPtr = dialogRCPtr ? dialogRCPtr->GetRootWindow() : nullptr;
        // A dialog with a modal window open cannot be ended; that window is raised so the user
        // sees what is waiting. Dialogs closed before this one stay closed.
        if (rootWindowRCPtr && rootWindowRCPtr->GetModalChild()) {
            if (IWindowOSServices* services = rootWindowRCPtr->GetModalChild()->GetWindowServices())
                services->BringToTop();
            return false;
        }
        // A refusal, such as a cancelled closing question, stops the whole run, so true means that
        // the walk got through the list.
        if (dialogRCPtr && !dialogRCPtr->EndDialog(0))
            return false;
        // Lets the window finish its pending work before the next dialog is asked.
        if (rootWindowRCPtr)
            rootWindowRCPtr->ProcessQueuedEvents(false);
    }
    return true;
}

bool AnyControlEditDialogOpen() { return OpenDialogs().GetCount() > 0; }

int32_t GetControlEditDialogCount() { return static_cast<int32_t>(OpenDialogs().GetCount()); }

RCPtr<LControlEditDlg> GetControlEditDialog(int32_t index)
{
    const RCPtrArray<LControlEditDlg, 1, 0>& dialogs = OpenDialogs();
    // The index follows the opening order and shifts when an earlier dialog closes, so it should
    // not be kept across calls that can close one.
    if (index < 0 || static_cast<uint32_t>(index) >= dialogs.GetCount())
        return nullptr;
    return dialogs[static_cast<uint32_t>(index)];
}

RCPtr<LFontDescriptor> GetApplicationFontDescriptor()
{
    RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateDefault();
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    WString face;
    float size = 0.0f;
    int32_t style = 0;
    // The three values are taken over only together and only on success; otherwise the default
    // font stays as it is.
    if (app != nullptr && app->GetSystemFont(face, size, style) >= 0) {
        fontRCPtr->SetFamily(face);
        fontRCPtr->SetSize(size);
        fontRCPtr->SetStyle(style);
    }
    return fontRCPtr;
}

RCPtr<LFontDescriptor> GetControlFontDescriptor(const RCPtr<LControl>& controlRCPtr)
{
    RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateDefault();
    // A null control or one without a font gives the default font, so callers do not have to test
    // the result.
    if (controlRCPtr && controlRCPtr->GetFont()) {
        const LFont& font = *controlRCPtr->GetFont();
        fontRCPtr->SetFamily(font.GetFace());
        fontRCPtr->SetSize(font.GetSize());
        fontRCPtr->SetStyle(font.GetStyle());
    }
    return fontRCPtr;
}

void GetInheritedFontsFromPath(const StringArrayT<WChar, char>& path, RCPtr<LFontDescriptor>& parentFontRCPtr,
                               RCPtr<LFontDescriptor>& applicationFontRCPtr)
{
    const RCPtr<LApplicationDescriptor> applicationRCPtr = CurrentApplicationDescriptor();
    // This return and the one for an unknown skin leave both outputs as the caller passed them.
    if (!applicationRCPtr || path.GetCount() == 0)
        return;
    const RCPtrArray<LAppSkin>& skins = applicationRCPtr->GetSkins();
    RCPtr<LAppSkin> skinRCPtr;
    // Searched from the end, so of two skins with the same name the later one is taken.
    for (uint32_t i = skins.GetCount(); i-- > 0;) {
        if (skins[i] && skins[i]->GetNameText().Equals(path[0])) {
            skinRCPtr = skins[i];
            break;
        }
    }
    if (!skinRCPtr)
        return;
    // The base of the chain is the system font with the skin's font laid over it. Further layers
    // are added to runningRCPtr only.
    RCPtr<LFontDescriptor> runningRCPtr = LayOver(skinRCPtr->GetFont(), GetApplicationFontDescriptor());
    // A separate copy, so that the application font given out does not share an object with the
    // font that the chain goes on building.
    applicationFontRCPtr = LFontDescriptor::CreateCopy(*runningRCPtr);
    // A path that stops resolving part of the way still gives what it reached.
    RCPtrArray<LControlDescriptor> chain;
    LControlDescriptor::ResolvePath(path, chain);
    for (uint32_t i = 0; i < chain.GetCount(); ++i) {
        // The order of the chain decides which font wins, as each one is laid over the result so
        // far. A descriptor without a font passes the running font on: after a window that gives
        // size 12, a panel without a font still hands down 12.
        if (chain[i])
            runningRCPtr = LayOver(chain[i]->GetFont(), runningRCPtr);
    }
    parentFontRCPtr = runningRCPtr;
}

} // namespace QS
