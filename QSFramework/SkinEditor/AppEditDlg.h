#pragma once
// The skin editor's entry point: a modeless dialog in a window of its own, one per
// process, that edits a working copy of the running application's descriptor (its name,
// skins, skin fonts, top-level controls and string tables). Every edit is handed to the
// control factory at once, and re-applies the skin to the application's windows while
// the skin shown is the one the application shows. The export saves the descriptor and
// runs the code generator; the localisation spreadsheet moves every string table out to
// translators and back. A saved snapshot tells whether there are unsaved edits; closing
// asks first.
//
//   if (RCPtr<LAppEditDlg> editorRCPtr = OpenAppEditDialog())   // opens or raises it
//       ...
//   if (!editorRCPtr->CloseEditor())
//       return false;   // the user kept the editor open
//
// The snapshot holds private copies of every string table (each skin's own and every
// control descriptor's), so that edits made in place in the tables the working copy
// shares with the running application count as unsaved.
//
// Threading: the user-interface thread only.
#include <cstdint>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Notification/NotificationHandler.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

class LAppChildrenPanel;
class LAppSkinsPanel;
class LControlEditDlg;
class LControlEditStringPropertyPanel;
class LFontSelectionPanel;
class LMainMenu;
class LMenuDescriptor;
class LMenuItemDescriptor;
class LTextBox;

class LAppEditDlg : public LDialog {
public:
    LAppEditDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAppEditDlg() override;

    // --- Control overrides (AppEditDlg.cpp) ------------------------------------------------
    // Its own handlers first, then the dialog's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the dialog's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The four menu commands on the root window's distributor, then the base's step.
    void OnAttachedToRootWindow() override;
    // The spreadsheet export is always enabled, go-to-child while the skin shown has
    // top-level controls; every other item stays as the menu has it. 0.
    Result UpdateMenuItem(const RCPtr<LMenuDescriptor>& menuRCPtr, int32_t itemIndex, const WString& itemId,
                          MenuItemInfo& info) override;
    // The dialog's result whatever follows; binds the layout's children (a missing one
    // stays empty) and registers the panels' and its own handlers.
    Result Initialize() override;
    // An ended editor is no longer the open one, even while something still holds it:
    // the next opening makes a new editor rather than raising a closed window.
    void OnDialogEnded() override;
    // Gives back the open-editor reference, then the control's step.
    Result ReleaseInternalReferences() override;

    // --- Editing (AppEditDlg.cpp) ------------------------------------------------------------
    // Fills the working copy and the panels from the control factory's descriptor and
    // takes the first snapshot (the opening's steps after the window exists).
    void FillFromApplication();
    // The skin's font, top-level controls (with the go-to-child submenu) and string
    // tables in the panels. Nothing for an empty skin.
    void ShowSkin(const RCPtr<LAppSkin>& skinRCPtr);
    // "Edit Application: " and the name, with "(*)" while there are unsaved edits. The
    // window title's result.
    Result UpdateTitle();
    // The snapshot becomes a copy of the working descriptor, with private string tables;
    // the title follows.
    void TakeSnapshot();
    // Whether the working descriptor differs from the snapshot, string tables included,
    // or an import changed entries since the last export.
    bool HasUnsavedEdits() const;
    // The control edit dialog of the shown skin's top-level control of that name: on the
    // live control while the application shows this skin, else on a preview window of
    // the descriptor when asked, else on the descriptor alone. QS_E_FAIL, the output
    // empty, when there is no such control.
    Result OpenChildEditor(RCPtr<LControlEditDlg>& dialogRCPtr, const WString& name, bool preview);
    // Saves the descriptor and, when that worked, runs the code generator; a failed save
    // is reported once and leaves the unsaved state as it was. The save's result
    // (AppEditDlgExport.cpp).
    Result ExportSkinFiles();

    const RCPtr<LApplicationDescriptor>& GetWorkingDescriptor() const { return mWorkingDescriptorRCPtr; }
    const RCPtr<LApplicationDescriptor>& GetSavedDescriptor() const { return mSavedDescriptorRCPtr; }
    const StringArrayT<WChar, char>& GetChildNames() const { return mChildNames; }
    bool IsCurrentSkinShown() const { return mCurrentSkinShown; }
    bool IsImported() const { return mImported; }
    bool IsUpdating() const { return mUpdating; }

    // Ends the dialog as cancelled, which closes its window unless a closing listener
    // refuses. False when refused (AppEditDlgExport.cpp).
    bool CloseEditor();

protected:
    // --- Panel handlers (AppEditDlg.cpp) -------------------------------------------------
    // The name box's proposal: an empty text puts the previous name back.
    NHRESULT OnAppNameValidating(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr);
    // The skins panel's selection: shows that skin.
    NHRESULT OnSkinSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr);
    // A panel changed the working descriptor: hand it over.
    NHRESULT OnDescriptorChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);
    // The font panel's edit becomes the selected skin's font.
    NHRESULT OnFontChange(const NotificationDistributorRCPtr& distributorRCPtr,
                          const ConstNotificationRCPtr& notificationRCPtr);
    // The save question while there are unsaved edits (AppEditDlgExport.cpp).
    NHRESULT OnDialogClosing(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);

    // --- Menu commands -------------------------------------------------------------------------
    // A chosen go-to-child item (AppEditDlg.cpp).
    NHRESULT OnGotoChild(const NotificationDistributorRCPtr& distributorRCPtr,
                         const ConstNotificationRCPtr& notificationRCPtr);
    // "Export Skin Files" (AppEditDlgExport.cpp).
    NHRESULT OnMenuFileExport(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);
    // The localisation spreadsheet's two commands (AppEditDlgSpreadsheet.cpp): write
    // every string table to a chosen file, and read a translated copy back.
    NHRESULT ExportLocalizationSpreadsheet(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT ImportLocalizationSpreadsheet(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr);

    // The import changed entries: the title keeps "(*)" until the next export.
    void SetImported(bool imported) { mImported = imported; }

    // Whether the notification is a menu activation whose item (the payload menu's item
    // at the payload's index) sends that id: the menu commands act only for their own
    // item, since a window's menus all send to its one distributor.
    static bool IsActivationOf(const ConstNotificationRCPtr& notificationRCPtr, const WChar* id);

public:
    // A descriptor below the top-level ones with its string table, as the snapshot
    // keeps it: the table a private copy.
    struct NestedTable {
        RCPtr<LControlDescriptor> descriptor;
        RCPtr<LStringTable> table;
    };

private:
    // Hands the working descriptor to the control factory, re-applies the selected skin
    // to the application's windows while it is the one they show, and refreshes the title.
    void HandOver();
    // Becomes the process's open editor (an internal reference), and leaves it again.
    void BecomeOpenEditor();
    void LeaveOpenEditor();
    friend RCPtr<LAppEditDlg> OpenAppEditDialog();

    RCPtr<LNotificationHandler<LAppEditDlg>> mHandlerRCPtr;
    RCPtr<LMainMenu> mMainMenuRCPtr;
    RCPtr<LFontSelectionPanel> mFontPanelRCPtr;
    RCPtr<LControlEditStringPropertyPanel> mStringTablePanelRCPtr;
    RCPtr<LAppChildrenPanel> mChildrenPanelRCPtr;
    RCPtr<LAppSkinsPanel> mSkinsPanelRCPtr;
    RCPtr<LTextBox> mAppNameBoxRCPtr;
    StringArrayT<WChar, char> mChildNames;
    RCPtr<LApplicationDescriptor> mWorkingDescriptorRCPtr;
    RCPtr<LApplicationDescriptor> mSavedDescriptorRCPtr;
    // The snapshot's tables of the descriptors below the top-level ones, which the saved
    // descriptor shares with the working one.
    std::vector<NestedTable> mSavedNestedTables;
    bool mCurrentSkinShown = false;
    bool mImported = false;
    bool mUpdating = false;
};

// A copy of the descriptor: its name, a copy of every skin (each sharing its string
// table with the source's), its locales and current locale. Null for a null source.
RCPtr<LApplicationDescriptor> CloneApplicationDescriptor(const RCPtr<LApplicationDescriptor>& sourceRCPtr);

// The open application editor; null when none.
RCPtr<LAppEditDlg> FindOpenAppEditDialog();

// The open application editor's export: its result, or QS_E_FAIL when no editor is open
// (AppEditDlgExport.cpp).
Result ExportOpenAppEditor();

// The application editor: the open one, shown and raised, or a new one made from the
// skin editor's "dialogAppSkinEditor" and filled from the running application. Null
// when the application's skins hold no editor.
RCPtr<LAppEditDlg> OpenAppEditDialog();

} // namespace QS
