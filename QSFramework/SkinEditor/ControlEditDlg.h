#pragma once
// The skin editor's per-control editor: a modeless dialog in a window of its own that
// edits one control's descriptor (its class, children, strings, create parameters,
// layout, font and looks) through tabbed property panels, on a live control of a
// running window or on a descriptor alone. Every edit is applied at once: a private
// working copy is written into the application's skins, a live control takes it and is
// redrawn, and NID_CONTROL_EDIT_DLG_DESCRIPTOR_UPDATED on the application centre's
// queue makes the other open dialogs refresh. A reference copy tells whether there are
// unsaved edits; the last dialog to close offers to save them.
//
//   RCPtr<LControlEditDlg> dialogRCPtr = OpenControlEditDialogForControl(buttonRCPtr);
//   ... the user edits; the dialog navigates to the control's parent and children ...
//   if (!CloseAllControlEditDialogs()) ... // a dialog is busy with a modal question
//
// Open dialogs are found again by the edited descriptor's control identifier (shared
// objects, so equal identifiers are one object), or by the descriptor itself when it has
// none; the control path text only names the dialog. The process-wide list of open
// dialogs holds each once, as an internal reference, so that a dialog released without
// being ended still leaves the list.
//
// Threading: the user-interface thread only.
#include <cstdint>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Notification/NotificationHandler.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

class LButton;
class LComboBox;
class LControlEditStringPropertyPanel;
class LCreateParamTable;
class LFontSelectionPanel;
class LLabel;
class LLookEditPanel;
class LMainMenu;
class LMenuDescriptor;
class LMenuItemDescriptor;
class LPanel;
class LScrollView;
class LSizeOrPositionPanel;
class LStringTable;
class LTabControl;
class LTextBox;

class LControlEditDlg : public LDialog {
public:
    LControlEditDlg(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LControlEditDlg() override;

    // --- Control overrides (ControlEditDlg.cpp) -----------------------------------------
    // Its own handlers first, then the dialog's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the dialog's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The three menu commands on the root window's distributor, then the base's step.
    void OnAttachedToRootWindow() override;
    // The go-to-child item is enabled while the edited control has children; every other
    // item stays as the menu has it. 0.
    Result UpdateMenuItem(const RCPtr<LMenuDescriptor>& menuRCPtr, int32_t itemIndex, const WString& itemId,
                          MenuItemInfo& info) override;
    // The dialog's result whatever follows; binds the layout's children (a missing one
    // stays empty and its registrations and calls are skipped) and registers the handlers.
    Result Initialize() override;
    // Leaves the open-dialog list.
    void OnDialogEnded() override;
    // Gives back the look-name combo's notification target and the open-dialog list's
    // entry, then the control's step.
    Result ReleaseInternalReferences() override;

    // --- Navigation and fonts (ControlEditDlg.cpp) ---------------------------------------
    // One item per child of the descriptor's control skin, recursively.
    void AddChildMenuItems(const RCPtr<LMenuDescriptor>& menuRCPtr, const RCPtr<LControlDescriptor>& descriptorRCPtr);
    // The dialog of the child that a chosen go-to-child item names; empty when none.
    RCPtr<LControlEditDlg> OpenChildFromMenuItem(const RCPtr<LMenuItemDescriptor>& itemRCPtr);
    // The dialog of the edited control's direct child of that name; empty when it has none.
    RCPtr<LControlEditDlg> OpenChildByName(const WString& childName);
    // The font the edited control ends up with.
    RCPtr<LFontDescriptor> GetEffectiveFont();
    // The fonts the edited control inherits from its parent and from the application.
    void GetInheritableFonts(RCPtr<LFontDescriptor>& parentFontRCPtr, RCPtr<LFontDescriptor>& applicationFontRCPtr);

    // --- Showing and applying (ControlEditDlgApply.cpp) ----------------------------------
    // A fresh private working copy of the descriptor as the application's skins hold it,
    // shown in every panel. 0; QS_E_FAIL for an empty one or one the skins lack.
    Result UpdateControlInfo(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    // The reference copy becomes a clone of the working copy; the title follows.
    void TakeReferenceCopy();
    // The live control, its class shown in the info label. QS_E_FAIL for an empty one.
    Result SetEditedControl(const RCPtr<LControl>& controlRCPtr);
    // Applies the edits at once, as a request on the application centre would.
    NHRESULT RequestUpdate(bool reload);
    // Writes the working copy into the application's skins; the count the title shows.
    uint32_t CommitWorkingDescriptor();
    // "(*n) " while the working copy differs from the reference copy, then "ROOT" or the
    // skin identifier's text, the class name and the control name.
    void UpdateTitle(uint32_t count);
    // The skin, suffix and look lists.
    void RefreshSkinAndLookLists();

    const RCPtr<LControl>& GetEditedControl() const { return mEditedControlRCPtr; }
    const RCPtr<LControlDescriptor>& GetWorkingDescriptor() const { return mWorkingDescriptorRCPtr; }
    const RCPtr<LControlDescriptor>& GetReferenceDescriptor() const { return mReferenceDescriptorRCPtr; }
    const RCPtr<LControlDescriptor>& GetEditedDescriptor() const { return mEditedDescriptorRCPtr; }
    const StringArrayT<WChar, char>& GetChildNames() const { return mChildNames; }
    const StringArrayT<WChar, char>& GetAncestorPath() const { return mAncestorPath; }
    StringArrayT<WChar, char>& AncestorPath() { return mAncestorPath; }
    bool IsUpdating() const { return mUpdating; }

protected:
    // --- Handlers of the applying side (ControlEditDlgApply.cpp) -------------------------
    // A panel's edit: apply it (a children-panel edit reloads the dialog); a look-name
    // choice first loads that look into both look panels. Nothing while updating.
    NHRESULT OnPropertyChanged(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);
    // The two apply requests and another dialog's announcement.
    NHRESULT OnUpdateRequest(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);
    // The skin files were written: the reference copy is taken again. 1.
    NHRESULT OnAppEditsExported(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);
    // The save question when the last open dialog closes with unsaved edits. 1.
    NHRESULT OnDialogClosing(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);

    // --- Commands (ControlEditDlgCommands.cpp) -------------------------------------------
    // The skin combo, the look slot, the look-list, rename-skin, rename-class and
    // external-file buttons. 0.
    NHRESULT OnControlEvent(const NotificationDistributorRCPtr& distributorRCPtr,
                            const ConstNotificationRCPtr& notificationRCPtr);
    // The requesting look panel's text descriptor onto every look. 0.
    NHRESULT OnCopyTextDescriptor(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr);
    // The header's text and the base-look controls follow the look tab. 0.
    NHRESULT OnLookTabSelected(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);
    // "Rename Look..." of the look-name combo's context menu. 0.
    NHRESULT OnRenameLook(const NotificationDistributorRCPtr& distributorRCPtr,
                          const ConstNotificationRCPtr& notificationRCPtr);
    // --- Menu commands (ControlEditDlg.cpp) ------------------------------------------------
    // Go to the parent or to a chosen child. 0.
    NHRESULT OnMenuGoto(const NotificationDistributorRCPtr& distributorRCPtr,
                        const ConstNotificationRCPtr& notificationRCPtr);
    // The open application editor's export. 0.
    NHRESULT OnMenuFileExport(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);

private:
    // Takes the name directly when the dialog is a window's top control, else through
    // the parent's child list.
    void RenameTo(const WString& name);
    // Enters the dialog in the open-dialog list (an internal reference) and leaves it.
    void EnterOpenList(const ConstRCPtr<LRefCountedObject>& keyRCPtr);
    void LeaveOpenList();
    // The submenu below one item; `controlSkins` holds the control skins on the way
    // down, so a skin that places itself ends the tree instead of recursing for ever.
    void AddChildMenuItemsBelow(const RCPtr<LMenuDescriptor>& menuRCPtr,
                                const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                std::vector<const LSkinDescriptor*>& controlSkins);
    // The dialog of the descriptor's child reached through `names` (the last name first),
    // with the ancestor path extended on the way; empty when a name is no child.
    RCPtr<LControlEditDlg> OpenDescendantDescriptor(const StringArrayT<WChar, char>& names);
    // The first open dialog found by that key; empty when none.
    static RCPtr<LControlEditDlg> FindOpenDialog(const ConstRCPtr<LRefCountedObject>& keyRCPtr);

    friend RCPtr<LControlEditDlg> OpenControlEditDialogForDescriptor(const RCPtr<LControlDescriptor>&,
                                                                     const StringArrayT<WChar, char>&);
    friend RCPtr<LControlEditDlg> OpenControlEditDialogForControl(const RCPtr<LControl>&);
    friend RCPtr<LControlEditDlg> FindControlEditDialogForControl(const RCPtr<LControl>&);

    RCPtr<LNotificationHandler<LControlEditDlg>> mHandlerRCPtr;
    RCPtr<LControl> mEditedControlRCPtr;
    RCPtr<LControlDescriptor> mReferenceDescriptorRCPtr;
    RCPtr<LControlDescriptor> mWorkingDescriptorRCPtr;
    RCPtr<LControlDescriptor> mEditedDescriptorRCPtr;
    StringArrayT<WChar, char> mChildNames;

    // The layout's children.
    RCPtr<LMainMenu> mMainMenuRCPtr;
    RCPtr<LPanel> mChildrenPanelAsPanelRCPtr;
    RCPtr<LTabControl> mMainTabControlRCPtr;
    RCPtr<LScrollView> mClassPageRCPtr;
    RCPtr<LScrollView> mLayoutPageRCPtr;
    RCPtr<LScrollView> mLookListPageRCPtr;
    RCPtr<LButton> mClipButtonRCPtr;
    RCPtr<LButton> mVisibleButtonRCPtr;
    RCPtr<LButton> mEnabledButtonRCPtr;
    RCPtr<LButton> mScaledButtonRCPtr;
    RCPtr<LFontSelectionPanel> mFontPanelRCPtr;
    RCPtr<LSizeOrPositionPanel> mXMaxPanelRCPtr;
    RCPtr<LSizeOrPositionPanel> mXMinPanelRCPtr;
    RCPtr<LSizeOrPositionPanel> mXPositionPanelRCPtr;
    RCPtr<LSizeOrPositionPanel> mXSizePanelRCPtr;
    RCPtr<LSizeOrPositionPanel> mYMaxPanelRCPtr;
    RCPtr<LSizeOrPositionPanel> mYMinPanelRCPtr;
    RCPtr<LSizeOrPositionPanel> mYPositionPanelRCPtr;
    RCPtr<LSizeOrPositionPanel> mYSizePanelRCPtr;
    RCPtr<LTextBox> mClassNameBoxRCPtr;
    RCPtr<LButton> mRenameClassButtonRCPtr;
    RCPtr<LControlEditStringPropertyPanel> mCreateParamPanelRCPtr;
    RCPtr<LControlEditStringPropertyPanel> mStringTablePanelRCPtr;
    RCPtr<LControlEditStringPropertyPanel> mChildrenPanelRCPtr;
    RCPtr<LStringTable> mStringTableRCPtr;
    RCPtr<LCreateParamTable> mCreateParamTableRCPtr;
    RCPtr<LLabel> mLookCountLabelRCPtr;
    RCPtr<LComboBox> mSkinNameComboRCPtr;
    RCPtr<LComboBox> mActiveSuffixesComboRCPtr;
    RCPtr<LButton> mExternalFileButtonRCPtr;
    RCPtr<LControl> mLookSelectionPanelRCPtr;
    RCPtr<LButton> mEditLookListButtonRCPtr;
    RCPtr<LButton> mRenameSkinButtonRCPtr;
    RCPtr<LComboBox> mSelectedLookComboRCPtr;
    RCPtr<LComboBox> mLookNameComboRCPtr;
    RCPtr<LTabControl> mLookTabControlRCPtr;
    RCPtr<LLookEditPanel> mOriginalLookPanelRCPtr;
    RCPtr<LLookEditPanel> mOverrideLookPanelRCPtr;
    RCPtr<LControl> mControlInfoLabelRCPtr;

    StringArrayT<WChar, char> mAncestorPath;
    bool mUpdating = false;
    // What the open-dialog list finds the dialog by: the edited descriptor's control
    // identifier when it had one at opening, else that descriptor.
    ConstRCPtr<LRefCountedObject> mOpenKeyRCPtr;
    // Whether the look-name combo holds this dialog as its notification target (one
    // internal reference).
    bool mLookNameTargetHeld = false;
};

// The open dialog for the descriptor's control, shown and raised, or a new dialog on the
// descriptor alone with that ancestor path; empty for an empty descriptor or when no
// dialog could be made.
RCPtr<LControlEditDlg> OpenControlEditDialogForDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                                          const StringArrayT<WChar, char>& ancestorPath);
// The open dialog for the control's descriptor, raised only, or a new dialog editing the
// live control; empty for an empty control or when no dialog could be made.
RCPtr<LControlEditDlg> OpenControlEditDialogForControl(const RCPtr<LControl>& controlRCPtr);
// The open dialog that edits the control's descriptor; empty when none.
RCPtr<LControlEditDlg> FindControlEditDialogForControl(const RCPtr<LControl>& controlRCPtr);
// "ROOT|" (or the skin identifier's class name) directly followed by its skin name, "|"
// and the control's name; empty for an empty descriptor.
WString GetControlPath(const RCPtr<LControlDescriptor>& descriptorRCPtr);
// The text of the application skin holding the control's top-level ancestor, then the
// names from that ancestor down to the control's parent.
void GetControlAncestorPath(const RCPtr<LControl>& controlRCPtr, StringArrayT<WChar, char>& path);
// Ends every open dialog, last opened first; false as soon as one cannot be closed.
bool CloseAllControlEditDialogs();
bool AnyControlEditDialogOpen();
// The open dialogs, first opened first.
int32_t GetControlEditDialogCount();
RCPtr<LControlEditDlg> GetControlEditDialog(int32_t index);
// A default descriptor with the face, size and style of the system's font, the one a
// skin's font is laid over. The application's default font has the current skin's font
// in it already, so starting from it would count a skin's relative size twice.
RCPtr<LFontDescriptor> GetApplicationFontDescriptor();
// The font object the live control draws with, as a descriptor.
RCPtr<LFontDescriptor> GetControlFontDescriptor(const RCPtr<LControl>& controlRCPtr);
// The fonts a control at the end of the ancestor path inherits; both stay as they were
// when element 0 names no application skin of the running application.
void GetInheritedFontsFromPath(const StringArrayT<WChar, char>& path, RCPtr<LFontDescriptor>& parentFontRCPtr,
                               RCPtr<LFontDescriptor>& applicationFontRCPtr);

} // namespace QS
