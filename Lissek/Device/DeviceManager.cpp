#include "Lissek/Device/DeviceManager.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Lissek/Common/DeviceIdentifier.h"
#include "Lissek/Device/DeviceLocal.h"
#include "QSFramework/Notification/NoDestructor.h"
#include "QSFramework/System/Mutex.h"

namespace QS {

namespace {

// The devices whose reader threads were left running at unload. They stay alive to
// the process's end, so that no thread is joined (or freed under itself) there.
struct AbandonedDevices {
    Mutex lock;
    std::vector<DeviceBaseRCPtr> devices;
};

AbandonedDevices& Abandoned()
{
    static Detail::NoDestructor<AbandonedDevices> abandoned;
    return *abandoned;
}

// UTF-8 into a fixed field: cut on a character boundary to at most 63 bytes, the
// rest of the field zero.
void CopyText(const WString& text, char (&field)[64])
{
    std::memset(field, 0, sizeof field);
    const NString utf8(text);
    size_t length = std::min<size_t>(static_cast<size_t>(utf8.GetLength()), sizeof field - 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.GetString());
    if (length < static_cast<size_t>(utf8.GetLength())) {
        // Back off over the continuation bytes of a character that does not fit whole.
        while (length > 0 && (bytes[length] & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(field, bytes, length);
}

void CopyGuid(const GuidBytes& guid, uint8_t (&field)[16])
{
    std::memcpy(field, guid.data(), guid.size());
}

} // namespace

LDeviceManager::~LDeviceManager()
{
    for (const DeviceBaseRCPtr& deviceRCPtr : TakeDevices(true)) {
        if (deviceRCPtr->StopForUnload()) {
            AbandonedDevices& abandoned = Abandoned();
            MutexGuard guard(abandoned.lock);
            abandoned.devices.push_back(deviceRCPtr);
        }
    }
}

std::vector<DeviceBaseRCPtr> LDeviceManager::TakeDevices(bool empty)
{
    LightLockGuard guard(mListLock);
    std::vector<DeviceBaseRCPtr> devices(mDevices.GetBuffer(), mDevices.GetBuffer() + mDevices.GetCount());
    if (empty)
        mDevices.RemoveAll();
    return devices;
}

uint32_t LDeviceManager::GetDeviceCount()
{
    LightLockGuard guard(mListLock);
    return mDevices.GetCount();
}

int32_t LDeviceManager::FindDevices(Variant& out)
{
    RemoveUnconnectedDevices();
    // A failed enumeration leaves whatever stayed listed.
    LDeviceLocal::EnumerateDevices(*this);
    CollectIdentifiers(out, false);
    return AADI_OK;
}

int32_t LDeviceManager::FindRemoteDevices(Variant& /*out*/)
{
    return AADI_NOT_AVAILABLE;
}

DeviceBaseRCPtr LDeviceManager::FindDevice(const Variant& identifier, int32_t& kind)
{
    DeviceBaseRCPtr deviceRCPtr;
    {
        LightLockGuard guard(mListLock);
        deviceRCPtr = FindDeviceEntry(identifier);
    }
    if (deviceRCPtr)
        kind = 0;
    return deviceRCPtr;
}

DeviceBaseRCPtr LDeviceManager::FindDeviceEntry(const Variant& identifier)
{
    // Should two devices carry one identifier, the one listed last wins.
    for (uint32_t i = mDevices.GetCount(); i-- > 0;)
        if (mDevices[i]->MatchesIdentifier(identifier))
            return mDevices[i];
    return nullptr;
}

int32_t LDeviceManager::ConnectDevice(const Variant& identifier, DeviceControlCallback callback, void* context)
{
    int32_t kind = 0;
    DeviceBaseRCPtr deviceRCPtr = FindDevice(identifier, kind);
    if (!deviceRCPtr) {
        if (identifier.IsEmpty())
            return AADI_NOT_LISTED;
        DeviceIdentifier wanted(identifier);
        if (!wanted.IsValid())
            wanted.Clear();
        // A network identifier is not looked for: no discovery runs.
        if (wanted.GetInstanceLocation() == 0) {
            Variant scratch;
            FindDevices(scratch);
        }
        deviceRCPtr = FindDevice(identifier, kind);
        if (!deviceRCPtr)
            return AADI_NOT_LISTED;
    }
    if (deviceRCPtr->IsConnected(true, 150))
        return AADI_ALREADY_CONNECTED;
    return deviceRCPtr->Connect(callback, context);
}

int32_t LDeviceManager::GetDeviceInfo(const Variant& identifier, AADI_DeviceInfo& info)
{
    DeviceIdentifier fields(identifier);
    if (!fields.IsValid())
        fields.Clear();
    CopyGuid(fields.GetProductGuid(), info.productGuid);
    info.vendorId = fields.GetVendorId();
    info.productId = fields.GetProductId();
    CopyGuid(fields.GetInstanceGuid(), info.instanceGuid);
    info.instanceLocation = fields.GetInstanceLocation();
    info.instanceIndex = fields.GetInstanceIndex();

    int32_t kind = 0;
    const DeviceBaseRCPtr deviceRCPtr = FindDevice(identifier, kind);
    if (!deviceRCPtr) {
        info.isRemote = info.instanceLocation != 0;
        // An unknown device has no texts: none of the caller's old bytes are left to
        // be read as if they were.
        CopyText(WString(), info.name);
        CopyText(WString(), info.vendorText);
        CopyText(WString(), info.productText);
        info.networkAddress = 0;
        info.networkPort = 0;
        return AADI_DEVICE_UNLISTED;
    }
    info.isRemote = kind == 1;
    CopyText(deviceRCPtr->GetName(), info.name);
    CopyText(deviceRCPtr->GetVendorText(), info.vendorText);
    CopyText(deviceRCPtr->GetProductText(), info.productText);
    info.networkAddress = deviceRCPtr->GetNetworkAddress();
    info.networkPort = deviceRCPtr->GetNetworkPort();
    return AADI_OK;
}

int32_t LDeviceManager::SetParamValues(const Variant& identifier, const ParamValues& values)
{
    int32_t kind = 0;
    const DeviceBaseRCPtr deviceRCPtr = FindDevice(identifier, kind);
    if (!deviceRCPtr)
        return AADI_NOT_LISTED;
    int32_t result = AADI_OK;
    ParamValuesCursor records(values);
    for (;;) {
        // A record that does not read goes as id -1 without value; the server ignores it.
        Variant value;
        ParamDescriptor descriptor;
        if (records.Next(value, descriptor.mID, descriptor.mSubAddress) == kParamMissing)
            break;
        result = deviceRCPtr->SetParamValue(descriptor, value);
        if (result < 0)
            break;
    }
    return result;
}

int32_t LDeviceManager::ReleaseAll()
{
    // The list is emptied first and the devices disconnected outside the lock, so that
    // a callback that calls into the library meanwhile is not held up by it.
    for (const DeviceBaseRCPtr& deviceRCPtr : TakeDevices(true))
        deviceRCPtr->Disconnect();
    return AADI_OK;
}

RegistryKeyRCPtr LDeviceManager::GetSuiteKey()
{
    LightLockGuard guard(mListLock);
    return mSuiteKeyRCPtr;
}

void LDeviceManager::SetSuiteKey(const RegistryKeyRCPtr& keyRCPtr)
{
    LightLockGuard guard(mListLock);
    mSuiteKeyRCPtr = keyRCPtr;
}

void LDeviceManager::RemoveUnconnectedDevices()
{
    // Released after the lock, so that no device is destroyed under it.
    std::vector<DeviceBaseRCPtr> removed;
    LightLockGuard guard(mListLock);
    for (uint32_t i = mDevices.GetCount(); i-- > 0;) {
        if (!mDevices[i]->IsConnected(true, 500)) {
            removed.emplace_back();
            mDevices.RemoveItem(i, removed.back());
        }
    }
}

void LDeviceManager::AddDevice(const DeviceBaseRCPtr& deviceRCPtr)
{
    LightLockGuard guard(mListLock);
    mDevices.Add(deviceRCPtr);
}

void LDeviceManager::SortDevices()
{
    LightLockGuard guard(mListLock);
    const uint32_t count = mDevices.GetCount();
    if (count < 2)
        return;
    // Another enumeration may refresh a device's state meanwhile: the sort works on
    // the states as they were when it began.
    std::vector<std::pair<LDeviceBase::SortKey, DeviceBaseRCPtr>> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        entries.emplace_back(mDevices[i]->GetSortKey(), mDevices[i]);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return LDeviceBase::SortsBefore(a.first, b.first); });
    for (uint32_t i = 0; i < count; ++i)
        mDevices[i] = entries[i].second;
}

void LDeviceManager::CollectIdentifiers(Variant& out, bool localOnly)
{
    const std::vector<DeviceBaseRCPtr> devices = TakeDevices(false);
    std::vector<DeviceIdentifier> records;
    records.reserve(devices.size());
    for (const DeviceBaseRCPtr& deviceRCPtr : devices)
        if (!localOnly || deviceRCPtr->IsLocal())
            records.push_back(deviceRCPtr->CopyRecord());
    std::vector<const Variant*> identifiers;
    for (const DeviceIdentifier& record : records)
        identifiers.push_back(&record);
    out.SetArrayFromPointers(identifiers.data(), identifiers.size());
}

} // namespace QS
