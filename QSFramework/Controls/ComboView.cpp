#include "QSFramework/Controls/ComboView.h"

#include <iterator>

#include "QSFramework/Controls/ScrollView.h"

namespace QS {

namespace {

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
    const Result result = LDropDownControl::Initialize();
    mComboViewHandlerRCPtr = new LNotificationHandler<LComboView>(this);
    mViewRCPtr = RCPtr<LScrollView>::Downcast(GetChild(QSW("view")));
    if (mViewRCPtr)
        ShowDropDown(false);
    return result;
}

WString LComboView::GetLookName(uint32_t index) const
{
    if (index < std::size(kComboViewLookNames))
        return WString(kComboViewLookNames[index]);
    return LDropDownControl::GetLookName(index);
}

bool LComboView::IsDropDownVisible() const
{
    return IsPartOpen(mViewRCPtr);
}

Result LComboView::ShowDropDown(bool show)
{
    return ShowPart(mViewRCPtr, show);
}

} // namespace QS
