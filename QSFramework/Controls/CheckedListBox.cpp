/*
 * Keeps a check and an icon for each list item and shows them on the check boxes of the rows. The
 * entries are the truth and the rows only display them: a program's change is written to the entry
 * and then pushed to the row, if one shows the item. A user's click travels the other way, from
 * the check box through the handler table to the entry, the selection and a report to listeners.
 * The number of checked items is a running total, so code that changes an entry's check must
 * adjust it or count again. The handler table must exist before the first row is made.
 */
#include "QSFramework/Controls/CheckedListBox.h"

#include <cmath>
#include <limits>
#include <typeinfo>

#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CheckedListBoxItem.h"
#include "QSFramework/Controls/ControlNotificationIds.h"

namespace QS {

namespace {

using namespace ControlNotificationIds;

// The list's fourth look carries the icon set.
constexpr uint32_t kIconLookIndex = 3;
constexpr int32_t kDefaultIconSize = 16;

using Handler = LNotificationHandler<LCheckedListBox>::Handler;

// A size of the check box in whole pixels, as an int32 whatever the skin made of it.
int32_t RoundToInt32(double value)
{
    // Halves go away from zero, so 16.5 becomes 17.
    const double rounded = std::round(value);
    // The test is negated so that NaN, which fails every comparison, enters this branch and
    // becomes 0. Casting NaN or a value out of range to int32_t would be undefined behaviour.
    if (!(rounded >= static_cast<double>(std::numeric_limits<int32_t>::min())))
        return std::isnan(rounded) ? 0 : std::numeric_limits<int32_t>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

} // namespace

WString LIndexedDataParam::ToString() const
{
    // Without an object the text simply ends after "Data = ".
    WString text = WString::Format(QSW("LIndexedDataParam: Index = %d, Data = "), Index);
    if (Data)
        text.Append(Data->ToString());
    return text;
}

WString LIndexedDataWithValueParam::ToString() const
{
    WString text = LIndexedDataParam::ToString();
    text.Append(WString::Format(QSW(" Value = %lf"), Value));
    return text;
}

LCheckedListBox::LCheckedListBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LListBox(parentRCPtr, name)
{
}

LCheckedListBox::~LCheckedListBox() = default;

void LCheckedListBox::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    // Until the list is initialised, notifications skip this table and go to the list box, even
    // though rows are already registering in it.
    if (IsInitialized() && mCheckedListBoxHandlerRCPtr &&
        mCheckedListBoxHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LListBox::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LCheckedListBox::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // SetCheckBoxesToggle relies on this step to drop the registration of the mode it leaves.
    if (mCheckedListBoxHandlerRCPtr)
        mCheckedListBoxHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LListBox::Detach(distributorRCPtr, id);
}

Result LCheckedListBox::Initialize()
{
    // The list box makes its first rows inside its Initialize, and each new row's check
    // box registers in this table: it has to exist by then.
    if (!mCheckedListBoxHandlerRCPtr)
        mCheckedListBoxHandlerRCPtr = new LNotificationHandler<LCheckedListBox>(this);
    // This result is what every path below returns: a missing look, part or image means no icon
    // set, not a failure.
    const Result result = LListBox::Initialize();
    // Derived lists (tree view, popup menu) show their own per-entry icons and marks.
    if (typeid(*this) != typeid(LCheckedListBox))
        return result;
    const RCPtrArray<LLook>& looks = GetLooks();
    // Leaving here keeps the check boxes as interactive as they were and lets the entries' own
    // icons show.
    if (looks.GetCount() <= kIconLookIndex || !looks[kIconLookIndex])
        return result;
    const RCPtr<LLookDescriptor>& lookDescriptorRCPtr = looks[kIconLookIndex]->GetDescriptor();
    const RCPtr<LNonClientList> partsRCPtr = lookDescriptorRCPtr ? lookDescriptorRCPtr->GetEffectiveNonClientList()
                                                                 : RCPtr<LNonClientList>();
    for (uint32_t i = 0; partsRCPtr && i < partsRCPtr->GetPartCount(); ++i) {
        const RCPtr<LDockedPart>& dockedRCPtr = partsRCPtr->GetPart(i);
        if (!dockedRCPtr || !dockedRCPtr->GetPart())
            continue;
        // The descriptor makes the part on first use and keeps it.
        const RCPtr<LVisualPart> partRCPtr = dockedRCPtr->GetPart()->GetVisualPart();
        // Parts without an image leave no gap, so the icons are numbered by image and not by part:
        // images in parts 0 and 2 become icons 0 and 1.
        if (partRCPtr && partRCPtr->GetBitmap())
            mIcons.Add(ConstRCPtr<LBitmap>(partRCPtr->GetBitmap()));
    }
    // The flag is for rows made later, which read it in AddItemControl; the loop brings the rows
    // that exist already into line. Both happen for any fourth look, even one without images.
    mCheckBoxesPassive = true;
    for (uint32_t slot = GetItemControlCount(); slot-- > 0;) {
        if (const RCPtr<LCheckedListBoxItem> itemRCPtr = GetCheckedItemControl(slot)) {
            if (const RCPtr<LButton> checkBoxRCPtr = itemRCPtr->GetCheckBox())
                checkBoxRCPtr->mPassive = true;
        }
    }
    return result;
}

uint32_t LCheckedListBox::GetItemCount() const
{
    // The list box's own entries are not used, so the count has to come from this array.
    return mCheckedItemEntries.GetCount();
}

int32_t LCheckedListBox::SetItemCount(uint32_t count)
{
    // Resizing can drop checked entries, so the total is taken afresh afterwards whatever the list
    // box answered.
    const int32_t result = LListBox::SetItemCount(count);
    RecountCheckedItems();
    return result;
}

Result LCheckedListBox::AddItemControl()
{
    const uint32_t before = GetItemControlCount();
    const Result result = LListBox::AddItemControl();
    const uint32_t count = GetItemControlCount();
    // The row count, not the result, tells whether a row was added. The new row is taken to be the
    // last slot.
    if (count == before || count == 0)
        return result;
    const RCPtr<LCheckedListBoxItem> itemRCPtr = GetCheckedItemControl(count - 1);
    const RCPtr<LButton> checkBoxRCPtr = itemRCPtr ? itemRCPtr->GetCheckBox() : RCPtr<LButton>();
    if (!checkBoxRCPtr)
        return result;
    // A row made after a mode change must start in the present mode, or its clicks would be
    // treated differently from those of its neighbours.
    checkBoxRCPtr->mPassive = mCheckBoxesPassive;
    checkBoxRCPtr->SetAutoValueSet(mCheckBoxesToggle);
    RegisterItemCheckBox(checkBoxRCPtr, mCheckBoxesToggle);
    return result;
}

void LCheckedListBox::RegisterItemCheckBox(const RCPtr<LButton>& checkBoxRCPtr, bool toggle)
{
    // Without the table there is nothing to register in. Initialize creates it before the first
    // rows, so they do not miss their registration.
    if (!mCheckedListBoxHandlerRCPtr)
        return;
    if (toggle)
        mCheckedListBoxHandlerRCPtr->RegisterForNotification(&LCheckedListBox::OnItemCheckChange, checkBoxRCPtr,
                                                             kValueChangeId, 0);
    else
        mCheckedListBoxHandlerRCPtr->RegisterForNotification(&LCheckedListBox::OnItemCheckBoxClicked, checkBoxRCPtr,
                                                             kLeftClickId, 0);
}

Result LCheckedListBox::UpdateItemControl(int32_t index, int32_t& slot)
{
    // The list box fills in the slot. A negative one means that no row shows this item, and the
    // entry alone keeps the state until a row does.
    const Result result = LListBox::UpdateItemControl(index, slot);
    if (Failed(result) || slot < 0)
        return result;
    const RCPtr<LCheckedListBoxItem> itemRCPtr = GetCheckedItemControl(static_cast<uint32_t>(slot));
    const RCPtr<LButton> checkBoxRCPtr = itemRCPtr ? itemRCPtr->GetCheckBox() : RCPtr<LButton>();
    if (!checkBoxRCPtr)
        return result;
    // A row may be asked to show an index past the last item. It then gets no check and no icon,
    // and its check box is hidden.
    const bool isItem = index >= 0 && static_cast<uint32_t>(index) < GetItemCount();
    const bool checked = isItem && GetCheckedItemEntry(static_cast<uint32_t>(index)).checked;
    // Showing an entry is no check change: the check box's report is held back while
    // its value follows the entry.
    Handler handler = nullptr;
    // The disabler is used only when the value handler is really registered for this check box. In
    // push mode the list does not hear value changes, so the value can be set directly.
    if (mCheckBoxesToggle && mCheckedListBoxHandlerRCPtr &&
        mCheckedListBoxHandlerRCPtr->FindHandler(checkBoxRCPtr.Get(), kValueChangeId, handler)) {
        CAutoNotificationDisabler<LCheckedListBox> quiet(this, checkBoxRCPtr, kValueChangeId);
        itemRCPtr->SetCheckBoxValue(checked);
    } else {
        itemRCPtr->SetCheckBoxValue(checked);
    }
    itemRCPtr->SetCheckBoxIcon(isItem ? GetItemIcon(static_cast<uint32_t>(index)) : RCPtr<LBitmap>());
    itemRCPtr->ShowCheckBox(isItem);
    return result;
}

Result LCheckedListBox::SwapItemEntries(uint32_t a, uint32_t b)
{
    // Whole entries change places, so check and icon travel with the item and the checked total
    // stays right. Neither index is tested here; the caller must keep both in range.
    if (a != b)
        std::swap(mCheckedItemEntries[a], mCheckedItemEntries[b]);
    return QS_S_OK;
}

LCheckedListBox::CheckedItemEntry& LCheckedListBox::GetItemEntry(uint32_t index)
{
    // The list box sees the base part of this same object, so both classes work on one entry and
    // cannot disagree.
    return mCheckedItemEntries[index];
}

Result LCheckedListBox::InsertItemEntry(uint32_t index)
{
    // The new entry is unchecked and has no icon, so the total needs no change.
    mCheckedItemEntries.InsertAt(index, CheckedItemEntry());
    return QS_S_OK;
}

Result LCheckedListBox::RemoveItemEntry(uint32_t index)
{
    // Must come before the removal: afterwards the index names the entry that followed, and the
    // total would depend on the wrong check.
    if (mCheckedItemEntries[index].checked)
        --mCheckedCount;
    mCheckedItemEntries.RemoveCount(index, 1);
    return QS_S_OK;
}

void LCheckedListBox::SetCheckBoxesToggle(bool toggle)
{
    // Besides saving work, this keeps a second call with the same mode from registering the check
    // boxes twice.
    if (toggle == mCheckBoxesToggle)
        return;
    mCheckBoxesToggle = toggle;
    for (uint32_t slot = GetItemControlCount(); slot-- > 0;) {
        const RCPtr<LCheckedListBoxItem> itemRCPtr = GetCheckedItemControl(slot);
        const RCPtr<LButton> checkBoxRCPtr = itemRCPtr ? itemRCPtr->GetCheckBox() : RCPtr<LButton>();
        if (!checkBoxRCPtr)
            continue;
        checkBoxRCPtr->SetAutoValueSet(toggle);
        // The other mode's report goes with its registration.
        Detach(checkBoxRCPtr, toggle ? kLeftClickId : kValueChangeId);
        RegisterItemCheckBox(checkBoxRCPtr, toggle);
    }
}

void LCheckedListBox::RecountCheckedItems()
{
    int32_t checked = 0;
    // Reads the array directly. A derived class that keeps its entries elsewhere has to override
    // this together with the entry operations.
    for (uint32_t i = 0; i < mCheckedItemEntries.GetCount(); ++i) {
        if (mCheckedItemEntries[i].checked)
            ++checked;
    }
    mCheckedCount = checked;
}

LCheckedListBox::CheckedItemEntry& LCheckedListBox::GetCheckedItemEntry(uint32_t index) { return GetItemEntry(index); }

void LCheckedListBox::SetCheckBoxesPassive(bool passive)
{
    // Kept for rows made later as well as for the present ones.
    mCheckBoxesPassive = passive;
    for (uint32_t slot = GetItemControlCount(); slot-- > 0;) {
        const RCPtr<LCheckedListBoxItem> itemRCPtr = GetCheckedItemControl(slot);
        if (const RCPtr<LButton> checkBoxRCPtr = itemRCPtr ? itemRCPtr->GetCheckBox() : RCPtr<LButton>())
            checkBoxRCPtr->mPassive = passive;
    }
}

bool LCheckedListBox::IsItemChecked(uint32_t index)
{
    // The range test has to come first, since the entry access does no check of its own.
    return index < GetItemCount() && GetCheckedItemEntry(index).checked;
}

void LCheckedListBox::SetItemChecked(uint32_t index, bool checked)
{
    if (index >= GetItemCount())
        return;
    CheckedItemEntry& entry = GetCheckedItemEntry(index);
    // Without this return, checking an item that is already checked would add it to the total a
    // second time.
    if (entry.checked == checked)
        return;
    // Stored before the refresh, because UpdateItemControl takes the row's value from the entry.
    entry.checked = checked;
    mCheckedCount += checked ? 1 : -1;
    int32_t slot = -1;
    UpdateItemControl(static_cast<int32_t>(index), slot);
}

Result LCheckedListBox::SetItemIcon(uint32_t index, const RCPtr<LBitmap>& iconRCPtr)
{
    if (index >= GetItemCount())
        return QS_E_FAIL;
    // Kept whether or not a row shows the item yet: the list may be filled before it is
    // first shown.
    GetCheckedItemEntry(index).icon = iconRCPtr;
    int32_t slot = -1;
    UpdateItemControl(static_cast<int32_t>(index), slot);
    return QS_S_OK;
}

RCPtr<LBitmap> LCheckedListBox::GetItemIcon(uint32_t index)
{
    if (index >= GetItemCount())
        return RCPtr<LBitmap>();
    // With three icons, item 4 gets icon 4 % 3 = 1. Several items can share one bitmap, so a
    // caller that draws into the returned icon changes it for all of them.
    if (mIcons.GetCount() > 0)
        return RCPtr<LBitmap>(const_cast<LBitmap*>(mIcons[index % mIcons.GetCount()].Get()));
    return GetCheckedItemEntry(index).icon;
}

Result LCheckedListBox::GetIconSize(int32_t& width, int32_t& height)
{
    // Set before any return, so the caller has a usable size even on failure. A first row without
    // a check box also gives 16 x 16, but with QS_S_OK.
    width = kDefaultIconSize;
    height = kDefaultIconSize;
    if (GetItemControlCount() == 0)
        return QS_E_FAIL;
    const RCPtr<LCheckedListBoxItem> itemRCPtr = GetCheckedItemControl(0);
    const RCPtr<LButton> checkBoxRCPtr = itemRCPtr ? itemRCPtr->GetCheckBox() : RCPtr<LButton>();
    if (!checkBoxRCPtr)
        return QS_S_OK;
    width = RoundToInt32(checkBoxRCPtr->GetRect().width);
    height = RoundToInt32(checkBoxRCPtr->GetRect().height);
    return QS_S_OK;
}

RCPtr<LCheckedListBoxItem> LCheckedListBox::GetCheckedItemControl(uint32_t slot)
{
    return RCPtr<LCheckedListBoxItem>::Downcast(GetItemControl(slot));
}

NHRESULT LCheckedListBox::OnItemCheckChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                            const ConstNotificationRCPtr&)
{
    ReportCheckBox(distributorRCPtr, QSW("NID_ITEM_CHECK_CHANGE"));
    return 1;
}

NHRESULT LCheckedListBox::OnItemCheckBoxClicked(const NotificationDistributorRCPtr& distributorRCPtr,
                                                const ConstNotificationRCPtr&)
{
    // In push mode the owner decides; the entry is only brought in line with the box.
    ReportCheckBox(distributorRCPtr, QSW("NID_ITEM_CHECKBOX_CLICKED"));
    return 1;
}

void LCheckedListBox::ReportCheckBox(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // The sender is the check box and its parent is the row, which leads to the item's index. A
    // sender that is no control gives -1 and stops at the test below, so the pointer is not null
    // after it.
    const auto* checkBox = dynamic_cast<const LControl*>(distributorRCPtr.Get());
    const int32_t index = checkBox != nullptr ? GetIndexOfItemControl(checkBox->GetParent()) : -1;
    if (index < 0 || static_cast<uint32_t>(index) >= GetItemCount())
        return;
    // Selecting and reporting can run listeners that let go of the list; this keeps it alive until
    // the method ends.
    RCPtr<LControl> holdRCPtr(this);
    const double value = checkBox->GetValue();
    // 0.5 counts as checked and 0.4 does not. The report carries the value itself, not this
    // decision.
    const bool checked = value >= 0.5;
    CheckedItemEntry& entry = GetCheckedItemEntry(static_cast<uint32_t>(index));
    // Only a real change moves the count, so it cannot drift from the entries.
    if (entry.checked != checked) {
        entry.checked = checked;
        mCheckedCount += checked ? 1 : -1;
    }
    // Entry and total are already updated here, so a listener that asks the list sees the new
    // state. LCheckedComboBox depends on this when it reads the checked count in its handler.
    SetSelection(index, index, !mMultipleSelection);
    Distribute(LNotification::Create(id, RCPtr<LRefCountedObject>(new LIndexedDataWithValueParam(nullptr, index, value))));
}

} // namespace QS
