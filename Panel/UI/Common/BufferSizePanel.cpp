#include "Panel/UI/Common/BufferSizePanel.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/FlagScope.h"

namespace QS {

namespace {

constexpr int32_t kDoublingGranularity = -1;
// The buttons step once at the press, again after the delay and then at every interval.
constexpr double kRepeatDelaySeconds = 0.3;
constexpr double kRepeatIntervalSeconds = 0.25;

WString DecimalText(uint32_t value)
{
    return WString::Format(QSW("%u"), value);
}

// The number of advances from the minimum until the uncapped size is at or above
// `target` (0 when the minimum already is): whole-number arithmetic, so a range of
// billions of steps costs no more than one of two. The range must be one the model
// accepts: doubling from above 0, or a linear increment above 0.
uint64_t AdvancesToReach(uint64_t minimum, uint64_t target, bool linear, uint64_t increment)
{
    if (target <= minimum || (linear ? increment == 0 : minimum == 0))
        return 0;
    if (linear)
        return (target - minimum + increment - 1) / increment;
    // The smallest a with minimum * 2^a >= target: 2^a must reach ceil(target / minimum).
    const uint64_t ratio = (target + minimum - 1) / minimum;
    return static_cast<uint64_t>(std::bit_width(ratio - 1));
}

void SetUpRepeat(LButton& button)
{
    button.mAutoRepeat = true;
    button.mRepeatDelay = kRepeatDelaySeconds;
    button.mRepeatInterval = kRepeatIntervalSeconds;
}

} // namespace

LBufferSizePanel::LBufferSizePanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LBufferSizePanel::~LBufferSizePanel() = default;

void LBufferSizePanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LBufferSizePanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LBufferSizePanel::Initialize()
{
    Result result = LPanel::Initialize();
    if (result < 0)
        return result;
    mHandlerRCPtr = new LNotificationHandler<LBufferSizePanel>(this);
    try {
        THROW_IF_NULL(mComboBoxRCPtr = RCPtr<LComboBox>::Downcast(GetChild(QSW("comboBoxBuffer"))),
                      "LBufferSizePanel couldn't find comboBoxBuffer");
        THROW_IF_NULL(mValueLabelRCPtr = RCPtr<LLabel>::Downcast(GetChild(QSW("labelValue"))),
                      "LBufferSizePanel couldn't find labelValue");
        THROW_IF_NULL(mSizeLabelRCPtr = RCPtr<LLabel>::Downcast(GetChild(QSW("labelBufferSize"))),
                      "LBufferSizePanel couldn't find labelBufferSize");
        THROW_IF_NULL(mPow2LabelRCPtr = RCPtr<LLabel>::Downcast(GetChild(QSW("labelBufferSizePow2"))),
                      "LBufferSizePanel couldn't find labelBufferSizePow2");
        THROW_IF_NULL(mIncButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonInc"))),
                      "LBufferSizePanel couldn't find buttonInc");
        SetUpRepeat(*mIncButtonRCPtr);
        THROW_IF_NULL(mDecButtonRCPtr = RCPtr<LButton>::Downcast(GetChild(QSW("buttonDec"))),
                      "LBufferSizePanel couldn't find buttonDec");
        SetUpRepeat(*mDecButtonRCPtr);
        THROW_IF_NULL(mSliderRCPtr = RCPtr<LSlider>::Downcast(GetChild(QSW("slider"))),
                      "LBufferSizePanel couldn't find slider");
        // A release sends the size the thumb was dragged to, once; a size from the device
        // that arrived during the drag does not replace it.
        mSliderRCPtr->mApplyPendingOnRelease = false;
        mSliderRCPtr->mNotifyOnRelease = true;
        if (!mSliderRCPtr->mSquareLaw) {
            mSliderRCPtr->mSquareLaw = true;
            mSliderRCPtr->UpdateThumbFromValue();
        }
        VERIFY_SUCCEEDED(mHandlerRCPtr->RegisterForNotification(&LBufferSizePanel::OnComboSelectionChange,
                                                                mComboBoxRCPtr, QSW("NID_SELECTION_CHANGE"), 0));
        VERIFY_SUCCEEDED(mHandlerRCPtr->RegisterForNotification(&LBufferSizePanel::OnButtonAutoRepeat,
                                                                mIncButtonRCPtr, QSW("NID_BUTTON_AUTOREPEAT"), 0));
        VERIFY_SUCCEEDED(mHandlerRCPtr->RegisterForNotification(&LBufferSizePanel::OnButtonAutoRepeat,
                                                                mDecButtonRCPtr, QSW("NID_BUTTON_AUTOREPEAT"), 0));
        VERIFY_SUCCEEDED(mHandlerRCPtr->RegisterForNotification(&LBufferSizePanel::OnSliderValueChange, mSliderRCPtr,
                                                                QSW("NID_VALUE_CHANGE"), 0));
        result = QS_S_OK;
    } catch (const std::runtime_error&) {
        // A skin without one of the children still gives a panel; what it lacks is
        // skipped wherever it would be used.
    }

    // No range yet: one size, 0, in doubling mode.
    mLinear = 0;
    mMinimum = 0;
    mMaximum = 0;
    SetStepCount(1);
    {
        LFlagScope quiet(mNotify, false);
        SetStep(0);
    }
    mNotify = true;
    return result;
}

int32_t LBufferSizePanel::OnInitialized()
{
    ShowModeControls();
    return 0;
}

Result LBufferSizePanel::SetSizeRange(const Variant& range)
{
    if (range.GetType() != VariantType::Array || range.GetArrayCount() != 3)
        return QS_E_INVALIDARG;
    const uint32_t oldSize = SizeForStep(mCurrentStep);

    Variant item;
    range.GetArrayItem(0, item);
    const uint32_t minimum = static_cast<uint32_t>(item.ToInt32());
    range.GetArrayItem(1, item);
    const uint32_t maximum = static_cast<uint32_t>(item.ToInt32());
    range.GetArrayItem(2, item);
    const int32_t granularity = item.ToInt32();

    if ((granularity < 0 && granularity != kDoublingGranularity) || minimum > maximum)
        return QS_E_INVALIDARG;
    // A range that has one step is doubling mode with no increment, whatever its
    // granularity says.
    const bool linear = granularity != kDoublingGranularity && minimum < maximum;
    const int32_t increment = linear ? granularity : 0;
    // Steps that never reach the maximum would make a list without end.
    if (minimum < maximum && (linear ? increment == 0 : minimum == 0))
        return QS_E_INVALIDARG;
    const uint64_t count =
        1 + AdvancesToReach(minimum, maximum, linear, static_cast<uint64_t>(static_cast<uint32_t>(increment)));
    // Only [0, 2^32 - 1] by 1 has more steps than a step index can count.
    if (count > UINT32_MAX)
        return QS_E_INVALIDARG;
    if (minimum == mMinimum && maximum == mMaximum && linear == IsLinear() && increment == mIncrement)
        return QS_S_FALSE;

    mMinimum = minimum;
    mMaximum = maximum;
    mLinear = linear ? 1 : 0;
    mIncrement = increment;
    SetStepCount(static_cast<uint32_t>(count));
    {
        // The size shown stays as near as the new steps allow; that is no pick.
        LFlagScope quiet(mNotify, false);
        SetStep(StepForSize(oldSize));
    }
    mNotify = true;
    return QS_S_OK;
}

Result LBufferSizePanel::SetBufferSize(int32_t size)
{
    const uint32_t step = StepForSize(static_cast<uint32_t>(size));
    if (step == mCurrentStep)
        return QS_S_FALSE;
    {
        // A value of the device is shown, never sent back.
        LFlagScope quiet(mNotify, false);
        SetStep(step);
    }
    mNotify = true;
    return QS_S_OK;
}

uint32_t LBufferSizePanel::SizeForStep(uint32_t step) const
{
    if (mMinimum >= mMaximum)
        return mMinimum;
    // The last step is the maximum; every size before it lies below the maximum, so
    // neither the shift nor the product leaves 64 bits.
    if (step >= GetStepCount() - 1)
        return mMaximum;
    if (IsLinear())
        return static_cast<uint32_t>(mMinimum + static_cast<uint64_t>(step) * static_cast<uint32_t>(mIncrement));
    return static_cast<uint32_t>(static_cast<uint64_t>(mMinimum) << step);
}

uint32_t LBufferSizePanel::StepForSize(uint32_t size) const
{
    if (mMinimum >= mMaximum)
        return 0;
    const uint64_t advances =
        AdvancesToReach(mMinimum, size, IsLinear(), static_cast<uint64_t>(static_cast<uint32_t>(mIncrement)));
    const uint32_t last = GetStepCount() - 1;
    return advances < last ? static_cast<uint32_t>(advances) : last;
}

uint32_t LBufferSizePanel::GetStepCount() const
{
    // An accepted range never counts more steps than 32 bits hold.
    return static_cast<uint32_t>(
        1 + AdvancesToReach(mMinimum, mMaximum, IsLinear(), static_cast<uint64_t>(static_cast<uint32_t>(mIncrement))));
}

Result LBufferSizePanel::SetStepCount(uint32_t count)
{
    ShowModeControls();
    if (IsLinear()) {
        if (mSliderRCPtr) {
            mSliderRCPtr->mClickStep = 1.0 / static_cast<double>(count);
            mSliderRCPtr->SetValueRange(0.0, static_cast<double>(count) - 1.0, 0);
        }
        return QS_S_OK;
    }
    if (mComboBoxRCPtr) {
        RCPtr<LComboBox> comboRCPtr = mComboBoxRCPtr;
        comboRCPtr->SetItemCount(count);
        // Each item reads the size its step shows, the capped last one too.
        for (uint32_t i = 0; i < count; ++i)
            comboRCPtr->SetItemText(i, DecimalText(SizeForStep(i)));
    }
    return QS_S_OK;
}

Result LBufferSizePanel::SetStep(uint32_t step)
{
    RCPtr<LControl> holdRCPtr = GetRefCount() > 0 ? this : nullptr;
    mCurrentStep = StepForSize(SizeForStep(step));
    // What the children report back of the values put on them here is no pick of the
    // user.
    LFlagScope updating(mUpdatingChildren, true);
    if (RCPtr<LSlider> sliderRCPtr = mSliderRCPtr)
        sliderRCPtr->SetValue(sliderRCPtr->ValueToNormalized(static_cast<double>(mCurrentStep)));
    if (RCPtr<LLabel> labelRCPtr = mValueLabelRCPtr)
        labelRCPtr->SetText(DecimalText(SizeForStep(mCurrentStep)));
    if (RCPtr<LComboBox> comboRCPtr = mComboBoxRCPtr) {
        if (!mSliderRCPtr || !mSliderRCPtr->IsDragging())
            comboRCPtr->SetSelectedIndex(static_cast<int32_t>(mCurrentStep));
    }
    return QS_S_OK;
}

void LBufferSizePanel::ShowModeControls()
{
    const bool linear = IsLinear();
    auto show = [](const RCPtr<LControl>& childRCPtr, bool visible) {
        if (childRCPtr)
            childRCPtr->SetVisible(visible);
    };
    show(mComboBoxRCPtr, !linear);
    show(mSliderRCPtr, linear);
    show(mIncButtonRCPtr, linear);
    show(mDecButtonRCPtr, linear);
    show(mValueLabelRCPtr, linear);
    show(mSizeLabelRCPtr, !linear);
    show(mPow2LabelRCPtr, linear);
}

Result LBufferSizePanel::NotifyBufferSize(int32_t size)
{
    return Distribute(LNotification::Create(kNidBufferSizeChange, RCPtr<LRefCountedObject>(new LHolder<long>(size))));
}

NHRESULT LBufferSizePanel::OnComboSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                  const ConstNotificationRCPtr&)
{
    if (mUpdatingChildren || !mComboBoxRCPtr || distributorRCPtr.Get() != mComboBoxRCPtr.Get())
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    // A cleared selection names no size.
    const int32_t index = mComboBoxRCPtr->GetSelectedIndex();
    if (index < 0)
        return 1;
    SetStep(static_cast<uint32_t>(index));
    if (mNotify)
        NotifyBufferSize(static_cast<int32_t>(SizeForStep(static_cast<uint32_t>(index))));
    return 1;
}

NHRESULT LBufferSizePanel::OnButtonAutoRepeat(const NotificationDistributorRCPtr& distributorRCPtr,
                                              const ConstNotificationRCPtr&)
{
    if (!IsLinear())
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t before = mCurrentStep;
    if (mIncButtonRCPtr && distributorRCPtr.Get() == mIncButtonRCPtr.Get())
        SetStep(mCurrentStep + 1);
    else if (mDecButtonRCPtr && distributorRCPtr.Get() == mDecButtonRCPtr.Get() && mCurrentStep > 0)
        SetStep(mCurrentStep - 1);
    // A step past either end changes nothing and sends nothing.
    if (mCurrentStep != before && mNotify)
        NotifyBufferSize(static_cast<int32_t>(SizeForStep(mCurrentStep)));
    return 1;
}

NHRESULT LBufferSizePanel::OnSliderValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                               const ConstNotificationRCPtr& notificationRCPtr)
{
    if (mUpdatingChildren || !mSliderRCPtr || distributorRCPtr.Get() != mSliderRCPtr.Get())
        return 1;
    const auto* valueParam = dynamic_cast<const LValueParam*>(notificationRCPtr->GetPayload().Get());
    if (valueParam == nullptr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const double rounded = std::round(valueParam->GetRangeValue());
    const uint32_t step = rounded > 0.0 ? static_cast<uint32_t>(std::fmin(rounded, 4294967295.0)) : 0;
    SetStep(step);
    // During a drag the label follows the thumb; the release reports the final value once.
    if (!mSliderRCPtr->IsDragging() && mNotify)
        NotifyBufferSize(static_cast<int32_t>(SizeForStep(step)));
    return 1;
}

} // namespace QS
