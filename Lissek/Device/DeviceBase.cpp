/*
 * Keeps one device's record and instance state under one lock, and orders devices for the list.
 * Name and texts live twice: in the identifier as last replaced, and in separate members that the
 * setters change. CopyRecord joins the two, ReplaceRecord resets both, and GetSortKey takes the
 * snapshot that SortsBefore compares.
 */
#include "Lissek/Device/DeviceBase.h"

namespace QS {

LDeviceBase::LDeviceBase(const DeviceIdentifier& identifier)
    : mIdentifier(identifier), mName(identifier.name), mVendorText(identifier.GetVendorText()),
      mProductText(identifier.GetProductText())
{
}

// Overlays the current name and texts on a copy within one hold of the lock, so the result never
// mixes two ReplaceRecord calls.
DeviceIdentifier LDeviceBase::CopyRecord() const
{
    LightLockGuard guard(mInfoLock);
    DeviceIdentifier record(mIdentifier);
    record.name = mName;
    record.SetVendorText(mVendorText);
    record.SetProductText(mProductText);
    return record;
}

void LDeviceBase::ReplaceRecord(const DeviceIdentifier& record)
{
    LightLockGuard guard(mInfoLock);
    mIdentifier = record;
    mName = record.name;
    mVendorText = record.GetVendorText();
    mProductText = record.GetProductText();
}

WString LDeviceBase::GetName() const
{
    LightLockGuard guard(mInfoLock);
    return mName;
}

WString LDeviceBase::GetVendorText() const
{
    LightLockGuard guard(mInfoLock);
    return mVendorText;
}

WString LDeviceBase::GetProductText() const
{
    LightLockGuard guard(mInfoLock);
    return mProductText;
}

int32_t LDeviceBase::GetNetworkAddress() const
{
    LightLockGuard guard(mInfoLock);
    return mIdentifier.networkAddress;
}

int32_t LDeviceBase::GetNetworkPort() const
{
    LightLockGuard guard(mInfoLock);
    return mIdentifier.networkPort;
}

bool LDeviceBase::MatchesIdentifier(const Variant& identifier) const
{
    LightLockGuard guard(mInfoLock);
    return mIdentifier.Equals(identifier);
}

// Leaves mIdentifier as it is, since GetIdentifier hands out that object without the lock; the new
// name shows in GetName and CopyRecord.
void LDeviceBase::SetName(const WString& name)
{
    LightLockGuard guard(mInfoLock);
    mName = name;
}

void LDeviceBase::SetVendorText(const WString& text)
{
    LightLockGuard guard(mInfoLock);
    mVendorText = text;
}

void LDeviceBase::SetProductText(const WString& text)
{
    LightLockGuard guard(mInfoLock);
    mProductText = text;
}

void LDeviceBase::SetInstanceState(bool attached, int64_t lastAttachTime, int64_t lastDetachTime)
{
    LightLockGuard guard(mInfoLock);
    mInstance = {attached, lastAttachTime, lastDetachTime};
}

LDeviceBase::InstanceState LDeviceBase::GetInstanceState() const
{
    LightLockGuard guard(mInfoLock);
    return mInstance;
}

LDeviceBase::SortKey LDeviceBase::GetSortKey() const
{
    LightLockGuard guard(mInfoLock);
    return {mIdentifier, mInstance};
}

bool LDeviceBase::SortsBefore(const SortKey& a, const SortKey& b)
{
    if (a.identifier.GetInstanceLocation() != 0)
        return a.identifier.Less(b.identifier);
    if (a.state.attached != b.state.attached)
        return a.state.attached;
    // With attach times 200 and 100 the unit at 200 comes first; equal times put neither before
    // the other, as a sort's strict ordering needs.
    if (a.state.attached)
        return a.state.lastAttachTime > b.state.lastAttachTime;
    return a.state.lastDetachTime > b.state.lastDetachTime;
}

} // namespace QS
