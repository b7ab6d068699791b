#pragma once
// A slider: a thumb that travels along a channel between a minimum and a maximum.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LSlider : public LPanel {
public:
    LSlider(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LSlider() override;

    // Public settings that owners write after creation.
    double mClickStep = 0.1;
    bool mApplyPendingOnRelease = true;
    bool mNotifyOnRelease = false;
    bool mSquareLaw = false; // call UpdateThumbFromValue after changing it

    virtual double SetValueAndUpdateThumb(double value);
    virtual void UpdateValueFromThumb();
    virtual void UpdateThumbFromValue();
    virtual IntPoint ConstrainToTrack(int32_t x, int32_t y);
    virtual double PositionToValue(int32_t x, int32_t y);
    virtual double GetNormalizedValue();
    void StepTowardPoint(const IntPoint& point);

    // Read-only views for owners and tests.
    const RCPtr<LControl>& GetThumb() const; // null without a thumb
    bool IsDragging() const;
    double GetPendingValue() const; // -1.0 for none
    IntPoint GetHotSpot() const;

    double SetValue(double value) override;
    Result EndUpdateScrollCache() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    Result OnMouseWheelVertical(const RCPtr<LMouseWheelParam>& wheelRCPtr) override;
    Result OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>& wheelRCPtr) override;
    void HandleLeftClick(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
    Result ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    void OnIdle() override;
    Result Initialize() override;
    int32_t OnInitialized() override;
    Result CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                              const RCPtr<LControlDescriptor>& descriptorRCPtr) override;
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;

protected:
    RCPtr<LNotificationHandler<LSlider>> mSliderHandlerRCPtr;
    RCPtr<LControl> mThumbRCPtr;
    IntPoint mHotSpot;
    bool mDragging = false;
    double mPendingValue = -1.0;
};

} // namespace QS
