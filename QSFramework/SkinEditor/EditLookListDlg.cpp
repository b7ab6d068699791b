/*
 * The rows themselves are the working state here. Each edit reads them back into a fresh list with
 * BuildRowList, alters that list and refills all rows through FillRows. The list given to
 * SetLookList is kept only to be compared with the rows and handed back, so no edit writes into
 * it. Buttons and context-menu commands end in the same InsertLook, RemoveSelectedLook and
 * CopyLook. Initialize has to bind the list child before rows can be filled or read.
 */
#include "QSFramework/SkinEditor/EditLookListDlg.h"

#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/SkinEditor/PanelChildren.h"
#include "QSFramework/Utilities/Storage/Array.h"

namespace QS {

namespace {

// Both shown and compared: FillRows puts this text in a cell and BuildRowList recognises an empty
// slot by it, so the two must keep using one constant.
const WChar* const kNoLookText = QSW("< No Look Defined >");
const WChar* const kInsertLookId = QSW("NID_INSERT_LOOK_REQ");
const WChar* const kRemoveLookId = QSW("NID_REMOVE_LOOK_REQ");
const WChar* const kCopyToLookId = QSW("NID_COPY_TO_LOOK_REQ");
const WChar* const kCopyFromLookId = QSW("NID_COPY_FROM_LOOK_REQ");

// These follow the order in which FillRows adds the two cells of a row; a change there must be
// made here too.
constexpr uint32_t kLabelColumn = 0;
constexpr uint32_t kChoiceColumn = 1;

// The second cell of a row: the row's choices, named by the one shown. It remembers the
// entry the row was filled from, so a row the user left alone hands back that very entry
// with its overrides, where a rebuild from the name would lose them.
class LookChoiceCell : public ItemObjectArray {
public:
    // The text goes in twice: to the base as the name a new choice replaces, and to mShown as the
    // fixed value to compare with.
    LookChoiceCell(const WString& shown, const RCPtr<LLookDescriptor>& entryRCPtr)
        : ItemObjectArray(shown), mShown(shown), mEntryRCPtr(entryRCPtr)
    {
    }

    // Only the text counts, so a user who picks another look and then returns to the first one
    // still gets the original entry back.
    bool IsUnchanged() const { return GetName().Equals(mShown); }
    const RCPtr<LLookDescriptor>& GetEntry() const { return mEntryRCPtr; }

private:
    WString mShown;
    RCPtr<LLookDescriptor> mEntryRCPtr;
};

// Compares entry objects by identity and position, not by content: a copy with equal overrides
// differs, and so does {B, A} from {A, B}.
bool HoldsSameEntries(const LookDescriptorList& a, const LookDescriptorList& b)
{
    // Equal counts come first, so that one index is valid in both lists below.
    if (a.GetCount() != b.GetCount())
        return false;
    for (uint32_t i = 0; i < a.GetCount(); ++i) {
        if (a[i].Get() != b[i].Get())
            return false;
    }
    return true;
}

} // namespace

LEditLookListDlg::LEditLookListDlg(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LEditLookListDlg::~LEditLookListDlg() = default;

void LEditLookListDlg::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    // Until initialisation is done, notifications go straight to the dialog; afterwards a
    // handler's answer other than NH_FORWARD_TO_BASE ends the matter here.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LDialog::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LEditLookListDlg::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LDialog::Detach(distributorRCPtr, id);
}

Result LEditLookListDlg::Initialize()
{
    const Result result = LDialog::Initialize();
    if (Failed(result))
        return result;
    mHandlerRCPtr = new LNotificationHandler<LEditLookListDlg>(this);
    if (!mHandlerRCPtr)
        return QS_E_FAIL;

    // These references may stay empty. Methods that need the list test it themselves or stop at
    // GetSelectedRow, which answers -1 without it.
    mAddButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonAddLook")));
    mRemoveButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonRemoveLook")));
    mListRCPtr = RCPtr<LMultiColumnListBox>::Downcast(GetChild(QSW("multiColumnListBoxLooksLookNames")));

    // A child the layout lacks has nothing to register; the registration refuses it.
    mHandlerRCPtr->RegisterForNotification(&LEditLookListDlg::OnButtonClick, mAddButtonRCPtr, QSW("NID_LEFT_CLICK"),
                                           0);
    mHandlerRCPtr->RegisterForNotification(&LEditLookListDlg::OnButtonClick, mRemoveButtonRCPtr,
                                           QSW("NID_LEFT_CLICK"), 0);
    mHandlerRCPtr->RegisterForNotification(&LEditLookListDlg::OnItemRightClick, mListRCPtr,
                                           QSW("NID_ITEM_RIGHT_CLICK"), 0);
    // The context menu's popup sends its commands to the dialog without a distributor.
    for (const WChar* id : {kInsertLookId, kRemoveLookId, kCopyToLookId, kCopyFromLookId})
        mHandlerRCPtr->RegisterForAnyNotification(&LEditLookListDlg::OnMenuCommand, id);
    return result;
}

// --- Rows ------------------------------------------------------------------------------------

Result LEditLookListDlg::SetLookList(const RCPtr<LookDescriptorList>& lookListRCPtr,
                                     const RCPtr<LControl>& labellingControlRCPtr)
{
    // The argument is checked before the list child, so a missing look list is QS_E_INVALIDARG
    // even in a layout without the child.
    if (!lookListRCPtr)
        return QS_E_INVALIDARG;
    if (!mListRCPtr)
        return QS_E_FAIL;
    mGivenListRCPtr = lookListRCPtr;
    // Set before the fill because FillRows asks this control for the row labels; it is kept
    // because each later refill asks again.
    mLabellingControlRCPtr = labellingControlRCPtr;
    return FillRows(*lookListRCPtr);
}

// Rebuilds every row and leaves row 0 selected, so a caller that wants another selection has to
// set it afterwards.
Result LEditLookListDlg::FillRows(const LookDescriptorList& looks)
{
    if (!mListRCPtr)
        return QS_E_FAIL;
    // Keeps the dialog alive until the method returns, whatever the calls on the list set off.
    RCPtr<LControl> holdRCPtr(this);
    LMultiColumnListBox& list = *mListRCPtr;
    // Dropping the old cells does not lose their entries, since `looks` holds references of its
    // own.
    list.RemoveAllRows();

    Array<WString> names;
    LLookDescriptorBase::GetNames(names, false);
    const WString noLook(kNoLookText);

    const uint32_t count = looks.GetCount();
    list.SetRowCount(count);
    // The test runs before the decrement, so the unsigned index cannot wrap: a count of 3 visits
    // 2, 1, 0 and a count of 0 visits nothing.
    for (uint32_t i = count; i-- > 0;) {
        const RCPtr<LLookDescriptor>& entryRCPtr = looks[i];
        WString shown;
        // An entry without a base is treated like an empty one. In row 0 it is shown under the
        // first registered name, but the cell still remembers the entry itself, so a row merely
        // displayed this way is not turned into that look.
        if (entryRCPtr && entryRCPtr->GetBase())
            shown = entryRCPtr->GetBase()->GetName();
        else if (i == 0 && names.GetCount() > 0)
            shown = names[0];
        else
            // Row 0 without any registered look has nothing better to show.
            shown = noLook;

        RCPtr<LookChoiceCell> choicesRCPtr(new LookChoiceCell(shown, entryRCPtr));
        // Row 0 must name a look: a control's first look is the one it falls back on.
        if (i != 0)
            choicesRCPtr->Add(CreateStringTag(noLook));
        for (uint32_t n = 0; n < names.GetCount(); ++n)
            choicesRCPtr->Add(CreateStringTag(names[n]));

        // Labels belong to the position, not to the entry, so an inserted or removed row relabels
        // those below it. Without a labelling control, row 3 reads "Look Index 03:".
        const WString label = mLabellingControlRCPtr ? mLabellingControlRCPtr->GetLookName(i)
                                                     : WString::Format(QSW("Look Index %02u:"), i);
        LMultiColumnListBox::CellArray cells;
        cells.Add(CreateStringTag(label));
        cells.Add(RCPtr<LTaggableObject>(choicesRCPtr));
        list.SetRowObjects(i, cells);
    }
    if (list.GetRowCount() > 0)
        list.SetSelection(0, 0, true);
    // The button needs at least two rows; this limit is the button's alone, as RemoveSelectedLook
    // does not check it.
    if (mRemoveButtonRCPtr)
        mRemoveButtonRCPtr->SetEnabled(list.GetRowCount() > 1);
    return QS_S_OK;
}

// Adds exactly one entry per row, empty ones included, so an index in the result is also a row
// number. The editing methods rely on this when they use the selected row as an index.
RCPtr<LookDescriptorList> LEditLookListDlg::BuildRowList() const
{
    RCPtr<LookDescriptorList> looksRCPtr = CreateLookDescriptorList(0, 0);
    if (!mListRCPtr)
        return looksRCPtr;
    const int32_t rows = mListRCPtr->GetRowCount();
    for (int32_t row = 0; row < rows; ++row) {
        const RCPtr<LTaggableObject> cellRCPtr = mListRCPtr->GetCellObject(kChoiceColumn, static_cast<uint32_t>(row));
        const auto* choices = dynamic_cast<const LookChoiceCell*>(cellRCPtr.Get());
        // A cell that is not a LookChoiceCell has no remembered entry and is rebuilt from its text
        // below.
        if (choices != nullptr && choices->IsUnchanged()) {
            looksRCPtr->Add(choices->GetEntry());
            continue;
        }
        // A look chosen anew is a plain entry on it; the no-look text, or a name that
        // is neither registered nor loadable, the empty entry.
        const WString name = GetObjectText(cellRCPtr);
        RCPtr<LLookDescriptor> entryRCPtr;
        if (!name.Equals(kNoLookText))
            entryRCPtr = LLookDescriptor::Create(LLookDescriptorBase::Find(name, true));
        looksRCPtr->Add(entryRCPtr);
    }
    return looksRCPtr;
}

Result LEditLookListDlg::GetLookList(RCPtr<LookDescriptorList>& lookListRCPtr)
{
    if (!mListRCPtr)
        return QS_E_FAIL;
    const RCPtr<LookDescriptorList> rowsRCPtr = BuildRowList();
    // Identity is enough here, because untouched rows return the very entries they were filled
    // from. Inserting a row and removing it again therefore also counts as unchanged.
    const bool unchanged = mGivenListRCPtr && HoldsSameEntries(*rowsRCPtr, *mGivenListRCPtr);
    if (!lookListRCPtr || lookListRCPtr.Get() == mGivenListRCPtr.Get()) {
        // The caller's list is never written into.
        lookListRCPtr = unchanged ? mGivenListRCPtr : rowsRCPtr;
        return QS_S_OK;
    }
    // A different list supplied by the caller stays the same object and only has its contents
    // replaced.
    lookListRCPtr->Assign(*rowsRCPtr);
    return QS_S_OK;
}

// The first selected row, or -1 when there is no selection or no list child; callers use the
// negative value as their single test for both.
int32_t LEditLookListDlg::GetSelectedRow()
{
    if (!mListRCPtr)
        return -1;
    const ArrayBuffer<uint32_t>& rows = mListRCPtr->GetSelectedRows();
    return rows.GetCount() > 0 ? static_cast<int32_t>(rows[0]) : -1;
}

Result LEditLookListDlg::InsertLook()
{
    const int32_t selected = GetSelectedRow();
    if (selected < 0)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LookDescriptorList> looksRCPtr = BuildRowList();
    const uint32_t row = static_cast<uint32_t>(selected);
    if (row >= looksRCPtr->GetCount())
        return QS_E_FAIL;
    // A reference of its own, not an alias into the array that InsertAt is about to shift.
    const RCPtr<LLookDescriptor> entryRCPtr = (*looksRCPtr)[row];
    // Inserting at the row itself equals inserting after it, since both hold the same entry: A, B,
    // C with row 1 selected becomes A, B, B, C.
    looksRCPtr->InsertAt(row, entryRCPtr);
    const Result result = FillRows(*looksRCPtr);
    // FillRows has moved the selection to row 0, so it is put back.
    mListRCPtr->SetSelection(selected, selected, true);
    return result;
}

// With A, B, C and row 1 selected, A, C remain and C becomes selected. Removing row 2 instead
// leaves two rows, the test 2 < 2 fails, and row 0 stays selected.
Result LEditLookListDlg::RemoveSelectedLook()
{
    const int32_t selected = GetSelectedRow();
    if (selected < 0)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LookDescriptorList> looksRCPtr = BuildRowList();
    const uint32_t row = static_cast<uint32_t>(selected);
    if (row >= looksRCPtr->GetCount())
        return QS_E_FAIL;
    RCPtr<LLookDescriptor> removedRCPtr;
    looksRCPtr->RemoveItem(row, removedRCPtr);
    const Result result = FillRows(*looksRCPtr);
    // Past the bottom row the list refuses the selection; the refill's row 0 stays.
    if (row < static_cast<uint32_t>(mListRCPtr->GetRowCount()))
        mListRCPtr->SetSelection(selected, selected, true);
    return result;
}

Result LEditLookListDlg::CopyLook(int32_t sourceRow, int32_t targetRow)
{
    if (!mListRCPtr)
        return QS_E_FAIL;
    const int32_t rows = mListRCPtr->GetRowCount();
    // Checked against the current rows because OnMenuCommand passes a menu item's index on
    // unchecked.
    if (sourceRow < 0 || targetRow < 0 || sourceRow >= rows || targetRow >= rows)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    // Read before the refill, which would replace it with row 0.
    const int32_t selected = GetSelectedRow();
    // After the copy both rows share one entry object. Choosing another look in one of them later
    // leaves the other alone, as BuildRowList makes a new entry for the changed row only.
    const RCPtr<LookDescriptorList> looksRCPtr = BuildRowList();
    (*looksRCPtr)[static_cast<uint32_t>(targetRow)] = (*looksRCPtr)[static_cast<uint32_t>(sourceRow)];
    const Result result = FillRows(*looksRCPtr);
    if (selected >= 0)
        mListRCPtr->SetSelection(selected, selected, true);
    return result;
}

// --- Context menu ----------------------------------------------------------------------------

void LEditLookListDlg::BuildContextMenu(RCPtr<LMenuDescriptor>& menuRCPtr)
{
    // The descriptor is created before the selection is tested, so the caller gets a menu without
    // items, not an empty reference.
    menuRCPtr = new LMenuDescriptor;
    const int32_t selected = GetSelectedRow();
    if (selected < 0)
        return;
    LMenuDescriptor& menu = *menuRCPtr;
    menu.AddItem(menu.GetItemCount(), WString(QSW("Insert After")), WString(kInsertLookId), true, false);
    // Unlike the remove button, the menu removes the only row too.
    menu.AddItem(menu.GetItemCount(), WString(QSW("Remove Selected")), WString(kRemoveLookId), true, false);

    RCPtr<LMenuItemDescriptor> copyToRCPtr(
        new LMenuItemDescriptor(WString(QSW("Copy Look To (Replaces Look)")), WString(), true, false, false));
    RCPtr<LMenuItemDescriptor> copyFromRCPtr(
        new LMenuItemDescriptor(WString(QSW("Copy Look From (Replaces Look)")), WString(), true, false, false));
    const int32_t rows = mListRCPtr->GetRowCount();
    for (int32_t row = 0; row < rows; ++row) {
        const WString label = GetObjectText(mListRCPtr->GetCellObject(kLabelColumn, static_cast<uint32_t>(row)));
        // An item's index in its sub-menu is the row it stands for.
        copyToRCPtr->AddItem(copyToRCPtr->GetItemCount(), label, WString(kCopyToLookId), row != selected, false);
        // The selected row's item is added too, with a false flag, because leaving it out would
        // shift the indexes: with row 1 selected, the item for row 2 would arrive as index 1.
        copyFromRCPtr->AddItem(copyFromRCPtr->GetItemCount(), label, WString(kCopyFromLookId), row != selected, false);
    }
    if (copyToRCPtr->GetItemCount() > 0) {
        menu.AddSeparator(menu.GetItemCount());
        menu.InsertItem(menu.GetItemCount(), copyToRCPtr);
        menu.InsertItem(menu.GetItemCount(), copyFromRCPtr);
    }
}

// --- Handlers --------------------------------------------------------------------------------

NHRESULT LEditLookListDlg::OnButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                         const ConstNotificationRCPtr&)
{
    using PanelChildren::IsFrom;
    // The results are dropped, so a click without a selection simply does nothing.
    if (IsFrom(distributorRCPtr, mAddButtonRCPtr.Get()))
        InsertLook();
    else if (IsFrom(distributorRCPtr, mRemoveButtonRCPtr.Get()))
        RemoveSelectedLook();
    return 1;
}

NHRESULT LEditLookListDlg::OnItemRightClick(const NotificationDistributorRCPtr&,
                                            const ConstNotificationRCPtr& notificationRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    // The menu acts on the selected row, so the row clicked becomes it first.
    const RCPtr<LMultiColumnListBox::CellIndexParam> cellRCPtr =
        notificationRCPtr && mListRCPtr ? RCPtr<LMultiColumnListBox::CellIndexParam>::Downcast(
                                              RCPtr<LRefCountedObject>(notificationRCPtr->GetPayload()))
                                        : RCPtr<LMultiColumnListBox::CellIndexParam>();
    // A click that names no existing row leaves the selection as it was, and the menu is then
    // built for that one.
    if (cellRCPtr && cellRCPtr->second >= 0 && cellRCPtr->second < mListRCPtr->GetRowCount())
        mListRCPtr->SetSelection(cellRCPtr->second, cellRCPtr->second, true);
    RCPtr<LMenuDescriptor> menuRCPtr;
    BuildContextMenu(menuRCPtr);
    ShowContextMenu(menuRCPtr);
    return 1;
}

NHRESULT LEditLookListDlg::OnMenuCommand(const NotificationDistributorRCPtr&,
                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!notificationRCPtr)
        return 1;
    const WString id(notificationRCPtr->GetId());
    // Insert and remove need only the selection, so they are handled before the payload is looked
    // at; the copy commands also need the item index it carries.
    if (id.Equals(kInsertLookId)) {
        InsertLook();
        return 1;
    }
    if (id.Equals(kRemoveLookId)) {
        RemoveSelectedLook();
        return 1;
    }
    const auto* activation = dynamic_cast<const LMenuActivationParam*>(notificationRCPtr->GetPayload().Get());
    const int32_t selected = GetSelectedRow();
    if (activation == nullptr || selected < 0)
        return 1;
    // CopyLook refuses an item index that is no row.
    const int32_t row = activation->GetValue();
    // The two commands differ only in direction. With row 2 selected and item 0 chosen, "to" puts
    // row 2's entry into row 0, and "from" puts row 0's entry into row 2.
    if (id.Equals(kCopyToLookId))
        CopyLook(selected, row);
    else if (id.Equals(kCopyFromLookId))
        CopyLook(row, selected);
    return 1;
}

} // namespace QS
