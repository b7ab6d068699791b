/*
 * Shows one non-client list in a skin editor panel and turns user edits into a replacement list,
 * held in mListRCPtr. Initialize must succeed first: it binds the child controls and routes their
 * notifications to the handlers here. An edit looks up or creates a list, passes it to
 * SetNonClientList, which refills the controls, and then calls TellOwner, after which the owner
 * can fetch the result with GetNonClientList. Filling a control can make it notify in turn, so
 * mUpdating is set meanwhile and the handlers that would change the list return early.
 */
#include "QSFramework/SkinEditor/NonClientListEditPanel.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/SkinEditor/PanelChildren.h"
#include "QSFramework/SkinEditor/PartEditPanel.h"
#include "QSFramework/SkinEditor/RenameSkinDlg.h"
#include "QSFramework/Utilities/Storage/StringArray.h"
#include "QSFramework/Utilities/Storage/TextTemplate.h"

namespace QS {

namespace {

using namespace EditorIds;
using namespace PanelChildren;

constexpr double kOffsetLimit = 9999.0;
// Offsets may be negative, but a fixed width or height starts at 1, so the entries never offer a
// size of zero.
constexpr double kSizeMinimum = 1.0;
constexpr double kSizeMaximum = 9999.0;
// The line the failure names when the rename command cannot be entered.
constexpr int kRenameEntryLine = 109;

constexpr const WChar* kNoListText = QSW("<No NonClientList defined>");
// The menu item, the handler registration and the rename dialog call share this one id; if they
// differed, choosing the item would not reach OnRenameComponent.
constexpr const WChar* kRenameCommand = QSW("NID_RENAME_COMPONENT");

// The emptiness test comes first, so the first character is read only when there is one. "*12" is
// anonymous; "Frame" and an empty name are not.
bool IsAnonymousName(const WString& name)
{
    return !name.IsEmpty() && name.GetString()[0] == QSW('*');
}

// Copies the references, not the docked parts, into a vector the caller may change. The list
// itself is left as it was, and a new one is made from the vector with LNonClientList::Create.
std::vector<RCPtr<LDockedPart>> PartsOf(const LNonClientList& list)
{
    std::vector<RCPtr<LDockedPart>> parts;
    parts.reserve(list.GetPartCount());
    for (uint32_t i = 0; i < list.GetPartCount(); ++i)
        parts.push_back(list.GetPart(i));
    return parts;
}

} // namespace

LNonClientListEditPanel::LNonClientListEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name)
{
}

// Defined here because the header only forward-declares most of the child classes, while releasing
// the RCPtr members needs their full definitions.
LNonClientListEditPanel::~LNonClientListEditPanel() = default;

void LNonClientListEditPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                  const ConstNotificationRCPtr& notificationRCPtr)
{
    // Until the panel is initialised, and for whatever the handler answers with
    // NH_FORWARD_TO_BASE, the base class gets the notification. Any other answer ends the handling
    // here.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LNonClientListEditPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // The handler exists only once the base's Initialize has succeeded, so a Detach before that
    // goes straight to the base.
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

// Binds parents before their children, then sets ranges, registers handlers and attaches the
// context menu. mComplete is set only at the very end, so a notification that arrives halfway
// finds the handlers inactive.
Result LNonClientListEditPanel::Initialize()
{
    const Result result = LPanel::Initialize();
    if (Failed(result))
        return result;
    mHandlerRCPtr = new LNotificationHandler<LNonClientListEditPanel>(this);

    try {
        const RCPtr<LControl> selfRCPtr(this);
        mHeaderPanelRCPtr = BindChild<LPanel>(selfRCPtr, QSW("panelHeader"));
        mNameRowPanelRCPtr = BindChild<LPanel>(selfRCPtr, QSW("panelNameCollapseButton"));
        mOverrideRCPtr = BindChild<LButton>(AsControl(mHeaderPanelRCPtr), QSW("buttonOverrideNonClientList"));
        mNameBoxRCPtr = BindChild<LComboBox>(AsControl(mNameRowPanelRCPtr), QSW("comboTextBoxName"));
        mExpandRCPtr = BindChild<LButton>(AsControl(mNameRowPanelRCPtr), QSW("buttonExpandCollapse"));
        // The bound child is used at once with no null test: a missing child has to leave
        // BindChild as an exception, which the catch below turns into QS_E_FAIL.
        mExpandRCPtr->SetAutoValueSet(true);
        mSelectionPanelRCPtr = BindChild<LPanel>(selfRCPtr, QSW("panelDockedPartSelection"));
        mEditPanelRCPtr = BindChild<LPanel>(selfRCPtr, QSW("panelEditNonClientList"));
        const RCPtr<LControl> selectionRCPtr = AsControl(mSelectionPanelRCPtr);
        mAddRCPtr = BindChild<LButton>(selectionRCPtr, QSW("buttonAddDockedPart"));
        mDockedPartBoxRCPtr = BindChild<LComboBox>(selectionRCPtr, QSW("comboBoxShowDockedPart"));
        mCountLabelRCPtr = BindChild<LLabel>(selectionRCPtr, QSW("labelNumberDockedParts"));
        mRemoveRCPtr = BindChild<LButton>(selectionRCPtr, QSW("buttonRemoveDockedPart"));
        mDockingPanelRCPtr = BindChild<LPanel>(AsControl(mEditPanelRCPtr), QSW("panelDocking"));
        mPartPanelRCPtr = BindChild<LPartEditPanel>(AsControl(mEditPanelRCPtr), QSW("panelPart"));
        const RCPtr<LControl> dockingRCPtr = AsControl(mDockingPanelRCPtr);
        // Both name tables must follow the order of the Docking enum, as the loops below bind by
        // position. Index 2 is kLeft, so it takes "buttonEnabledLeft" and
        // "numericUpDownDockingLeft". A swapped pair would still compile and bind, but would edit
        // the wrong side.
        static constexpr const WChar* kSwitchNames[kDockingCount] = {
            QSW("buttonEnabledBottom"), QSW("buttonEnabledHeight"), QSW("buttonEnabledLeft"),
            QSW("buttonEnabledRight"),  QSW("buttonEnabledTop"),    QSW("buttonEnabledWidth")};
        static constexpr const WChar* kEntryNames[kDockingCount] = {
            QSW("numericUpDownDockingBottom"), QSW("numericUpDownDockingHeight"), QSW("numericUpDownDockingLeft"),
            QSW("numericUpDownDockingRight"),  QSW("numericUpDownDockingTop"),    QSW("numericUpDownDockingWidth")};
        for (int i = 0; i < kDockingCount; ++i)
            mSwitchRCPtrs[i] = BindChild<LButton>(dockingRCPtr, kSwitchNames[i]);
        for (int i = 0; i < kDockingCount; ++i)
            mEntryRCPtrs[i] = BindChild<LNumericUpDown>(dockingRCPtr, kEntryNames[i]);

        for (Docking side : {kTop, kLeft, kBottom, kRight})
            mEntryRCPtrs[side]->SetValueRange(-kOffsetLimit, kOffsetLimit, 0);
        mEntryRCPtrs[kWidth]->SetValueRange(kSizeMinimum, kSizeMaximum, 0);
        mEntryRCPtrs[kHeight]->SetValueRange(kSizeMinimum, kSizeMaximum, 0);

        const WChar* const valueChange = QSW("NID_VALUE_CHANGE");
        mHandlerRCPtr->RegisterForNotification(&LNonClientListEditPanel::OnOverrideOrExpandChange, mOverrideRCPtr,
                                               valueChange, 0);
        mHandlerRCPtr->RegisterForNotification(&LNonClientListEditPanel::OnOverrideOrExpandChange, mExpandRCPtr,
                                               valueChange, 0);
        mHandlerRCPtr->RegisterForNotification(&LNonClientListEditPanel::OnNameSelectionChange, mNameBoxRCPtr,
                                               QSW("NID_SELECTION_CHANGE"), 0);
        mHandlerRCPtr->RegisterForNotification(&LNonClientListEditPanel::OnDockedPartSelectionChange,
                                               mDockedPartBoxRCPtr, QSW("NID_SELECTION_CHANGE"), 0);
        // The six switches, the six entries and the part panel share one handler, which reads all
        // the docking fields again whichever of them changed.
        for (const RCPtr<LButton>& switchRCPtr : mSwitchRCPtrs)
            mHandlerRCPtr->RegisterForNotification(&LNonClientListEditPanel::OnDockingChange, switchRCPtr,
                                                   valueChange, 0);
        for (Docking side : {kTop, kLeft, kBottom, kRight, kWidth, kHeight})
            mHandlerRCPtr->RegisterForNotification(&LNonClientListEditPanel::OnDockingChange, mEntryRCPtrs[side],
                                                   valueChange, 0);
        mHandlerRCPtr->RegisterForNotification(&LNonClientListEditPanel::OnDockingChange, mPartPanelRCPtr,
                                               valueChange, 0);
        mHandlerRCPtr->RegisterForNotification(&LNonClientListEditPanel::OnAddRemoveClick, mAddRCPtr,
                                               QSW("NID_LEFT_CLICK"), 0);
        mHandlerRCPtr->RegisterForNotification(&LNonClientListEditPanel::OnAddRemoveClick, mRemoveRCPtr,
                                               QSW("NID_LEFT_CLICK"), 0);

        RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
        menuRCPtr->InsertItem(0, RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(
                                     QSW("Rename NonClientList..."), kRenameCommand, true, false, false)));
        mNameBoxRCPtr->SetContextMenuDescriptor(menuRCPtr);
        if (!mHoldsTargetReference) {
            // The box's hold on the panel, its ancestor, counts as the panel's internal
            // reference, or the last real one would never cut the cycle.
            mNameBoxRCPtr->SetNotificationTarget(NotificationReceiverRCPtr(this));
            // The flag makes a repeated Initialize skip this step, and tells
            // ReleaseInternalReferences that there is a reference to give up.
            mHoldsTargetReference = true;
        }
        // The menu's command reaches the panel through the box's target, with no
        // distributor.
        const Result entered =
            mHandlerRCPtr->RegisterForAnyNotification(&LNonClientListEditPanel::OnRenameComponent, kRenameCommand);
        if (Failed(entered))
            Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(entered),
                                 Detail::ThrowSite{__PRETTY_FUNCTION__, Detail::SourcePath(__FILE__),
                                                   kRenameEntryLine});
    } catch (const std::runtime_error&) {
        // Children bound before the failure stay bound, but mComplete stays false. That is why the
        // operations test IsComplete rather than single pointers.
        return QS_E_FAIL;
    }

    mComplete = true;
    return QS_S_OK;
}

Result LNonClientListEditPanel::ReleaseInternalReferences()
{
    // The flag is cleared before the target, so a nested call finds nothing left to release. A
    // target that is no longer this panel belongs to someone else and is left in place.
    if (mHoldsTargetReference) {
        mHoldsTargetReference = false;
        if (mNameBoxRCPtr && mNameBoxRCPtr->GetNotificationTarget().Get() == this)
            mNameBoxRCPtr->SetNotificationTarget(nullptr);
    }
    return LPanel::ReleaseInternalReferences();
}

bool LNonClientListEditPanel::IsOverrideOn() const
{
    // The null test lets this answer false before the button is bound.
    return mOverrideRCPtr && mOverrideRCPtr->IsOn();
}

// Entry 0 is the "no list" text and the registered names follow, so names[i] lands at index i + 1:
// two names give entries 0, 1 and 2. SetNonClientList and OnNameSelectionChange recognise "no
// list" by index 0, not by its text, so it must stay first.
void LNonClientListEditPanel::FillNameBox()
{
    Array<WString> names;
    LNonClientList::GetNames(names, false);
    StringArrayT<WChar, char> items;
    items.Add(WString(kNoListText));
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        items.Add(names[i]);
    mNameBoxRCPtr->SetItemTexts(items);
}

// Call it with mUpdating set, as its callers here do. Otherwise the selection change would run
// OnNameSelectionChange, which shows a list again and tells the owner.
void LNonClientListEditPanel::ShowListName(const WString& name)
{
    int32_t found = -1;
    if (!IsAnonymousName(name)) {
        const RCPtr<LListBox> listRCPtr = mNameBoxRCPtr->GetListBox();
        const uint32_t count = listRCPtr ? listRCPtr->GetItemCount() : 0;
        // The search ends at the first match, since found is part of the loop condition. Without a
        // list box the count is 0 and the name is treated as unlisted.
        for (uint32_t i = 0; i < count && found < 0; ++i) {
            const RCPtr<LTaggableObject> itemRCPtr = mNameBoxRCPtr->GetItemObjectAt(i);
            if (itemRCPtr && itemRCPtr->ToString().Equals(name))
                found = static_cast<int32_t>(i);
        }
    }
    if (found >= 0) {
        mNameBoxRCPtr->SetSelectedIndex(found);
        return;
    }
    // No selection together with the list's own name as text is the state OnNameSelectionChange
    // recognises as an unlisted list. Both are needed for the held list to survive there.
    mNameBoxRCPtr->SetSelectedIndex(-1);
    mNameBoxRCPtr->SetText(name);
}

// Refills the controls in two steps. With mUpdating set it fills the name box, count and docked
// part choices and lays out the sections; with the flag down again it shows the picked docked
// part. A null list and one without parts take the same path. Callers that pass IsOverrideOn()
// rely on it being read before this method unchecks the switch.
Result LNonClientListEditPanel::SetNonClientList(const RCPtr<LNonClientList>& listRCPtr, bool overrideMode,
                                                 bool overridden)
{
    if (!IsComplete())
        return QS_S_OK;
    // Keeps the panel alive until the method returns, even if something set off by the controls
    // drops the last outside reference. The other methods that hold the panel do so for the same
    // reason.
    RCPtr<LControl> holdRCPtr(this);
    {
        LFlagScope updating(mUpdating);
        mOverrideMode = overrideMode;
        if (!overrideMode) {
            // Outside override mode there is nothing to override, so the switch stays on, which
            // keeps the sections available, and the button itself is folded away.
            mOverrideRCPtr->SetChecked(true);
            mOverrideRCPtr->StartCollapseAnimation(kHorizontal);
        } else {
            mOverrideRCPtr->SetChecked(false);
        }
        FillNameBox();

        const uint32_t count = listRCPtr ? listRCPtr->GetPartCount() : 0;
        if (count > 0) {
            if (overrideMode)
                mOverrideRCPtr->SetChecked(overridden);
            mExpandRCPtr->SetVisible(true);
            mListRCPtr = listRCPtr;
            ShowListName(listRCPtr->GetName());
            mCountLabelRCPtr->SetText(FillTextTemplate(mCountLabelRCPtr->GetString(QSW("LABEL")),
                                                       {TemplateArgument::Signed(static_cast<int32_t>(count))}));
            mDockedPartBoxRCPtr->SetItemCount(count);
            // With one docked part left the remove button is off, so clicking cannot empty a list.
            // "No list" is chosen through entry 0 of the name box instead.
            mRemoveRCPtr->SetEnabled(count > 1);
            for (uint32_t i = 0; i < count; ++i)
                mDockedPartBoxRCPtr->SetItemText(i, WString::Format(QSW("Docked Part %d"), static_cast<int>(i + 1)));
            // A pick that is already there is kept, so the user stays on the same docked part
            // after an edit. Only a box without a selection, as after an empty list, goes to the
            // first one.
            if (mDockedPartBoxRCPtr->GetSelectedIndex() < 0)
                mDockedPartBoxRCPtr->SetSelectedIndex(0);
        } else {
            mNameBoxRCPtr->SetSelectedIndex(0);
            mDockedPartBoxRCPtr->SetSelectedIndex(-1);
            mExpandRCPtr->SetChecked(false);
            mExpandRCPtr->SetVisible(false);
            // Only a look that overrides its list holds the frame-removing empty list;
            // an empty base list shown for reference must not become an override.
            if (overrideMode && overridden) {
                mListRCPtr = LNonClientList::EmptyList();
                mOverrideRCPtr->SetChecked(true);
            } else {
                mListRCPtr = nullptr;
            }
        }
        // Runs inside the scope on purpose: with mUpdating set, it only opens or closes the
        // sections and does not go on to OnNameSelectionChange.
        OnOverrideOrExpandChange(nullptr, nullptr);
    }
    // Has to come after the scope above, because OnDockedPartSelectionChange returns at once while
    // mUpdating is set and the docking fields would keep their old values.
    if (mListRCPtr)
        OnDockedPartSelectionChange(nullptr, nullptr);
    return QS_S_OK;
}

Result LNonClientListEditPanel::GetNonClientList(RCPtr<LNonClientList>& listRCPtr) const
{
    listRCPtr = nullptr;
    // The override switch decides only in override mode. There, a list may be held and displayed
    // while the switch is off, and the owner still gets an empty reference.
    if (!IsComplete() || (mOverrideMode && !IsOverrideOn()))
        return QS_S_OK;
    listRCPtr = mListRCPtr;
    return QS_S_OK;
}

// The new list is shown before the owner is told, so an owner that calls GetNonClientList from its
// handler already gets the edited list.
void LNonClientListEditPanel::ShowEditedParts(const std::vector<RCPtr<LDockedPart>>& parts)
{
    SetNonClientList(LNonClientList::Create(parts), mOverrideMode, IsOverrideOn());
    TellOwner();
}

Result LNonClientListEditPanel::AddDockedPart()
{
    // The count test also protects parts.back() below, which is undefined on an empty vector.
    if (!IsComplete() || !mListRCPtr || mListRCPtr->GetPartCount() == 0)
        return QS_S_OK;
    RCPtr<LControl> holdRCPtr(this);
    std::vector<RCPtr<LDockedPart>> parts = PartsOf(*mListRCPtr);
    // The new entry refers to the same docked part object as the last one. They can still be
    // edited apart, because OnDockingChange puts a new object in one slot and does not alter the
    // shared one.
    parts.push_back(parts.back());
    ShowEditedParts(parts);
    return QS_S_OK;
}

Result LNonClientListEditPanel::RemoveDockedPart()
{
    if (!IsComplete() || !mListRCPtr)
        return QS_S_OK;
    const int32_t index = mDockedPartBoxRCPtr->GetSelectedIndex();
    // The index comes from the box and the parts from the list, so it is checked against the list
    // before it is used to erase.
    if (index < 0 || static_cast<uint32_t>(index) >= mListRCPtr->GetPartCount())
        return QS_S_OK;
    RCPtr<LControl> holdRCPtr(this);
    std::vector<RCPtr<LDockedPart>> parts = PartsOf(*mListRCPtr);
    parts.erase(parts.begin() + index);
    ShowEditedParts(parts);
    return QS_S_OK;
}

void LNonClientListEditPanel::TellOwner()
{
    // Built once, on the first call. The notification does not name the list; the owner asks for
    // it with GetNonClientList.
    static const NotificationId kValueChange(QSW("NID_VALUE_CHANGE"));
    Distribute(LNotification::Create(kValueChange, nullptr));
}

// Lays out the sections from the two buttons, then handles a user's change of the override.
// Override on and expand off shows just the name row; both on also opens the docked part
// selection, docking and part sections; override off closes them all. A change of the expand
// button ends after the layout.
NHRESULT LNonClientListEditPanel::OnOverrideOrExpandChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!IsComplete())
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const bool overrideOn = IsOverrideOn();
    if (overrideOn && mExpandRCPtr->IsOn()) {
        mSelectionPanelRCPtr->StartExpandAnimation(kVertical);
        mDockingPanelRCPtr->StartExpandAnimation(kVertical);
        mPartPanelRCPtr->SetCollapsed(false);
    } else {
        mSelectionPanelRCPtr->StartCollapseAnimation(kVertical);
        mDockingPanelRCPtr->StartCollapseAnimation(kVertical);
        mPartPanelRCPtr->SetCollapsed(true);
    }
    if (overrideOn)
        mNameRowPanelRCPtr->StartExpandAnimation(kVertical);
    else
        mNameRowPanelRCPtr->StartCollapseAnimation(kVertical);

    // The panel's own switching of the override while it fills is no user's choice.
    if (mUpdating || !IsFrom(distributorRCPtr, mOverrideRCPtr.Get()))
        return 1;
    // Either way OnNameSelectionChange finishes the work. With no list held and the box already on
    // entry 0, setting the index again would change nothing, so the handler is called directly.
    // Switching the override on in that state makes the empty list the held one and tells the
    // owner.
    if (!mListRCPtr && mNameBoxRCPtr->GetSelectedIndex() != 0)
        mNameBoxRCPtr->SetSelectedIndex(0); // its selection change takes it from here
    else
        OnNameSelectionChange(distributorRCPtr, notificationRCPtr);
    return 1;
}

// Turns the name box's state into a list. Entry 0 gives the shared empty list when an override is
// on and no list otherwise; no selection with the held list's name keeps that list; anything else
// is looked up by its text. A lookup that finds nothing leaves the reference null, and
// SetNonClientList then returns the box to entry 0.
NHRESULT LNonClientListEditPanel::OnNameSelectionChange(const NotificationDistributorRCPtr&,
                                                        const ConstNotificationRCPtr&)
{
    if (!IsComplete() || mUpdating)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    RCPtr<LNonClientList> listRCPtr;
    if (mNameBoxRCPtr->GetSelectedIndex() == 0) {
        if (mOverrideMode && IsOverrideOn())
            listRCPtr = LNonClientList::EmptyList();
    } else if (mNameBoxRCPtr->GetSelectedIndex() < 0 && mListRCPtr &&
               mListRCPtr->GetName().Equals(mNameBoxRCPtr->GetLabelText())) {
        // An unnamed list shown by its own name: the box lists no entry for it.
        listRCPtr = mListRCPtr;
    } else {
        listRCPtr = LNonClientList::Find(mNameBoxRCPtr->GetLabelText(), true);
    }
    SetNonClientList(listRCPtr, mOverrideMode, IsOverrideOn());
    TellOwner();
    return 1;
}

// Fills the part panel and the docking fields from the picked docked part. It is both the handler
// for the box and the last step of SetNonClientList, which passes no distributor.
NHRESULT LNonClientListEditPanel::OnDockedPartSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                              const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!IsComplete() || !mListRCPtr || mUpdating)
        return 1;
    const int32_t count = static_cast<int32_t>(mListRCPtr->GetPartCount());
    // An index past the end is pulled back to the last part: with 2 parts left and index 2 still
    // selected, part 1 is shown. An empty list gives -1 and ends here.
    int32_t index = mDockedPartBoxRCPtr->GetSelectedIndex();
    if (index >= count)
        index = count - 1;
    if (index < 0)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    // Without the flag, the first switch or entry set below could run OnDockingChange, which would
    // build a list from fields half filled with the new part's values and half with the old one's.
    LFlagScope updating(mUpdating);

    // Hold the list: the part panel's answers may reach the owner, which could show another.
    const RCPtr<LNonClientList> listRCPtr = mListRCPtr;
    const RCPtr<LDockedPart> dockedRCPtr = listRCPtr->GetPart(static_cast<uint32_t>(index));
    const RCPtr<LVisualPartDescriptor> partRCPtr = dockedRCPtr->GetPart();
    // A docked part may have no visual part, and mShownPartRCPtr starts out null as well.
    // mPartShown tells the two apart, so a null part still reaches the panel the first time.
    if (!mPartShown || mShownPartRCPtr.Get() != partRCPtr.Get()) {
        mPartPanelRCPtr->SetPart(partRCPtr);
        mShownPartRCPtr = partRCPtr;
        mPartShown = true;
    }
    OnOverrideOrExpandChange(distributorRCPtr, notificationRCPtr);

    const DockPlacement& placement = dockedRCPtr->GetPlacement();
    // DockPlacement::kTop is a bit in the edges mask, while plain kTop is the Docking index into
    // the arrays. The two must not be exchanged.
    mSwitchRCPtrs[kTop]->SetChecked((placement.edges & DockPlacement::kTop) != 0);
    mSwitchRCPtrs[kLeft]->SetChecked((placement.edges & DockPlacement::kLeft) != 0);
    mSwitchRCPtrs[kBottom]->SetChecked((placement.edges & DockPlacement::kBottom) != 0);
    mSwitchRCPtrs[kRight]->SetChecked((placement.edges & DockPlacement::kRight) != 0);
    mSwitchRCPtrs[kWidth]->SetChecked(placement.hasWidth);
    mSwitchRCPtrs[kHeight]->SetChecked(placement.hasHeight);

    for (Docking side : {kTop, kLeft, kBottom, kRight, kWidth, kHeight})
        mEntryRCPtrs[side]->SetVisible(mSwitchRCPtrs[side]->IsOn());
    const RCPtr<LControl> dockingRCPtr = AsControl(mDockingPanelRCPtr);
    const std::pair<const WChar*, Docking> captions[] = {{QSW("labelTopOffset"), kTop},
                                                         {QSW("labelLeftOffset"), kLeft},
                                                         {QSW("labelBottomOffset"), kBottom},
                                                         {QSW("labelRightOffset"), kRight}};
    // The captions are optional in the layout: one that is not found is skipped, unlike the
    // children bound in Initialize.
    for (const auto& [name, side] : captions) {
        if (const RCPtr<LControl>& captionRCPtr = dockingRCPtr->GetChild(name))
            captionRCPtr->SetVisible(mSwitchRCPtrs[side]->IsOn());
    }
    for (const RCPtr<LNumericUpDown>& entryRCPtr : mEntryRCPtrs) {
        if (entryRCPtr->GetUpButton())
            entryRCPtr->GetUpButton()->mAutoRepeat = true;
        if (entryRCPtr->GetDownButton())
            entryRCPtr->GetDownButton()->mAutoRepeat = true;
    }

    // Offsets are filled in for switched-off sides too, because OnDockingChange reads the entries
    // whatever the switches say. A hidden entry left with another part's value would be stored in
    // this one.
    mEntryRCPtrs[kTop]->SetValueInRange(placement.offsetTop);
    mEntryRCPtrs[kLeft]->SetValueInRange(placement.offsetLeft);
    mEntryRCPtrs[kBottom]->SetValueInRange(placement.offsetBottom);
    mEntryRCPtrs[kRight]->SetValueInRange(placement.offsetRight);
    // Without a fixed size the entry shows the part's own, the size a user would fix.
    if (placement.hasWidth)
        mEntryRCPtrs[kWidth]->SetValueInRange(placement.width);
    else if (partRCPtr)
        mEntryRCPtrs[kWidth]->SetValueInRange(partRCPtr->GetWidth());
    if (placement.hasHeight)
        mEntryRCPtrs[kHeight]->SetValueInRange(placement.height);
    else if (partRCPtr)
        mEntryRCPtrs[kHeight]->SetValueInRange(partRCPtr->GetHeight());
    return 1;
}

// Rebuilds the picked docked part from all the fields, puts it in a copy of the held list's parts
// and asks for the list of that copy. Nothing is changed in place.
NHRESULT LNonClientListEditPanel::OnDockingChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                  const ConstNotificationRCPtr&)
{
    if (!IsComplete() || mUpdating || !mListRCPtr)
        return 1;
    const int32_t index = mDockedPartBoxRCPtr->GetSelectedIndex();
    if (index < 0 || static_cast<uint32_t>(index) >= mListRCPtr->GetPartCount())
        return 1;
    RCPtr<LControl> holdRCPtr(this);

    // The part panel rebuilds a part from its entries, which may answer another part of
    // equal values; a part the user did not edit stays the very object shown.
    if (IsFrom(distributorRCPtr, mPartPanelRCPtr.Get())) {
        // Remembering the answered part lets the refresh at the end recognise it, so
        // OnDockedPartSelectionChange need not call SetPart on the panel the user is working in.
        mPartPanelRCPtr->GetPart(mShownPartRCPtr);
        mPartShown = true;
    }
    const RCPtr<LVisualPartDescriptor> partRCPtr = mShownPartRCPtr;
    DockPlacement placement;
    // Each switch that is on adds its bit: top and left on, the others off, gives
    // DockPlacement::kTop | DockPlacement::kLeft.
    placement.edges = (mSwitchRCPtrs[kTop]->IsOn() ? DockPlacement::kTop : 0) |
                      (mSwitchRCPtrs[kLeft]->IsOn() ? DockPlacement::kLeft : 0) |
                      (mSwitchRCPtrs[kBottom]->IsOn() ? DockPlacement::kBottom : 0) |
                      (mSwitchRCPtrs[kRight]->IsOn() ? DockPlacement::kRight : 0);
    // The entries' values go in whatever the switches say, so switching a side off and
    // on again gives back its offset.
    placement.offsetLeft = RoundedValue(*mEntryRCPtrs[kLeft]);
    placement.offsetTop = RoundedValue(*mEntryRCPtrs[kTop]);
    placement.offsetRight = RoundedValue(*mEntryRCPtrs[kRight]);
    placement.offsetBottom = RoundedValue(*mEntryRCPtrs[kBottom]);
    // The size is stored even when it is not fixed. For a part 24 wide without a fixed width the
    // entry holds 24, so any docking edit stores width 24 with hasWidth false, and switching the
    // width on later fixes it at 24.
    placement.hasWidth = mSwitchRCPtrs[kWidth]->IsOn();
    placement.width = RoundedValue(*mEntryRCPtrs[kWidth]);
    placement.hasHeight = mSwitchRCPtrs[kHeight]->IsOn();
    placement.height = RoundedValue(*mEntryRCPtrs[kHeight]);

    std::vector<RCPtr<LDockedPart>> parts = PartsOf(*mListRCPtr);
    const RCPtr<LDockedPart> editedRCPtr = LDockedPart::Create(partRCPtr, placement);
    parts[static_cast<size_t>(index)] = editedRCPtr;
    const RCPtr<LNonClientList> listRCPtr = LNonClientList::Create(parts);
    // Lists are compared by identity: getting the held object back means that the edit made no
    // difference, and the owner is not told. A null answer keeps the held list.
    if (!listRCPtr || listRCPtr.Get() == mListRCPtr.Get())
        return 1;
    // One edit, one notification: the name box and the pick are set quietly, then the
    // list is shown and told once. A list keeps its docked parts in their own order, so
    // the edited one may have moved; it stays the one picked.
    {
        LFlagScope updating(mUpdating);
        mListRCPtr = listRCPtr;
        ShowListName(listRCPtr->GetName());
        for (uint32_t i = 0; i < listRCPtr->GetPartCount(); ++i) {
            // The edited part is found by identity. If part 0 has moved to position 2, the box
            // goes from 0 to 2 here and SetNonClientList keeps that pick. If the list holds the
            // same object twice, the first one is picked.
            if (listRCPtr->GetPart(i).Get() == editedRCPtr.Get()) {
                if (static_cast<int32_t>(i) != index)
                    mDockedPartBoxRCPtr->SetSelectedIndex(static_cast<int32_t>(i));
                break;
            }
        }
    }
    SetNonClientList(listRCPtr, mOverrideMode, IsOverrideOn());
    TellOwner();
    return 1;
}

NHRESULT LNonClientListEditPanel::OnAddRemoveClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                                   const ConstNotificationRCPtr&)
{
    if (!IsComplete())
        return 1;
    // One handler serves both buttons, so the sender decides; a notification from anything else is
    // ignored.
    if (IsFrom(distributorRCPtr, mAddRCPtr.Get()))
        AddDockedPart();
    else if (IsFrom(distributorRCPtr, mRemoveRCPtr.Get()))
        RemoveDockedPart();
    return 1;
}

// Asks for a new name and renames the registered list, taking the text shown in the box as the old
// name. Rename runs only when the dialog call has succeeded, as the second half of the condition.
NHRESULT LNonClientListEditPanel::OnRenameComponent(const NotificationDistributorRCPtr&,
                                                    const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!IsComplete() || !GetDescriptor())
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    Array<WString> names;
    LNonClientList::GetNames(names, true);
    const WString oldName = mNameBoxRCPtr->GetLabelText();
    WString newName;
    // A refused rename leaves the list, and so the name shown, as they were.
    if (AskComponentRename(notificationRCPtr, kRenameCommand, WString(QSW("NonClientList")), oldName, names,
                           newName) &&
        Succeeded(LNonClientList::Rename(oldName, newName))) {
        // The box still lists the old name, so it is refilled before the new one is looked up in
        // it. The flag keeps the selection change from reaching the owner as a newly chosen list.
        LFlagScope updating(mUpdating);
        FillNameBox();
        ShowListName(newName);
    }
    return 0;
}

} // namespace QS
