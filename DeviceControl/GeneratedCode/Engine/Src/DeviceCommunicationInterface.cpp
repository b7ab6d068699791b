#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunicationInterface.h"

#include <exception>
#include <string>

#include "Platform/DebugOutput.h"
#include "Platform/Thread.h"
#include "Platform/Time.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/System/ThreadWorker.h"

namespace {

using Link = LDeviceCommunicationInterfaceT<1>;

// The network search steps between two looks at its answer.
constexpr uint32_t kRemoteSearchStepMs = 250;

// The identifiers of a device list the library wrote; a list with nothing in it, or
// any other value, gives none. An item that cannot be read stays empty.
void ReadDeviceList(const QS::Variant& found, QS::Array<QS::Variant>& outDevices)
{
    outDevices.RemoveAll();
    if (found.GetType() != QS::VariantType::Array || found.GetSize() < 5)
        return;
    const uint32_t count = found.GetArrayCount();
    outDevices.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        (void)found.GetArrayItem(i, outDevices[i]);
}

} // namespace

class Link::LDeviceCommunicationThreadWorker : public QS::LThreadWorker {
public:
    // The threader that runs this worker holds the link, so the link outlives it.
    explicit LDeviceCommunicationThreadWorker(Link* link) : mLink(link) {}

    int32_t DoWork(QS::RefCountedObjectRCPtr* parameterRCPtr) override
    {
        // The parameter is the link itself; anything else has nothing to deliver to.
        if (parameterRCPtr == nullptr || dynamic_cast<Link*>(parameterRCPtr->Get()) != mLink)
            return 0;
        mLink->DeliverQueued();
        return 0;
    }

private:
    Link* mLink;
};

Link::LDeviceCommunicationInterfaceT() : mWakeRCPtr(new QS::LEvent), mQueue(&mQueueLock)
{
    mWorkerRCPtr = new LDeviceCommunicationThreadWorker(this);
    mThreaderRCPtr = new QS::LEventGatedThreader(mWakeRCPtr, mWorkerRCPtr, QS::RefCountedObjectRCPtr(this),
                                                 Platform::kThreadPriorityNormal);
    // The threader's reference to the link is the link's own: counted as internal, so
    // the last outside release still reaches ReleaseInternalReferences. Counted only
    // now, so that letting go of the temporary above is not taken for that release.
    AddInternalReference();
}

Link::~LDeviceCommunicationInterfaceT()
{
    mThreaderRCPtr = nullptr;
    Unbind();
}

int32_t Link::Open()
{
    {
        QS::MutexGuard guard(mLock);
        if (mTable)
            return 1;
    }
    std::unique_ptr<QS::LissekInterface> table;
    try {
        table = std::make_unique<QS::LissekInterface>();
        // A library that is missing or refused reaches no device: that is the caller's
        // failure to show, not an empty device. Nothing is kept, so a later Open looks
        // for the library again.
        if (!table->Load(QS::LissekInterface::LibraryPath()))
            return QS::QS_E_FAIL;
    } catch (const std::exception&) {
        return QS::QS_E_FAIL;
    }
    QS::MutexGuard guard(mLock);
    if (mTable)
        return 1; // another thread bound it meanwhile; ours goes
    mTable = std::move(table);
    return 0;
}

void Link::SetReceiving(bool receiving)
{
    LDeviceCommunicationBase::SetReceiving(receiving);
    if (!receiving) {
        QS::LightLockGuard waitForDelivery(mDeliveryLock);
    }
}

QS::LissekInterface* Link::Target(QS::Variant& outIdentifier) const
{
    QS::MutexGuard guard(mLock);
    outIdentifier = mIdentifier;
    // A table whose library could not be loaded reaches no device either.
    return mTable && mTable->HasModule() ? mTable.get() : nullptr;
}

int32_t Link::FindDevices(std::span<const AADI_Guid> productFilter, QS::Array<QS::Variant>& outDevices)
{
    outDevices.RemoveAll();
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    if (table == nullptr)
        return -1;
    QS::Variant found;
    if (table->FindDevices(productFilter.data(), static_cast<uint32_t>(productFilter.size()), &found) < 0)
        return QS::QS_E_FAIL;
    ReadDeviceList(found, outDevices);
    return 0;
}

int32_t Link::FindRemoteDevices(std::span<const AADI_Guid> productFilter, QS::Array<QS::Variant>& devices,
                                uint32_t waitMs, intptr_t option1, int32_t option2, int32_t option3, int32_t option4,
                                int32_t option5)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    if (table == nullptr)
        return -1;
    QS::Array<QS::Variant> known;
    known.Assign(devices);
    for (uint32_t elapsed = 0;; elapsed += kRemoteSearchStepMs) {
        QS::Variant found;
        if (table->FindRemoteDevices(productFilter.data(), static_cast<uint32_t>(productFilter.size()), &found, false,
                                     option1, option2, option3, option4, option5) < 0)
            return QS::QS_E_FAIL;
        ReadDeviceList(found, devices);
        if (!QS::AreEqualVariantLists(devices, known))
            return 0;
        if (elapsed >= waitMs)
            return 1;
        Platform::SleepMilliseconds(kRemoteSearchStepMs);
    }
}

int32_t Link::RefreshRemoteDevices(std::span<const AADI_Guid> productFilter, QS::Array<QS::Variant>& outDevices)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    if (table == nullptr)
        return -1;
    QS::Variant found;
    const int32_t result = table->FindRemoteDevices(productFilter.data(), static_cast<uint32_t>(productFilter.size()),
                                                    &found, true, 0, 1, 1, 0, 0);
    if (result >= 0)
        ReadDeviceList(found, outDevices);
    return result;
}

int32_t Link::Connect(const QS::Variant& identifier)
{
    QS::LissekInterface* table = nullptr;
    {
        QS::MutexGuard guard(mLock);
        if (!mTable || !mTable->HasModule())
            return -1;
        table = mTable.get();
        mIdentifier = identifier;
    }
    return table->ConnectDevice(identifier, &DeviceControlCallbackImpl, this);
}

int32_t Link::RequestParamRanges(const QS::ParamRanges& ranges)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    return table != nullptr ? table->RequestParamRanges(identifier, ranges) : -1;
}

int32_t Link::RequestParamValues(const QS::ParamDescriptors& descriptors)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    return table != nullptr ? table->RequestParamValues(identifier, descriptors) : -1;
}

int32_t Link::RequestParamValue(const QS::ParamDescriptor& descriptor)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    return table != nullptr ? table->RequestParamValue(identifier, &descriptor) : -1;
}

int32_t Link::GetParamRanges(const QS::ParamRanges& ranges, QS::Variant& outValue)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    return table != nullptr ? table->GetParamRanges(identifier, ranges, outValue) : -1;
}

int32_t Link::GetParamValues(const QS::ParamDescriptors& descriptors, QS::ParamValues& outValues)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    return table != nullptr ? table->GetParamValues(identifier, descriptors, outValues) : -1;
}

int32_t Link::GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    if (table == nullptr)
        return LDeviceCommunicationBase::GetParamValue(descriptor, outValue);
    return table->GetParamValue(identifier, descriptor, outValue);
}

int32_t Link::SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value)
{
    if (descriptor.mID == kParamConnectionState) {
        if (GetReceiver() == nullptr)
            return QS::QS_E_FAIL;
        return SetConnectionState(value.ToInt64()) ? 0 : 1;
    }
    QS::Variant identifier;
    if (QS::LissekInterface* table = Target(identifier))
        return table->SetParamValue(identifier, descriptor, value);
    if (descriptor.mID != kParamUserDefinedName)
        return QS::QS_E_FAIL;
    const int32_t result = SetLocalParamValue(value);
    DeviceCommunicationReceiver* receiver = GetReceiver();
    if (result == 0 && receiver != nullptr) {
        QS::ParamValues record;
        record.SetSingle(QS::ParamDescriptor(kParamUserDefinedName), value);
        receiver->ReceiveParamValues(record);
    }
    return result;
}

int32_t Link::SetParamValues(const QS::ParamValues& values)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    return table != nullptr ? table->SetParamValues(identifier, values) : -1;
}

bool Link::IsDeviceConnected(bool wait, uint32_t timeoutMs)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    return table != nullptr && table->IsDeviceConnected(identifier, wait, timeoutMs);
}

int32_t Link::CheckConnected(QS::Variant& outIdentifier)
{
    if (Target(outIdentifier) == nullptr)
        return -1;
    return IsDeviceConnected(true, 500) ? 0 : -3;
}

int32_t Link::Disconnect()
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    return table != nullptr ? table->DisconnectDevice(identifier) : -1;
}

int32_t Link::GetDeviceInfo(const QS::Variant& identifier, AADI_DeviceInfo& outInfo)
{
    QS::Variant stored;
    QS::LissekInterface* table = Target(stored);
    return table != nullptr ? table->GetDeviceInfo(identifier, &outInfo, false) : -1;
}

int32_t Link::GetLocalParamValue(QS::Variant& outValue)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    return table != nullptr ? table->GetParamValue(identifier, QS::ParamDescriptor(kParamUserDefinedName), outValue)
                            : -1;
}

int32_t Link::SetLocalParamValue(const QS::Variant& value)
{
    QS::Variant identifier;
    QS::LissekInterface* table = Target(identifier);
    return table != nullptr ? table->SetParamValue(identifier, QS::ParamDescriptor(kParamUserDefinedName), value)
                            : -1;
}

void Link::Unbind()
{
    std::unique_ptr<QS::LissekInterface> table;
    QS::Variant identifier;
    {
        QS::MutexGuard guard(mLock);
        table = std::move(mTable);
        identifier = mIdentifier;
    }
    // No callback for this link may come once the table is gone.
    if (table)
        (void)table->DisconnectDevice(identifier);
}

QS::Result Link::ReleaseInternalReferences()
{
    SetReceiving(false);
    Unbind();
    if (mThreaderRCPtr) {
        // Its thread holds the link as its parameter: the link's internal reference.
        mThreaderRCPtr = nullptr;
        RemoveInternalReference();
    }
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? QS::QS_S_OK : QS::QS_E_FAIL;
}

void Link::DeviceControlCallbackImpl(void* context, const QS::DeviceIdentifier*, const QS::ParamValues* changes)
{
    // A callback from the library: nothing may escape back into it.
    try {
        Link* link = static_cast<Link*>(context);
        QS::RCPtr<ChangeList> entryRCPtr;
        try {
            entryRCPtr = new ChangeList;
            // The library's list lives only during this call.
            if (changes != nullptr)
                entryRCPtr->Assign(*changes);
        } catch (const std::bad_alloc&) {
            entryRCPtr = nullptr; // queued as an empty entry, which delivery skips
        }
        link->mQueue.Enqueue(std::move(entryRCPtr));
        link->mWakeRCPtr->Set();
    } catch (const std::exception& failure) {
        Platform::WriteDebugOutput(std::string("A device change was lost: ") + failure.what() + "\n");
    }
}

void Link::DeliverQueued()
{
    QS::LightLockGuard guard(mDeliveryLock);
    if (!IsReceiving())
        return; // the entries wait for a wake with receiving on
    while (mQueue.GetCount() != 0) {
        QS::RCPtr<ChangeList> entryRCPtr = mQueue.Dequeue();
        DeviceCommunicationReceiver* receiver = GetReceiver();
        if (!entryRCPtr || !IsReceiving() || receiver == nullptr)
            continue;
        // The thread's entry: one list that cannot be taken must not end delivery.
        try {
            receiver->ReceiveParamValues(entryRCPtr->GetValue());
        } catch (const std::exception& failure) {
            Platform::WriteDebugOutput(std::string("A device change was not applied: ") + failure.what() + "\n");
        }
    }
}
