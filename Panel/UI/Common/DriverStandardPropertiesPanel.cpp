#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "Panel/UI/Common/Application.h"
#include "Panel/UI/Common/BufferSizePanel.h"
#include "Panel/UI/Common/MainControl.h"
#include "Panel/UI/Common/SampleRatePanel.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

// The module's place under the root: the root's first id + 2.
constexpr int32_t kModuleOffset = 2;
// The module's last relative id (absolute 8 under a root at 0).
constexpr int32_t kLastParam = static_cast<int32_t>(LDriverStandardPropertiesPanel::kParamCount) - 1;

// A rate-list item as a rate: numbers by value, blocks and texts by their 64-bit
// reading, anything else (an empty value, a nested array) as no rate at all.
double RateOf(const Variant& item)
{
    switch (item.GetType()) {
    case VariantType::Bool:
    case VariantType::Int8:
    case VariantType::UInt8:
    case VariantType::Int16:
    case VariantType::UInt16:
    case VariantType::Int32:
    case VariantType::UInt32:
    case VariantType::Float:
    case VariantType::Double:
    case VariantType::Int64:
    case VariantType::UInt64:
        return item.ToDouble();
    case VariantType::ExternalBlock:
    case VariantType::ExternalConstBlock:
    case VariantType::Block:
    case VariantType::String:
        return static_cast<double>(item.ToInt64());
    default:
        return 0.0;
    }
}

} // namespace

LDriverStandardPropertiesPanel::LDriverStandardPropertiesPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name), IDriverStandardProperties(kParamCount)
{
}

LDriverStandardPropertiesPanel::~LDriverStandardPropertiesPanel() = default;

void LDriverStandardPropertiesPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LDriverStandardPropertiesPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LDriverStandardPropertiesPanel::Initialize()
{
    const Result result = LPanel::Initialize();
    if (Failed(result))
        return result;
    mHandlerRCPtr = new LNotificationHandler<LDriverStandardPropertiesPanel>(this);

    // A skin without one of the children still gives a panel: the binding stops at the
    // first one missing, and without the handlers no pick reaches the device.
    try {
        mBufferSizePanelRCPtr = RCPtr<LBufferSizePanel>::Downcast(GetChild(QSW("panelBufferSize")));
        THROW_IF_NULL(mBufferSizePanelRCPtr, "LDriverStandardPropertiesPanel couldn't find panelBufferSize");
        mSampleRatePanelRCPtr = RCPtr<LSampleRatePanel>::Downcast(GetChild(QSW("panelSampleRate")));
        THROW_IF_NULL(mSampleRatePanelRCPtr, "LDriverStandardPropertiesPanel couldn't find panelSampleRate");
        mInfoLabelRCPtr = RCPtr<LLabel>::Downcast(GetChild(QSW("labelBufferInfo")));
        THROW_IF_NULL(mInfoLabelRCPtr, "LDriverStandardPropertiesPanel couldn't find labelBufferInfo");
        VERIFY_SUCCEEDED(mHandlerRCPtr->RegisterForNotification(&LDriverStandardPropertiesPanel::OnBufferSizeChange,
                                                                mBufferSizePanelRCPtr, kNidBufferSizeChange, 0));
        VERIFY_SUCCEEDED(mHandlerRCPtr->RegisterForNotification(&LDriverStandardPropertiesPanel::OnSampleRateChange,
                                                                mSampleRatePanelRCPtr, kNidSampleRateChange, 0));
    } catch (const RuntimeErrorException&) {
    }
    return result;
}

int32_t LDriverStandardPropertiesPanel::OnInitialized()
{
    if (mInfoLabelRCPtr)
        mInfoLabelRCPtr->SetVisible(true);
    // The module's last parameter is read but not shown: the skin gives the information
    // label no text of its own, and what it would say is not settled.
    auto* application = dynamic_cast<LApplication*>(LFrameworkApp::GetInstance());
    if (application != nullptr && application->GetEngine()) {
        const RCPtr<LRootModuleEngine>& engineRCPtr = application->GetEngine();
        Variant unused;
        engineRCPtr->GetParamValue(ParamDescriptor(engineRCPtr->GetRootFirstParamID() + kModuleOffset + kLastParam),
                                   unused);
    }
    return 0;
}

int32_t LDriverStandardPropertiesPanel::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value,
                                                           bool)
{
    switch (static_cast<int64_t>(descriptor.mID) - GetFirstParamID()) {
    case kBufferSize: {
        const int32_t size = value.ToInt32();
        if (mRangeKnown && mBufferSizePanelRCPtr)
            mBufferSizePanelRCPtr->SetBufferSize(size);
        else
            mPendingBufferSize = size;
        break;
    }
    case kBufferSizeRange:
        // A refused range leaves sizes pending, so the first range the panel takes
        // shows the last size the device reported.
        if (mBufferSizePanelRCPtr && mBufferSizePanelRCPtr->SetSizeRange(value) >= 0) {
            if (!mRangeKnown && mPendingBufferSize > 0)
                mBufferSizePanelRCPtr->SetBufferSize(mPendingBufferSize);
            mRangeKnown = true;
        }
        break;
    case kSampleRate: {
        const double rate = value.ToDouble();
        if (mSampleRatePanelRCPtr)
            mSampleRatePanelRCPtr->SetSampleRate(rate);
        // Announced every time, changed or not: a listener may come late.
        Distribute(LNotification::Create(kNidSampleRateChanged, new LHolder<double>(rate)));
        break;
    }
    case kSampleRateList: {
        const uint32_t count = value.GetArrayCount();
        if (count < 3)
            break;
        Array<double> rates;
        Variant item;
        for (uint32_t i = 2; i < count; ++i) {
            value.GetArrayItem(i, item);
            rates.Add(RateOf(item));
        }
        value.GetArrayItem(0, item);
        const uint32_t defaultIndex = static_cast<uint32_t>(item.ToInt32());
        value.GetArrayItem(1, item);
        // A current index of -1, or any other past the list, means no rate runs: the
        // user may pick one, starting from the default.
        const uint32_t currentIndex = static_cast<uint32_t>(item.ToInt32());
        const bool running = currentIndex < rates.GetCount();
        if (mSampleRatePanelRCPtr)
            mSampleRatePanelRCPtr->SetSampleRateList(rates, running ? currentIndex : defaultIndex, !running);
        break;
    }
    default:
        break;
    }
    return 0;
}

NHRESULT LDriverStandardPropertiesPanel::OnBufferSizeChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                            const ConstNotificationRCPtr& notificationRCPtr)
{
    // Only a size the buffer-size panel sends is a pick; anything else would go to the
    // device as an empty value.
    if (!notificationRCPtr || !mBufferSizePanelRCPtr ||
        distributorRCPtr.Get() != static_cast<LNotificationDistributor*>(mBufferSizePanelRCPtr.Get()))
        return 1;
    const auto* holder = dynamic_cast<const LHolder<long>*>(notificationRCPtr->GetPayload().Get());
    const RCPtr<LMainControl> mainRCPtr = RCPtr<LMainControl>::Downcast(GetRootControl());
    if (holder == nullptr || !mainRCPtr)
        return 1;
    Variant size;
    size.SetInt32(static_cast<int32_t>(holder->GetValue()));
    mainRCPtr->NotifyParamValueChanged(ParamDescriptor(mainRCPtr->GetFirstParamID() + kModuleOffset + kBufferSize), size, 0);
    return 1;
}

NHRESULT LDriverStandardPropertiesPanel::OnSampleRateChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                            const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!notificationRCPtr || !mSampleRatePanelRCPtr ||
        distributorRCPtr.Get() != static_cast<LNotificationDistributor*>(mSampleRatePanelRCPtr.Get()))
        return 1;
    const auto* holder = dynamic_cast<const LHolder<double>*>(notificationRCPtr->GetPayload().Get());
    const RCPtr<LMainControl> mainRCPtr = RCPtr<LMainControl>::Downcast(GetRootControl());
    if (holder == nullptr || !mainRCPtr)
        return 1;
    Variant rate;
    rate.SetDouble(holder->GetValue());
    mainRCPtr->NotifyParamValueChanged(ParamDescriptor(mainRCPtr->GetFirstParamID() + kModuleOffset + kSampleRate), rate, 0);
    return 1;
}

} // namespace QS
