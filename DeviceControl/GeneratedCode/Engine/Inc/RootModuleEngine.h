#pragma once
// The panel's parameter engine: owns the device link, the parameter cache and the
// module tree, runs a worker thread that connects to the device and watches the
// connection, and turns every change of a value or of the connection into a
// notification posted to the "application" centre's queue, so that screens get it on
// the thread that drains that queue (the user-interface thread). Screens read and
// write parameters through the engine; writes are taken only while connected.
//
//   RCPtr<LRootModuleEngine> engineRCPtr(new LRootModuleEngine);
//   engineRCPtr->Initialize(0);                 // builds the tree, publishes the defaults
//   engineRCPtr->Enable(true);                  // binds the library, connects, starts
//   engineRCPtr->SetParamValue(ParamDescriptor(2), bufferSize);
//   ...                                         // NID_PARAM_MODULE_STATE_CHANGE on idle
//   engineRCPtr = nullptr;                      // stops the worker
//
// Notifications:
//   NID_PARAM_MODULE_STATE_CHANGE       ParamChange (one value), or ParamChangeList
//                                       (three or more values published at once)
//   NID_DEVICE_CONNECTION_STATE_CHANGE  ConnectionStateHolder
//   NID_REMOTE_DEVICE_LIST_CHANGE       RemoteDeviceCountHolder
//   NID_PARAM_MODULE_CHANGE_REQ         (received) ParamChange: a write to make
//
// Threading: the engine lock guards the connection state, the pending connect, the
// selected and reconnect devices, the remote device list and the poll list. The
// flags that the worker reads outside it are atomic. The root's Connect runs under the
// engine lock; the root's change callback runs under the root lock and only posts, so
// the two locks are never held together.
#include <atomic>
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Notification/NotificationHandler.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/RetriggerableThreader.h"
#include "QSFramework/System/ThreadWorker.h"
#include "QSFramework/Utilities/Storage/Pair.h"

inline constexpr const QS::WChar* kNidParamModuleStateChange = QSW("NID_PARAM_MODULE_STATE_CHANGE");
inline constexpr const QS::WChar* kNidDeviceConnectionStateChange = QSW("NID_DEVICE_CONNECTION_STATE_CHANGE");
inline constexpr const QS::WChar* kNidRemoteDeviceListChange = QSW("NID_REMOTE_DEVICE_LIST_CHANGE");
inline constexpr const QS::WChar* kNidParamModuleChangeRequest = QSW("NID_PARAM_MODULE_CHANGE_REQ");

class LRootModuleEngine : public QS::LNotificationClient, public QS::LThreadWorker {
public:
    enum DeviceConnectionState : int32_t {
        kNotConnected = 0,    // nothing to do
        kConnectPending = 1,  // a selected device waits to be connected
        kReconnectPending = 2, // a lost connection waits to be made again
        kConnected = 3,
    };

    using ParamChange = QS::LPair<QS::ParamDescriptor, QS::Variant, &QS::ParamDescriptorToString, QS::LTaggableObject>;
    using ParamChangeList = QS::LWrapper<QS::ParamValues, QS::LRefCountedObject>;
    using ConnectionStateHolder = QS::LHolder<DeviceConnectionState>;
    using RemoteDeviceCountHolder = QS::LHolder<unsigned int>;

    // The worker's pause between two passes, and the engine's own intervals.
    static constexpr uint32_t kWorkerPassIntervalMs = 1500;
    static constexpr uint32_t kRemoteSearchWaitMs = 1500;
    static constexpr uint32_t kConnectionCheckTimeoutMs = 500;
    static constexpr uint32_t kDefaultPollIntervalMs = 67;
    static constexpr uint32_t kStopWaitMs = 10000;
    // Remote searches that only wait for a change before one that refreshes.
    static constexpr uint32_t kRemoteSearchesPerRefresh = 8;

    // The worker pauses `workerPassIntervalMs` between passes.
    explicit LRootModuleEngine(uint32_t workerPassIntervalMs = kWorkerPassIntervalMs);
    ~LRootModuleEngine() override;

    // Dispatches through the handler table while handling is enabled.
    void ReceiveNotification(const QS::NotificationDistributorRCPtr& distributorRCPtr,
                             const QS::ConstNotificationRCPtr& notificationRCPtr) override;
    QS::Result Detach(const QS::NotificationDistributorRCPtr& distributorRCPtr, const QS::WChar* id) override;

    // Once, on the user-interface thread, with the engine held by a counted pointer:
    // registers for write requests, builds the device link (not yet bound) and the tree
    // at firstParamID and publishes the twelve values.
    // Raises Failed Result when the application centre is missing or refuses the
    // registration.
    virtual int32_t Initialize(int32_t firstParamID);
    // Switches the device link on or off: 0 at once when unchanged. On binds the client
    // library the first time only and keeps that answer (a failure is answered again
    // and the engine stays off); then it lists the devices, connects the first when
    // none is selected and starts the worker. Off asks the worker to stop.
    virtual int32_t Enable(bool enable);
    bool IsEnabled() const { return mEnabled.load(); }
    // While enabled a copy of the device list, 0; otherwise the list the client library
    // finds now, with its answer.
    virtual int32_t GetDeviceList(QS::Array<QS::Variant>& outDevices);
    virtual void Uninitialize() {}
    virtual bool IsAvailable() { return true; }

    // Accepted only while connected (E_FAIL otherwise, nothing stored or sent); a
    // failure of the tree or the device makes the engine check the connection.
    virtual int32_t SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value);
    virtual int32_t GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue);
    // Reads the values and reports them as changes. 0.
    virtual int32_t PublishParamValues(const QS::ParamDescriptors& descriptors);
    virtual int32_t PublishAllParamValues();
    // Reads range.mCount values from range.mFirstID into records from startIndex on
    // (a negative start empties the records and starts at 0). 0.
    virtual int32_t GetParamValues(const QS::ParamRange& range, QS::Array<QS::ParamValue>& outRecords,
                                   int32_t startIndex);
    // Adds the descriptor to the polled ones and, while connected, asks the device for
    // all of them at most once per poll interval: 0 asked, 1 not now, or the failure.
    virtual int32_t PollParamValue(const QS::ParamDescriptor& descriptor);
    virtual void SetPollInterval(uint32_t milliseconds) { mPollIntervalMs.store(milliseconds); }
    virtual uint32_t GetPollInterval() { return mPollIntervalMs.load(); }

    virtual int32_t FindDevices(QS::Array<QS::Variant>& outDevices);
    virtual int32_t GetRemoteDevices(QS::Array<QS::Variant>& outDevices);
    // Drops the current device and connects the given one. With keepTrying, a failed
    // connect to a device the library knows is retried by the worker.
    virtual int32_t SelectDevice(const QS::Variant& identifier, bool keepTrying);
    virtual int32_t DisconnectDevice();
    virtual void GetSelectedDevice(QS::Variant& outIdentifier);
    virtual DeviceConnectionState GetConnectionState();
    virtual int32_t GetDeviceInfo(const QS::Variant& identifier, AADI_DeviceInfo& outInfo);
    virtual int32_t EnableRemoteDiscovery(bool on);
    // While on, a lost connection is made again by the worker.
    virtual void EnableAutoReconnect(bool on);
    virtual bool IsMeterParam(int32_t id);
    virtual bool IsTransientParam(int32_t id);
    int32_t GetRootFirstParamID() const { return mRootRCPtr ? mRootRCPtr->GetFirstParamID() : 0; }

    // The engine's worker loop.
    int32_t DoWork(QS::RefCountedObjectRCPtr* parameterRCPtr) override;
    // The last outside reference: stops the worker and drops the registrations.
    QS::Result ReleaseInternalReferences() override;

protected:
    virtual QS::RCPtr<LParamCache> CreateParamCache();
    virtual QS::RCPtr<QS::LRootModule> CreateRootModule(bool cacheOnly);
    virtual QS::RCPtr<LDeviceCommunicationBase> CreateCommunication();
    // Posts the changes: one notification per record for one or two, one list for more.
    virtual void OnParamValuesChanged(const QS::Array<QS::ParamValue>& changes);
    // Whether the client library lists the device.
    virtual bool IsDeviceKnown(const QS::Variant& identifier);
    virtual bool IsSelectedDeviceKnown();
    // Recomputes the connection state and posts it when it changed.
    virtual void CheckConnection();
    // Starts the worker: 0, 1 when it runs already, E_FAIL when a stopping one will
    // not end.
    virtual int32_t Start();
    // Asks the worker to end when it has nothing left to do; does not wait.
    virtual void StopIfIdle();
    // Ends the worker and waits up to kStopWaitMs: false when it did not end.
    virtual bool Stop();

private:
    QS::NHRESULT OnParamModuleChangeRequest(const QS::NotificationDistributorRCPtr& distributorRCPtr,
                                            const QS::ConstNotificationRCPtr& notificationRCPtr);
    static int32_t ChangeCallback(void* context, const QS::Array<QS::ParamValue>* changes, int32_t kind);
    static void Post(const QS::WChar* id, const QS::RefCountedObjectRCPtr& payloadRCPtr);
    // Caller holds mLock.
    void SetConnectionStateLocked(DeviceConnectionState state);
    // One pass of the remote search; the pass counter and refresh flag are the loop's.
    void SearchRemoteDevices(QS::Array<QS::Variant>& localList, uint32_t& passCounter, bool& refresh);
    // Waits out the pause between passes; a stop cuts it short.
    void Pause(uint32_t milliseconds);

    const uint32_t mWorkerPassIntervalMs;
    QS::RCPtr<QS::LNotificationHandler<LRootModuleEngine>> mHandlerRCPtr;
    std::atomic<bool> mHandlingEnabled{false};
    std::atomic<bool> mEnabled{false};
    bool mLinkOpenTried = false;   // UI thread only
    int32_t mLinkOpenResult = 0;   // the binding's answer, kept
    std::atomic<bool> mStopRequested{true};
    bool mConnectPending = false; // under mLock
    std::atomic<bool> mAutoReconnect{false};
    std::atomic<bool> mRemoteDiscovery{false};
    bool mRemoteDiscoveryInitialized = false;
    std::atomic<bool> mSelecting{false};
    int32_t mRemoteDiscoveryResult = 0;
    DeviceConnectionState mConnectionState = kNotConnected; // under mLock
    QS::Array<QS::Variant> mRemoteDevices;                  // under mLock
    QS::Array<QS::Variant> mDevices;                        // found when enabled, under mLock
    QS::Variant mSelectedDevice;                            // under mLock
    QS::RetriggerableThreader mWorkerThreader;
    // What the threader runs: it holds the engine by reference, not by count.
    QS::ThreadWorkerRCPtr mLoopRunnerRCPtr;
    // The engine's hold on itself while a loop may run, counted as internal: taken by
    // the first start, let go by the last outside release once the loop has ended.
    QS::ThreadWorkerRCPtr mSelfWhileLoopingRCPtr;
    QS::Variant mReconnectDevice; // under mLock
    QS::Mutex mLock;
    QS::Array<QS::ParamDescriptor> mPollList; // sorted, under mLock
    std::atomic<uint32_t> mPollIntervalMs{kDefaultPollIntervalMs};
    uint32_t mLastPollTime = 0; // under mLock
    QS::RCPtr<QS::LEvent> mPauseEndRCPtr;
    QS::RCPtr<LDeviceCommunicationBase> mCommunicationRCPtr;
    QS::RCPtr<LParamCache> mCacheRCPtr;
    QS::RCPtr<QS::LRootModule> mRootRCPtr;
};
