#pragma once
// The panel's device link: the device side of the engine's module tree, bound to the
// client library (QS::LissekInterface). It keeps the identifier of the device it
// connects to and forwards every request to the library with it.
//
// Changes that the library reports arrive on the library's own threads. The callback
// only copies each list into a queue that never drops an entry and wakes the link's
// communication thread, which hands the lists, in order, to the receiver (the root
// module). So a library thread never waits for the engine.
//
//   RCPtr<LDeviceCommunicationBase> linkRCPtr(new LDeviceCommunicationInterfaceT<1>);
//   linkRCPtr->Open();                          // loads the library
//   linkRCPtr->SetReceiver(root);  linkRCPtr->SetReceiving(true);
//   linkRCPtr->Connect(identifier);
//
// Without a library every device operation answers -1 (IsDeviceConnected false); the
// pseudo parameters that need no device (-2, -9, -10) are still answered.
//
// Threading: any thread may call the operations; the identifier and the table are
// read under the link's lock and no library call is made while it is held. The
// receiver gets change lists on the communication thread and connection records on
// the caller's thread, and serialises them itself. Lock order: the delivery lock,
// then the queue's lock.
#include <memory>

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/LissekInterface.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/EventGatedThreader.h"
#include "QSFramework/System/LightLock.h"
#include "QSFramework/Utilities/Storage/RCPtrQueue.h"

template <>
class LDeviceCommunicationInterfaceT<1> : public LDeviceCommunicationBase {
public:
    using ChangeList = QS::LWrapper<QS::ParamValues, QS::LRefCountedObject>;

    // Starts the communication thread; nothing is bound yet.
    LDeviceCommunicationInterfaceT();
    ~LDeviceCommunicationInterfaceT() override;

    int32_t GetInterfaceKind() const override { return 1; }
    // Binds the client library: 0, or 1 when bound already; QS_E_FAIL when the table
    // cannot be made or the library cannot be loaded (then nothing is bound, and the
    // next call tries again).
    int32_t Open() override;
    // Turning it off also waits for a delivery in progress.
    void SetReceiving(bool receiving) override;

    int32_t FindDevices(std::span<const AADI_Guid> productFilter, QS::Array<QS::Variant>& outDevices) override;
    int32_t FindRemoteDevices(std::span<const AADI_Guid> productFilter, QS::Array<QS::Variant>& devices,
                              uint32_t waitMs, intptr_t option1, int32_t option2, int32_t option3, int32_t option4,
                              int32_t option5) override;
    int32_t RefreshRemoteDevices(std::span<const AADI_Guid> productFilter,
                                 QS::Array<QS::Variant>& outDevices) override;
    // Stores the identifier, then connects with the link's callback.
    int32_t Connect(const QS::Variant& identifier) override;
    int32_t RequestParamRanges(const QS::ParamRanges& ranges) override;
    int32_t RequestParamValues(const QS::ParamDescriptors& descriptors) override;
    int32_t RequestParamValue(const QS::ParamDescriptor& descriptor) override;
    int32_t GetParamRanges(const QS::ParamRanges& ranges, QS::Variant& outValue) override;
    int32_t GetParamValues(const QS::ParamDescriptors& descriptors, QS::ParamValues& outValues) override;
    // With a library, every id is the device's; without, the base's pseudo parameters.
    int32_t GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue) override;
    // -4 delivers a connection record to the receiver (0 when the link is available,
    // 1 when not; QS_E_FAIL without receiver); every other id goes to the device.
    int32_t SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value) override;
    int32_t SetParamValues(const QS::ParamValues& values) override;
    bool IsDeviceConnected(bool wait, uint32_t timeoutMs) override;
    // Copies the stored identifier out, then 0 connected, -3 not, -1 without library.
    int32_t CheckConnected(QS::Variant& outIdentifier) override;
    // Disconnects the stored device and keeps its identifier.
    int32_t Disconnect() override;
    int32_t GetDeviceInfo(const QS::Variant& identifier, AADI_DeviceInfo& outInfo) override;
    // The user-defined name (-8) of the device, through the library.
    int32_t GetLocalParamValue(QS::Variant& outValue) override;
    int32_t SetLocalParamValue(const QS::Variant& value) override;

    // The last outside reference: stops delivery, disconnects, lets the library go and
    // stops the communication thread.
    QS::Result ReleaseInternalReferences() override;

    // What the library calls: copies the list, queues it, wakes the thread.
    static void DeviceControlCallbackImpl(void* context, const QS::DeviceIdentifier* device,
                                          const QS::ParamValues* changes);

private:
    class LDeviceCommunicationThreadWorker;

    // The table and a copy of the identifier, taken together under the lock; null
    // without a table or when its library could not be loaded.
    QS::LissekInterface* Target(QS::Variant& outIdentifier) const;
    // One delivery pass of the communication thread.
    void DeliverQueued();
    // Disconnects and releases the table, when there is one.
    void Unbind();

    std::unique_ptr<QS::LissekInterface> mTable; // under mLock
    QS::Variant mIdentifier;                     // under mLock
    QS::RCPtr<QS::LEvent> mWakeRCPtr;
    QS::Mutex mQueueLock;
    QS::RCPtrQueue<ChangeList, 256, QS::Mutex> mQueue;
    QS::LightLock mDeliveryLock;
    QS::RCPtr<LDeviceCommunicationThreadWorker> mWorkerRCPtr;
    // Last, so it goes first: the thread uses everything above.
    QS::RCPtr<QS::LEventGatedThreader> mThreaderRCPtr;
};
