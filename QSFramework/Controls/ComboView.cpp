/*
 * Keeps a combo's value in step with that of the scroll view it hosts, and opens and closes that
 * view. A value set on the combo goes to the view first and then to the base class; a value
 * changed in the view returns by notification and is stored through the base class. Until
 * Initialize has bound the view its pointer is null: values then live in the base class alone, and
 * ShowDropDown fails.
 */
#include "QSFramework/Controls/ComboView.h"

#include <iterator>

#include "QSFramework/Controls/HostedDropDown.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

// The position is the look index, so the order matters: 0 is closed, 4 open with focus, 6
// disabled.
const WChar* const kComboViewLookNames[] = {
    QSW("COMBO_VIEW_CLOSED"),        QSW("COMBO_VIEW_CLOSED_FOCUSED"),     QSW("COMBO_VIEW_CLOSED_HOVER"),
    QSW("COMBO_VIEW_CLOSED_HOVER_FOCUSED"), QSW("COMBO_VIEW_OPEN_FOCUSED"), QSW("COMBO_VIEW_OPEN_HOVER_FOCUSED"),
    QSW("COMBO_VIEW_DISABLED"),
};

} // namespace

LComboView::LComboView(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDropDownControl(parentRCPtr, name) {}

LComboView::~LComboView() = default;

void LComboView::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    DispatchThenDropDown(mComboViewHandlerRCPtr, distributorRCPtr, notificationRCPtr);
}

Result LComboView::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return DetachThenDropDown(mComboViewHandlerRCPtr, distributorRCPtr, id);
}

Result LComboView::Initialize()
{
    if (Failed(LDropDownControl::Initialize()))
        return QS_E_FAIL;
    // Created before the view is looked up, so a combo without a view still has its handler table.
    mComboViewHandlerRCPtr = new LNotificationHandler<LComboView>(this);
    mViewRCPtr = RCPtr<LScrollView>::Downcast(GetChild(QSW("view")));
    if (!mViewRCPtr)
        return QS_S_OK;
    mViewRCPtr->SetVisible(false);
    // A failed registration leaves only the view's own changes unheard.
    mComboViewHandlerRCPtr->RegisterForNotification(&LComboView::OnViewValueChange, mViewRCPtr,
                                                    QSW("NID_VALUE_CHANGE"), 0);
    // A value the skin gave the combo was set before the view was bound.
    if (mViewRCPtr->GetValue() != GetValue())
        mViewRCPtr->SetValue(GetValue());
    return QS_S_OK;
}

WString LComboView::GetLookName(uint32_t index) const
{
    // Indexes 0 to 6 are named here; from 7 on the base class answers.
    if (index < std::size(kComboViewLookNames))
        return WString(kComboViewLookNames[index]);
    return LDropDownControl::GetLookName(index);
}

double LComboView::SetValue(double value)
{
    RCPtr<LControl> holdRCPtr(this);
    if (mViewRCPtr)
        mViewRCPtr->SetValue(value);
    return LDropDownControl::SetValue(value);
}

void LComboView::OnValueChanged()
{
    if (mViewRCPtr)
        mViewRCPtr->SetValue(GetValue());
    SetText(HostedDropDown::ValueText(*this));
}

void LComboView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    // The base class goes first because a press may open or close the view, and the look is chosen
    // from the result.
    LDropDownControl::OnConditionsChanged(conditionsRCPtr);
    SelectLook(HostedDropDown::LookIndex(*this, IsDropDownVisible()));
}

bool LComboView::IsDropDownVisible() const
{
    return IsPartOpen(mViewRCPtr);
}

Result LComboView::ShowDropDown(bool show)
{
    if (!mViewRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    // A second reference keeps the view alive while listeners run during the calls below.
    RCPtr<LScrollView> viewRCPtr = mViewRCPtr;
    if (!show) {
        viewRCPtr->SetVisible(false);
        return QS_S_OK;
    }
    // Sent before the view is placed, so changes a listener makes to its size still count.
    Distribute(LNotification::Create(QSW("NID_DROPDOWN_OPENING"), nullptr));
    // Axis 0 is horizontal, 1 vertical.
    HostedDropDown::KeepInsideRoot(*this, *viewRCPtr, 0, true);
    HostedDropDown::KeepInsideRoot(*this, *viewRCPtr, 1, true);
    viewRCPtr->SetVisible(true);
    viewRCPtr->SetFocus(true);
    return QS_S_OK;
}

NHRESULT LComboView::OnViewValueChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    RCPtr<LControl> holdRCPtr(this);
    // Goes to the base class directly; this class's SetValue would first write the value back to
    // the view.
    if (mViewRCPtr)
        LDropDownControl::SetValue(mViewRCPtr->GetValue());
    return 1;
}

} // namespace QS
