/*
 * Supplies the device link's base behaviour: it holds the receiver, reports the connection state
 * to it and answers a few parameters locally. The operations that need a real device, such as
 * finding, connecting and requesting values, fail here. One lock covers the receiver pointer and
 * the delivery of a state report.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"

#include <iterator>

#include "QSFramework/ObjectBase/Result.h"

namespace {

struct NameRow {
    const char* vendor;
    const char* product;
};

// GetNameIndex picks the row, so the order matters. Row 0 is also the fallback, so the table must
// keep at least one row.
constexpr NameRow kNameRows[] = {
    {"Vosk", "KOLDIVANT"},
    {"Vosk", "KOLDIVANT LCD Left"},
    {"Vosk", "KOLDIVANT LCD Right"},
};

} // namespace

void LDeviceCommunicationBase::SetReceiver(DeviceCommunicationReceiver* receiver)
{
    // A report in SetConnectionState holds the same lock, so a change from another thread waits
    // until the old receiver has finished with it.
    QS::MutexGuard guard(mLock);
    mReceiver = receiver;
}

DeviceCommunicationReceiver* LDeviceCommunicationBase::GetReceiver() const
{
    QS::MutexGuard guard(mLock);
    return mReceiver;
}

bool LDeviceCommunicationBase::IsAvailable()
{
    return true;
}

// Delivers one record whose value is a two-item array, the state and then the availability. False
// means either unavailable or that no receiver is set, in which case nothing is delivered.
bool LDeviceCommunicationBase::SetConnectionState(int64_t state)
{
    QS::MutexGuard guard(mLock);
    if (mReceiver == nullptr)
        return false;
    // Read once, so that the record and the returned answer agree.
    const bool available = IsAvailable();
    QS::Variant items[2];
    items[0].SetInt64(state);
    items[1].SetBool(available);
    QS::Variant value;
    value.SetArray(items, 2);
    QS::ParamValues record;
    record.SetSingle(QS::ParamDescriptor(kParamConnectionState), value);
    // The receiver runs under mLock and must not wait for a thread that needs this lock.
    mReceiver->ReceiveParamValues(record);
    return available;
}

int32_t LDeviceCommunicationBase::Open()
{
    return QS::QS_E_FAIL;
}

void LDeviceCommunicationBase::Synchronize()
{
    // Taking the lock and letting it go is the whole work: the call returns only after a state
    // report running on another thread has ended.
    QS::MutexGuard guard(mLock);
}

void LDeviceCommunicationBase::SetReceiving(bool receiving)
{
    // Set without mLock, so this does not wait for a report in progress; Synchronize does.
    mReceiving.store(receiving);
}

int32_t LDeviceCommunicationBase::FindDevices(std::span<const AADI_Guid>, QS::Array<QS::Variant>& outDevices)
{
    // The list is emptied even though the search fails, so the caller sees no old entries; the two
    // remote searches leave theirs as it was.
    outDevices.RemoveAll();
    return -1;
}

int32_t LDeviceCommunicationBase::FindRemoteDevices(std::span<const AADI_Guid>, QS::Array<QS::Variant>&, uint32_t,
                                                    intptr_t, int32_t, int32_t, int32_t, int32_t)
{
    return -1;
}

int32_t LDeviceCommunicationBase::RefreshRemoteDevices(std::span<const AADI_Guid>, QS::Array<QS::Variant>&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::Connect(const QS::Variant&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::RequestParamRanges(const QS::ParamRanges&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::RequestParamValues(const QS::ParamDescriptors&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::RequestParamValue(const QS::ParamDescriptor&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::GetParamRanges(const QS::ParamRanges&, QS::Variant&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::GetParamValues(const QS::ParamDescriptors&, QS::ParamValues&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::SetParamValues(const QS::ParamValues&)
{
    return -1;
}

bool LDeviceCommunicationBase::IsDeviceConnected(bool, uint32_t)
{
    return false;
}

int32_t LDeviceCommunicationBase::GetDeviceInfo(const QS::Variant&, AADI_DeviceInfo&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue)
{
    switch (descriptor.mID) {
    case kParamDeviceAvailable:
        outValue.SetBool(IsAvailable());
        return QS::QS_S_OK;
    case kParamUserDefinedName:
        return GetLocalParamValue(outValue);
    case kParamVendorName:
    case kParamProductName: {
        int32_t row = 0;
        (void)GetNameIndex(row); // a failure leaves row 0, the mixer
        // The unsigned comparison catches both ends: -1 becomes 4294967295 and falls back to row
        // 0, as does 3, while 2 still picks the last row.
        if (static_cast<uint32_t>(row) >= std::size(kNameRows))
            row = 0;
        outValue.SetString(descriptor.mID == kParamVendorName ? kNameRows[row].vendor : kNameRows[row].product);
        return QS::QS_S_OK;
    }
    // An unknown id leaves outValue as the caller passed it, so the result must be checked first.
    default:
        return QS::QS_E_FAIL;
    }
}

int32_t LDeviceCommunicationBase::SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value)
{
    return descriptor.mID == kParamUserDefinedName ? SetLocalParamValue(value) : QS::QS_E_FAIL;
}

int32_t LDeviceCommunicationBase::CheckConnected(QS::Variant&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::Disconnect()
{
    // Succeeds, unlike Connect, so dropping a link that was never made is no error.
    return QS::QS_S_OK;
}

int32_t LDeviceCommunicationBase::GetLocalParamValue(QS::Variant& outValue)
{
    outValue.Clear();
    return QS::QS_E_FAIL;
}

int32_t LDeviceCommunicationBase::SetLocalParamValue(const QS::Variant&)
{
    return QS::QS_E_FAIL;
}

int32_t LDeviceCommunicationBase::GetNameIndex(int32_t& outIndex)
{
    // The index is set despite the failure, because GetParamValue ignores the result and uses the
    // row.
    outIndex = 0;
    return QS::QS_E_FAIL;
}
