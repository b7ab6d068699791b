/*
 * Keeps the face of a combo box in step with a drop-down list whose items can be checked. The
 * checks and their count live in the list; this code stores neither and reads them again for each
 * refresh. A user's check change arrives from the list as a notification, refreshes the summary
 * button and the look, and goes out again from the combo. A program's change goes to the list
 * directly and makes the same kind of refresh without a report. Initialize has to bind the list
 * first; the methods that use it test for a null list.
 */
#include "QSFramework/Controls/CheckedComboBox.h"

#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/MultiStateButton.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"

namespace QS {

namespace {

// One id serves both ways: it is heard from the list and used again for the combo's own report, so
// the two must stay the same for listeners that treat list and combo alike.
const WChar* const kCheckChangeId = QSW("NID_ITEM_CHECK_CHANGE");
// The icon fills the check box's face, as its own image did.
constexpr int32_t kComboIconResizeType = LVisualPart::kStretch;
// A three-state summary button's range is 0 to 2.
constexpr double kThreeStateTop = 2.0;

} // namespace

LCheckedComboBox::LCheckedComboBox(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LComboBox(parentRCPtr, name)
{
}

LCheckedComboBox::~LCheckedComboBox() = default;

void LCheckedComboBox::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    // Any answer other than NH_FORWARD_TO_BASE ends the handling here. Until Initialize has made
    // the table, everything goes straight to the combo box.
    if (IsInitialized() && mCheckedComboHandlerRCPtr &&
        mCheckedComboHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LComboBox::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LCheckedComboBox::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // A distributor may be registered in both tables, so both are asked. Only the combo box's
    // result is returned.
    if (mCheckedComboHandlerRCPtr)
        mCheckedComboHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LComboBox::Detach(distributorRCPtr, id);
}

Result LCheckedComboBox::Initialize()
{
    // Bound before the combo box initialises, so that any override of this class called during
    // that step already finds the list. A "listBox" of another class gives null here and fails the
    // test below, after the combo box's own initialisation has run.
    mCheckedListBoxRCPtr = RCPtr<LCheckedListBox>::Downcast(GetChild(QSW("listBox")));
    if (Failed(LComboBox::Initialize()) || !mCheckedListBoxRCPtr)
        return QS_E_FAIL;
    const RCPtr<LButton> checkBoxRCPtr = GetCheckBox();
    if (checkBoxRCPtr)
        checkBoxRCPtr->SetUseParentToolTip(true);
    mCheckedListBoxRCPtr->SetDropDownMode(true);
    if (mCheckedListBoxRCPtr->HasIconSet()) {
        mShowIcons = true;
        // The box then shows the selected item's icon; a click on it is a click on
        // the combo.
        if (checkBoxRCPtr)
            checkBoxRCPtr->mPassive = true;
    }
    mCheckedComboHandlerRCPtr = new LNotificationHandler<LCheckedComboBox>(this);
    // A failed registration costs only the check reports; the combo still works.
    mCheckedComboHandlerRCPtr->RegisterForNotification(&LCheckedComboBox::OnItemCheckChange, mCheckedListBoxRCPtr,
                                                       kCheckChangeId, 0);
    return QS_S_OK;
}

int32_t LCheckedComboBox::OnInitialized()
{
    RCPtr<LBitmap> iconRCPtr;
    // Without a selection the icon stays empty, and the call below then clears the check box
    // instead of leaving an old picture.
    if (mCheckedListBoxRCPtr && mSelectedIndex >= 0)
        iconRCPtr = mCheckedListBoxRCPtr->GetItemIcon(static_cast<uint32_t>(mSelectedIndex));
    ShowIconOnCheckBox(iconRCPtr);
    return LComboBox::OnInitialized();
}

Result LCheckedComboBox::SetItemCount(uint32_t count)
{
    // Holds the control through both calls, in case something they trigger drops the last outside
    // reference.
    RCPtr<LControl> holdRCPtr(this);
    const Result result = LComboBox::SetItemCount(count);
    UpdateLook();
    return result;
}

int32_t LCheckedComboBox::SetSelectedIndex(int32_t index)
{
    RCPtr<LControl> holdRCPtr(this);
    if (const RCPtr<LButton> checkBoxRCPtr = GetCheckBox()) {
        // The sign is tested before the cast: -1 as a uint32_t would be 4294967295. A negative
        // index therefore takes the else branch, which only clears the icon.
        if (mCheckedListBoxRCPtr && index >= 0 && static_cast<uint32_t>(index) < mCheckedListBoxRCPtr->GetItemCount()) {
            const auto item = static_cast<uint32_t>(index);
            checkBoxRCPtr->SetValue(mCheckedListBoxRCPtr->IsItemChecked(item) ? 1.0 : 0.0);
            ShowIconOnCheckBox(mCheckedListBoxRCPtr->GetItemIcon(item));
        } else {
            ShowIconOnCheckBox(RCPtr<LBitmap>());
        }
    }
    return LComboBox::SetSelectedIndex(index);
}

Result LCheckedComboBox::UpdateLook()
{
    uint32_t index = ComboLookIndex();
    // The offset moves to the matching look of the second set: combo look 2 becomes 9 as soon as
    // one item is checked.
    if (mCheckedListBoxRCPtr && mCheckedListBoxRCPtr->GetCheckedCount() > 0)
        index += kCheckedLookOffset;
    SelectLook(index);
    return QS_S_OK;
}

void LCheckedComboBox::SetItemChecked(int32_t index, bool checked)
{
    if (!mCheckedListBoxRCPtr || index < 0)
        return;
    RCPtr<LControl> holdRCPtr(this);
    // Comparing the counts shows whether the list accepted the change. It ignores an index out of
    // range or a check that is already set, and one call moves the count by one at most.
    const int32_t before = mCheckedListBoxRCPtr->GetCheckedCount();
    mCheckedListBoxRCPtr->SetItemChecked(static_cast<uint32_t>(index), checked);
    const int32_t after = mCheckedListBoxRCPtr->GetCheckedCount();
    if (after == before)
        return;
    UpdateSummary();
    // Only the first check and the last uncheck change the look set; a summary button
    // also changes at the full list.
    const auto count = static_cast<int32_t>(mCheckedListBoxRCPtr->GetItemCount());
    // With three items, going from 0 to 1 or from 1 to 0 refreshes the look for any check box.
    // Going from 1 to 2 does not, and 2 to 3 does so only with a summary button.
    if (after == 0 || before == 0 || (IsCheckBoxMultiState() && (before == count || after == count)))
        UpdateLook();
}

RCPtr<LButton> LCheckedComboBox::GetCheckBox() const { return RCPtr<LButton>::Downcast(GetChild(QSW("checkBox"))); }

bool LCheckedComboBox::IsCheckBoxMultiState() const
{
    return RCPtr<LMultiStateButton>::Downcast(GetChild(QSW("checkBox"))) != nullptr;
}

Result LCheckedComboBox::GetIconSize(int32_t& width, int32_t& height)
{
    if (!mCheckedListBoxRCPtr) {
        // As a checked list without rows answers.
        width = 16;
        height = 16;
        return QS_E_FAIL;
    }
    return mCheckedListBoxRCPtr->GetIconSize(width, height);
}

NHRESULT LCheckedComboBox::OnItemCheckChange(const NotificationDistributorRCPtr&,
                                             const ConstNotificationRCPtr& notificationRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    UpdateSummary();
    // The list updates its count before it reports, so this is the new number. 1 may come from 0
    // or from 2, and both refresh; 2 or more means the look set was already the checked one.
    const int32_t checked = mCheckedListBoxRCPtr ? mCheckedListBoxRCPtr->GetCheckedCount() : 0;
    if (checked <= 1 || IsCheckBoxMultiState())
        UpdateLook();
    Distribute(LNotification::Create(kCheckChangeId, notificationRCPtr->GetPayload()));
    return 1;
}

void LCheckedComboBox::UpdateSummary()
{
    const RCPtr<LMultiStateButton> summaryRCPtr = RCPtr<LMultiStateButton>::Downcast(GetChild(QSW("checkBox")));
    if (!summaryRCPtr || !mCheckedListBoxRCPtr || summaryRCPtr->GetMaxValue() != kThreeStateTop)
        return;
    const int32_t checked = mCheckedListBoxRCPtr->GetCheckedCount();
    const auto count = static_cast<int32_t>(mCheckedListBoxRCPtr->GetItemCount());
    // The zero test comes first, so an empty list, where 0 equals the count too, shows none and
    // not all. With five items, 2 checked give 0.5 and 5 give 1.0.
    double value = 0.5;
    if (checked == 0)
        value = 0.0;
    else if (checked == count)
        value = 1.0;
    summaryRCPtr->SetValue(value);
}

void LCheckedComboBox::ShowIconOnCheckBox(const RCPtr<LBitmap>& iconRCPtr)
{
    const RCPtr<LButton> checkBoxRCPtr = GetCheckBox();
    if (!checkBoxRCPtr)
        return;
    // Every look, whatever another look answered: the box must not show a stale icon
    // in some state.
    for (uint32_t i = checkBoxRCPtr->GetLooks().GetCount(); i-- > 0;) {
        if (checkBoxRCPtr->GetLooks()[i])
            checkBoxRCPtr->SetLookBitmap(iconRCPtr, kComboIconResizeType, static_cast<int32_t>(i));
    }
}

} // namespace QS
