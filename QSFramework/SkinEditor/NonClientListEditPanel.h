#pragma once
// The skin editor's panel for the non-client list of a look: a registered list chosen
// by name, or its docked parts edited one at a time (the visual part and where it is
// docked). Lists are immutable and shared, so an edit asks the registry for the list of
// the edited docked parts and shows that one.
//
//   panelRCPtr->SetNonClientList(listRCPtr, overrideMode, overridden);   // sends nothing
//   ... NID_VALUE_CHANGE from the panel after each user edit ...
//   panelRCPtr->GetNonClientList(listRCPtr);
//
// Every user edit that yields another list is told once: a name chosen, the override
// switched, a docking or part edit, a docked part added or removed. Choosing a docked
// part, opening the editors and a rename (the held list is the renamed object) tell
// nothing. In override mode a list without docked parts is held as the shared empty
// list, with the override on, only when the look overrides its list; otherwise nothing
// is held, so showing an empty base list never removes the look's frame.
//
// The name box's context menu reaches the panel through the box's notification target;
// that reference is counted as one internal reference of the panel and given up by
// ReleaseInternalReferences, so the cycle dies with the last outside reference.
//
// A layout that lacks a required child, or holds one of another class, makes Initialize
// answer QS_E_FAIL; every operation then does nothing (GetNonClientList gives an empty
// reference).
//
// Threading: the user-interface thread only.
#include <array>
#include <vector>

#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LButton;
class LComboBox;
class LLabel;
class LNumericUpDown;
class LPartEditPanel;

class LNonClientListEditPanel : public LPanel {
public:
    LNonClientListEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LNonClientListEditPanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds the children, sets the docking entries' ranges (offsets -9999..9999, width
    // and height 1..9999), registers the handlers and gives the name box its context
    // menu. The base's negative result; QS_E_FAIL for a missing child or any other
    // Runtime Error while binding. A Failed Result when the rename command cannot be
    // entered in the handler map.
    Result Initialize() override;
    // Gives up the name box's target reference to the panel, then the control's step.
    Result ReleaseInternalReferences() override;

    // Shows a list (may be empty); in override mode, overridden tells whether the look
    // overrides its list. Sends nothing. 0.
    Result SetNonClientList(const RCPtr<LNonClientList>& listRCPtr, bool overrideMode, bool overridden);
    // The held list; empty in override mode while the override is off. 0.
    Result GetNonClientList(RCPtr<LNonClientList>& listRCPtr) const;
    // Appends a copy of the last docked part; removes the picked one. Each shows the new
    // list and tells the owner. 0.
    virtual Result AddDockedPart();
    virtual Result RemoveDockedPart();

protected:
    // The override switch or the expand button: the sections follow; a user's change of
    // the override takes the list the name box stands for. 1.
    NHRESULT OnOverrideOrExpandChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr);
    // A name chosen: shows that list and tells the owner. 1.
    NHRESULT OnNameSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr);
    // A docked part picked: its part and docking are shown. 1.
    NHRESULT OnDockedPartSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                         const ConstNotificationRCPtr& notificationRCPtr);
    // A docking entry, switch or the part panel: the list with the edited docked part. 1.
    NHRESULT OnDockingChange(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnAddRemoveClick(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);
    // "Rename NonClientList..." from the name box's context menu. 0.
    NHRESULT OnRenameComponent(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);

private:
    // The docking switches and entries, in the order the layout is bound.
    enum Docking { kBottom, kHeight, kLeft, kRight, kTop, kWidth, kDockingCount };

    bool IsComplete() const { return mComplete; }
    bool IsOverrideOn() const;
    // "<No NonClientList defined>" and the registered names without the "*" ones.
    void FillNameBox();
    // Selects the entry of exactly that name; an anonymous or unlisted name becomes the
    // box's text with no entry selected.
    void ShowListName(const WString& name);
    // Shows the list made of these docked parts and tells the owner.
    void ShowEditedParts(const std::vector<RCPtr<LDockedPart>>& parts);
    void TellOwner();

    RCPtr<LNotificationHandler<LNonClientListEditPanel>> mHandlerRCPtr;
    RCPtr<LPanel> mHeaderPanelRCPtr;
    RCPtr<LPanel> mNameRowPanelRCPtr;
    RCPtr<LPanel> mEditPanelRCPtr;
    RCPtr<LPanel> mSelectionPanelRCPtr;
    RCPtr<LButton> mOverrideRCPtr;
    RCPtr<LButton> mExpandRCPtr;
    RCPtr<LComboBox> mNameBoxRCPtr;
    RCPtr<LButton> mAddRCPtr;
    RCPtr<LComboBox> mDockedPartBoxRCPtr;
    RCPtr<LLabel> mCountLabelRCPtr;
    RCPtr<LButton> mRemoveRCPtr;
    RCPtr<LPanel> mDockingPanelRCPtr;
    RCPtr<LPartEditPanel> mPartPanelRCPtr;
    std::array<RCPtr<LButton>, kDockingCount> mSwitchRCPtrs;
    std::array<RCPtr<LNumericUpDown>, kDockingCount> mEntryRCPtrs;

    bool mOverrideMode = false;
    RCPtr<LNonClientList> mListRCPtr;
    // Set while the panel fills its own children, whose notifications are no user's.
    bool mUpdating = false;
    // The part panel shows a docked part's visual part (before that it shows nothing):
    // the part given to it, or the one it answered after the user's last edit there.
    bool mPartShown = false;
    RCPtr<LVisualPartDescriptor> mShownPartRCPtr;
    bool mComplete = false;
    // The name box's notification target holds the panel.
    bool mHoldsTargetReference = false;
};

} // namespace QS
