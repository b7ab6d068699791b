// The application editor's construction and binding, its filling, title and snapshot,
// the panels' edits, the go-to-child commands, and the functions that open and find it.
#include "QSFramework/SkinEditor/AppEditDlg.h"

#include <stdexcept>
#include <vector>

#include "QSFramework/Application/BusyIndicator.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/AppChildrenPanel.h"
#include "QSFramework/SkinEditor/AppSkinsPanel.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"
#include "QSFramework/SkinEditor/PanelChildren.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"

namespace QS {

namespace {

using namespace EditorIds;
using PanelChildren::AsControl;
using PanelChildren::FindChild;

// Edits a copy of the running application's descriptor, hands changes to the control factory and
// opens editors for the controls in it. Opening registers one dialog per process, then fills it:
// clone the descriptor, fill the panels, take a snapshot. Panel notifications arrive through the
// handler map and end in a title refresh that compares the working copy with that snapshot. The
// mUpdating flag separates the dialog's own panel filling from user edits, and mCurrentSkinShown
// decides whether edits reach live windows. The go-to-child submenu and mChildNames are built
// together and must keep the same order.
constexpr const WChar* kAppEditorDescriptorName = QSW("dialogAppSkinEditor");
constexpr const WChar* kSpreadsheetExportId = QSW("NID_MENU_GOTO_STRING_TABLE_EDITOR");
constexpr const WChar* kSpreadsheetImportId = QSW("NID_MENU_IMPORT_STRING_TABLES");
constexpr const WChar* kFileExportId = QSW("NID_MENU_FILE_EXPORT");
constexpr const WChar* kTitlePrefix = QSW("Edit Application: ");
constexpr const WChar* kUnsavedMark = QSW("(*)");

// The open editor. It is an internal reference of the dialog, so a dialog whose last
// outside holder lets go still leaves it (ReleaseInternalReferences).
RCPtr<LAppEditDlg>& OpenEditor()
{
    // The static is made on the first call and handed out by reference, so BecomeOpenEditor and
    // LeaveOpenEditor change the one shared slot in place.
    static RCPtr<LAppEditDlg> editor;
    return editor;
}

// The child of that name as T; empty when the parent is missing, or the child is
// missing or of another class.
IWindowOSServices* WindowServicesOf(const LControl& control)
{
    // The local hold on the root window ends on return and the services pointer is not counted, so
    // callers use it at once and do not store it.
    const RCPtr<LRootWindow> rootWindowRCPtr = control.GetRootWindow();
    return rootWindowRCPtr ? rootWindowRCPtr->GetWindowServices() : nullptr;
}

void ShowAndRaise(IWindowOSServices* services)
{
    // A control without a root window gives null services through WindowServicesOf, and the
    // request is then dropped.
    if (services == nullptr)
        return;
    services->ShowWindow(1);
    services->BringToTop();
}

RCPtr<LControlFactory> Factory()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app != nullptr ? app->GetControlFactory() : nullptr;
}

// The item a menu activation names, and its index; null when the index lies outside
// the menu or the payload is no activation.
RCPtr<LMenuItemDescriptor> ActivatedItem(const ConstNotificationRCPtr& notificationRCPtr, int32_t& index)
{
    // Set before the early returns, so a payload that is no activation leaves the caller with -1.
    // Past the payload check the index holds the activation's value even when the result is null,
    // so callers test the item first.
    index = -1;
    const auto* activation =
        notificationRCPtr ? dynamic_cast<const LMenuActivationParam*>(notificationRCPtr->GetPayload().Get()) : nullptr;
    if (activation == nullptr || !activation->GetMenu())
        return nullptr;
    index = activation->GetValue();
    if (index < 0)
        return nullptr;
    return activation->GetMenu()->GetItem(static_cast<uint32_t>(index));
}

// Appends (descriptor, table) for every control descriptor below `descriptor` (its
// control skin's children, at every depth), depth first. `listsOnTheWay` holds the
// children lists on the way down: a control skin that places itself ends the walk
// instead of recursing for ever.
void CollectNestedTables(const LControlDescriptor& descriptor, std::vector<LAppEditDlg::NestedTable>& tables,
                         std::vector<const ControlDescriptorList*>& listsOnTheWay)
{
    const RCPtr<LSkinDescriptor>& skinRCPtr = descriptor.GetControlSkin();
    if (!skinRCPtr)
        return;
    // Lists are compared by address. Say A's skin holds list L with child B, and B's skin uses L
    // again: B is recorded once, the call for B finds L on the way and returns, and the walk ends.
    const ControlDescriptorList* list = skinRCPtr->GetChildrenList().Get();
    for (const ControlDescriptorList* onTheWay : listsOnTheWay)
        if (onTheWay == list)
            return;
    listsOnTheWay.push_back(list);
    for (const RCPtr<LControlDescriptor>& childRCPtr : skinRCPtr->GetChildren()) {
        if (!childRCPtr)
            continue;
        tables.push_back({childRCPtr, childRCPtr->GetStringTable()});
        CollectNestedTables(*childRCPtr, tables, listsOnTheWay);
    }
    // Taking the list off again limits the check to the current path: two siblings that share a
    // list are both walked, and its children appear once for each of them.
    listsOnTheWay.pop_back();
}

// The tables of every descriptor below the top-level ones, in walk order.
std::vector<LAppEditDlg::NestedTable> CollectNestedTables(const LApplicationDescriptor& descriptor)
{
    // The order is fixed by the skins, their top-level descriptors and the depth-first walk.
    // HasUnsavedEdits pairs two such walks by index, so a change of order here must apply to the
    // snapshot and the comparison alike.
    std::vector<LAppEditDlg::NestedTable> tables;
    std::vector<const ControlDescriptorList*> listsOnTheWay;
    for (const RCPtr<LAppSkin>& skinRCPtr : descriptor.GetSkins()) {
        if (!skinRCPtr)
            continue;
        for (const RCPtr<LControlDescriptor>& topRCPtr : skinRCPtr->GetDescriptors())
            if (topRCPtr)
                CollectNestedTables(*topRCPtr, tables, listsOnTheWay);
    }
    return tables;
}

// A copy's skins and top-level descriptors are its own objects: they take private
// copies of their tables. The descriptors below are shared with the source (children
// compare by identity), so their tables are kept beside it.
void PrivatizeTopTables(LApplicationDescriptor& descriptor)
{
    for (const RCPtr<LAppSkin>& skinRCPtr : descriptor.GetSkins()) {
        if (!skinRCPtr)
            continue;
        if (const RCPtr<LStringTable>& tableRCPtr = skinRCPtr->GetStringTable())
            skinRCPtr->SetStringTable(tableRCPtr->Clone());
        for (const RCPtr<LControlDescriptor>& topRCPtr : skinRCPtr->GetDescriptors())
            if (topRCPtr && topRCPtr->GetStringTable())
                topRCPtr->SetStringTable(topRCPtr->GetStringTable()->Clone());
    }
}

} // namespace

LAppEditDlg::LAppEditDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LAppEditDlg::~LAppEditDlg() = default;

void LAppEditDlg::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    // Until the dialog is initialized its own handlers are bypassed. Afterwards a handler's result
    // other than NH_FORWARD_TO_BASE ends the processing, and the dialog's base never sees that
    // notification.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LDialog::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LAppEditDlg::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LDialog::Detach(distributorRCPtr, id);
}

void LAppEditDlg::OnAttachedToRootWindow()
{
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    // The handler map is made in Initialize, so the menu commands are registered only if that has
    // run before the dialog reaches its root window.
    if (mHandlerRCPtr && rootWindowRCPtr) {
        const NotificationDistributorRCPtr windowRCPtr(rootWindowRCPtr.Get());
        LNotificationHandler<LAppEditDlg>& handlers = *mHandlerRCPtr;
        handlers.RegisterForNotification(&LAppEditDlg::ExportLocalizationSpreadsheet, windowRCPtr,
                                         kSpreadsheetExportId, 0);
        handlers.RegisterForNotification(&LAppEditDlg::ImportLocalizationSpreadsheet, windowRCPtr,
                                         kSpreadsheetImportId, 0);
        handlers.RegisterForNotification(&LAppEditDlg::OnGotoChild, windowRCPtr, kGotoChild, 0);
        handlers.RegisterForNotification(&LAppEditDlg::OnMenuFileExport, windowRCPtr, kFileExportId, 0);
    }
    LDialog::OnAttachedToRootWindow();
}

Result LAppEditDlg::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const WString& itemId, MenuItemInfo& info)
{
    // Items are matched by command id, not by position. The go-to-child item that ShowSkin builds
    // has an empty id and so is left alone, while its sub-items carry kGotoChild and are matched.
    if (itemId.Equals(kSpreadsheetExportId))
        info.enabled = true;
    else if (itemId.Equals(kGotoChild))
        info.enabled = mChildNames.GetCount() > 0;
    return 0;
}

Result LAppEditDlg::Initialize()
{
    // The dialog's own result stands whatever the binding finds: a layout without some
    // child still makes an editor, whose operations skip what is missing.
    const Result result = LDialog::Initialize();
    mHandlerRCPtr = new LNotificationHandler<LAppEditDlg>(this);
    if (!mHandlerRCPtr)
        return result;
    const RCPtr<LControl> selfRCPtr(this);

    mMainMenuRCPtr = FindChild<LMainMenu>(selfRCPtr, QSW("mainMenu"));
    if (mMainMenuRCPtr)
        mMainMenuRCPtr->SetMenuItemUpdater(GetMenuItemUpdater());

    // The font and skins panels are looked up inside this container, so a layout without it leaves
    // both empty, as a missing name panel does for the text box below.
    const RCPtr<LControl> skinAndFontRCPtr = FindChild<LControl>(selfRCPtr, QSW("panelSkinAndFont"));
    mFontPanelRCPtr = FindChild<LFontSelectionPanel>(skinAndFontRCPtr, QSW("panelFont"));
    mStringTablePanelRCPtr = FindChild<LControlEditStringPropertyPanel>(selfRCPtr, QSW("panelStringTable"));
    mSkinsPanelRCPtr = FindChild<LAppSkinsPanel>(skinAndFontRCPtr, QSW("panelSkins"));
    mChildrenPanelRCPtr = FindChild<LAppChildrenPanel>(selfRCPtr, QSW("panelAppChildren"));
    const RCPtr<LPanel> appNamePanelRCPtr = FindChild<LPanel>(selfRCPtr, QSW("panelAppName"));
    mAppNameBoxRCPtr = FindChild<LTextBox>(AsControl(appNamePanelRCPtr), QSW("textBox"));

    // A registration on a missing child is refused by the handler map and so does nothing.
    LNotificationHandler<LAppEditDlg>& handlers = *mHandlerRCPtr;
    handlers.RegisterForNotification(&LAppEditDlg::OnAppNameValidating, mAppNameBoxRCPtr,
                                     QSW("NID_TEXTBOX_VALIDATING"), 0);
    // The skins, children and string table panels share one handler that reads no payload: they
    // were given the working descriptor or a skin of it, so the change is already there when they
    // report it.
    handlers.RegisterForNotification(&LAppEditDlg::OnDescriptorChange, mSkinsPanelRCPtr, kValueChange, 0);
    handlers.RegisterForNotification(&LAppEditDlg::OnSkinSelectionChange, mSkinsPanelRCPtr, kSelectionChange, 0);
    handlers.RegisterForNotification(&LAppEditDlg::OnFontChange, mFontPanelRCPtr, kValueChange, 0);
    handlers.RegisterForNotification(&LAppEditDlg::OnDescriptorChange, mChildrenPanelRCPtr, kValueChange, 0);
    handlers.RegisterForNotification(&LAppEditDlg::OnDescriptorChange, mStringTablePanelRCPtr, kValueChange, 0);
    handlers.RegisterForNotification(&LAppEditDlg::OnDialogClosing, NotificationDistributorRCPtr(this),
                                     QSW("NID_DIALOG_CLOSING"), 0);
    return result;
}

void LAppEditDlg::OnDialogEnded()
{
    // This may run as well as ReleaseInternalReferences. Whichever comes second finds that the
    // slot no longer holds this dialog and does nothing, so the internal reference is given back
    // once.
    LeaveOpenEditor();
    LDialog::OnDialogEnded();
}

Result LAppEditDlg::ReleaseInternalReferences()
{
    LeaveOpenEditor();
    return LDialog::ReleaseInternalReferences();
}

// --- Filling and showing -----------------------------------------------------------------

void LAppEditDlg::FillFromApplication()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    const RCPtr<LControlFactory> factoryRCPtr = Factory();
    // Without a factory or a descriptor the clone is null. The name and skin steps are then
    // skipped, and the title is the bare prefix unless an import is pending.
    mWorkingDescriptorRCPtr =
        CloneApplicationDescriptor(factoryRCPtr ? factoryRCPtr->GetApplicationDescriptor() : nullptr);
    if (mWorkingDescriptorRCPtr && mAppNameBoxRCPtr) {
        // SetText may send the validating notification, and OnAppNameValidating returns at once
        // while the flag is set, so filling the box does not count as renaming the application.
        mUpdating = true;
        mAppNameBoxRCPtr->SetText(mWorkingDescriptorRCPtr->GetName());
        mUpdating = false;
    }
    // The panel selects the application's current skin without reporting it, so the
    // current-skin flag stays clear until the user picks a row.
    if (mSkinsPanelRCPtr)
        mSkinsPanelRCPtr->SetApplication(mWorkingDescriptorRCPtr);
    if (app != nullptr && mWorkingDescriptorRCPtr) {
        const int32_t current = app->GetCurrentSkinIndex();
        const RCPtrArray<LAppSkin>& skins = mWorkingDescriptorRCPtr->GetSkins();
        // The sign is tested before the cast to unsigned. With three skins, indices 0 to 2 show a
        // skin, while -1 and 3 show none.
        if (current >= 0 && static_cast<uint32_t>(current) < skins.GetCount())
            ShowSkin(skins[static_cast<uint32_t>(current)]);
    }
    // The snapshot comes last, so whatever the panels did to the working copy while being filled
    // belongs to the saved state.
    TakeSnapshot();
}

void LAppEditDlg::ShowSkin(const RCPtr<LAppSkin>& skinRCPtr)
{
    if (!skinRCPtr)
        return;
    // Keeps the dialog alive to the end of the method, even if a call into a panel makes an
    // outside holder let go.
    RCPtr<LControl> holdRCPtr(this);
    // While set, OnFontChange and OnDescriptorChange ignore the panels' reports, so showing a skin
    // does not hand the descriptor over. It is a plain flag and not a counter: a nested set and
    // clear would end the outer one early.
    mUpdating = true;
    if (mFontPanelRCPtr && skinRCPtr->GetFont())
        mFontPanelRCPtr->SetFont(skinRCPtr->GetFont(), GetApplicationFontDescriptor(), nullptr, false);
    if (mChildrenPanelRCPtr)
        mChildrenPanelRCPtr->SetAppSkin(skinRCPtr);

    // Looked up anew, so the menu now in the layout is the one changed. If it is gone, the menu
    // steps are skipped but mChildNames is still filled.
    mMainMenuRCPtr = FindChild<LMainMenu>(RCPtr<LControl>(this), QSW("mainMenu"));
    const RCPtr<LMenuDescriptor> menuRCPtr = mMainMenuRCPtr ? mMainMenuRCPtr->GetMenuDescriptor(1) : nullptr;
    // A copy of menu 1 whose go-to-child item (index 1) carries no command of its own, so
    // that activating it cannot be taken for its sub-item at the same index.
    RCPtr<LMenuDescriptor> copyRCPtr;
    RCPtr<LMenuItemDescriptor> gotoChildRCPtr;
    // The go-to-child item sits at index 1, so a menu with fewer than two items is left as it is.
    if (menuRCPtr && menuRCPtr->GetItemCount() >= 2) {
        copyRCPtr = new LMenuDescriptor;
        for (uint32_t index = 0; index < menuRCPtr->GetItemCount(); ++index) {
            const RCPtr<LMenuItemDescriptor> itemRCPtr = menuRCPtr->GetItem(index);
            if (index != 1) {
                copyRCPtr->InsertItem(copyRCPtr->GetItemCount(), itemRCPtr->Clone());
                continue;
            }
            // Built from the old item's text and states instead of cloned, because menu 1 may
            // already be the copy from an earlier call: a clone could bring along the sub-items of
            // the skin shown before.
            gotoChildRCPtr = new LMenuItemDescriptor(itemRCPtr->GetText(), WString(), itemRCPtr->IsEnabled(),
                                                     itemRCPtr->IsChecked(), itemRCPtr->IsSeparator());
            gotoChildRCPtr->SetExtraText(itemRCPtr->GetExtraText());
            copyRCPtr->InsertItem(copyRCPtr->GetItemCount(), gotoChildRCPtr);
        }
    }

    mChildNames.RemoveAll();
    for (const RCPtr<LControlDescriptor>& descriptorRCPtr : skinRCPtr->GetDescriptors()) {
        const WString name = descriptorRCPtr ? descriptorRCPtr->GetName() : WString();
        // An empty descriptor still takes a place, as an empty name, in both the list and the
        // submenu. For descriptors Main, empty, About, the item About has index 2 and
        // mChildNames[2] is About, which is what OnGotoChild relies on.
        mChildNames.Add(name);
        if (gotoChildRCPtr)
            gotoChildRCPtr->AddItem(gotoChildRCPtr->GetItemCount(), name, WString(kGotoChild), true, false);
    }

    if (mStringTablePanelRCPtr)
        mStringTablePanelRCPtr->SetApplicationDescriptor(mWorkingDescriptorRCPtr, skinRCPtr->GetSkinName());
    // The menu gets the copy after the submenu is complete, and mUpdating is still set while it is
    // replaced.
    if (mMainMenuRCPtr && copyRCPtr)
        mMainMenuRCPtr->SetMenuDescriptor(1, copyRCPtr);
    mUpdating = false;
}

Result LAppEditDlg::UpdateTitle()
{
    WString title(kTitlePrefix);
    if (mWorkingDescriptorRCPtr)
        title.Append(mWorkingDescriptorRCPtr->GetName());
    // The mark is worked out afresh on each call, so undoing an edit by hand removes it again. A
    // working copy named Demo with edits gives "Edit Application: Demo(*)", with no space before
    // the mark.
    if (HasUnsavedEdits())
        title.Append(WString(kUnsavedMark));
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    // The title could not be shown anywhere. The callers in this file ignore the result, so edits
    // made without a root window still go through.
    if (!rootWindowRCPtr)
        return QS_E_FAIL;
    if (const RCPtr<LControl>& topRCPtr = rootWindowRCPtr->GetRootControl())
        topRCPtr->SetText(title);
    IWindowOSServices* services = rootWindowRCPtr->GetWindowServices();
    return services != nullptr ? services->SetTitle(title.GetString()) : QS_E_FAIL;
}

void LAppEditDlg::TakeSnapshot()
{
    // mImported is not cleared here. While it is set HasUnsavedEdits stays true, so a caller that
    // wants the mark gone must call SetImported(false) before taking the snapshot.
    mSavedDescriptorRCPtr = CloneApplicationDescriptor(mWorkingDescriptorRCPtr);
    mSavedNestedTables.clear();
    // The working copy shares its tables with the running application and the panels
    // edit them in place: only private copies let the comparison see those edits.
    if (mSavedDescriptorRCPtr) {
        PrivatizeTopTables(*mSavedDescriptorRCPtr);
        // The walk goes over the working copy, so the entries hold its own descriptors, which the
        // later comparison checks by identity. The tables are the live ones until the loop
        // replaces them with clones.
        mSavedNestedTables = CollectNestedTables(*mWorkingDescriptorRCPtr);
        for (NestedTable& entry : mSavedNestedTables)
            if (entry.table)
                entry.table = entry.table->Clone();
    }
    UpdateTitle();
}

bool LAppEditDlg::HasUnsavedEdits() const
{
    // Tested first, because an import counts as unsaved whatever the comparison below would say.
    if (mImported)
        return true;
    if (!mWorkingDescriptorRCPtr)
        return false;
    // Covers the name, the skins and the top-level descriptors. An edit made in place in a nested
    // table can escape it, since both sides share those descriptors, which is why the nested
    // tables are compared separately below.
    if (!mWorkingDescriptorRCPtr->IsEqual(mSavedDescriptorRCPtr.Get()))
        return true;
    const std::vector<NestedTable> tables = CollectNestedTables(*mWorkingDescriptorRCPtr);
    // The sizes must match before the loop, which uses one index for both lists. A nested control
    // added or removed already counts as an edit.
    if (tables.size() != mSavedNestedTables.size())
        return true;
    for (size_t index = 0; index < tables.size(); ++index) {
        const NestedTable& saved = mSavedNestedTables[index];
        // Another descriptor at the same place counts as an edit even if its table has equal
        // contents.
        if (tables[index].descriptor != saved.descriptor ||
            !Detail::StringTablesAreEqual(tables[index].table.Get(), saved.table.Get()))
            return true;
    }
    return false;
}

// --- Panel handlers ------------------------------------------------------------------------

NHRESULT LAppEditDlg::OnAppNameValidating(const NotificationDistributorRCPtr&,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!mWorkingDescriptorRCPtr || mUpdating || !notificationRCPtr)
        return 0;
    auto* params = dynamic_cast<LTextValidationParams*>(notificationRCPtr->GetPayload().Get());
    if (params == nullptr)
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    // The payload is changed in place, which is how the answer gets back to the text box: the old
    // text is put in and accepted, and the working descriptor keeps its name.
    if (params->mText.IsEmpty()) {
        // An application needs a name: the previous one stays.
        params->mText = params->mPreviousText;
        params->mAccepted = true;
    } else {
        mWorkingDescriptorRCPtr->SetName(params->mText);
        // A new name goes to the factory directly and not through HandOver, so renaming does not
        // re-apply the skin to the application's windows.
        if (const RCPtr<LControlFactory> factoryRCPtr = Factory())
            factoryRCPtr->SetApplicationDescriptor(mWorkingDescriptorRCPtr);
        if (mAppNameBoxRCPtr) {
            // Writing the name back may start another validation, and the flag makes this handler
            // ignore it instead of calling itself again.
            mUpdating = true;
            mAppNameBoxRCPtr->SetText(mWorkingDescriptorRCPtr->GetName());
            mUpdating = false;
        }
    }
    UpdateTitle();
    return 0;
}

NHRESULT LAppEditDlg::OnSkinSelectionChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (!mWorkingDescriptorRCPtr)
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    const AppSkinName selectedName = mSkinsPanelRCPtr ? mSkinsPanelRCPtr->GetSelectedSkinName() : AppSkinName();
    // If no skin has the selected name, ShowSkin returns at once and the panels keep what they
    // showed.
    ShowSkin(mWorkingDescriptorRCPtr->FindAppSkin(selectedName));
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    const int32_t current = app != nullptr ? app->GetCurrentSkinIndex() : -1;
    const RCPtrArray<LAppSkin>& skins = mWorkingDescriptorRCPtr->GetSkins();
    // Compares names, not rows. With skins A and B and current index 1, picking B sets the flag
    // and picking A clears it; without an application the index is -1 and the flag is false.
    // HandOver and OpenChildEditor read it to decide whether to touch live windows.
    mCurrentSkinShown = current >= 0 && static_cast<uint32_t>(current) < skins.GetCount() &&
                        skins[static_cast<uint32_t>(current)] &&
                        selectedName.IsEqual(skins[static_cast<uint32_t>(current)]->GetSkinName());
    return 0;
}

void LAppEditDlg::HandOver()
{
    // The factory gets the descriptor before SetSkin runs, so the skin is re-applied with the
    // edited descriptor already in place.
    if (const RCPtr<LControlFactory> factoryRCPtr = Factory())
        factoryRCPtr->SetApplicationDescriptor(mWorkingDescriptorRCPtr);
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (mCurrentSkinShown && app != nullptr && mSkinsPanelRCPtr)
        app->SetSkin(mSkinsPanelRCPtr->GetSelectedIndex());
    UpdateTitle();
}

NHRESULT LAppEditDlg::OnDescriptorChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (!mWorkingDescriptorRCPtr || mUpdating)
        return 0;
    // HandOver may re-apply the skin to open windows, so the dialog holds itself until the title
    // has been refreshed.
    RCPtr<LControl> holdRCPtr(this);
    HandOver();
    return 0;
}

NHRESULT LAppEditDlg::OnFontChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (!mWorkingDescriptorRCPtr || mUpdating || !mFontPanelRCPtr || !mSkinsPanelRCPtr)
        return 0;
    // Without a selected row there is no skin the font could belong to.
    const RCPtr<LAppSkin> skinRCPtr = mSkinsPanelRCPtr->GetSelectedSkin();
    if (!skinRCPtr)
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    RCPtr<LFontDescriptor> fontRCPtr;
    bool inheritsFromParent = false;
    mFontPanelRCPtr->GetFont(fontRCPtr, inheritsFromParent);
    // The skin gets its own copy, so later changes to the panel's font object do not reach it
    // unnoticed. When the panel has no font, the default font is set, so the skin is not left
    // without one.
    skinRCPtr->SetFont(fontRCPtr ? LFontDescriptor::CreateCopy(*fontRCPtr) : LFontDescriptor::CreateDefault());
    HandOver();
    return 0;
}

// --- Go to child ---------------------------------------------------------------------------

bool LAppEditDlg::IsActivationOf(const ConstNotificationRCPtr& notificationRCPtr, const WChar* id)
{
    int32_t index = -1;
    const RCPtr<LMenuItemDescriptor> itemRCPtr = ActivatedItem(notificationRCPtr, index);
    // A missing item, which covers a payload of another kind and an index outside the menu, gives
    // false.
    return itemRCPtr && itemRCPtr->GetCommandId().Equals(id);
}

NHRESULT LAppEditDlg::OnGotoChild(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr)
{
    int32_t index = -1;
    const RCPtr<LMenuItemDescriptor> itemRCPtr = ActivatedItem(notificationRCPtr, index);
    // The root window's distributor also brings activations of other menu items, so the command id
    // is checked before the index is given any meaning.
    if (!itemRCPtr || !itemRCPtr->GetCommandId().Equals(kGotoChild))
        return 0;
    // ActivatedItem returns an item only for an index of zero or more, so the cast is exact. The
    // upper bound is checked against the names, not the menu, because the index is used on
    // mChildNames next.
    if (static_cast<uint32_t>(index) >= mChildNames.GetCount())
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    RCPtr<LControlEditDlg> dialogRCPtr;
    // The dialog says nothing of a control it cannot open; neither does the menu.
    (void)OpenChildEditor(dialogRCPtr, mChildNames[static_cast<uint32_t>(index)], false);
    return 0;
}

Result LAppEditDlg::OpenChildEditor(RCPtr<LControlEditDlg>& dialogRCPtr, const WString& name, bool preview)
{
    // Cleared before the first check, so a failing path cannot leave the caller with the dialog
    // from an earlier call.
    dialogRCPtr = nullptr;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    // Live windows are searched only while the application shows the selected skin. Otherwise a
    // window of the same name would belong to another skin, and the edit would go to the wrong
    // descriptor.
    if (mCurrentSkinShown) {
        for (int32_t i = 0; i < app->GetRootWindowCount(); ++i) {
            const RCPtr<LRootWindow>& windowRCPtr = app->GetRootWindow(i);
            const RCPtr<LControl> topRCPtr = windowRCPtr ? windowRCPtr->GetRootControl() : nullptr;
            if (topRCPtr && topRCPtr->GetName().Equals(name)) {
                dialogRCPtr = OpenControlEditDialogForControl(topRCPtr);
                // The first window whose root control has the name decides the result: if no
                // dialog can be opened for it, the call fails and does not fall back to the
                // descriptor.
                return dialogRCPtr ? QS_S_OK : QS_E_FAIL;
            }
        }
    }
    const RCPtr<LAppSkin> skinRCPtr = mSkinsPanelRCPtr ? mSkinsPanelRCPtr->GetSelectedSkin() : nullptr;
    if (!skinRCPtr)
        return QS_E_FAIL;
    StringArrayT<WChar, char> path;
    path.Add(skinRCPtr->GetNameText());
    RCPtr<LControlDescriptor> descriptorRCPtr;
    const RCPtrArray<LControlDescriptor>& descriptors = skinRCPtr->GetDescriptors();
    // Walks from the last descriptor to the first and stops at a match, so with a duplicate name
    // the later one wins. For a count of 3 the body sees 2, 1, 0; for an empty list it does not
    // run.
    for (uint32_t index = descriptors.GetCount(); index-- > 0 && !descriptorRCPtr;)
        if (descriptors[index] && descriptors[index]->GetName().Equals(name))
            descriptorRCPtr = descriptors[index];
    if (!descriptorRCPtr)
        return QS_E_FAIL;
    if (preview) {
        RCPtr<LRootWindow> windowRCPtr;
        app->CreateRootWindow(windowRCPtr, descriptorRCPtr, kEditorModelessWindowFlags);
        const RCPtr<LControl> topRCPtr = windowRCPtr ? windowRCPtr->GetRootControl() : nullptr;
        // Without a usable preview window the code goes on to edit the descriptor alone. Once the
        // window has a control, a dialog that does not open is a failure.
        if (topRCPtr) {
            ShowAndRaise(windowRCPtr->GetWindowServices());
            dialogRCPtr = OpenControlEditDialogForControl(topRCPtr);
            return dialogRCPtr ? QS_S_OK : QS_E_FAIL;
        }
    }
    dialogRCPtr = OpenControlEditDialogForDescriptor(descriptorRCPtr, path);
    return dialogRCPtr ? QS_S_OK : QS_E_FAIL;
}

// --- Free functions --------------------------------------------------------------------------

RCPtr<LApplicationDescriptor> CloneApplicationDescriptor(const RCPtr<LApplicationDescriptor>& sourceRCPtr)
{
    if (!sourceRCPtr)
        return nullptr;
    // Copies are added in the source's order, so the application's current skin index can be used
    // on the working copy's skins as well.
    RCPtrArray<LAppSkin> skins;
    for (const RCPtr<LAppSkin>& skinRCPtr : sourceRCPtr->GetSkins())
        skins.Add(LAppSkin::CreateCopyOf(skinRCPtr));
    RCPtr<LApplicationDescriptor> copyRCPtr = LApplicationDescriptor::Create(sourceRCPtr->GetName(), skins);
    // Create takes just the name and the skins, so the locales need this separate step or the copy
    // would lose them.
    copyRCPtr->CopyLocalesFrom(*sourceRCPtr);
    return copyRCPtr;
}

RCPtr<LAppEditDlg> FindOpenAppEditDialog()
{
    // The registered editor is preferred. The search through the root windows runs from the
    // highest index down, and an editor found that way is returned without being registered.
    if (const RCPtr<LAppEditDlg>& openRCPtr = OpenEditor())
        return openRCPtr;
    LFrameworkApp* application = LFrameworkApp::GetInstance();
    if (application == nullptr)
        return nullptr;
    for (int32_t i = application->GetRootWindowCount(); i-- > 0;) {
        if (auto* editor = dynamic_cast<LAppEditDlg*>(application->GetRootWindow(i)->GetRootControl().Get()))
            return RCPtr<LAppEditDlg>(editor);
    }
    return nullptr;
}

RCPtr<LAppEditDlg> OpenAppEditDialog()
{
    LFrameworkApp* application = LFrameworkApp::GetInstance();
    if (application == nullptr)
        return nullptr;
    // The indicator is a local object, so it lasts until the function returns and covers both
    // making the window and filling the panels.
    LAppBusyIndicator busy(QSW("Loading App Edit Dialog..."));
    // One editor at a time: an open one comes to the front.
    if (RCPtr<LAppEditDlg> editorRCPtr = FindOpenAppEditDialog()) {
        // The open editor is not filled again, so its working copy and unsaved edits stay as they
        // are.
        ShowAndRaise(WindowServicesOf(*editorRCPtr));
        return editorRCPtr;
    }
    RCPtr<LRootWindow> windowRCPtr;
    try {
        if (CreateEditorWindow(windowRCPtr, WString(kAppEditorDescriptorName), kEditorModelessWindowFlags) < 0)
            windowRCPtr = nullptr;
    } catch (const std::runtime_error&) {
        // An application whose descriptor holds no editor: a menu command asking for it
        // finds none rather than failing in its handler.
        return nullptr;
    }
    // A failed creation arrives here as an empty window and leaves through the check below with
    // null. Exceptions not derived from std::runtime_error pass through to the caller.
    RCPtr<LAppEditDlg> editorRCPtr = SkinEditorDetail::TakeDialog<LAppEditDlg>(windowRCPtr);
    if (!editorRCPtr)
        return nullptr;
    ShowAndRaise(WindowServicesOf(*editorRCPtr));
    // Registered before the filling, so a call to FindOpenAppEditDialog made meanwhile finds this
    // editor.
    editorRCPtr->BecomeOpenEditor();
    editorRCPtr->FillFromApplication();
    return editorRCPtr;
}

void LAppEditDlg::BecomeOpenEditor()
{
    RCPtr<LAppEditDlg>& openRCPtr = OpenEditor();
    // A second call must not count again: LeaveOpenEditor removes one internal reference, so an
    // extra one would remain.
    if (openRCPtr.Get() == this)
        return;
    openRCPtr = RCPtr<LAppEditDlg>(this);
    AddInternalReference();
}

void LAppEditDlg::LeaveOpenEditor()
{
    RCPtr<LAppEditDlg>& openRCPtr = OpenEditor();
    // An editor that is not the registered one, or has already left, changes nothing, so ending an
    // old dialog cannot unregister a newer one.
    if (openRCPtr.Get() != this)
        return;
    // The count goes first, so that dropping the reference is not taken for the release
    // of the last outside holder.
    RemoveInternalReference();
    openRCPtr = nullptr;
}

} // namespace QS
