#include "Lissek/Device/DeviceBase.h"

namespace QS {

LDeviceBase::LDeviceBase(const DeviceIdentifier& identifier) : mIdentifier(identifier), mName(identifier.name)
{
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
    return mIdentifier.networkAddress;
}

int32_t LDeviceBase::GetNetworkPort() const
{
    return mIdentifier.networkPort;
}

bool LDeviceBase::MatchesIdentifier(const Variant& identifier) const
{
    return mIdentifier.Equals(identifier);
}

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

bool LDeviceBase::SortsBefore(const LDeviceBase& a, const LDeviceBase& b)
{
    if (a.mIdentifier.GetInstanceLocation() != 0)
        return a.mIdentifier.Less(b.mIdentifier);
    const InstanceState first = a.GetInstanceState();
    const InstanceState second = b.GetInstanceState();
    if (first.attached != second.attached)
        return first.attached;
    if (first.attached)
        return first.lastAttachTime > second.lastAttachTime;
    return first.lastDetachTime > second.lastDetachTime;
}

} // namespace QS
