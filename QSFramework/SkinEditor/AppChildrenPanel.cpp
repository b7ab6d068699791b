/*
 * Lists the top-level controls of one application skin and edits that skin's descriptor array
 * directly. SetAppSkin stores the skin and fills the rows; Refill calls it again after an edit.
 * The buttons and the context menu start from the selected row, take the control's name from it
 * and look the descriptor up by that name. An edit changes the array first, then sends the change
 * notification, then refills the list. Initialize must have succeeded before any of this works,
 * which mComplete records.
 */
#include "QSFramework/SkinEditor/AppChildrenPanel.h"

#include <algorithm>
#include <stdexcept>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/SkinEditor/AddEditControlDlg.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/ChildControlSkin.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/SkinEditor/PanelChildren.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "QSFramework/Utilities/Storage/StringArray.h"
#include "QSFramework/Utilities/Storage/TextTemplate.h"

namespace QS {

namespace {

using namespace EditorIds;
using namespace PanelChildren;

const WChar* const kGotoControl = QSW("NID_MENU_GOTO_CONTROL");

// These positions must match the order in which SetAppSkin adds the cells, since SelectedName and
// AddOrEdit read the texts back by column.
constexpr uint32_t kClassColumn = 0;
constexpr uint32_t kNameColumn = 1;

// The source lines that a context-menu command which cannot be entered names in its
// Failed Result: one for a menu item, one for an item of a sub-menu. Tools that read
// the editor's failure reports key on them.
constexpr int kMenuItemEntryLine = 67;
constexpr int kSubMenuItemEntryLine = 74;

} // namespace

LAppChildrenPanel::LAppChildrenPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name)
{
}

LAppChildrenPanel::~LAppChildrenPanel() = default;

void LAppChildrenPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                            const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LAppChildrenPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LAppChildrenPanel::Initialize()
{
    const Result result = LPanel::Initialize();
    if (Failed(result))
        return result;
    try {
        mHandlerRCPtr = new LNotificationHandler<LAppChildrenPanel>(this);
        BindChildren();
        mListRCPtr->SetColumnHeaderText(kClassColumn, WString(QSW("Control Class")));
        mListRCPtr->SetColumnHeaderText(kNameColumn, WString(QSW("Control Name")));
        // The three buttons share one handler, which tells them apart by the sender.
        for (const RCPtr<LButton>& buttonRCPtr : {mAddRCPtr, mEditRCPtr, mRemoveRCPtr})
            mHandlerRCPtr->RegisterForNotification(&LAppChildrenPanel::OnButtonClick, buttonRCPtr, kLeftClick, 0);
        mHandlerRCPtr->RegisterForNotification(&LAppChildrenPanel::OnSelectionChange, mListRCPtr, kSelectionChange, 0);
        mHandlerRCPtr->RegisterForNotification(&LAppChildrenPanel::OnItemRightClick, mListRCPtr, kItemRightClick, 0);
        // A command that cannot be entered raises Failed Result, which is no runtime
        // error: it leaves Initialize for the creator to see.
        SetUpContextMenu();
    } catch (const std::runtime_error&) {
        // The panel stays incomplete on this path: mComplete is still false, so SetAppSkin and the
        // handlers turn back before they touch a child that may be unbound.
        return QS_E_FAIL;
    }
    // Set only after the children, the handlers and the menu are in place. EnableButtons uses the
    // list and two buttons without a test, so it too has to wait until here.
    mComplete = true;
    EnableButtons();
    return QS_S_OK;
}

void LAppChildrenPanel::BindChildren()
{
    const RCPtr<LControl> selfRCPtr(this);
    mListRCPtr = BindChild<LMultiColumnListBox>(selfRCPtr, QSW("multiColumnListBox"));
    // Every row shows a class and a name, each under its heading.
    THROW_IF_NULL(mListRCPtr->GetColumn(kNameColumn), "Child Control Not Found");
    THROW_IF_NULL(mListRCPtr->GetColumnHeader(kNameColumn), "Child Control Not Found");
    mAddRCPtr = BindChild<LButton>(selfRCPtr, QSW("buttonAddChild"));
    mEditRCPtr = BindChild<LButton>(selfRCPtr, QSW("buttonEditChild"));
    mRemoveRCPtr = BindChild<LButton>(selfRCPtr, QSW("buttonRemoveChild"));
}

void LAppChildrenPanel::SetUpContextMenu()
{
    RCPtrArray<LMenuDescriptor> menus;
    CreateMenuDescriptorsFromStrings(menus);
    // Anything but exactly one menu leaves the panel without a context menu and without commands.
    // That is no failure: Initialize still succeeds, and a right click then just selects the row.
    if (menus.GetCount() != 1)
        return;
    const RCPtr<LMenuDescriptor> menuRCPtr = menus[0];
    SetContextMenuDescriptor(menuRCPtr);
    // Enters one command under its id. The line argument is reported as the place of the failure
    // instead of the real source line, so the two callers stay distinguishable although they share
    // this code.
    auto enter = [this](const RCPtr<LMenuItemDescriptor>& itemRCPtr, int line) {
        // A separator carries no command.
        if (!itemRCPtr || itemRCPtr->IsSeparator())
            return;
        const Result entered =
            mHandlerRCPtr->RegisterForAnyNotification(&LAppChildrenPanel::OnContextMenuItem,
                                                      itemRCPtr->GetCommandId().GetString());
        if (Failed(entered))
            Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(entered),
                                 Detail::ThrowSite{__PRETTY_FUNCTION__, Detail::SourcePath(__FILE__), line});
    };
    for (uint32_t i = 0; i < menuRCPtr->GetItemCount(); ++i) {
        const RCPtr<LMenuItemDescriptor> itemRCPtr = menuRCPtr->GetItem(i);
        if (!itemRCPtr)
            continue;
        // An item without sub-items is itself a command. One that has them merely opens a
        // sub-menu, so its sub-items are entered in its place, one level deep.
        if (itemRCPtr->GetItemCount() == 0) {
            enter(itemRCPtr, kMenuItemEntryLine);
            continue;
        }
        for (uint32_t j = 0; j < itemRCPtr->GetItemCount(); ++j)
            enter(itemRCPtr->GetItem(j), kSubMenuItemEntryLine);
    }
}

// --- The list ------------------------------------------------------------------------

Result LAppChildrenPanel::SetAppSkin(const RCPtr<LAppSkin>& skinRCPtr)
{
    if (!skinRCPtr)
        return QS_E_INVALIDARG;
    if (!mComplete)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    // Emptying the list and selecting a row can both report a selection change. While this flag is
    // up OnSelectionChange leaves the buttons alone, and the single EnableButtons call at the end
    // sets them.
    LFlagScope updating(mUpdating);
    // The list forgets its selected row when it is emptied; a refill of the same skin
    // keeps the row the user is on (or the last one when the rows became fewer).
    const int32_t kept = skinRCPtr.Get() == mSkinRCPtr.Get() ? mListRCPtr->GetSelectedIndex() : -1;
    mSkinRCPtr = skinRCPtr;
    mListRCPtr->RemoveAllRows();
    const RCPtrArray<LControlDescriptor>& descriptors = skinRCPtr->GetDescriptors();
    for (uint32_t i = 0; i < descriptors.GetCount(); ++i) {
        // A null descriptor gets no row, so from there on row numbers fall behind descriptor
        // indexes. With a null at index 1, the descriptor at index 2 is shown in row 1. This is
        // why edits look a control up by name and never use the row as an index.
        if (!descriptors[i])
            continue;
        LMultiColumnListBox::CellArray cells;
        cells.Add(CreateStringTag(descriptors[i]->GetClassName()));
        cells.Add(CreateStringTag(descriptors[i]->GetName()));
        mListRCPtr->InsertRow(static_cast<uint32_t>(mListRCPtr->GetRowCount()), cells);
    }
    const int32_t rows = mListRCPtr->GetRowCount();
    if (rows > 0) {
        // Clamps the old row into the new range. With three rows left, a kept row 4 becomes min(4,
        // 2) = 2, while -1, which stands for another skin or no selection, becomes row 0.
        const int32_t row = std::min(std::max(kept, 0), rows - 1);
        mListRCPtr->SetSelection(row, row, true);
    }
    EnableButtons();
    return QS_S_OK;
}

void LAppChildrenPanel::Refill()
{
    if (mSkinRCPtr)
        SetAppSkin(mSkinRCPtr);
}

void LAppChildrenPanel::EnableButtons()
{
    // Edit and remove need a row to act on; the add button is left as it is, since it works on an
    // empty list too.
    const bool selected = mListRCPtr->GetSelectedIndex() >= 0;
    mEditRCPtr->SetEnabled(selected);
    mRemoveRCPtr->SetEnabled(selected);
}

void LAppChildrenPanel::NotifyValueChange()
{
    // The notification carries no payload, so a listener that wants to know what changed has to
    // look at the skin.
    Distribute(LNotification::Create(kValueChange, nullptr));
}

int32_t LAppChildrenPanel::FindControlIndex(const WString& name) const
{
    if (!mSkinRCPtr)
        return -1;
    const RCPtrArray<LControlDescriptor>& descriptors = mSkinRCPtr->GetDescriptors();
    // Counts down with i one above the index, so the unsigned counter can stop at 0 without
    // wrapping: three descriptors are tried as 2, 1, 0. The result is an index into the descriptor
    // array, not a row.
    for (uint32_t i = descriptors.GetCount(); i > 0; --i) {
        if (descriptors[i - 1] && descriptors[i - 1]->GetName().Equals(name))
            return static_cast<int32_t>(i - 1);
    }
    return -1;
}

WString LAppChildrenPanel::SelectedName() const
{
    const int32_t row = mListRCPtr->GetSelectedIndex();
    // An empty result can mean no selection or a control with an empty name, so callers that must
    // tell these apart test the selected index themselves.
    return row >= 0 ? mListRCPtr->GetCellText(kNameColumn, static_cast<uint32_t>(row)) : WString();
}

// --- Handlers --------------------------------------------------------------------------

NHRESULT LAppChildrenPanel::OnButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                          const ConstNotificationRCPtr&)
{
    if (!mComplete || !mSkinRCPtr)
        return 1;
    // Both paths below can open a modal window, during which other code may let go of the panel;
    // this reference keeps it alive until the click is handled.
    RCPtr<LControl> holdRCPtr(this);
    if (IsFrom(distributorRCPtr, mRemoveRCPtr.Get()))
        Remove();
    else if (IsFrom(distributorRCPtr, mEditRCPtr.Get()))
        AddOrEdit(true);
    else if (IsFrom(distributorRCPtr, mAddRCPtr.Get()))
        AddOrEdit(false);
    return 1;
}

NHRESULT LAppChildrenPanel::OnSelectionChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    // A refill sets the buttons once it is done.
    if (mComplete && !mUpdating)
        EnableButtons();
    return 0;
}

NHRESULT LAppChildrenPanel::OnItemRightClick(const NotificationDistributorRCPtr&,
                                             const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!mComplete)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LMultiColumnListBox::CellIndexParam> cellRCPtr =
        notificationRCPtr ? RCPtr<LMultiColumnListBox::CellIndexParam>::Downcast(
                                RCPtr<LRefCountedObject>(notificationRCPtr->GetPayload()))
                          : RCPtr<LMultiColumnListBox::CellIndexParam>();
    // The second number of the pair is the row. A click outside the rows keeps the current
    // selection, and the menu still opens for that.
    if (cellRCPtr && cellRCPtr->second >= 0 && cellRCPtr->second < mListRCPtr->GetRowCount()) {
        mListRCPtr->SetSelection(cellRCPtr->second, cellRCPtr->second, true);
        EnableButtons();
    }
    if (GetContextMenuDescriptor())
        ShowContextMenu(GetContextMenuDescriptor());
    return 1;
}

NHRESULT LAppChildrenPanel::OnContextMenuItem(const NotificationDistributorRCPtr&,
                                              const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!mComplete || !notificationRCPtr)
        return 1;
    // The activated item names the command; a notification that comes without one is
    // taken by its own id.
    WString command(notificationRCPtr->GetId());
    const RCPtr<LMenuActivationParam> activationRCPtr =
        RCPtr<LMenuActivationParam>::Downcast(RCPtr<LRefCountedObject>(notificationRCPtr->GetPayload()));
    // When the payload names a menu, the item at the given position decides the command and
    // replaces the notification's own id. A position outside the menu, or a null item there, ends
    // the handling without a command.
    if (activationRCPtr && activationRCPtr->GetMenu()) {
        const int32_t index = activationRCPtr->GetValue();
        if (index < 0 || static_cast<uint32_t>(index) >= activationRCPtr->GetMenu()->GetItemCount())
            return 1;
        const RCPtr<LMenuItemDescriptor> itemRCPtr = activationRCPtr->GetMenu()->GetItem(static_cast<uint32_t>(index));
        if (!itemRCPtr)
            return 1;
        command = itemRCPtr->GetCommandId();
    }
    // Past the test below one of the two is true, so gotoControl alone tells them apart. It is
    // handed on as the last argument of OpenChildEditor, the only point where the two commands
    // differ.
    const bool gotoChild = command.Equals(kGotoChild);
    const bool gotoControl = command.Equals(kGotoControl);
    if (!gotoChild && !gotoControl)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const WString name = SelectedName();
    if (mListRCPtr->GetSelectedIndex() < 0)
        return 1;
    if (const RCPtr<LAppEditDlg> editorRCPtr = RCPtr<LAppEditDlg>::Downcast(GetRootControl())) {
        RCPtr<LControlEditDlg> dialogRCPtr;
        // The editor says nothing of a control it cannot open; neither does the menu.
        (void)editorRCPtr->OpenChildEditor(dialogRCPtr, name, gotoControl);
    }
    return 1;
}

// --- Edits -----------------------------------------------------------------------------

void LAppChildrenPanel::Remove()
{
    if (mListRCPtr->GetSelectedIndex() < 0)
        return;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return;
    const WString name = SelectedName();
    // The name comes from a skin document: it fills the question, never formats it.
    const WString question = FillTextTemplate(WString(QSW("Are you sure you want to remove Control: %s")),
                                              {TemplateArgument::String(name)});
    if (app->ShowMessageBox(question, WString(QSW("Remove Control")), kMessageBoxYesNo) != kAnswerYes)
        return;
    // Looked up only after the question is answered, because the skin may have changed while the
    // box was open. If the control is already gone, the list is brought up to date and no change
    // is reported.
    const int32_t index = FindControlIndex(name);
    if (index < 0) {
        Refill();
        return;
    }
    RCPtr<LControlDescriptor> removedRCPtr;
    mSkinRCPtr->GetDescriptors().RemoveItem(static_cast<uint32_t>(index), removedRCPtr);
    NotifyValueChange();
    Refill();
}

// Adding and editing share one path: gather the names in use, run the dialog, build the control's
// skin, then change the found descriptor or append a new one. Every exit before that last step, a
// cancelled dialog included, leaves the skin untouched. OnButtonClick has already made sure that a
// skin is set.
void LAppChildrenPanel::AddOrEdit(bool edit)
{
    // Nothing to edit without a row: no dialog opens.
    if (edit && mListRCPtr->GetSelectedIndex() < 0)
        return;
    RCPtr<LRootWindow> windowRCPtr;
    const RCPtr<LAddEditControlDlg> dialogRCPtr =
        CreateModalEditorDialog<LAddEditControlDlg>(windowRCPtr, WString(QSW("dialogAddEditChildControl")));
    if (!dialogRCPtr)
        return;

    // Holds every name in the skin; in an edit that includes the name of the control being edited,
    // which Setup receives separately.
    StringArrayT<WChar, char> names;
    const RCPtrArray<LControlDescriptor>& descriptors = mSkinRCPtr->GetDescriptors();
    for (uint32_t i = 0; i < descriptors.GetCount(); ++i) {
        if (descriptors[i])
            names.Add(descriptors[i]->GetName());
    }
    // Keeps the name as it was before the dialog, since after a rename in the dialog the
    // descriptor can still be found only under the old one.
    WString formerName;
    if (edit) {
        const uint32_t row = static_cast<uint32_t>(mListRCPtr->GetSelectedIndex());
        formerName = mListRCPtr->GetCellText(kNameColumn, row);
        dialogRCPtr->Setup(mListRCPtr->GetCellText(kClassColumn, row), formerName);
        // The control's own skin is offered first, so OK alone keeps it.
        const int32_t index = FindControlIndex(formerName);
        if (index >= 0 && descriptors[static_cast<uint32_t>(index)]->GetControlSkin())
            dialogRCPtr->SelectSkin(descriptors[static_cast<uint32_t>(index)]->GetControlSkin()->GetSkinName());
    }
    dialogRCPtr->SetExistingNames(names);
    if (dialogRCPtr->RunModal() != LDialog::kResultOK)
        return;
    WString className;
    WString controlName;
    WString chosenSkin;
    if (Failed(dialogRCPtr->GetClassAndName(className, controlName)))
        return;
    dialogRCPtr->GetSelectedSkin(chosenSkin);

    RCPtr<LSkinDescriptor> controlSkinRCPtr = MakeChildControlSkin(className, controlName, chosenSkin);
    // A chosen skin that went from the registry meanwhile: a skin of the control's own
    // rather than none, so the control can still be made.
    if (!controlSkinRCPtr)
        controlSkinRCPtr = MakeChildControlSkin(className, controlName, WString());

    if (edit) {
        // Searched again rather than reusing the index from before the dialog, which could be out
        // of date by now. When the control has gone, nothing is edited, but the notification and
        // the refill still follow.
        const int32_t index = FindControlIndex(formerName);
        if (index >= 0) {
            // The descriptor is changed in place and so keeps its index. The refill therefore
            // shows it in the same row, which stays selected.
            const RCPtr<LControlDescriptor> editedRCPtr = descriptors[static_cast<uint32_t>(index)];
            editedRCPtr->SetClassName(className);
            editedRCPtr->Rename(controlName);
            if (controlSkinRCPtr)
                editedRCPtr->Assign(controlSkinRCPtr);
        }
    } else {
        // The new descriptor is given a layout and its skin before it joins the array, so
        // listeners never meet it half built. It goes to the end, and the refill keeps the earlier
        // selection: with three rows and row 1 selected, the new control appears in row 3 and row
        // 1 stays selected.
        RCPtr<LControlDescriptor> addedRCPtr(new LControlDescriptor(className, controlName, mSkinRCPtr->GetSkinName()));
        addedRCPtr->SetLayout(RCPtr<LLayoutDescriptor>(new LLayoutDescriptor));
        if (controlSkinRCPtr)
            addedRCPtr->Assign(controlSkinRCPtr);
        mSkinRCPtr->GetDescriptors().Add(addedRCPtr);
    }
    // Sent after every dialog that gets this far, even if the user pressed OK without changing a
    // thing.
    NotifyValueChange();
    Refill();
}

} // namespace QS
