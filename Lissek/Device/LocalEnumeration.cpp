// Finding the installed mixers, and the installed server, in the records the service
// keeps under the drivers key.
#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Device/DeviceLocal.h"
#include "Lissek/Device/DeviceManager.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/ProgramLaunches.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/VariantEx.h"

namespace QS {

namespace {

constexpr int32_t kDriversKeyMissing = -19;

// Record values read by the text-aware rules: "true" is true, "42" is 42.
int64_t ReadTime(LRegistryKey& instanceKey, const char* name)
{
    VariantEx value;
    // A time that cannot be read becomes 0, and the caller stores that 0 over whatever time the
    // device had before.
    return Succeeded(instanceKey.GetValue(WString(name), value)) ? value.ToInt64() : 0;
}

} // namespace

int32_t LDeviceLocal::EnumerateDevices(LDeviceManager& manager)
{
    // The key is cached in the manager only once it has been found, so after a failure the next
    // enumeration looks it up again.
    RegistryKeyRCPtr suiteKeyRCPtr = manager.GetSuiteKey();
    if (!suiteKeyRCPtr) {
        RegistryKeyRCPtr driversRCPtr = Obrelle::RecordKey(WString(Obrelle::kDriversKeyPath));
        suiteKeyRCPtr = driversRCPtr->GetSubKey(WString(Obrelle::kDriversGuid));
        if (!suiteKeyRCPtr)
            return kDriversKeyMissing;
        manager.SetSuiteKey(suiteKeyRCPtr);
    }
    // Pruning comes before the walk: a device that is still connected is found below and keeps its
    // object, while an unconnected one is created afresh if its record still exists. A connected
    // device whose record is gone stays listed.
    manager.RemoveUnconnectedDevices();

    // Only the mixer: the display units have records but no server of their own.
    const Obrelle::ProductInfo& mixer = Obrelle::kProducts[0];
    const GuidBytes productGuid = MakeProductGuid(mixer.vendorId, mixer.productId);
    const RegistryKeyRCPtr productRCPtr = suiteKeyRCPtr->GetSubKey(BytesToHex32(productGuid));
    const RegistryKeyRCPtr instancesRCPtr =
        productRCPtr ? productRCPtr->GetSubKey(WString(Obrelle::kInstancesKey)) : RegistryKeyRCPtr();
    // When the product or its instances key is missing this array stays empty, the loop does
    // nothing and the result is still 0, with just the connected devices left in the list.
    RCPtrArray<LRegistryKey> instanceKeys;
    if (instancesRCPtr)
        instancesRCPtr->GetSubKeys(instanceKeys, true);
    for (uint32_t i = 0; i < instanceKeys.GetCount(); ++i) {
        LRegistryKey& instanceKey = *instanceKeys[i];
        DeviceIdentifier identifier;
        identifier.SetProductGuid(productGuid);
        // The instance's key name is its GUID in hex, so the identifier is rebuilt from the
        // registry path alone, without reading a value.
        identifier.SetInstanceGuid(ParseHex16(instanceKey.GetName()));
        int32_t kind = 0;
        DeviceBaseRCPtr deviceRCPtr = manager.FindDevice(identifier, kind);
        if (!deviceRCPtr) {
            deviceRCPtr = Create(identifier);
            manager.AddDevice(deviceRCPtr);
        }
        // Known and new devices alike are refreshed here. This has to precede SortDevices, whose
        // sort keys are taken from the devices' state.
        ReadInstanceValues(*deviceRCPtr, instanceKey);
    }
    manager.SortDevices();
    return 0;
}

void LDeviceLocal::ReadInstanceValues(LDeviceBase& device, LRegistryKey& instanceKey)
{
    // Stays false when the attached record cannot be read.
    bool attached = false;
    VariantEx value;
    if (Succeeded(Obrelle::ChildKey(instanceKey, Obrelle::kAttachedKey)->GetValue(WString(), value)))
        attached = value.ToBool();
    WString name;
    // Without a readable name the device keeps the one it has, unlike the attached state and the
    // times, which are overwritten on every call.
    if (Obrelle::ReadRegistryText(*Obrelle::ChildKey(instanceKey, Obrelle::kUserDefinedNameKey), WString(), name))
        device.SetName(name);
    device.SetInstanceState(attached, ReadTime(instanceKey, Obrelle::kLastAttachTimeValue),
                            ReadTime(instanceKey, Obrelle::kLastDetachTimeValue));
}

WString LDeviceLocal::LocateServerProgram(std::string* whyNone)
{
    const RegistryKeyRCPtr suiteRCPtr = Obrelle::RecordKey(Obrelle::DriversGuidKeyPath());
    static constexpr const char* kNames[] = {"SoftwarePath", "DriverInterface"};
    WString texts[2];
    // The first value that is missing or empty ends the search, so with both absent whyNone names
    // "SoftwarePath" alone. On success whyNone is left untouched.
    for (size_t i = 0; i < 2; ++i) {
        if (Obrelle::ReadRegistryText(*suiteRCPtr, WString(kNames[i]), texts[i]) && !texts[i].IsEmpty())
            continue;
        // The install record is what is missing, not necessarily the program: the
        // record may never have been written (a full disk, say).
        if (whyNone != nullptr)
            *whyNone = std::string("the install value \"") + kNames[i] + "\" is missing or empty in " +
                       suiteRCPtr->GetLocation().GetString();
        return WString();
    }
    return Obrelle::JoinInstallPath(texts[0], texts[1]);
}

} // namespace QS
