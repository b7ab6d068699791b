#pragma once
// What the three middleware modules of the server share (versions, driver standard
// properties, audio status). Each owns module parameters that clients see and device
// parameters that the driver side speaks, and translates between the two forms:
//
//   client write of a module parameter -> device form -> the device side (the store)
//                                       -> the cache too, for the writable settings
//   device report of a device parameter -> module form -> the cache and the clients
//
// A concrete module gives its place, its defaults, the two translations and which of
// its parameters are writable settings. The root serialises every call with its lock.
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

class LMiddlewareModuleBase {
public:
    // The device side of the tree: the root's communication object.
    static LDeviceCommunicationBase* CommunicationOf(LParameterizedModule& module);
};

template <class Interface>
class LMiddlewareModuleT : public Interface, protected LMiddlewareModuleBase {
public:
    void SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved) override;
    void GetParamValueLocal(const QS::ParamDescriptor& descriptor, QS::Variant& outValue) override;
    int32_t SetParamValueLocal(const QS::ParamDescriptor& descriptor, const QS::Variant& value, bool fromDevice) override;
    void GetParamValueDefault(int32_t id, QS::Variant& outValue) override;
    // Connect handling: write the settings to the device, then refresh from it.
    void OnDeviceAvailable() override;
    // Writes this module's writable settings to the device.
    void OnTreeBroadcast() override;

    // 0, or QS_E_FAIL when the value has the wrong shape.
    virtual int32_t TranslateModuleParamValueToDeviceParamValue(const QS::ParamDescriptor& moduleDescriptor,
                                                                const QS::Variant& moduleValue,
                                                                QS::ParamDescriptor& outDeviceDescriptor,
                                                                QS::Variant& outDeviceValue) = 0;
    // 0, or -1 when the id or the value's shape is not recognised.
    virtual int32_t TranslateDeviceParamValueToModuleParamValue(const QS::ParamDescriptor& deviceDescriptor,
                                                                const QS::Variant& deviceValue,
                                                                QS::ParamDescriptor& outModuleDescriptor,
                                                                QS::Variant& outModuleValue) = 0;

protected:
    LMiddlewareModuleT(uint32_t paramCount, int32_t placeInTree, bool refreshesFromDevice)
        : Interface(paramCount), mPlaceInTree(placeInTree), mRefreshesFromDevice(refreshesFromDevice)
    {
    }

    virtual void DefaultAt(uint32_t index, QS::Variant& outValue) = 0;
    // A writable setting reaches the cache at once when a client writes it and is
    // written to the device when it connects; the others change only when the device
    // reports them.
    virtual bool IsWritableSetting(uint32_t) const { return false; }

    // Logic Error unless the id is one of this module's own.
    void CheckOwnID(int32_t id) const;
    uint32_t IndexOf(int32_t id) const { return static_cast<uint32_t>(id - this->mFirstParamID); }
    // Reads each value from the device once and applies it as a device report. Counts
    // as done only when the device was open to answer.
    void RefreshOnce();

private:
    const int32_t mPlaceInTree; // first id relative to the root's
    const bool mRefreshesFromDevice;
    bool mRefreshed = false;
};
