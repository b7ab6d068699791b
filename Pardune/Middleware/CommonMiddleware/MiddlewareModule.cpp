#include "Pardune/Middleware/CommonMiddleware/MiddlewareModule.h"

#include "Pardune/Middleware/CommonMiddleware/RootModule.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/Result.h"

LDeviceCommunicationBase* LMiddlewareModuleBase::CommunicationOf(LParameterizedModule& module)
{
    auto* root = dynamic_cast<QS::LRootModule*>(module.GetTopModule());
    return root != nullptr ? root->GetCommunication().Get() : nullptr;
}

template <class Interface>
void LMiddlewareModuleT<Interface>::SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved)
{
    Interface::SetFirstParamID(parent, firstID, reserved);
    if (firstID != this->GetTopModule()->GetFirstParamID() + mPlaceInTree)
        QS_THROW(LogicError, "Invalid FirstParamID");
}

template <class Interface>
void LMiddlewareModuleT<Interface>::CheckOwnID(int32_t id) const
{
    if (!this->OwnsParamID(id))
        QS_THROW(LogicError, "");
}

template <class Interface>
void LMiddlewareModuleT<Interface>::GetParamValueLocal(const QS::ParamDescriptor& descriptor, QS::Variant& outValue)
{
    CheckOwnID(descriptor.mID);
    if (mRefreshesFromDevice && !mRefreshed)
        RefreshOnce();
    this->GetParamValue(descriptor, outValue);
}

template <class Interface>
void LMiddlewareModuleT<Interface>::GetParamValueDefault(int32_t id, QS::Variant& outValue)
{
    CheckOwnID(id);
    DefaultAt(IndexOf(id), outValue);
}

template <class Interface>
int32_t LMiddlewareModuleT<Interface>::SetParamValueLocal(const QS::ParamDescriptor& descriptor, const QS::Variant& value,
                                                          bool fromDevice)
{
    LDeviceCommunicationBase* communication = CommunicationOf(*this);
    if (IsModulePseudoParamID(descriptor.mID)) {
        // A client may address a device parameter directly: it goes to the device as it
        // is, and the cache follows the device's report.
        if (!fromDevice && communication != nullptr)
            (void)communication->SetParamValue(descriptor, value);
        QS::ParamDescriptor moduleDescriptor;
        QS::Variant moduleValue;
        if (TranslateDeviceParamValueToModuleParamValue(descriptor, value, moduleDescriptor, moduleValue) != 0)
            return 1;
        return fromDevice ? this->SetParamValue(moduleDescriptor, moduleValue, true) : QS::QS_E_FAIL;
    }
    if (!this->OwnsParamID(descriptor.mID))
        return -1;

    const uint32_t index = IndexOf(descriptor.mID);
    QS::Result deviceWrite = QS::QS_S_OK;
    if (!fromDevice) {
        QS::ParamDescriptor deviceDescriptor;
        QS::Variant deviceValue;
        deviceWrite = QS::QS_E_FAIL;
        if (communication != nullptr &&
            TranslateModuleParamValueToDeviceParamValue(descriptor, value, deviceDescriptor, deviceValue) == 0)
            deviceWrite = communication->SetParamValue(deviceDescriptor, deviceValue);
    }
    if (IsWritableSetting(index)) {
        // A setting the open device refused is not what the device has: keep the cache
        // as it is, so the client hears the device's value. With the device away the
        // value is kept and written when it connects.
        if (!fromDevice && QS::Failed(deviceWrite) && communication != nullptr && communication->IsAvailable())
            return deviceWrite;
        return this->SetParamValue(descriptor, value, fromDevice);
    }
    return fromDevice ? this->SetParamValue(descriptor, value, true) : QS::QS_E_FAIL;
}

template <class Interface>
void LMiddlewareModuleT<Interface>::OnDeviceAvailable()
{
    OnTreeBroadcast();
    if (mRefreshesFromDevice && !mRefreshed)
        RefreshOnce();
}

template <class Interface>
void LMiddlewareModuleT<Interface>::OnTreeBroadcast()
{
    LDeviceCommunicationBase* communication = CommunicationOf(*this);
    if (communication == nullptr)
        return;
    for (uint32_t index = 0; index < this->mParamCount; ++index) {
        if (!IsWritableSetting(index))
            continue; // read-only values are the device's to report, not ours to write
        const QS::ParamDescriptor descriptor(this->mFirstParamID + static_cast<int32_t>(index));
        // The cached value as it stands: a refresh first would replace what was kept
        // for the device with what the device has.
        QS::Variant value;
        this->GetParamValue(descriptor, value);
        QS::ParamDescriptor deviceDescriptor;
        QS::Variant deviceValue;
        if (TranslateModuleParamValueToDeviceParamValue(descriptor, value, deviceDescriptor, deviceValue) == 0)
            (void)communication->SetParamValue(deviceDescriptor, deviceValue);
    }
}

template <class Interface>
void LMiddlewareModuleT<Interface>::RefreshOnce()
{
    LDeviceCommunicationBase* communication = CommunicationOf(*this);
    // A refresh while the device is away would read nothing and never run again.
    if (communication == nullptr || !communication->IsAvailable())
        return;
    mRefreshed = true;
    for (uint32_t index = 0; index < this->mParamCount; ++index) {
        const QS::ParamDescriptor descriptor(this->mFirstParamID + static_cast<int32_t>(index));
        QS::Variant value;
        this->GetParamValue(descriptor, value);
        QS::ParamDescriptor deviceDescriptor;
        QS::Variant deviceValue;
        if (TranslateModuleParamValueToDeviceParamValue(descriptor, value, deviceDescriptor, deviceValue) != 0)
            continue;
        QS::Variant answer;
        if (QS::Failed(communication->GetParamValue(deviceDescriptor, answer)))
            continue;
        QS::ParamDescriptor moduleDescriptor;
        QS::Variant moduleValue;
        if (TranslateDeviceParamValueToModuleParamValue(deviceDescriptor, answer, moduleDescriptor, moduleValue) == 0)
            (void)SetParamValueLocal(moduleDescriptor, moduleValue, true);
    }
}

template class LMiddlewareModuleT<IVersions>;
template class LMiddlewareModuleT<IDriverStandardProperties>;
template class LMiddlewareModuleT<IAudioStatus>;
