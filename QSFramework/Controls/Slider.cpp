#include "QSFramework/Controls/Slider.h"

namespace QS {

LSlider::LSlider(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LSlider::~LSlider() = default;

double LSlider::SetValueAndUpdateThumb(double value) { return SetValue(value); }
void LSlider::UpdateValueFromThumb() {}
void LSlider::UpdateThumbFromValue() {}
IntPoint LSlider::ConstrainToTrack(int32_t x, int32_t y) { return IntPoint{x, y}; }
double LSlider::PositionToValue(int32_t, int32_t) { return 0.0; }
double LSlider::GetNormalizedValue() { return GetValue(); }
void LSlider::StepTowardPoint(const IntPoint&) {}
const RCPtr<LControl>& LSlider::GetThumb() const { return mThumbRCPtr; }
bool LSlider::IsDragging() const { return mDragging; }
double LSlider::GetPendingValue() const { return mPendingValue; }
IntPoint LSlider::GetHotSpot() const { return mHotSpot; }
double LSlider::SetValue(double value) { return LPanel::SetValue(value); }
Result LSlider::EndUpdateScrollCache() { return LPanel::EndUpdateScrollCache(); }
void LSlider::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LPanel::OnConditionsChanged(conditionsRCPtr);
}
Result LSlider::OnMouseWheelVertical(const RCPtr<LMouseWheelParam>& wheelRCPtr)
{
    return LPanel::OnMouseWheelVertical(wheelRCPtr);
}
Result LSlider::OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>& wheelRCPtr)
{
    return LPanel::OnMouseWheelHorizontal(wheelRCPtr);
}
void LSlider::HandleLeftClick(const RCPtr<LMouseButtonParam>&) {}
Result LSlider::ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr) { return LPanel::ProcessHotKey(keyRCPtr); }
void LSlider::OnIdle() {}
Result LSlider::Initialize() { return LPanel::Initialize(); }
int32_t LSlider::OnInitialized() { return LPanel::OnInitialized(); }
Result LSlider::CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                                   const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    return LPanel::CreateOrApplyChild(existingRCPtr, descriptorRCPtr);
}
void LSlider::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr)
{
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}
Result LSlider::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return LPanel::Detach(distributorRCPtr, id);
}

} // namespace QS
