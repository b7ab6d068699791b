// The control edit dialog's showing of the edited descriptor, the applying of edits, the
// title and the save question.
#include <climits>
#include <cstdint>
#include <typeinfo>

#include "QSFramework/Application/BusyIndicator.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditDlgShared.h"
#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"
#include "QSFramework/SkinEditor/LookEditPanel.h"
#include "QSFramework/SkinEditor/PanelChildren.h"
#include "QSFramework/SkinEditor/SizeOrPositionPanel.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/TextTemplate.h"

namespace QS {

namespace {

// The two request ids count in OnUpdateRequest only when their payload is the receiving dialog
// itself. The third is the announcement a dialog posts after its own update, and it counts only
// when its payload is another edit dialog.
constexpr const WChar* kUpdateAndReskin = QSW("NID_CONTROL_EDIT_DLG_UPDATE_AND_RESKIN_REQ");
constexpr const WChar* kUpdateReskinAndReload = QSW("NID_CONTROL_EDIT_DLG_UPDATE_RESKIN_AND_RELOAD_REQ");
constexpr const WChar* kDescriptorUpdated = QSW("NID_CONTROL_EDIT_DLG_DESCRIPTOR_UPDATED");
constexpr const WChar* kNoRuntimeControl = QSW("<No Runtime Control Being Edited>");

// Edits of dialogs that closed without saving; they stay named in the save question of
// the last dialog until the skin files are written.
struct PendingEdits {
    bool pending = false;
    StringArrayT<WChar, char> names;
};

PendingEdits& ThePendingEdits()
{
    // One record serves every edit dialog and outlives each of them. It is returned by reference,
    // so OnDialogClosing and OnAppEditsExported change the shared state in place.
    static PendingEdits edits;
    return edits;
}

bool IdIs(const ConstNotificationRCPtr& notificationRCPtr, const WChar* id)
{
    return notificationRCPtr && WString(notificationRCPtr->GetId()).Equals(id);
}

// The descriptor of the application's skins that stands for the same control: found by
// its identifier (identifiers are shared objects), or the very object when it has none.
RCPtr<LControlDescriptor> FindInApplicationSkins(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    // UpdateControlInfo uses this to get from a dialog's working copy back to the descriptor the
    // skins hold. The skins are searched in their stored order and the first match wins. Null
    // comes back when there is no application descriptor, no input or no match.
    const RCPtr<LApplicationDescriptor> applicationRCPtr = ControlEditDetail::GetApplicationDescriptor();
    if (!applicationRCPtr || !descriptorRCPtr)
        return nullptr;
    const LControlIdentifier* identifier = descriptorRCPtr->GetIdentifier().Get();
    for (const RCPtr<LAppSkin>& skinRCPtr : applicationRCPtr->GetSkins()) {
        if (!skinRCPtr)
            continue;
        for (const RCPtr<LControlDescriptor>& topRCPtr : skinRCPtr->GetDescriptors()) {
            if (!topRCPtr)
                continue;
            if (identifier != nullptr) {
                if (RCPtr<LControlDescriptor> foundRCPtr = topRCPtr->FindByIdentifier(identifier))
                    return foundRCPtr;
            } else if (topRCPtr.Get() == descriptorRCPtr.Get()) {
                // Without an identifier only the address can match, and only the top descriptors
                // are compared. A clone without an identifier is therefore never found here, nor
                // is a descriptor nested below a top one.
                return topRCPtr;
            }
        }
    }
    return nullptr;
}

WString RunTimeClassName(const RCPtr<LControl>& controlRCPtr)
{
    if (!controlRCPtr)
        return WString(kNoRuntimeControl);
    // The control is dereferenced before typeid so that the result is the dynamic class of the
    // object. Applied to the pointer, typeid would name the pointer type for every control.
    const LControl& control = *controlRCPtr;
    WString name(Detail::ReadableTypeName(typeid(control)).c_str());
    // The prefix is six characters long, counting its blank, so "class QS::LButton" becomes
    // "QS::LButton". A name without the prefix is left whole.
    if (name.StartsWith(WString(QSW("class "))))
        name = name.MidFrom(6);
    return name;
}

// The info label: the control's name, then its class with the run-time class in braces.
void WriteInfoLabel(const RCPtr<LControl>& labelRCPtr, const RCPtr<LControlDescriptor>& descriptorRCPtr,
                    const WString& runTimeClass)
{
    if (!labelRCPtr || !descriptorRCPtr)
        return;
    // With class name "Button" and run-time class "QS::LButton" the second argument reads "Button
    // {QS::LButton}". The wording around both arguments comes from the label's own LABEL string,
    // so the layout of the line is decided by the label's string table.
    WString classText = descriptorRCPtr->GetClassName();
    classText.Append(QSW("  {"));
    classText.Append(runTimeClass);
    classText.Append(QSW("}"));
    labelRCPtr->SetText(FillTextTemplate(labelRCPtr->GetString(QSW("LABEL")),
                                         {TemplateArgument::String(descriptorRCPtr->GetName()),
                                          TemplateArgument::String(classText)}));
}

// The names in the control identifiers of the descriptor's children, reassigned only
// where they differ.
void CollectChildNames(const RCPtr<LControlDescriptor>& descriptorRCPtr, StringArrayT<WChar, char>& names)
{
    // Counts the children handled so far and doubles as the write position in names. Existing
    // entries are overwritten first, further ones are appended, and the surplus is cut at the end.
    // With names A, B, C and children A, D, the B becomes D and C is dropped. A descriptor without
    // a control skin leaves count at 0, which empties the array.
    uint32_t count = 0;
    if (descriptorRCPtr && descriptorRCPtr->GetControlSkin()) {
        const ControlDescriptorList& children = descriptorRCPtr->GetControlSkin()->GetChildren();
        for (uint32_t index = 0; index < children.GetCount(); ++index) {
            // A null child still takes a place, with an empty name, so that an index in names
            // stays the index of the child.
            const WString name = children[index] ? children[index]->GetName() : WString();
            if (count < names.GetCount()) {
                if (!names[count].Equals(name))
                    names[count] = name;
            } else {
                names.Add(name);
            }
            ++count;
        }
    }
    if (names.GetCount() > count)
        names.SetCount(count);
}

void SetLabelOf(const RCPtr<LSizeOrPositionPanel>& panelRCPtr, const WChar* labelName, const WString& text)
{
    if (!panelRCPtr)
        return;
    if (const RCPtr<LControl>& labelRCPtr = panelRCPtr->GetChild(labelName))
        labelRCPtr->SetText(text);
}

void SetLabelFromOwnString(const RCPtr<LSizeOrPositionPanel>& panelRCPtr, const WChar* labelName, const WChar* id)
{
    if (!panelRCPtr)
        return;
    if (const RCPtr<LControl>& labelRCPtr = panelRCPtr->GetChild(labelName))
        labelRCPtr->SetText(labelRCPtr->GetString(id));
}

// A copy that a descriptor's SetLayout takes even from a descriptor holding an equal
// layout (it keeps its own then): the copy differs while it is set, and is put right
// afterwards, which only its new holder sees.
RCPtr<LLayoutDescriptor> PrivateLayoutCopy(const RCPtr<LLayoutDescriptor>& sourceRCPtr)
{
    // A missing source gives a default layout instead of null. UpdateControlInfo relies on this
    // when it dereferences the working copy's layout after TakePrivateLayout.
    return sourceRCPtr ? LLayoutDescriptor::CreateCopy(*sourceRCPtr) : RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
}

void TakePrivateLayout(LControlDescriptor& descriptor)
{
    RCPtr<LLayoutDescriptor> copyRCPtr = PrivateLayoutCopy(descriptor.GetLayout());
    const int32_t lOrder = copyRCPtr->lOrder;
    // An order of 5 is set as 6 and goes back to 5 after SetLayout. At INT32_MAX the step goes
    // down instead, because adding one would overflow a signed integer, which is undefined
    // behaviour.
    copyRCPtr->lOrder = lOrder == INT32_MAX ? lOrder - 1 : lOrder + 1;
    descriptor.SetLayout(copyRCPtr);
    // This has to come after SetLayout: put right any earlier, the copy would equal the layout
    // already held and would not be taken.
    copyRCPtr->lOrder = lOrder;
}

// The go-to-child submenu (item 1 of the menu bar's entry 1) mirrors the descendants.
void RebuildChildMenu(LControlEditDlg& dialog, const RCPtr<LMainMenu>& menuBarRCPtr,
                      const RCPtr<LControlDescriptor>& workingRCPtr)
{
    if (!menuBarRCPtr || !workingRCPtr)
        return;
    const RCPtr<LMenuDescriptor> entryRCPtr = menuBarRCPtr->GetMenuDescriptor(1);
    if (!entryRCPtr)
        return;
    // The changes are made on a clone that is then set as entry 1, so the menu bar's present
    // descriptor is not altered while it is being rebuilt.
    RCPtr<LMenuDescriptor> cloneRCPtr = entryRCPtr->Clone();
    if (cloneRCPtr->GetItemCount() >= 2) {
        const RCPtr<LMenuDescriptor> submenuRCPtr(cloneRCPtr->GetItem(1).Get());
        // The old items go before the new ones are added; otherwise each rebuild would append
        // another set of descendants to those already listed. An entry with fewer than two items
        // has no such submenu and is put back as cloned.
        submenuRCPtr->DetachItems();
        dialog.AddChildMenuItems(submenuRCPtr, workingRCPtr);
    }
    menuBarRCPtr->SetMenuDescriptor(1, cloneRCPtr);
}

bool SamePosition(const LLayoutDescriptor::PositionRecord& a, const LLayoutDescriptor::PositionRecord& b)
{
    // OnUpdateRequest uses this to tell whether an axis was edited. The offsets are compared
    // exactly, with no tolerance, and the docked flag is not part of the record, so a change of
    // docking alone does not count as a moved position.
    return a.anchor == b.anchor && a.reference == b.reference && a.name == b.name && a.relOffset == b.relOffset &&
           a.absOffset == b.absOffset;
}

// A top-level control's position is its window's place on the screen: re-applying its
// descriptor keeps the control at the client origin and writes the client area's place
// back, measured from the virtual screen's origin. So an edited position moves the
// client area first to where the layout puts it on the virtual screen, on the edited axes
// only: the other keeps the window's place, which the descriptor may not hold. The window
// keeps its size; the descriptor's size reaches it through the re-application.
void MoveTopLevelWindow(LRootWindow& window, const RCPtr<LLayoutDescriptor>& layoutRCPtr, const bool edited[2])
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return;
    IntRect screen;
    app->GetVirtualScreenRect(screen);
    IntPoint cursor;
    app->GetCursorPos(cursor);
    const IntRect current = window.GetWindowRect();
    // The virtual screen takes the role a parent's rectangle has for a child control. Its origin
    // is passed along with its size because it need not be at 0,0: a monitor left of or above the
    // primary one makes it negative.
    const DoubleRect outer{static_cast<double>(screen.x), static_cast<double>(screen.y),
                           static_cast<double>(screen.width), static_cast<double>(screen.height)};
    DoubleRect placed;
    // The window's present size goes in, so the layout is asked only for a place. On a negative
    // result the window stays where it is.
    if (LLayoutDescriptor::ComputeRect(layoutRCPtr, RCPtr<LControl>(), outer,
                                       {static_cast<double>(current.width), static_cast<double>(current.height)},
                                       {static_cast<double>(cursor.x), static_cast<double>(cursor.y)},
                                       static_cast<double>(window.GetScale()), placed) < 0)
        return;
    // For example, with only X edited, a computed place of 120,80 and a window of 300 by 200 at
    // 10,20, the window goes to 120,20 and stays 300 by 200.
    window.SetWindowRect({edited[0] ? RoundHalfAway<int32_t>(placed.x) : current.x,
                          edited[1] ? RoundHalfAway<int32_t>(placed.y) : current.y, current.width, current.height});
}

} // namespace

namespace ControlEditDetail {

RCPtr<LApplicationDescriptor> GetApplicationDescriptor()
{
    // Null is a normal answer here, given while there is no application object or no control
    // factory, so callers test the result before using it.
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr || !app->GetControlFactory())
        return nullptr;
    return app->GetControlFactory()->GetApplicationDescriptor();
}

bool SelectExactOrShow(const RCPtr<LComboBox>& comboRCPtr, const WString& text, bool showOtherwise)
{
    if (!comboRCPtr)
        return false;
    // The number of items comes from the list box while the items are read through the combo. A
    // combo without a list box counts as empty and goes straight to the fallback below.
    const RCPtr<LListBox> listRCPtr = comboRCPtr->GetListBox();
    const uint32_t count = listRCPtr ? listRCPtr->GetItemCount() : 0;
    for (uint32_t index = 0; index < count; ++index) {
        const RCPtr<LTaggableObject> itemRCPtr = comboRCPtr->GetItemObjectAt(index);
        // The first item with equal text is selected, and true is returned only for such a match.
        // If nothing matches and showOtherwise is false, the combo is left untouched. Selecting
        // can set off the combo's own notification, so a caller in the middle of an update must
        // have mUpdating set.
        if (itemRCPtr && itemRCPtr->ToString().Equals(text)) {
            comboRCPtr->SetSelectedIndex(static_cast<int32_t>(index));
            return true;
        }
    }
    if (showOtherwise) {
        // Shown as it is with nothing selected: the combo's own search would choose an
        // item of the text in another case.
        comboRCPtr->SetSelectedIndex(-1);
        if (const RCPtr<LTextBox> textBoxRCPtr = comboRCPtr->GetTextBox())
            textBoxRCPtr->SetText(text);
        comboRCPtr->SetLabelText(text, true);
    }
    return false;
}

WString LookSlotText(const RCPtr<LControl>& liveControlRCPtr, uint32_t index)
{
    // With a live control the slot has the name the control gives it. Without one, the index is
    // padded to two digits, so slot 3 reads "Look Index 03:".
    if (liveControlRCPtr)
        return liveControlRCPtr->GetLookName(index);
    return WString::Format(QSW("Look Index %02u:"), index);
}

} // namespace ControlEditDetail

// Loads the dialog from the skins: it finds the stored descriptor of the given control, makes a
// fresh working copy and fills the panels, buttons and lists from that copy. Whatever the previous
// working copy held beyond the skins is dropped. If the skins hold no such descriptor, the call
// fails before any member but the restored flag is touched.
Result LControlEditDlg::UpdateControlInfo(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    if (!descriptorRCPtr)
        return QS_E_FAIL;
    // Held: the descriptor may be the working copy that is replaced below.
    const RCPtr<LControlDescriptor> givenRCPtr = descriptorRCPtr;
    // The old value is kept because calls nest: OnUpdateRequest gets here with the flag already
    // set, and clearing it on return would end the outer update's protection early. While it is
    // set, OnPropertyChanged ignores the changes that filling the panels causes, so they are not
    // taken for the user's edits.
    const bool wasUpdating = mUpdating;
    mUpdating = true;
    const RCPtr<LControlDescriptor> foundRCPtr = FindInApplicationSkins(givenRCPtr);
    if (!foundRCPtr) {
        mUpdating = wasUpdating;
        return QS_E_FAIL;
    }
    mEditedDescriptorRCPtr = foundRCPtr;

    // A private working copy whose pieces the panels may change without reaching the
    // skins before the edit is committed.
    RCPtr<LControlDescriptor> workingRCPtr = foundRCPtr->Clone(WString());
    // A missing table stays missing in the working copy. The panels still need an object to edit,
    // so an empty one is made for them further down.
    if (const RCPtr<LStringTable>& tableRCPtr = foundRCPtr->GetStringTable())
        workingRCPtr->SetStringTable(tableRCPtr->Clone());
    if (const RCPtr<LCreateParamTable>& paramsRCPtr = foundRCPtr->GetCreateParams())
        workingRCPtr->SetCreateParams(paramsRCPtr->Clone());
    TakePrivateLayout(*workingRCPtr);
    workingRCPtr->SetFont(LFontDescriptor::CreateCopy(*foundRCPtr->GetFont()));
    workingRCPtr->SetFontInheritsFromParent(foundRCPtr->GetFontInheritsFromParent());
    mWorkingDescriptorRCPtr = workingRCPtr;

    // A descriptor that no class places is an application's top-level window.
    const bool topLevel = foundRCPtr->GetOwnerName().IsEmpty();
    StringArrayT<WChar, char> siblingNames;
    if (!topLevel) {
        const RCPtr<LControlDescriptor> parentRCPtr = foundRCPtr->GetParentSkin();
        if (parentRCPtr && parentRCPtr->GetControlSkin()) {
            const ControlDescriptorList& siblings = parentRCPtr->GetControlSkin()->GetChildren();
            for (uint32_t index = 0; index < siblings.GetCount(); ++index) {
                const RCPtr<LControlDescriptor>& siblingRCPtr = siblings[index];
                // The control itself must not be offered as its own reference, so it is left out
                // both by address and by identifier. The identifier is tested for null first;
                // without that, a control that has no identifier would match every sibling that
                // has none either and lose them all from the list.
                if (!siblingRCPtr || siblingRCPtr.Get() == foundRCPtr.Get() ||
                    (siblingRCPtr->GetIdentifier() &&
                     siblingRCPtr->GetIdentifier().Get() == foundRCPtr->GetIdentifier().Get()))
                    continue;
                siblingNames.Add(siblingRCPtr->GetName());
            }
        }
    }

    WriteInfoLabel(mControlInfoLabelRCPtr, workingRCPtr, RunTimeClassName(mEditedControlRCPtr));

    CollectChildNames(workingRCPtr, mChildNames);
    RebuildChildMenu(*this, mMainMenuRCPtr, mWorkingDescriptorRCPtr);

    // A reference into the working copy's private layout, so the docking flags cleared below
    // change neither the skins nor the descriptor just found.
    LLayoutDescriptor& layout = *workingRCPtr->GetLayout();
    if (mClipButtonRCPtr)
        mClipButtonRCPtr->SetChecked(layout.clip);
    if (mVisibleButtonRCPtr)
        mVisibleButtonRCPtr->SetChecked(layout.visible);
    if (mEnabledButtonRCPtr)
        mEnabledButtonRCPtr->SetChecked(layout.enabled);
    if (mScaledButtonRCPtr)
        mScaledButtonRCPtr->SetChecked(layout.isScaled);

    // A window cannot be docked.
    if (topLevel) {
        layout.docked[0] = false;
        layout.docked[1] = false;
    }

    const RCPtr<LSizeOrPositionPanel> positionPanels[2] = {mXPositionPanelRCPtr, mYPositionPanelRCPtr};
    const RCPtr<LSizeOrPositionPanel> sizePanels[2] = {mXSizePanelRCPtr, mYSizePanelRCPtr};
    const RCPtr<LSizeOrPositionPanel> minPanels[2] = {mXMinPanelRCPtr, mYMinPanelRCPtr};
    const RCPtr<LSizeOrPositionPanel> maxPanels[2] = {mXMaxPanelRCPtr, mYMaxPanelRCPtr};
    // Axis 0 is X and axis 1 is Y throughout. Positions and sizes can refer to siblings, while
    // minimum and maximum sizes refer to the control's own children, which is why the two groups
    // get different name lists.
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (positionPanels[axis])
            positionPanels[axis]->SetPosition(layout.position[axis], layout.docked[axis], siblingNames, topLevel);
        if (sizePanels[axis])
            sizePanels[axis]->SetSize(layout.size[axis], siblingNames, topLevel);
        if (minPanels[axis])
            minPanels[axis]->SetMinMaxSize(layout.minSize[axis], mChildNames);
        if (maxPanels[axis])
            maxPanels[axis]->SetMinMaxSize(layout.maxSize[axis], mChildNames);
    }
    // The same panel class serves both axes and all kinds of size, so these labels are given their
    // wording here. The X position, X size and X minimum panels are not relabelled.
    SetLabelOf(mXMaxPanelRCPtr, QSW("labelSizeToControl"), WString(QSW("X Max Size To Control")));
    SetLabelFromOwnString(mYPositionPanelRCPtr, QSW("labelPositionToControl"), QSW("LABEL_Y_POSITION"));
    SetLabelFromOwnString(mYSizePanelRCPtr, QSW("labelSizeToControl"), QSW("LABEL_Y_SIZE_TO_CONTROL"));
    SetLabelOf(mYMinPanelRCPtr, QSW("labelSizeToControl"), WString(QSW("Y Min Size To Control")));
    SetLabelOf(mYMaxPanelRCPtr, QSW("labelSizeToControl"), WString(QSW("Y Max Size To Control")));

    if (mFontPanelRCPtr) {
        RCPtr<LFontDescriptor> parentFontRCPtr;
        RCPtr<LFontDescriptor> applicationFontRCPtr;
        GetInheritableFonts(parentFontRCPtr, applicationFontRCPtr);
        // A top-level window has no parent to take a font from, so the panel is told false
        // whatever the descriptor says.
        mFontPanelRCPtr->SetFont(workingRCPtr->GetFont(), applicationFontRCPtr, parentFontRCPtr,
                                 topLevel ? false : workingRCPtr->GetFontInheritsFromParent());
    }

    if (mClassNameBoxRCPtr)
        mClassNameBoxRCPtr->SetText(workingRCPtr->GetClassName());

    // This member is the object the panel edits. When the working copy has no table, the empty one
    // made here is held only by the dialog. OnUpdateRequest hands it to the working copy once it
    // has entries. The string table below follows the same scheme.
    mCreateParamTableRCPtr = workingRCPtr->GetCreateParams();
    if (!mCreateParamTableRCPtr)
        LCreateParamTable::Create(mCreateParamTableRCPtr, LCreateParamTable::ParamMap());
    if (mCreateParamPanelRCPtr)
        mCreateParamPanelRCPtr->SetCreateParamTable(mCreateParamTableRCPtr);
    mStringTableRCPtr = workingRCPtr->GetStringTable();
    if (!mStringTableRCPtr)
        mStringTableRCPtr = new LStringTable(LStringTable::EntryMap());
    if (mStringTablePanelRCPtr)
        mStringTablePanelRCPtr->SetStringTable(mStringTableRCPtr);
    if (mChildrenPanelRCPtr)
        mChildrenPanelRCPtr->SetControlDescriptor(workingRCPtr);

    // This reads mWorkingDescriptorRCPtr, so it has to follow the replacement above. It also runs
    // before the flag is restored, as it refills combos whose changes must be ignored.
    RefreshSkinAndLookLists();
    mUpdating = wasUpdating;
    return 0;
}

void LControlEditDlg::TakeReferenceCopy()
{
    if (mWorkingDescriptorRCPtr) {
        // The reference is the state that counts as saved; UpdateTitle and OnDialogClosing compare
        // the working copy with it. The two tables get clones of their own because the panels edit
        // the working copy's table objects. If the reference shared them, it would change along
        // with the edit and the comparison would find no difference.
        RCPtr<LControlDescriptor> referenceRCPtr = mWorkingDescriptorRCPtr->Clone(WString());
        if (const RCPtr<LStringTable>& tableRCPtr = mWorkingDescriptorRCPtr->GetStringTable())
            referenceRCPtr->SetStringTable(tableRCPtr->Clone());
        if (const RCPtr<LCreateParamTable>& paramsRCPtr = mWorkingDescriptorRCPtr->GetCreateParams())
            referenceRCPtr->SetCreateParams(paramsRCPtr->Clone());
        mReferenceDescriptorRCPtr = referenceRCPtr;
    }
    // Comes after the reference is replaced, because the edit mark in the title depends on
    // comparing with it.
    UpdateTitle(0);
}

Result LControlEditDlg::SetEditedControl(const RCPtr<LControl>& controlRCPtr)
{
    if (!controlRCPtr)
        return QS_E_FAIL;
    // Only the control and the info label change here. The working copy and the panels stay as
    // they are until UpdateControlInfo is called with a descriptor.
    mEditedControlRCPtr = controlRCPtr;
    WriteInfoLabel(mControlInfoLabelRCPtr, controlRCPtr->GetDescriptor(), RunTimeClassName(controlRCPtr));
    return 0;
}

NHRESULT LControlEditDlg::RequestUpdate(bool reload)
{
    const ConstNotificationRCPtr notificationRCPtr(
        LNotification::Create(reload ? kUpdateReskinAndReload : kUpdateAndReskin, RCPtr<LRefCountedObject>(this)));
    // The handler is called directly instead of the request being posted, so the update is
    // finished when this returns and its result can be passed on. The payload is this dialog,
    // which is what makes the handler accept the request as its own.
    return OnUpdateRequest(NotificationDistributorRCPtr(GetApplicationNotificationCenter().Get()), notificationRCPtr);
}

// Writes the working copy into the descriptors that stand for the same control and returns how
// many CreateFromEdit reports. The number ends up in the title.
uint32_t LControlEditDlg::CommitWorkingDescriptor()
{
    if (!mWorkingDescriptorRCPtr)
        return 0;
    // The dialog's own copies stand for the same control but must keep their values.
    RCPtrArray<LControlDescriptor> excluded;
    excluded.Add(mWorkingDescriptorRCPtr);
    if (mReferenceDescriptorRCPtr)
        excluded.Add(mReferenceDescriptorRCPtr);
    const RCPtr<LSkinDescriptor>& skinRCPtr = mWorkingDescriptorRCPtr->GetControlSkin();
    // The looks are stored under the skin's identifier and the rest under the control's, hence two
    // calls. The result of this one does not enter the returned count.
    if (skinRCPtr && skinRCPtr->GetLooks())
        LLookDescriptor::CreateFromEdit(skinRCPtr->GetSkinIdentifier().Get(), skinRCPtr->GetLooks(), excluded);
    const int32_t count = LControlDescriptor::CreateFromEdit(
        mWorkingDescriptorRCPtr->GetIdentifier().Get(), mWorkingDescriptorRCPtr->GetStringTable(),
        mWorkingDescriptorRCPtr->GetCreateParams(), skinRCPtr, mWorkingDescriptorRCPtr->GetLayout(),
        mWorkingDescriptorRCPtr->GetFont(), excluded);
    // A negative result is a failure and must not be cast, as -1 would turn into 4294967295
    // changed descriptors. It is reported as 0.
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

void LControlEditDlg::UpdateTitle(uint32_t count)
{
    // For owner "Main", skin "Default", class "Button" and name "ok" the title is "Main:Default :
    // Button : ok". Without an owner it is "ROOT : Button : ok", and without a working copy just
    // "ROOT".
    WString title(QSW("ROOT"));
    if (mWorkingDescriptorRCPtr) {
        const LControlDescriptor& working = *mWorkingDescriptorRCPtr;
        if (!working.GetOwnerName().IsEmpty()) {
            title = working.GetOwnerName();
            title.Append(QSW(":"));
            title.Append(working.GetSkinName());
        }
        title.Append(QSW(" : "));
        title.Append(working.GetClassName());
        title.Append(QSW(" : "));
        title.Append(working.GetName());
        if (!working.IsEqual(mReferenceDescriptorRCPtr.Get())) {
            // The mark depends on the difference from the reference, not on the count. Two updated
            // descriptors give "(*2) " in front of the title, and an edit that was not committed
            // still shows "(*0) ".
            WString prefix = WString::Format(QSW("(*%u) "), count);
            prefix.Append(title);
            title = prefix;
        }
    }
    RCPtr<LControl> topRCPtr = GetRootControl();
    if (topRCPtr)
        topRCPtr->SetText(title);
    if (const RCPtr<LRootWindow> windowRCPtr = GetRootWindow())
        if (IWindowOSServices* services = windowRCPtr->GetWindowServices())
            services->SetTitle(title.GetString());
}

void LControlEditDlg::RefreshSkinAndLookLists()
{
    if (!mWorkingDescriptorRCPtr)
        return;
    const bool wasUpdating = mUpdating;
    mUpdating = true;
    // Setting texts and selections can run notification handlers, so the dialog holds itself to
    // stay alive until the method has finished with its members.
    RCPtr<LControl> holdRCPtr(this);
    const LControlDescriptor& working = *mWorkingDescriptorRCPtr;
    const RCPtr<LSkinDescriptor>& skinRCPtr = working.GetControlSkin();

    if (mSkinNameComboRCPtr) {
        StringArrayT<WChar, char> skinNames;
        LSkinDescriptor::GetNamesForClass(working.GetClassName(), skinNames);
        mSkinNameComboRCPtr->SetItemTexts(skinNames);
        mSkinNameComboRCPtr->SetText(skinRCPtr ? skinRCPtr->GetSkinName() : WString());
    }
    if (mExternalFileButtonRCPtr) {
        // The working copy's skin is a copy, which does not carry where its original is
        // stored: the skins' own control skin of that key tells.
        const RCPtr<LSkinDescriptor> storedRCPtr =
            skinRCPtr ? LSkinDescriptor::FindByKey(skinRCPtr->GetSkinIdentifier().Get()) : RCPtr<LSkinDescriptor>();
        mExternalFileButtonRCPtr->SetChecked((skinRCPtr && skinRCPtr->IsStoredSeparately()) ||
                                             (storedRCPtr && storedRCPtr->IsStoredSeparately()));
    }

    if (mActiveSuffixesComboRCPtr) {
        // An index outside the application's skins names no skin, so no suffixes.
        const AppSkinName* shownSkin = nullptr;
        const RCPtr<LApplicationDescriptor> applicationRCPtr = ControlEditDetail::GetApplicationDescriptor();
        LFrameworkApp* app = LFrameworkApp::GetInstance();
        if (applicationRCPtr && app != nullptr) {
            const int32_t index = app->GetCurrentSkinIndex();
            const RCPtrArray<LAppSkin>& skins = applicationRCPtr->GetSkins();
            // The sign is tested before the cast, since -1 would become a huge unsigned index. An
            // entry that is null is treated like an index out of range.
            if (index >= 0 && static_cast<uint32_t>(index) < skins.GetCount() && skins[static_cast<uint32_t>(index)])
                shownSkin = &skins[static_cast<uint32_t>(index)]->GetSkinName();
        }
        if (shownSkin != nullptr && shownSkin->suffixes.GetCount() > 0) {
            mActiveSuffixesComboRCPtr->SetEnabled(true);
            mActiveSuffixesComboRCPtr->SetText(mActiveSuffixesComboRCPtr->GetString(QSW("LABEL")));
            StringArrayT<WChar, char> suffixes;
            for (uint32_t index = 0; index < shownSkin->suffixes.GetCount(); ++index)
                suffixes.Add(shownSkin->suffixes[index]);
            mActiveSuffixesComboRCPtr->SetItemTexts(suffixes);
        } else {
            mActiveSuffixesComboRCPtr->SetText(WString(QSW("No Active Suffixes")));
            mActiveSuffixesComboRCPtr->SetEnabled(false);
        }
    }

    const uint32_t lookCount = skinRCPtr ? skinRCPtr->GetLookCount() : 0;
    if (mLookCountLabelRCPtr)
        mLookCountLabelRCPtr->SetText(FillTextTemplate(mLookCountLabelRCPtr->GetString(QSW("LABEL")),
                                                       {TemplateArgument::Unsigned(lookCount)}));

    int32_t previousSlot = -1;
    if (mSelectedLookComboRCPtr) {
        // Read before the list is refilled, because new item texts may drop the selection. It is
        // put back at the end, so a refresh does not move the user to another look slot.
        previousSlot = mSelectedLookComboRCPtr->GetSelectedIndex();
        StringArrayT<WChar, char> slotNames;
        for (uint32_t index = 0; index < lookCount; ++index)
            slotNames.Add(ControlEditDetail::LookSlotText(mEditedControlRCPtr, index));
        mSelectedLookComboRCPtr->SetItemTexts(slotNames);
    }

    if (mLookNameComboRCPtr) {
        StringArrayT<WChar, char> lookNames;
        LLookDescriptorBase::GetNames(lookNames, false);
        mLookNameComboRCPtr->SetItemTexts(lookNames);
    }

    if (mSelectedLookComboRCPtr) {
        // The slot must be one of the look list's, whatever the number of look names.
        if (previousSlot < 0 || static_cast<uint32_t>(previousSlot) >= lookCount)
            previousSlot = 0;
        // Clearing first makes the next call a real change even when the slot was already
        // selected, so what depends on the selection follows the refreshed list.
        mSelectedLookComboRCPtr->SetSelectedIndex(-1);
        mSelectedLookComboRCPtr->SetSelectedIndex(previousSlot);
    }
    mUpdating = wasUpdating;
}

NHRESULT LControlEditDlg::OnPropertyChanged(const NotificationDistributorRCPtr& distributorRCPtr,
                                            const ConstNotificationRCPtr&)
{
    // Changes made by the dialog's own code while it fills its controls end here. Without this
    // test each of them would start an update from half-filled panels.
    if (mUpdating || !mWorkingDescriptorRCPtr)
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    if (mLookNameComboRCPtr && PanelChildren::IsFrom(distributorRCPtr, mLookNameComboRCPtr.Get())) {
        const RCPtr<LLookDescriptorBase> baseRCPtr = LLookDescriptorBase::Find(mLookNameComboRCPtr->GetLabelText(), true);
        const RCPtr<LLookDescriptor> lookRCPtr = LLookDescriptor::Create(baseRCPtr);
        // Selecting index 0 brings the first look's name into the combo, and this pass ends
        // without an update. The test on the index ends the fallback: once the first look is
        // selected, it is not selected again.
        if (!lookRCPtr && mLookNameComboRCPtr->GetSelectedIndex() != 0) {
            // The first look stands in for a name no look has.
            mLookNameComboRCPtr->SetSelectedIndex(0);
            return 1;
        }
        {
            // The busy text's idle pass may deliver other dialogs' announcements; they
            // must not replace the working copy halfway.
            const bool wasUpdating = mUpdating;
            mUpdating = true;
            LAppBusyIndicator busy(QSW("Loading Look..."));
            const RCPtr<LFontDescriptor> fontRCPtr = GetEffectiveFont();
            if (mOriginalLookPanelRCPtr)
                mOriginalLookPanelRCPtr->SetLookDescriptor(lookRCPtr, false, fontRCPtr);
            if (mOverrideLookPanelRCPtr)
                mOverrideLookPanelRCPtr->SetLookDescriptor(lookRCPtr, true, fontRCPtr);
            mUpdating = wasUpdating;
        }
        // Both look panels now hold the chosen look. The update reads it back from them and puts
        // it into the selected slot of the working copy.
        OnUpdateRequest(NotificationDistributorRCPtr(GetApplicationNotificationCenter().Get()),
                        ConstNotificationRCPtr(LNotification::Create(kUpdateAndReskin, RCPtr<LRefCountedObject>(this))));
        return 0;
    }
    // A change from the children panel asks for a reload, so that the working copy and all panels
    // are built anew from the skins after the commit. For other changes the panels already show
    // what was entered.
    const bool reload = mChildrenPanelRCPtr && PanelChildren::IsFrom(distributorRCPtr, mChildrenPanelRCPtr.Get());
    RequestUpdate(reload);
    return 0;
}

NHRESULT LControlEditDlg::OnUpdateRequest(const NotificationDistributorRCPtr&,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!notificationRCPtr)
        return 0;
    const LRefCountedObject* payload = notificationRCPtr->GetPayload().Get();
    const bool announcement = IdIs(notificationRCPtr, kDescriptorUpdated);
    // The cast brings both sides to the same base pointer, so that the comparison is one of object
    // identity.
    if (payload != static_cast<const LRefCountedObject*>(this)) {
        // Another dialog changed the skins: show what they now hold. Its requests are
        // its own business. An announcement that a busy text's idle pass delivers in the
        // middle of this dialog's own update is not taken: it would throw away the edit
        // being applied, which then reaches the skins beside the other one.
        if (announcement && !mUpdating && dynamic_cast<const LControlEditDlg*>(payload) != nullptr &&
            mWorkingDescriptorRCPtr)
            UpdateControlInfo(mWorkingDescriptorRCPtr);
        return 0;
    }
    const bool reload = IdIs(notificationRCPtr, kUpdateReskinAndReload);
    // The announcement posted at the end of this method carries this dialog as payload and stops
    // here. If it were taken as a request, every update would set off the next one.
    if (announcement || (!reload && !IdIs(notificationRCPtr, kUpdateAndReskin)) || !mWorkingDescriptorRCPtr)
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    // A reload replaces mWorkingDescriptorRCPtr before this method ends. The local pointer keeps
    // the old object alive, so the reference taken from it stays valid.
    const RCPtr<LControlDescriptor> workingRCPtr = mWorkingDescriptorRCPtr;
    LControlDescriptor& working = *workingRCPtr;
    const bool wasUpdating = mUpdating;
    mUpdating = true;

    // The panels write into a copy so that the working descriptor still holds the old positions
    // for the comparison in the loop. It receives the new layout only when every panel has been
    // read.
    RCPtr<LLayoutDescriptor> layoutRCPtr =
        working.GetLayout() ? LLayoutDescriptor::CreateCopy(*working.GetLayout()) : RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
    LLayoutDescriptor& layout = *layoutRCPtr;
    const RCPtr<LSizeOrPositionPanel> positionPanels[2] = {mXPositionPanelRCPtr, mYPositionPanelRCPtr};
    const RCPtr<LSizeOrPositionPanel> sizePanels[2] = {mXSizePanelRCPtr, mYSizePanelRCPtr};
    const RCPtr<LSizeOrPositionPanel> minPanels[2] = {mXMinPanelRCPtr, mYMinPanelRCPtr};
    const RCPtr<LSizeOrPositionPanel> maxPanels[2] = {mXMaxPanelRCPtr, mYMaxPanelRCPtr};
    bool positionEdited[2] = {false, false};
    // A panel in another mode refuses its read and leaves the record as it was.
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (positionPanels[axis])
            positionPanels[axis]->GetPosition(layout.position[axis], layout.docked[axis]);
        // Each axis is judged on its own, since a top-level window is moved only along the edited
        // ones. With no earlier layout to compare with, both count as edited.
        if (!working.GetLayout() || !SamePosition(working.GetLayout()->position[axis], layout.position[axis]))
            positionEdited[axis] = true;
        if (sizePanels[axis])
            sizePanels[axis]->GetSize(layout.size[axis]);
        if (minPanels[axis])
            minPanels[axis]->GetMinMaxSize(layout.minSize[axis]);
        if (maxPanels[axis])
            maxPanels[axis]->GetMinMaxSize(layout.maxSize[axis]);
    }
    if (mVisibleButtonRCPtr)
        layout.visible = mVisibleButtonRCPtr->GetValue() >= 0.5;
    if (mEnabledButtonRCPtr)
        layout.enabled = mEnabledButtonRCPtr->GetValue() >= 0.5;
    if (mClipButtonRCPtr)
        layout.clip = mClipButtonRCPtr->GetValue() >= 0.5;
    if (mScaledButtonRCPtr)
        layout.isScaled = mScaledButtonRCPtr->GetValue() >= 0.5;
    working.SetLayout(layoutRCPtr);

    if (mFontPanelRCPtr) {
        RCPtr<LFontDescriptor> fontRCPtr;
        // Starts from the present setting. If the panel refuses its read or gives no font, neither
        // the font nor the inheritance flag is changed.
        bool inherits = working.GetFontInheritsFromParent();
        if (mFontPanelRCPtr->GetFont(fontRCPtr, inherits) >= 0 && fontRCPtr) {
            working.SetFont(fontRCPtr);
            working.SetFontInheritsFromParent(inherits);
        }
    }

    const int32_t slot = mSelectedLookComboRCPtr ? mSelectedLookComboRCPtr->GetSelectedIndex() : -1;
    const RCPtr<LSkinDescriptor>& skinRCPtr = working.GetControlSkin();
    if (slot >= 0 && mOriginalLookPanelRCPtr && skinRCPtr && skinRCPtr->GetLooks() &&
        static_cast<uint32_t>(slot) < skinRCPtr->GetLookCount()) {
        RCPtr<LLookDescriptor> lookRCPtr;
        // The order matters: the original panel builds the look, then the override panel adds its
        // values to that same object. The finished look replaces the slot in the working copy's
        // skin, and CommitWorkingDescriptor carries it to the skins. Nothing is replaced when no
        // slot is selected, the slot is beyond the look count or the build fails.
        if (mOriginalLookPanelRCPtr->BuildLookDescriptor(lookRCPtr) >= 0 && lookRCPtr) {
            if (mOverrideLookPanelRCPtr)
                mOverrideLookPanelRCPtr->GetOverrides(lookRCPtr);
            (*skinRCPtr->GetLooks())[static_cast<uint32_t>(slot)] = lookRCPtr;
            // The combo's own notification is ignored: the updating flag is set here.
            if (lookRCPtr->GetBase())
                ControlEditDetail::SelectExactOrShow(mLookNameComboRCPtr, lookRCPtr->GetBase()->GetName());
        }
    }

    // A table without entries is no table: the skins keep none rather than an empty one.
    Array<LStringTable::IdAndText> strings;
    if (mStringTableRCPtr)
        mStringTableRCPtr->GetAllStrings(strings);
    // The dialog goes on holding the empty table in its member, so an entry added to it later is
    // picked up by the next update. The same holds for the create parameters.
    working.SetStringTable(strings.GetCount() > 0 ? mStringTableRCPtr : RCPtr<LStringTable>());
    const bool hasParams = mCreateParamTableRCPtr && !mCreateParamTableRCPtr->GetParams().empty();
    working.SetCreateParams(hasParams ? mCreateParamTableRCPtr : RCPtr<LCreateParamTable>());

    bool committed = false;
    uint32_t count = 0;
    {
        LAppBusyIndicator busy(QSW("Loading Skin..."));
        const RCPtr<LRootWindow> windowRCPtr =
            mEditedControlRCPtr ? mEditedControlRCPtr->GetRootWindow() : RCPtr<LRootWindow>();
        if (windowRCPtr) {
            IWindowOSServices* services = windowRCPtr->GetWindowServices();
            // Only a window that is active now is deactivated for the change, and the same flag
            // decides whether focus is restored afterwards. A window in the background is thus not
            // given focus by an edit.
            const bool deactivated = services != nullptr && services->IsActive();
            if (deactivated)
                windowRCPtr->OnWindowDeactivated();
            // Only a control without a parent that is also its window's root moves the window. The
            // position of any other control takes effect through ApplyDescriptor alone.
            if ((positionEdited[0] || positionEdited[1]) && !mEditedControlRCPtr->GetParent() &&
                windowRCPtr->GetRootControl().Get() == mEditedControlRCPtr.Get())
                MoveTopLevelWindow(*windowRCPtr, layoutRCPtr, positionEdited);
            // The running control is tried first and the skins are written only if it accepts the
            // descriptor. If it refuses, the skins keep their old values and the title gets a
            // count of 0.
            if (mEditedControlRCPtr->ApplyDescriptor(mWorkingDescriptorRCPtr) >= 0) {
                count = CommitWorkingDescriptor();
                committed = true;
            }
            const IntPoint size = windowRCPtr->GetWindowSize();
            windowRCPtr->InvalidateRect(0, 0, size.x, size.y);
            if (deactivated)
                windowRCPtr->RestoreFocus();
        } else {
            if (mEditedControlRCPtr) {
                // Its window is gone: the dialog goes on editing the descriptor alone.
                mEditedControlRCPtr = nullptr;
                WriteInfoLabel(mControlInfoLabelRCPtr, mWorkingDescriptorRCPtr, WString(kNoRuntimeControl));
            }
            count = CommitWorkingDescriptor();
            committed = true;
        }

        CollectChildNames(mWorkingDescriptorRCPtr, mChildNames);
        RebuildChildMenu(*this, mMainMenuRCPtr, mWorkingDescriptorRCPtr);
        UpdateTitle(committed ? count : 0);
        // Runs while the updating flag is still set, so refilling the panels from the skins does
        // not start further updates.
        if (reload)
            UpdateControlInfo(mWorkingDescriptorRCPtr);
    }
    mUpdating = wasUpdating;

    // Posted last, when the skins hold the result and the flag is back to its old value. Other
    // open dialogs answer by reloading their own control from the skins, which keeps edits made in
    // one dialog from being overwritten by stale copies in another.
    if (const NotificationCenterRCPtr centerRCPtr = GetApplicationNotificationCenter())
        centerRCPtr->Post(LNotification::Create(kDescriptorUpdated, RCPtr<LRefCountedObject>(this)));
    return 0;
}

NHRESULT LControlEditDlg::OnAppEditsExported(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    // The exported state becomes the new reference, so this dialog no longer counts as edited. The
    // list of closed dialogs' edits is emptied too, because those edits are in the skins that were
    // exported.
    TakeReferenceCopy();
    PendingEdits& edits = ThePendingEdits();
    edits.pending = false;
    edits.names.RemoveAll();
    return 1;
}

NHRESULT LControlEditDlg::OnDialogClosing(const NotificationDistributorRCPtr&,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    const RCPtr<LCancelArgs> argsRCPtr =
        notificationRCPtr ? RCPtr<LCancelArgs>::Downcast(notificationRCPtr->GetPayload()) : RCPtr<LCancelArgs>();
    // The answer about closing travels in the cancel arguments. With any other payload there is
    // nothing to set, so no question is asked and nothing is recorded.
    if (!argsRCPtr)
        return 1;
    PendingEdits& edits = ThePendingEdits();
    const bool differs = mWorkingDescriptorRCPtr && !mWorkingDescriptorRCPtr->IsEqual(mReferenceDescriptorRCPtr.Get());
    // While other edit dialogs are open, this one closes without a question. Its name goes into
    // the shared list below, and the last dialog to close asks for all of them together.
    if (GetControlEditDialogCount() != 1) {
        argsRCPtr->SetCancel(false);
    } else if (differs || edits.pending) {
        // The last dialog asks even when it has no edits of its own, as long as closed dialogs
        // left some. Its own name comes first, followed by the recorded ones, each on a new line.
        WString text(QSW("There are have been edits to this controls: "));
        if (differs) {
            text.Append(QSW("\n"));
            text.Append(GetName());
        }
        for (uint32_t index = 0; index < edits.names.GetCount(); ++index) {
            text.Append(QSW("\n"));
            text.Append(edits.names[index]);
        }
        text.Append(QSW("Would you like to save the Skin file ? "));
        LFrameworkApp* app = LFrameworkApp::GetInstance();
        // An answer of 2 keeps the dialog open, 6 exports the skin files and 7 closes without
        // exporting. With no application to show the box, 2 is assumed, so unsaved edits are not
        // dropped unasked.
        const int32_t answer = app != nullptr ? app->ShowMessageBox(text, WString(QSW("Save Changes ")), 3) : 2;
        if (answer == 2) {
            argsRCPtr->SetCancel(true);
        } else if (answer == 6) {
            // Determined before the export, so that the choice of message rests on what was open
            // when the export was attempted.
            const bool editorOpen = static_cast<bool>(FindOpenAppEditDialog());
            if (ExportOpenAppEditor() < 0) {
                // Nothing was written: the edits must not look saved, so the dialog stays.
                // An open editor has already said why its export failed.
                if (app != nullptr && !editorOpen)
                    app->ShowMessageBox(WString(QSW("The skin files could not be written: no application editor is "
                                                    "open. Open the application editor to save the edits.")),
                                        WString(QSW("Save Changes ")), 16);
                argsRCPtr->SetCancel(true);
            } else {
                argsRCPtr->SetCancel(false);
            }
        } else if (answer == 7) {
            argsRCPtr->SetCancel(false);
        }
    }
    // A cancelled close records nothing: the dialog stays open and can still compare its working
    // copy with the reference the next time it is closed.
    if (!argsRCPtr->IsCancelled() && differs) {
        edits.pending = true;
        edits.names.Add(GetName());
    }
    return 1;
}

} // namespace QS
