/*
 * Extends a list box row with control over a button child that serves as its check box. Initialize
 * creates the handler table and links the button's hover changes to the row's highlight;
 * ReceiveNotification then consults that table before the base row. The other methods look the
 * button up by name on each call and do nothing to it when it is absent, so a row works with or
 * without one.
 */
#include "QSFramework/Controls/CheckedListBoxItem.h"

#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ControlNotificationIds.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"

namespace QS {

namespace {

using namespace ControlNotificationIds;

const WChar* const kCheckBoxName = QSW("checkBox");
// The check box's looks take the icon as a whole image, scaled to fit.
constexpr int32_t kIconResizeType = LVisualPart::kUniformFit;

// No object, not selected, no flag: what a row past the last item is given.
bool IsEmptyEntry(const LListBox::ItemEntry& entry)
{
    // All five fields must be at their defaults: an entry without an object but with the separator
    // flag set is not empty, so it leaves the check box alone.
    return !entry.object && entry.selectionValue == 0.0 && !entry.alternate && !entry.separator && !entry.hidden;
}

} // namespace

LCheckedListBoxItem::LCheckedListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LListBoxItem(parentRCPtr, name) {}

LCheckedListBoxItem::~LCheckedListBoxItem() = default;

void LCheckedListBoxItem::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                              const ConstNotificationRCPtr& notificationRCPtr)
{
    // The handler table is null until Initialize creates it, so earlier notifications go straight
    // to the base row.
    if (IsInitialized() && mCheckedListBoxItemHandlerRCPtr &&
        mCheckedListBoxItemHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LListBoxItem::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LCheckedListBoxItem::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mCheckedListBoxItemHandlerRCPtr)
        mCheckedListBoxItemHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LListBoxItem::Detach(distributorRCPtr, id);
}

Result LCheckedListBoxItem::Initialize()
{
    const Result result = LListBoxItem::Initialize();
    // Created before the check box is looked up, so the table exists even when the method returns
    // early.
    mCheckedListBoxItemHandlerRCPtr = new LNotificationHandler<LCheckedListBoxItem>(this);
    const RCPtr<LButton> checkBoxRCPtr = GetCheckBox();
    if (!checkBoxRCPtr)
        return result;
    mCheckedListBoxItemHandlerRCPtr->RegisterForNotification(&LCheckedListBoxItem::OnCheckBoxHoverChange,
                                                             checkBoxRCPtr, kHoverChangeId, 0);
    checkBoxRCPtr->SetFocusable(true);
    checkBoxRCPtr->SetUseParentToolTip(true);
    return result;
}

Result LCheckedListBoxItem::SetItemEntry(const LListBox::ItemEntry& entry, bool notify)
{
    // Only the empty case touches the check box. A later non-empty entry does not show it again;
    // that takes a ShowCheckBox(true) call.
    if (IsEmptyEntry(entry)) {
        SetCheckBoxIcon(nullptr);
        ShowCheckBox(false);
    }
    return LListBoxItem::SetItemEntry(entry, notify);
}

bool LCheckedListBoxItem::SelectLookState(uint32_t lookIndex, bool)
{
    // A negative answer from SetLookWeight counts as failure; the unnamed bool parameter has no
    // effect.
    return SetLookWeight(lookIndex, 1.0f, true) >= 0;
}

// Nothing is cached, so callers test the result for null each time.
RCPtr<LButton> LCheckedListBoxItem::GetCheckBox() const { return RCPtr<LButton>::Downcast(GetChild(kCheckBoxName)); }

Result LCheckedListBoxItem::SelectCheckBoxLook(uint32_t lookIndex, bool)
{
    if (!IsInitialized())
        return QS_S_FALSE;
    const RCPtr<LButton> checkBoxRCPtr = GetCheckBox();
    return checkBoxRCPtr ? checkBoxRCPtr->SelectLook(lookIndex) : QS_S_FALSE;
}

void LCheckedListBoxItem::SetCheckBoxValue(bool checked)
{
    if (const RCPtr<LButton> checkBoxRCPtr = GetCheckBox())
        checkBoxRCPtr->SetValue(checked ? 1.0 : 0.0);
}

void LCheckedListBoxItem::SetCheckBoxIcon(const RCPtr<LBitmap>& iconRCPtr)
{
    const RCPtr<LButton> checkBoxRCPtr = GetCheckBox();
    if (!checkBoxRCPtr)
        return;
    // Counts down with an unsigned index: three looks are visited as 2, 1, 0, and a count of zero
    // ends the loop before the index is used.
    for (uint32_t i = checkBoxRCPtr->GetLooks().GetCount(); i-- > 0;) {
        if (checkBoxRCPtr->GetLooks()[i])
            checkBoxRCPtr->SetLookBitmap(iconRCPtr, kIconResizeType, static_cast<int32_t>(i));
    }
}

void LCheckedListBoxItem::ShowCheckBox(bool show)
{
    if (const RCPtr<LButton> checkBoxRCPtr = GetCheckBox())
        checkBoxRCPtr->SetVisible(show);
}

NHRESULT LCheckedListBoxItem::OnCheckBoxHoverChange(const NotificationDistributorRCPtr&,
                                                    const ConstNotificationRCPtr& notificationRCPtr)
{
    // A missing payload or one of another type gives null here, and the highlight stays as it was.
    const auto* conditions = dynamic_cast<const LConditionsParam*>(notificationRCPtr->GetPayload().Get());
    if (conditions == nullptr)
        return NH_FORWARD_TO_BASE;
    // True only on the change into hover: previous mask without the bit and current mask with it
    // gives true, while the reverse, on leaving, gives false and removes the highlight.
    const bool entered = (conditions->GetCurrentMask() & kConditionHover) != 0 &&
                         (conditions->GetPreviousMask() & kConditionHover) == 0;
    SetHighlighted(entered);
    return 1;
}

} // namespace QS
